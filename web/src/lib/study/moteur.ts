// Study settings of the collection and of each deck, and the operations that
// change the schedule of one card or one note: answering (with undo),
// suspending, burying a note for the day, the next due time.
//
// Reads come from the store's memory; writes go through the store, which
// queues them in order and tells the other windows.
import { enUnLot, localDB, localDelete, localUpsert, nouvelId, removeRow, writeRow, type Row } from "../localdb";
import { estVivante, ligneVivante, lignesVivantes } from "./magasin";
import { cardRow, fsrsForRetention, gradeCard, type CardState } from "./planificateur";
import {
  choisirLigneReglages,
  deckDeLaLigne,
  settingsFromRow,
  settingsToRow,
  type Ligne,
  type StudySettings,
} from "./reglages";
import { iso, jourLocal, lireInstant } from "../jours";

// ---- settings ----

function deckOuGlobal(deckId: string | null | undefined): string | null {
  return deckId === null || deckId === undefined || deckId === "" ? null : String(deckId);
}

/** The settings row that counts for a deck (none: the global row). */
export function studyConfigRow(deckId?: string | null): Row | undefined {
  return choisirLigneReglages(localDB.getAllSync("study_config"), deckOuGlobal(deckId)) as Row | undefined;
}

export function globalStudySettings(): StudySettings {
  return settingsFromRow(studyConfigRow(null));
}

export function deckStudySettings(deckId?: string | null): StudySettings {
  const d = deckOuGlobal(deckId);
  const row = d === null ? undefined : studyConfigRow(d);
  return row ? settingsFromRow(row) : globalStudySettings();
}

export function deckHasOwnSettings(deckId: string): boolean {
  const d = deckOuGlobal(deckId);
  return d !== null && studyConfigRow(d) !== undefined;
}

/**
 * Lays a patch over the current effective settings and writes all seven
 * columns, into the row that counts (a new one when there is none): saving
 * for a deck without its own row gives it one.
 */
export async function saveStudySettings(deckId: string | null, patch: Partial<StudySettings>): Promise<void> {
  const d = deckOuGlobal(deckId);
  const actuels = d === null ? globalStudySettings() : deckStudySettings(d);
  const voulus: StudySettings = { ...actuels };
  for (const [k, v] of Object.entries(patch)) {
    if (v !== undefined) (voulus as unknown as Record<string, unknown>)[k] = v;
  }
  const row = studyConfigRow(d);
  await writeRow("study_config", row ? String(row.id) : nouvelId(), { deck_id: d, ...settingsToRow(voulus) });
}

export async function giveDeckOwnSettings(deckId: string): Promise<void> {
  if (deckOuGlobal(deckId) === null || deckHasOwnSettings(deckId)) return;
  await saveStudySettings(deckId, {});
}

export async function dropDeckOwnSettings(deckId: string): Promise<void> {
  const d = deckOuGlobal(deckId);
  // Never the global row: a deck id is required.
  if (d === null) return;
  for (const row of lignesVivantes("study_config")) {
    if (deckDeLaLigne(row) === d) await removeRow("study_config", String(row.id));
  }
}

// ---- answering ----

export interface ReviewUndo {
  cardId: string;
  /** The card row as it was before the answer. */
  before: Ligne;
  /** Id of the review log row written. */
  logId: string;
}

export interface ReviewResult {
  due: string | null;
  state: CardState;
  isLeech: boolean;
  /** This answer made the card a leech and the leech action suspended it. */
  misDeCote: boolean;
  undo: ReviewUndo;
}

/** Settings of the deck a card's note belongs to; the global ones without a note. */
export function settingsOfCard(card: Ligne): StudySettings {
  const note = ligneVivante("notes", card.note_id);
  return note ? deckStudySettings(note.deck_id as string | null) : globalStudySettings();
}

/**
 * Grades a card and writes the card, then its review log row. Answers null
 * when the card does not exist; a rating outside 1..4 is refused before
 * anything is written.
 */
