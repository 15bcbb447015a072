// The workshop as a hand uses it, against the real host: a passage selected
// by dragging and highlighted once, a double click that highlights its word
// once whatever is clicked next, a triple click that adds nothing, the page
// column beside the notes panel, the page field after opening, a window
// opened at a page, post-its dragged whatever the tool, and every tool of
// the island under a plain click at both window sizes.
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { createCanvas, loadImage } from "@napi-rs/canvas";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, type Harnais } from "./harnais";
import { lignesEnBase, ouvrirCoffreSeme, type Lignes } from "./semer";
import { pdfLong } from "../unit/documents";

let navigateur: Browser;
let harnais: Harnais;
const fenetres: Fenetre[] = [];
let fichiers: Record<string, Buffer> = {};
let compteur = 0;

const T = "2026-03-01T08:00:00.000Z";
// Every file already where the course tree puts it, so that nothing moves meanwhile.
const CHEMINS: Record<string, string> = {
  "doc-trois": "Cours/DFGSM2/S1/Cardiologie/IC/Cardio/Cardio.pdf",
  "doc-neuf": "Cours/DFGSM2/S1/Cardiologie/IC/Physiologie/Physiologie.pdf",
};
const LIGNE_2 = "Physiologie generale, page 1";
const LIGNE_3 = "Etude de la frequence cardiaque et de la pression arterielle.";

beforeAll(async () => {
  [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
  fichiers = {
    [CHEMINS["doc-trois"]]: Buffer.from(await pdfLong(3)),
    [CHEMINS["doc-neuf"]]: Buffer.from(await pdfLong(9)),
  };
}, 120_000);
afterAll(async () => {
  await navigateur?.close();
  expect(await harnais?.arreter()).toBe(0);
});
afterEach(async () => {
  for (const f of fenetres.splice(0)) {
    expect(f.erreurs.filter((e) => !e.includes("[fenetres]"))).toEqual([]);
    await f.contexte.close();
  }
});

function lignes(annotations: Record<string, unknown>[] = []): Lignes {
  const doc = (id: string, title: string, position: number) => ({
    id,
    title,
    kind: "pdf",
    mime: "application/pdf",
    subject_id: "cardio",
    chapter_id: "ic",
    group_id: null,
    position,
    updated_at: T,
  });
  return {
    academic_years: [{ id: "a", label: "DFGSM2", position: 0, updated_at: T }],
    semesters: [{ id: "s", label: "S1", year_id: "a", position: 0, updated_at: T }],
    subjects: [{ id: "cardio", name: "Cardiologie", semester_id: "s", position: 0, updated_at: T }],
    chapters: [{ id: "ic", name: "IC", subject_id: "cardio", position: 0, updated_at: T }],
    documents: [doc("doc-neuf", "Physiologie", 0), doc("doc-trois", "Cardio", 1)],
    doc_annotations: annotations,
    _meta: [{ k: "docFiles", v: CHEMINS }],
  };
}

interface Ouverture {
  annotations?: Record<string, unknown>[];
  stockage?: Record<string, string>;
  largeur?: number;
  hauteur?: number;
  langue?: "fr" | "en";
}

async function coffre(o: Ouverture = {}): Promise<Page> {
  const f = await ouvrirCoffreSeme(navigateur, harnais, {
    dossier: join(harnais.home, `Coffre gestes ${++compteur}`),
    lignes: lignes(o.annotations),
    fichiers,
    largeur: o.largeur,
    langue: o.langue,
  });
  fenetres.push(f);
  if (o.hauteur) await f.page.setViewportSize({ width: o.largeur ?? 1280, height: o.hauteur });
  if (o.stockage) await f.page.evaluate((s) => Object.entries(s).forEach(([k, v]) => localStorage.setItem(k, v)), o.stockage);
  return f.page;
}

async function atelier(id: string, o: Ouverture = {}): Promise<Page> {
  const page = await coffre(o);
  await page.goto(`${harnais.origine}/?fenetre=atelier&doc=${id}`);
  await page.locator('.at-page[data-page="1"] canvas').waitFor({ timeout: 20_000 });
  return page;
}

const enBase = (page: Page, sql: string) => lignesEnBase(page, sql);
const outil = (page: Page, nom: string) => page.locator(".at-ile").getByRole("button", { name: nom, exact: true }).click();
const run = (page: Page, texte: string) => page.locator('.at-page[data-page="1"] .textLayer span', { hasText: texte }).first();
const surlignages = (page: Page) => enBase(page, "SELECT page, geometry, body FROM doc_annotations WHERE kind = 'surlignage'");

/** A mouse drag from the start of one run of page 1 to a point, in small steps as a hand moves. */
async function glisserDepuis(page: Page, depuis: string, vers: { x: number; y: number }, relacher = true): Promise<void> {
  await run(page, depuis).waitFor({ timeout: 20_000 });
  const a = (await run(page, depuis).boundingBox())!;
  const x0 = a.x + 1;
  const y0 = a.y + a.height / 2;
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) await page.mouse.move(x0 + ((vers.x - x0) * i) / 12, y0 + ((vers.y - y0) * i) / 12);
  if (relacher) await page.mouse.up();
}

