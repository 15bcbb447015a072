// The QCM page against the real host: sections by subject, the filter bar,
// tiles dragged to another subject and reordered inside a chapter, the tile
// menu's drawers and deletion; a series written in the editor, taken and
// corrected, a missed question handed to the notebook; the history's chain
// and bead menu; the exchange dialog; the AI sheet.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { capturer, lacherLeGlisser } from "./navigateur";
import { lignesEnBase, ouvrirCoffreSeme, type Lignes } from "./semer";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;
let compteur = 0;

const T = "2026-03-01T10:00:00.000Z";
// A write and the page's re-reading can take seconds on a loaded machine.
const ATTENTE = { timeout: 15_000 };
const J = (text: string) => ({ text, correct: true });
const F = (text: string) => ({ text, correct: false });

/** A course tree of two subjects (the first with two chapters) and the rows given. */
function arbre(): Lignes {
  return {
    academic_years: [{ id: "a1", label: "DFASM1", position: 0, created_at: T }],
    semesters: [{ id: "se1", year_id: "a1", label: "S1", position: 0 }],
    subjects: [
      { id: "m1", semester_id: "se1", name: "Cardiologie", color: "#d50000", position: 0 },
      { id: "m2", semester_id: "se1", name: "Pneumologie", color: null, position: 1 },
    ],
    chapters: [
      { id: "c1", subject_id: "m1", name: "Insuffisance cardiaque", position: 0, status: "in_progress", created_at: T },
      { id: "c2", subject_id: "m1", name: "Valvulopathies", position: 1, status: "in_progress", created_at: T },
    ],
  };
}

const serieSemee = (id: string, title: string, extra: Record<string, unknown> = {}) => ({
  id,
  title,
  subject_id: null,
  chapter_id: null,
  bareme: null,
  feedback: "end",
  timer_sec: 0,
  position: 0,
  created_at: T,
  ...extra,
});
const questionPrete = (id: string, serieId: string, position = 0) => ({
  id,
  series_id: serieId,
  prompt: `Question ${id}`,
  options: [J("Oui"), F("Non")],
  explanation: "",
  format: null,
  position,
  created_at: T,
});

let dossier = "";

async function coffre(lignes: Lignes, o: { langue?: "fr" | "en" } = {}): Promise<Page> {
  dossier = join(essai.harnais.home, `Coffre page QCM ${++compteur}`);
  const f = await ouvrirCoffreSeme(essai.navigateur, essai.harnais, {
    dossier,
    lignes: { ...arbre(), ...lignes },
    langue: o.langue,
  });
  fenetres.push(f);
  return f.page;
}

async function ouvrirQcm(page: Page, onglet?: string): Promise<void> {
  await page.goto(new URL(`/qcm${onglet ? `?onglet=${onglet}` : ""}`, page.url()).href);
  await page.locator(".qp-page").waitFor();
}

const tuile = (page: Page, titre: string): Locator => page.locator(".qp-tuile", { has: page.getByRole("button", { name: titre, exact: true }) });

