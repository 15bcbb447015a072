// The mistakes brought back for another look: every open mistake of the
// notebook, oldest first, a bounded number at a time.
import type { ModuleId } from "../settings/usage";
import type { ErreurVue } from "./carnet";

export const MAX_ERREURS_A_REPRENDRE = 30;

export function erreursAReprendre(toutes: readonly ErreurVue[]): ErreurVue[] {
  return toutes
    .filter((e) => e.statut !== "archive")
    .sort((a, b) => (a.creeLe < b.creeLe ? -1 : a.creeLe > b.creeLe ? 1 : 0))
    .slice(0, MAX_ERREURS_A_REPRENDRE);
}

/**
 * The page that carries the panel when the dashboard does not: none while
 * the flashcards module is on, else the course page, or the QCM page when
 * the course module is off.
 */
export function pageDuPanneauErreurs(actifs: readonly ModuleId[]): "cours" | "qcm" | null {
  if (actifs.includes("flashcards")) return null;
  if (actifs.includes("cours")) return "cours";
  if (actifs.includes("qcm")) return "qcm";
  return null;
}

/** Where the review overlay stands: its list, taken once, the place in it and what was counted. */
export interface EtatReprise {
  liste: ErreurVue[];
  rang: number;
  reprises: number;
}

export type ActionReprise = { k: "acquis" } | { k: "suivante" } | { k: "statut" } | { k: "supprimee" };

/** One step of the review: a settled mistake counts one; a deleted one gives its place to the next. */
export function etapeReprise(e: EtatReprise, a: ActionReprise): EtatReprise {
  if (e.rang >= e.liste.length) return e;
  switch (a.k) {
    case "acquis":
    case "statut":
      return { ...e, rang: e.rang + 1, reprises: e.reprises + 1 };
    case "suivante":
      return { ...e, rang: e.rang + 1 };
    case "supprimee":
      return { ...e, liste: e.liste.filter((_, i) => i !== e.rang) };
  }
}
