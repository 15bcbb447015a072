// The review screen at real size, in Chromium against the real host: a deck
// of 20,000 due cards whose faces hold formulas and a picture. Prints the
// time from an in-app navigation to the first card drawn, and from a rating
// key to the next card drawn over 200 answers. Figures only, not a test.
// Goals: first card under 500 ms; each next card within a frame (p95 under 16 ms).
import { rmSync } from "node:fs";
import { join } from "node:path";
import { lancerHarnais } from "../tests/browser/harnais";
import { lancerNavigateur } from "../tests/browser/navigateur";
import { carteSemee, deckSeme, imagePng, noteSemee, ouvrirCoffreSeme } from "../tests/browser/semer";

const CARTES = 20_000;
const REPONSES = 200;

function centile(xs: number[], p: number): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
}

export async function main(): Promise<void> {
  const [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
  try {
    const notes: Record<string, unknown>[] = [];
    const cards: Record<string, unknown>[] = [];
    for (let i = 0; i < CARTES; i++) {
      notes.push(
        noteSemee(`n${i}`, "D", "basic", {
          front: `Loi ${i} : que vaut $Q_{${i}}$ ?`,
          back: `$$Q = VES \\times FC$$ <img data-mkey="img:schema.png">`,
          extra: `Voir aussi $R = \\frac{8 \\eta L}{\\pi r^4}$`,
        }),
      );
      cards.push(
        carteSemee(`c${i}`, `n${i}`, 0, {
          state: "review",
          due: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
          stability: 12,
          difficulty: 5,
          elapsed_days: 12,
          scheduled_days: 12,
          reps: 4,
          last_review: "2025-12-20T09:00:00.000Z",
        }),
      );
    }
    const dossier = join(harnais.home, "Coffre banc révision");
    const debut = performance.now();
    const { page, contexte } = await ouvrirCoffreSeme(navigateur, harnais, {
      dossier,
      lignes: {
        decks: [deckSeme("D", "Physiologie")],
        study_config: [
          { id: "cfg", deck_id: "D", new_per_day: null, reviews_per_day: null, target_retention: 0.9, bury_siblings: true, leech_threshold: 8, leech_action: "suspendre", session_order: "redaction" },
        ],
        notes,
        cards,
      },
      fichiers: { "_Images/schema.png": imagePng(640, 400, [120, 170, 220]) },
      attente: 240_000,
    });

    console.log(`  (collection written and loaded in ${((performance.now() - debut) / 1000).toFixed(1)} s)`);
    // The start-up jobs of the main window (deck folders, pictures, course
    // files) run first: the figures are those of a window at rest.
    await page.waitForTimeout(10_000);
    // From the frame (store loaded) into the review screen, as a link of the app does.
    const entrer = () => page.evaluate(async () => {
      const t0 = performance.now();
      window.history.pushState({ usr: null, key: "banc", idx: window.history.length }, "", "/flashcards/D/review");
      window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
      await new Promise<void>((ok) => {
        const voir = () => (document.querySelector(".review-question") ? ok() : requestAnimationFrame(voir));
        voir();
      });
      await new Promise((ok) => requestAnimationFrame(ok));
      return performance.now() - t0;
    });
    const premiere = await entrer();
    // A second entry, from the decks page, once the first session was left.
    await page.evaluate(() => {
      window.history.pushState({ usr: null, key: "banc2", idx: window.history.length }, "", "/flashcards");
      window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
    });
    await page.waitForTimeout(2000);
    const seconde = await entrer();

    // For each answer: the time from the key press until the next card is in
    // the page (the work of the press), and until the frame that shows it.
    const mesures = await page.evaluate(async (n) => {
      const frame = () => new Promise<number>((ok) => requestAnimationFrame(ok));
      const presser = (key: string, code: string) =>
        window.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true }));
      const numero = () => document.querySelector(".review-numero")?.textContent ?? "";
      const travail: number[] = [];
      const image: number[] = [];
      for (let i = 0; i < n; i++) {
        presser(" ", "Space");
        while (!document.querySelector(".review-reponse")) await frame();
        await frame();
        const avant = numero();
        let tPage: number | null = null;
        const obs = new MutationObserver(() => {
          if (tPage === null && numero() !== avant) tPage = performance.now();
        });
        obs.observe(document.body, { subtree: true, childList: true, characterData: true });
        const t0 = performance.now();
        presser("3", "Digit3");
        let tImage = await frame();
        while (tPage === null) tImage = await frame();
        obs.disconnect();
        travail.push(tPage - t0);
        image.push(Math.max(tImage, performance.now()) - t0);
      }
      return { travail, image };
    }, REPONSES);

    const ms = (x: number) => `${x.toFixed(1)} ms`;
    console.log(`review, ${CARTES} due cards with formulas and a picture:`);
    console.log(`  navigation to the first card drawn: ${ms(premiere)}, a second time ${ms(seconde)} (goal < 500 ms)`);
    const ligne = (xs: number[]) => `median ${ms(centile(xs, 50))}, p95 ${ms(centile(xs, 95))}, worst ${ms(Math.max(...xs))}`;
    console.log(`  rating key to the next card in the page, ${REPONSES} answers: ${ligne(mesures.travail)} (goal p95 < 16 ms)`);
    console.log(`  rating key to the frame showing it (includes the wait for that frame): ${ligne(mesures.image)}`);
    await contexte.close();
    rmSync(dossier, { recursive: true, force: true });
  } finally {
    await navigateur.close();
    await harnais.arreter();
  }
}
