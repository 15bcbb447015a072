// Reading passes over a document (ranks 1 to 6, one row each).
import { estVivant, localDB, removeRow } from "../localdb";

/** Deletes the document's live reading passes, one row at a time. */
export async function oublierPassages(documentId: string): Promise<void> {
  const passes = localDB
    .getAllSync("doc_passes")
    .filter((p) => estVivant(p) && p.document_id !== null && p.document_id !== undefined && String(p.document_id) === String(documentId) && Number(p.rank) > 0);
  for (const p of passes) await removeRow("doc_passes", String(p.id));
}
