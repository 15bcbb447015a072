// The AI prompt sheet on its test page: copying with the clipboard granted,
// refused (the selection fallback), and refused both ways; the English
// prompt; the import hand-over and the ways to close the sheet.
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, ouvrirFenetre, type Fenetre } from "./navigateur";

const adresse = `${inject("adressePages")}/feuille-ia.html`;
let navigateur: Browser;
const fenetres: Fenetre[] = [];

beforeAll(async () => {
  navigateur = await lancerNavigateur();
});
afterAll(async () => {
  await navigateur?.close();
});
afterEach(async () => {
  for (const f of fenetres.splice(0)) {
    expect(f.erreurs).toEqual([]);
    await f.contexte.close();
  }
});

async function feuille(genre: string, o: { presse?: boolean; execCommand?: boolean; langue?: string } = {}): Promise<Page> {
  const f = await ouvrirFenetre(navigateur);
  fenetres.push(f);
  if (o.presse) await f.contexte.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(adresse).origin });
  else {
    await f.page.addInitScript(() => {
      Object.defineProperty(navigator, "clipboard", {
        value: { writeText: () => Promise.reject(new DOMException("refusé", "NotAllowedError")) },
      });
    });
  }
  if (o.execCommand === false) await f.page.addInitScript(() => (document.execCommand = () => false));
  if (o.langue) await f.page.addInitScript((l) => localStorage.setItem("verolune.langue", l), o.langue);
  await f.page.goto(`${adresse}?genre=${genre}`);
  await f.page.getByRole("dialog").waitFor();
  return f.page;
}

const consigne = (page: Page) => page.getByLabel("Consigne à copier").inputValue();

describe("the AI prompt sheet", () => {
  it("copies the QCM prompt to a granted clipboard and says so for 2.5 s", async () => {
    const page = await feuille("qcm", { presse: true });
    await page.clock.install();
    await page.getByRole("heading", { name: "Générer un QCM avec une IA" }).waitFor();
    await page.getByRole("button", { name: "Copier la consigne" }).click();
    await page.getByRole("button", { name: "Copiée" }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(await consigne(page));
    await capturer(page, "feuille-ia-qcm");
    await page.clock.runFor(2600);
    await page.getByRole("button", { name: "Copier la consigne" }).waitFor();
  });

  it("falls back on the selection when the clipboard is refused, and leaves the text selected when that fails too", async () => {
    const page = await feuille("cartes");
    await page.getByRole("button", { name: "Copier la consigne" }).click();
    await page.getByRole("button", { name: "Copiée" }).waitFor();

    const refusee = await feuille("cartes", { execCommand: false });
    await refusee.getByRole("button", { name: "Copier la consigne" }).click();
    await refusee.getByText("Copie refusée : sélectionne le texte et copie-le à la main.").waitFor();
    const selection = await refusee.getByLabel("Consigne à copier").evaluate((z: HTMLTextAreaElement) => [z.selectionStart, z.selectionEnd, z.value.length]);
    expect(selection).toEqual([0, selection[2], selection[2]]);
    expect(await refusee.getByRole("button", { name: "Copier la consigne" }).isVisible()).toBe(true);
  });

  it("shows the English prompt with the header line and field names unchanged", async () => {
    const page = await feuille("cartes", { langue: "en" });
    await page.getByRole("heading", { name: "Generate flashcards with an AI" }).waitFor();
    const texte = await page.getByLabel("Instruction to copy").inputValue();
    expect(texte).toContain("You are a teacher");
    expect(texte).toContain("recto<TAB>verso<TAB>texte<TAB>remarque<TAB>tags");
  });

  it("hands over to the caller's import after closing, and closes on Escape and outside clicks", async () => {
    const page = await feuille("qcm");
    await page.getByRole("button", { name: "Importer le fichier" }).click();
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(await page.evaluate(() => window.importes)).toBe(1);
    await page.locator("#ouvrir").click();
    await page.keyboard.press("Escape");
    expect(await page.getByRole("dialog").count()).toBe(0);
    await page.locator("#ouvrir").click();
    await page.mouse.click(5, 5);
    expect(await page.getByRole("dialog").count()).toBe(0);
    await page.locator("#ouvrir").click();
    await page.getByRole("button", { name: "Fermer" }).click();
    expect(await page.getByRole("dialog").count()).toBe(0);
  });
});
