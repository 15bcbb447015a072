// The moments of a window's start, as performance marks of the page: its
// first frame, the loading screen on view, the store ready, the layout on
// view. Each is set once per page load, after the frame that shows it, so
// that the desktop start-up benchmark reads what the user saw and when.
import type { Middleware } from "swr";
import { apresImage, ceder } from "../lib/rendu";

export const MARQUES = {
  premiereImage: "verolune:premiere-image",
  chargement: "verolune:chargement",
  pret: "verolune:pret",
  disposition: "verolune:disposition",
} as const;

const posees = new Set<string>();
const attentesMarques = new Map<string, (() => void)[]>();
let ecranVu = false;
let ecranAttendu = false;
const attentesEcran: (() => void)[] = [];

function ecranEstVu(): void {
  ecranVu = true;
  for (const fin of attentesEcran.splice(0)) fin();
}

export function marquer(nom: string): void {
  if (posees.has(nom)) return;
  posees.add(nom);
  for (const fin of attentesMarques.get(nom) ?? []) fin();
  attentesMarques.delete(nom);
  try {
    performance.mark(nom);
  } catch {
    // no performance timeline: nothing to record
  }
  if (nom === MARQUES.disposition) ecranEstVu();
}

/** Resolves once the mark is set (at once if it already is). */
export function quandMarque(nom: string): Promise<void> {
  if (posees.has(nom)) return Promise.resolve();
  return new Promise((fin) => {
    const liste = attentesMarques.get(nom) ?? [];
    liste.push(fin);
    attentesMarques.set(nom, liste);
  });
}

export function marquerApresImage(nom: string): void {
  if (posees.has(nom)) return;
  void apresImage().then(() => marquer(nom));
}

/**
 * For the work a view starts as the window's first screen is drawn (figures
 * over the whole store): waits for that frame and for what the frame
 * released, its marks included, so the layout is on screen before the work
 * runs. Once the layout has been on screen, no wait.
 */
export async function apresLaDisposition(): Promise<void> {
  if (posees.has(MARQUES.disposition)) return;
  await apresImage();
  await ceder();
}

/**
 * Once a routed screen has been drawn, with its frame and what that frame
 * released (the layout's mark among it). A window started hidden draws no
 * frame until it is shown: its screen counts as seen without one, or the
 * work waiting on it would wait as long.
 */
export function marquerEcranVu(): void {
  if (ecranVu || ecranAttendu) return;
  ecranAttendu = true;
  const image = globalThis.document?.visibilityState === "hidden" ? Promise.resolve() : apresImage();
  void image.then(ceder).then(() => ecranEstVu());
}

/**
 * For work that may wait until the first screen is on view (the main
 * window's background jobs): resolves once the layout's mark is set or a
 * screen without the layout has been drawn.
 */
export function quandLePremierEcranEstVu(): Promise<void> {
  if (ecranVu) return Promise.resolve();
  return new Promise((fin) => attentesEcran.push(fin));
}

/** The query library's reads wait the same way while the first screen is drawn. */
export const lecturesApresLaDisposition: Middleware = (suivant) => (cle, charger, config) =>
  suivant(cle, charger && ((...args: unknown[]) => apresLaDisposition().then(() => charger(...(args as Parameters<typeof charger>)))), config);
