// A deck as the importers read it, whatever its file (the app's own deck
// file, a text list, an archive of the other format): its notes, their
// cards' study state and past answers, and its pictures. The readers build
// it; the import writes it into the store.

/** One past answer, as deck files and imports carry it. */
export interface ImportedReview {
  rating: number;
  stateBefore: string;
  stability: number | null;
  difficulty: number | null;
  elapsedDays: number;
  scheduledDays: number;
  durationMs: number | null;
  reviewedAt: string;
}

/** One card's study state, as deck files and imports carry it. */
export interface CardScheduling {
  state: string;
  due: string;
  stability: number | null;
  difficulty: number | null;
  reps: number;
  lapses: number;
  elapsedDays: number;
  scheduledDays: number;
  lastReview: string | null;
  suspended?: boolean;
  reviews?: ImportedReview[];
}

export interface MediaFile {
  name: string;
  bytes: Uint8Array;
  mime: string;
}

export interface ParsedNote {
  type: string;
  fields: Record<string, unknown>;
  tags?: string[];
  /** One entry per card in template-index order; null (or anything unreadable) means a new card. */
  scheduling?: (CardScheduling | null)[];
}

export interface ParsedDeck {
  name: string;
  notes: ParsedNote[];
  media: Map<string, MediaFile>;
  mediaManquants?: number;
  source: "native" | "apkg" | "texte";
}