/** The end of a run of page 1, just inside its last letter. */
async function finDe(page: Page, texte: string): Promise<{ x: number; y: number }> {
  const b = (await run(page, texte).boundingBox())!;
  return { x: b.x + b.width - 2, y: b.y + b.height / 2 };
}

describe("selecting a passage", () => {
  it("a drag over two lines then the highlighter gives one highlight over both lines", async () => {
    const page = await atelier("doc-trois");
    await outil(page, "Surligner");
    await glisserDepuis(page, LIGNE_2, await finDe(page, LIGNE_3));
    await expect.poll(async () => (await surlignages(page)).length).toBe(1);
    const [h] = await surlignages(page);
    expect(h.body).toBe(`${LIGNE_2} ${LIGNE_3}`);
    const rects = (JSON.parse(String(h.geometry)) as { rects: { y: number }[] }).rects;
    expect(rects).toHaveLength(2);
    expect(rects[1].y).toBeGreaterThan(rects[0].y);
    // The selection went with the highlight.
    expect(await page.evaluate(() => document.getSelection()?.toString() ?? "")).toBe("");
    await page.locator('.at-page[data-page="1"] .at-surlignage').nth(1).waitFor();

    // Released over the empty page right of the last line, the selection stops at that line's end.
    await glisserDepuis(page, LIGNE_2, { ...(await finDe(page, LIGNE_3)), x: (await finDe(page, LIGNE_3)).x + 60 });
    await expect.poll(async () => (await surlignages(page)).length).toBe(2);
    expect((await surlignages(page))[1].body).toMatch(/^Physiologie generale, page 1 Etude de la .* arterielle\.?$/);
  }, 90_000);

  it("shows the selection as bands multiplied over the page, the native colour transparent", async () => {
    const page = await atelier("doc-trois");
    await glisserDepuis(page, "Page 1", await finDe(page, LIGNE_2), false);
    // While the drag runs, the end element follows the selection's moving end and the runs lie over it.
    // The end element moves once per frame: on a busy machine it may take a few.
    const pendant = () =>
      page.evaluate(() => {
        const couche = document.querySelector('.at-page[data-page="1"] .textLayer')!;
        const fin = couche.querySelector(".endOfContent")!;
        const run = couche.querySelector("span:not(.markedContent)")!;
        return {
          selecting: couche.classList.contains("selecting"),
          finALaFin: fin === couche.lastElementChild,
          zRun: getComputedStyle(run).zIndex,
          zFin: getComputedStyle(fin).zIndex,
        };
      });
    await expect.poll(pendant).toEqual({ selecting: true, finALaFin: false, zRun: "1", zFin: "0" });
    await page.mouse.up();
    expect(await page.evaluate(() => document.getSelection()!.toString())).toContain(LIGNE_2);
    const bandes = page.locator('.at-page[data-page="1"] .at-bandes-selection > div');
    await expect.poll(() => bandes.count()).toBe(2);
    // The bands are drawn again on the frame after a change, so each is read
    // as it stands in the page at that moment.
    const style = () =>
      page.evaluate(() => {
        const b = document.querySelector('.at-page[data-page="1"] .at-bandes-selection > div');
        return b?.parentElement ? { fond: getComputedStyle(b).backgroundColor, melange: getComputedStyle(b.parentElement).mixBlendMode } : null;
      });
    await expect.poll(style).toEqual({ fond: "rgb(180, 213, 254)", melange: "multiply" });
    // Multiplied, not laid over: the letters under the band still show dark.
    const cadre = () =>
      page.evaluate(() => {
        const r = document.querySelectorAll('.at-page[data-page="1"] .at-bandes-selection > div')[1]?.getBoundingClientRect();
        return r && r.width > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
      });
    await expect.poll(cadre).not.toBeNull();
    const image = await loadImage(await page.screenshot({ clip: (await cadre())! }));
    const toile = createCanvas(image.width, image.height);
    toile.getContext("2d").drawImage(image, 0, 0);
    const px = toile.getContext("2d").getImageData(0, 0, image.width, image.height).data;
    let sombres = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] + px[i + 1] + px[i + 2] < 200) sombres++;
    expect(sombres).toBeGreaterThan(20);
    // Released, the end element is back at the end of its layer.
    await expect.poll(() => page.evaluate(() => {
      const couche = document.querySelector('.at-page[data-page="1"] .textLayer')!;
      return !couche.classList.contains("selecting") && couche.lastElementChild?.classList.contains("endOfContent");
    })).toBe(true);
    await capturer(page, "atelier-selection-bandes");
    await page.evaluate(() => document.getSelection()?.removeAllRanges());
    await expect.poll(() => bandes.count()).toBe(0);
  }, 90_000);

  // The button clicked after the double click, found in the header.
  const suites: [string, (p: Page) => Promise<void>][] = [
    ["Chercher", (p) => p.locator(".at-entete").getByRole("button", { name: "Chercher", exact: true }).click()],
    ["Exporter", (p) => p.getByRole("button", { name: "Écrire le PDF annoté maintenant, et le montrer dans son dossier" }).click()],
    ["Fermer", (p) => p.getByRole("button", { name: "Fermer (Échap)" }).click()],
  ];
  it.each(suites)("a double click highlights its word once, even when %s is clicked next", async (_, cliquer) => {
    const page = await atelier("doc-trois");
    await outil(page, "Surligner");
    await run(page, LIGNE_3).waitFor({ timeout: 20_000 });
    const b = (await run(page, LIGNE_3).boundingBox())!;
    await page.mouse.dblclick(b.x + 10, b.y + b.height / 2);
    await cliquer(page);
    await expect.poll(async () => (await surlignages(page)).map((h) => h.body)).toEqual(["Etude"]);
    await page.waitForTimeout(800);
    expect((await surlignages(page)).map((h) => h.body)).toEqual(["Etude"]);
  }, 60_000);

  it("a double click alone highlights its word; a triple click adds nothing", async () => {
    const page = await atelier("doc-trois");
    await outil(page, "Surligner");
    await run(page, LIGNE_3).waitFor({ timeout: 20_000 });
    const b = (await run(page, LIGNE_3).boundingBox())!;
    await page.mouse.click(b.x + 10, b.y + b.height / 2, { clickCount: 3 });
    await page.waitForTimeout(1000);
    expect(await surlignages(page)).toEqual([]);
    expect(await page.evaluate(() => document.getSelection()?.toString() ?? "")).toBe("");
    await page.mouse.dblclick(b.x + 10, b.y + b.height / 2);
    await expect.poll(async () => (await surlignages(page)).map((h) => h.body)).toEqual(["Etude"]);
  }, 60_000);
});