/** Drags with the mouse, in steps, past the 6 px that start a drag. */
async function glisser(page: Page, de: Locator, vers: Locator): Promise<void> {
  const a = (await de.boundingBox())!;
  const b = (await vers.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2 + 10, { steps: 4 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.waitForTimeout(50);
  await lacherLeGlisser(page);
}

const positions = async (page: Page) =>
  Object.fromEntries(
    (await lignesEnBase(page, "SELECT id, position, subject_id, chapter_id FROM qcm_series ORDER BY id")).map((r) => [
      r.id,
      [r.position, r.subject_id, r.chapter_id],
    ]),
  );

describe("the QCM page", () => {
  it("lists series by subject and chapter, shows the filter bar from 4 series, refiles and reorders by drag", async () => {
    const page = await coffre({
      qcm_series: [
        serieSemee("s1", "Annale IC 2024", { subject_id: "m1", chapter_id: "c1", position: 4 }),
        serieSemee("s2", "Colle IC", { subject_id: "m1", chapter_id: "c1", position: 7 }),
        serieSemee("s3", "Valves", { subject_id: "m1", chapter_id: "c2", position: 9 }),
      ],
      qcm_questions: [questionPrete("q1", "s1"), questionPrete("q2", "s2"), questionPrete("q3", "s3")],
    });
    await ouvrirQcm(page);
    await expect(page.locator(".qp-tete p").textContent()).resolves.toBe("3 épreuves prêtes");
    // Three series: no filter bar.
    expect(await page.locator(".rng-barre").count()).toBe(0);
    await expect(page.locator(".qp-sous-tete").allTextContents()).resolves.toEqual(["Insuffisance cardiaque 2", "Valvulopathies 1"]);
    await expect(page.locator(".qp-nav").textContent()).resolves.toContain("Cardiologie3");

    // A reorder inside a chapter: positions 4, 7, 9 are renumbered to their index.
    await glisser(page, tuile(page, "Colle IC").locator(".qp-poignee"), tuile(page, "Annale IC 2024"));
    await expect.poll(() => positions(page), ATTENTE).toEqual({ s1: [1, "m1", "c1"], s2: [0, "m1", "c1"], s3: [2, "m1", "c2"] });
    await expect(page.locator(".qp-tuile .qp-titre").allTextContents()).resolves.toEqual(["Colle IC", "Annale IC 2024", "Valves"]);

    // A fourth series brings the filter bar; it goes under "Sans matière".
    await page.getByRole("tab", { name: "Édition" }).click();
    await page.getByRole("button", { name: "Série", exact: true }).click();
    await page.locator(".prompt-overlay input").fill("Pneumo libre");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Séries" }).click();
    await page.locator(".rng-barre").waitFor();
    await expect(page.locator(".rng-section-head .rng-nom").allTextContents()).resolves.toEqual(["Cardiologie", "Sans matière"]);
    await capturer(page, "qcm-page-edition");

    // Dragged into another subject's "Sans chapitre": that subject, no chapter.
    await page.getByRole("tab", { name: "Passer" }).click();
    await page.getByRole("tab", { name: "Édition" }).click();
    const cible = page.locator('[data-sous="__sans__|__sans__"]');
    await glisser(page, tuile(page, "Valves").locator(".qp-poignee"), cible);
    await expect.poll(async () => (await positions(page)).s3, ATTENTE).toEqual([2, null, null]);
    // The store answers before the page redraws the tile in its new section: a click on the
    // tile it leaves would open a menu that is unmounted with it.
    await cible.locator(".qp-tuile", { hasText: "Valves" }).waitFor();
    // Then into Pneumologie through the tile menu's drawer.
    await tuile(page, "Valves").getByRole("button", { name: "Actions sur « Valves »" }).click();
    await page.getByRole("menuitem", { name: /Changer de matière/ }).click();
    await page.getByText("Matière de l'épreuve").waitFor();
    await capturer(page, "qcm-page-tiroir-matiere");
    await page.getByRole("menuitemradio", { name: "Pneumologie" }).click();
    await expect.poll(async () => (await positions(page)).s3, ATTENTE).toEqual([2, "m2", null]);
    await page.locator('[data-sous="m2|__sans__"]').locator(".qp-tuile", { hasText: "Valves" }).waitFor();
    // Its subject has no chapter: no chapter item, in a menu that is open.
    await tuile(page, "Valves").getByRole("button", { name: "Actions sur « Valves »" }).click();
    await page.getByRole("menuitem", { name: /Changer de matière/ }).waitFor();
    expect(await page.getByRole("menuitem", { name: /Changer de chapitre/ }).count()).toBe(0);
    await page.keyboard.press("Escape");
    await tuile(page, "Annale IC 2024").getByRole("button", { name: "Actions sur « Annale IC 2024 »" }).click();
    await page.getByRole("menuitem", { name: /Changer de chapitre/ }).click();
    await page.getByRole("menuitemradio", { name: "Valvulopathies" }).click();
    await expect.poll(async () => (await positions(page)).s1, ATTENTE).toEqual([1, "m1", "c2"]);

    // Deleting asks first.
    await tuile(page, "Colle IC").getByRole("button", { name: "Actions sur « Colle IC »" }).click();
    await page.getByRole("menuitem", { name: "Supprimer l'épreuve" }).click();
    await page.getByText("Supprimer « Colle IC » ?").waitFor();
    await page.getByRole("button", { name: "Supprimer", exact: true }).click();
    await expect.poll(async () => (await lignesEnBase(page, "SELECT count(*) AS n FROM qcm_series WHERE id = 's2'"))[0].n, ATTENTE).toBe(0);
    expect(await lignesEnBase(page, "SELECT count(*) AS n FROM qcm_questions WHERE series_id = 's2'")).toEqual([{ n: 0 }]);
  }, 90_000);

  it("writes a series in the editor, takes it, and hands a missed question to the notebook", async () => {
    const page = await coffre({});
    await ouvrirQcm(page, "edition");
    await page.getByText("Aucune épreuve pour l'instant.").waitFor();
    await page.getByRole("button", { name: "Série", exact: true }).click();
    await page.getByPlaceholder("Annales 2024, Colle du 12 septembre, Cardio — 40 questions…").fill("Colle EDN");
    await page.keyboard.press("Enter");
    await page.locator(".serie-overlay").waitFor();

    await page.locator(".ed-tete").getByRole("button", { name: "Réglages" }).click();
    await page.locator(".ed-reglages").getByLabel("Matière").selectOption("m1");
    await page.locator(".ed-reglages").getByLabel("Notation").selectOption("edn");
    await page.getByText("Règles des EDN de médecine : 1 point par question, jamais de points négatifs").waitFor();

    // First question: a QRM with an essential option.
    await page.getByPlaceholder("Parmi les propositions suivantes, laquelle…").fill("Signes de l'IC gauche ?");
    const propositions = page.locator(".ed-option input");
    for (const [i, t] of ["Dyspnée", "Orthopnée", "Ascite", "Hépatalgie"].entries()) await propositions.nth(i).fill(t);
    await page.locator(".ed-coche").nth(0).click();
    await page.locator(".ed-coche").nth(1).click();
    await page.getByText("Annoncer le nombre de réponses").waitFor();
    await page.locator(".ed-statut").nth(0).click();
    await page.getByPlaceholder("Pourquoi c'est celle-là, et le piège des autres…").fill("Congestion pulmonaire.");
    // Second question: a QRP.
    await page.locator(".ed-liste .ed-ajout").click();
    await page.getByText("Question 2 / 2").waitFor();
    await page.getByPlaceholder("Parmi les propositions suivantes, laquelle…").fill("Deux diurétiques ?");
    for (const [i, t] of ["Furosémide", "Spironolactone", "Aspirine"].entries()) await propositions.nth(i).fill(t);
    await page.locator(".ed-coche").nth(0).click();
    await page.locator(".ed-coche").nth(1).click();
    await page.getByLabel("Annoncer le nombre de réponses").check();
    await expect(page.locator(".ed-question-tete .badge").textContent()).resolves.toBe("QRP");
    await page.locator(".ed-apercu").getByText("2 réponses attendues").waitFor();
    await capturer(page, "qcm-editeur");

    const stockees = await lignesEnBase(page, "SELECT prompt, options, format FROM qcm_questions ORDER BY position");
    expect(stockees.map((q) => [q.prompt, JSON.parse(String(q.options)).filter((o: { text: string }) => o.text !== "").length, q.format])).toEqual([
      ["Signes de l'IC gauche ?", 4, null],
      ["Deux diurétiques ?", 3, "qrp"],
    ]);
    expect(JSON.parse(String(stockees[0].options))[0]).toEqual({ text: "Dyspnée", correct: true, statut: "indispensable" });

    await page.getByRole("button", { name: "Composer" }).click();
    await page.getByText("Q 1 / 2").waitFor();
    // Only "Orthopnée": the essential "Dyspnée" is left out and cancels the question.
    await page.locator(".qcm-option", { hasText: "Orthopnée" }).click();
    await page.getByRole("button", { name: "Valider" }).click();
    await page.locator(".qcm-option", { hasText: "Furosémide" }).click();
    await page.locator(".qcm-option", { hasText: "Aspirine" }).click();
    await page.getByRole("button", { name: "Valider" }).click();
    await page.locator(".qcm-copie").waitFor();
    await expect(page.locator(".qcm-ligne-edn").allTextContents()).resolves.toEqual([
      "Annulée : une proposition indispensable n'est pas cochée.",
      "1 bonne réponse sur 2 attendues.",
    ]);
    await expect(page.locator(".qcm-score").textContent()).resolves.toBe("0.50 / 2.00 pts");
    await capturer(page, "qcm-copie-session");

    await page.getByRole("button", { name: "Au carnet d'erreurs" }).first().click();
    await page.getByRole("button", { name: "Dans le carnet" }).waitFor();
    expect(await page.getByRole("button", { name: "Dans le carnet" }).isDisabled()).toBe(true);
    const erreurs = await lignesEnBase(page, "SELECT title, body, excerpt, status, subject_id, document_id FROM mistakes");
    expect(erreurs).toEqual([
      {
        title: "Signes de l'IC gauche ?",
        body: "Ma réponse : Orthopnée\nAttendu : Dyspnée · Orthopnée\nCongestion pulmonaire.",
        excerpt: "QCM — Colle EDN",
        status: "a_voir",
        subject_id: "m1",
        document_id: null,
      },
    ]);
  }, 90_000);

  it("draws a series' papers as a chain, opens a bead's menu inside the window, and lists the weak spots", async () => {
    const copie = (id: string, debut: string, justes: number, extra: Record<string, unknown> = {}) => ({
      id,
      series_id: "s1",
      subject_id: "m1",
      chapter_id: "c1",
      mode: "serie",
      title: "Annale IC",
      started_at: debut,
      finished_at: debut,
      score: justes,
      max_score: 10,
      correct_count: justes,
      question_count: 10,
      duration_ms: 420_000,
      created_at: debut,
      ...extra,
    });
    const page = await coffre({
      qcm_series: [serieSemee("s1", "Annale IC", { subject_id: "m1", chapter_id: "c1" })],
      qcm_questions: [questionPrete("q1", "s1")],
      qcm_attempts: [
        copie("p1", "2026-02-01T09:00:00.000Z", 4),
        copie("p2", "2026-02-01T17:00:00.000Z", 4),
        copie("p3", "2026-02-20T09:00:00.000Z", 7),
      ],
      qcm_answers: [
        {
          id: "r1",
          attempt_id: "p3",
          question_id: "q1",
          position: 0,
          prompt: "Question <b onclick=\"document.title='piégé'\">q1</b><script>document.title='piégé'</script>",
          options: [J("Oui"), F("Non")],
          selected: [1],
          is_correct: false,
          points: -0.25,
          duration_ms: 3000,
          created_at: T,
        },
      ],
    });
    await ouvrirQcm(page, "historique");
    await page.locator(".qp-groupe").waitFor();
    await expect(page.locator(".qp-groupe-tete").textContent()).resolves.toContain("+30 pts");
    await expect(page.locator(".chn-ecart").allTextContents()).resolves.toEqual(["même jour", "19 j"]);
    await expect(page.locator(".qp-faibles-liste li").first().textContent()).resolves.toBe("Insuffisance cardiaque50 %15/30");

    await page.setViewportSize({ width: 900, height: 700 });
    await page.locator(".chn-perle").last().click();
    const menu = page.locator(".qp-menu-copie");
    await menu.waitFor();
    const boite = (await menu.boundingBox())!;
    expect(boite.x).toBeGreaterThanOrEqual(8);
    expect(boite.x + boite.width).toBeLessThanOrEqual(900 - 8);
    await capturer(page, "qcm-historique-menu");
    // By the keyboard: the first entry has the focus, the arrows wrap, Escape gives it back to the bead.
    const focus = () => page.evaluate(() => document.activeElement?.textContent);
    expect(await focus()).toBe("Revoir la correction");
    await page.keyboard.press("ArrowUp");
    expect(await focus()).toBe("Supprimer cette copie");
    await page.keyboard.press("ArrowDown");
    expect(await focus()).toBe("Revoir la correction");
    await page.keyboard.press("Escape");
    expect(await menu.count()).toBe(0);
    expect(await page.locator(".chn-perle").last().evaluate((b) => b === document.activeElement)).toBe(true);

    await page.locator(".chn-perle").last().click();
    await menu.getByRole("menuitem", { name: "Revoir la correction" }).click();
    await page.waitForURL((u) => u.pathname === "/qcm/copie/p3");
    await page.locator(".qcm-copie").waitFor();
    await expect(page.locator(".qcm-copie-note").textContent()).resolves.toBe("Copie rendue le vendredi 20 février 2026.");
    // Archived markup shows without its handlers.
    expect(await page.locator(".qcm-enonce b").getAttribute("onclick")).toBeNull();
    expect(await page.locator(".qcm-enonce script").count()).toBe(0);
    expect(await page.title()).not.toBe("piégé");
    // The cleaner's parse of the archived markup meets the handler, which the
    // page's policy blocks and reports; nothing ran, and nothing else may fail.
    const bloque = /^Executing inline event handler violates the following Content Security Policy/;
    const f = fenetres[fenetres.length - 1];
    f.erreurs.splice(0, f.erreurs.length, ...f.erreurs.filter((e) => !bloque.test(e)));
    await page.emulateMedia({ colorScheme: "dark" });
    // Past the buttons' colour transition.
    await page.waitForTimeout(300);
    await capturer(page, "qcm-copie-ecran-sombre");
    await page.emulateMedia({ colorScheme: "light" });

    await page.getByRole("link", { name: "Historique", exact: true }).click();
    await page.locator(".chn-perle").first().click();
    await menu.getByRole("menuitem", { name: "Supprimer cette copie" }).click();
    await page.getByText("Le score et le détail des réponses seront perdus. L'épreuve, elle, reste.").waitFor();
    await page.getByRole("button", { name: "Supprimer", exact: true }).click();
    await expect.poll(() => page.locator(".chn-perle").count(), ATTENTE).toBe(2);
    await page.goto(new URL("/qcm/copie/p1", page.url()).href);
    await page.getByRole("heading", { name: "Copie introuvable" }).waitFor();
    await page.goto(new URL("/qcm/copie/p2", page.url()).href);
    await page.getByText("Cette copie n'a gardé que son score (4/10, 4.00 / 10.00 pts) : le détail des réponses n'a pas été enregistré.").waitFor();
  }, 90_000);

  it("keeps hundreds of series and thousands of papers windowed, reachable by scrolling and by Tab", async () => {
    const titre = (i: number) => `Série ${String(i).padStart(3, "0")}`;
    const series = Array.from({ length: 600 }, (_, i) =>
      serieSemee(`s${i}`, titre(i), i < 300 ? { subject_id: "m1", chapter_id: "c1", position: i } : { subject_id: "m2", position: i }),
    );
    const copies = Array.from({ length: 2000 }, (_, k) => {
      const i = k % 400;
      const debut = new Date(Date.UTC(2025, 0, 1) + i * 86_400_000 + Math.floor(k / 400) * 3_600_000).toISOString();
      return { id: `p${k}`, series_id: `s${i}`, subject_id: "m1", chapter_id: "c1", mode: "serie", title: titre(i), started_at: debut, finished_at: debut, score: k % 10, max_score: 10, correct_count: k % 10, question_count: 10, duration_ms: 60_000, created_at: debut };
    });
    const page = await coffre({ qcm_series: series, qcm_attempts: copies });
    const defiler = (sel: string, haut: number) =>
      page.locator(sel).first().evaluate((l, h) => {
        let p: HTMLElement | null = l.parentElement;
        while (p && !/(auto|scroll)/.test(getComputedStyle(p).overflowY)) p = p.parentElement;
        (p ?? document.scrollingElement!).scrollTop = h;
      }, haut);

    await ouvrirQcm(page, "edition");
    await tuile(page, titre(0)).waitFor(ATTENTE);
    expect(await page.locator(".qp-tuile").count()).toBeLessThan(150);
    await capturer(page, "qcm-page-longue");
    // Tab goes from tile to tile, the window following the focus.
    await tuile(page, titre(0)).getByRole("button", { name: titre(0), exact: true }).focus();
    for (let i = 0; i < 120; i++) await page.keyboard.press("Tab");
    const focus = await page.evaluate(() => {
      const t = document.activeElement?.closest(".qp-tuile");
      const r = document.activeElement!.getBoundingClientRect();
      return { dansTuile: t !== null && t !== undefined, visible: r.bottom > 0 && r.top < window.innerHeight };
    });
    expect(focus).toEqual({ dansTuile: true, visible: true });
    await defiler(".qp-sections", 1e7);
    await tuile(page, titre(599)).waitFor(ATTENTE);
    expect(await page.locator(".qp-tuile").count()).toBeLessThan(150);

    await ouvrirQcm(page, "historique");
    await page.locator(".qp-groupe", { hasText: titre(399) }).waitFor(ATTENTE);
    expect(await page.locator(".qp-groupe").count()).toBeLessThan(60);
    await defiler(".qp-groupes", 1e7);
    const dernier = page.locator(".qp-groupe", { hasText: titre(0) });
    await dernier.waitFor(ATTENTE);
    expect(await page.locator(".qp-groupe").count()).toBeLessThan(60);
    // The beads of a group drawn late still open their menu.
    await dernier.locator(".chn-perle").last().click();
    await page.getByRole("menuitem", { name: "Revoir la correction" }).waitFor();
    await capturer(page, "qcm-historique-long");
  }, 180_000);

  it.each(["fr", "en"] as const)("reports in %s what the limits of a question took out of an imported file", async (langue) => {
    const page = await coffre({}, { langue });
    await ouvrirQcm(page);
    const fichier = join(essai.harnais.home, `limites-${langue}.qcm.json`);
    const options = Array.from({ length: 30 }, (_, i) => (i === 27 ? J(`Option ${i + 1}`) : F(`Option ${i + 1}`)));
    writeFileSync(
      fichier,
      JSON.stringify({
        format: "tressin-qcm",
        version: 1,
        epreuve: { titre: "Longue" },
        questions: [{ enonce: "Laquelle ?", options }, { enonce: "x".repeat(4_100), options: [J("a"), F("b")] }],
      }),
    );
    await page.locator('input[type="file"]').setInputFiles(fichier);
    const fenetre = page.getByRole("dialog");
    const attendus =
      langue === "fr"
        ? ["Réduit aux limites d'une question :", "5 propositions écartées au-delà de 25 par question (les bonnes réponses sont gardées)", "1 texte coupé à sa longueur maximale"]
        : ["Cut down to a question's limits:", "5 options left out past 25 per question (correct answers are kept)", "1 text cut to its longest length"];
    await fenetre.getByText(attendus[0]).waitFor(ATTENTE);
    for (const t of attendus) await expect(fenetre.textContent()).resolves.toContain(t);
    for (const [largeur, hauteur] of [[1280, 860], [900, 600]]) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      await expect(fenetre.getByRole("button", { name: langue === "fr" ? "Terminé" : "Done" }).isVisible()).resolves.toBe(true);
      await capturer(page, `qcm-import-limites-${langue}-${largeur}`);
    }
    const [q] = await lignesEnBase(page, "SELECT options FROM qcm_questions WHERE prompt = 'Laquelle ?'");
    expect(JSON.parse(String(q.options))).toHaveLength(25);
  }, 90_000);

  it("exports a series into the vault's QCM folder, imports it back and a file with a skipped question, and refuses a file that is not JSON", async () => {
    const page = await coffre({
      qcm_series: [serieSemee("s1", "Annale IC", { subject_id: "m1", chapter_id: "c1" })],
      qcm_questions: [questionPrete("q1", "s1"), { ...questionPrete("q2", "s1", 1), options: [J("seule")] }],
    });
    await ouvrirQcm(page);
    await tuile(page, "Annale IC").getByRole("button", { name: "Actions sur « Annale IC »" }).click();
    await page.getByRole("menuitem", { name: "Partager l'épreuve" }).click();
    const fenetre = page.getByRole("dialog");
    await fenetre.getByRole("heading", { name: "Épreuve exportée" }).waitFor();
    await expect(fenetre.textContent()).resolves.toContain("1 question non terminée — sans bonne réponse, elle ne se corrige pas");
    await capturer(page, "qcm-echange-export");
    const fichier = join(dossier, "QCM", "Annale IC.qcm.json");
    expect(JSON.parse(readFileSync(fichier, "utf8")).questions).toHaveLength(1);
    await fenetre.getByRole("button", { name: "Terminé" }).click();

    const selecteur = page.locator('input[type="file"]');
    expect(await selecteur.getAttribute("accept")).toBe(".json,.qcm.json,application/json");
    await selecteur.setInputFiles(fichier);
    await fenetre.getByText("Annale IC ajoutée").waitFor();
    await expect(fenetre.textContent()).resolves.toContain("rangée dans Cardiologie › Insuffisance cardiaque");
    await fenetre.getByRole("button", { name: "Terminé" }).click();

    const autre = join(essai.harnais.home, "recu.qcm.json");
    writeFileSync(
      autre,
      JSON.stringify({
        format: "tressin-qcm",
        version: 1,
        epreuve: { titre: "Reçue", feedback: "end" },
        questions: [{ enonce: "Bonne", options: [J("a"), F("b")] }, { enonce: "Sans juste", options: [F("a"), F("b")] }],
        exportedAt: T,
      }),
    );
    await selecteur.setInputFiles(autre);
    await fenetre.getByText("Questions écartées :").waitFor();
    await expect(fenetre.textContent()).resolves.toContain("1 × aucune bonne réponse indiquée");
    await expect(fenetre.textContent()).resolves.toContain("non classée — à ranger depuis le menu « ⋯ » de sa vignette");
    await capturer(page, "qcm-echange-import");
    await page.keyboard.press("Escape");

    const casse = join(essai.harnais.home, "casse.json");
    writeFileSync(casse, "ceci n'est pas du JSON");
    await selecteur.setInputFiles(casse);
    await fenetre.getByText("casse.json n'est pas un fichier d'épreuve lisible (JSON attendu)").waitFor();
    await fenetre.getByRole("button", { name: "Fermer" }).last().click();
    expect(await fenetre.count()).toBe(0);
    expect(await lignesEnBase(page, "SELECT title FROM qcm_series ORDER BY position")).toEqual([{ title: "Annale IC" }, { title: "Annale IC" }, { title: "Reçue" }]);
  }, 90_000);

  it.each([
    ["fr", true, "Générer un QCM", "Générer un QCM avec une IA", "Copier la consigne", "Copiée"],
    ["en", false, "Generate an MCQ", "Generate an MCQ with an AI", "Copy the instruction", "Copied"],
  ] as const)("opens the AI sheet from the page's menu (%s, clipboard granted: %s)", async (langue, presse, item, titre, copier, copiee) => {
    const page = await coffre({}, { langue });
    if (presse) await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(page.url()).origin });
    await ouvrirQcm(page);
    if (!presse) await page.evaluate(() => Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("refusé")) } }));
    await page.locator(".qp-tete .mvi-bouton").click();
    await page.getByRole("menuitem", { name: new RegExp(item) }).click();
    await page.getByRole("heading", { name: titre }).waitFor();
    await page.getByRole("button", { name: copier }).click();
    await page.getByRole("button", { name: copiee }).waitFor();
    if (presse) expect(await page.evaluate(() => navigator.clipboard.readText())).toContain("tressin-qcm");
    await capturer(page, `qcm-feuille-ia-${langue}`);
  }, 60_000);
});
