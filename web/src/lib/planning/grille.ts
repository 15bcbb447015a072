// The geometry of the day and week grid: where an instant is drawn, what a
// pointer position means, how gestures snap and stop, and how overlapping
// items share a column. Positions come from each instant's local clock time
// (its hours and minutes), never from the time elapsed since midnight, so
// that 10:00 sits on the 10:00 line on the days the clock changes too.
import { jourLocal, lireJour } from "../jours";

export const PX_PAR_HEURE = 48;
export const GOUTTIERE_PX = 60;
export const PAS_MIN = 15;
export const MINUTES_JOUR = 1440;
export const DUREE_CREEE_MIN = 60;
export const DUREE_CREEE_SEUIL = 30;
export const DUREE_MIN = 15;
export const HAUTEUR_MIN_EVENEMENT_PX = 20;
export const HAUTEUR_MIN_SEANCE_PX = 26;
/** Every item counts at least this long when items share a column: a plan item's 26 px, at least 15 minutes. */
export const DUREE_CHEVAUCHEMENT_MIN = Math.max(DUREE_MIN, Math.round((HAUTEUR_MIN_SEANCE_PX / PX_PAR_HEURE) * 60));
export const DEFILEMENT_PAR_DEFAUT_MIN = 8 * 60;
export const APPUI_LONG_MS = 380;
export const SEUIL_APPUI_PX = 8;
export const SEUIL_GLISSER_PX = 3;

export const pxDeMinutes = (m: number) => (m / 60) * PX_PAR_HEURE;
export const minutesDePx = (px: number) => (px / PX_PAR_HEURE) * 60;
const borner = (v: number, bas: number, haut: number) => Math.min(haut, Math.max(bas, v));

/** The local clock time of an instant, in minutes. */
export function minutesLocales(ms: number): number {
  const d = new Date(ms);
  return d.getHours() * 60 + d.getMinutes();
}

/** The instant of a Day at a clock time; 1440 is the next local midnight. */
export function instantDuJour(jour: string, minutes: number): Date {
  const j = lireJour(jour);
  if (!j) return new Date(Number.NaN);
  if (minutes >= MINUTES_JOUR) return new Date(j.an, j.mois - 1, j.jour + 1);
  return new Date(j.an, j.mois - 1, j.jour, Math.floor(minutes / 60), minutes % 60);
}

export function hhmm(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return `${String(h).padStart(2, "0")}:${String(m).padStart(2, "0")}`;
}

/** HH:MM read back as minutes, or null. */
export function lireHhmm(t: string): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(t.trim());
  if (!m) return null;
  const h = Number(m[1]);
  const mi = Number(m[2]);
  return h < 24 && mi < 60 ? h * 60 + mi : null;
}

/** Pointer to minutes: down to a quarter when a gesture starts, to the nearest quarter while it moves. */
export function minutesDuPointeur(yDansGrille: number, arrondi: "bas" | "proche"): number {
  const brut = minutesDePx(yDansGrille) / PAS_MIN;
  return borner((arrondi === "bas" ? Math.floor(brut) : Math.round(brut)) * PAS_MIN, 0, MINUTES_JOUR);
}

/** A finished selection: its two ends in order; under 30 minutes it becomes one hour from its start. */
export function finirSelection(a: number, b: number): { debut: number; fin: number } {
  const debut = Math.min(a, b);
  const fin = Math.max(a, b);
  return fin - debut < DUREE_CREEE_SEUIL ? { debut, fin: Math.min(debut + DUREE_CREEE_MIN, MINUTES_JOUR) } : { debut, fin };
}

/** The hover ghost: one hour from the quarter under the pointer, starting at 23:00 at the latest. */
export function fantome(minutesBas: number): { debut: number; fin: number } {
  const debut = Math.min(minutesBas, MINUTES_JOUR - DUREE_CREEE_MIN);
  return { debut, fin: debut + DUREE_CREEE_MIN };
}

export type ModeGlisser = "deplacer" | "haut" | "bas";

/** Where a dragged event lands after a vertical move of `decalage` minutes (snapped to a quarter). */
export function glisserEvenement(mode: ModeGlisser, debut: number, fin: number, decalage: number): { debut: number; fin: number } {
  const d = Math.round(decalage / PAS_MIN) * PAS_MIN;
  if (mode === "deplacer") {
    const duree = fin - debut;
    const nouveau = borner(debut + d, 0, MINUTES_JOUR - duree);
    return { debut: nouveau, fin: nouveau + duree };
  }
  if (mode === "bas") return { debut, fin: borner(fin + d, debut + DUREE_MIN, MINUTES_JOUR) };
  return { debut: borner(debut + d, 0, fin - DUREE_MIN), fin };
}

