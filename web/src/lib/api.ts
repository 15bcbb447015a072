// The one facade through which screens reach their data. Its method names
// and reply shapes are those the screens already speak; every method is
// answered from the window's store, except the download address of a file
// of the former edition, which the former online service still gives.
import {
  cardTemplateIndices,
  enUnLot,
  estVivant,
  localDB,
  notifierChangement,
  nouvelId,
  removeDeckCascade,
  removeFlashNote,
  removeRow,
  removeTreeCascade,
  updateFlashNoteFields,
  upsertFlashNote,
  withBulkWrites,
  writeRow,
  type TableArbo,
} from "./localdb";
import {
  COULEUR_TYPE_EVENEMENT,
  evenementVu,
  findDuplicateFront,
  nextPosition,
  readDashboard,
  readDeckNotes,
  readDeckSummaries,
  readDocuments,
  readEvents,
  readEventTypes,
  readNote,
  readStats,
  readTree,
  texteOuNull,
  type CalendarEventView,
  type DeckNotesOptions,
  type DeckSummary,
  type DocumentFilter,
  type ChapterNode,
  type SemesterNode,
  type SubjectNode,
} from "./localdb/lecture";
import { forgetDocumentFile, importDocument, type FichierAImporter, type OptionsImport } from "./library/fichiers";
import { serviceAncien } from "./serviceAncien";
import { oublierPassages } from "./study/passages";
import { suspendNoteLocal } from "./study/moteur";
import { equivalentExistant, libelleDe } from "./sync/equivalence";

export type Ok = { ok: true };
const OK = (): Ok => ({ ok: true });

/** The maintenance operations, loaded on first use. */
export const maintenance = () => import("./localdb/invisibles");

/**
 * The change to write for the keys present in a record, each under its
 * column; a key present without a value clears its column.
 */
function champsDonnes(rec: Record<string, unknown> | null | undefined, colonnes: Record<string, string>): Record<string, unknown> {
  const change: Record<string, unknown> = {};
  if (!rec) return change;
  for (const [cle, col] of Object.entries(colonnes)) if (Object.hasOwn(rec, cle)) change[col] = rec[cle];
  return change;
}

/**
 * Changes a row that is there. A row another window deleted meanwhile is
 * left gone: writing it would bring back a stub made of defaults.
 */
async function changer(table: string, id: string, change: Record<string, unknown>): Promise<Ok> {
  if (estVivant(localDB.getSync(table, String(id)))) await writeRow(table, String(id), change);
  return OK();
}

async function reordonner(table: string, ids: string[]): Promise<Ok> {
  await enUnLot(async () => {
    for (let i = 0; i < ids.length; i++) await changer(table, String(ids[i]), { position: i });
  });
  return OK();
}

/** A tree node under a parent: an equal sibling is reused, else a new row goes at the end. */
async function noeud(
  table: TableArbo,
  parentCol: string | null,
  parentId: string | null,
  nom: string,
  ligne: Record<string, unknown>,
): Promise<{ id: string; nom: string; position: number; existant: Record<string, unknown> | null }> {
  const eq = equivalentExistant(table, parentId, nom, localDB);
  if (eq && eq.niveau === "egal") return { id: String(eq.row.id), nom: libelleDe(table, eq.row), position: 0, existant: eq.row };
  const id = nouvelId();
  const position = nextPosition(table, parentCol, parentId);
  await writeRow(table, id, { ...ligne, position });
  return { id, nom, position, existant: null };
}

/** A node of the course tree with what hangs under it; documents and decks stay, detached. */
async function supprimerNoeud(table: TableArbo, id: string): Promise<Ok> {
  await removeTreeCascade(table, id);
  return OK();
}

export interface EventInput {
  title?: string | null;
  startsAt?: string | null;
  endsAt?: string | null;
  allDay?: boolean | null;
  isExam?: boolean | null;
  subjectId?: string | null;
  typeId?: string | null;
  color?: string | null;
  location?: string | null;
  notes?: string | null;
}

