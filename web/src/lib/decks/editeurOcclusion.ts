// The occlusion editor's rules that need no screen: the outline of a drawing
// kept to the picture, the masks' cards and groups, undo and redo, and the
// stored mode.
import { lireStockage } from "../stockage";
import { groupesDeMasques, idDeMasque, type ModeOcclusion, type OcclusionMask } from "./occlusion";

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The rectangle between the start and the current point, in fractions of the picture. */
export function rectangleEntre(a: { x: number; y: number }, b: { x: number; y: number }): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

const borne = (v: number) => Math.min(1, Math.max(0, v));

/**
 * The outline kept to the picture (0 to 1 on each side). A mask reaching past
 * the picture would be stored with a negative position or a size above 1,
 * which other programs read as pixels.
 */
export function rectangleDansImage(r: Rect): Rect {
  const x1 = borne(r.x);
  const y1 = borne(r.y);
  const x2 = borne(r.x + r.w);
  const y2 = borne(r.y + r.h);
  return { x: x1, y: y1, w: Math.max(0, x2 - x1), h: Math.max(0, y2 - y1) };
}

export const TAILLE_MIN = 0.01;

/** The mask a released outline adds, or null when it is too small once kept to the picture. */
export function masqueDuTrace(r: Rect, mode: ModeOcclusion, groupe: number, id = idDeMasque()): OcclusionMask | null {
  const dans = rectangleDansImage(r);
  if (dans.w < TAILLE_MIN || dans.h < TAILLE_MIN) return null;
  return mode === "group" ? { id, ...dans, g: groupe } : { id, ...dans };
}

/** How many cards the masks make: one per distinct group in group mode, else one per mask. */
export function nombreDeCartes(masques: readonly OcclusionMask[], mode: ModeOcclusion): number {
  return mode === "group" ? groupesDeMasques(masques).length : masques.length;
}

/** The groups offered: every positive group of the masks and the current one, in increasing order. */
export function groupesDisponibles(masques: readonly OcclusionMask[], courant: number): number[] {
  const s = new Set<number>([courant]);
  for (const m of masques) if (typeof m.g === "number" && m.g > 0) s.add(m.g);
  return [...s].sort((a, b) => a - b);
}

/** The group number a field's text gives: at least 1, a fraction rounded down, anything else 1. */
export function lireNumeroDeGroupe(texte: string): number {
  const n = Math.floor(Number(texte));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

// ---- undo and redo ----

export interface Historique {
  masques: OcclusionMask[];
  refaire: OcclusionMask[];
}

export type Geste = { genre: "ajouter"; masque: OcclusionMask } | { genre: "supprimer"; id: string } | { genre: "annuler" } | { genre: "retablir" };

export function appliquerGeste(h: Historique, g: Geste): Historique {
  switch (g.genre) {
    case "ajouter":
      return { masques: [...h.masques, g.masque], refaire: [] };
    case "supprimer":
      return { masques: h.masques.filter((m) => m.id !== g.id), refaire: [] };
    case "annuler": {
      if (h.masques.length === 0) return h;
      return { masques: h.masques.slice(0, -1), refaire: [...h.refaire, h.masques[h.masques.length - 1]] };
    }
    case "retablir": {
      if (h.refaire.length === 0) return h;
      return { masques: [...h.masques, h.refaire[h.refaire.length - 1]], refaire: h.refaire.slice(0, -1) };
    }
  }
}

export const CLE_MODE_OCC = "tressin.occMode";

export function lireModeOcc(brut: string | null = lireStockage(CLE_MODE_OCC)): ModeOcclusion {
  return brut === "hideOne" || brut === "group" || brut === "hideAll" ? brut : "hideAll";
}