describe("the page column", () => {
  const remarque = {
    id: "r1",
    document_id: "doc-trois",
    page: 1,
    kind: "remarque",
    geometry: { rects: [{ x: 10, y: 8, l: 30, h: 3 }], extrait: "Page 1" },
    color: "#93C5FD",
    body: "Pourquoi 60 ?",
    intent: "question",
    created_at: T,
  };
  const tailles = [
    [1280, 860],
    [900, 600],
  ] as const;
  it.each(tailles)("at %i × %i, with the margin and the notes panel, the page is zoom × the area's width", async (largeur, hauteur) => {
    for (const [langue, theme] of [
      ["fr", "light"],
      ["en", "dark"],
      ["fr", "dark"],
      ["en", "light"],
    ] as const) {
      const page = await atelier("doc-trois", { annotations: [remarque], stockage: { "tressin.atelier.marge": "1" }, largeur, hauteur, langue });
      await page.emulateMedia({ colorScheme: theme });
      await page.locator(".at-carte-remarque").waitFor();
      await page.locator(".at-ile").getByRole("button", { name: langue === "fr" ? "Mes notes" : "My notes" }).click();
      await page.locator(".at-panneau").waitFor();
      const mesure = () =>
        page.evaluate(() => {
          const zone = document.querySelector<HTMLElement>(".at-defilement")!;
          const p = document.querySelector('.at-page[data-page="1"]')!.getBoundingClientRect();
          const carte = document.querySelector(".at-carte-remarque")!.getBoundingClientRect();
          return {
            page: p.width,
            attendue: (Number(document.querySelector(".at-pourcent")!.textContent!.replace("%", "")) / 100) * zone.clientWidth,
            carteADroite: carte.left >= p.right,
          };
        });
      await expect.poll(async () => Math.abs((await mesure()).page - (await mesure()).attendue)).toBeLessThan(1.5);
      expect((await mesure()).carteADroite).toBe(true);
      await capturer(page, `atelier-notes-${largeur}-${langue}-${theme}`);
    }
  }, 180_000);

  /** The page whose top stands at the top of the scroll area, to the pixel, or null. */
  const pageEnHaut = (page: Page) =>
    page.evaluate(() => {
      const zone = document.querySelector(".at-defilement")!.getBoundingClientRect();
      const p = [...document.querySelectorAll<HTMLElement>(".at-page")].find((e) => Math.abs(e.getBoundingClientRect().top - zone.top) <= 2);
      return p ? Number(p.dataset.page) : null;
    });
  const champPage = (page: Page) => page.locator(".at-champ-page input").inputValue();

  it("says page 1 while page 1 is read, after every opening and after a change of zoom", async () => {
    const page = await coffre();
    await page.goto(`${harnais.origine}/library/groupe/ic`);
    for (let i = 0; i < 3; i++) {
      // the chapter's first document, Physiologie, is the one shown
      await page.getByRole("button", { name: "Consulter" }).first().click();
      const ecran = page.locator(".at-ecran");
      await ecran.locator('.at-page[data-page="1"] canvas').waitFor({ timeout: 20_000 });
      await expect.poll(() => champPage(page)).toBe("1");
      await page.waitForTimeout(300);
      expect(await champPage(page)).toBe("1");
      await ecran.getByRole("button", { name: "Fermer (Échap)" }).click();
      await ecran.waitFor({ state: "detached" });
    }
    // The smallest zoom lays several pages in the view: the field follows the pages, not only the scroll.
    await page.goto(`${harnais.origine}/?fenetre=atelier&doc=doc-neuf&page=3`);
    await expect.poll(() => pageEnHaut(page), { timeout: 15_000 }).toBe(3);
    for (let i = 0; i < 12; i++) await page.getByRole("button", { name: "Réduire", exact: true }).click();
    await expect.poll(() => page.locator(".at-pourcent").textContent()).toBe("50%");
    const attendue = await page.evaluate(() => {
      const zone = document.querySelector<HTMLElement>(".at-defilement")!;
      const z = zone.getBoundingClientRect();
      const pages = [...document.querySelectorAll<HTMLElement>(".at-page")].filter((p) => p.getBoundingClientRect().top < z.top + zone.clientHeight / 3);
      return pages[pages.length - 1].dataset.page;
    });
    await expect.poll(() => champPage(page)).toBe(attendue);
  }, 120_000);

  it("opens a workshop window at the given page, ten times in a row", async () => {
    const page = await coffre();
    for (let i = 0; i < 10; i++) {
      await page.goto(`${harnais.origine}/?fenetre=atelier&doc=doc-neuf&page=3`);
      await expect.poll(() => pageEnHaut(page), { timeout: 15_000 }).toBe(3);
      await expect.poll(() => champPage(page)).toBe("3");
      await page.waitForTimeout(250);
      expect(await pageEnHaut(page)).toBe(3);
    }
  }, 180_000);
});

