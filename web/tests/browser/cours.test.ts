// A course document opened in another program, changed there, then the
// window comes back to the front: the notice says so once.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import type {} from "../../src/lib/bridge";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, ouvrirSurHarnais, type Harnais } from "./harnais";
import { DOSSIER_PAGES } from "./vite.pages.config";

let navigateur: Browser;
let harnais: Harnais;
const fenetres: Fenetre[] = [];

beforeAll(async () => {
  [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
});
afterAll(async () => {
  for (const f of fenetres) expect(f.erreurs).toEqual([]);
  await navigateur?.close();
  expect(await harnais?.arreter()).toBe(0);
});

async function pageDeCours(): Promise<Fenetre> {
  const f = await ouvrirSurHarnais(navigateur, harnais);
  fenetres.push(f);
  // The test page, under the harness's own address: the bridge is the page's own.
  await f.page.route(`${harnais.origine}/__essai/**`, (route) =>
    route.fulfill({ path: join(DOSSIER_PAGES, new URL(route.request().url()).pathname.slice("/__essai/".length)) }),
  );
  const coffre = join(harnais.home, "Coffre cours");
  mkdirSync(coffre, { recursive: true });
  await f.page.evaluate((c) => localStorage.setItem("tressin.vaultRoot", c), coffre);
  await f.page.goto(`${harnais.origine}/__essai/cours.html`);
  await f.page.getByRole("heading", { name: "Cours" }).waitFor();
  return f;
}

describe("a document edited outside the app", () => {
  it("is taken back at the next focus, with one notice, and a second focus says nothing", async () => {
    const { page } = await pageDeCours();
    await page.getByRole("button", { name: "Importer" }).click();
    const chemin = await page.locator("#chemin").filter({ hasText: "Cours/" }).textContent();
    expect(chemin).toBe("Cours/Sans matière/Cardio/Cardio.pdf");
    await page.getByRole("button", { name: "Ouvrir ailleurs" }).click();
    await expect.poll(async () => (await harnais.appels()).filter((a) => a.commande.includes("open_path")).length).toBe(1);

    // The other program saves a longer file.
    await page.evaluate(
      (rel) => window.__VEROLUNE__!.invoke("vault_write_text", { rel, text: "%PDF-1.4 essai, annoté ailleurs" }),
      chemin,
    );
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    const annonce = page.locator(".annonce");
    await annonce.waitFor();
    expect(await annonce.allTextContents()).toEqual(["« Cardio » a été modifié hors de l'app — c'est pris en compte."]);
    await capturer(page, "cours-document-repris");

    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.waitForTimeout(400);
    expect(await annonce.count()).toBe(1);
  }, 90_000);
});
