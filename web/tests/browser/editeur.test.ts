// The card browser and the note editor against the real host, as a student
// uses them: the rows' boxes, the formula preview under the toolbar, an
// emptied field, the Decks page's header links and its "⋯" menu by the
// keyboard, in French and English, light and dark.
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Locator, Page } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, type Harnais } from "./harnais";
import { carteSemee, deckSeme, lignesEnBase, noteSemee, ouvrirCoffreSeme, type Lignes } from "./semer";

let navigateur: Browser;
let harnais: Harnais;
const fenetres: Fenetre[] = [];
let compteur = 0;
const LONG = 90_000;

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

const MAINTENANT = new Date("2026-03-03T09:00:00.000Z");
const ecrite = (i: number) => new Date(Date.parse("2026-03-01T08:00:00.000Z") + i * 1000).toISOString();

async function coffre(lignes: Lignes, o: { langue?: "fr" | "en"; sombre?: boolean; largeur?: number } = {}): Promise<Page> {
  const f = await ouvrirCoffreSeme(navigateur, harnais, {
    dossier: join(harnais.home, `Coffre éditeur ${++compteur}`),
    lignes,
    langue: o.langue,
    horloge: MAINTENANT,
    largeur: o.largeur,
  });
  fenetres.push(f);
  f.page.setDefaultTimeout(15_000);
  if (o.sombre) await f.page.emulateMedia({ colorScheme: "dark" });
  return f.page;
}

/** Six basic notes, "Note 1" the oldest, and a formula note written last. */
const paquet = (): Lignes => {
  const notes = Array.from({ length: 6 }, (_, i) =>
    noteSemee(`n${i + 1}`, "D", "basic", { front: `Note ${i + 1}`, back: `Réponse ${i + 1}` }, { created_at: ecrite(i) }),
  );
  notes.push(noteSemee("f", "D", "latex", { front: "Énergie de repos ?", back: "$E = mc^2$", latex: "$E$" }, { created_at: ecrite(10) }));
  return { decks: [deckSeme("D", "Physio")], notes, cards: notes.map((n) => carteSemee(`c-${n.id}`, String(n.id))) };
};

async function ouvrirNavigateur(page: Page): Promise<Locator> {
  await page.goto(new URL("/flashcards", page.url()).href);
  await page.getByRole("button", { name: "Physio", exact: true }).click();
  const nav = page.getByRole("dialog", { name: "Physio" });
  await nav.waitFor();
  return nav;
}

describe("the card browser's boxes", () => {
  it("a click checks a row's box, a Shift+click checks the range, and every selected row shows checked", { timeout: LONG }, async () => {
    const page = await coffre(paquet());
    const nav = await ouvrirNavigateur(page);
    const cases = nav.locator(".nv-ligne input[type=checkbox]");
    await expect.poll(() => cases.count()).toBe(7);
    const cochees = () => cases.evaluateAll((l) => l.map((c) => (c as HTMLInputElement).checked));

    await cases.nth(1).click();
    await nav.getByText("1 note sélectionnée").waitFor();
    expect(await cochees()).toEqual([false, true, false, false, false, false, false]);
    await cases.nth(4).click({ modifiers: ["Shift"] });
    await nav.getByText("4 notes sélectionnées").waitFor();
    expect(await cochees()).toEqual([false, true, true, true, true, false, false]);
    // A second click on a checked box clears it.
    await cases.nth(2).click();
    await nav.getByText("3 notes sélectionnées").waitFor();
    expect(await cochees()).toEqual([false, true, false, true, true, false, false]);
    await capturer(page, "editeur-navigateur-cases");
  });
});

