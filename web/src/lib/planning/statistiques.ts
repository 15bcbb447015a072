// The figures of the home page, from the review log and the cards: reviews
// and time per local day, rolling retention of cards already learnt, the
// streak of days worked, and how mature the card stock is.
import { estVivant, localDB, type Row } from "../localdb";
import { pluriel, traduire } from "../i18n";
import { lireInstant, jourLocal, jourLocalMemorise } from "../jours";

/** Days of interval from which a card counts as mature. */
export const JOURS_MATURITE = 21;
export const PERIODES_ANALYSE = [14, 30, 60] as const;
/** Seconds one due card takes, for the workload estimate. */
export const SECONDES_PAR_CARTE = 8;

export interface EntreeRevue {
  reviewedAt: string;
  rating: number;
  stateBefore: string;
  durationMs: number | null;
}

export interface BilanJour {
  jour: string;
  revues: number;
  minutes: number;
  connues: number;
  bonnes: number;
}

export interface TotauxRevues {
  revues: number;
  minutes: number;
  joursActifs: number;
  pic: number;
  parJourActif: number;
}

export interface Maturite {
  neuves: number;
  apprentissage: number;
  jeunes: number;
  mures: number;
  total: number;
}

export interface AnalyseRevues {
  serie: BilanJour[];
  bilan: TotauxRevues;
  streak: number;
  retention7: number | null;
  retention30: number | null;
  maturite: Maturite;
}

// How a review log row's fields read, for an entry or straight from the row.
const quandDe = (v: unknown): string => (typeof v === "string" ? v : "");
const noteDe = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const dureeDe = (d: unknown): number | null => (d === null || d === undefined ? null : typeof d === "number" ? d : 0);

export function entreeDeRevue(r: Row): EntreeRevue {
  return {
    reviewedAt: quandDe(r.reviewed_at),
    rating: noteDe(r.rating),
    stateBefore: quandDe(r.state_before),
    durationMs: dureeDe(r.duration_ms),
  };
}

/** The n local days ending today, oldest first, stepping by calendar day (never by 24 h). */
export function derniersJours(now: Date | number, n: number): string[] {
  const d = new Date(now);
  const jours: string[] = [];
  for (let i = n - 1; i >= 0; i--) jours.push(jourLocal(new Date(d.getFullYear(), d.getMonth(), d.getDate() - i, 12)));
  return jours;
}

/** The local day of a review, or null when its time does not read. */
function jourDeRevue(v: string): string | null {
  const t = v === "" ? null : lireInstant(v);
  return t === null ? null : jourLocalMemorise(t);
}

interface Cumul {
  revues: number;
  ms: number;
  connues: number;
  bonnes: number;
}

function cumuler(k: Cumul, rating: number, stateBefore: string, durationMs: number | null): void {
  k.revues++;
  if (durationMs !== null && Number.isFinite(durationMs) && durationMs > 0) k.ms += durationMs;
  if (stateBefore === "review") {
    k.connues++;
    if (rating >= 3) k.bonnes++;
  }
}

function bilansDe(cumuls: ReadonlyMap<string, Cumul>, jours: readonly string[]): BilanJour[] {
  return jours.map((jour) => {
    const k = cumuls.get(jour);
    return k
      ? { jour, revues: k.revues, minutes: Math.round(k.ms / 60_000), connues: k.connues, bonnes: k.bonnes }
      : { jour, revues: 0, minutes: 0, connues: 0, bonnes: 0 };
  });
}

export function revuesParJour(entrees: readonly EntreeRevue[], jours: readonly string[]): BilanJour[] {
  const voulus = new Set(jours);
  const cumuls = new Map<string, Cumul>();
  for (const e of entrees) {
    const jour = jourDeRevue(e.reviewedAt);
    if (jour === null || !voulus.has(jour)) continue;
    let k = cumuls.get(jour);
    if (!k) cumuls.set(jour, (k = { revues: 0, ms: 0, connues: 0, bonnes: 0 }));
    cumuler(k, e.rating, e.stateBefore, e.durationMs);
  }
  return bilansDe(cumuls, jours);
}

/** Per day, right answers over known cards summed over that day and the window − 1 before it within the series. */
export function retentionGlissante(serie: readonly BilanJour[], fenetre: number): (number | null)[] {
  return serie.map((_, i) => {
    let connues = 0;
    let bonnes = 0;
    for (let k = Math.max(0, i - fenetre + 1); k <= i; k++) {
      connues += serie[k].connues;
      bonnes += serie[k].bonnes;
    }
    return connues === 0 ? null : bonnes / connues;
  });
}

