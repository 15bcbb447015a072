// The J-method on the planning page's J page against the real host: following
// polys, chapters, themes and exam items, the bubble of one J, and the
// default sequence, in French and in English, on a fixed Paris morning.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { capturer } from "./navigateur";
import { ouvrirSurHarnais } from "./harnais";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;

// Monday 2 March 2026, 10:00 in Paris.
const MAINTENANT = new Date("2026-03-02T09:00:00.000Z");

type Lignes = Record<string, Record<string, unknown>[]>;

let compteur = 0;

/** A profile on a vault of its own holding the rows, its clock fixed, open on /planning. */
async function planning(langue: "fr" | "en", lignes: Lignes = {}, stocke: Record<string, string> = {}): Promise<Page> {
  const dossier = join(essai.harnais.home, `Coffre J ${++compteur}`);
  mkdirSync(dossier);
  const f = await ouvrirSurHarnais(essai.navigateur, essai.harnais);
  fenetres.push(f);
  const { page } = f;
  await page.clock.setFixedTime(MAINTENANT);
  await page.evaluate(
    (valeurs) => {
      for (const [k, v] of Object.entries(valeurs)) localStorage.setItem(k, v);
    },
    // A choice of modules already made: no first-run screen over the planning page.
    {
      "verolune.langue": langue,
      "tressin.vaultRoot": dossier,
      "verolune.usage": JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]),
      "verolune.usage.j": "1",
      "verolune.planning.page": "j",
      "verolune.planning.jPageMigre": "1",
      ...stocke,
    },
  );
  await page.goto(essai.harnais.origine + "/");
  await page.locator(".appnav").waitFor();
  // The tables exist once the store is ready: the rows go straight into the vault's database.
  await page.evaluate(async (parTable) => {
    for (const [table, rows] of Object.entries(parTable)) {
      for (const r of rows) {
        const cols = Object.keys(r);
        await window.__VEROLUNE__!.invoke("db_exec", {
          sql: `INSERT INTO ${table} (${cols.join(", ")}, updated_at) VALUES (${cols.map(() => "?").join(", ")}, ?)`,
          params: [...cols.map((c) => (typeof r[c] === "object" && r[c] !== null ? JSON.stringify(r[c]) : r[c])), "2026-03-01T00:00:00.000Z"],
        });
      }
    }
  }, lignes);
  await page.goto(essai.harnais.origine + "/planning");
  await page.locator(".planning-page").waitFor();
  // Every row this test reads must come from its own vault, not the one the host had before.
  expect(await page.evaluate(() => window.__VEROLUNE__!.invoke("vault_current", {}))).toBe(dossier);
  return page;
}

/** The J items of the plan as the vault's database holds them, once every write reached it. */
async function itemsJ(page: Page, attendus: number): Promise<{ title: string; day: string; status: string; reason: string }[]> {
  let rows: { title: string; day: string; status: string; reason: string }[] = [];
  for (let i = 0; i < 50; i++) {
    rows = (await page.evaluate(() =>
      window.__VEROLUNE__!.invoke("db_query", {
        sql: "SELECT title, day, status, reason FROM study_plan_items WHERE kind = 'j' AND deleted_at IS NULL ORDER BY day, title",
        params: [],
      }),
    )) as typeof rows;
    if (rows.length === attendus) break;
    await page.waitForTimeout(100);
  }
  return rows;
}

const COURS = {
  subjects: [{ id: "m", name: "Cardio", color: "#d9480f" }],
  chapters: [{ id: "ch", name: "Insuffisance cardiaque", subject_id: "m" }],
  documents: [{ id: "d", title: "Poly ECG", subject_id: "m", chapter_id: "ch" }],
};