describe("the note editor", () => {
  it("previews the focused field's formulas under the toolbar, and an emptied back is removed, not stored as a line break", { timeout: LONG }, async () => {
    const page = await coffre(paquet());
    const nav = await ouvrirNavigateur(page);
    await nav.locator(".nv-detail").getByText("Énergie de repos ?").waitFor();
    await nav.getByRole("button", { name: "Modifier" }).click();
    const apercu = nav.locator(".barre-apercu");
    await nav.getByRole("button", { name: "Insérer une image (ou colle-la)" }).waitFor();

    // The front holds no formula: no preview; the back does.
    await nav.getByRole("textbox", { name: "Recto" }).click();
    expect(await apercu.count()).toBe(0);
    const verso = nav.getByRole("textbox", { name: "Verso", exact: true });
    await verso.click();
    await apercu.locator(".katex").waitFor();
    expect(await apercu.getByText("Aperçu").count()).toBe(1);
    // The preview sits right under the toolbar.
    const [barre, cadre] = await Promise.all([nav.locator(".barre-format").boundingBox(), apercu.boundingBox()]);
    expect(cadre!.y).toBeGreaterThanOrEqual(barre!.y + barre!.height - 1);
    expect(cadre!.y - (barre!.y + barre!.height)).toBeLessThan(24);
    await page.keyboard.press("End");
    await page.keyboard.type(" et $F = ma$");
    await expect.poll(() => apercu.locator(".katex").count()).toBe(2);
    await capturer(page, "editeur-apercu-fr-clair");

    // Emptied: the web view leaves a line break in the field.
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Delete");
    await apercu.waitFor({ state: "detached" });
    await nav.getByRole("button", { name: "Enregistrer" }).click();
    await nav.getByText("Modification").waitFor({ state: "detached" });
    await expect
      .poll(async () => JSON.parse(String((await lignesEnBase(page, "SELECT fields FROM notes WHERE id = 'f'"))[0].fields)))
      .toEqual({ front: "Énergie de repos ?", latex: "$E$" });
  });

  it.each([
    ["fr", true, "Modifier", "Verso"],
    ["en", false, "Edit", "Back"],
    ["en", true, "Edit", "Back"],
  ] as const)("shows its preview in %s, dark %s", { timeout: LONG }, async (langue, sombre, modifier, verso) => {
    const page = await coffre(paquet(), { langue, sombre });
    const nav = await ouvrirNavigateur(page);
    await nav.getByRole("button", { name: modifier, exact: true }).click();
    await nav.getByRole("textbox", { name: verso, exact: true }).click();
    await nav.locator(".barre-apercu .katex").waitFor();
    await nav.getByRole("button", { name: langue === "fr" ? "Insérer une image (ou colle-la)" : "Insert a picture (or paste it)" }).waitFor();
    await capturer(page, `editeur-apercu-${langue}-${sombre ? "sombre" : "clair"}`);
  });
});

describe("the Decks page header", () => {
  it("draws its links as its buttons, and its ⋯ menu works by the keyboard alone", { timeout: LONG }, async () => {
    for (const sombre of [false, true]) {
      const page = await coffre(paquet(), { sombre });
      await page.goto(new URL("/flashcards", page.url()).href);
      const actions = page.locator(".screenhead-actions");
      const creer = actions.getByRole("link", { name: "Créer des cartes" });
      await creer.waitFor();
      // The link has a button's box (a flex item of the header: blockified).
      const boite = await creer.evaluate((a) => {
        const s = getComputedStyle(a);
        const b = a.getBoundingClientRect();
        return { display: s.display, h: b.height, padding: s.paddingLeft, deco: s.textDecorationLine };
      });
      expect(boite).toEqual({ display: "flex", h: 30, padding: "12px", deco: "none" });
      const reviser = actions.getByRole("link", { name: /^(Réviser|Revoir)$/ });
      expect(await reviser.evaluate((a) => a.getBoundingClientRect().height)).toBe(30);
      await capturer(page, `editeur-decks-entete-${sombre ? "sombre" : "clair"}`);

      if (sombre) continue;
      const bouton = actions.getByRole("button", { name: "Autres actions" });
      await bouton.focus();
      await page.keyboard.press("Enter");
      const menu = actions.getByRole("menu");
      await menu.waitFor();
      const focus = () => page.evaluate(() => document.activeElement?.getAttribute("role") + ":" + document.activeElement?.textContent);
      const entrees = await menu.getByRole("menuitem").allTextContents();
      expect(await focus()).toBe(`menuitem:${entrees[0]}`);
      await page.keyboard.press("ArrowUp");
      expect(await focus()).toBe(`menuitem:${entrees[entrees.length - 1]}`);
      await page.keyboard.press("ArrowDown");
      expect(await focus()).toBe(`menuitem:${entrees[0]}`);
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
      expect(await bouton.evaluate((b) => b === document.activeElement)).toBe(true);
      expect(new URL(page.url()).pathname).toBe("/flashcards");
    }
  });
});
