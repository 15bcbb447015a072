// The home page against the real host, on a fixed Paris morning: the
// review panel and its deck links, the effort chart read with the keys,
// retention with and without known cards, the card stock, the QCM weak
// spots and the cleanup widget.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { capturer } from "./navigateur";
import { ouvrirSurHarnais } from "./harnais";
import { semer, type Lignes } from "./semer";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;

// Monday 2 March 2026, 10:00 in Paris.
const MAINTENANT = new Date("2026-03-02T09:00:00.000Z");
const T = "2026-03-01T10:00:00.000Z";
let compteur = 0;

const avecTemps = (lignes: Lignes): Lignes =>
  Object.fromEntries(Object.entries(lignes).map(([t, rs]) => [t, rs.map((r) => ({ updated_at: T, ...r }))]));

/** A vault of its own holding the rows, the clock fixed, open on the home page. */
async function accueil(lignes: Lignes, sombre = false, langue: "fr" | "en" = "fr"): Promise<Page> {
  const dossier = join(essai.harnais.home, `Coffre accueil ${++compteur}`);
  mkdirSync(dossier);
  const f = await ouvrirSurHarnais(essai.navigateur, essai.harnais, { colorScheme: sombre ? "dark" : "light" });
  fenetres.push(f);
  const { page } = f;
  await page.clock.setFixedTime(MAINTENANT);
  await page.evaluate(
    ([d, l]) => {
      localStorage.setItem("tressin.vaultRoot", d);
      localStorage.setItem("verolune.langue", l);
      localStorage.setItem("verolune.usage", JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]));
      localStorage.setItem("verolune.usage.j", "1");
    },
    [dossier, langue] as const,
  );
  const titre = langue === "fr" ? "Tableau de bord" : "Dashboard";
  await page.goto(essai.harnais.origine + "/");
  await page.getByRole("heading", { name: titre }).waitFor();
  await semer(page, avecTemps(lignes));
  await page.getByRole("heading", { name: titre }).waitFor();
  return page;
}

const ARBRE: Lignes = {
  academic_years: [{ id: "a", label: "DFGSM2", position: 0 }],
  semesters: [{ id: "s", label: "S1", year_id: "a", position: 0 }],
  subjects: [
    { id: "cardio", name: "Cardiologie", semester_id: "s", color: "#d9480f", position: 0 },
    { id: "pneumo", name: "Pneumologie", semester_id: "s", position: 1 },
  ],
  chapters: [{ id: "ic", name: "Insuffisance cardiaque", subject_id: "cardio", position: 0 }],
};

/** Decks with due and new cards, reviews over the last days, and one leech. */
function collection(): Lignes {
  const decks = [
    { id: "d1", name: "ECG", chapter_id: "ic", position: 0 },
    { id: "d2", name: "Spirométrie", subject_id: "pneumo", position: 1 },
    { id: "d3", name: "Sémiologie", position: 2 },
    { id: "d4", name: "Pharmaco", position: 3 },
    { id: "d5", name: "À jour", position: 4 },
  ];
  const notes: Record<string, unknown>[] = [];
  const cards: Record<string, unknown>[] = [];
  const carte = (deck: string, extra: Record<string, unknown>) => {
    const id = `k${cards.length}`;
    notes.push({ id: `n${id}`, deck_id: deck, type: "basic", fields: { front: id, back: "" } });
    cards.push({ id, note_id: `n${id}`, template_index: 0, state: "review", reps: 3, scheduled_days: 5, due: "2026-03-01T08:00:00.000Z", ...extra });
  };
  for (let i = 0; i < 6; i++) carte("d1", {});
  for (let i = 0; i < 4; i++) carte("d2", i < 2 ? {} : { state: "new", reps: 0 });
  carte("d3", { is_leech: true });
  for (let i = 0; i < 2; i++) carte("d4", { state: "new", reps: 0, due: "2026-03-02T08:00:00.000Z" });
  carte("d5", { due: "2026-04-01T08:00:00.000Z", scheduled_days: 30 });
  // Reviews: 3 today, 5 yesterday (4 right), none the day before, 2 three days back.
  const logs: Record<string, unknown>[] = [];
  const revue = (quand: string, rating: number, etat = "review") =>
    logs.push({ id: `r${logs.length}`, card_id: "k0", rating, state_before: etat, duration_ms: 30_000, reviewed_at: quand });
  for (let i = 0; i < 3; i++) revue(`2026-03-02T0${7 + i}:00:00.000Z`, 3);
  for (let i = 0; i < 5; i++) revue(`2026-03-01T1${i}:00:00.000Z`, i === 0 ? 1 : 4);
  revue("2026-02-27T10:00:00.000Z", 3, "new");
  revue("2026-02-27T11:00:00.000Z", 2);
  return { ...ARBRE, decks, notes, cards, review_logs: logs };
}

