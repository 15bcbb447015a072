// The card workshop against the real host: the return path, the deck chooser
// in its two forms, a two-page PDF picked from the course documents, captures
// (too small, over a highlight, as an occlusion background) and the panes
// swapped.
import { beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { capturer } from "./navigateur";
import { ecrireCoffre, profilDeLecture, type DocumentDeCoffre } from "./lecture";
import { deckSeme, semer } from "./semer";
import { pdfLong } from "../unit/documents";
import { essaiSurHarnais } from "./essai";

let coffre: string;
let documents: DocumentDeCoffre[] = [];
const essai = essaiSurHarnais();
const { fenetres } = essai;
const LONG = 90_000;
const T = "2026-03-01T08:00:00.000Z";

beforeAll(async () => {
  // Filed where the course files of a document without a chapter go, so that no window moves it.
  documents = [
    { id: "doc-poly", title: "Cardiologie — polycopié", fichier: "Cours/Sans matière/Cardiologie — polycopié/Cardiologie — polycopié.pdf", octets: await pdfLong(2) },
  ];
  coffre = ecrireCoffre(essai.harnais, "Coffre atelier", documents);
}, 120_000);

/** A drag with the mouse between two points given as fractions of a box. */
async function tirer(page: Page, boite: Locator, de: [number, number], a: [number, number]) {
  const b = (await boite.boundingBox())!;
  await page.mouse.move(b.x + de[0] * b.width, b.y + de[1] * b.height);
  await page.mouse.down();
  await page.mouse.move(b.x + a[0] * b.width, b.y + a[1] * b.height, { steps: 6 });
  await page.mouse.up();
}

describe("the card workshop", () => {
  it("asks for a deck, captures from a PDF page with its highlight, swaps the panes, and captures an occlusion background", { timeout: LONG }, async () => {
    const f = await profilDeLecture(essai.navigateur, essai.harnais, coffre, documents);
    fenetres.push(f);
    const { page } = f;
    page.setDefaultTimeout(20_000);
    // A window of its own, which runs no background job: the course files stay where the test put them.
    await page.goto(`${essai.harnais.origine}/?fenetre=route&chemin=${encodeURIComponent("/flashcards")}`);
    await page.locator(".appnav").waitFor();
    await semer(page, {
      decks: Array.from({ length: 8 }, (_, i) => deckSeme(`d${i + 1}`, `Paquet ${i + 1}`, { position: i })),
      doc_annotations: [
        { id: "a1", document_id: "doc-poly", page: 1, kind: "surlignage", geometry: { rects: [{ x: 50, y: 40, l: 30, h: 10 }] }, color: "#FDE68A", body: null, intent: null, created_at: T },
      ],
    });
    await page.locator(".appnav").waitFor();

    // Eight other decks: the long form, with a search and subject headings.
    await page.goto(`${essai.harnais.origine}/flashcards/studio?retour=//x`);
    const choix = page.getByRole("dialog", { name: "Dans quel paquet ranger ces cartes ?" });
    await choix.getByPlaceholder("Chercher un paquet, une matière…").waitFor();
    await choix.getByText("Sans matière").waitFor();
    await choix.getByPlaceholder("Chercher un paquet, une matière…").fill("paquet 3");
    await expect.poll(() => choix.locator(".st-choix-deck").count()).toBe(1);
    await page.keyboard.press("Enter");
    await choix.waitFor({ state: "detached" });
    expect(await page.evaluate(() => localStorage.getItem("tressin.studioDeck"))).toBe("d3");
    // A return path that leaves the app is refused.
    expect(await page.getByTitle("Retour aux paquets").getAttribute("href")).toBe("/flashcards");

    // With a last deck used, seven others: one plain list, the last deck first.
    await page.goto(`${essai.harnais.origine}/flashcards/studio`);
    await choix.getByText("Dernier paquet utilisé · 0 carte").waitFor();
    expect(await choix.getByPlaceholder("Chercher un paquet, une matière…").count()).toBe(0);
    expect(await choix.locator(".st-choix-deck").count()).toBe(8);
    await capturer(page, "atelier-choix-paquet");
    await choix.getByRole("button", { name: /^Paquet 3/ }).click();

    // The PDF from the course documents.
    await page.getByRole("button", { name: "Choisir un PDF…" }).click();
    await page.getByRole("button", { name: "Cardiologie — polycopié" }).click();
    await page.getByText("2 pages").waitFor();
    const page1 = page.locator('.st-page[data-page="1"]');
    await page1.locator(".st-capture").waitFor();
    expect(await page1.locator("canvas").evaluate((c) => (c as HTMLCanvasElement).width)).toBe(1600);
    await page.getByTitle("Masquer les annotations du cours (1)").waitFor();

    // A 6-pixel drag captures nothing.
    const texte = page.getByRole("textbox", { name: "Texte", exact: true });
    const b = (await page1.boundingBox())!;
    await page.mouse.move(b.x + 100, b.y + 100);
    await page.mouse.down();
    await page.mouse.move(b.x + 106, b.y + 106, { steps: 3 });
    await page.mouse.up();
    await page.waitForTimeout(500);
    expect(await texte.locator("img").count()).toBe(0);

    // A capture over the highlight carries its colour.
    await tirer(page, page1, [0.45, 0.35], [0.85, 0.55]);
    const img = texte.locator("img[data-mkey]");
    await img.waitFor();
    const pixel = await img.evaluate(async (el) => {
      const i = el as HTMLImageElement;
      await i.decode();
      const c = document.createElement("canvas");
      c.width = i.naturalWidth;
      c.height = i.naturalHeight;
      const ctx = c.getContext("2d")!;
      ctx.drawImage(i, 0, 0);
      return [...ctx.getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2), 1, 1).data];
    });
    expect(pixel[0]).toBeGreaterThan(230);
    expect(pixel[2]).toBeLessThan(235);
    await capturer(page, "atelier-capture");

    // Swapping: the document keeps its width.
    await page.getByRole("button", { name: "Passer le poly à droite" }).click();
    expect(await page.evaluate(() => [localStorage.getItem("tressin.studioSwap"), localStorage.getItem("tressin.studioSplit")])).toEqual(["1", "0.38"]);
    await page.getByRole("button", { name: "Remettre le poly à gauche" }).waitFor();

    // Alt+5: occlusion, and a capture becomes its background.
    await page.locator(".st-tete h1").click();
    await page.keyboard.press("Alt+5");
    await page.getByText("Capture une zone du poly (tire un rectangle dessus),", { exact: false }).waitFor();
    await tirer(page, page1, [0.1, 0.1], [0.6, 0.3]);
    await page.locator(".occ-ed-cadre img").waitFor();
    await page.getByRole("button", { name: "Ajouter des cartes" }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("tressin.studioType"))).toBe("image_occlusion");
    await capturer(page, "atelier-occlusion");
  });
});
