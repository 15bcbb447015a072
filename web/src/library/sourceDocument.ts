// Opening a workshop document for display: its address, then for a PDF the
// open pdf.js document, destroyed when the view goes or shows another one.
import { useEffect, useState } from "react";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { messageOf } from "../lib/bridge";
import { traduire } from "../lib/i18n";
import { documentUrl } from "../lib/library/fichiers";
import { ouvrirPdf, prechaufferPdf } from "../lib/library/pdf";
import type { DocumentAtelier, SourceDocument } from "../lib/library/visionneuse";
import { commencerPremierePage, oublierPremierePage } from "./PagesDocument";

export interface EtatSource {
  source: SourceDocument | null;
  erreur: string | null;
}

export function sourceDocument(doc: Pick<DocumentAtelier, "id" | "kind"> | null | undefined): EtatSource {
  const [etat, setEtat] = useState<EtatSource>({ source: null, erreur: null });
  const id = doc?.id;
  const kind = doc?.kind;
  useEffect(() => {
    setEtat({ source: null, erreur: null });
    if (!id || !kind) return;
    let courant = true;
    let ouvert: PDFDocumentProxy | null = null;
    // pdf.js and its worker load while the address is looked up.
    if (kind === "pdf") prechaufferPdf();
    void (async () => {
      try {
        const url = await documentUrl({ id });
        if (!courant) return;
        if (kind === "image") {
          setEtat({ source: { genre: "image", url }, erreur: null });
          return;
        }
        const pdf = await ouvrirPdf(url);
        if (!courant) {
          void pdf.destroy();
          return;
        }
        ouvert = pdf;
        // Page 1 is read and drawn while the page column is laid out (pdf.js keeps the page for its box).
        pdf
          .getPage(1)
          .then((p) => {
            if (courant) commencerPremierePage(pdf, p);
          })
          .catch(() => undefined);
        setEtat({ source: { genre: "pdf", pdf, pages: pdf.numPages }, erreur: null });
      } catch (e) {
        if (!courant) return;
        console.error("[atelier] ouverture impossible :", e);
        setEtat({ source: null, erreur: messageOf(e) || traduire("document illisible") });
      }
    })();
    return () => {
      courant = false;
      if (ouvert) {
        oublierPremierePage(ouvert);
        void ouvert.destroy();
      }
    };
  }, [id, kind]);
  return etat;
}
