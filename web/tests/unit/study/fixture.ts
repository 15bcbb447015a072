// Small collections for the engine's tests: rows written the way the app
// writes them.
import { newCardRow } from "../../../src/lib/localdb";
import { poser } from "./magasinDeTest";

export const MIN = 60_000;
export const HEURE = 3_600_000;
export const JOUR = 86_400_000;

export function carte(id: string, note: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  const ecrite = new Date("2025-03-01T08:00:00.000Z");
  return { id, ...newCardRow(note, 0, ecrite), created_at: ecrite.toISOString(), ...extra };
}

/** A card already seen, in review, due at `due`. */
export function vue(id: string, note: string, due: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return carte(id, note, {
    state: "review",
    due,
    stability: 10,
    difficulty: 5,
    elapsed_days: 10,
    scheduled_days: 10,
    reps: 4,
    lapses: 0,
    last_review: new Date(Date.parse(due) - 10 * JOUR).toISOString(),
    ...extra,
  });
}

export function note(id: string, deck: string | null, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { id, deck_id: deck, type: "basic", fields: { front: `Recto ${id}`, back: "Verso" }, created_at: "2025-01-01T00:00:00.000Z", ...extra };
}

export function deck(id: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { id, name: `Deck ${id}`, chapter_id: null, subject_id: null, badge: null, badge_couleur: null, position: 0, ...extra };
}

export function journal(id: string, card: string, reviewedAt: Date | number, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { id, card_id: card, rating: 3, state_before: "new", reviewed_at: new Date(reviewedAt).toISOString(), ...extra };
}

/** Decks, then for each note of each deck `parNote` cards. */
export async function collection(decks: Record<string, { notes: number; parNote?: number; carte?: (i: number) => Record<string, unknown> }>) {
  for (const [d, { notes, parNote = 1, carte: extra }] of Object.entries(decks)) {
    await poser("decks", [deck(d)]);
    for (let i = 0; i < notes; i++) {
      const n = `${d}-n${i}`;
      await poser("notes", [note(n, d)]);
      for (let k = 0; k < parNote; k++) await poser("cards", [carte(`${n}-c${k}`, n, { template_index: k, ...extra?.(i) })]);
    }
  }
}
