// The notes-and-mistakes package of a document is rewritten a few seconds
// after its mistakes or attachments change. Until the package writer exists,
// the documents asked for are only recorded.
const demandes = new Set<string>();

export function planifierPaquet(documentId: string | null | undefined): void {
  if (documentId) demandes.add(String(documentId));
}

/** The documents whose package waits to be written. */
export function paquetsDemandes(): string[] {
  return [...demandes];
}
