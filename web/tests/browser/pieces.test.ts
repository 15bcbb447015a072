// The small shared pieces on their test page: chains, badges, the tile menu
// with its option list, the section headers, formulas with their fonts, and
// the portrait guard on a touch screen.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { capturer, DOSSIER_RESULTATS, lancerNavigateur, ouvrirFenetre, type Fenetre } from "./navigateur";

const adresse = `${inject("adressePages")}/pieces.html`;
let navigateur: Browser;
const fenetres: Fenetre[] = [];

beforeAll(async () => {
  navigateur = await lancerNavigateur();
});
afterAll(async () => {
  for (const f of fenetres) expect(f.erreurs).toEqual([]);
  for (const f of fenetres) await f.contexte.close();
  await navigateur?.close();
});

async function ouvrir(colorScheme: "light" | "dark"): Promise<Page> {
  const fenetre = await ouvrirFenetre(navigateur, { colorScheme });
  fenetres.push(fenetre);
  await fenetre.page.goto(adresse);
  await fenetre.page.waitForSelector("#formules .katex");
  return fenetre.page;
}

describe("the pieces page", () => {
  it.each(["light", "dark"] as const)("draws every piece in %s", async (theme) => {
    const page = await ouvrir(theme);
    await page.evaluate(() => document.fonts.ready);
    await capturer(page, `pieces-${theme}`);
  });

  it("chains: one bead alone has no link; fixed links follow their weight; a bead with an action is a button", async () => {
    const page = await ouvrir("light");
    expect(await page.locator(".essai-seule .chn-lien").count()).toBe(0);
    const largeurs = await page.$$eval(".essai-fixe .chn-lien", (ls) => ls.map((l) => Math.round(l.getBoundingClientRect().width)));
    expect(largeurs).toEqual([31, 116]);
    const perle = page.locator("button.chn-perle");
    expect(await perle.getAttribute("aria-pressed")).toBe("true");
    expect(await page.locator("figure.chn-bloc figcaption.chn-note").textContent()).toBe("Prochaine relecture dans 7 jours");
    expect(await page.locator(".chn-lien.pointille").count()).toBe(1);
  });

  it("badges show their colour and their titles", async () => {
    const page = await ouvrir("light");
    const premiers = await page.$$eval("#badges .vgn-tag", (bs) => bs.map((b) => [b.getAttribute("title"), b.className]));
    expect(premiers).toEqual([
      ["Matière : Cardiologie", "vgn-tag"],
      ["Matière : Pneumologie", "vgn-tag"],
      ["Matière : Néphrologie", "vgn-tag"],
      ["Matière : Hématologie", "vgn-tag"],
      ["Matière : Cardiologie", "vgn-tag"],
      ["Non rattaché à une matière", "vgn-tag sans"],
      ["Partie : Partie 2", "vgn-tag sousrang"],
    ]);
    const point = await page.$eval("#badges .vgn-point", (p) => getComputedStyle(p).backgroundColor);
    expect(point).toBe("rgb(63, 81, 181)");
  });

  it("the tile menu opens a drawer whose option list filters, chooses and closes; Escape steps back", async () => {
    const page = await ouvrir("light");
    await page.getByRole("button", { name: "Autres actions" }).click();
    await page.getByRole("menuitem", { name: "Changer de matière" }).click();
    // Ten options: the filter field comes first, focused.
    const filtre = page.getByPlaceholder("Chercher…");
    await expect.poll(() => filtre.evaluate((el) => el === document.activeElement)).toBe(true);
    await capturer(page, "pieces-menu-tiroir");
    await page.keyboard.type("pediatrie");
    expect(await page.locator(".mvi-choix").allTextContents()).toEqual(["Pédiatrie"]);
    await page.keyboard.type("zz");
    expect(await page.locator(".mvi-vide").textContent()).toBe("Rien à ce nom.");
    await page.keyboard.press("Escape");
    expect(await page.locator(".mvi-item").count()).toBe(3);
    await page.keyboard.press("Escape");
    expect(await page.locator(".mvi-panneau").count()).toBe(0);

    await page.getByRole("button", { name: "Autres actions" }).click();
    await page.getByRole("menuitem", { name: "Changer de matière" }).click();
    await page.getByRole("menuitemradio", { name: "Néphrologie" }).click();
    expect(await page.locator(".mvi-panneau").count()).toBe(0);
    await page.getByRole("button", { name: "Autres actions" }).click();
    await page.getByRole("menuitem", { name: "Changer de matière" }).click();
    expect(await page.locator(".mvi-choix.on").textContent()).toBe("Néphrologie");
    await page.mouse.click(5, 5);
    expect(await page.locator(".mvi-panneau").count()).toBe(0);
  });

  it("section headers fold, remember it, and rename in place", async () => {
    const page = await ouvrir("light");
    // A click on the header's free space folds it.
    await page.locator(".rng-section-head").first().click({ position: { x: 300, y: 10 } });
    expect(await page.evaluate(() => localStorage.getItem("essai.replis"))).toBe('["s1"]');
    expect(await page.locator(".rng-plier").first().getAttribute("title")).toBe("Déplier");
    await page.getByTitle("Renommer cette matière (partout dans l'application)").click();
    const champ = page.locator(".rng-nom-champ");
    await champ.fill("  Cardio  ");
    await champ.press("Enter");
    expect(await page.locator("button.rng-nom").first().textContent()).toBe("Cardio");
    // Renaming did not fold or unfold.
    expect(await page.evaluate(() => localStorage.getItem("essai.replis"))).toBe('["s1"]');
  });

  it("formulas are typeset with the bundled fonts, errors drawn in place, and no live link", async () => {
    const page = await ouvrir("light");
    expect(await page.locator("#formule-inline .katex").count()).toBe(1);
    expect(await page.locator("#formule-display .katex-display").count()).toBe(1);
    expect(await page.locator("#formule-erreur .katex-error").count()).toBe(1);
    expect(await page.locator("#formule-lien a").count()).toBe(0);
    expect(await page.locator("#formule-vide").textContent()).toBe("Prix : $$ seul");
    await page.evaluate(() => document.fonts.ready);
    const polices = await page.evaluate(() => [...document.fonts].filter((f) => f.family.includes("KaTeX") && f.status === "loaded").length);
    expect(polices).toBeGreaterThan(0);
  });
});

