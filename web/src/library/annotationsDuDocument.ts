// The annotations of a pane's document, by page, with the pane's own history
// of additions and erasures for undo and redo.
import { useCallback, useMemo, useRef, useState } from "react";
import {
  annulerHistorique,
  apresAjout,
  apresEffacement,
  HISTORIQUE_VIDE,
  refaireHistorique,
  type Historique,
  type Operation,
} from "../lib/library/atelier";
import { type AnnotationVue, type GenreAnnotation } from "../lib/library/carnet";
import { useRelecture } from "./relecture";
import { carnet } from "../lib/library/carnetDeLaFenetre";

export type NouvelleAnnotation = {
  page: number;
  kind: GenreAnnotation;
  geometrie: unknown;
  couleur: string;
  texte?: string | null;
  intention?: string | null;
};
export type ChangementAnnotation = Parameters<typeof carnet.modifierAnnotation>[1];

export function annotationsDuDocument(documentId: string) {
  const [liste, relire] = useRelecture(() => carnet.listerAnnotations(documentId), [documentId]);
  const listeRef = useRef(liste);
  listeRef.current = liste;
  const [historique, setHistorique] = useState<Historique>(HISTORIQUE_VIDE);
  const hRef = useRef(historique);
  hRef.current = historique;
  const poser = (h: Historique) => {
    hRef.current = h;
    setHistorique(h);
  };

  const parPage = useMemo(() => {
    const m = new Map<number, AnnotationVue[]>();
    for (const a of liste) (m.get(a.page) ?? m.set(a.page, []).get(a.page)!).push(a);
    return m;
  }, [liste]);

  const executer = useCallback(
    async (op: Operation) => {
      if (!op) return;
      if (op.k === "effacer") await carnet.supprimerAnnotation(op.id);
      else await carnet.restaurerAnnotation(op.annotation);
      relire();
    },
    [relire],
  );

  const ajouter = useCallback(
    async (a: NouvelleAnnotation) => {
      const id = await carnet.ajouterAnnotation(documentId, a);
      if (id) {
        poser(apresAjout(hRef.current, id));
        relire();
      }
      return id;
    },
    [documentId, relire],
  );

  const modifier = useCallback(
    async (id: string, c: ChangementAnnotation) => {
      await carnet.modifierAnnotation(id, c);
      relire();
    },
    [relire],
  );

  const effacer = useCallback(
    async (id: string) => {
      const a = listeRef.current.find((x) => x.id === id);
      if (!a) return;
      // Shown gone at once: a drag of the eraser crosses it more than once.
      listeRef.current = listeRef.current.filter((x) => x.id !== id);
      poser(apresEffacement(hRef.current, a));
      await carnet.supprimerAnnotation(id);
      relire();
    },
    [relire],
  );

  const annuler = useCallback(() => {
    const [h, op] = annulerHistorique(hRef.current, (id) => listeRef.current.find((x) => x.id === id));
    poser(h);
    return executer(op);
  }, [executer]);

  const refaire = useCallback(() => {
    const [h, op] = refaireHistorique(hRef.current);
    poser(h);
    return executer(op);
  }, [executer]);

  return {
    liste,
    parPage,
    total: liste.length,
    ajouter,
    modifier,
    effacer,
    annuler,
    peutAnnuler: historique.annuler.length > 0,
    refaire,
    peutRefaire: historique.refaire.length > 0,
  };
}

export type AnnotationsDuDocument = ReturnType<typeof annotationsDuDocument>;
