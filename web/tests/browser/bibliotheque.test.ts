// The library pages against the real host: the tree built from the pages
// (years, semesters, subjects with their name check), a subject order kept
// after a reload, a deleted subject whose document's file goes to
// "Sans matière", and the course import of a zip and of two PDFs.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { strToU8, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { capturer, lacherLeGlisser } from "./navigateur";
import { ouvrirSurHarnais } from "./harnais";
import { semer } from "./semer";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;
let compteur = 0;
const LONG = 90_000;

const T = "2026-03-01T10:00:00.000Z";
const PDF = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj 3 0 obj<</Type/Page/MediaBox[0 0 200 200]/Parent 2 0 R>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF";

/** A new vault in a new profile, on the library's home page; `fichiers` are written into the vault first. */
async function bibliotheque(o: { sombre?: boolean; langue?: string; fichiers?: Record<string, string> } = {}): Promise<Page> {
  const dossier = join(essai.harnais.home, `Coffre bib ${++compteur}`);
  mkdirSync(dossier);
  for (const [rel, contenu] of Object.entries(o.fichiers ?? {})) {
    mkdirSync(dirname(join(dossier, rel)), { recursive: true });
    writeFileSync(join(dossier, rel), contenu);
  }
  const f = await ouvrirSurHarnais(essai.navigateur, essai.harnais, { colorScheme: o.sombre ? "dark" : "light" });
  fenetres.push(f);
  const { page } = f;
  await page.evaluate(
    ([d, l]) => {
      localStorage.setItem("tressin.vaultRoot", d);
      localStorage.setItem("verolune.usage", JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]));
      if (l) localStorage.setItem("verolune.langue", l);
    },
    [dossier, o.langue ?? ""] as const,
  );
  await page.goto(essai.harnais.origine + "/library");
  return page;
}

const requete = (page: Page, sql: string) => page.evaluate((s) => window.__VEROLUNE__!.invoke("db_query", { sql: s, params: [] }), sql);
const lister = (page: Page, rel: string) =>
  page.evaluate((r) => window.__VEROLUNE__!.invoke("vault_scan", { rel: r }), rel) as Promise<{ rel: string }[]>;

async function repondre(page: Page, texte: string) {
  const boite = page.locator("form.prompt-box");
  await boite.locator("input").fill(texte);
  await boite.getByRole("button", { name: "OK" }).click();
  await boite.waitFor({ state: "detached" });
}