export async function reviewCardLocal(cardId: string, rating: number, durationMs?: number | null): Promise<ReviewResult | null> {
  const card = ligneVivante("cards", cardId);
  if (!card) return null;
  const before = cardRow(card);
  const reglages = settingsOfCard(card);
  const now = new Date();
  const { card: colonnes, log } = gradeCard(
    card,
    rating,
    now,
    durationMs ?? null,
    fsrsForRetention(reglages.exigence),
    reglages.seuilMaudite,
  );
  const misDeCote = colonnes.is_leech && card.is_leech !== true && reglages.actionMaudite === "suspendre";
  // Every graded column is a card column: laid over a copy of the row as it was.
  const apres: Ligne = Object.assign({}, before, colonnes);
  if (misDeCote) apres.suspended = true;
  const logId = nouvelId();
  // The card and its log are one answer: both reach the database or neither.
  await enUnLot(async () => {
    await localUpsert("cards", String(card.id), apres);
    await localUpsert("review_logs", logId, log);
  });
  return {
    due: colonnes.due,
    state: colonnes.state,
    isLeech: colonnes.is_leech,
    misDeCote,
    undo: { cardId: String(card.id), before, logId },
  };
}

/** Puts the card back as it was before the answer and deletes the answer's log row. */
export async function undoReviewLocal(undo: ReviewUndo): Promise<void> {
  await enUnLot(async () => {
    if (ligneVivante("cards", undo.cardId)) await localUpsert("cards", undo.cardId, cardRow(undo.before));
    await localDelete("review_logs", undo.logId);
  });
}

// ---- suspending ----

export async function suspendCardLocal(cardId: string, suspended: boolean): Promise<boolean> {
  const card = ligneVivante("cards", cardId);
  if (!card) return false;
  await localUpsert("cards", String(card.id), cardRow({ ...card, suspended }));
  return true;
}

export async function suspendNoteLocal(noteId: string, suspended: boolean): Promise<number> {
  let n = 0;
  for (const card of lignesVivantes("cards")) {
    if (String(card.note_id) !== String(noteId) || Boolean(card.suspended) === suspended) continue;
    await localUpsert("cards", String(card.id), cardRow({ ...card, suspended }));
    n++;
  }
  return n;
}

// ---- notes buried by hand for the day ----

const CLE_ENTERREES = "enterrees";

export async function notesEnterreesDuJour(now: Date | number = Date.now()): Promise<Set<string>> {
  const v = (await localDB.getMeta(CLE_ENTERREES)) as { jour?: unknown; noteIds?: unknown } | null | undefined;
  if (!v || typeof v !== "object" || v.jour !== jourLocal(now) || !Array.isArray(v.noteIds)) return new Set();
  return new Set(v.noteIds.map(String));
}

// The entry is read, changed and written back: changes run one after the
// other, so that two notes buried in quick succession both stay buried.
let fileEnterrees: Promise<unknown> = Promise.resolve();

function enSerie<T>(op: () => Promise<T>): Promise<T> {
  const p = fileEnterrees.then(op);
  fileEnterrees = p.catch(() => undefined);
  return p;
}

export function enterrerNote(noteId: string): Promise<void> {
  return enSerie(async () => {
    const now = Date.now();
    const notes = await notesEnterreesDuJour(now);
    notes.add(String(noteId));
    await localDB.setMeta(CLE_ENTERREES, { jour: jourLocal(now), noteIds: [...notes] });
  });
}

export function deterrerNote(noteId: string): Promise<void> {
  return enSerie(async () => {
    const now = Date.now();
    const notes = await notesEnterreesDuJour(now);
    if (!notes.delete(String(noteId))) return;
    await localDB.setMeta(CLE_ENTERREES, { jour: jourLocal(now), noteIds: [...notes] });
  });
}

// ---- next due ----

export async function nextDueLocal(deckId?: string | null): Promise<{ nextDue: string | null; scheduled: number }> {
  const now = Date.now();
  const deck = deckOuGlobal(deckId);
  let premier = Infinity;
  let scheduled = 0;
  for (const card of localDB.getAllSync("cards")) {
    if (!estVivante(card) || card.suspended) continue;
    const due = typeof card.due === "string" ? lireInstant(card.due) : null;
    if (due === null || due <= now) continue;
    // A card whose note is gone never comes up in any session: counting it
    // would announce a review the user cannot reach.
    const note = ligneVivante("notes", card.note_id);
    if (!note || (deck !== null && String(note.deck_id) !== deck)) continue;
    scheduled++;
    if (due < premier) premier = due;
  }
  return { nextDue: scheduled ? iso(premier) : null, scheduled };
}
