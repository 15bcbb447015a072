// The application frame against the real host: the stages of the root view,
// the vault setup through the folder picker, the store's error and its
// retry, the routes and Escape, and a secondary window, in French and in
// English.
import { mkdirSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, ouvrirSurHarnais, type Harnais } from "./harnais";

let navigateur: Browser;
let harnais: Harnais;
const fenetres: Fenetre[] = [];

beforeAll(async () => {
  navigateur = await lancerNavigateur();
});
afterAll(async () => {
  await navigateur?.close();
});
// A host of its own per test: the host looks for a lost vault among the
// folders it knows, and a vault of another test would be found.
beforeEach(async () => {
  harnais = await lancerHarnais();
});
afterEach(async () => {
  for (const f of fenetres.splice(0)) {
    expect(f.erreurs).toEqual([]);
    await f.contexte.close();
  }
  expect(await harnais.arreter()).toBe(0);
});

const LANGUES = {
  fr: {
    setup: "Où ranger tes cours ?",
    choisir: "Choisir le dossier",
    nav: ["Tableau de bord", "Planning", "Cours", "Flashcards", "QCM"],
    reglages: "Réglages",
    erreur: "Base locale inaccessible",
    reessayer: "Réessayer",
    chargement: "Chargement…",
  },
  en: {
    setup: "Where should your courses live?",
    choisir: "Choose the folder",
    nav: ["Dashboard", "Planner", "Courses", "Flashcards", "MCQs"],
    reglages: "Settings",
    erreur: "Local database unavailable",
    reessayer: "Try again",
    chargement: "Loading…",
  },
} as const;
type Langue = keyof typeof LANGUES;

const TOUS_LES_MODULES = ["cours", "flashcards", "qcm", "planning", "j"];

let compteur = 0;
/** A new vault folder path inside the scratch home, not made yet. */
const nouveauCoffre = () => join(harnais.home, `Coffre ${++compteur} é`);

/** A new profile (own storage) on the harness page, with the given language and stored values. */
async function profil(langue: Langue, stocke: Record<string, string> = {}, chemin = "/"): Promise<Fenetre & { journal: string[] }> {
  const f = await ouvrirSurHarnais(navigateur, harnais);
  const journal: string[] = [];
  f.page.on("console", (m) => journal.push(m.text()));
  fenetres.push(f);
  await f.page.evaluate(
    ([valeurs]) => {
      for (const [k, v] of Object.entries(valeurs)) localStorage.setItem(k, v);
    },
    // A choice of modules already made: the first-run screen has tests of its own.
    [{ "verolune.langue": langue, "verolune.usage": JSON.stringify(TOUS_LES_MODULES), "verolune.usage.j": "1", ...stocke }],
  );
  await f.page.goto(harnais.origine + chemin);
  return { ...f, journal };
}

const chemin = (page: Page) => new URL(page.url()).pathname;
const textesNav = (page: Page) => page.$$eval(".appnav a, .appnav button", (els) => els.map((e) => e.textContent?.trim()));

/** Opens a vault in a first profile, so that the folder has its database. */
async function coffrePret(): Promise<string> {
  const dossier = nouveauCoffre();
  mkdirSync(dossier);
  const f = await profil("fr", { "tressin.vaultRoot": dossier });
  await f.page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
  return dossier;
}

