// Study settings of the whole collection and of single decks, as read from
// and written to the `study_config` rows.
import { arrondi } from "../jours";

export type Ligne = Record<string, unknown>;

export type ActionMaudite = "suspendre" | "signaler";
export type OrdreSeance = "melange" | "redaction";

export interface StudySettings {
  /** New cards per day; null = no cap. */
  nouvellesParJour: number | null;
  /** Reviews per day; null = no cap. */
  revisionsParJour: number | null;
  /** Target retention handed to FSRS, EXIGENCE_MIN..EXIGENCE_MAX. */
  exigence: number;
  /** At most one card per note and per day. */
  enterrerLesSoeurs: boolean;
  /** Lapses that make a card a leech (at least 2). */
  seuilMaudite: number;
  actionMaudite: ActionMaudite;
  ordreSeance: OrdreSeance;
}

export const EXIGENCE_MIN = 0.7;
export const EXIGENCE_MAX = 0.97;
export const SEUIL_MAUDITE_DEFAUT = 8;

export const DEFAULT_STUDY_SETTINGS: Readonly<StudySettings> = Object.freeze({
  nouvellesParJour: 20,
  revisionsParJour: 200,
  exigence: 0.9,
  enterrerLesSoeurs: true,
  seuilMaudite: SEUIL_MAUDITE_DEFAUT,
  actionMaudite: "suspendre",
  ordreSeance: "melange",
});

function parJour(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) && v >= 0 ? arrondi(v) : null;
}

/** A leech threshold as the engine uses it: a whole number of at least 2, 8 when unreadable. */
export function seuilNormalise(v: unknown): number {
  return Math.max(2, parJour(v) ?? SEUIL_MAUDITE_DEFAUT);
}

export function settingsFromRow(row: Ligne | null | undefined): StudySettings {
  if (!row) return { ...DEFAULT_STUDY_SETTINGS };
  const r = row.target_retention;
  return {
    nouvellesParJour: parJour(row.new_per_day),
    revisionsParJour: parJour(row.reviews_per_day),
    exigence:
      typeof r === "number" && Number.isFinite(r) ? Math.min(EXIGENCE_MAX, Math.max(EXIGENCE_MIN, r)) : 0.9,
    enterrerLesSoeurs: row.bury_siblings !== false,
    seuilMaudite: seuilNormalise(row.leech_threshold),
    actionMaudite: row.leech_action === "signaler" ? "signaler" : "suspendre",
    ordreSeance: row.session_order === "redaction" ? "redaction" : "melange",
  };
}

export function settingsToRow(s: StudySettings): Ligne {
  return {
    new_per_day: s.nouvellesParJour,
    reviews_per_day: s.revisionsParJour,
    target_retention: s.exigence,
    bury_siblings: s.enterrerLesSoeurs,
    leech_threshold: s.seuilMaudite,
    leech_action: s.actionMaudite,
    session_order: s.ordreSeance,
  };
}

/** The deck a `study_config` row is for, as text; null for the global row. */
export function deckDeLaLigne(row: Ligne): string | null {
  const d = row.deck_id;
  if (d === null || d === undefined) return null;
  const t = String(d);
  return t === "" ? null : t;
}

/**
 * The settings row that counts for a deck (null: the global row): among the
 * live rows for it, the one with the greatest `updated_at` compared as text.
 * Rows merged in from other devices can leave several; the others are ignored.
 */
export function choisirLigneReglages(rows: readonly Ligne[], deckId: string | null): Ligne | undefined {
  let meilleure: Ligne | undefined;
  let cle = "";
  for (const row of rows) {
    if (row.deleted_at !== null && row.deleted_at !== undefined) continue;
    if (deckDeLaLigne(row) !== deckId) continue;
    const u = String(row.updated_at ?? "");
    if (meilleure === undefined || u > cle) {
      meilleure = row;
      cle = u;
    }
  }
  return meilleure;
}
