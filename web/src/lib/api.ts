// The one facade through which screens reach their data. Its method names
// and reply shapes are those the screens already speak; every method is
// answered from the window's store, except the download address of a file
// of the former edition, which the former online service still gives. It
// only gathers: each write lives in the logic of its area.
import * as decks from "./decks/ecriture";
import * as bibliotheque from "./library/ecriture";
import {
  findDuplicateFront,
  readDashboard,
  readDeckNotes,
  readDeckSummaries,
  readDocuments,
  readEvents,
  readEventTypes,
  readNote,
  readStats,
  readTree,
  type DeckNotesOptions,
  type DocumentFilter,
} from "./localdb/lecture";
import * as calendrier from "./planning/ecriture";
import { serviceAncien } from "./serviceAncien";

export type { Ok } from "./localdb/changements";
export type { EventInput } from "./planning/ecriture";

/** The maintenance operations, loaded on first use. */
export const maintenance = () => import("./library/invisibles");

export const api = {
  // ---- course tree ----
  tree: () => readTree(),
  createYear: bibliotheque.createYear,
  createSemester: bibliotheque.createSemester,
  createSubject: bibliotheque.createSubject,
  updateSubject: bibliotheque.updateSubject,
  createChapter: bibliotheque.createChapter,
  reorderChapters: bibliotheque.reorderChapters,
  reorderSubjects: bibliotheque.reorderSubjects,
  renameYear: bibliotheque.renameYear,
  renameSemester: bibliotheque.renameSemester,
  renameSubject: bibliotheque.renameSubject,
  renameChapter: bibliotheque.renameChapter,
  deleteYear: bibliotheque.deleteYear,
  deleteSemester: bibliotheque.deleteSemester,
  deleteSubject: bibliotheque.deleteSubject,
  deleteChapter: bibliotheque.deleteChapter,

  // ---- documents ----
  listDocuments: (filter?: DocumentFilter | null) => readDocuments(filter),
  deleteDocument: bibliotheque.deleteDocument,
  updateDocument: bibliotheque.updateDocument,
  reorderDocuments: bibliotheque.reorderDocuments,
  uploadDocument: bibliotheque.uploadDocument,

  // ---- decks and notes ----
  listDecks: () => readDeckSummaries(),
  createDeck: decks.createDeck,
  renameDeck: decks.renameDeck,
  updateDeck: decks.updateDeck,
  deleteDeck: decks.deleteDeck,
  reorderDecks: decks.reorderDecks,
  listDeckNotes: (deckId: string, options?: DeckNotesOptions | null) => readDeckNotes(deckId, options),
  setNoteSuspended: decks.setNoteSuspended,
  getNote: (id: string) => readNote(id),
  updateNote: decks.updateNote,
  deleteNote: decks.deleteNote,
  moveNotes: decks.moveNotes,
  createNote: decks.createNote,
  checkDuplicate: (text: string, skipNoteId?: string | null) => findDuplicateFront(text, skipNoteId),
  noteMediaUrl: (key: string) => serviceAncien.noteMediaUrl(key),

  // ---- figures ----
  stats: () => readStats(),
  dashboard: () => readDashboard(),

  // ---- calendar ----
  listEvents: (from: string, to: string) => readEvents(from, to),
  createEvent: calendrier.createEvent,
  createEventsBulk: calendrier.createEventsBulk,
  updateEvent: calendrier.updateEvent,
  deleteEvent: calendrier.deleteEvent,
  listEventTypes: () => readEventTypes(),
  createEventType: calendrier.createEventType,
  updateEventType: calendrier.updateEventType,
  deleteEventType: calendrier.deleteEventType,
};

export type Api = typeof api;
