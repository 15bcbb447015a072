// How fast the deck screens are against the real host, in Chromium, on a
// deck of 20,000 notes (25,000 cards) among 300 decks: the Decks page drawn,
// the frames while a tile is dragged, the card browser's first page, each
// "Charger plus" and each search answer, and the frames while scrolling and
// stepping with ArrowDown through all 20,000 rows. Prints figures; it is not
// a test. Goals: Decks page under 200 ms, first page under 300 ms, each load
// and search answer under 100 ms, frames under 16 ms. A frame is given two
// ways: the longest time between two frames (at 60 Hz never under 16.7 ms,
// a dropped frame shows as 33 ms or more) and the longest main-thread work
// in one frame (what must stay under 16 ms for no frame to be dropped).
// With VEROLUNE_PROFIL=<folder>, each phase's CPU profile is written there
// (one .cpuprofile per phase, readable in Chromium's developer tools).
import { join } from "node:path";
import type { Page } from "playwright-core";
import { lancerHarnais } from "../tests/browser/harnais";
import { lancerNavigateur } from "../tests/browser/navigateur";
import { carteSemee, deckSeme, noteSemee, ouvrirCoffreSeme } from "../tests/browser/semer";
import { avecTravailDesImages, decrireImagesEtTravail, imagesDuGeste, mouvementsMesures, presser } from "./images";
import { profile } from "./profil";

const NOTES = 20_000;
const DECKS = 300;
const ms = (x: number) => `${Math.round(x)} ms`;
function lignes() {
  const decks = Array.from({ length: DECKS }, (_, i) => deckSeme(`d${i}`, i === 0 ? "Gros deck" : `Paquet ${i}`, { position: i }));
  const notes = [];
  const cards = [];
  for (let i = 0; i < NOTES; i++) {
    const le = new Date(Date.parse("2026-01-01T00:00:00.000Z") + i * 1000).toISOString();
    const cloze = i % 4 === 0;
    notes.push(
      noteSemee(`n${i}`, "d0", cloze ? "cloze" : "basic", cloze ? { text: `Le {{c1::ventricule}} ${i} éjecte le {{c2::sang}}` } : { front: `Question ${i}`, back: `Réponse ${i}` }, { created_at: le }),
    );
    cards.push(carteSemee(`c${i}-0`, `n${i}`));
    if (cloze) cards.push(carteSemee(`c${i}-1`, `n${i}`, 1));
  }
  return { decks, notes, cards };
}

/**
 * Runs `agir` and answers the time until `pret` holds, measured in the page
 * from the user's gesture (the press, key or typing `agir` makes): the
 * driver's own search for the element it acts on is not the page's time.
 */
export async function chrono(page: Page, agir: () => Promise<void>, pret: string): Promise<number> {
  await page.evaluate(() => {
    const w = window as unknown as { t0: number };
    w.t0 = performance.now();
    const types = ["pointerdown", "keydown", "input"];
    const marquer = () => {
      w.t0 = performance.now();
      for (const t of types) removeEventListener(t, marquer, true);
    };
    for (const t of types) addEventListener(t, marquer, true);
  });
  await agir();
  return page.evaluate(
    (p) =>
      new Promise<number>((fini) => {
        const test = new Function(`return (${p})`) as () => boolean;
        const voir = () => (test() ? fini(performance.now() - (window as unknown as { t0: number }).t0) : requestAnimationFrame(voir));
        voir();
      }),
    pret,
  );
}

/**
 * Waits until the window's start is over: its layout on view (the store
 * loaded) and the main thread idle twice, so that the start's own work is
 * not counted against the screen entered next.
 */
function auRepos(page: Page): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((fini) => {
        const repos = (suite: () => void) => requestIdleCallback(suite, { timeout: 3000 });
        const voir = () => (performance.getEntriesByName("verolune:disposition").length > 0 ? repos(() => repos(fini)) : setTimeout(voir, 50));
        voir();
      }),
  );
}

/**
 * Waits until the page has asked nothing of the host for 2.5 s (a minute at most): a window's
 * start goes on with background passes (each deck's folder checked in turn,
 * then, 1.5 s later, the folders missing written), whose round trips are not
 * the frames of the gesture measured next.
 */
async function hoteAuCalme(page: Page): Promise<void> {
  let derniere = Date.now();
  const auPlusTard = derniere + 60_000;
  const vu = () => void (derniere = Date.now());
  page.on("request", vu);
  try {
    while (Date.now() - derniere < 2500 && Date.now() < auPlusTard) await page.waitForTimeout(200);
  } finally {
    page.off("request", vu);
  }
}

