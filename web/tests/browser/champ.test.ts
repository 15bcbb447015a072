// The rich text field, its toolbar and the occlusion card in Chromium: the
// editing commands they rely on exist only in a real web view.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, ouvrirFenetre, type Fenetre } from "./navigateur";

const adresse = `${inject("adressePages")}/champ.html`;
let navigateur: Browser;
let fenetre: Fenetre;
let page: Page;

beforeAll(async () => {
  navigateur = await lancerNavigateur();
  fenetre = await ouvrirFenetre(navigateur, { hauteur: 1000 });
  page = fenetre.page;
  await page.goto(adresse);
  await page.waitForSelector("#champ-a");
});
afterAll(async () => {
  expect(fenetre?.erreurs ?? []).toEqual([]);
  await navigateur?.close();
});

const poser = (id: string, html: string) => page.evaluate(([i, h]) => window.essai.poser(i, h), [id, html]);
const html = (id: string) => page.evaluate((i) => window.essai.html(i), id);

/** Empties the field, gives it the focus and puts the caret at its end. */
async function vider(id: string, contenu = "") {
  await poser(id, contenu);
  await page.click(`#champ-${id}`);
  await page.keyboard.press("End");
}

/** Selects the whole contents of a field. */
const toutChoisir = (id: string) =>
  page.evaluate((i) => {
    const el = document.getElementById(`champ-${i}`)!;
    const r = document.createRange();
    r.selectNodeContents(el);
    const s = document.getSelection()!;
    s.removeAllRanges();
    s.addRange(r);
  }, id);

const bouton = (titre: string) => page.locator(`.barre-format button[title="${titre}"]`);

describe("automatic lists", () => {
  it.each([
    ["1.", "decimal"],
    ["b)", "lower-alpha"],
    ["12)", "decimal"],
    ["C.", "upper-alpha"],
  ])("%j and a space open a list numbered %s", async (marqueur, style) => {
    await vider("a");
    await page.keyboard.type(`${marqueur} premier`);
    const liste = await page.$eval("#champ-a", (el: HTMLElement) => {
      const ol = el.querySelector("ol");
      return ol && { style: ol.style.listStyleType, start: ol.getAttribute("start"), items: ol.innerText.trim() };
    });
    expect(liste).toEqual({ style, start: null, items: "premier" });
  });

  it("opens a bulleted list with a dash at the start of a line, never after other text", async () => {
    await vider("a");
    await page.keyboard.type("- puce");
    expect(await page.$eval("#champ-a", (el: HTMLElement) => el.querySelector("ul")?.innerText.trim())).toBe("puce");

    await vider("a");
    await page.keyboard.type("texte - suite");
    expect(await page.$eval("#champ-a", (el: HTMLElement) => [el.querySelector("ul, ol"), el.innerText])).toEqual([null, "texte - suite"]);
  });

  it("types a three-digit marker as is, and starts a list marked 3. at 1", async () => {
    await vider("a");
    await page.keyboard.type("123) x");
    expect(await page.$eval("#champ-a", (el: HTMLElement) => [el.querySelector("ol"), el.innerText])).toEqual([null, "123) x"]);

    await vider("a");
    await page.keyboard.type("3. trois");
    await page.keyboard.press("Enter");
    await page.keyboard.type("quatre");
    // The first item of the list draws the number 1.
    const numeros = await page.$eval("#champ-a", (el: HTMLElement) => {
      const ol = el.querySelector("ol")!;
      return { start: ol.start, items: [...ol.querySelectorAll("li")].map((li) => li.textContent) };
    });
    expect(numeros).toEqual({ start: 1, items: ["trois", "quatre"] });
  });
});

