// One document's recognition controller as the pane holds it: loaded from the
// stored results, fed the empty pages the pane finds, ended with the pane.
import { useEffect, useMemo, useRef, useState } from "react";
import type { PDFDocumentProxy } from "pdfjs-dist";
import {
  ControleurOcr,
  inscrireUtilisateurOcr,
  lireOcrDuDocument,
  reconnaitrePage,
  type EtatOcr,
} from "../lib/library/ocr";
import { texteDePage } from "../lib/library/recherche";

const VIDE: EtatOcr = { pages: new Map(), pret: false, avance: null, suspendu: false };

export function reconnaissanceDuDocument(pdf: PDFDocumentProxy | null, documentId: string | null, pageLue: number) {
  const [etat, setEtat] = useState<EtatOcr>(VIDE);
  const lue = useRef(pageLue);
  lue.current = pageLue;
  const [controleur, setControleur] = useState<ControleurOcr | null>(null);

  useEffect(() => {
    setEtat(VIDE);
    if (!pdf || !documentId) {
      setControleur(null);
      return;
    }
    const lacher = inscrireUtilisateurOcr();
    const c = new ControleurOcr(
      {
        nbPages: pdf.numPages,
        charger: () => lireOcrDuDocument(documentId),
        reconnaitre: (p) => reconnaitrePage(pdf, documentId, p),
        texteDePage: (p) => texteDePage(pdf, p),
        pageLue: () => lue.current,
      },
      setEtat,
    );
    setControleur(c);
    void c.demarrer();
    return () => {
      c.fermer();
      lacher();
    };
  }, [pdf, documentId]);

  return useMemo(
    () => ({
      ...etat,
      signalerPageVide: (p: number) => controleur?.signalerPageVide(p),
      reconnaitreUne: (p: number) => controleur?.reconnaitreUne(p),
      reconnaitreTout: () => void controleur?.reconnaitreTout(),
      arreter: () => controleur?.arreter(),
    }),
    [etat, controleur],
  );
}

export type ReconnaissanceDuDocument = ReturnType<typeof reconnaissanceDuDocument>;