const TEXTES = {
  fr: {
    suivre: "Suivre un cours",
    poly: "Poly",
    chapitre: "Chapitre",
    autre: "Autre",
    hier: "Hier",
    unPoly: "Suivre 1 poly",
    unChapitre: "Suivre 1 chapitre",
    unItem: "Suivre 1 item",
    apercu: "J1 lun. 2 mars · J3 mer. 4 mars · J7 dim. 8 mars",
    theme: "Un thème à toi : « La thermodynamique »",
    pasCommence: "Pas encore commencé",
    appris: "Appris aujourd'hui",
    faire: "Faire J1 aujourd'hui",
    comment: "Comment ça s'est passé ?",
    facile: "Facile",
    difficile: "Difficile",
    retard: "J1 2 jours de retard. Comment ça s'est passé ?",
    reglages: "Réglages",
    decocher: "Décocher J1",
    sequence: "Séquence de ce cours",
    legere: "Légère (J1 J7 J30)",
    arreter: "Ne plus suivre",
    arreterTitre: "Ne plus suivre ce cours ?",
  },
  en: {
    suivre: "Track a course",
    poly: "Handout",
    chapitre: "Chapter",
    autre: "Other",
    hier: "Yesterday",
    unPoly: "Track 1 handout",
    unChapitre: "Track 1 chapter",
    unItem: "Track 1 item",
    apercu: "J1 Mon, Mar 2 · J3 Wed, Mar 4 · J7 Sun, Mar 8",
    theme: "A theme of your own: “Thermodynamics”",
    pasCommence: "Not started yet",
    appris: "Learned today",
    faire: "Do J1 today",
    comment: "How did it go?",
    facile: "Easy",
    difficile: "Hard",
    retard: "J1 2 days late. How did it go?",
    reglages: "Settings",
    decocher: "Untick J1",
    sequence: "This course's sequence",
    legere: "Light (J1 J7 J30)",
    arreter: "Stop tracking",
    arreterTitre: "Stop tracking this course?",
  },
} as const;

