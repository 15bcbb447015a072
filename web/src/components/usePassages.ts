// Reading passes as views read them: again after every change of the store.
import { useRelecture } from "../library/relecture";
import { lirePassages, lirePassagesParDocument, type Passage } from "../lib/study";

export interface PassagesParDocument {
  parDocument: Map<string, Passage[]>;
  relire: () => void;
}

export function usePassagesParDocument(): PassagesParDocument {
  const [parDocument, relire] = useRelecture(lirePassagesParDocument, []);
  return { parDocument, relire };
}

const AUCUN: Passage[] = [];

export function passagesDuDocument(etat: PassagesParDocument, documentId: string): Passage[] {
  return etat.parDocument.get(documentId) ?? AUCUN;
}

export function usePassages(documentId: string): { liste: Passage[]; relire: () => void } {
  const [liste, relire] = useRelecture(() => lirePassages(documentId), [documentId]);
  return { liste, relire };
}
