// Image occlusion notes: masks over a picture, each hiding one answer.
// Positions are fractions of the picture's natural size, so masks follow the
// picture whatever size it is drawn at.
import { champsDe } from "./faces";

export type ModeOcclusion = "hideAll" | "hideOne" | "group";

export interface OcclusionMask {
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
  answer?: string;
  hint?: string;
  g?: number;
}

export interface Occlusion {
  imageKey: string;
  mode: ModeOcclusion;
  occlusions: OcclusionMask[];
  extra: string;
}

export const COULEURS_DE_GROUPE = ["#DC2626", "#15803D", "#1D4ED8", "#B45309", "#7E22CE"] as const;

const CLES_DU_MASQUE = ["id", "x", "y", "w", "h", "answer", "hint", "g"] as const;

function masqueLisible(m: unknown): m is OcclusionMask {
  if (m === null || typeof m !== "object") return false;
  const r = m as Record<string, unknown>;
  return (["x", "y", "w", "h"] as const).every((k) => typeof r[k] === "number" && Number.isFinite(r[k]));
}

/**
 * The occlusion stored in a note's fields, or null when it cannot be drawn:
 * no picture key, no mask, or a mask without a finite position and size.
 */
export function lireOcclusion(fields: unknown): Occlusion | null {
  const f = champsDe(fields);
  const imageKey = f.imageKey;
  const occlusions = f.occlusions;
  if (typeof imageKey !== "string" || imageKey === "") return null;
  if (!Array.isArray(occlusions) || occlusions.length === 0 || !occlusions.every(masqueLisible)) return null;
  const mode: ModeOcclusion = f.mode === "hideOne" || f.mode === "group" ? f.mode : "hideAll";
  return { imageKey, mode, occlusions, extra: typeof f.extra === "string" ? f.extra : "" };
}

/** A mask's group: its own positive `g`, else a group of its own numbered -(position + 1). */
export function groupeDuMasque(masque: { g?: unknown } | null | undefined, position: number): number {
  const g = masque?.g;
  return typeof g === "number" && g > 0 ? g : -(position + 1);
}

/** The distinct groups of the masks, in order of first appearance: one card each in mode "group". */
export function groupesDeMasques(masques: readonly ({ g?: unknown } | null | undefined)[]): number[] {
  return [...new Set(masques.map((m, i) => groupeDuMasque(m, i)))];
}

/** The colour of a group; none for a mask that belongs to no group. */
export function couleurDeGroupe(groupe: number): string | undefined {
  if (!(groupe > 0) || !Number.isFinite(groupe)) return undefined;
  return COULEURS_DE_GROUPE[(Math.floor(groupe) - 1) % COULEURS_DE_GROUPE.length];
}

/** The mask as it is stored: its own keys only, whatever the editor attached to it. */
export function nettoyerMasque(masque: OcclusionMask): OcclusionMask {
  const r = masque as unknown as Record<string, unknown>;
  const propre: Record<string, unknown> = {};
  for (const k of CLES_DU_MASQUE) if (r[k] !== undefined) propre[k] = r[k];
  return propre as unknown as OcclusionMask;
}

/** A new mask id: seven base-36 characters. */
export function idDeMasque(): string {
  return Math.floor(Math.random() * 36 ** 7)
    .toString(36)
    .padStart(7, "0");
}

/** Where a mask stands in its frame, in percentages of the frame. */
export function styleDeMasque(m: Pick<OcclusionMask, "x" | "y" | "w" | "h">): {
  left: string;
  top: string;
  width: string;
  height: string;
} {
  return { left: `${m.x * 100}%`, top: `${m.y * 100}%`, width: `${m.w * 100}%`, height: `${m.h * 100}%` };
}

// ---- framing of the picture ----

export const ZOOM_MIN = 1;
export const ZOOM_MAX = 6;
/** Factor of one step of the wheel (with Ctrl or Cmd held). */
export const PAS_MOLETTE = 1.12;
/** Factor of one press of the zoom buttons. */
export const PAS_BOUTON = 1.25;

/** The zoom kept between its limits; an unreadable value reads as no zoom. */
export function borneZoom(z: number): number {
  if (!Number.isFinite(z)) return ZOOM_MIN;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
}

/** The zoom after one wheel step: in when the wheel moves up, out otherwise. */
export function zoomApresMolette(zoom: number, deltaY: number): number {
  return borneZoom(deltaY < 0 ? zoom * PAS_MOLETTE : zoom / PAS_MOLETTE);
}

export interface Taille {
  w: number;
  h: number;
}

/** The frame of the picture: fitted into its box, then zoomed; none until both sizes are known. */
export function tailleDuCadre(naturelle: Taille | null, boite: Taille | null, zoom: number): Taille | null {
  if (!naturelle || !boite || !(naturelle.w > 0) || !(naturelle.h > 0) || !(boite.w > 0) || !(boite.h > 0)) return null;
  const echelle = Math.min(boite.w / naturelle.w, boite.h / naturelle.h);
  return { w: Math.floor(naturelle.w * echelle * zoom), h: Math.floor(naturelle.h * echelle * zoom) };
}

/** What one card of an occlusion note tests: a group in mode "group", else one mask (possibly none). */
export function masquesTestes(occ: Occlusion, index: number): boolean[] {
  const groupe = groupeTeste(occ, index);
  return occ.occlusions.map((m, i) => (groupe !== undefined ? groupeDuMasque(m, i) === groupe : i === index));
}

/** The group a card of mode "group" tests, when the index names one. */
export function groupeTeste(occ: Occlusion, index: number): number | undefined {
  return occ.mode === "group" ? groupesDeMasques(occ.occlusions)[index] : undefined;
}
