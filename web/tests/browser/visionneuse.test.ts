// The document viewer against the real host: a 300-page handout read by
// ranges with bitmaps only near the view, the zoom under the pointer, the
// search that wraps, and a scanned page recognised with nothing leaving the
// machine, its words kept for the next opening.
import { execFileSync } from "node:child_process";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page, Request } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, type Harnais } from "./harnais";
import { ecrireCoffre, ouvrirDocument, profilDeLecture, type DocumentDeCoffre } from "./lecture";
import { pdfLong, pdfScanne } from "../unit/documents";

let navigateur: Browser;
let harnais: Harnais;
let coffre: string;
let tailleLong = 0;
const fenetres: Fenetre[] = [];
let documents: DocumentDeCoffre[] = [];

beforeAll(async () => {
  [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
  const long = await pdfLong(300, 24_000);
  tailleLong = long.byteLength;
  documents = [
    { id: "doc-long", title: "Physiologie — polycopié", fichier: "Cours/Sans matière/Physiologie — polycopié/Physiologie — polycopié.pdf", octets: long },
    { id: "doc-scan", title: "Scan du cours", fichier: "Cours/Sans matière/Scan du cours/Scan du cours.pdf", octets: await pdfScanne() },
  ];
  // Each file already where the course tree puts it: the main window's projection moves nothing between tests.
  coffre = ecrireCoffre(harnais, "Coffre lecture", documents);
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

const console_: string[] = [];

async function profil(colorScheme: "light" | "dark" = "light"): Promise<Fenetre> {
  const f = await profilDeLecture(navigateur, harnais, coffre, documents, { colorScheme });
  fenetres.push(f);
  f.page.on("console", (m) => console_.push(m.text()));
  return f;
}

const ouvrir = (page: Page, id: string) => ouvrirDocument(page, harnais, id);

/** Resident memory of the browser's processes (those of this test's process tree), in MB. */
function memoireDuNavigateur(): number {
  const lignes = execFileSync("ps", ["-e", "-o", "pid=,ppid=,rss=,comm="], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((l) => l.trim().split(/\s+/));
  const miens = new Set([process.pid]);
  for (let ajout = true; ajout; ) {
    ajout = false;
    for (const [pid, parent] of lignes)
      if (miens.has(Number(parent)) && !miens.has(Number(pid))) {
        miens.add(Number(pid));
        ajout = true;
      }
  }
  const kio = lignes.filter(([pid, , , nom]) => miens.has(Number(pid)) && /chrom/i.test(nom ?? "")).reduce((t, l) => t + Number(l[2]), 0);
  return kio / 1024;
}

/** Pages whose bitmap holds pixels now. */
const pagesDessinees = (page: Page) =>
  page.$$eval(".at-page", (ps) => ps.filter((p) => (p.querySelector("canvas")?.width ?? 0) > 0).map((p) => Number((p as HTMLElement).dataset.page)));

describe("a long handout", () => {
  it("is read by ranges from the app's worker, with bitmaps only near the view", async () => {
    const { page } = await profil();
    const requetes: Request[] = [];
    page.on("request", (r) => requetes.push(r));
    // Bytes that actually arrived, aborted requests included, as the browser's network layer counts them.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Network.enable");
    const duFichier = new Set<string>();
    let recus = 0;
    cdp.on("Network.requestWillBeSent", (e) => {
      if (e.request.url.includes("polycopi")) duFichier.add(e.requestId);
    });
    cdp.on("Network.dataReceived", (e) => {
      if (duFichier.has(e.requestId)) recus += e.dataLength;
    });
    await ouvrir(page, "doc-long");
    await expect.poll(() => pagesDessinees(page), { timeout: 20_000 }).toContain(1);
    const auDebut = await pagesDessinees(page);
    expect(auDebut.length).toBeLessThanOrEqual(3);
    expect(Math.max(...auDebut)).toBeLessThanOrEqual(3);
    expect(await page.locator(".at-page").count()).toBe(300);
    expect(await page.$eval('.at-page[data-page="1"] canvas', (c) => (c as HTMLCanvasElement).width)).toBe(1600);

    await page.$eval('.at-page[data-page="200"]', (p) => p.scrollIntoView());
    await expect.poll(() => pagesDessinees(page), { timeout: 20_000 }).toContain(200);
    const dessinees = await pagesDessinees(page);
    expect(dessinees.every((n) => n >= 198 && n <= 202)).toBe(true);
    expect(await page.$eval('.at-page[data-page="1"]', (p) => p.querySelector("canvas")?.width ?? 0)).toBe(0);
    await expect.poll(() => page.locator(".at-champ-page input").inputValue()).toBe("200");
    expect(await page.locator(".at-champ-page").textContent()).toBe("/ 300");
    await capturer(page, "visionneuse-page-200");

    const worker = requetes.find((r) => /pdf\.worker[^/]*\.mjs/.test(r.url()));
    expect(worker?.url().startsWith(harnais.origine + "/assets/")).toBe(true);
    const lectures = requetes.filter((r) => r.url().includes("polycopi"));
    expect(lectures.some((r) => /^bytes=\d+-\d+$/.test(r.headers()["range"] ?? ""))).toBe(true);
    expect(recus).toBeGreaterThan(0);
    expect(recus).toBeLessThan(tailleLong / 4);
    expect(console_.some((l) => l.includes("Setting up fake worker"))).toBe(false);
  }, 90_000);

  it("gives back the memory of the pages scrolled past", async () => {
    const { page } = await profil();
    await ouvrir(page, "doc-long");
    await expect.poll(() => pagesDessinees(page), { timeout: 20_000 }).toContain(1);
    const avant = memoireDuNavigateur();
    for (let n = 2; n <= 41; n++) {
      await page.$eval(`.at-page[data-page="${n}"]`, (p) => p.scrollIntoView());
      await page.waitForFunction((k) => (document.querySelector<HTMLCanvasElement>(`.at-page[data-page="${k}"] canvas`)?.width ?? 0) > 0, n);
    }
    // A 1,600 px page is 14.5 MB, and the compositor keeps its own copy:
    // forty pages kept would be more than a gigabyte.
    expect(memoireDuNavigateur() - avant).toBeLessThan(400);
    expect(await page.locator(".at-page canvas").count()).toBeLessThanOrEqual(5);
  }, 90_000);

  it("Ctrl+wheel zooms around the word under the pointer; the search wraps", async () => {
    const { page } = await profil();
    await ouvrir(page, "doc-long");
    await page.locator('.at-page[data-page="1"] .textLayer span').first().waitFor({ timeout: 20_000 });
    const mot = page.locator('.at-page[data-page="1"] .textLayer span', { hasText: "Physiologie" }).first();
    const avant = (await mot.boundingBox())!;
    const x = avant.x + avant.width / 4;
    const y = avant.y + avant.height / 2;
    const sous = () => page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.textContent ?? "", [x, y]);
    const dansLaPage = async () => {
      const b = (await page.locator('.at-page[data-page="1"]').boundingBox())!;
      return { fx: (x - b.x) / b.width, fy: (y - b.y) / b.height, largeur: b.width };
    };
    const motAvant = await sous();
    expect(motAvant).toContain("Physiologie");
    const pageAvant = await dansLaPage();
    const zoomAvant = await page.locator(".at-pourcent").textContent();
    await page.mouse.move(x, y);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -300);
    await page.keyboard.up("Control");
    await expect.poll(() => page.locator(".at-pourcent").textContent()).not.toBe(zoomAvant);
    // the same place of the page, and so the same word, is still under the pointer
    const pageApres = await dansLaPage();
    expect(pageApres.largeur).toBeGreaterThan(pageAvant.largeur * 1.2);
    expect(Math.abs(pageApres.fx - pageAvant.fx)).toBeLessThan(0.003);
    expect(Math.abs(pageApres.fy - pageAvant.fy)).toBeLessThan(0.003);
    expect(await sous()).toBe(motAvant);

    await page.getByRole("button", { name: "Chercher", exact: true }).click();
    await page.getByRole("searchbox").fill("COEUR");
    await expect.poll(() => page.locator(".at-recherche").textContent()).toContain("300 pages à parcourir");
    await page.locator(".at-recherche").getByRole("button", { name: "Chercher" }).click();
    const compte = page.locator(".at-compte");
    await expect.poll(() => compte.textContent(), { timeout: 30_000 }).toBe("1 / 2");
    await page.locator('.at-page[data-page="150"] .at-hit.actif').waitFor({ timeout: 20_000 });
    await page.getByRole("searchbox").press("Enter");
    await expect.poll(() => compte.textContent()).toBe("2 / 2");
    await page.locator('.at-page[data-page="280"] .at-hit.actif').waitFor({ timeout: 20_000 });
    await page.getByRole("searchbox").press("Enter");
    await expect.poll(() => compte.textContent()).toBe("1 / 2");
    await page.getByRole("searchbox").press("Shift+Enter");
    await expect.poll(() => compte.textContent()).toBe("2 / 2");
    await capturer(page, "visionneuse-recherche");
  }, 90_000);
});

describe("a scanned page", () => {
  it("is recognised on this machine only, then searched, and its words come back without the engine", async () => {
    const f = await profil("dark");
    const { page, contexte } = f;
    const ailleurs: string[] = [];
    await contexte.route("**/*", (r) => {
      const u = new URL(r.request().url());
      if (u.hostname === "127.0.0.1" || u.hostname === "localhost" || u.protocol === "data:" || u.protocol === "blob:") return r.continue();
      ailleurs.push(u.href);
      return r.abort();
    });
    const moteur: string[] = [];
    page.on("request", (r) => {
      if (r.url().includes("/tesseract/")) moteur.push(r.url());
    });
    await ouvrir(page, "doc-scan");
    const coeur = page.locator(".textLayer span", { hasText: "cœur" });
    await coeur.first().waitFor({ timeout: 60_000 });
    expect(ailleurs).toEqual([]);
    expect(moteur.some((u) => u.endsWith("/tesseract/fra.traineddata.gz"))).toBe(true);
    await page.getByRole("button", { name: "Chercher", exact: true }).click();
    await page.getByRole("searchbox").fill("coeur");
    await expect.poll(() => page.locator(".at-compte").textContent(), { timeout: 20_000 }).toBe("1 / 1");
    await page.locator(".at-hit.actif").waitFor();
    await capturer(page, "visionneuse-scan-sombre");

    moteur.length = 0;
    await ouvrir(page, "doc-scan");
    await coeur.first().waitFor({ timeout: 20_000 });
    expect(moteur).toEqual([]);
    expect(ailleurs).toEqual([]);
  }, 120_000);
});