describe("emptiness and formatting", () => {
  it.each([
    ["", true],
    [`<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" data-mkey="img:a.gif">`, false],
    ["<table><tbody><tr><td></td></tr></tbody></table>", false],
    ["<ul><li><br></li></ul>", false],
  ])("%j shows the placeholder: %s", async (contenu, vide) => {
    await poser("b", contenu);
    expect(await page.$eval("#champ-b", (el: HTMLElement) => el.getAttribute("data-vide") === "1")).toBe(vide);
  });

  it("drops scripts and handlers from HTML it is given", async () => {
    const gif = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
    await poser("b", `<b onclick="window.pris = 1">x</b><script>window.pris = 2</script><img src="${gif}" onload="window.pris = 3">`);
    expect(await html("b")).toBe(`<b>x</b><img src="${gif}">`);
    expect(await page.evaluate(() => (window as { pris?: number }).pris)).toBeUndefined();
  });

  it("keeps the field's focus and makes bold with the button and with Ctrl+B", async () => {
    await vider("a", "mot");
    await toutChoisir("a");
    await bouton("Gras (Ctrl+B)").click();
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("champ-a");
    expect(await html("a")).toMatch(/font-weight: bold|<b>/);
    await toutChoisir("a");
    await page.keyboard.press("Control+b");
    expect(await html("a")).not.toMatch(/bold|<b>/);
  });

  it("clears a highlight across two spans and leaves bold text bold", async () => {
    await vider("a", `<b><span style="background-color: rgb(253, 230, 138);">ab</span><span style="background-color: rgb(187, 247, 208);">cd</span></b>`);
    await toutChoisir("a");
    await bouton("Surligner").click();
    await capturer(page, "barre-surligner");
    await page.getByText("Retirer le surlignage").click();
    const apres = await html("a");
    expect(apres).not.toContain("background");
    expect(await page.$eval("#champ-a", (el: HTMLElement) => el.innerText)).toBe("abcd");
    expect(apres).toMatch(/^<b>[^<]*abcd<\/b>$|^<b>ab(<\/?[^>]+>)*cd<\/b>$/);
    expect(await page.locator(".barre-panneau").count()).toBe(0);
  });

  it("keeps six recent colours, the newest first, never showing a value outside the palettes", async () => {
    const six = ["#dc2626", "#ea580c", "#ca8a04", "#65a30d", "#16a34a", "#059669"];
    await page.evaluate((l) => localStorage.setItem("tressin.studioCouleurs", JSON.stringify(["#123456", ...l])), six);
    await vider("a", "couleur");
    await toutChoisir("a");
    await bouton("Couleur du texte").click();
    const recentes = () => page.$$eval(".barre-recente", (l) => l.map((b) => b.getAttribute("title")));
    expect(await recentes()).toEqual(["Rouge", "Orange", "Ambre", "Citron", "Vert", "Émeraude"]);
    await capturer(page, "barre-couleur");
    await page.locator('.barre-pastille[title="Ardoise"]').click();
    expect(await html("a")).toContain("color: rgb(91, 127, 158)");
    await bouton("Couleur du texte").click();
    expect(await recentes()).toEqual(["Ardoise", "Rouge", "Orange", "Ambre", "Citron", "Vert"]);
    await page.keyboard.press("Escape");
    expect(await page.locator(".barre-panneau").count()).toBe(0);
  });

  it("opens the writing panel with its sizes and fonts, and clears the font", async () => {
    await vider("a", "police");
    await toutChoisir("a");
    await bouton("Écriture (police et taille)").click();
    await capturer(page, "barre-ecriture");
    await page.locator(".barre-police", { hasText: "Georgia" }).click();
    expect(await html("a")).toContain("Georgia");
    await toutChoisir("a");
    await bouton("Écriture (police et taille)").click();
    await page.getByText("Écriture par défaut").click();
    expect(await html("a")).toBe("police");
  });

  it("types the sample formula with the formula button and previews it", async () => {
    await vider("b");
    expect(await page.locator(".barre-apercu").count()).toBe(0);
    await bouton("Formule LaTeX ($…$) — aperçu live").click();
    expect(await page.$eval("#champ-b", (el: HTMLElement) => el.innerText)).toBe("$x^2$");
    await page.waitForSelector(".barre-apercu .katex");
    await page.keyboard.type(" et $a<b$");
    await page.waitForFunction(() => document.querySelectorAll(".barre-apercu .katex").length === 2);
    expect(await page.locator(".barre-apercu .katex-error").count()).toBe(0);
  });
});