/** The start of a dragged plan item: pointer minus grab offset, on a quarter, the item kept inside the day. */
export function debutDeSeanceGlissee(minutesPointeur: number, prise: number, duree: number): number {
  const brut = Math.round((minutesPointeur - prise) / PAS_MIN) * PAS_MIN;
  return borner(brut, 0, MINUTES_JOUR - Math.min(duree, MINUTES_JOUR));
}

export interface PlaceDansJour {
  debut: number;
  fin: number;
}

/**
 * Where a timed event is drawn on its start's Day: from its start's clock
 * time to its end's, an end on a later day counting as midnight, and an end
 * before the start (or unreadable) drawn 15 minutes long.
 */
export function placeDEvenement(debutMs: number, finMs: number | null): PlaceDansJour {
  const debut = minutesLocales(debutMs);
  let fin: number;
  if (finMs === null || finMs < debutMs) fin = debut + DUREE_MIN;
  else if (jourLocal(finMs) > jourLocal(debutMs)) fin = MINUTES_JOUR;
  else fin = minutesLocales(finMs);
  return { debut, fin: Math.min(MINUTES_JOUR, Math.max(fin, debut + DUREE_MIN)) };
}

export interface ItemChevauchement {
  id: string;
  /** Start and end instants, in ms. */
  debutMs: number;
  finMs: number;
}

const MS_MINUTE = 60_000;

/**
 * Side-by-side layout of one column: items sorted by start then end fall
 * into clusters that overlap (each counting at least 33 minutes from its
 * start); in a cluster an item takes the first column free at its start,
 * else a new one, and all share the cluster's number of columns.
 */
export function colonnesDeChevauchement(items: readonly ItemChevauchement[]): Map<string, { colonne: number; colonnes: number }> {
  const tries = items
    .map((it) => ({ id: it.id, debut: it.debutMs, fin: Math.max(it.finMs, it.debutMs + DUREE_CHEVAUCHEMENT_MIN * MS_MINUTE) }))
    .sort((a, b) => a.debut - b.debut || a.fin - b.fin);
  const res = new Map<string, { colonne: number; colonnes: number }>();
  let grappe: { id: string; colonne: number }[] = [];
  let finsColonnes: number[] = [];
  let finGrappe = -Infinity;
  const clore = () => {
    for (const g of grappe) res.set(g.id, { colonne: g.colonne, colonnes: finsColonnes.length });
    grappe = [];
    finsColonnes = [];
  };
  for (const it of tries) {
    if (it.debut >= finGrappe) clore();
    let c = finsColonnes.findIndex((f) => f <= it.debut);
    if (c < 0) c = finsColonnes.push(0) - 1;
    finsColonnes[c] = it.fin;
    grappe.push({ id: it.id, colonne: c });
    finGrappe = grappe.length === 1 ? it.fin : Math.max(finGrappe, it.fin);
  }
  clore();
  return res;
}

/** "GMT+01", "GMT+05:30", "GMT-03", "GMT+00": the local offset at that date. */
export function libelleFuseau(d: Date): string {
  const decalage = -d.getTimezoneOffset();
  const signe = decalage < 0 ? "-" : "+";
  const a = Math.abs(decalage);
  const h = String(Math.floor(a / 60)).padStart(2, "0");
  const m = a % 60;
  return `GMT${signe}${h}${m === 0 ? "" : `:${String(m).padStart(2, "0")}`}`;
}

/**
 * The opening scroll in px: the earliest timed start half an hour below the
 * top; else, on a shown today, the current time at 35 % of the height; else 08:00.
 */
export function defilementInitial(debuts: readonly number[], maintenantSiMontre: number | null, hauteurVisible: number): number {
  if (debuts.length > 0) return Math.max(0, pxDeMinutes(Math.min(...debuts) - 30));
  if (maintenantSiMontre !== null) return Math.max(0, pxDeMinutes(maintenantSiMontre) - hauteurVisible * 0.35);
  return pxDeMinutes(DEFILEMENT_PAR_DEFAUT_MIN);
}
