// Course files moved or removed by hand in the vault's folder, against the
// real host: a file moved to another chapter's folder takes its document
// there and opens from its new place; a file gone leaves its document with
// the reason, and no spinner waiting for what will not come.
import { mkdirSync, renameSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, ouvrirSurHarnais, type Harnais } from "./harnais";
import { semer } from "./semer";

let navigateur: Browser;
let harnais: Harnais;
const fenetres: Fenetre[] = [];
let compteur = 0;
const LONG = { timeout: 120_000 };

beforeAll(async () => {
  [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
});
afterAll(async () => {
  await navigateur?.close();
  expect(await harnais?.arreter()).toBe(0);
});
afterEach(async () => {
  for (const f of fenetres.splice(0)) {
    expect(f.erreurs).toEqual([]);
    await f.contexte.close();
  }
});

const T = "2026-03-01T10:00:00.000Z";
const PDF =
  "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj 3 0 obj<</Type/Page/MediaBox[0 0 200 200]/Parent 2 0 R>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF";
const CHAPITRE = "Cours/DFGSM2/S1/Cardiologie";
const ICI = `${CHAPITRE}/Valves/Rétrécissement aortique/Rétrécissement aortique.pdf`;

const sql = (page: Page, requete: string) =>
  page.evaluate((s) => window.__VEROLUNE__!.invoke("db_query", { sql: s, params: [] }), requete) as Promise<Record<string, unknown>[]>;
const lister = async (page: Page) =>
  ((await page.evaluate(() => window.__VEROLUNE__!.invoke("vault_scan", { rel: "Cours" }))) as { rel: string }[]).map((e) => e.rel);

/** A vault with a subject of two chapters, and one course imported into the first through the page. */
async function coffreAvecUnCours(): Promise<{ f: Fenetre; dossier: string; id: string }> {
  const dossier = join(harnais.home, `Coffre déplacé ${++compteur}`);
  mkdirSync(dossier);
  const f = await ouvrirSurHarnais(navigateur, harnais);
  fenetres.push(f);
  const { page } = f;
  await page.evaluate((d) => {
    localStorage.setItem("tressin.vaultRoot", d);
    localStorage.setItem("verolune.usage", JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]));
    localStorage.setItem("verolune.langue", "fr");
  }, dossier);
  await page.goto(harnais.origine + "/library");
  await page.getByText("Crée une année pour commencer.").waitFor();
  await semer(page, {
    academic_years: [{ id: "y1", label: "DFGSM2", position: 0, updated_at: T }],
    semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
    subjects: [{ id: "m1", semester_id: "s1", name: "Cardiologie", position: 0, updated_at: T }],
    chapters: [
      { id: "valves", subject_id: "m1", name: "Valves", position: 0, updated_at: T },
      { id: "souffles", subject_id: "m1", name: "Souffles", position: 1, updated_at: T },
    ],
  });
  await page.goto(harnais.origine + "/library/semestre/s1");
  await page.locator(".lib-matiere", { hasText: "Cardiologie" }).waitFor();
  await page
    .getByTestId("import-cours-fichiers")
    .setInputFiles({ name: "Rétrécissement aortique.pdf", mimeType: "application/pdf", buffer: Buffer.from(PDF) });
  const dialogue = page.getByRole("dialog");
  await dialogue.getByText("Où ranger ce poly ?").waitFor();
  await dialogue.getByRole("button", { name: "Importer" }).click();
  await dialogue.waitFor({ state: "detached" });
  await expect.poll(() => lister(page), { timeout: 15_000 }).toContain(ICI);
  const [{ id }] = (await sql(page, "SELECT id FROM documents")) as { id: string }[];
  return { f, dossier, id };
}

describe("a course file changed by hand in the folder", () => {
  it("moved to another chapter's folder: the document follows it there and opens from its new place", LONG, async () => {
    const { f, dossier, id } = await coffreAvecUnCours();
    const { page } = f;
    // The file manager: into the other chapter's folder, out of its own.
    const ailleurs = `${CHAPITRE}/Souffles/Rétrécissement aortique.pdf`;
    mkdirSync(dirname(join(dossier, ailleurs)), { recursive: true });
    renameSync(join(dossier, ICI), join(dossier, ailleurs));

    // Back to the window: the folder is looked at again.
    await page.goto(harnais.origine + "/library/semestre/s1");
    await page.locator(".lib-matiere", { hasText: "Cardiologie" }).waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(async () => (await sql(page, "SELECT chapter_id FROM documents"))[0].chapter_id, { timeout: 15_000 }).toBe("souffles");
    // Not offered as a new file, nor as a lost one.
    expect(await page.locator(".lib-banniere").count()).toBe(0);

    // Then filed in its own folder under its new chapter, where the tree puts it.
    await expect
      .poll(() => lister(page), { timeout: 15_000 })
      .toContain(`${CHAPITRE}/Souffles/Rétrécissement aortique/Rétrécissement aortique.pdf`);

    await page.goto(harnais.origine + `/library/groupe/souffles?doc=${id}`);
    const apercu = page.getByTestId("apercu-document");
    await apercu.locator(".at-page").first().waitFor();
    expect(await apercu.getByText("Ce document n'est pas sur cet ordinateur.").count()).toBe(0);
    expect(await apercu.getByText("Ouverture du document…").count()).toBe(0);
    await capturer(page, "fichier-deplace-ouvert");
  });

  it("removed: the preview says why, with no spinner", LONG, async () => {
    const { f, dossier, id } = await coffreAvecUnCours();
    const { page } = f;
    rmSync(join(dossier, ICI));
    await page.goto(harnais.origine + `/library/groupe/valves?doc=${id}`);
    const apercu = page.getByTestId("apercu-document");
    await apercu.getByText("Ce document n'est pas sur cet ordinateur.").waitFor();
    expect(await apercu.getByText("Ouverture du document…").count()).toBe(0);
    expect(await apercu.locator(".at-roue").count()).toBe(0);
    await capturer(page, "fichier-absent-apercu");
    // The failed opening is logged, as it should be.
    f.erreurs.splice(0, f.erreurs.length, ...f.erreurs.filter((e) => !e.includes("ouverture impossible")));
  });
});
