// Shared launch helper of the browser tests: Debian's Chromium, headless,
// a new empty profile per launch, Paris time and a French locale unless a
// test asks otherwise. Screenshots go to test-results/.
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

export const DOSSIER_RESULTATS = fileURLToPath(new URL("../../test-results", import.meta.url));

const CHROMIUM = process.env.VEROLUNE_CHROMIUM ?? "/usr/bin/chromium";

export async function lancerNavigateur(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    env: { ...process.env, TZ: "Europe/Paris", LANG: "fr_FR.UTF-8" },
  });
}

export interface OptionsFenetre {
  colorScheme?: "light" | "dark";
  locale?: string;
  largeur?: number;
  hauteur?: number;
  /** A touch screen: taps and touch gestures are sent as such. */
  toucher?: boolean;
}

export interface Fenetre {
  contexte: BrowserContext;
  page: Page;
  /** Uncaught errors and console errors seen by the page so far. */
  erreurs: string[];
}

/** A fresh context (own storage) with one page, sized like the main window. */
export async function ouvrirFenetre(navigateur: Browser, options: OptionsFenetre = {}): Promise<Fenetre> {
  const contexte = await navigateur.newContext({
    locale: options.locale ?? "fr-FR",
    timezoneId: "Europe/Paris",
    colorScheme: options.colorScheme ?? "light",
    viewport: { width: options.largeur ?? 1280, height: options.hauteur ?? 860 },
    hasTouch: options.toucher ?? false,
  });
  const page = await contexte.newPage();
  const erreurs: string[] = [];
  page.on("pageerror", (e) => erreurs.push(e.message));
  page.on("console", (m) => {
    if (m.type() === "error") erreurs.push(m.text());
  });
  return { contexte, page, erreurs };
}

/** Saves a full-page screenshot as test-results/<nom>.png and answers its path. */
export async function capturer(page: Page, nom: string): Promise<string> {
  mkdirSync(DOSSIER_RESULTATS, { recursive: true });
  const chemin = join(DOSSIER_RESULTATS, `${nom}.png`);
  await page.screenshot({ path: chemin, fullPage: true });
  return chemin;
}

/**
 * Ends a drag of the page's drag library. For 50 ms after a drop the library
 * swallows every click, so that the release itself clicks nothing; no hand
 * clicks that fast, but a test does: it waits the guard out before going on.
 */
export async function lacherLeGlisser(page: Page): Promise<void> {
  await page.mouse.up();
  await page.waitForTimeout(80);
}
