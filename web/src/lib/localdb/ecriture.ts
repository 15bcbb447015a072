// How the rest of the front end changes rows: merge-and-write of one row,
// physical deletes, the note and card operations, the cascades of decks and
// of the course tree, and the journal of deletions that keeps a later import
// or merge from bringing deleted decks, notes and follow-ups back.
import { traduire } from "../i18n";
import {
  SYNC_TABLE_BY_NAME,
  cardTemplateIndices,
  defaultsOf,
  estVivant,
  newCardRow,
  nouvelId,
  type Row,
} from "./catalogue";
import type { StoreCore } from "./core";

export interface DeletionEntry {
  t: string;
  at: string;
  deck?: string;
}

export const CLE_SUPPRESSIONS = "suppressions";
const JOUR_MS = 86_400_000;
const GARDE_SUPPRESSIONS_MS = 400 * JOUR_MS;

export type TableArbo = "academic_years" | "semesters" | "subjects" | "chapters";

/** Identifiers are compared as texts; a missing reference matches nothing. */
function memeId(a: unknown, b: unknown): boolean {
  return a !== null && a !== undefined && String(a) === String(b);
}

function dans(ids: Set<string>, v: unknown): boolean {
  return v !== null && v !== undefined && ids.has(String(v));
}

export function createWriteLayer(core: StoreCore, maintenant: () => number = Date.now) {
  const { localDB, localUpsert, localDelete, enUnLot } = core;
  const iso = () => new Date(maintenant()).toISOString();
  const vivants = (table: string) => localDB.getAllSync(table).filter(estVivant);

  async function writeRow(table: string, id: string, change: Record<string, unknown> = {}): Promise<void> {
    const spec = SYNC_TABLE_BY_NAME[table];
    if (!spec) throw new Error(`table sync inconnue: ${table}`);
    const courante = localDB.getSync(table, id);
    const fusion: Record<string, unknown> = { created_at: iso(), ...defaultsOf(table), ...courante, ...change };
    const ligne: Record<string, unknown> = {};
    for (const c of spec.cols) ligne[c] = fusion[c] === undefined ? null : fusion[c];
    await localUpsert(table, id, ligne);
  }

  async function removeRow(table: string, id: string): Promise<void> {
    await localDelete(table, id);
  }

  async function upsertFlashNote(
    noteId: string,
    deckId: string,
    type: string,
    fields: Record<string, unknown>,
    sourceDocumentId?: string | null,
  ): Promise<void> {
    if (!estVivant(localDB.getSync("decks", deckId))) {
      throw new Error(traduire("Ce deck n'existe plus. Choisis un autre deck avant d'enregistrer."));
    }
    const existait = localDB.getSync("notes", noteId) !== undefined;
    await writeRow("notes", noteId, {
      deck_id: deckId,
      type,
      fields,
      source_document_id: sourceDocumentId ?? null,
      source_chunk_id: null,
      notion_id: null,
      ai_generated: false,
    });
    if (existait) return;
    for (const index of cardTemplateIndices(type, fields)) {
      await writeRow("cards", nouvelId(), newCardRow(noteId, index, new Date(maintenant())));
    }
  }

  async function updateFlashNoteFields(noteId: string, fields: Record<string, unknown>): Promise<void> {
    const note = localDB.getSync("notes", noteId);
    if (!note) throw new Error(traduire("Note introuvable."));
    await writeRow("notes", noteId, { fields });
    const voulus = cardTemplateIndices(String(note.type), fields);
    const existantes = new Map<number, Row>();
    for (const c of localDB.getAllSync("cards")) {
      if (!memeId(c.note_id, noteId) || !estVivant(c)) continue;
      existantes.set(typeof c.template_index === "number" ? c.template_index : 0, c);
    }
    for (const index of voulus) {
      if (!existantes.has(index)) await writeRow("cards", nouvelId(), newCardRow(noteId, index, new Date(maintenant())));
    }
    const gardes = new Set(voulus);
    for (const [index, carte] of existantes) {
      if (!gardes.has(index)) await localDelete("cards", String(carte.id));
    }
  }

  async function removeFlashNote(noteId: string): Promise<void> {
    const cartes = localDB.getAllSync("cards");
    const note = localDB.getSync("notes", noteId);
    const deck = note?.deck_id;
    noterSuppression("notes", noteId, deck === null || deck === undefined ? undefined : String(deck));
    await localDelete("notes", noteId);
    for (const c of cartes) if (memeId(c.note_id, noteId)) await localDelete("cards", String(c.id));
  }

  async function removeDeckCascade(deckId: string): Promise<void> {
    const notes = localDB.getAllSync("notes").filter((n) => memeId(n.deck_id, deckId));
    const cartes = localDB.getAllSync("cards");
    noterSuppression("decks", deckId);
    await localDelete("decks", deckId);
    for (const n of notes) {
      noterSuppression("notes", String(n.id), deckId);
      await localDelete("notes", String(n.id));
    }
    const ids = new Set(notes.map((n) => String(n.id)));
    for (const c of cartes) if (dans(ids, c.note_id)) await localDelete("cards", String(c.id));
  }

  async function removeTreeCascade(table: TableArbo, id: string): Promise<void> {
    const annees = new Set<string>();
    const semestres = new Set<string>();
    const matieres = new Set<string>();
    const chapitres = new Set<string>();
    switch (table) {
      case "academic_years":
        annees.add(id);
        for (const s of vivants("semesters")) if (memeId(s.year_id, id)) semestres.add(String(s.id));
        break;
      case "semesters":
        semestres.add(id);
        break;
      case "subjects":
        matieres.add(id);
        break;
      case "chapters":
        chapitres.add(id);
        break;
      default:
        throw new Error(`table d'arbre inconnue : ${String(table)}`);
    }
    if (semestres.size > 0) {
      for (const m of vivants("subjects")) if (dans(semestres, m.semester_id)) matieres.add(String(m.id));
    }
    if (matieres.size > 0) {
      for (const c of vivants("chapters")) if (dans(matieres, c.subject_id)) chapitres.add(String(c.id));
    }

    // Documents and decks stay, detached from the nodes that go.
    for (const t of ["documents", "decks"]) {
      for (const r of vivants(t)) {
        const change: Record<string, unknown> = {};
        if (dans(chapitres, r.chapter_id)) change.chapter_id = null;
        if (dans(matieres, r.subject_id)) change.subject_id = null;
        if (Object.keys(change).length > 0) await writeRow(t, String(r.id), change);
      }
    }
    for (const t of ["exams", "calendar_events"]) {
      for (const r of vivants(t)) if (dans(matieres, r.subject_id)) await writeRow(t, String(r.id), { subject_id: null });
    }

    for (const c of chapitres) await localDelete("chapters", c);
    for (const m of matieres) await localDelete("subjects", m);
    for (const s of semestres) await localDelete("semesters", s);
    for (const a of annees) await localDelete("academic_years", a);
  }

  // ---- deletions journal ----

  let enAttente = new Map<string, DeletionEntry>();
  let flushPrevu = false;
  let chaine: Promise<void> = Promise.resolve();

  function enChaine(tache: () => Promise<void>): Promise<void> {
    chaine = chaine.then(tache, tache);
    return chaine;
  }

  async function lireJournal(): Promise<Record<string, DeletionEntry>> {
    const v = await localDB.getMeta(CLE_SUPPRESSIONS);
    return v !== null && typeof v === "object" && !Array.isArray(v) ? { ...(v as Record<string, DeletionEntry>) } : {};
  }

  async function ecrireJournal(journal: Record<string, DeletionEntry>): Promise<void> {
    const limite = maintenant() - GARDE_SUPPRESSIONS_MS;
    for (const [id, e] of Object.entries(journal)) {
      const t = Date.parse(String(e?.at));
      if (!Number.isNaN(t) && t < limite) delete journal[id];
    }
    await localDB.setMeta(CLE_SUPPRESSIONS, journal);
  }

  async function viderEnAttente(): Promise<void> {
    if (enAttente.size === 0) return;
    const lot = enAttente;
    enAttente = new Map();
    try {
      const journal = await lireJournal();
      for (const [id, e] of lot) journal[id] = e;
      await ecrireJournal(journal);
    } catch (e) {
      console.warn("[suppressions] journal non écrit", e);
    }
  }

  function noterSuppression(table: string, id: string, deckId?: string | null): void {
    const entree: DeletionEntry = { t: table, at: iso() };
    if (deckId !== undefined && deckId !== null) entree.deck = deckId;
    enAttente.delete(id);
    enAttente.set(id, entree);
    if (flushPrevu) return;
    flushPrevu = true;
    queueMicrotask(() => {
      flushPrevu = false;
      void enChaine(viderEnAttente);
    });
  }

  async function lireSuppressions(): Promise<Record<string, DeletionEntry>> {
    await enChaine(viderEnAttente);
    return lireJournal();
  }

  async function oublierSuppressions(ids: Iterable<string>): Promise<void> {
    const liste = [...ids];
    let echec: unknown = null;
    await enChaine(viderEnAttente);
    await enChaine(async () => {
      try {
        const journal = await lireJournal();
        let retire = false;
        for (const id of liste) {
          if (Object.hasOwn(journal, id)) {
            delete journal[id];
            retire = true;
          }
        }
        if (retire) await ecrireJournal(journal);
      } catch (e) {
        echec = e;
      }
    });
    if (echec) throw echec;
  }

  // Each of these is one action: its rows reach the database together or not at all.
  const unLot =
    <A extends unknown[]>(fn: (...a: A) => Promise<void>) =>
    (...a: A): Promise<void> =>
      enUnLot(() => fn(...a));

  return {
    writeRow,
    removeRow,
    upsertFlashNote: unLot(upsertFlashNote),
    updateFlashNoteFields: unLot(updateFlashNoteFields),
    removeFlashNote: unLot(removeFlashNote),
    removeDeckCascade: unLot(removeDeckCascade),
    removeTreeCascade: unLot(removeTreeCascade),
    noterSuppression,
    lireSuppressions,
    oublierSuppressions,
  };
}

export type WriteLayer = ReturnType<typeof createWriteLayer>;