describe.each(["fr", "en"] as const)("in %s", (langue) => {
  const t = TEXTES[langue];

  // Three courses added through the panel: room for a busy machine.
  it("follows a poly, a chapter and a theme learnt yesterday, and plans their J's", { timeout: 90_000 }, async () => {
    const page = await planning(langue, COURS);
    const panneau = page.locator(".panneau-j");
    const ajouter = async (genre: string, coche: string | null, libelle: string) => {
      // The toolbar's plus button; the empty board offers the same action.
      await page.getByRole("button", { name: t.suivre }).first().click();
      await panneau.getByRole("button", { name: genre, exact: true }).click();
      if (coche) await panneau.getByRole("checkbox", { name: coche }).check();
      await panneau.getByRole("radio", { name: t.hier }).click();
      expect(await panneau.locator(".ajout-j-apercu").textContent()).toBe(t.apercu);
      if (genre === t.poly) await capturer(page, `methodej-formulaire-${langue}`);
      await panneau.getByRole("button", { name: libelle }).click();
      await panneau.waitFor({ state: "detached" });
    };
    await ajouter(t.poly, "Poly ECG", t.unPoly);
    await ajouter(t.chapitre, "Insuffisance cardiaque", t.unChapitre);

    await page.getByRole("button", { name: t.suivre }).first().click();
    await panneau.getByRole("button", { name: t.autre, exact: true }).click();
    await panneau.getByPlaceholder(t.theme).fill("Thermodynamique");
    await panneau.getByRole("radio", { name: t.hier }).click();
    await panneau.getByPlaceholder(t.theme).press("Enter");
    await panneau.waitFor({ state: "detached" });

    const rows = await itemsJ(page, 15);
    const attendus = [
      ["J1", "2026-03-02"],
      ["J3", "2026-03-04"],
      ["J7", "2026-03-08"],
      ["J15", "2026-03-16"],
      ["J30", "2026-03-31"],
    ].flatMap(([j, day]) => ["Insuffisance cardiaque", "Poly ECG", "Thermodynamique"].map((nom) => ({ title: `${j} · ${nom}`, day, status: "todo", reason: "" })));
    expect(rows).toEqual(attendus);
    // The poly's J0 is its first reading pass, dated at noon yesterday.
    const passes = await page.evaluate(() => window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT rank, done_at FROM doc_passes", params: [] }));
    expect(passes).toEqual([{ rank: 1, done_at: "2026-03-01T11:00:00.000Z" }]);
    await expect.poll(() => page.locator(".rail-j-cours").count()).toBe(3);
  });

  it("the bubble starts a course, does a J early, and takes a due J with its feeling", async () => {
    const page = await planning(langue, {
      j_suivis: [
        { id: "a", cible_kind: "item", label: "Thème A", sequence: null },
        { id: "b", cible_kind: "item", label: "Thème B", sequence: null },
      ],
      j_passages: [{ id: "pb", suivi_id: "b", rank: 1, done_on: "2026-02-27" }],
    });
    const bulle = page.getByRole("dialog", { name: "Thème A" });
    await page.locator(".rail-j-cours", { hasText: "Thème A" }).click();
    await bulle.getByText(t.pasCommence).waitFor();
    await bulle.getByRole("button", { name: t.appris }).click();
    await bulle.getByRole("button", { name: t.faire }).click();
    await bulle.getByRole("group", { name: t.comment }).waitFor();
    await capturer(page, `methodej-bulle-${langue}`);
    await bulle.getByRole("button", { name: t.facile }).click();
    await bulle.waitFor({ state: "detached" });

    const b = page.getByRole("dialog", { name: "Thème B" });
    await page.locator(".rail-j-cours", { hasText: "Thème B" }).click();
    expect(await b.locator(".bulle-j-ligne").textContent()).toBe(t.retard);
    await b.getByRole("button", { name: t.difficile }).click();
    await b.waitFor({ state: "detached" });

    const passages = await page.evaluate(() =>
      window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT suivi_id, rank, done_on, ressenti FROM j_passages ORDER BY suivi_id, rank", params: [] }),
    );
    expect(passages).toEqual([
      { suivi_id: "a", rank: 1, done_on: "2026-03-02", ressenti: null },
      { suivi_id: "a", rank: 2, done_on: "2026-03-02", ressenti: "facile" },
      { suivi_id: "b", rank: 1, done_on: "2026-02-27", ressenti: null },
      { suivi_id: "b", rank: 2, done_on: "2026-03-02", ressenti: "difficile" },
    ]);
  });
});

describe("the bubble's settings", () => {
  it("unticks, changes the sequence, stops a course after the confirmation, and closes by Escape or a press outside", { timeout: 90_000 }, async () => {
    const t = TEXTES.fr;
    const page = await planning("fr", {
      j_suivis: [{ id: "a", cible_kind: "item", label: "Thème A", sequence: null }],
      j_passages: [
        { id: "p1", suivi_id: "a", rank: 1, done_on: "2026-02-28" },
        { id: "p2", suivi_id: "a", rank: 2, done_on: "2026-03-01", ressenti: "facile" },
      ],
      study_plan_items: [{ id: "j:a:2", day: "2026-03-01", title: "J1 · Thème A", kind: "j", status: "done", done_at: "2026-03-01T12:00:00", j_ref: "a:2" }],
    });
    const bulle = page.getByRole("dialog", { name: "Thème A" });
    // The done J1 is a card on Sunday, in the week before.
    await page.getByRole("button", { name: "Précédent", exact: true }).click();
    const ouvrir = (_j: string) => page.locator('.carte-j[data-id="j:a:2"]').click();

    await ouvrir("J1");
    expect(await bulle.locator(".bulle-j-fait").textContent()).toBe(" J1 fait le dim. 1 mars · facile");
    await page.keyboard.press("Escape");
    await bulle.waitFor({ state: "detached" });
    await ouvrir("J1");
    await page.mouse.click(5, 840);
    await bulle.waitFor({ state: "detached" });

    await ouvrir("J1");
    await bulle.getByRole("button", { name: t.reglages }).click();
    await bulle.getByRole("button", { name: t.decocher }).click();
    await expect.poll(() => bulle.locator(".bulle-j-fait").count()).toBe(0);
    await bulle.getByRole("combobox", { name: t.sequence }).selectOption({ label: t.legere });
    await expect.poll(async () => (await itemsJ(page, 3)).map((r) => r.title)).toEqual(["J1 · Thème A", "J7 · Thème A", "J30 · Thème A"]);

    await bulle.getByRole("button", { name: t.arreter }).click();
    const confirmation = page.locator(".prompt-box");
    expect(await confirmation.textContent()).toContain(t.arreterTitre);
    await confirmation.getByRole("button", { name: t.arreter }).click();
    await expect.poll(() => page.locator(".rail-j-cours").count()).toBe(0);
    expect(await itemsJ(page, 0)).toEqual([]);
  });
});

describe("the default sequence", () => {
  it("changes for every course and the cards after the confirmation", async () => {
    const page = await planning("fr", { j_suivis: [{ id: "a", cible_kind: "item", label: "Thème A", sequence: null }] });
    await page.getByRole("button", { name: "Séquence et options" }).click();
    const panneau = page.locator(".panneau-j");
    expect(await panneau.locator(".accord-j p").textContent()).toBe("Tes flashcards ont un autre rythme : J4 J18 J62 J187 (90 %).");
    await capturer(page, "methodej-panneau-fr");
    await panneau.getByRole("radio", { name: /^Espacée/ }).click();
    const confirmation = page.locator(".prompt-box");
    expect(await confirmation.textContent()).toContain("Changer le rythme de tes cours et de tes cartes ?");
    expect(await confirmation.textContent()).toContain("1 cours suivi en méthode des J change de séquence");
    await confirmation.getByRole("button", { name: "Changer pour tous" }).click();
    await panneau.getByText("Tes flashcards suivent le même rythme (90 % d'exigence).").waitFor();
    expect(await panneau.getByRole("radio", { name: /^Espacée/ }).getAttribute("aria-checked")).toBe("true");
    await expect
      .poll(() => page.evaluate(() => window.__VEROLUNE__!.invoke("db_query", { sql: "SELECT sequence FROM j_reglages WHERE id = 'defaut'", params: [] })))
      .toEqual([{ sequence: "[0,4,18,62,187]" }]);
  });
});

describe("as an extern", () => {
  it("finds items by number and by word, and marks one already tracked", { timeout: 90_000 }, async () => {
    const page = await planning(
      "fr",
      { j_suivis: [{ id: "h", cible_kind: "item", label: "Item 224 · Hypertension artérielle de l'adulte et de l'enfant", sequence: null }] },
      { "verolune.parcours": JSON.stringify({ filiere: "medecine", etape: "externat" }) },
    );
    await page.getByRole("button", { name: "Ajouter des items" }).click();
    const panneau = page.locator(".panneau-j");
    // Only items: no kind switch.
    expect(await panneau.locator(".ajout-j-genres").count()).toBe(0);
    const recherche = panneau.getByRole("searchbox", { name: "Chercher un item des EDN" });
    await recherche.fill("22");
    expect(await panneau.locator(".ajout-j-num").allTextContents()).toEqual(["22", "220", "221", "222", "223", "224", "225", "226", "227", "228", "229"]);
    const deja = panneau.locator(".ajout-j-ligne", { hasText: "Hypertension artérielle" });
    expect(await deja.textContent()).toContain("déjà suivi");
    expect(await deja.getByRole("checkbox").isDisabled()).toBe(true);
    expect(await deja.getByRole("checkbox").isChecked()).toBe(true);

    await recherche.fill("equilibre");
    expect(await panneau.locator(".ajout-j-num").allTextContents()).toEqual(["109", "131", "267"]);
    await panneau.locator(".ajout-j-ligne", { hasText: "109" }).getByRole("checkbox").check();
    expect(await panneau.locator(".ajout-j-puce").allTextContents()).toEqual(["109 "]);
    await capturer(page, "methodej-items-fr");
    await panneau.getByRole("button", { name: "Suivre 1 item" }).click();
    await panneau.waitFor({ state: "detached" });
    await page.locator(`.rail-j-cours[title="Item 109 · Troubles de la marche et de l'équilibre"]`).waitFor();
  });
});
