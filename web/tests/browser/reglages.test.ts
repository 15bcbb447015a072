// The first-run choices, the settings dialog and the search palette against
// the real host, in one vault shared by the tests of this file; each test
// has a profile (own storage) of its own.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, ouvrirSurHarnais, type Harnais } from "./harnais";

let navigateur: Browser;
let harnais: Harnais;
let coffre: string;
const fenetres: Fenetre[] = [];
const TOUS = JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]);

beforeAll(async () => {
  navigateur = await lancerNavigateur();
  harnais = await lancerHarnais();
  coffre = join(harnais.home, "Coffre réglages");
  mkdirSync(coffre);
  // A first profile opens the vault, so that its database and tables exist.
  const { page } = await profil({ "verolune.usage": TOUS, "verolune.usage.j": "1" });
  await page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
});
afterAll(async () => {
  for (const f of fenetres) {
    expect(f.erreurs).toEqual([]);
    await f.contexte.close();
  }
  await navigateur?.close();
  expect(await harnais?.arreter()).toBe(0);
});

async function profil(stocke: Record<string, string> = {}, colorScheme: "light" | "dark" = "light"): Promise<Fenetre> {
  const f = await ouvrirSurHarnais(navigateur, harnais, { colorScheme });
  fenetres.push(f);
  await f.page.evaluate(
    ([valeurs]) => {
      for (const [k, v] of Object.entries(valeurs)) localStorage.setItem(k, v);
    },
    [{ "verolune.langue": "fr", "tressin.vaultRoot": coffre, ...stocke }],
  );
  await f.page.goto(harnais.origine + "/");
  await f.page.locator(".appnav").waitFor();
  return f;
}

const stocke = (page: Page, cle: string) => page.evaluate((k) => localStorage.getItem(k), cle);
const textesNav = (page: Page) => page.$$eval(".appnav a", (els) => els.map((e) => e.textContent?.trim()));

describe("first-run choices", () => {
  it("open on a new profile, follow the filiere, ignore Escape, save on a backdrop click and never come back", async () => {
    const { page } = await profil();
    const modale = page.getByRole("dialog", { name: "Qu'est-ce que tu viens faire ici ?" });
    await modale.waitFor();
    expect(await page.locator(".usage-preset.on").textContent()).toBe("Tout");
    await capturer(page, "reglages-premier-choix");

    await page.getByRole("button", { name: "QCM uniquement" }).click();
    const coches = () => page.$$eval(".usage-module input", (cs) => cs.map((c) => (c as HTMLInputElement).checked));
    expect(await coches()).toEqual([false, false, true, false, false]);
    // Medicine turns the J-method on and explains it; the externship names the exam items.
    await page.getByRole("combobox", { name: "Filière" }).selectOption("medecine");
    expect(await coches()).toEqual([false, false, true, false, true]);
    expect(await page.locator(".usage-note").textContent()).toBe("Tes polys et tes chapitres. Les items des EDN s'ajoutent à l'externat.");
    await page.getByRole("radio", { name: "Externat (EDN)" }).click();
    expect(await page.locator(".usage-note").textContent()).toBe("Avec les 367 items des EDN, à chercher par numéro ou par mot.");
    expect(await page.locator(".usage-preset.on").count()).toBe(0);
    await capturer(page, "reglages-premier-choix-medecine");

    await page.keyboard.press("Escape");
    await page.waitForTimeout(100);
    expect(await modale.isVisible()).toBe(true);
    expect(await stocke(page, "verolune.usage")).toBeNull();

    await page.mouse.click(8, 8);
    await modale.waitFor({ state: "detached" });
    expect(await stocke(page, "verolune.usage")).toBe('["qcm","j"]');
    expect(JSON.parse((await stocke(page, "verolune.parcours"))!)).toEqual({ filiere: "medecine", etape: "externat" });
    expect(await textesNav(page)).toEqual(["Planning", "QCM"]);

    await page.reload();
    await page.locator(".appnav").waitFor();
    await page.waitForTimeout(200);
    expect(await modale.count()).toBe(0);
  });
});

