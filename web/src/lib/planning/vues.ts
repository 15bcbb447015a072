// The Planning page's rules that need no screen: which page shows, the span
// of days of each view, moving the cursor, the toolbar's titles, colours
// and their contrast text, the order of a month cell and the stored
// preferences. Spans are built from local calendar fields (new Date(y, m, d))
// so that a week is seven calendar days whatever the clock changes do.
import { pluriel, traduire } from "../i18n";
import { ajouterJours, jourLocal, lireInstant } from "../jours";
import type { CalendarEventView, EventTypeEntry } from "../localdb/lecture";
import { COULEUR_EXAMEN, COULEUR_SANS_TYPE } from "./importCalendrier";
import type { SeancePlan } from "./seances";

export type VuePlanning = "day" | "week" | "month" | "year";
export type PagePlanning = "officiel" | "j";

export const VUES_PLANNING: readonly { vue: VuePlanning; nom: string; fr: string; en: string }[] = [
  { vue: "day", nom: "Jour", fr: "J", en: "D" },
  { vue: "week", nom: "Semaine", fr: "S", en: "W" },
  { vue: "month", nom: "Mois", fr: "M", en: "M" },
  { vue: "year", nom: "Année", fr: "A", en: "Y" },
];

export const CLE_EXAMEN = "__exam__";
export const CLE_METHODE_J = "__methode_j__";
export const CLE_TYPES_MASQUES = "tressin.planning.hiddenTypes";
export const CLE_J_PAGE_MIGRE = "verolune.planning.jPageMigre";
export const CLE_PAGE = "verolune.planning.page";
export const COULEUR_J = "#8e24aa";
export const ELEMENTS_PAR_CELLULE = 4;

/** On the J module alone the J page; without the J module the official one; with both, the stored choice. */
export function pageEffective(stockee: PagePlanning, planningActif: boolean, jActif: boolean): PagePlanning {
  if (!jActif) return "officiel";
  return planningActif ? stockee : "j";
}

// ---- spans ----

export interface Plage {
  debut: Date;
  /** Excluded. */
  fin: Date;
}

const lundiDe = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate() - ((d.getDay() + 6) % 7));

/** Monday 00:00 of the week that holds the 1st of the date's month. */
export function debutGrilleMois(d: Date): Date {
  return lundiDe(new Date(d.getFullYear(), d.getMonth(), 1));
}

export function plageDeVue(vue: VuePlanning, curseur: Date): Plage {
  const a = curseur.getFullYear();
  const m = curseur.getMonth();
  const j = curseur.getDate();
  switch (vue) {
    case "day":
      return { debut: new Date(a, m, j), fin: new Date(a, m, j + 1) };
    case "week": {
      const l = lundiDe(curseur);
      return { debut: l, fin: new Date(l.getFullYear(), l.getMonth(), l.getDate() + 7) };
    }
    case "month": {
      const l = debutGrilleMois(curseur);
      return { debut: l, fin: new Date(l.getFullYear(), l.getMonth(), l.getDate() + 42) };
    }
    case "year":
      return { debut: new Date(a, 0, 1), fin: new Date(a + 1, 0, 1) };
  }
}

/** The Days of a span, first to last. */
export function joursDeLaPlage(p: Plage): string[] {
  const premier = jourLocal(p.debut);
  const dernier = jourLocal(p.fin.getTime() - 1);
  const jours: string[] = [];
  for (let d = premier; d <= dernier && jours.length < 400; d = ajouterJours(d, 1)) jours.push(d);
  return jours;
}

/** The bounds handed to the event list, which keeps both ends: the excluded end is the last millisecond before it. */
export function bornesDeLecture(p: Plage): [string, string] {
  return [p.debut.toISOString(), new Date(p.fin.getTime() - 1).toISOString()];
}

export function deplacerCurseur(vue: VuePlanning, curseur: Date, sens: 1 | -1): Date {
  const a = curseur.getFullYear();
  const m = curseur.getMonth();
  const c = curseur;
  switch (vue) {
    case "day":
      return new Date(a, m, c.getDate() + sens, c.getHours(), c.getMinutes());
    case "week":
      return new Date(a, m, c.getDate() + 7 * sens, c.getHours(), c.getMinutes());
    case "month":
      return new Date(a, m + sens, 1);
    case "year":
      return new Date(a + sens, m, 1);
  }
}

// ---- titles ----

/** ISO 8601 week number: the week holding the year's first Thursday is week 1. */
export function semaineIso(d: Date): number {
  const t = new Date(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()));
  t.setUTCDate(t.getUTCDate() + 4 - (t.getUTCDay() || 7));
  return Math.ceil(((t.getTime() - Date.UTC(t.getUTCFullYear(), 0, 1)) / 86_400_000 + 1) / 7);
}

