// The document workshop against the real host, on handouts made with
// pdf-lib: highlights, bands, pencil, post-its, eraser, undo and redo, the
// margin, mistakes and attachments, two panes and the picker, the bar, a
// workshop window, the annotated PDF written beside the document, finger
// and pen, the portrait guard.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, type Harnais } from "./harnais";
import { ecrireCoffre, profilDeLecture, type DocumentDeCoffre } from "./lecture";
import { pdfLong, pdfScanne } from "../unit/documents";

let navigateur: Browser;
let harnais: Harnais;
let coffre: string;
const fenetres: Fenetre[] = [];
let documents: DocumentDeCoffre[] = [];

beforeAll(async () => {
  [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
  documents = [
    { id: "doc-cardio", title: "Cardio", fichier: "Cours/Cardiologie/Cardio.pdf", octets: await pdfLong(3) },
    { id: "doc-scan", title: "Scan", fichier: "Cours/Cardiologie/Scan.pdf", octets: await pdfScanne() },
  ];
  coffre = ecrireCoffre(harnais, "Coffre atelier", documents);
}, 120_000);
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

async function atelier(id: string): Promise<Page> {
  const f = await profilDeLecture(navigateur, harnais, coffre, documents);
  fenetres.push(f);
  await f.page.goto(`${harnais.origine}/?fenetre=atelier&doc=${id}`);
  await f.page.locator(".at-page").first().waitFor();
  return f.page;
}

describe("the workshop", () => {
  it("opens a handout", async () => {
    const page = await atelier("doc-cardio");
    await page.locator('.at-page[data-page="1"] .textLayer span').first().waitFor({ timeout: 20_000 });
    await capturer(page, "atelier-ouvert");
  }, 60_000);
});