export async function main() {
  const [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
  try {
    const f = await ouvrirCoffreSeme(navigateur, harnais, { dossier: join(harnais.home, "Coffre banc paquets"), lignes: lignes(), attente: 300_000 });
    const { page } = f;
    page.setDefaultTimeout(300_000);

    console.log(`Écrans des paquets (hôte réel, Chromium, ${NOTES} notes, ${DECKS} decks)`);
    // The Decks page, entered from the side navigation.
    await page.locator(".appnav").waitFor();
    await auRepos(page);
    // Drawn: the tiles in view are there (past a few dozen, a section draws only the rows near the view).
    const aDecks = `document.querySelector(".deck-tuile") !== null`;
    const decks = await profile(page, "decks-1", () => chrono(page, () => page.getByRole("link", { name: "Flashcards" }).first().click(), aDecks));
    // Warm once, then the figure of a second entry.
    await page.goto(`${harnais.origine}/`);
    await page.locator(".appnav").waitFor();
    await auRepos(page);
    const decks2 = await profile(page, "decks-2", () => chrono(page, () => page.getByRole("link", { name: "Flashcards" }).first().click(), aDecks));

    // A tile dragged across the grid.
    await hoteAuCalme(page);
    const poignee = page.locator(".deck-tuile").nth(5).getByRole("button", { name: "Glisser pour réordonner" });
    const b = (await poignee.boundingBox())!;
    await presser(page, { x: b.x + 4, y: b.y + 4 }, { x: b.x + 20, y: b.y + 20 });
    const glisse = await profile(page, "glisser", () => mouvementsMesures(navigateur, page, { x: b.x + 20, y: b.y + 20 }, { x: 6, y: 4 }));
    // Cancelled: dropped on the page it scrolled, the tile would land elsewhere, and the new order
    // of every deck, then the deck folders rewritten after it, would run under the card browser's figures.
    await page.keyboard.press("Escape");
    await page.mouse.up();
    // The drag scrolled the page down, past the rows drawn: back to the top, where the big deck is.
    await page.locator(".appmain").evaluate((e) => e.scrollTo(0, 0));
    await page.locator('.deck-tuile[data-deck="d0"]').waitFor();
    console.log(`  page des decks dessinée : ${ms(decks)} la première fois, ${ms(decks2)} ensuite (objectif < 200 ms)`);
    console.log(`  glisser une tuile : ${decrireImagesEtTravail(glisse)} (objectif < 16 ms)`);

    // The card browser on the big deck.
    const premiere = await profile(page, "premiere-page", () => chrono(page, () => page.getByRole("button", { name: "Gros deck", exact: true }).click(), `document.querySelector(".nv-ligne") !== null`));
    const charges: number[] = [];
    await profile(page, "charger-plus", async () => {
      for (let n = 60; n < NOTES; n += 60) {
        const cible = Math.min(NOTES, n + 60);
        charges.push(
          await chrono(
            page,
            () => page.getByRole("button", { name: `Charger plus — ${n}/${NOTES}` }).click(),
            `!!document.querySelector(".nv-plus") ? document.querySelector(".nv-plus").textContent.includes("${cible}/") : true`,
          ),
        );
      }
    });
    // Each "Charger plus" scrolled its button into view: the list stands at its end, where scrolling down moves nothing.
    await page.locator(".nv-liste").evaluate((l) => (l.scrollTop = 0));
    await page.waitForTimeout(300);
    const defile = await profile(page, "defiler", () =>
      avecTravailDesImages(navigateur, page, () => imagesDuGeste(page, `const l = document.querySelector(".nv-liste"); l.scrollTop += 400;`, 120)),
    );
    const defilement = await page.locator(".nv-liste").evaluate((l) => l.scrollTop);
    await page.locator(".nv-liste").evaluate((l) => (l.scrollTop = 0));
    await page.locator(".nv-tete h2").click();
    const fleche = await profile(page, "fleche-bas", () =>
      avecTravailDesImages(navigateur, page, () =>
        imagesDuGeste(page, `window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));`, 120),
      ),
    );

    const recherches: number[] = [];
    for (const q of ["question 19", "ventricule", "réponse 1234", "zzz"]) {
      const t = await chrono(page, () => page.getByPlaceholder("Rechercher dans ce deck…").fill(q), `document.querySelector(".nv-tete .small").textContent !== window.__avant`);
      recherches.push(Math.max(0, t - 300));
      await page.evaluate(() => ((window as unknown as { __avant: string }).__avant = document.querySelector(".nv-tete .small")!.textContent!));
    }

    const max = (l: number[]) => Math.max(...l);
    const moy = (l: number[]) => l.reduce((a, x) => a + x, 0) / l.length;
    console.log(`  navigateur de cartes, première page : ${ms(premiere)} (objectif < 300 ms)`);
    console.log(`  « Charger plus » (${charges.length} fois) : moyenne ${ms(moy(charges))}, pire ${ms(max(charges))} (objectif < 100 ms)`);
    console.log(`  réponse d'une recherche (hors attente de 300 ms) : pire ${ms(max(recherches))} (objectif < 100 ms)`);
    console.log(`  ${NOTES} lignes chargées, défilement (${Math.round(defilement)} px) : ${decrireImagesEtTravail(defile)} (objectif < 16 ms)`);
    console.log(`  ${NOTES} lignes chargées, Flèche bas : ${decrireImagesEtTravail(fleche)} (objectif < 16 ms)`);
    await f.contexte.close();
  } finally {
    await navigateur.close();
    await harnais.arreter();
  }
}
