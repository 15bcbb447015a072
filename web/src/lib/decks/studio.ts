// The card workshop's rules that need no screen: the return path, the stored
// preferences read only when in range, the swap of the panes, the capture
// rectangle's thresholds and the searches of its pickers.
import { lireStockage } from "../stockage";

export type TypeStudio = "cloze" | "basic" | "basic_reversed" | "basic_typein" | "image_occlusion";
export const TYPES_STUDIO: readonly TypeStudio[] = ["cloze", "basic", "basic_reversed", "basic_typein", "image_occlusion"];

export const CLES_STUDIO = {
  type: "tressin.studioType",
  deck: "tressin.studioDeck",
  split: "tressin.studioSplit",
  swap: "tressin.studioSwap",
  zoomCartes: "tressin.studioZoomCartes",
  annotations: "tressin.studioAnnotations",
} as const;

export const SPLIT_MIN = 0.3;
export const SPLIT_MAX = 0.85;
export const SPLIT_DEFAUT = 0.62;
export const ZOOM_CARTES_MIN = 0.7;
export const ZOOM_CARTES_MAX = 2;
export const ZOOM_POLY_MIN = 0.5;
export const ZOOM_POLY_MAX = 3;
export const PAS_ZOOM = 0.15;
export const LARGEUR_RENDU = 1600;
export const MARGE_RENDU = 800;
export const SEUIL_LONG_CHOIX = 8;

/** The path to return to: only a path of this application ("/…", never "//…"). */
export function lireRetour(retour: string | null | undefined): string {
  return typeof retour === "string" && retour.startsWith("/") && !retour.startsWith("//") ? retour : "/flashcards";
}

/** A stored number, kept only when readable and within [min, max]; else the default. */
export function nombreStocke(brut: string | null, min: number, max: number, defaut: number): number {
  if (brut === null || brut.trim() === "") return defaut;
  const n = Number(brut);
  return Number.isFinite(n) && n >= min && n <= max ? n : defaut;
}

export function lireTypeStudio(brut: string | null = lireStockage(CLES_STUDIO.type)): TypeStudio {
  return TYPES_STUDIO.includes(brut as TypeStudio) ? (brut as TypeStudio) : "cloze";
}

export const borner = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));

/** The split after the panes swap: the document keeps its width. */
export const splitEchange = (split: number) => borner(1 - split, SPLIT_MIN, SPLIT_MAX);

/** One zoom step within the limits, kept to two decimals so that repeated steps land on round values. */
export const zoomPas = (z: number, sens: 1 | -1, min: number, max: number) =>
  borner(Math.round((z + sens * PAS_ZOOM) * 100) / 100, min, max);

export interface RectPixels {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * The canvas region a screen rectangle captures: null below 8 by 8 screen
 * pixels, or below 4 by 4 pixels of the drawn canvas.
 */
export function regionDeCapture(
  ecran: RectPixels,
  affiche: { w: number; h: number },
  canvas: { w: number; h: number },
): RectPixels | null {
  if (ecran.w < 8 || ecran.h < 8 || affiche.w <= 0 || affiche.h <= 0) return null;
  const rx = canvas.w / affiche.w;
  const ry = canvas.h / affiche.h;
  const x = Math.round(ecran.x * rx);
  const y = Math.round(ecran.y * ry);
  const w = Math.round(ecran.w * rx);
  const h = Math.round(ecran.h * ry);
  if (w < 4 || h < 4) return null;
  return { x, y, w, h };
}

/** Every word of the query, lower-cased, found in the text: the pickers' search. */
export function correspond(requete: string, texte: string): boolean {
  const mots = requete.toLowerCase().split(/\s+/).filter(Boolean);
  const t = texte.toLowerCase();
  return mots.every((m) => t.includes(m));
}

/** The kind a file from the computer is shown as. */
export function genreDuFichier(f: { type: string; name: string }): "pdf" | "image" {
  return f.type === "application/pdf" || f.name.toLowerCase().endsWith(".pdf") ? "pdf" : "image";
}

/** The identifier of a file from the computer: it names no document of the vault. */
export const idDuFichier = (f: { name: string; size: number; lastModified: number }) =>
  `ordinateur:${f.name}:${f.size}:${f.lastModified}`;
