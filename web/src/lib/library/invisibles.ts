// Rows that no screen can reach any more: documents left outside the course
// tree, notes whose deck is gone, and tree nodes whose parent is gone. The
// dashboard lists them and offers to remove them; notes can also be moved
// to a deck instead.
import { messageOf, vaultExists } from "../bridge";
import { supprimerImage } from "../decks/images";
import { traduire } from "../i18n";
import { removeFlashNote, removeRow, writeRow } from "../localdb";
import { cartesParNote, texte, vivant, vivants } from "../localdb/lecture";
import { deleteDocument } from "./ecriture";
import { forgetDocumentFile, relForDoc } from "./fichiers";

export interface InvisibleDoc {
  id: string;
  title: string;
  sizeBytes: number | null;
  onDisk: boolean;
}

export interface InvisibleNote {
  id: string;
  type: string;
  cardIds: string[];
  mediaKeys: string[];
}

export interface InvisibleNode {
  table: string;
  id: string;
  name: string;
  kindLabel: string;
}

export interface InvisibleReport {
  docs: InvisibleDoc[];
  notes: InvisibleNote[];
  nodes: InvisibleNode[];
  cards: number;
  total: number;
}

export interface PurgeReport {
  docs: number;
  notes: number;
  nodes: number;
  cards: number;
  media: number;
  failures: { what: string; reason: string }[];
}

const vide = (v: unknown) => v === null || v === undefined || v === "";

const MKEY = /data-mkey\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/g;

/** The note's image key, then every data-mkey value of its text fields; distinct, in order found. */
export function clesMedia(fields: unknown): string[] {
  const cles: string[] = [];
  const ajouter = (k: string) => {
    if (k !== "" && !cles.includes(k)) cles.push(k);
  };
  if (fields === null || typeof fields !== "object") return cles;
  const f = fields as Record<string, unknown>;
  if (typeof f.imageKey === "string") ajouter(f.imageKey);
  for (const v of Object.values(f)) {
    if (typeof v !== "string") continue;
    for (const m of v.matchAll(MKEY)) ajouter(m[1] ?? m[2] ?? m[3] ?? "");
  }
  return cles;
}

async function surLeDisque(documentId: string): Promise<boolean> {
  try {
    const rel = await relForDoc(documentId);
    return rel !== undefined && (await vaultExists(rel)) === true;
  } catch {
    return false;
  }
}

function taille(v: unknown): number | null {
  if (typeof v === "number") return Number.isFinite(v) ? v : null;
  const n = Number(v);
  return vide(v) || !Number.isFinite(n) ? null : n;
}

export async function findInvisible(): Promise<InvisibleReport> {
  const docs: InvisibleDoc[] = [];
  for (const d of vivants("documents")) {
    if (!vide(d.subject_id) || !vide(d.chapter_id)) continue;
    docs.push({ id: String(d.id), title: texte(d.title), sizeBytes: taille(d.size_bytes), onDisk: await surLeDisque(String(d.id)) });
  }

  // Grouped once, and only when a note is found: a deck deleted elsewhere
  // can leave thousands of notes here, and most starts find none, where the
  // grouping of every card would only cost memory.
  let cartes: ReturnType<typeof cartesParNote> | undefined;
  const notes: InvisibleNote[] = [];
  for (const n of vivants("notes")) {
    if (vivant("decks", n.deck_id)) continue;
    cartes ??= cartesParNote();
    notes.push({
      id: String(n.id),
      type: texte(n.type),
      cardIds: (cartes.get(String(n.id)) ?? []).map((c) => String(c.id)),
      mediaKeys: clesMedia(n.fields),
    });
  }

  // Only the topmost orphan of a branch: what hangs under it is reached through it.
  const nodes: InvisibleNode[] = [];
  const orphelins = (table: string, col: string, parent: string, cleNom: string, etiquette: string) => {
    for (const r of vivants(table)) {
      if (vivant(parent, r[col])) continue;
      nodes.push({ table, id: String(r.id), name: texte(r[cleNom]), kindLabel: etiquette });
    }
  };
  orphelins("semesters", "year_id", "academic_years", "label", traduire("semestre sans année"));
  orphelins("subjects", "semester_id", "semesters", "name", traduire("matière sans semestre"));
  orphelins("chapters", "subject_id", "subjects", "name", traduire("chapitre sans matière"));

  const cards = notes.reduce((s, n) => s + n.cardIds.length, 0);
  return { docs, notes, nodes, cards, total: docs.length + notes.length + nodes.length };
}

/** Removes what a report lists, each item on its own: a failure is noted and the purge goes on. */
export async function purgeInvisible(report: InvisibleReport): Promise<PurgeReport> {
  const bilan: PurgeReport = { docs: 0, notes: 0, nodes: 0, cards: 0, media: 0, failures: [] };
  const echec = (what: string, e: unknown) => bilan.failures.push({ what, reason: messageOf(e) });

  for (const d of report.docs ?? []) {
    try {
      await forgetDocumentFile(d.id);
      await deleteDocument(d.id);
      bilan.docs++;
    } catch (e) {
      echec(vide(d.title) ? d.id : d.title, e);
    }
  }

  for (const n of report.nodes ?? []) {
    try {
      await removeRow(n.table, n.id);
      bilan.nodes++;
    } catch (e) {
      echec(traduire("{type} « {nom} »", { type: n.kindLabel, nom: n.name }), e);
    }
  }

  for (const n of report.notes ?? []) {
    for (const cle of n.mediaKeys ?? []) {
      try {
        await supprimerImage(cle);
        bilan.media++;
      } catch (e) {
        echec(traduire("image {cle}", { cle }), e);
      }
    }
    try {
      await removeFlashNote(n.id);
      bilan.notes++;
      bilan.cards += (n.cardIds ?? []).length;
    } catch (e) {
      echec(`note ${n.id}`, e);
    }
  }
  return bilan;
}

/** Moves notes to a live deck; answers how many moved. */
export async function reattachNotes(noteIds: string[], deckId: string): Promise<number> {
  if (!vivant("decks", deckId)) throw new Error(traduire("Deck de destination inexistant."));
  let n = 0;
  for (const id of noteIds) {
    // A note that is not (or no longer) there is skipped: writing it would
    // create an empty note, or bring a deleted one back.
    if (!vivant("notes", id)) continue;
    await writeRow("notes", id, { deck_id: deckId });
    n++;
  }
  return n;
}