const majuscule = (s: string) => (s === "" ? s : s[0].toLocaleUpperCase() + s.slice(1));
const fmt = (locale: string, o: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(locale, o);

export function titreDeVue(vue: VuePlanning, curseur: Date, locale: string): { titre: string; sousTitre: string | null } {
  const moisLong = (d: Date) => fmt(locale, { month: "long" }).format(d);
  const moisCourt = (d: Date) => fmt(locale, { month: "short" }).format(d);
  const moisAn = (d: Date) => majuscule(fmt(locale, { month: "long", year: "numeric" }).format(d));
  if (vue === "day") return { titre: fmt(locale, { day: "numeric", month: "long", year: "numeric" }).format(curseur), sousTitre: null };
  if (vue === "month") return { titre: moisAn(curseur), sousTitre: null };
  if (vue === "year") return { titre: String(curseur.getFullYear()), sousTitre: null };
  const lundi = plageDeVue("week", curseur).debut;
  const dimanche = new Date(lundi.getFullYear(), lundi.getMonth(), lundi.getDate() + 6);
  const memeAn = lundi.getFullYear() === dimanche.getFullYear();
  const memeMois = memeAn && lundi.getMonth() === dimanche.getMonth();
  let titre: string;
  if (memeMois) titre = moisAn(lundi);
  else if (memeAn) titre = `${majuscule(moisLong(lundi))} – ${moisCourt(dimanche)} ${dimanche.getFullYear()}`;
  else titre = `${moisCourt(lundi)} ${lundi.getFullYear()} – ${moisCourt(dimanche)} ${dimanche.getFullYear()}`;
  const fin = memeMois ? String(dimanche.getDate()) : `${dimanche.getDate()} ${moisCourt(dimanche)}`;
  const sousTitre = traduire("Semaine {n} · du {debut} au {fin}", { n: semaineIso(lundi), debut: lundi.getDate(), fin });
  return { titre, sousTitre };
}

// ---- colours ----

/** Dark text on a light colour, white on a dark one. */
export function couleurDeTexte(couleur: string): string {
  let h = couleur.trim().replace(/^#/, "");
  if (/^[0-9a-f]{3}$/i.test(h)) h = h.replace(/./g, (c) => c + c);
  if (!/^[0-9a-f]{6}$/i.test(h)) return "#ffffff";
  const lin = (i: number) => {
    const c = parseInt(h.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const l = 0.2126 * lin(0) + 0.7152 * lin(2) + 0.0722 * lin(4);
  return l > 0.45 ? "#1d1d1f" : "#ffffff";
}

/** The key that hides an event: exams together, else its type when that type exists; none otherwise. */
export function cleDeFiltre(e: Pick<CalendarEventView, "isExam" | "typeId">, types: ReadonlyMap<string, unknown>): string | null {
  if (e.isExam) return CLE_EXAMEN;
  return e.typeId !== null && types.has(e.typeId) ? e.typeId : null;
}

export function couleurDEvenement(e: Pick<CalendarEventView, "isExam" | "typeId" | "color">, types: ReadonlyMap<string, EventTypeEntry>): string {
  if (e.isExam) return COULEUR_EXAMEN;
  const t = e.typeId !== null ? types.get(e.typeId) : undefined;
  return t?.color ?? (e.color || COULEUR_SANS_TYPE);
}

export interface EvenementVu extends CalendarEventView {
  couleurVue: string;
  /** Null when its start cannot be read: such an event is not drawn. */
  debutMs: number | null;
  finMs: number | null;
}

/** The loaded events minus the hidden ones, each with the colour it is drawn in. */
export function evenementsMontres(
  events: readonly CalendarEventView[],
  types: readonly EventTypeEntry[],
  masques: ReadonlySet<string>,
): EvenementVu[] {
  const parId = new Map(types.map((t) => [t.id, t]));
  const vus: EvenementVu[] = [];
  for (const e of events) {
    const cle = cleDeFiltre(e, parId);
    if (cle !== null && masques.has(cle)) continue;
    vus.push({ ...e, couleurVue: couleurDEvenement(e, parId), debutMs: lireInstant(e.startsAt), finMs: lireInstant(e.endsAt) });
  }
  return vus;
}

/** The plan items a page shows: J items only, and on the official page only when they are not hidden. */
export function seancesMontrees(
  seances: readonly SeancePlan[],
  page: PagePlanning,
  jActif: boolean,
  masques: ReadonlySet<string>,
): SeancePlan[] {
  if (page === "officiel" && (!jActif || masques.has(CLE_METHODE_J))) return [];
  return seances.filter((s) => s.genre === "j");
}

// ---- month cells ----

export type ElementCellule = { genre: "evenement"; evenement: EvenementVu } | { genre: "seance"; seance: SeancePlan };

/** A day's events and plan items, all-day events first, then by start, events before items on equal keys. */
export function elementsDuJour(jour: string, evenements: readonly EvenementVu[], seances: readonly SeancePlan[]): ElementCellule[] {
  const cle = (x: ElementCellule) => {
    if (x.genre === "seance") return x.seance.debut ?? 1440;
    const e = x.evenement;
    if (e.allDay) return -1;
    const d = new Date(e.debutMs ?? 0);
    return d.getHours() * 60 + d.getMinutes();
  };
  const liste: ElementCellule[] = [
    ...evenements.filter((e) => e.debutMs !== null && jourLocal(e.debutMs) === jour).map((evenement) => ({ genre: "evenement" as const, evenement })),
    ...seances.filter((s) => s.jour === jour).map((seance) => ({ genre: "seance" as const, seance })),
  ];
  return liste
    .map((x, i) => ({ x, i, k: cle(x) }))
    .sort((a, b) => a.k - b.k || (a.x.genre === b.x.genre ? 0 : a.x.genre === "evenement" ? -1 : 1) || a.i - b.i)
    .map((y) => y.x);
}

export function texteAutres(n: number): string {
  return pluriel(n, "{n} autre", "{n} autres");
}

// ---- stored preferences ----

/** The storage the page reads; tests hand a fake one. */
export interface Stockage {
  getItem(cle: string): string | null;
  setItem(cle: string, valeur: string): void;
}

function stockageDuNavigateur(): Stockage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export interface Preferences {
  page: PagePlanning;
  masques: Set<string>;
}

function lireMasques(brut: string | null): Set<string> {
  if (brut === null) return new Set();
  try {
    const v: unknown = JSON.parse(brut);
    return Array.isArray(v) ? new Set(v.filter((x): x is string => typeof x === "string")) : new Set();
  } catch {
    return new Set();
  }
}

/**
 * The stored page and hidden keys. The first visit on a device hides the J
 * items in the official views and records it; when storage cannot be read
 * they are hidden for this visit only and nothing is written.
 */
export function lirePreferences(stockage: Stockage | null = stockageDuNavigateur()): Preferences {
  try {
    if (!stockage) throw new Error("no storage");
    const page = stockage.getItem(CLE_PAGE) === "j" ? "j" : "officiel";
    const masques = lireMasques(stockage.getItem(CLE_TYPES_MASQUES));
    if (stockage.getItem(CLE_J_PAGE_MIGRE) === null) {
      masques.add(CLE_METHODE_J);
      ecrire(stockage, CLE_TYPES_MASQUES, JSON.stringify([...masques]));
      ecrire(stockage, CLE_J_PAGE_MIGRE, "1");
    }
    return { page, masques };
  } catch {
    return { page: "officiel", masques: new Set([CLE_METHODE_J]) };
  }
}

function ecrire(stockage: Stockage | null, cle: string, valeur: string): void {
  try {
    stockage?.setItem(cle, valeur);
  } catch {
    // A refused write only loses the preference.
  }
}

export function ecrirePage(page: PagePlanning, stockage: Stockage | null = stockageDuNavigateur()): void {
  ecrire(stockage, CLE_PAGE, page);
}

export function ecrireMasques(masques: ReadonlySet<string>, stockage: Stockage | null = stockageDuNavigateur()): void {
  ecrire(stockage, CLE_TYPES_MASQUES, JSON.stringify([...masques]));
}

// ---- keys ----

/** The view a key press selects, "today" for T, or null; presses with Cmd, Ctrl or Alt never count. */
export function actionDeTouche(
  e: { key: string; metaKey: boolean; ctrlKey: boolean; altKey: boolean },
  langue: "fr" | "en",
): VuePlanning | "today" | null {
  if (e.metaKey || e.ctrlKey || e.altKey || e.key.length !== 1) return null;
  const k = e.key.toUpperCase();
  const v = VUES_PLANNING.find((x) => (langue === "en" ? x.en : x.fr) === k);
  if (v) return v.vue;
  return k === "T" ? "today" : null;
}

/** Whether a key press comes from a place where the student types. */
export function cibleEditable(t: EventTarget | null): boolean {
  if (!(t instanceof HTMLElement)) return false;
  if (t.isContentEditable) return true;
  const tag = t.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || t.getAttribute("role") === "listbox";
}
