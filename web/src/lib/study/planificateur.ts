// How the engine drives the FSRS-5 scheduler: building schedulers, turning a
// stored card row into the scheduler's card, grading one answer and
// previewing the four answers. Everything here is pure: no store access.
import {
  fsrs,
  generatorParameters,
  State,
  type Card as FsrsCard,
  type FSRS,
  type FSRSParameters,
  type Grade,
} from "ts-fsrs";
import { SYNC_TABLE_BY_NAME } from "../localdb";
import type { Ligne } from "./reglages";
import { SEUIL_MAUDITE_DEFAUT, seuilNormalise } from "./reglages";
import { texteIso } from "../iso";
import { iso, lireInstant, versMs } from "../jours";

export const CARD_STATES = ["new", "learning", "review", "relearning"] as const;
export type CardState = (typeof CARD_STATES)[number];

/** A stored state name; anything outside the four counts as "new". */
export function normaliserEtat(v: unknown): CardState {
  return (CARD_STATES as readonly unknown[]).includes(v) ? (v as CardState) : "new";
}

export function estNouvelle(card: Ligne): boolean {
  return normaliserEtat(card.state) === "new";
}

export type Note = 1 | 2 | 3 | 4;

/** Words shown for the ratings; callers pass them through the translation function. */
export const RATING_WORDS: Readonly<Record<Note, string>> = Object.freeze({
  1: "Encore",
  2: "Difficile",
  3: "Bien",
  4: "Facile",
});

export function ratingTone(rating: number): "faible" | "moyen" | "bon" {
  if (rating <= 1) return "faible";
  if (rating === 2) return "moyen";
  return "bon";
}

const COLONNES_CARTE = SYNC_TABLE_BY_NAME.cards.cols;

/** A card restricted to exactly its catalogue columns, a missing one becoming null. */
export function cardRow(card: Ligne): Ligne {
  const out: Ligne = {};
  for (const c of COLONNES_CARTE) out[c] = card[c] === undefined ? null : card[c];
  return out;
}

/**
 * An FSRS-5 scheduler: the library's default weights, retention 0.9, the
 * longest interval 36500 days, short-term steps and fuzz on, then the given
 * overrides.
 */
export function makeFsrs(overrides?: Partial<FSRSParameters>): FSRS {
  return fsrs(
    generatorParameters({
      request_retention: 0.9,
      maximum_interval: 36500,
      enable_short_term: true,
      enable_fuzz: true,
      ...overrides,
    }),
  );
}

// Schedulers by retention rounded to three decimals, kept for the life of the
// window; 0.9 is the default scheduler.
const parRetention = new Map<number, FSRS>();

function schedulerArrondi(r: number): FSRS {
  let f = parRetention.get(r);
  if (!f) {
    f = r === 0.9 ? makeFsrs() : makeFsrs({ request_retention: r });
    parRetention.set(r, f);
  }
  return f;
}

export function defaultFsrs(): FSRS {
  return schedulerArrondi(0.9);
}

export function fsrsForRetention(retention?: number | null): FSRS {
  if (typeof retention !== "number" || !Number.isFinite(retention) || Math.abs(retention - 0.9) < 1e-9) {
    return defaultFsrs();
  }
  return schedulerArrondi(Math.round(retention * 1000) / 1000);
}

