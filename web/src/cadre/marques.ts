// The moments of a window's start, as performance marks of the page: its
// first frame, the loading screen on view, the store ready, the layout on
// view. Each is set once per page load, after the frame that shows it, so
// that the desktop start-up benchmark reads what the user saw and when.
import { apresImage } from "../lib/rendu";

export const MARQUES = {
  premiereImage: "verolune:premiere-image",
  chargement: "verolune:chargement",
  pret: "verolune:pret",
  disposition: "verolune:disposition",
} as const;

const posees = new Set<string>();

export function marquer(nom: string): void {
  if (posees.has(nom)) return;
  posees.add(nom);
  try {
    performance.mark(nom);
  } catch {
    // no performance timeline: nothing to record
  }
}

export function marquerApresImage(nom: string): void {
  if (posees.has(nom)) return;
  void apresImage().then(() => marquer(nom));
}