const COLONNES_EVENEMENT = {
  title: "title",
  startsAt: "starts_at",
  endsAt: "ends_at",
  allDay: "all_day",
  isExam: "is_exam",
  subjectId: "subject_id",
  typeId: "type_id",
  color: "color",
  location: "location",
  notes: "notes",
} as const;

async function creerEvenement(e: EventInput): Promise<CalendarEventView> {
  const id = nouvelId();
  const change: Record<string, unknown> = {
    starts_at: e.startsAt ?? null,
    ends_at: e.endsAt ?? null,
    all_day: e.allDay ?? false,
    is_exam: e.isExam ?? false,
    subject_id: e.subjectId ?? null,
    type_id: e.typeId ?? null,
    color: e.color ?? null,
    location: e.location ?? null,
    notes: e.notes ?? null,
  };
  if (e.title !== undefined && e.title !== null) change.title = e.title;
  await writeRow("calendar_events", id, change);
  return { ...evenementVu(localDB.getSync("calendar_events", id)!), googleId: null };
}

export const api = {
  // ---- course tree ----
  tree: () => readTree(),

  async createYear(label: string) {
    const n = await noeud("academic_years", null, null, label, { label });
    return { id: n.id, label: n.nom, semesters: [] as SemesterNode[] };
  },

  async createSemester(yearId: string, label: string) {
    const n = await noeud("semesters", "year_id", yearId, label, { year_id: yearId, label });
    return { id: n.id, label: n.nom, subjects: [] as SubjectNode[] };
  },

  async createSubject(semesterId: string, name: string, color?: string | null) {
    const n = await noeud("subjects", "semester_id", semesterId, name, { semester_id: semesterId, name, color: color ?? null });
    return {
      id: n.id,
      name: n.nom,
      color: n.existant ? texteOuNull(n.existant.color) : (color ?? null),
      chapters: [] as ChapterNode[],
    };
  },

  async updateSubject(id: string, fields: { name?: string; color?: string | null }): Promise<Ok> {
    return changer("subjects", id, champsDonnes(fields, { name: "name", color: "color" }));
  },

  async createChapter(subjectId: string, name: string) {
    const n = await noeud("chapters", "subject_id", subjectId, name, { subject_id: subjectId, name });
    return { id: n.id, name: n.nom, subjectId, position: n.position };
  },

  reorderChapters: (_subjectId: string | null, ids: string[]) => reordonner("chapters", ids),
  reorderSubjects: (_semesterId: string | null, ids: string[]) => reordonner("subjects", ids),

  async renameYear(id: string, label: string): Promise<Ok> {
    return changer("academic_years", id, { label });
  },
  async renameSemester(id: string, label: string): Promise<Ok> {
    return changer("semesters", id, { label });
  },
  async renameSubject(id: string, name: string): Promise<Ok> {
    return changer("subjects", id, { name });
  },
  async renameChapter(id: string, name: string): Promise<Ok> {
    return changer("chapters", id, { name });
  },

  deleteYear: (id: string) => supprimerNoeud("academic_years", id),
  deleteSemester: (id: string) => supprimerNoeud("semesters", id),
  deleteSubject: (id: string) => supprimerNoeud("subjects", id),
  deleteChapter: (id: string) => supprimerNoeud("chapters", id),

  // ---- documents ----
  listDocuments: (filter?: DocumentFilter | null) => readDocuments(filter),

  async deleteDocument(id: string): Promise<Ok> {
    await forgetDocumentFile(id);
    // The document's rows go together: none is left behind by a failing statement.
    await enUnLot(async () => {
      await oublierPassages(id);
      await removeRow("documents", id);
    });
    return OK();
  },

  async updateDocument(id: string, fields: { title?: string; chapterId?: string | null; subjectId?: string | null }): Promise<Ok> {
    return changer("documents", id, champsDonnes(fields, { title: "title", chapterId: "chapter_id", subjectId: "subject_id" }));
  },

  reorderDocuments: (ids: string[]) => reordonner("documents", ids),

  uploadDocument: (file: FichierAImporter, options: OptionsImport = {}) => importDocument(file, options),

  // ---- decks and notes ----
  listDecks: () => readDeckSummaries(),

  async createDeck(name: string, chapterId?: string | null): Promise<DeckSummary> {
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
  },

  async renameDeck(id: string, name: string): Promise<Ok> {
    return changer("decks", id, { name });
  },

  async updateDeck(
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
  },

  async deleteDeck(id: string): Promise<Ok> {
    await removeDeckCascade(id);
    return OK();
  },

  reorderDecks: (ids: string[]) => reordonner("decks", ids),

  listDeckNotes: (deckId: string, options?: DeckNotesOptions | null) => readDeckNotes(deckId, options),

  async setNoteSuspended(noteId: string, suspended: boolean): Promise<{ changed: number }> {
    return { changed: await suspendNoteLocal(noteId, suspended) };
  },

  getNote: (id: string) => readNote(id),

  async updateNote(id: string, fields: Record<string, unknown>): Promise<Ok> {
    await updateFlashNoteFields(id, fields);
    return OK();
  },

  async deleteNote(id: string): Promise<Ok> {
    await removeFlashNote(id);
    return OK();
  },

  async moveNotes(noteIds: string[], deckId: string): Promise<{ moved: number }> {
    const { reattachNotes } = await maintenance();
    return { moved: await enUnLot(() => reattachNotes(noteIds, deckId)) };
  },

  async createNote(
    deckId: string,
    type: string,
    fields: Record<string, unknown>,
    sourceDocumentId?: string | null,
  ): Promise<{ note: { id: string }; cards: number }> {
    const id = nouvelId();
    await upsertFlashNote(id, deckId, type, fields, sourceDocumentId ?? null);
    return { note: { id }, cards: cardTemplateIndices(type, fields).length };
  },

  checkDuplicate: (text: string, skipNoteId?: string | null) => findDuplicateFront(text, skipNoteId),

  noteMediaUrl: (key: string) => serviceAncien.noteMediaUrl(key),

  // ---- figures ----
  stats: () => readStats(),
  dashboard: () => readDashboard(),

  // ---- calendar ----
  listEvents: (from: string, to: string) => readEvents(from, to),

  createEvent: (e: EventInput) => creerEvenement(e),

  /** In order, in one bulk run: views re-read once, not once per event. */
  async createEventsBulk(list: EventInput[]): Promise<{ created: number }> {
    try {
      await withBulkWrites(async () => {
        for (const e of list) await creerEvenement(e);
      });
    } finally {
      notifierChangement();
    }
    return { created: list.length };
  },

  async updateEvent(id: string, fields: EventInput): Promise<Ok> {
    return changer("calendar_events", id, champsDonnes(fields as Record<string, unknown>, COLONNES_EVENEMENT));
  },

  async deleteEvent(id: string): Promise<Ok> {
    await removeRow("calendar_events", id);
    return OK();
  },

  listEventTypes: () => readEventTypes(),

  async createEventType(t?: { name?: string; color?: string | null; position?: number | null } | null) {
    const id = nouvelId();
    const name = t?.name ?? "";
    const color = t?.color ?? COULEUR_TYPE_EVENEMENT;
    const position = t?.position ?? 9999;
    await writeRow("event_types", id, { name, color, position });
    return { id, name, color, position };
  },

  async updateEventType(id: string, fields: { name?: string; color?: string | null; position?: number | null }): Promise<Ok> {
    return changer("event_types", id, champsDonnes(fields, { name: "name", color: "color", position: "position" }));
  },

  async deleteEventType(id: string): Promise<Ok> {
    await removeRow("event_types", id);
    return OK();
  },
};

export type Api = typeof api;