describe("pictures in a field", () => {
  const gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=";
  const avecImage = `avant <img src="${gif}" data-mkey="img:a.gif" style="max-width:100%; width: 80px; height: 40px"> après`;

  it("selects a picture on a click and removes it with its button, the field keeping the focus", async () => {
    await vider("b", avecImage);
    await page.click("#champ-b img");
    const suppr = page.locator('button[title="Supprimer l\'image"]');
    await suppr.waitFor();
    expect(await page.$eval("#champ-b img", (img) => img.classList.contains("champ-image-choisie"))).toBe(true);
    await suppr.click();
    expect(await page.locator("#champ-b img").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("champ-b");
    expect(await suppr.count()).toBe(0);
  });

  it("removes a selected picture with Backspace, and a click elsewhere unselects it", async () => {
    await vider("b", avecImage);
    await page.click("#champ-b img");
    await page.click("#champ-b", { position: { x: 5, y: 5 } });
    expect(await page.locator('button[title="Supprimer l\'image"]').count()).toBe(0);
    await page.click("#champ-b img");
    await page.keyboard.press("Backspace");
    expect(await page.locator("#champ-b img").count()).toBe(0);
    expect(await page.$eval("#champ-b", (el: HTMLElement) => el.innerText.replace(/\s+/g, " ").trim())).toBe("avant après");
  });
});

describe("occlusion card", () => {
  it("draws only the tested mask in mode hideOne, reveals it on a click and zooms up to 600 %", async () => {
    const carte = page.locator("#occlusion");
    await carte.locator(".occ-image").waitFor();
    await page.waitForFunction(() => document.querySelector<HTMLElement>("#occlusion .occ-cadre")?.style.width !== "");
    const masques = carte.locator(".occ-masque");
    expect(await masques.count()).toBe(1);
    expect(await masques.first().innerText()).toBe("organe");
    await carte.scrollIntoViewIfNeeded();
    await capturer(page, "occlusion-carte");
    await masques.first().click();
    expect(await masques.first().innerText()).toBe("Poumon");

    const largeur = () => carte.locator(".occ-cadre").evaluate((el) => (el as HTMLElement).offsetWidth);
    const depart = await largeur();
    expect(await carte.locator('button[title="Dézoomer"]').isDisabled()).toBe(true);
    const zoomer = carte.locator('button[title="Zoomer"]');
    for (let i = 0; i < 8; i++) await zoomer.click();
    expect(await zoomer.isDisabled()).toBe(false);
    await zoomer.click();
    expect(await zoomer.isDisabled()).toBe(true);
    expect(await carte.locator('button[title="Ajuster à l\'écran"]').innerText()).toBe("600%");
    expect(Math.abs((await largeur()) - depart * 6)).toBeLessThanOrEqual(6);
    await carte.locator('button[title="Ajuster à l\'écran"]').click();
    expect(await largeur()).toBe(depart);
  });

  it("reads in the dark theme", async () => {
    const sombre = await ouvrirFenetre(navigateur, { colorScheme: "dark", hauteur: 1000 });
    await sombre.page.goto(adresse);
    await sombre.page.locator("#occlusion .occ-image").waitFor();
    await sombre.page.click("#champ-a");
    await sombre.page.keyboard.type("Le $\\Delta$ du cœur");
    await sombre.page.locator('.barre-format button[title="Couleur du texte"]').click();
    await capturer(sombre.page, "champ-sombre");
    expect(sombre.erreurs).toEqual([]);
    await sombre.contexte.close();
  });
});
