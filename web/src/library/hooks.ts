// The library screens' hooks over its logic: the cached course tree, a
// chapter's Rangements and work, read again at each change, and the chapter
// page's import with its questions.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useChoix, usePrompt } from "../shell/dialogues";
import { requeteEnCache } from "../shell/requetes";
import { CLE_ARBRE } from "../lib/library/arbre";
import type { FichierAImporter } from "../lib/library/fichiers";
import { travauxDuChapitre, type TravauxDuChapitre } from "../lib/library/progression";
import { importerFichiers, rangementsDuChapitre, type Rangement } from "../lib/library/rangements";
import { CHANGE_EVENT } from "../lib/localdb";
import { readTree, type Tree } from "../lib/localdb/lecture";

/**
 * The course tree, cached under "tree" (nothing while the first read runs).
 * `lu` turns true once this view has read it itself: a value kept from an
 * earlier launch may be older than the rows, and must not send a page away.
 */
export function useArbre(): { arbre: Tree | undefined; relire: () => Promise<Tree | undefined>; lu: boolean } {
  const { valeur, relire } = requeteEnCache<Tree>(CLE_ARBRE, () => readTree());
  const [lu, setLu] = useState(false);
  useEffect(() => {
    let vivant = true;
    void relire().finally(() => vivant && setLu(true));
    return () => {
      vivant = false;
    };
  }, [relire]);
  return { arbre: valeur, relire, lu };
}

/** The chapter's Rangements for a view, read again at each change. */
export function useRangements(chapitreId: string | null | undefined): Rangement[] {
  const lire = useCallback(() => (chapitreId ? rangementsDuChapitre(chapitreId) : []), [chapitreId]);
  const [liste, setListe] = useState<Rangement[]>(lire);
  useEffect(() => {
    const relire = () => setListe(lire());
    relire();
    window.addEventListener(CHANGE_EVENT, relire);
    return () => window.removeEventListener(CHANGE_EVENT, relire);
  }, [lire]);
  return liste;
}

/** The chapter page's import: `importer` (files, Rangement or null; none given means ask) and `enCours`. */
export function importerDansLeChapitre(chapitreId: string | null | undefined, onDone?: () => void) {
  const choisir = useChoix();
  const demander = usePrompt();
  const [enCours, setEnCours] = useState(false);
  const fini = useRef(onDone);
  fini.current = onDone;
  const importer = useCallback(
    async (fichiers: readonly FichierAImporter[], cible?: string | null): Promise<number> => {
      try {
        return await importerFichiers(chapitreId, fichiers, cible, { choisir, demander }, () => fini.current?.(), () => setEnCours(true));
      } finally {
        setEnCours(false);
      }
    },
    [chapitreId, choisir, demander],
  );
  return { importer, enCours };
}

/** The chapter's work for a view: again at each change, and when the set of documents changes. */
export function useTravauxDuChapitre(chapitreId: string | null | undefined, documentIds: Iterable<string>): TravauxDuChapitre {
  const cle = [...documentIds].sort().join(",");
  const ids = useMemo(() => new Set(cle === "" ? [] : cle.split(",")), [cle]);
  const lire = () => (chapitreId ? travauxDuChapitre(chapitreId, ids) : { parDocument: new Map(), sansDocument: 0 });
  const [travaux, setTravaux] = useState<TravauxDuChapitre>(lire);
  useEffect(() => {
    const relire = () => setTravaux(lire());
    relire();
    window.addEventListener(CHANGE_EVENT, relire);
    return () => window.removeEventListener(CHANGE_EVENT, relire);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [chapitreId, ids]);
  return travaux;
}