describe("post-its and the island", () => {
  const postit = {
    id: "p1",
    document_id: "doc-trois",
    page: 1,
    kind: "postit",
    geometry: { boite: { x: 40, y: 40, l: 22, h: 8 } },
    color: "#FDE68A",
    body: "Revoir",
    intent: "remarque",
    created_at: T,
  };

  it("moves a post-it by its header whatever the tool, and keeps the post-it tool after placing one", async () => {
    const page = await atelier("doc-trois", { annotations: [postit] });
    const tete = page.locator(".at-postit-tete").first();
    await tete.waitFor();
    const boite = async () => (JSON.parse(String((await enBase(page, "SELECT geometry FROM doc_annotations WHERE id = 'p1'"))[0].geometry)) as { boite: { x: number; y: number } }).boite;
    for (const nom of ["Lire", "Surligner", "Remarque", "Crayon", "Post-it", "Noter une erreur"]) {
      if (nom !== "Lire") await outil(page, nom);
      // the island grows with the tool's types: the post-it is brought into view
      await tete.evaluate((t) => t.scrollIntoView({ block: "center" }));
      const avant = await boite();
      const p = (await page.locator('.at-page[data-page="1"]').boundingBox())!;
      const t = (await tete.boundingBox())!;
      // the header's free part, just left of its buttons
      const x = (await tete.locator(".at-postit-actions").boundingBox())!.x - 6;
      const y = t.y + t.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let i = 1; i <= 6; i++) await page.mouse.move(x + (p.width * 0.06 * i) / 6, y + (p.height * 0.04 * i) / 6);
      await page.mouse.up();
      await expect.poll(async () => (await boite()).x, { message: nom }).toBeCloseTo(Math.min(78, avant.x + 6), 0);
      expect((await boite()).y, nom).toBeCloseTo(avant.y + 4, 0);
      expect(await enBase(page, "SELECT kind FROM doc_annotations"), nom).toEqual([{ kind: "postit" }]);
      if (nom === "Noter une erreur") await outil(page, "Noter une erreur");
      else if (nom !== "Lire") await outil(page, nom);
    }
    // Placing a post-it keeps the tool.
    await outil(page, "Post-it");
    const p = (await page.locator('.at-page[data-page="1"]').boundingBox())!;
    await page.mouse.click(p.x + p.width * 0.2, p.y + p.height * 0.7);
    await page.locator(".at-postit-champ").waitFor();
    await page.keyboard.type("Deux");
    await page.keyboard.press("Control+Enter");
    await expect.poll(async () => (await enBase(page, "SELECT count(*) AS n FROM doc_annotations WHERE kind = 'postit'"))[0].n).toBe(2);
    expect(await page.locator(".at-ile").getByRole("button", { name: "Post-it", exact: true }).getAttribute("aria-pressed")).toBe("true");
  }, 120_000);

  it.each([
    [1280, 860, "fr"],
    [900, 600, "fr"],
    [900, 600, "en"],
  ] as const)("at %i × %i (%s) every tool of the island takes a plain click", async (largeur, hauteur, langue) => {
    const page = await atelier("doc-trois", { largeur, hauteur, langue });
    const ile = page.locator(".at-pied");
    await ile.locator(".at-chrono").waitFor();
    const caches = await ile.evaluate((pied) =>
      [...pied.querySelectorAll<HTMLElement>(".at-ile button, .at-chrono button")]
        .filter((b) => b.offsetParent !== null)
        .map((b) => {
          const r = b.getBoundingClientRect();
          const dessus = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          const dedans = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
          return dedans && dessus && b.contains(dessus) ? null : b.getAttribute("aria-label") ?? b.textContent;
        })
        .filter((x) => x !== null),
    );
    expect(caches).toEqual([]);
    await capturer(page, `atelier-ile-${largeur}-${langue}`);
  }, 60_000);
});