describe("the settings dialog", () => {
  const ONGLETS = ["Général", "Étude", "Dossier", "Raccourcis", "Communauté"];

  it.each(["light", "dark"] as const)("opens with Ctrl+, and shows every tab (%s)", async (theme) => {
    const { page } = await profil({ "verolune.usage": TOUS, "verolune.usage.j": "1" }, theme);
    await page.getByRole("heading", { name: "Tableau de bord" }).waitFor();
    expect(await page.locator(".appnav-reglages").getAttribute("title")).toBe("Réglages (Ctrl+,)");
    await page.keyboard.press("Control+Comma");
    const dialogue = page.getByRole("dialog", { name: "Réglages : Général" });
    await dialogue.waitFor();
    const onglets = page.getByRole("tablist", { name: "Volets des réglages" }).getByRole("tab");
    expect(await onglets.allTextContents()).toEqual(ONGLETS);
    for (const nom of ONGLETS) {
      await page.getByRole("tab", { name: nom }).click();
      await page.getByRole("dialog", { name: `Réglages : ${nom}` }).waitFor();
      expect(await page.getByRole("tab", { name: nom }).getAttribute("aria-selected")).toBe("true");
      await capturer(page, `reglages-${nom.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase()}-${theme}`);
    }
    // The folder tab names the vault by its last folder and shows its path.
    await page.getByRole("tab", { name: "Dossier" }).click();
    expect(await page.locator(".prm-titre").first().textContent()).toBe("Coffre réglages");
    expect(await page.locator(".prm-phrase code").textContent()).toBe(coffre);
    // The community link is not set in this build: the tab shows no row.
    await page.getByRole("tab", { name: "Communauté" }).click();
    expect(await page.locator(".prm-corps .prm-ligne").count()).toBe(0);

    // Closed with OK; reopened on the tab last chosen.
    await page.getByRole("button", { name: "OK" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.keyboard.press("Control+Comma");
    await page.getByRole("dialog", { name: "Réglages : Communauté" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
  });

  it("module switches hide tabs and navigation entries; the last one cannot be switched off", async () => {
    const { page } = await profil({ "verolune.usage": TOUS, "verolune.usage.j": "1" });
    await page.getByRole("button", { name: "Réglages" }).click();
    await page.getByRole("switch", { name: "Flashcards" }).click();
    expect(await page.getByRole("tab").allTextContents()).toEqual(["Général", "Dossier", "Communauté"]);
    expect(await textesNav(page)).toEqual(["Planning", "Cours", "QCM"]);
    for (const m of ["Cours", "QCM", "Planning"]) await page.getByRole("switch", { name: m }).click();
    const j = page.getByRole("switch", { name: "Méthode des J" });
    expect(await j.isChecked()).toBe(true);
    expect(await j.isDisabled()).toBe(true);
    expect(await stocke(page, "verolune.usage")).toBe('["j"]');
    await page.getByRole("switch", { name: "Flashcards" }).click();
    expect(await page.getByRole("tab").allTextContents()).toEqual(["Général", "Étude", "Dossier", "Raccourcis", "Communauté"]);
    expect(await j.isDisabled()).toBe(false);
    // Choosing letters never switches off the last module; with another one on, it does.
    await page.getByRole("switch", { name: "Flashcards" }).click();
    await page.getByRole("combobox", { name: "Filière" }).selectOption("lettres");
    expect(await stocke(page, "verolune.usage")).toBe('["j"]');
  });

  it("theme and language", async () => {
    const { page } = await profil({ "verolune.usage": TOUS, "verolune.usage.j": "1" });
    await page.keyboard.press("Control+Comma");
    const groupe = page.getByRole("radiogroup", { name: "Clair ou sombre" });
    expect(await groupe.getByRole("radio", { name: "Automatique" }).getAttribute("aria-checked")).toBe("true");
    await groupe.getByRole("radio", { name: "Sombre" }).click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    expect(await stocke(page, "tressin.theme")).toBe("dark");
    await groupe.getByRole("radio", { name: "Automatique" }).click();
    expect(await stocke(page, "tressin.theme")).toBeNull();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");

    const langue = page.getByRole("combobox", { name: "Langue" });
    expect(await langue.inputValue()).toBe("fr");
    await Promise.all([page.waitForEvent("load"), langue.selectOption("en")]);
    await page.getByRole("heading", { name: "Dashboard" }).waitFor();
    expect(await textesNav(page)).toEqual(["Dashboard", "Planner", "Courses", "Flashcards", "MCQs"]);
    await page.keyboard.press("Control+Comma");
    await page.getByRole("dialog", { name: "Settings: General" }).waitFor();
    await capturer(page, "reglages-general-en");
  });

  it("the shortcut editor records, ignores Escape while recording, and resets", async () => {
    const { page } = await profil({ "verolune.usage": TOUS, "verolune.usage.j": "1" });
    await page.keyboard.press("Control+Comma");
    await page.getByRole("tab", { name: "Raccourcis" }).click();
    const touche = page.locator('.sc-touche[data-action="suspend"]');
    expect(await touche.textContent()).toBe("S");
    await touche.click();
    expect(await touche.textContent()).toBe("Appuie sur une touche…");
    await capturer(page, "reglages-raccourcis-enregistrement");
    await page.keyboard.press("Escape");
    expect(await touche.textContent()).toBe("S");
    expect(await page.getByRole("dialog", { name: "Réglages : Raccourcis" }).isVisible()).toBe(true);
    expect(await stocke(page, "tressin.shortcuts")).toBeNull();

    await touche.click();
    await page.keyboard.down("Shift");
    await page.waitForTimeout(50);
    expect(await touche.textContent()).toBe("Appuie sur une touche…");
    await page.keyboard.press("KeyS");
    await page.keyboard.up("Shift");
    expect(await touche.textContent()).toBe("Maj+S");
    expect(JSON.parse((await stocke(page, "tressin.shortcuts"))!)).toEqual({ suspend: [{ code: "KeyS", shift: true }] });

    // undo stands in both groups: one action, both rows follow.
    const annuler = page.locator('.sc-touche[data-action="undo"]');
    await annuler.first().click();
    await page.keyboard.press("Control+KeyU");
    expect(await annuler.allTextContents()).toEqual(["Ctrl+U", "Ctrl+U"]);

    await page.locator(".sc-ligne", { has: touche }).getByRole("button", { name: "Réinitialiser" }).click();
    expect(await touche.textContent()).toBe("S");
    expect(JSON.parse((await stocke(page, "tressin.shortcuts"))!)).toEqual({ undo: [{ code: "KeyU", ctrl: true }] });
    await page.getByRole("button", { name: "Tout réinitialiser" }).click();
    expect(await stocke(page, "tressin.shortcuts")).toBe("{}");
    expect(await annuler.allTextContents()).toEqual(["Ctrl+Z / Ctrl+Z", "Ctrl+Z / Ctrl+Z"]);
  });
});

describe("the search palette", () => {
  it("finds documents as one types, moves with the arrows and opens the chosen one", { timeout: 120_000 }, async () => {
    const { page } = await profil({ "verolune.usage": TOUS, "verolune.usage.j": "1" });
    // A large library straight into the database, read by the store at the next load.
    await page.evaluate(async () => {
      const t = new Date().toISOString();
      const exec = (sql: string, params: unknown[] = []) => window.__VEROLUNE__!.invoke("db_exec", { sql, params });
      await exec("INSERT INTO academic_years (id, label, updated_at) VALUES ('y1', 'DFGSM2', ?)", [t]);
      await exec("INSERT INTO semesters (id, label, year_id, updated_at) VALUES ('s1', 'S1', 'y1', ?)", [t]);
      await exec("INSERT INTO subjects (id, name, semester_id, updated_at) VALUES ('m1', 'Cardiologie', 's1', ?)", [t]);
      await exec("INSERT INTO chapters (id, name, subject_id, updated_at) VALUES ('c1', 'ECG', 'm1', ?)", [t]);
      await exec(
        "INSERT INTO documents (id, title, chapter_id, updated_at) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT 'doc ' || i, 'Poly ' || i || ' de révision', 'c1', ? FROM n",
        [t],
      );
      await exec("INSERT INTO documents (id, title, subject_id, updated_at) VALUES ('sémio', 'Sémiologie cardiaque', 'm1', ?)", [t]);
      await exec("INSERT INTO documents (id, title, chapter_id, updated_at) VALUES ('cardio', 'Cardiologie', 'c1', ?)", [t]);
    });
    await page.reload();
    // The store reads every row at start: give a busy machine its time.
    await page.getByRole("heading", { name: "Tableau de bord" }).waitFor({ timeout: 90_000 });

    await page.keyboard.press("Control+KeyK");
    const champ = page.getByPlaceholder("Chercher un poly…");
    await champ.waitFor();
    await champ.press("c");
    expect(await page.locator(".cmdk-indice").textContent()).toBe("Encore un caractère…");
    await champ.pressSequentially("ardi");
    await expect.poll(() => page.locator(".cmdk-label").allTextContents()).toEqual(["Cardiologie", "Sémiologie cardiaque"]);
    expect(await page.locator(".cmdk-contexte").allTextContents()).toEqual(["DFGSM2 › S1 › Cardiologie › ECG", "DFGSM2 › S1 › Cardiologie"]);
    await capturer(page, "reglages-palette");

    // Typed fast over 5,000 titles: only the answer to the last query stays.
    await champ.fill("");
    await champ.pressSequentially("poly 1999", { delay: 0 });
    await expect.poll(() => page.locator(".cmdk-label").first().textContent()).toBe("Poly 1999 de révision");
    expect(await page.locator(".cmdk-item").count()).toBe(1);
    await champ.fill("");
    await champ.pressSequentially("poly 1", { delay: 0 });
    await expect.poll(() => page.locator(".cmdk-item").count()).toBe(20);
    expect(await page.locator(".cmdk-label").first().textContent()).toBe("Poly 1 de révision");

    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowUp");
    expect(await page.locator(".cmdk-item.on .cmdk-label").textContent()).toBe("Poly 10 de révision");
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "ECG", exact: true }).waitFor();
    // The chapter page shows the document the result asked for.
    await page.locator(".lib-doc-titre", { hasText: "Poly 10 de révision" }).waitFor();
    const url = new URL(page.url());
    expect(url.pathname + url.search).toBe("/library/groupe/c1?doc=doc%2010");
    expect(await page.locator(".cmdk-overlay").count()).toBe(0);

    // Ctrl+K toggles; a query with no hit says so; Enter then does nothing.
    await page.keyboard.press("Control+KeyK");
    await champ.pressSequentially("zzzz");
    expect(await page.locator(".cmdk-indice").textContent()).toBe("Aucun résultat pour « zzzz ».");
    await page.keyboard.press("Enter");
    expect(new URL(page.url()).pathname).toBe("/library/groupe/c1");
    await page.keyboard.press("Control+KeyK");
    await page.locator(".cmdk-overlay").waitFor({ state: "detached" });
  });
});
