// Themes on the shared-components test page: the colours the style sheet
// gives per theme, data-theme following the system, the switch persisting.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, ouvrirFenetre, type Fenetre } from "./navigateur";

const adresse = `${inject("adressePages")}/composants.html`;
let navigateur: Browser;
const fenetres: Fenetre[] = [];

beforeAll(async () => {
  navigateur = await lancerNavigateur();
});
afterAll(async () => {
  for (const f of fenetres) expect(f.erreurs).toEqual([]);
  await navigateur?.close();
});

async function ouvrir(colorScheme: "light" | "dark", stocke?: Record<string, string>): Promise<Page> {
  const fenetre = await ouvrirFenetre(navigateur, { colorScheme });
  fenetres.push(fenetre);
  if (stocke) {
    await fenetre.contexte.addInitScript((valeurs) => {
      // Only on the first load, so that what the page stores itself survives a reload.
      if (sessionStorage.getItem("essai-init")) return;
      sessionStorage.setItem("essai-init", "1");
      for (const [k, v] of Object.entries(valeurs)) localStorage.setItem(k, v);
    }, stocke);
  }
  await fenetre.page.goto(adresse);
  await fenetre.page.waitForSelector("#primaire");
  return fenetre.page;
}

type Style = "color" | "backgroundColor" | "opacity" | "borderTopColor";
const style = (page: Page, selecteur: string, propriete: Style) =>
  page.$eval(selecteur, (el, p) => getComputedStyle(el)[p as Style], propriete);
const theme = (page: Page) => page.evaluate(() => document.documentElement.dataset.theme);

const BLANC = "rgb(255, 255, 255)";

describe("colours per theme", () => {
  it.each([
    // link and accent text, primary fill, destructive fill, dialog surface, neutral fill
    { systeme: "light", lien: "rgb(0, 102, 204)", carte: BLANC, neutre: "rgb(239, 239, 242)" },
    { systeme: "dark", lien: "rgb(41, 151, 255)", carte: "rgb(38, 38, 40)", neutre: "rgb(44, 44, 46)" },
  ] as const)("$systeme", async ({ systeme, lien, carte, neutre }) => {
    const page = await ouvrir(systeme);
    expect(await theme(page)).toBe(systeme);

    expect(await style(page, "#lien", "color")).toBe(lien);
    expect(await style(page, "#lien-bouton", "color")).toBe(lien);
    // The primary fill keeps #0071e3 in both themes, with white text.
    expect(await style(page, "#primaire", "backgroundColor")).toBe("rgb(0, 113, 227)");
    expect(await style(page, "#primaire", "color")).toBe(BLANC);
    expect(await style(page, "#danger", "color")).toBe("rgb(215, 0, 21)");
    expect(await style(page, "#dialogue", "backgroundColor")).toBe(carte);

    // A disabled primary button looks neutral at full opacity; others fade.
    expect(await style(page, "#primaire-off", "backgroundColor")).toBe(neutre);
    expect(await style(page, "#primaire-off", "opacity")).toBe("1");
    expect(await style(page, "#bouton-off", "opacity")).toBe("0.4");

    await capturer(page, `composants-${systeme}`);
  });
});

describe("theme preference", () => {
  it("follows the system's scheme while nothing is stored", async () => {
    const page = await ouvrir("dark");
    expect(await theme(page)).toBe("dark");
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    expect(await page.evaluate(() => localStorage.getItem("tressin.theme"))).toBeNull();
  });

  it("a stored choice wins over the system", async () => {
    const page = await ouvrir("dark", { "tressin.theme": "light" });
    expect(await theme(page)).toBe("light");
  });

  it("the switch stores the opposite theme, repaints at once and keeps it", async () => {
    const page = await ouvrir("dark");
    const bascule = page.locator(".essai-bascule");
    expect(await bascule.getAttribute("title")).toBe("Passer en clair");
    expect(await bascule.textContent()).toBe("Clair");

    await bascule.click();
    expect(await theme(page)).toBe("light");
    expect(await page.evaluate(() => localStorage.getItem("tressin.theme"))).toBe("light");
    expect(await bascule.getAttribute("title")).toBe("Passer en sombre");
    // The open dialog is repainted without reload.
    expect(await style(page, "#dialogue", "backgroundColor")).toBe(BLANC);

    // Automatic mode has ended: the system's changes no longer move the page.
    await page.emulateMedia({ colorScheme: "light" });
    await page.emulateMedia({ colorScheme: "dark" });
    expect(await theme(page)).toBe("light");

    await page.reload();
    await page.waitForSelector("#primaire");
    expect(await theme(page)).toBe("light");
    expect(await style(page, "#lien", "color")).toBe("rgb(0, 102, 204)");
  });
});

describe("language of the page", () => {
  it.each([
    { stocke: undefined, lang: "fr", titre: "Passer en sombre", texte: "Sombre" },
    { stocke: "en", lang: "en", titre: "Switch to dark", texte: "Dark" },
  ])("stored $stocke → $lang", async ({ stocke, lang, titre, texte }) => {
    const page = await ouvrir("light", stocke ? { "verolune.langue": stocke } : undefined);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe(lang);
    const bascule = page.locator(".essai-bascule");
    expect(await bascule.getAttribute("title")).toBe(titre);
    expect(await bascule.textContent()).toBe(texte);
  });
});

describe("touch classes of the root element", () => {
  it.each([
    { classes: [], tactile: false, police: "13px" },
    { classes: ["doigt"], tactile: false, police: "16px" },
    { classes: ["tactile", "doigt"], tactile: true, police: "16px" },
  ])("$classes", async ({ classes, tactile, police }) => {
    const page = await ouvrir("light");
    await page.evaluate((c) => document.documentElement.classList.add(...c), classes);
    const mesure = await page.$eval("#primaire", (el) => el.getBoundingClientRect().height);
    // Controls are at least --t-ctrl (36px) high only under the touch preference.
    expect(mesure >= 36).toBe(tactile);
    expect(await page.$eval("#champ", (el) => getComputedStyle(el).fontSize)).toBe(police);
  });
});
