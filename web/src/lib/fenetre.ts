// Which items of a long list are drawn: their tops from their heights (the
// measured ones, else an estimate), and the run of items that meets the part
// of the list in view, widened by a margin so that a little scrolling or a
// Tab to the next item finds it already there.
import { premierVrai } from "./dichotomie";

export interface Disposition {
  /** Top of each item in the list, in pixels. */
  debuts: number[];
  /** Height of the whole list. */
  total: number;
}

export function disposer(hauteurs: readonly number[], ecart: number): Disposition {
  const debuts: number[] = new Array(hauteurs.length);
  let y = 0;
  for (let i = 0; i < hauteurs.length; i++) {
    debuts[i] = y;
    y += hauteurs[i] + (i < hauteurs.length - 1 ? ecart : 0);
  }
  return { debuts, total: y };
}

/** First index whose item ends below y (binary search over the tops). */
function premierApres(d: Disposition, hauteurs: readonly number[], y: number): number {
  return premierVrai(hauteurs.length, (m) => d.debuts[m] + hauteurs[m] > y);
}

/** The items [debut, fin) that meet the band haut..bas of the list (list coordinates). */
export function plageVisible(d: Disposition, hauteurs: readonly number[], haut: number, bas: number): { debut: number; fin: number } {
  const debut = premierApres(d, hauteurs, haut);
  let fin = debut;
  while (fin < hauteurs.length && d.debuts[fin] < bas) fin++;
  return { debut, fin };
}

/** How many tiles of at least `min` pixels, `ecart` apart, fit on a row of `largeur` pixels. */
export const colonnesPour = (largeur: number, min: number, ecart: number) => Math.max(1, Math.floor((largeur + ecart) / (min + ecart)));

/** The items cut into rows of n. */
export function enRangees<T>(items: readonly T[], n: number): T[][] {
  const rangees: T[][] = [];
  for (let i = 0; i < items.length; i += n) rangees.push(items.slice(i, i + n));
  return rangees;
}

/**
 * The items [debut, fin) of a run of `n` items laid `pas` pixels apart that
 * meet the band haut..bas (in the run's coordinates).
 */
export function plagePasFixe(n: number, pas: number, haut: number, bas: number): { debut: number; fin: number } {
  const debut = Math.min(n, Math.max(0, Math.floor(haut / pas)));
  const fin = Math.min(n, Math.max(debut, Math.ceil(bas / pas)));
  return { debut, fin };
}