describe("the tree pages", () => {
  it("creates a year, a semester and subjects, keeps a dragged order after a reload", { timeout: LONG }, async () => {
    const page = await bibliotheque();
    await page.getByText("Crée une année pour commencer.").waitFor();
    await page.getByRole("button", { name: "Année" }).click();
    await repondre(page, "DFGSM2 2025-2026");
    await page.getByRole("link", { name: /DFGSM2 2025-2026/ }).click();
    await page.getByRole("button", { name: "Semestre" }).click();
    await repondre(page, "S1");
    // An equal name creates nothing and says so.
    await page.getByRole("button", { name: "Semestre" }).click();
    await repondre(page, "Semestre 1");
    await page.getByText("« S1 » existe déjà").waitFor();
    await page.getByRole("button", { name: "Compris" }).click();
    expect(await page.locator(".lib-carte").count()).toBe(1);
    await capturer(page, "bibliotheque-semestres");

    await page.getByRole("link", { name: /S1/ }).first().click();
    for (const nom of ["Anatomie", "Physiologie", "Biochimie"]) {
      await page.getByRole("button", { name: "Matière" }).click();
      await page.getByPlaceholder("Nom de la matière (ex. Anatomie)").fill(nom);
      await page.getByRole("button", { name: "Créer" }).click();
      await page.locator(".lib-matiere", { hasText: nom }).waitFor();
    }
    expect(await page.locator(".lib-matiere .lib-carte-nom").allInnerTexts()).toEqual(["Anatomie", "Physiologie", "Biochimie"]);
    // The semester panel in the navigation.
    await page.locator(".lib-panneau").getByRole("link", { name: "Biochimie" }).waitFor();

    // Drag the third card onto the first.
    const poignee = page.locator(".lib-matiere", { hasText: "Biochimie" }).getByRole("button", { name: "Glisser pour réordonner" });
    const cible = page.locator(".lib-matiere", { hasText: "Anatomie" });
    const a = (await poignee.boundingBox())!;
    const b = (await cible.boundingBox())!;
    await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await page.mouse.down();
    await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2, { steps: 3 });
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
    await lacherLeGlisser(page);
    await expect
      .poll(() => page.locator(".lib-matiere .lib-carte-nom").allInnerTexts())
      .toEqual(["Biochimie", "Anatomie", "Physiologie"]);
    await capturer(page, "bibliotheque-matieres");
    await page.reload();
    await page.locator(".lib-matiere").first().waitFor();
    expect(await page.locator(".lib-matiere .lib-carte-nom").allInnerTexts()).toEqual(["Biochimie", "Anatomie", "Physiologie"]);
    expect(await requete(page, "SELECT name, position FROM subjects ORDER BY position")).toEqual([
      { name: "Biochimie", position: 0 },
      { name: "Anatomie", position: 1 },
      { name: "Physiologie", position: 2 },
    ]);

    // The lines view, kept as a preference.
    await page.getByRole("button", { name: "Lignes" }).click();
    await page.getByText("Le chiffre orange compte les cartes à revoir aujourd'hui.").waitFor();
    await page.reload();
    await page.locator(".lib-lignes").waitFor();
    await capturer(page, "bibliotheque-lignes");
  });

  it("deletes a subject: its document stays and its file moves to Sans matière", { timeout: LONG }, async () => {
    const page = await bibliotheque({ sombre: true });
    await page.getByText("Crée une année pour commencer.").waitFor();
    await semer(page, {
      academic_years: [{ id: "y1", label: "DFGSM2", position: 0, updated_at: T }],
      semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
      subjects: [{ id: "m1", semester_id: "s1", name: "Cardiologie", position: 0, updated_at: T }],
      chapters: [{ id: "c1", subject_id: "m1", name: "Valves", position: 0, updated_at: T }],
    });
    await page.goto(essai.harnais.origine + "/library/semestre/s1");
    await page.locator(".lib-matiere", { hasText: "Cardiologie" }).waitFor();
    // One document imported through the page's import, into the chapter.
    await page.getByTestId("import-cours-fichiers").setInputFiles({ name: "Souffles.pdf", mimeType: "application/pdf", buffer: Buffer.from(PDF) });
    const dialogue = page.getByRole("dialog");
    await dialogue.getByText("Où ranger ce poly ?").waitFor();
    await dialogue.getByRole("button", { name: "Importer" }).click();
    await dialogue.waitFor({ state: "detached" });
    await expect
      .poll(async () => (await lister(page, "Cours")).map((e) => e.rel))
      .toContain("Cours/DFGSM2/S1/Cardiologie/Valves/Souffles/Souffles.pdf");

    await page.locator(".lib-matiere", { hasText: "Cardiologie" }).getByRole("button", { name: "Supprimer" }).click();
    await page.getByText("Ses documents et ses paquets ne sont pas supprimés : ils restent, détachés du cours.").waitFor();
    await capturer(page, "bibliotheque-suppression");
    await page.getByRole("button", { name: "Supprimer définitivement" }).click();
    await page.locator(".lib-matiere").waitFor({ state: "detached" });
    await expect
      .poll(async () => (await lister(page, "Cours")).map((e) => e.rel), { timeout: 15_000 })
      .toContain("Cours/Sans matière/Souffles/Souffles.pdf");
    expect(await requete(page, "SELECT title, subject_id, chapter_id FROM documents")).toEqual([
      { title: "Souffles", subject_id: null, chapter_id: null },
    ]);
  });
});

