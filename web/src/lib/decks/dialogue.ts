// The states of the deck import/export dialog and the rules its views
// follow: which states keep it open, its title, its progress bar and where
// a choice of the course tree puts a deck.
import type { Tree } from "../localdb/lecture";
import { pluriel, traduire } from "../i18n";
import type { DeckImportReport } from "./importDeck";
import type { ShareResult } from "./partage";
import type { ExportAnki, ProgressionExport, ProgressionImportResult, ProgressionReport } from "./transferts";

export type EtatDialogue =
  | { k: "idle" }
  | { k: "reading"; nom: string }
  | { k: "writing"; nom: string; fait: number; total: number }
  | { k: "sending"; nom: string }
  | { k: "sent"; r: ShareResult }
  | { k: "progression-sent"; r: ProgressionExport }
  | { k: "anki-sent"; r: ExportAnki }
  | { k: "progression-done"; r: ProgressionImportResult }
  | { k: "done"; r: DeckImportReport }
  | { k: "error"; message: string };

/** While reading, writing or sending, the dialog cannot be closed. */
export const estOccupe = (e: EtatDialogue) => e.k === "reading" || e.k === "writing" || e.k === "sending";

export function titreDuDialogue(e: EtatDialogue): string {
  if (e.k === "anki-sent") return traduire("Export pour Anki");
  if (e.k === "progression-sent" || e.k === "progression-done") return traduire("Progression");
  if (e.k === "sending" || e.k === "sent") return traduire("Partage de deck");
  return traduire("Import de deck");
}

/** Percentage of the progress bar. */
export const remplissage = (fait: number, total: number) => Math.round((fait / Math.max(1, total)) * 100);

export type Destination = { subjectId: string | null; chapterId: string | null };

/**
 * Where a choice of the destination list puts a deck: "chemin" keeps the
 * planned place (nothing), "aucune:" none, "subj:<id>" a subject, "chap:<id>"
 * a chapter with its subject (nothing when the tree has no such chapter).
 */
export function choixDeDestination(valeur: string, arbre: Tree | undefined): Destination | undefined {
  if (valeur === "chemin") return undefined;
  if (valeur.startsWith("aucune")) return { subjectId: null, chapterId: null };
  if (valeur.startsWith("subj:")) return { subjectId: valeur.slice(5), chapterId: null };
  if (valeur.startsWith("chap:")) {
    const id = valeur.slice(5);
    for (const a of arbre?.years ?? [])
      for (const s of a.semesters) for (const m of s.subjects) if (m.chapters.some((c) => c.id === id)) return { subjectId: m.id, chapterId: id };
  }
  return undefined;
}

/** Nothing came in: no deck, note, card, answer, followed course or J. A deck found here again changes nothing by itself. */
export function progressionDejaAJour(b: ProgressionReport): boolean {
  return (
    b.decksCrees.length === 0 &&
    b.notesAjoutees === 0 &&
    b.notesMisesAJour === 0 &&
    b.cartesAjoutees === 0 &&
    b.cartesAvancees === 0 &&
    b.revisionsAjoutees === 0 &&
    (b.j?.suivisAjoutes ?? 0) === 0 &&
    (b.j?.passagesAjoutes ?? 0) === 0
  );
}

/** The message asking before deleting here what the other device deleted. */
export function messageSuppressionIci(b: ProgressionReport): string {
  const decks = b.supprimesLaBas.decks.length;
  const notes = b.supprimesLaBas.notes.length;
  const suivis = b.j?.supprimesLaBas.length ?? 0;
  const parties: string[] = [];
  if (decks > 0) parties.push(pluriel(decks, "{n} deck", "{n} decks"));
  if (notes > 0) parties.push(pluriel(notes, "{n} note", "{n} notes"));
  if (suivis > 0) parties.push(pluriel(suivis, "{n} cours suivi en méthode des J", "{n} cours suivis en méthode des J"));
  return pluriel(
    decks + notes + suivis,
    "{quoi} : supprimé sur l'autre appareil. Ils seront supprimés de celui-ci, avec leur progression.",
    "{quoi} : supprimés sur l'autre appareil. Ils seront supprimés de celui-ci, avec leur progression.",
    { quoi: parties.join(", ") },
  );
}