export function retentionSurFenetre(serie: readonly BilanJour[], fenetre: number): number | null {
  const r = retentionGlissante(serie, fenetre);
  return r.length === 0 ? null : r[r.length - 1];
}

export function totauxRevues(serie: readonly BilanJour[]): TotauxRevues {
  let revues = 0;
  let minutes = 0;
  let joursActifs = 0;
  let pic = 0;
  for (const b of serie) {
    revues += b.revues;
    minutes += b.minutes;
    if (b.revues > 0) joursActifs++;
    pic = Math.max(pic, b.revues);
  }
  return { revues, minutes, joursActifs, pic, parJourActif: joursActifs === 0 ? 0 : Math.round(revues / joursActifs) };
}

/** Consecutive days with a review, back from today, or from yesterday when today has none yet. */
export function serieDeJours(actifs: ReadonlySet<string>, now: Date | number): number {
  const d = new Date(now);
  const jour = (i: number) => jourLocal(new Date(d.getFullYear(), d.getMonth(), d.getDate() - i, 12));
  let i = actifs.has(jour(0)) ? 0 : 1;
  let n = 0;
  while (actifs.has(jour(i))) {
    n++;
    i++;
  }
  return n;
}

export function maturite(cartes: readonly Row[]): Maturite {
  const m: Maturite = { neuves: 0, apprentissage: 0, jeunes: 0, mures: 0, total: 0 };
  for (const c of cartes) {
    if (!estVivant(c)) continue;
    m.total++;
    const etat = c.state ?? "new";
    if (etat === "new") m.neuves++;
    else if (etat === "learning" || etat === "relearning") m.apprentissage++;
    else {
      const s = typeof c.scheduled_days === "number" && Number.isFinite(c.scheduled_days) ? c.scheduled_days : 0;
      if (s >= JOURS_MATURITE) m.mures++;
      else m.jeunes++;
    }
  }
  return m;
}

/** Everything the dashboard's panels show, for the last `periode` days. */
export function chargerAnalyse(periode: number, now: Date | number = Date.now()): AnalyseRevues {
  // One pass over the log: every review added to its local day, read from
  // its row without an entry per review (a few years make hundreds of
  // thousands, all garbage once counted).
  const cumuls = new Map<string, Cumul>();
  for (const r of localDB.getAllSync("review_logs")) {
    if (!estVivant(r)) continue;
    const jour = jourDeRevue(quandDe(r.reviewed_at));
    if (jour === null) continue;
    let k = cumuls.get(jour);
    if (!k) cumuls.set(jour, (k = { revues: 0, ms: 0, connues: 0, bonnes: 0 }));
    cumuler(k, noteDe(r.rating), quandDe(r.state_before), dureeDe(r.duration_ms));
  }
  const serie = bilansDe(cumuls, derniersJours(now, periode));
  const trente = periode === 30 ? serie : bilansDe(cumuls, derniersJours(now, 30));
  return {
    serie,
    bilan: totauxRevues(serie),
    streak: serieDeJours(new Set(cumuls.keys()), now),
    retention7: retentionSurFenetre(trente, 7),
    retention30: retentionSurFenetre(trente, 30),
    maturite: maturite(localDB.getAllSync("cards")),
  };
}

const PAS = [1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000];

/** A round top and at most five graduations from 0 for a chart whose largest value is v. */
export function graduationsAxe(v: number): { top: number; graduations: number[] } {
  const c = Math.max(1, Math.ceil(Number.isFinite(v) ? v : 0));
  const pas = PAS.find((p) => c / p <= 4) ?? Math.ceil(c / 4);
  const top = Math.ceil(c / pas) * pas;
  const graduations: number[] = [];
  for (let g = 0; g <= top; g += pas) graduations.push(g);
  return { top, graduations };
}

/** "{h} h {m}" with the minutes on two digits. */
export function heuresMinutes(minutes: number): string {
  return traduire("{h} h {m}", { h: Math.floor(minutes / 60), m: String(minutes % 60).padStart(2, "0") });
}

/** How long the due cards take, at 8 s each. */
export function chargeDeTravail(cartes: number): string {
  const m = Math.round((cartes * SECONDES_PAR_CARTE) / 60);
  if (m < 1) return traduire("moins d'une minute");
  if (m < 60) return `≈ ${traduire("{n} min", { n: m })}`;
  return `≈ ${heuresMinutes(m)}`;
}

/** "{n} %" of a share, rounded; "—" for none. */
export function pourcent(part: number | null): string {
  return part === null ? "—" : traduire("{n} %", { n: Math.round(part * 100) });
}

/** The count of cards as the legend says it. */
export function nombreDeCartes(n: number): string {
  return pluriel(n, "{n} carte", "{n} cartes");
}