describe.each(["fr", "en"] as const)("in %s", (langue) => {
  const t = LANGUES[langue];

  it("a new profile with no vault anywhere sets one up through the folder picker", async () => {
    const { page } = await profil(langue);
    await page.getByRole("heading", { name: t.setup }).waitFor();
    await capturer(page, `cadre-installation-${langue}`);

    // The system's picker answers a folder that exists.
    const dossier = nouveauCoffre();
    mkdirSync(dossier);
    await harnais.repondreSelecteur(dossier);
    await page.getByRole("button", { name: t.choisir }).click();
    await page.locator(".appnav").waitFor();
    expect(await textesNav(page)).toEqual([...t.nav, t.reglages]);
    expect(await page.evaluate(() => localStorage.getItem("tressin.vaultRoot"))).toBe(dossier);
    await capturer(page, `cadre-tableau-${langue}`);
  });

  it("a vault folder that has gone shows the host's message; trying again once it is back reaches the dashboard", async () => {
    const dossier = await coffrePret();
    // Unplugged: out of every place the host looks in.
    const disque = mkdtempSync(join(tmpdir(), "verolune-disque-"));
    const ailleurs = join(disque, "Coffre");
    renameSync(dossier, ailleurs);

    const { page } = await profil(langue, { "tressin.vaultRoot": dossier });
    await page.getByRole("heading", { name: t.erreur }).waitFor();
    // The store's own words, untranslated: they name the folder.
    expect(await page.locator(".vault-error").textContent()).toBe(
      `dossier introuvable : ${dossier}. Rien n'a été effacé. Si le dossier a été déplacé, renommé, ou vit sur un disque débranché, rebranche-le ou indique son nouvel emplacement.`,
    );
    await capturer(page, `cadre-base-inaccessible-${langue}`);

    renameSync(ailleurs, dossier);
    rmSync(disque, { recursive: true });
    await page.getByRole("button", { name: t.reessayer }).click();
    await page.getByRole("heading", { name: t.nav[0] }).waitFor();
    expect(chemin(page)).toBe("/");
  });

  it("shows the loading screen while the host is opening the vault, and the dashboard once it has", async () => {
    const dossier = await coffrePret();
    // Held until this test ends the delay: the page cannot get past it by itself.
    await harnais.retarder("vault_open", 60_000);
    const { page } = await profil(langue, { "tressin.vaultRoot": dossier });
    const tableau = page.getByRole("heading", { name: t.nav[0] });
    await page.getByText(t.chargement).waitFor();
    await page.waitForTimeout(1000);
    expect(await tableau.count()).toBe(0);
    expect(await page.getByText(t.chargement).isVisible()).toBe(true);
    await harnais.retarder("vault_open", 0);
    await tableau.waitFor({ timeout: 20_000 });
  });

  it("an unknown path goes home; Escape on the first screen goes home too", async () => {
    const dossier = await coffrePret();
    const { page } = await profil(langue, { "tressin.vaultRoot": dossier }, "/nope");
    await page.getByRole("heading", { name: t.nav[0] }).waitFor();
    expect(chemin(page)).toBe("/");

    await page.goto(`${harnais.origine}/planning`);
    await page.locator(".planning-page").waitFor();
    await page.keyboard.press("Escape");
    await page.waitForURL(`${harnais.origine}/`);
    await page.getByRole("heading", { name: t.nav[0] }).waitFor();
  });

  it("a route window ends on its path, counts as secondary and starts no background job", async () => {
    const dossier = await coffrePret();
    const { page, journal } = await profil(langue, { "tressin.vaultRoot": dossier }, "/?fenetre=route&chemin=%2Fplanning");
    await page.locator(".planning-page").waitFor();
    expect(chemin(page)).toBe("/planning");
    expect(new URL(page.url()).search).toBe("");
    // Escape never navigates in a secondary window.
    await page.keyboard.press("Escape");
    await page.waitForTimeout(200);
    expect(chemin(page)).toBe("/planning");
    expect(journal.filter((l) => l.includes("[fond]"))).toEqual([]);
  });
});

