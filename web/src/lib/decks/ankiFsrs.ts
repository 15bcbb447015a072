// The study state of an Anki card rebuilt for FSRS: its answer history is
// replayed through the scheduler, and its memory, due time and last review
// are taken from what the collection stored, the replay filling the gaps.
import { createEmptyCard, type Card, type FSRS, type Grade } from "ts-fsrs";
import { makeFsrs } from "../study/planificateur";
import type { CardScheduling, ImportedReview } from "./paquetImporte";

export interface AnkiCardRow {
  id: number;
  nid: number;
  ord: number;
  type: number;
  queue: number;
  due: number;
  ivl: number;
  factor: number;
  reps: number;
  lapses: number;
  odid: number;
  odue: number;
  data?: string | null;
}

export interface AnkiRevlogRow {
  id: number;
  cid: number;
  ease: number;
  type: number;
  time: number;
}

export interface OptionsAnkiFsrs {
  ordonnanceurV1?: boolean;
  maintenant?: Date;
}

const JOUR_MS = 86_400_000;
const ETATS = ["new", "learning", "review", "relearning"] as const;
const fini = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The button an answer counts as, or nothing for an answer that does not enter the history. */
export function noteDeLaReponse(r: AnkiRevlogRow, ordonnanceurV1 = false): Grade | undefined {
  if (!fini(r.id) || r.id <= 0) return undefined;
  if (!fini(r.ease) || r.ease < 1 || r.ease > 4 || r.type === 4 || r.type === 5) return undefined;
  // The first scheduler had three buttons in learning: its "good" is our "good" one step up.
  if (ordonnanceurV1 && (r.type === 0 || r.type === 2) && r.ease >= 2) return Math.min(4, r.ease + 1) as Grade;
  return r.ease as Grade;
}

function etatAvant(type: number): string {
  if (type === 0) return "learning";
  if (type === 2) return "relearning";
  return "review";
}

function memoireDesDonnees(data: unknown): { s: number; d: number } | undefined {
  if (typeof data !== "string" || data.trim() === "") return undefined;
  try {
    const v = JSON.parse(data) as { s?: unknown; d?: unknown } | null;
    if (v && typeof v === "object" && fini(v.s) && fini(v.d) && v.s > 0) return { s: v.s, d: v.d };
  } catch {
    // not JSON: no memory stored
  }
  return undefined;
}

// One scheduler for every card: it keeps no state between answers.
let sansHasard: FSRS | undefined;

const jourVersMs = (crt: number, jour: number) => crt * 1000 + jour * JOUR_MS;

/** The card's answers as history, and its study state, rebuilt for FSRS. */
export function ankiVersFsrs(
  carte: AnkiCardRow,
  journal: readonly AnkiRevlogRow[],
  crt: number,
  options: OptionsAnkiFsrs = {},
): { reviews: ImportedReview[]; scheduling: CardScheduling } {
  const maintenant = options.maintenant ?? new Date();
  const suspended = carte.queue === -1;
  const gardees = journal
    .map((r) => ({ r, note: noteDeLaReponse(r, options.ordonnanceurV1) }))
    .filter((x): x is { r: AnkiRevlogRow; note: Grade } => x.note !== undefined)
    .sort((a, b) => a.r.id - b.r.id);

  const f = (sansHasard ??= makeFsrs({ enable_fuzz: false }));
  const reviews: ImportedReview[] = [];
  let rejouee: Card | undefined;
  for (const [i, { r, note }] of gardees.entries()) {
    const quand = new Date(r.id);
    const avant: Card = rejouee ?? createEmptyCard<Card>(quand);
    reviews.push({
      rating: note,
      stateBefore: i === 0 ? "new" : etatAvant(r.type),
      stability: avant.stability,
      difficulty: avant.difficulty,
      elapsedDays: avant.elapsed_days,
      scheduledDays: avant.scheduled_days,
      durationMs: fini(r.time) && r.time > 0 ? r.time : null,
      reviewedAt: quand.toISOString(),
    });
    rejouee = f.next(avant, quand, note).card;
  }

  if (carte.type === 0) {
    return {
      reviews,
      scheduling: {
        state: "new",
        due: maintenant.toISOString(),
        stability: null,
        difficulty: null,
        reps: 0,
        lapses: 0,
        elapsedDays: 0,
        scheduledDays: 0,
        lastReview: null,
        suspended,
      },
    };
  }

  const ivl = fini(carte.ivl) && carte.ivl > 0 ? carte.ivl : 0;
  let stability: number;
  let difficulty: number;
  const stockee = memoireDesDonnees(carte.data);
  if (stockee) {
    stability = stockee.s;
    difficulty = stockee.d;
  } else if (rejouee) {
    stability = rejouee.stability;
    difficulty = rejouee.difficulty;
  } else {
    const facteur = (fini(carte.factor) && carte.factor !== 0 ? carte.factor : 2500) / 1000;
    difficulty = Math.min(10, Math.max(1, 5 + ((2.5 - facteur) * 5) / 1.2));
    stability = Math.max(0.5, ivl > 0 ? ivl : 1);
  }

  const base = carte.odid ? carte.odue : carte.due;
  let dueMs: number | undefined;
  if (fini(base)) {
    if (carte.type === 2 || (carte.type === 3 && carte.queue === 3)) dueMs = jourVersMs(crt, base);
    else if (carte.type === 1 || carte.type === 3) dueMs = base > 1_000_000_000 ? base * 1000 : jourVersMs(crt, base);
  }
  if (dueMs === undefined || !Number.isFinite(dueMs)) dueMs = rejouee ? rejouee.due.getTime() : maintenant.getTime();

  let lastReview: string | null = null;
  if (rejouee?.last_review) lastReview = rejouee.last_review.toISOString();
  else if (carte.type === 2 && ivl > 0) lastReview = new Date(dueMs - ivl * JOUR_MS).toISOString();

  return {
    reviews,
    scheduling: {
      state: ETATS[carte.type] ?? "review",
      due: new Date(dueMs).toISOString(),
      stability,
      difficulty,
      reps: fini(carte.reps) ? carte.reps : 0,
      lapses: fini(carte.lapses) ? carte.lapses : 0,
      elapsedDays: rejouee ? rejouee.elapsed_days : 0,
      scheduledDays: ivl,
      lastReview,
      suspended,
    },
  };
}