/** Drags by the pointer from one element's centre to another's, past the 6 px threshold. */
async function glisser(page: Page, de: { boundingBox(): Promise<{ x: number; y: number; width: number; height: number } | null> }, vers: typeof de) {
  const a = (await de.boundingBox())!;
  const b = (await vers.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2, { steps: 3 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await lacherLeGlisser(page);
}

describe("the subject page", () => {
  it("moves an unclassified tile into a chapter card, reorders a chapter's lines, opens a tile in the workshop", { timeout: LONG }, async () => {
    // Where the course tree keeps a document of the subject outside any chapter.
    const holter = "Cours/DFGSM2/S1/Cardiologie/Holter/Holter.pdf";
    const page = await bibliotheque({ fichiers: { [holter]: PDF } });
    await page.getByText("Crée une année pour commencer.").waitFor();
    const doc = (id: string, title: string, chapter_id: string | null, position: number) => ({
      id, title, chapter_id, subject_id: "m1", kind: "pdf", position, ocr: "none", imported_at: T, updated_at: T,
    });
    await semer(page, {
      academic_years: [{ id: "y1", label: "DFGSM2", position: 0, updated_at: T }],
      semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
      subjects: [{ id: "m1", semester_id: "s1", name: "Cardiologie", position: 0, updated_at: T }],
      chapters: [
        { id: "c1", subject_id: "m1", name: "Valves", position: 0, updated_at: T },
        { id: "c2", subject_id: "m1", name: "Rythme", position: 1, updated_at: T },
      ],
      documents: [doc("d1", "Mitrale", "c1", 0), doc("d2", "Aortique", "c1", 1), doc("d3", "Tricuspide", "c1", 2), doc("l1", "ECG de base", null, 0), doc("l2", "Holter", null, 1)],
      _meta: [{ k: "docFiles", v: { l2: holter } }],
    });
    await page.goto(essai.harnais.origine + "/library/matiere/m1");
    const valves = page.locator(".lib-groupe", { hasText: "Valves" });
    const rythme = page.locator(".lib-groupe", { hasText: "Rythme" });
    await valves.getByText("Tricuspide").waitFor();
    await page.getByText("Non classés · à ranger dans un groupe").waitFor();
    await capturer(page, "bibliotheque-matiere");

    // A tile's handle dropped on a chapter card moves it there.
    const tuile = page.locator(".lib-vignette", { hasText: "ECG de base" });
    await glisser(page, tuile.getByRole("button", { name: "Glisser pour réordonner" }), rythme);
    await rythme.getByText("ECG de base").waitFor();
    await expect.poll(() => page.locator(".lib-vignette").count()).toBe(1);
    await expect.poll(() => requete(page, "SELECT chapter_id FROM documents WHERE id = 'l1'")).toEqual([{ chapter_id: "c2" }]);

    // A line dropped on the first line of its chapter takes its place.
    await glisser(page, valves.locator(".lib-ligne-doc", { hasText: "Tricuspide" }).locator("a"), valves.locator(".lib-ligne-doc", { hasText: "Mitrale" }));
    await expect.poll(() => valves.locator(".lib-ligne-titre").allInnerTexts()).toEqual(["Tricuspide", "Mitrale", "Aortique"]);
    await expect
      .poll(() => requete(page, "SELECT id FROM documents WHERE chapter_id = 'c1' ORDER BY position"))
      .toEqual([{ id: "d3" }, { id: "d1" }, { id: "d2" }]);
    // The click that ended the drag did not open the chapter.
    expect(new URL(page.url()).pathname).toBe("/library/matiere/m1");

    // Escape during a drag cancels it, and only that: the window does not go back, nothing moves.
    // (once the ghost of the last drop has settled: it lies over the lines meanwhile)
    await page.locator(".lib-fantome").waitFor({ state: "detached" });
    const aortique = (await valves.locator(".lib-ligne-doc", { hasText: "Aortique" }).locator("a").boundingBox())!;
    await page.mouse.move(aortique.x + 10, aortique.y + 5);
    await page.mouse.down();
    await page.mouse.move(aortique.x + 20, aortique.y - 40, { steps: 6 });
    await page.locator(".lib-fantome").waitFor();
    await page.keyboard.press("Escape");
    await page.locator(".lib-fantome").waitFor({ state: "detached" });
    await page.mouse.up();
    await page.waitForTimeout(300); // the Escape-back decides a turn later
    expect(new URL(page.url()).pathname).toBe("/library/matiere/m1");
    expect(await valves.locator(".lib-ligne-titre").allInnerTexts()).toEqual(["Tricuspide", "Mitrale", "Aortique"]);
    // After the cancelled drag, a line's link opens its document again.
    await valves.locator(".lib-ligne-doc", { hasText: "Mitrale" }).locator("a").click();
    await page.waitForURL(/\/library\/groupe\/c1\?doc=d1$/);
    await page.goBack();
    await valves.getByText("Tricuspide").waitFor();
    await page.getByRole("button", { name: "Liste" }).click();
    await page.locator(".lib-libres-liste").waitFor();
    await capturer(page, "bibliotheque-matiere-liste");

    // "Consulter" on a tile opens the workshop over the board; Escape gives the board back.
    await page.locator(".lib-vignette", { hasText: "Holter" }).getByRole("button", { name: "Consulter" }).click();
    const atelier = page.locator(".at-ecran");
    await atelier.locator(".at-page").first().waitFor();
    await capturer(page, "bibliotheque-matiere-atelier");
    await page.keyboard.press("Escape");
    await atelier.waitFor({ state: "detached" });
    expect(new URL(page.url()).pathname).toBe("/library/matiere/m1");
    await page.locator(".lib-vignette", { hasText: "Holter" }).waitFor();
  });

  it("on a large board draws only what is near the view, and keeps moving lines between cards and the keyboard's path", { timeout: LONG }, async () => {
    const page = await bibliotheque();
    await page.getByText("Crée une année pour commencer.").waitFor();
    const CHAPITRES = 12;
    const PAR_CHAPITRE = 40;
    await semer(page, {
      academic_years: [{ id: "y1", label: "DFGSM2", position: 0, updated_at: T }],
      semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
      subjects: [{ id: "m1", semester_id: "s1", name: "Cardiologie", position: 0, updated_at: T }],
      chapters: Array.from({ length: CHAPITRES }, (_, c) => ({ id: `c${c}`, subject_id: "m1", name: `Groupe ${c}`, position: c, updated_at: T })),
      documents: [
        ...Array.from({ length: CHAPITRES * PAR_CHAPITRE }, (_, i) => ({
          id: `d${i}`, title: `Poly ${Math.floor(i / CHAPITRES)} du groupe ${i % CHAPITRES}`, chapter_id: `c${i % CHAPITRES}`, subject_id: "m1", kind: i % 7 === 0 ? "image" : "pdf",
          position: Math.floor(i / CHAPITRES), ocr: "none", imported_at: T, updated_at: T,
        })),
        ...Array.from({ length: 20 }, (_, i) => ({ id: `l${i}`, title: `Libre ${i}`, chapter_id: null, subject_id: "m1", kind: "docx", position: i, ocr: "none", imported_at: T, updated_at: T })),
      ],
    });
    await page.goto(essai.harnais.origine + "/library/matiere/m1");
    const carte = (c: number) => page.locator(".lib-groupe", { has: page.getByRole("link", { name: `Groupe ${c}`, exact: true }) });
    await carte(0).getByText("Poly 0 du groupe 0", { exact: true }).waitFor();
    // The first cards show their first lines; the cards and lines far below are not drawn.
    expect(await page.locator(".lib-ligne-doc").count()).toBeLessThan((CHAPITRES * PAR_CHAPITRE) / 2);
    expect(await carte(CHAPITRES - 1).count()).toBe(0);
    await capturer(page, "bibliotheque-matiere-grande");

    // A title cut short runs to its end while the pointer rests on it, and comes back when it leaves.
    const titre = carte(0).locator(".lib-ligne-titre").first();
    const fin = () => titre.evaluate((t) => Math.round(t.firstElementChild!.getBoundingClientRect().right - t.getBoundingClientRect().right));
    expect(await fin()).toBeLessThanOrEqual(0);
    expect(await titre.evaluate((t) => t.firstElementChild!.scrollWidth > t.firstElementChild!.clientWidth)).toBe(true);
    await titre.hover();
    await expect.poll(fin, { timeout: 10_000 }).toBe(0);
    expect(await titre.evaluate((t) => t.firstElementChild!.getBoundingClientRect().left < t.getBoundingClientRect().left)).toBe(true);
    await capturer(page, "bibliotheque-matiere-titre-survol");
    await page.mouse.move(0, 0);
    await expect.poll(() => titre.evaluate((t) => Math.round(t.firstElementChild!.getBoundingClientRect().left - t.getBoundingClientRect().left))).toBe(0);

    // Tab walks a card's lines one by one, the lines below drawn as focus reaches them, then into the next card.
    // (A key at a person's pace: the page draws a frame or two between two presses.)
    const tab = async () => {
      await page.keyboard.press("Tab");
      await page.evaluate(() => new Promise((fini) => requestAnimationFrame(() => requestAnimationFrame(fini))));
    };
    await carte(0).getByRole("link", { name: "Groupe 0", exact: true }).focus();
    await tab(); // rename
    await tab(); // delete the chapter
    const focalise = () => page.evaluate(() => document.activeElement?.closest(".lib-ligne-doc")?.querySelector(".lib-ligne-titre")?.textContent ?? document.activeElement?.textContent ?? "");
    for (let k = 0; k < PAR_CHAPITRE; k++) {
      await tab();
      expect(await focalise()).toBe(`Poly ${k} du groupe 0`);
      await tab(); // the line's delete button
    }
    await tab();
    expect(await focalise()).toMatch(/40 documents/);
    for (let k = 0; k < 5; k++) await tab(); // the next card's handle, title, rename and delete
    expect(await focalise()).toBe("Poly 0 du groupe 1");

    // Scrolled down, the last cards are drawn; a line dragged from one into another moves there.
    await page.locator(".lib-tableau").hover();
    for (let k = 0; k < 30; k++) await page.mouse.wheel(0, 600);
    await page.locator(".lib-vignette", { hasText: "Libre 19" }).waitFor();
    expect(await carte(0).count()).toBe(0);
    await carte(CHAPITRES - 1).locator(".lib-groupe-tete").scrollIntoViewIfNeeded();
    await carte(CHAPITRES - 1).getByText(`Poly 0 du groupe ${CHAPITRES - 1}`, { exact: true }).waitFor();
    const source = carte(CHAPITRES - 2).locator(".lib-ligne-doc", { hasText: `Poly 0 du groupe ${CHAPITRES - 2}` });
    await source.scrollIntoViewIfNeeded();
    await glisser(page, source.locator("a"), carte(CHAPITRES - 1).locator(".lib-groupe-tete"));
    await carte(CHAPITRES - 1).getByText(`Poly 0 du groupe ${CHAPITRES - 2}`, { exact: true }).waitFor();
    await expect.poll(() => requete(page, `SELECT chapter_id FROM documents WHERE id = 'd${CHAPITRES - 2}'`)).toEqual([{ chapter_id: `c${CHAPITRES - 1}` }]);
    expect(new URL(page.url()).pathname).toBe("/library/matiere/m1");
    // Below the cards, the unclassified tiles: one dropped on the last card goes into it.
    const tuile = page.locator(".lib-vignette", { hasText: "Libre 3" });
    await tuile.scrollIntoViewIfNeeded();
    await capturer(page, "bibliotheque-matiere-grande-bas");
    await glisser(page, tuile.getByRole("button", { name: "Glisser pour réordonner" }), carte(CHAPITRES - 1).locator(".lib-groupe-pied"));
    // (It takes the place its position gives, near the card's top, out of view: the card's count tells.)
    await carte(CHAPITRES - 1).getByText("42 documents", { exact: false }).waitFor();
    expect(await page.locator(".lib-vignette", { hasText: "Libre 3" }).count()).toBe(0);
    await expect.poll(() => requete(page, "SELECT chapter_id FROM documents WHERE id = 'l3'")).toEqual([{ chapter_id: `c${CHAPITRES - 1}` }]);

    // A line's link opens its chapter on its document.
    await carte(CHAPITRES - 1).locator(".lib-groupe-tete").scrollIntoViewIfNeeded();
    await carte(CHAPITRES - 1).getByText(`Poly 1 du groupe ${CHAPITRES - 1}`, { exact: true }).click();
    await expect.poll(() => new URL(page.url()).pathname + new URL(page.url()).search).toBe(`/library/groupe/c${CHAPITRES - 1}?doc=d${2 * CHAPITRES - 1}`);
  });
});

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
/** A small Word file whose one link carries a script address. */
const DOCX = zipSync({
  "[Content_Types].xml": strToU8(
    '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  ),
  "_rels/.rels": strToU8(
    '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
  ),
  "word/_rels/document.xml.rels": strToU8(
    '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="javascript:alert(1)" TargetMode="External"/></Relationships>',
  ),
  "word/document.xml": strToU8(
    `<?xml version="1.0"?><w:document ${W}><w:body><w:p><w:r><w:t>Le cycle cardiaque</w:t></w:r></w:p><w:p><w:hyperlink r:id="rId1"><w:r><w:t>un lien piégé</w:t></w:r></w:hyperlink></w:p></w:body></w:document>`,
  ),
});

describe("the chapter page", () => {
  it("shows a PDF and a Word file, sorts them in the drawer, takes a file drop, opens the workshop, notes mistakes and attaches a link", { timeout: 2 * LONG }, async () => {
    const page = await bibliotheque();
    await page.getByText("Crée une année pour commencer.").waitFor();
    await semer(page, {
      academic_years: [{ id: "y1", label: "DFGSM2", position: 0, updated_at: T }],
      semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
      subjects: [{ id: "m1", semester_id: "s1", name: "Cardiologie", position: 0, updated_at: T }],
      chapters: [{ id: "c1", subject_id: "m1", name: "Cycle", position: 0, updated_at: T }],
      // Noted at a tutorial, from no handout.
      mistakes: [{ id: "e-td", chapter_id: "c1", subject_id: "m1", title: "Colle du lundi", status: "a_voir", created_at: T, updated_at: T }],
    });
    await page.goto(essai.harnais.origine + "/library/groupe/c1");
    await page.getByText("Aucun document dans ce groupe.", { exact: false }).waitFor();
    // Without a Rangement the import asks nothing.
    await page.getByTestId("import-groupe-fichiers").setInputFiles([
      { name: "Systole.pdf", mimeType: "application/pdf", buffer: Buffer.from(PDF) },
      { name: "Cycle.docx", mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document", buffer: Buffer.from(DOCX) },
    ]);
    await page.locator(".lib-doc-titre", { hasText: "Systole" }).waitFor();
    await page.locator(".lib-apercu-pages canvas, .lib-apercu-pages .at-page").first().waitFor();
    await capturer(page, "bibliotheque-groupe-pdf");

    await page.getByRole("button", { name: "Document suivant" }).click();
    const word = page.locator(".lib-word");
    await word.getByText("Le cycle cardiaque").waitFor();
    expect(await word.innerHTML()).not.toMatch(/javascript|href=/);
    await word.getByText("un lien piégé").click();
    expect(new URL(page.url()).pathname).toBe("/library/groupe/c1");
    await capturer(page, "bibliotheque-groupe-word");

    // The drawer: a new Rangement, its session date removed by an empty answer, a file dropped on it.
    await page.getByRole("button", { name: "Les fichiers de ce groupe" }).click();
    const tiroir = page.getByRole("complementary", { name: "Fichiers" });
    await tiroir.getByText("Tous les documents").waitFor();
    await tiroir.getByRole("button", { name: "Nouveau rangement" }).click();
    await repondre(page, "TD 1");
    await tiroir.getByText("Sans rangement").waitFor();
    await tiroir.getByRole("button", { name: "Date de la séance" }).click();
    await repondre(page, "2026-03-05");
    await expect.poll(() => requete(page, "SELECT session_date FROM doc_groups")).toEqual([{ session_date: "2026-03-05" }]);
    await tiroir.getByRole("button", { name: "Date de la séance" }).click();
    const boite = page.locator("form.prompt-box");
    await boite.locator("input").fill("");
    await boite.getByRole("button", { name: "OK" }).click();
    await expect.poll(() => requete(page, "SELECT session_date FROM doc_groups")).toEqual([{ session_date: null }]);
    const section = tiroir.locator('[data-section]:not([data-section="__sans-rangement__"])');
    const transfert = await page.evaluateHandle((contenu) => {
      const dt = new DataTransfer();
      dt.items.add(new File([contenu], "Diastole.pdf", { type: "application/pdf" }));
      return dt;
    }, PDF);
    await section.dispatchEvent("dragover", { dataTransfer: transfert });
    await section.dispatchEvent("drop", { dataTransfer: transfert });
    await section.getByRole("button", { name: "TD 1" }).click();
    await section.getByText("Diastole").waitFor();
    expect(await requete(page, "SELECT d.title AS t FROM documents d JOIN doc_groups g ON g.id = d.group_id")).toEqual([{ t: "Diastole" }]);
    await tiroir.getByPlaceholder("Filtrer les documents").fill("SYSTO");
    await expect.poll(() => tiroir.locator("[data-section] .lib-ligne-tiroir").allInnerTexts()).toEqual([expect.stringContaining("Systole")]);
    await capturer(page, "bibliotheque-groupe-tiroir");
    await tiroir.locator(".lib-ligne-tiroir", { hasText: "Systole" }).click();
    await tiroir.waitFor({ state: "detached" });

    // "Consulter" opens the workshop over the page for the shown PDF; closing it gives the page back.
    await page.getByRole("button", { name: "Consulter" }).click();
    const atelier = page.locator(".at-ecran");
    await atelier.locator(".at-page").first().waitFor();
    await atelier.getByText("Cardiologie · Cycle").first().waitFor();
    await capturer(page, "bibliotheque-groupe-atelier");
    await atelier.getByRole("button", { name: "Fermer (Échap)" }).click();
    await atelier.waitFor({ state: "detached" });
    await page.locator(".lib-doc-titre", { hasText: "Systole" }).waitFor();

    // The mistakes tab notes one for the document, through the notebook's own form.
    await page.getByRole("tab", { name: "Erreurs" }).click();
    await page.getByText("Ne pas refaire deux fois la même faute").waitFor();
    await page.getByRole("button", { name: "Noter ma première erreur" }).click();
    await page.getByPlaceholder("Ce que j'ai raté (titre court)").fill("Confondu B1 et B2");
    await page.getByRole("button", { name: "Ajouter au carnet" }).click();
    await page.locator(".err-carte", { hasText: "Confondu B1 et B2" }).waitFor();
    expect(await requete(page, "SELECT m.title AS t, d.title AS doc FROM mistakes m JOIN documents d ON d.id = m.document_id")).toEqual([
      { t: "Confondu B1 et B2", doc: "Systole" },
    ]);
    await capturer(page, "bibliotheque-groupe-erreurs");

    // The Documents tab attaches a link to the shown document.
    await page.getByRole("tab", { name: "Documents" }).click();
    await page.getByRole("button", { name: "Lien" }).click();
    await page.getByLabel("Adresse du lien").fill("https://exemple.fr/td-cycle");
    await page.getByRole("button", { name: "Accrocher le lien" }).click();
    await page.locator(".at-ligne-piece", { hasText: "https://exemple.fr/td-cycle" }).waitFor();
    await expect.poll(() => requete(page, "SELECT a.url, d.title AS doc FROM doc_attachments a JOIN documents d ON d.id = a.document_id")).toEqual([
      { url: "https://exemple.fr/td-cycle", doc: "Systole" },
    ]);
    await page.getByRole("tab", { name: /Documents/ }).locator(".badge", { hasText: "1" }).waitFor();

    // The mistakes of no handout: listed under "Erreurs hors poly", and one more noted there has no document.
    await page.getByRole("button", { name: "Les fichiers de ce groupe" }).click();
    await tiroir.getByRole("button", { name: /Erreurs hors poly/ }).click();
    await page.getByText("Les erreurs notées ici ne viennent d'aucun poly", { exact: false }).waitFor();
    await page.locator(".err-carte", { hasText: "Colle du lundi" }).waitFor();
    expect(await page.locator(".err-carte", { hasText: "Confondu B1 et B2" }).count()).toBe(0);
    await page.getByPlaceholder("Ce que j'ai raté (titre court)").fill("Oublié la loi de Starling");
    await page.getByRole("button", { name: "Ajouter au carnet" }).click();
    await page.locator(".err-carte", { hasText: "Oublié la loi de Starling" }).waitFor();
    expect(await requete(page, "SELECT document_id, chapter_id, subject_id FROM mistakes WHERE title = 'Oublié la loi de Starling'")).toEqual([
      { document_id: null, chapter_id: "c1", subject_id: "m1" },
    ]);

    // Back on the PDF, now with a notebook: once the background projection has written its annotated
    // PDF with that notebook, the menu shows it in the file manager.
    await page.getByRole("button", { name: "Les fichiers de ce groupe" }).click();
    await tiroir.locator(".lib-ligne-tiroir", { hasText: "Systole" }).click();
    await page.getByRole("button", { name: "Autres actions sur « Systole »" }).click();
    await page.getByRole("menuitem", { name: "Montrer le PDF annoté dans son dossier" }).click({ timeout: 60_000 });
    await expect
      .poll(async () => (await essai.harnais.appels()).filter((a) => a.commande === "plugin:opener|reveal_item_in_dir").map((a) => String((a.args.paths as string[])[0])))
      .toContainEqual(expect.stringMatching(/Cycle\/Systole\/Annoté — Systole\.pdf$/));
  });
});

describe("the course import", () => {
  it("imports a zip into a semester, then two PDFs into a chapter", { timeout: LONG }, async () => {
    const page = await bibliotheque({ langue: "" });
    await page.getByText("Crée une année pour commencer.").waitFor();
    await semer(page, {
      academic_years: [{ id: "y1", label: "DFGSM2", position: 0, updated_at: T }],
      semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
      subjects: [{ id: "m1", semester_id: "s1", name: "anatomie", position: 0, updated_at: T }],
    });
    await page.goto(essai.harnais.origine + "/library");
    await page.getByRole("link", { name: /DFGSM2/ }).waitFor();

    // A damaged archive says so and opens nothing.
    await page.getByTestId("import-cours-fichiers").setInputFiles({ name: "abime.zip", mimeType: "application/zip", buffer: Buffer.from("PK\u0003\u0004 abîmé") });
    await page.getByText("⚠ Cette archive n'a pas pu être ouverte. Elle est peut-être abîmée.").waitFor();

    const zip = zipSync({
      "Cours S1/Anatomie/Membre sup/Epaule.pdf": strToU8(PDF),
      "Cours S1/Physio/TD1.pdf": strToU8(PDF),
      "Cours S1/.DS_Store": strToU8("x"),
    });
    await page.getByTestId("import-cours-fichiers").setInputFiles({ name: "Semestre 1.zip", mimeType: "application/zip", buffer: Buffer.from(zip) });
    const dialogue = page.getByRole("dialog");
    await dialogue.getByText("Importer le dossier « Cours S1 »").waitFor();
    await dialogue.getByText("2 polys dans 2 matières et 1 groupe. 1 fichier de système ignoré.").waitFor();
    await capturer(page, "bibliotheque-import-archive");
    await dialogue.getByRole("button", { name: "Importer" }).click();
    await dialogue.waitFor({ state: "detached" });
    expect(await requete(page, "SELECT s.name AS m, c.name AS c, d.title AS t FROM documents d JOIN subjects s ON s.id = d.subject_id LEFT JOIN chapters c ON c.id = d.chapter_id ORDER BY d.title")).toEqual([
      { m: "anatomie", c: "Membre sup", t: "Epaule" },
      { m: "Physio", c: null, t: "TD1" },
    ]);

    // Two files go into the chosen chapter, each keeping its file's name.
    await page.getByTestId("import-cours-fichiers").setInputFiles([
      { name: "Coude.pdf", mimeType: "application/pdf", buffer: Buffer.from(PDF) },
      { name: "Main.pdf", mimeType: "application/pdf", buffer: Buffer.from(PDF) },
    ]);
    await dialogue.getByText("Où ranger ces 2 polys ?").waitFor();
    await dialogue.getByRole("menuitemradio", { name: "anatomie · Membre sup" }).click();
    await capturer(page, "bibliotheque-import-documents");
    await dialogue.getByRole("button", { name: "Importer" }).click();
    await dialogue.waitFor({ state: "detached" });
    expect(await requete(page, "SELECT d.title AS t FROM documents d JOIN chapters c ON c.id = d.chapter_id WHERE c.name = 'Membre sup' ORDER BY d.title")).toEqual([
      { t: "Coude" },
      { t: "Epaule" },
      { t: "Main" },
    ]);
    expect(await page.evaluate(() => localStorage.getItem("tressin.import.destination"))).toBeTruthy();
  });
});
