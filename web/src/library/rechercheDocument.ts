// The search over a PDF: page texts read once (long documents only on the
// user's go-ahead), results page by page, and a current result that wraps.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { PageOcr } from "../lib/library/ocr";
import {
  indexerDocument,
  PAGES_SANS_FEU_VERT,
  resultatCourant,
  resultatsRecherche,
  textePourRecherche,
  type PdfTexte,
  type ResultatRecherche,
} from "../lib/library/recherche";

export interface Indexation {
  faites: number;
  total: number;
}

export function rechercheDocument(pdf: PdfTexte | null, pagesOcr?: ReadonlyMap<number, PageOcr>) {
  const [motif, setMotif] = useState("");
  const [textes, setTextes] = useState<string[] | null>(null);
  const [indexation, setIndexation] = useState<Indexation | null>(null);
  const [feuVert, setFeuVert] = useState(false);
  const [compteur, setCompteur] = useState(0);
  const enCours = useRef<{ continuer: boolean } | null>(null);

  const long = (pdf?.numPages ?? 0) > PAGES_SANS_FEU_VERT;
  const blanc = motif.trim() === "";

  // Another document: the indexing stops and everything starts again.
  useEffect(() => {
    setTextes(null);
    setIndexation(null);
    setFeuVert(false);
    setCompteur(0);
    return () => {
      if (enCours.current) enCours.current.continuer = false;
      enCours.current = null;
    };
  }, [pdf]);

  useEffect(() => {
    if (!pdf || textes !== null || enCours.current || blanc || (long && !feuVert)) return;
    const jeton = { continuer: true };
    enCours.current = jeton;
    setIndexation({ faites: 0, total: pdf.numPages });
    indexerDocument(
      pdf,
      () => jeton.continuer,
      (faites, total) => jeton.continuer && setIndexation({ faites, total }),
    )
      .then((t) => {
        if (enCours.current !== jeton) return;
        if (t) setTextes(t);
      })
      .catch((e) => {
        if (enCours.current !== jeton) return;
        console.error("[atelier] indexation impossible :", e);
        setTextes([]);
      })
      .finally(() => {
        if (enCours.current !== jeton) return;
        enCours.current = null;
        setIndexation(null);
      });
  }, [pdf, textes, blanc, long, feuVert]);

  const resultats = useMemo<ResultatRecherche[]>(() => {
    if (!textes || blanc) return [];
    return resultatsRecherche(
      textes.map((t, i) => textePourRecherche(t, pagesOcr?.get(i + 1)?.texte)),
      motif,
    );
  }, [textes, motif, blanc, pagesOcr]);

  const courant = resultatCourant(resultats, compteur);
  const n = resultats.length;

  const saisir = useCallback((t: string) => {
    setMotif(t);
    setCompteur(0);
  }, []);
  const arreter = useCallback(() => {
    if (enCours.current) enCours.current.continuer = false;
    enCours.current = null;
    setIndexation(null);
    setFeuVert(false);
  }, []);

  return {
    motif,
    saisir,
    resultats,
    courant,
    rangAffiche: n === 0 ? 0 : ((compteur % n) + n) % n + 1,
    suivant: () => setCompteur((c) => c + 1),
    precedent: () => setCompteur((c) => c - 1),
    effacer: () => saisir(""),
    indexation,
    attendFeuVert: long && !feuVert && textes === null && !blanc,
    lancerIndexation: () => setFeuVert(true),
    arreter,
    pret: textes !== null,
  };
}

export type RechercheDocument = ReturnType<typeof rechercheDocument>;