function nombre(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/**
 * The scheduler's card for a stored row.
 *
 * Stored rows are not always sound (an imported deck can carry anything), and
 * the library answers NaN dates or throws on some of them, which would stop
 * every queue that previews the card. So: an unreadable due counts as now; an
 * unreadable last review as none, and one later than now as now (a negative
 * elapsed time gives NaN); a card past new (learning included) without a
 * positive stability and difficulty has no memory state to work from and is
 * handed over as a new card, keeping its counters. A learning card left
 * without one would otherwise come out with the smallest stability and the
 * lowest difficulty the library allows, and keep them.
 */
export function toFsrsCard(row: Ligne, now: Date | number): FsrsCard {
  const maintenant = versMs(now);
  const etat = normaliserEtat(row.state);
  let state: State = CARD_STATES.indexOf(etat) as State;
  let stability = nombre(row.stability);
  let difficulty = nombre(row.difficulty);
  if (state !== State.New && !(stability > 0 && difficulty > 0)) {
    state = State.New;
    stability = 0;
    difficulty = 0;
  }
  const derniere = lireInstant(row.last_review);
  return {
    due: new Date(lireInstant(row.due) ?? maintenant),
    stability,
    difficulty,
    elapsed_days: nombre(row.elapsed_days),
    scheduled_days: nombre(row.scheduled_days),
    reps: nombre(row.reps),
    lapses: nombre(row.lapses),
    state,
    last_review: derniere === null ? undefined : new Date(Math.min(derniere, maintenant)),
  };
}

function verifierNote(rating: unknown): Grade {
  if (rating === 0) throw new Error("Cannot review a manual rating");
  if (rating !== 1 && rating !== 2 && rating !== 3 && rating !== 4) throw new Error("Invalid grade");
  return rating as Grade;
}

function isoOuNull(d: Date | undefined): string | null {
  const t = d?.getTime();
  return t !== undefined && Number.isFinite(t) ? texteIso(t) : null;
}

/** The card columns an answer writes. */
export interface ColonnesNotees {
  state: CardState;
  due: string | null;
  stability: number;
  difficulty: number;
  elapsed_days: number;
  scheduled_days: number;
  reps: number;
  lapses: number;
  last_review: string;
  is_leech: boolean;
}

/** The values of the review log row of one answer (its id is given when written). */
export type ValeursJournal = {
  card_id: string;
  rating: Note;
  state_before: CardState;
  stability: number;
  difficulty: number;
  elapsed_days: number;
  scheduled_days: number;
  duration_ms: number | null;
  reviewed_at: string;
};

export interface CarteNotee {
  card: ColonnesNotees;
  log: ValeursJournal;
}

export function gradeCard(
  card: Ligne,
  rating: number,
  now: Date | number,
  durationMs: number | null = null,
  scheduler: FSRS = defaultFsrs(),
  threshold: number = SEUIL_MAUDITE_DEFAUT,
): CarteNotee {
  const note = verifierNote(rating);
  const stateBefore = normaliserEtat(card.state);
  const quand = new Date(versMs(now));
  const { card: apres, log } = scheduler.next(toFsrsCard(card, quand), quand, note);
  const quandIso = texteIso(quand.getTime());
  return {
    card: {
      state: CARD_STATES[apres.state] ?? "new",
      due: isoOuNull(apres.due),
      stability: apres.stability,
      difficulty: apres.difficulty,
      elapsed_days: apres.elapsed_days,
      scheduled_days: apres.scheduled_days,
      reps: apres.reps,
      lapses: apres.lapses,
      last_review: isoOuNull(apres.last_review) ?? quandIso,
      is_leech: apres.lapses >= seuilNormalise(threshold),
    },
    log: {
      card_id: String(card.id),
      rating: note,
      state_before: stateBefore,
      stability: log.stability,
      difficulty: log.difficulty,
      elapsed_days: log.elapsed_days,
      scheduled_days: log.scheduled_days,
      duration_ms: typeof durationMs === "number" && Number.isFinite(durationMs) ? durationMs : null,
      reviewed_at: quandIso,
    },
  };
}

export type Apercu = Record<Note, string>;

/** The due time each rating would give if the card were answered at `now`. */
export function previewDues(card: Ligne, now: Date | number, scheduler: FSRS = defaultFsrs()): Apercu {
  const quand = new Date(versMs(now));
  const p = scheduler.repeat(toFsrsCard(card, quand), quand);
  return {
    1: iso(p[1].card.due),
    2: iso(p[2].card.due),
    3: iso(p[3].card.due),
    4: iso(p[4].card.due),
  };
}
