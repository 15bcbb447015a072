// Difficulty bands: a card is "nouvelle" until it has been answered, then
// placed by its FSRS difficulty.
import { traduire } from "../i18n";
import type { Ligne } from "./reglages";

export const TRANCHES = ["nouvelle", "facile", "moyenne", "difficile", "tres_difficile"] as const;
export type Tranche = (typeof TRANCHES)[number];

/** Labels of the bands, translated at each read. */
export const TRANCHE_LABELS: Readonly<Record<Tranche, string>> = Object.freeze({
  get nouvelle() {
    return traduire("Nouvelles");
  },
  get facile() {
    return traduire("Faciles");
  },
  get moyenne() {
    return traduire("Moyennes");
  },
  get difficile() {
    return traduire("Difficiles");
  },
  get tres_difficile() {
    return traduire("Très difficiles");
  },
});

export function trancheDeCarte(card: Ligne): Tranche {
  const reps = card.reps;
  if (card.state === "new" || typeof reps !== "number" || reps === 0 || Number.isNaN(reps)) return "nouvelle";
  const d = typeof card.difficulty === "number" && Number.isFinite(card.difficulty) ? card.difficulty : 0;
  if (d >= 8) return "tres_difficile";
  if (d >= 6) return "difficile";
  if (d >= 4) return "moyenne";
  return "facile";
}

/** A band selection from a comma-separated text or a list; null means no filter. */
export function lireTranches(v: string | readonly string[] | null | undefined): Set<Tranche> | null {
  const ids = typeof v === "string" ? v.split(",") : Array.isArray(v) ? v : [];
  const voulus = new Set(ids.map((s) => String(s).trim()));
  const gardes = TRANCHES.filter((t) => voulus.has(t));
  if (gardes.length === 0 || gardes.length === TRANCHES.length) return null;
  return new Set(gardes);
}

export function ecrireTranches(set: ReadonlySet<string> | null | undefined): string {
  if (!set) return "";
  return TRANCHES.filter((t) => set.has(t)).join(",");
}

export type ParTranche = Record<Tranche, number>;

export interface TrancheCounts {
  parTranche: ParTranche;
  parTrancheDues: ParTranche;
}

function zeros(): ParTranche {
  return { nouvelle: 0, facile: 0, moyenne: 0, difficile: 0, tres_difficile: 0 };
}

export function comptesVides(): TrancheCounts {
  return { parTranche: zeros(), parTrancheDues: zeros() };
}