describe("the home page", () => {
  it("says what to review, links the waiting decks, and reads the effort chart with the arrow keys", async () => {
    const page = await accueil(collection());
    const revision = page.locator(".dash-revision");
    await revision.getByRole("heading", { name: "À réviser : 13 cartes" }).waitFor();
    expect(await page.locator(".titlebar .dash-date").textContent()).toBe("Lundi 2 mars 2026");
    expect(await revision.locator(".dash-charge").textContent()).toBe("≈ 2 min");
    const liens = revision.locator(".dash-deck");
    expect(await liens.evaluateAll((as) => as.map((a) => [a.textContent, a.getAttribute("href")]))).toEqual([
      ["ECG6 à revoir", "/flashcards/d1/review"],
      ["Spirométrie4 à revoir · 2 nouvelles", "/flashcards/d2/review"],
      ["Pharmaco2 à revoir · 2 nouvelles", "/flashcards/d4/review"],
    ]);
    // The deck of a subject shows its colour; a deck filed nowhere the neutral dot.
    expect(await revision.locator(".dash-point").first().evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(217, 72, 15)");
    expect(await revision.getByRole("link", { name: "Réviser les 13" }).getAttribute("href")).toBe("/flashcards/d1/review");
    expect(await revision.getByRole("link", { name: "Et 1 autre paquet" }).getAttribute("href")).toBe("/flashcards");
    expect(await revision.locator(".dash-difficiles").textContent()).toBe("1 difficile");

    const effort = page.locator(".dash-effort");
    expect(await effort.locator(".dash-serie").textContent()).toBe("2 j d'affilée");
    expect(await effort.locator(".dash-legende").textContent()).toBe("10 cartes · 3 jours travaillés · moyenne 3 / séance · pic 5");
    const graphe = effort.getByRole("img", { name: "Cartes jouées par jour sur 30 jours, au plus 5 en une journée" });
    await graphe.focus();
    await page.keyboard.press("ArrowLeft");
    expect(await effort.locator(".dash-legende").textContent()).toBe("lundi 2 mars · 3 cartes · 2 min · 100 % retrouvées");
    await page.keyboard.press("ArrowLeft");
    expect(await effort.locator(".dash-legende").textContent()).toBe("dimanche 1 mars · 5 cartes · 3 min · 80 % retrouvées");
    await page.keyboard.press("ArrowLeft");
    expect(await effort.locator(".dash-legende").textContent()).toBe("samedi 28 févr. · 0 carte · rien ce jour-là");
    await capturer(page, "tableau-effort-jour");
    await page.keyboard.press("Tab");
    expect(await effort.locator(".dash-legende").textContent()).toContain("10 cartes");

    await effort.getByRole("button", { name: "14 j" }).click();
    await effort.getByRole("img", { name: "Cartes jouées par jour sur 14 jours, au plus 5 en une journée" }).waitFor();

    const retention = page.locator(".dash-retention");
    expect(await retention.locator(".dash-taux").allTextContents()).toEqual(["78 % 7 j", "78 % 30 j"]);
    expect(await retention.locator(".dash-taux.moyen").count()).toBe(2);
    await capturer(page, "tableau-accueil");
  });

  it("shows '—' and its empty text when no known card came back, and the stock in thousands", async () => {
    const cards = Array.from({ length: 1234 }, (_, i) => ({ id: `c${i}`, note_id: "n", template_index: i, state: "new", reps: 0 }));
    cards.push({ id: "mure", note_id: "n", template_index: 9999, state: "review", reps: 5, scheduled_days: 21, due: "2026-04-01T08:00:00.000Z" } as never);
    const page = await accueil({
      decks: [{ id: "d", name: "Anatomie", position: 0 }],
      notes: [{ id: "n", deck_id: "d", type: "basic", fields: { front: "x", back: "y" } }],
      cards,
      review_logs: [{ id: "r", card_id: "c0", rating: 3, state_before: "new", duration_ms: 5000, reviewed_at: "2026-03-02T08:00:00.000Z" }],
    });
    const retention = page.locator(".dash-retention");
    await retention.waitFor();
    expect(await retention.locator(".dash-taux").allTextContents()).toEqual(["— 7 j", "— 30 j"]);
    expect(await retention.locator(".dash-vide").textContent()).toContain("Rien à mesurer encore");
    expect(await retention.getByRole("img").count()).toBe(0);

    const stock = page.locator(".dash-stock");
    expect(await stock.locator(".dash-taux").textContent()).toBe("0 % mûres");
    expect(await stock.locator(".chn-perle").allTextContents()).toEqual(["1,2 k", "0", "0", "1"]);
    expect(await stock.locator(".chn-perle").first().getAttribute("title")).toBe("Neuves — jamais vues · 1234 cartes");
    expect(await stock.locator(".dash-barre").getAttribute("aria-label")).toBe("Neuves 1234, Mûres 1");
    expect(await page.locator(".dash-revision h2").textContent()).toBe("À réviser : 1234 cartes");
    await capturer(page, "tableau-sans-retention");
  });

  it("lists the weakest QCM filings, with the chapter's name before the subject's", async () => {
    const copie = (id: string, extra: Record<string, unknown>) => ({
      id,
      mode: "serie",
      title: id,
      started_at: T,
      finished_at: T,
      score: 0,
      max_score: 10,
      ...extra,
    });
    const page = await accueil(
      {
        ...ARBRE,
        qcm_attempts: [
          copie("p1", { chapter_id: "ic", subject_id: "cardio", correct_count: 3, question_count: 10 }),
          copie("p2", { subject_id: "pneumo", correct_count: 6, question_count: 10 }),
          copie("p3", { correct_count: 9, question_count: 10 }),
          copie("p4", { subject_id: "pneumo", chapter_id: "ailleurs", correct_count: 1, question_count: 0 }),
        ],
      },
      true,
    );
    const faibles = page.locator(".dash-faibles li");
    await faibles.first().waitFor();
    expect(await faibles.evaluateAll((ls) => ls.map((l) => [...l.children].map((c) => c.textContent)))).toEqual([
      ["Insuffisance cardiaque", "", "30 %", "3/10"],
      ["Pneumologie", "", "60 %", "6/10"],
      ["Sans matière", "", "90 %", "9/10"],
    ]);
    expect(await page.locator(".dash-jauge > span").evaluateAll((s) => s.map((e) => e.className))).toEqual(["faible", "moyen", "bon"]);
    expect(await page.locator(".dash-revision h2").textContent()).toBe("Rien à réviser");
    expect(await page.locator(".dash-revision .dash-vide").textContent()).toBe("Tout est à jour.");
    expect(await page.locator(".dash-stock .dash-vide").textContent()).toBe("Aucune carte. Le stock apparaîtra dès la première.");
    await capturer(page, "tableau-points-faibles-sombre");
  });

  it("reattaches an orphan note to a deck, then purges an orphan document after confirmation", async () => {
    const page = await accueil({
      decks: [{ id: "d", name: "Anatomie", position: 0 }],
      notes: [{ id: "perdue", deck_id: "disparu", type: "basic", fields: { front: "Où est le cœur ?", back: "Au milieu" } }],
      cards: [{ id: "c", note_id: "perdue", template_index: 0, state: "new", reps: 0 }],
      documents: [{ id: "doc", title: "Poly orphelin", kind: "pdf", size_bytes: 2_500_000, position: 0 }],
    });
    const bouton = page.locator(".nettoyage-bouton");
    await bouton.waitFor();
    expect(await bouton.getAttribute("title")).toBe("2 éléments inaccessibles");
    await bouton.click();
    const pop = page.locator(".nettoyage-pop");
    expect(await pop.locator(".nettoyage-tete b").textContent()).toBe("2 éléments inaccessibles · 2,4 Mo");
    expect(await pop.locator(".nettoyage-liste li").allTextContents()).toEqual([
      "Poly orphelinfichier introuvable · 2,4 Mo",
      "Carte basic — deck supprimé1 carte",
    ]);
    await capturer(page, "tableau-nettoyage");
    await pop.getByRole("button", { name: "Rattacher" }).click();
    await page.getByText("1 note rattachée").waitFor();
    const note = await page.evaluate(() => window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT deck_id FROM notes WHERE id = 'perdue'", params: [] }));
    expect(note).toEqual([{ deck_id: "d" }]);
    expect(await bouton.getAttribute("title")).toBe("1 élément inaccessible");

    await pop.getByRole("button", { name: "Nettoyer" }).click();
    const dialogue = page.locator(".prompt-overlay");
    await dialogue.getByText("Supprimer définitivement 1 élément ?").waitFor();
    expect(await dialogue.textContent()).toContain("1 document et 0 note (0 carte) seront effacés de cet ordinateur");
    await capturer(page, "tableau-nettoyage-confirmation");
    await dialogue.getByRole("button", { name: "Supprimer définitivement" }).click();
    await bouton.waitFor({ state: "detached" });
    for (let i = 0; i < 50; i++) {
      const n = (await page.evaluate(() => window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT count(*) AS n FROM documents", params: [] }))) as { n: number }[];
      if (n[0].n === 0) break;
      await page.waitForTimeout(100);
    }
    expect(await page.evaluate(() => window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT count(*) AS n FROM documents", params: [] }))).toEqual([{ n: 0 }]);
    // Everything went: the widget has nothing more to say.
    expect(await page.locator(".dash-entete-actions").textContent()).toBe("");
  });

  it("speaks English", async () => {
    const page = await accueil(
      {
        decks: [{ id: "d", name: "Anatomy", position: 0 }],
        notes: [{ id: "n", deck_id: "d", type: "basic", fields: { front: "x", back: "y" } }],
        cards: [{ id: "c", note_id: "n", template_index: 0, state: "review", reps: 2, scheduled_days: 3, due: "2026-03-01T08:00:00.000Z" }],
        review_logs: [{ id: "r", card_id: "c", rating: 3, state_before: "review", duration_ms: 5000, reviewed_at: "2026-03-02T08:00:00.000Z" }],
      },
      false,
      "en",
    );
    await page.getByRole("heading", { name: "To review: 1 card" }).waitFor();
    expect(await page.locator(".titlebar .dash-date").textContent()).toBe("Monday, March 2, 2026");
    expect(await page.locator(".dash-charge").textContent()).toBe("less than a minute");
    expect(await page.getByRole("link", { name: "Review the 1" }).count()).toBe(1);
    expect(await page.locator(".dash-retention .dash-taux").allTextContents()).toEqual(["100% 7 d", "100% 30 d"]);
    expect(await page.locator(".dash-stock .chn-perle").allTextContents()).toEqual(["0", "0", "1", "0"]);
    await capturer(page, "tableau-anglais");
  });
});

describe("mistakes to go over", () => {
  const erreurs = (): Lignes => ({
    documents: [{ id: "doc", title: "Cardio", kind: "pdf" }],
    mistakes: [
      { id: "m1", document_id: "doc", page: 4, title: "Signe de Kussmaul", body: "Inspiration : la pression monte.", status: "a_voir", created_at: "2026-02-01T08:00:00.000Z" },
      { id: "m2", title: "Dose de furosémide", excerpt: "40 mg IV", status: "a_voir", created_at: "2026-02-02T08:00:00.000Z" },
      { id: "m3", title: "Troponine", status: "a_voir", created_at: "2026-02-03T08:00:00.000Z" },
      { id: "m4", title: "Déjà compris", status: "archive", created_at: "2026-01-01T08:00:00.000Z" },
    ],
  });

  it("lists the open mistakes oldest first, and the review settles them one at a time", async () => {
    const page = await accueil(erreurs());
    const encart = page.locator(".err-encart");
    await encart.getByRole("heading", { name: "Erreurs à reprendre" }).waitFor();
    expect(await encart.locator(".err-encart-nombre").textContent()).toBe("3");
    expect(await encart.locator(".err-encart-titre").allTextContents()).toEqual(["Signe de Kussmaul", "Dose de furosémide", "Troponine"]);
    await capturer(page, "tableau-erreurs-encart");

    await encart.getByRole("button", { name: "Reprendre mes 3 erreurs" }).click();
    const revue = page.getByRole("dialog", { name: "Reprise du carnet" });
    await revue.getByText("1 / 3").waitFor();
    expect(await revue.locator(".err-situation").textContent()).toBe("Cardio · p. 4");
    await capturer(page, "tableau-erreurs-revue");
    await revue.getByRole("button", { name: "C'est acquis" }).click();
    await revue.getByText("2 / 3").waitFor();
    expect(await revue.locator(".err-extrait").textContent()).toBe("40 mg IV");
    await revue.getByRole("button", { name: "Supprimer cette erreur" }).click();
    await revue.getByText("Troponine").waitFor();
    expect(await revue.getByText("2 / 2").count()).toBe(1);
    await revue.getByRole("button", { name: "Pas encore" }).click();
    await revue.getByText("1 erreur reprise.").waitFor();
    await capturer(page, "tableau-erreurs-bilan");
    await revue.getByRole("button", { name: "Fermer" }).last().click();
    await revue.waitFor({ state: "detached" });

    // One archived, one deleted: the panel keeps the last one.
    await encart.getByRole("button", { name: "Reprendre mon erreur" }).waitFor();
    await expect
      .poll(() => page.evaluate(() => window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT id, status FROM mistakes ORDER BY id", params: [] })))
      .toEqual([
        { id: "m1", status: "archive" },
        { id: "m3", status: "a_voir" },
        { id: "m4", status: "archive" },
      ]);
    // Escape closes the review and leaves the page where it is.
    await encart.getByRole("button", { name: "Reprendre mon erreur" }).click();
    await revue.waitFor();
    await page.keyboard.press("Escape");
    await revue.waitFor({ state: "detached" });
    expect(new URL(page.url()).pathname).toBe("/");
  });
});
