// The writes of decks and their notes: decks created, changed, reordered and
// deleted with their notes; notes created, changed, suspended, moved and
// deleted.
import {
  cardTemplateIndices,
  enUnLot,
  nouvelId,
  removeDeckCascade,
  removeFlashNote,
  updateFlashNoteFields,
  upsertFlashNote,
  writeRow,
} from "../localdb";
import { OK, champsDonnes, changer, reordonner, type Ok } from "../localdb/changements";
import type { DeckSummary } from "../localdb/lecture";
import { suspendNoteLocal } from "../study/moteur";

export async function createDeck(name: string, chapterId?: string | null): Promise<DeckSummary> {
  const id = nouvelId();
  await writeRow("decks", id, { name, chapter_id: chapterId ?? null });
  return {
    id,
    name,
    chapterId: chapterId ?? null,
    subjectId: null,
    badge: null,
    badgeCouleur: null,
    total: 0,
    due: 0,
    fresh: 0,
  };
}

export async function renameDeck(id: string, name: string): Promise<Ok> {
  return changer("decks", id, { name });
}

export async function updateDeck(
  id: string,
  fields: { name?: string; subjectId?: string | null; chapterId?: string | null; badge?: string | null; badgeCouleur?: string | null },
): Promise<Ok> {
  const change = champsDonnes(fields, {
    name: "name",
    subjectId: "subject_id",
    chapterId: "chapter_id",
    badge: "badge",
    badgeCouleur: "badge_couleur",
  });
  if (Object.hasOwn(change, "badge")) {
    const b = typeof change.badge === "string" ? change.badge.trim() : change.badge;
    change.badge = b === "" || b === undefined ? null : b;
  }
  if (Object.hasOwn(change, "badge_couleur") && (change.badge_couleur === "" || change.badge_couleur === undefined)) {
    change.badge_couleur = null;
  }
  return changer("decks", id, change);
}

export async function deleteDeck(id: string): Promise<Ok> {
  await removeDeckCascade(id);
  return OK();
}

export const reorderDecks = (ids: string[]) => reordonner("decks", ids);

export async function setNoteSuspended(noteId: string, suspended: boolean): Promise<{ changed: number }> {
  return { changed: await suspendNoteLocal(noteId, suspended) };
}

export async function updateNote(id: string, fields: Record<string, unknown>): Promise<Ok> {
  await updateFlashNoteFields(id, fields);
  return OK();
}

export async function deleteNote(id: string): Promise<Ok> {
  await removeFlashNote(id);
  return OK();
}

export async function moveNotes(noteIds: string[], deckId: string): Promise<{ moved: number }> {
  const { reattachNotes } = await import("../library/invisibles");
  return { moved: await enUnLot(() => reattachNotes(noteIds, deckId)) };
}

export async function createNote(
  deckId: string,
  type: string,
  fields: Record<string, unknown>,
  sourceDocumentId?: string | null,
): Promise<{ note: { id: string }; cards: number }> {
  const id = nouvelId();
  await upsertFlashNote(id, deckId, type, fields, sourceDocumentId ?? null);
  return { note: { id }, cards: cardTemplateIndices(type, fields).length };
}
