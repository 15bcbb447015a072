// The card browser's rules that need no screen: a row's summary, the range a
// Shift+click toggles, the rows changed before the store answers, and which
// rows of the windowed list are drawn and where it scrolls for a row to show.
import type { NoteSummary } from "../localdb/lecture";
import { plagePasFixe } from "../fenetre";
import { texteBrut } from "../texte";
import { champsDe, texteSansTrous } from "./faces";
import { lireOcclusion } from "./occlusion";

export const TAILLE_PAGE = 60;

export type Resume = { texte: string } | { zones: number };

/** What a row shows of a note: mask answers, or "{n} zones" for a picture; else its first text as plain text. */
export function resumeDeNote(type: string, fields: unknown): Resume {
  const f = champsDe(fields);
  if (type === "image_occlusion") {
    const masques = Array.isArray(f.occlusions) ? (f.occlusions as unknown[]) : [];
    const reponses = masques
      .map((m) => (m && typeof m === "object" ? (m as { answer?: unknown }).answer : undefined))
      .filter((a): a is string => typeof a === "string" && a.trim() !== "")
      .map((a) => a.trim());
    if (reponses.length > 0) return { texte: reponses.join(" · ") };
    return { zones: lireOcclusion(fields)?.occlusions.length ?? masques.length };
  }
  const premier = [f.text, f.front, f.back].find((v): v is string => typeof v === "string" && texteBrut(v) !== "") ?? "";
  const texte = texteBrut(type === "cloze" ? texteSansTrous(premier) : premier);
  return { texte: texte === "" ? "—" : texte };
}

/**
 * The selection after a click on a row's box. A plain click toggles the row;
 * a Shift+click with a loaded anchor gives every row between them the
 * opposite of the clicked row's state.
 */
export function selectionApresClic(
  ids: readonly string[],
  selection: ReadonlySet<string>,
  ancre: string | null,
  cible: string,
  shift: boolean,
): Set<string> {
  const apres = new Set(selection);
  const etat = !selection.has(cible);
  const i = ids.indexOf(cible);
  const j = ancre === null ? -1 : ids.indexOf(ancre);
  if (shift && i >= 0 && j >= 0 && i !== j) {
    for (let k = Math.min(i, j); k <= Math.max(i, j); k++) {
      if (etat) apres.add(ids[k]);
      else apres.delete(ids[k]);
    }
  } else if (etat) apres.add(cible);
  else apres.delete(cible);
  return apres;
}

/** The row paused or resumed at once: every card paused, or none. */
export function ligneEnPause(rows: readonly NoteSummary[], id: string, pause: boolean): NoteSummary[] {
  return rows.map((r) => (r.id === id ? { ...r, suspendedCount: pause ? r.cardCount : 0 } : r));
}

/** The selected row once some rows leave: kept when it stays, else the first remaining one. */
export function choixApresRetrait(rows: readonly NoteSummary[], retires: ReadonlySet<string>, choisi: string | null): string | null {
  const restants = rows.filter((r) => !retires.has(r.id));
  if (choisi !== null && restants.some((r) => r.id === choisi)) return choisi;
  return restants[0]?.id ?? null;
}

/** The row below or above the selection, clamped; the first row when none is selected. */
export function ligneVoisine(ids: readonly string[], choisi: string | null, sens: 1 | -1): string | null {
  if (ids.length === 0) return null;
  const i = choisi === null ? -1 : ids.indexOf(choisi);
  if (i < 0) return ids[0];
  return ids[Math.max(0, Math.min(ids.length - 1, i + sens))];
}

/**
 * The rows to draw for a list of rows `hauteur` px high scrolled to `haut`
 * and showing `vue` px: those in view and `marge` more on each side. The end
 * is not cut to the rows loaded, so that a scroll within a row changes nothing.
 */
export function plageEnVue(haut: number, vue: number, hauteur: number, marge: number): { debut: number; fin: number } {
  return plagePasFixe(Infinity, hauteur, haut - marge * hauteur, haut + vue + marge * hauteur);
}

/** Where the list scrolls for row `rang` to be fully in view: where it stands when it already is, else the nearest edge. */
export function hautPourMontrer(rang: number, haut: number, vue: number, hauteur: number): number {
  const dessus = rang * hauteur;
  if (dessus < haut) return dessus;
  if (dessus + hauteur > haut + vue) return dessus + hauteur - vue;
  return haut;
}