describe("the title bar", () => {
  it("counts down to the next exam, and the query cache keeps it for the next start", async () => {
    const dossier = await coffrePret();
    const { page } = await profil("fr", { "tressin.vaultRoot": dossier });
    await page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
    await page.evaluate(async () => {
      const jour = new Date();
      const examen = new Date(jour.getFullYear(), jour.getMonth(), jour.getDate() + 3, 8, 0);
      const passe = new Date(jour.getFullYear(), jour.getMonth(), jour.getDate() - 1, 8, 0);
      const inserer = (id: string, titre: string, debut: Date, examenOuNon: number) =>
        window.__VEROLUNE__!.invoke("db_exec", {
          sql: "INSERT INTO calendar_events (id, title, starts_at, is_exam, all_day, updated_at) VALUES (?, ?, ?, ?, 0, ?)",
          params: [id, titre, debut.toISOString(), examenOuNon, new Date().toISOString()],
        });
      await inserer("e1", "Anatomie", examen, 1);
      await inserer("e2", "Hier", passe, 1);
      await inserer("e3", "Cours", new Date(jour.getTime() + 3600_000), 0);
    });
    await page.reload();
    const compte = page.locator(".countdown");
    await compte.waitFor();
    // Three days ahead at 08:00: a part of a day counts whole.
    expect(await compte.textContent()).toBe("Anatomie · J-4");
    expect(await compte.getAttribute("class")).toBe("countdown urgent");
    await capturer(page, "cadre-compte-a-rebours");

    // Saved 1.5 s after the query's answer, in the one record of "tressin-swr".
    const enregistre = async () =>
      page.evaluate(
        () =>
          new Promise<string>((ok, echec) => {
            const r = indexedDB.open("tressin-swr", 1);
            r.onerror = () => echec(r.error);
            r.onsuccess = () => {
              const g = r.result.transaction("kv", "readonly").objectStore("kv").get("cache");
              g.onsuccess = () => ok(String(g.result ?? ""));
              g.onerror = () => echec(g.error);
            };
          }),
      );
    let texte = "";
    for (let i = 0; i < 40 && !texte.includes("Anatomie"); i++) {
      await page.waitForTimeout(100);
      texte = await enregistre();
    }
    const paires = JSON.parse(texte) as [string, { data: { events: { title: string }[] } }][];
    const compteur = paires.find(([cle]) => cle.includes('"countdown"'));
    expect(compteur?.[1].data.events.map((e) => e.title).sort()).toEqual(["Anatomie", "Cours"]);
  });
});

describe("a window opened through the host", () => {
  it("stays secondary across a reload, so the background jobs run in the main window only", async () => {
    const dossier = await coffrePret();
    const principale = await profil("fr", { "tressin.vaultRoot": dossier });
    const { page, contexte } = principale;
    await page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
    // The jobs start once the layout is on view.
    await expect.poll(() => principale.journal.filter((l) => l.includes("[fond]")).length).toBe(1);

    const journal: string[] = [];
    contexte.on("page", (p) => p.on("console", (m) => journal.push(m.text())));
    const ouverture = contexte.waitForEvent("page");
    // As the app opens a route window: a "fenetre-" label and the route in the address.
    await page.evaluate(() =>
      window.__VEROLUNE__!.createWindow("fenetre-essai-0", "/?fenetre=route&chemin=%2Fplanning", {
        title: "Verolune",
        width: 1100,
        height: 900,
        resizable: true,
      }),
    );
    const seconde = await ouverture;
    await seconde.locator(".planning-page").waitFor();
    expect(new URL(seconde.url()).pathname).toBe("/planning");

    // A language change reloads the other windows: the address has lost its target by then.
    await seconde.reload();
    await seconde.locator(".planning-page").waitFor();
    await seconde.keyboard.press("Escape");
    await seconde.waitForTimeout(200);
    expect(new URL(seconde.url()).pathname).toBe("/planning");
    expect(journal.filter((l) => l.includes("[fond]"))).toEqual([]);
    await capturer(seconde, "cadre-fenetre-secondaire");
  });
});

describe("start-up", () => {
  it("paints the loading screen, and marks it, before the store has its first reply", async () => {
    const dossier = await coffrePret();
    await harnais.retarder("db_query", 1500);
    const { page } = await profil("fr", { "tressin.vaultRoot": dossier });
    const marques = () =>
      page.evaluate(() => performance.getEntriesByType("mark").map((m) => m.name).filter((n) => n.startsWith("verolune:")));
    await page.getByText("Chargement…").waitFor();
    await expect.poll(marques).toContain("verolune:chargement");
    expect(await marques()).not.toContain("verolune:pret");
    await harnais.retarder("db_query", 0);
    await page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
    await expect.poll(marques).toEqual(["verolune:premiere-image", "verolune:chargement", "verolune:pret", "verolune:disposition"]);
  });
});
