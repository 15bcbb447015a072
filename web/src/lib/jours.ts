// Instants and local calendar days, which the study engine, the planning and the store count in.
//
// Stored times are ISO 8601 texts; a "day" is the device's local calendar
// date written YYYY-MM-DD. Day arithmetic goes through the date's number on
// the calendar (its UTC midnight), never through 24-hour steps, so that a
// daylight-saving change never shifts a day.
import { instantIso, texteIso } from "./iso";

export const MS_PAR_JOUR = 86_400_000;

/** Milliseconds of a stored time (ISO text, Date or number), or null. */
export function lireInstant(v: unknown): number | null {
  let t: number;
  if (typeof v === "string") t = instantIso(v);
  else if (v instanceof Date) t = v.getTime();
  else if (typeof v === "number") t = v;
  else return null;
  return Number.isFinite(t) ? t : null;
}

export function versMs(t: Date | number): number {
  return typeof t === "number" ? t : t.getTime();
}

export function iso(t: Date | number): string {
  return texteIso(versMs(t));
}

function deux(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

/** The local calendar day of an instant (today by default), as YYYY-MM-DD. */
export function jourLocal(t: Date | number = Date.now()): string {
  const d = new Date(versMs(t));
  const an = d.getFullYear();
  const a = an >= 0 && an < 10000 ? String(an).padStart(4, "0") : String(an);
  return `${a}-${deux(d.getMonth() + 1)}-${deux(d.getDate())}`;
}

// Local days remembered by quarter hour of UTC time, for reading a whole
// review log: every time zone's offset is a whole number of quarter hours,
// so a local midnight never falls inside one, and years of reviews fall in
// far fewer quarters than there are reviews. A quarter that an old odd
// offset cuts is worked out per instant; a change of the device's time zone
// starts the memory afresh.
const QUART_MS = 900_000;
const joursDesQuarts = new Map<number, string>();
let zoneDesQuarts: string | undefined;
let zoneLueA = -Infinity;

/** jourLocal of an instant in milliseconds, remembered: for loops over many instants. */
export function jourLocalMemorise(t: number): string {
  const maintenant = Date.now();
  if (maintenant - zoneLueA > 1000) {
    zoneLueA = maintenant;
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    if (zone !== zoneDesQuarts) {
      zoneDesQuarts = zone;
      joursDesQuarts.clear();
    }
  }
  const q = Math.floor(t / QUART_MS);
  let j = joursDesQuarts.get(q);
  if (j === undefined) {
    j = jourLocal(q * QUART_MS);
    if (j !== jourLocal(q * QUART_MS + QUART_MS - 1)) return jourLocal(t);
    if (joursDesQuarts.size > 200_000) joursDesQuarts.clear();
    joursDesQuarts.set(q, j);
  }
  return j;
}

/** Local midnight at the start of the instant's day, in milliseconds. */
export function minuitLocal(t: Date | number): number {
  const d = new Date(versMs(t));
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** Number of the instant's local date on the calendar (days since 1970-01-01). */
function numeroLocal(t: Date | number): number {
  const d = new Date(versMs(t));
  return Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / MS_PAR_JOUR;
}

/** Local calendar days from the day of `a` to the day of `b` (negative when b is earlier). */
export function joursLocauxEntre(a: Date | number, b: Date | number): number {
  return numeroLocal(b) - numeroLocal(a);
}

export interface Jour {
  an: number;
  mois: number; // 1..12
  jour: number;
}

/**
 * Reads a day written YYYY-MM-DD (only its first ten characters count);
 * null when it is not a real calendar date ("2025-02-30" included).
 */
export function lireJour(v: unknown): Jour | null {
  if (typeof v !== "string") return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(v.slice(0, 10));
  if (!m) return null;
  const an = Number(m[1]);
  const mois = Number(m[2]);
  const jour = Number(m[3]);
  const d = new Date(Date.UTC(an, mois - 1, jour));
  if (d.getUTCFullYear() !== an || d.getUTCMonth() !== mois - 1 || d.getUTCDate() !== jour) return null;
  return { an, mois, jour };
}

/** Local calendar days from the day of `t` to the given day. */
export function joursJusquAuJour(t: Date | number, jour: Jour): number {
  return Date.UTC(jour.an, jour.mois - 1, jour.jour) / MS_PAR_JOUR - numeroLocal(t);
}

/** The local time `heure`:00 on the day `decalage` days after the day of `t`. */
export function heureLocaleDuJour(t: Date | number, decalage: number, heure: number): number {
  const d = new Date(versMs(t));
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + decalage, heure, 0, 0, 0).getTime();
}

/** The last millisecond of the given day in local time. */
export function finDuJourLocal(jour: Jour): number {
  return new Date(jour.an, jour.mois - 1, jour.jour + 1).getTime() - 1;
}

/** Rounds to the nearest integer, halves up. */
export function arrondi(n: number): number {
  return Math.floor(n + 0.5);
}

// ---- days of the J-method ----
//
// Distances between days are calendar distances: each day is placed at 12:00
// UTC and moved by whole days there, so neither the zone nor a change of
// daylight-saving time can move a result.

// Day texts and their numbers on the calendar, remembered: the J-method
// computes with the same few hundred days over and over, and reading a day
// and writing one back are the costly parts. Bounded, in case a page runs
// for very long.
const numeros = new Map<string, number>();
const textes = new Map<number, string>();
const MEMOIRE_JOURS = 20_000;

/** Days since 1970-01-01 of a day text (its first ten characters); NaN when it is no real day. */
function numeroDuJour(jour: string): number {
  let n = numeros.get(jour);
  if (n === undefined) {
    const j = lireJour(jour);
    n = j === null ? Number.NaN : Date.UTC(j.an, j.mois - 1, j.jour) / MS_PAR_JOUR;
    if (numeros.size >= MEMOIRE_JOURS) numeros.clear();
    numeros.set(jour, n);
  }
  return n;
}

function jourDuNumero(n: number): string {
  let t = textes.get(n);
  if (t === undefined) {
    t = new Date(n * MS_PAR_JOUR + MS_PAR_JOUR / 2).toISOString().slice(0, 10);
    if (textes.size >= MEMOIRE_JOURS) textes.clear();
    textes.set(n, t);
  }
  return t;
}

/** Whether the text's first ten characters are a real calendar day. */
export function estJour(v: unknown): v is string {
  return typeof v === "string" && Number.isFinite(numeroDuJour(v));
}

const joursDesInstants = new Map<string, string>();

/** The local day of an ISO instant, or its first ten characters when it cannot be read. */
export function jourDeLInstant(v: string): string {
  let j = joursDesInstants.get(v);
  if (j === undefined) {
    const t = lireInstant(v);
    j = t === null ? String(v).slice(0, 10) : jourLocal(t);
    if (joursDesInstants.size >= MEMOIRE_JOURS) joursDesInstants.clear();
    joursDesInstants.set(v, j);
  }
  return j;
}

/** The day `n` calendar days after `jour` (before it when n is negative). */
export function ajouterJours(jour: string, n: number): string {
  const d = numeroDuJour(jour);
  return Number.isFinite(d) ? jourDuNumero(d + Math.trunc(n)) : jour;
}

/** Whole calendar days from `a` to `b` (negative when b is earlier); NaN when either is unreadable. */
export function joursEntre(a: string, b: string): number {
  return Math.round(numeroDuJour(b) - numeroDuJour(a));
}

/** Local noon of a day, as a Date (for display). */
export function midiLocal(jour: string): Date {
  const j = lireJour(jour);
  return j === null ? new Date(Number.NaN) : new Date(j.an, j.mois - 1, j.jour, 12);
}
