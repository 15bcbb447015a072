// Reading passes as views read them: again after every change of the store.
import { useCallback, useEffect, useState } from "react";
import { CHANGE_EVENT } from "../lib/localdb";
import { lirePassages, lirePassagesParDocument, type Passage } from "../lib/study";

function useRelecture<T>(lire: () => T, deps: readonly unknown[]): { valeur: T; relire: () => void } {
  const lireActuel = useCallback(lire, deps);
  const [valeur, setValeur] = useState<T>(lireActuel);
  const relire = useCallback(() => setValeur(lireActuel()), [lireActuel]);
  useEffect(() => {
    relire();
    window.addEventListener(CHANGE_EVENT, relire);
    return () => window.removeEventListener(CHANGE_EVENT, relire);
  }, [relire]);
  return { valeur, relire };
}

export interface PassagesParDocument {
  parDocument: Map<string, Passage[]>;
  relire: () => void;
}

export function usePassagesParDocument(): PassagesParDocument {
  const { valeur, relire } = useRelecture(lirePassagesParDocument, []);
  return { parDocument: valeur, relire };
}

const AUCUN: Passage[] = [];

export function passagesDuDocument(etat: PassagesParDocument, documentId: string): Passage[] {
  return etat.parDocument.get(documentId) ?? AUCUN;
}

export function usePassages(documentId: string): { liste: Passage[]; relire: () => void } {
  const { valeur, relire } = useRelecture(() => lirePassages(documentId), [documentId]);
  return { liste: valeur, relire };
}