describe("the portrait guard", () => {
  async function tactile(largeur: number, hauteur: number): Promise<Page> {
    const contexte = await navigateur.newContext({
      locale: "fr-FR",
      viewport: { width: largeur, height: hauteur },
      hasTouch: true,
      isMobile: true,
    });
    const page = await contexte.newPage();
    const erreurs: string[] = [];
    page.on("pageerror", (e) => erreurs.push(e.message));
    fenetres.push({ contexte, page, erreurs });
    await page.goto(adresse);
    await page.waitForSelector("#formules .katex");
    return page;
  }

  it("stands in for the page in portrait on a touch screen, and gives it back in landscape", async () => {
    const page = await tactile(768, 1024);
    await page.locator(".garde-portrait").waitFor();
    expect(await page.locator(".garde-portrait h2").textContent()).toBe("Tourne ton iPad");
    expect(await page.locator("#contenu-garde").count()).toBe(0);
    await page.locator(".garde-portrait").scrollIntoViewIfNeeded();
    // The viewport only: a full-page capture resizes the emulated screen.
    mkdirSync(DOSSIER_RESULTATS, { recursive: true });
    await page.screenshot({ path: join(DOSSIER_RESULTATS, "pieces-garde-portrait.png") });
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.locator("#contenu-garde").waitFor();
    expect(await page.locator(".garde-portrait").count()).toBe(0);
  });

  it("never shows with a mouse, even in a tall window", async () => {
    const f = await ouvrirFenetre(navigateur, { largeur: 700, hauteur: 1100 });
    fenetres.push(f);
    await f.page.goto(adresse);
    await f.page.locator("#contenu-garde").waitFor();
    expect(await f.page.locator(".garde-portrait").count()).toBe(0);
  });
});
