// The text layer of a drawn PDF page: the page's own text laid out by pdf.js
// over its bitmap, transparent and selectable, or the OCR words of a scanned
// page that has none. It is built while the page is near the view and text
// is asked for, and removed when either stops; after each build it reports
// how many text runs the page holds.
import { useEffect, type Dispatch, type RefObject, type SetStateAction } from "react";
import type { PDFPageProxy } from "pdfjs-dist";
import type { PageOcr } from "../lib/library/ocr";
import { pdfjs } from "../lib/library/pdf";
import { ajouterFin, coucheTexteOcr, motA, runsDe, CLASSE_COUCHE, CLASSE_FIN } from "./coucheTexte";

export interface TextLayerProps {
  page: PDFPageProxy | null;
  n: number;
  /** The page box the layer covers. */
  boite: RefObject<HTMLDivElement>;
  /** The layer's element, which the page's search hits read. */
  couche: RefObject<HTMLDivElement>;
  /** The page is in the drawing band and the pane asks for text. */
  actif: boolean;
  motsOcr?: PageOcr;
  surSpans: (page: number, n: number) => void;
  /** Counts each build, and is set back to 0 when the layer is emptied. */
  surConstruction: Dispatch<SetStateAction<number>>;
}

export function TextLayer({ page, n, boite, couche, actif, motsOcr, surSpans, surConstruction }: TextLayerProps) {
  useEffect(() => {
    const div = couche.current;
    const b = boite.current;
    if (!actif || !page || !div || !b) return;
    let courant = true;
    let rendu: { cancel(): void } | null = null;
    const v = page.getViewport({ scale: 1 });
    const echelle = () => b.clientWidth / v.width;
    const poserEchelle = () => div.style.setProperty("--scale-factor", String(echelle()));
    poserEchelle();
    const taille = new ResizeObserver(() => {
      poserEchelle();
      if (div.dataset.ocr === "1" && motsOcr) {
        coucheTexteOcr(div, motsOcr.mots, v.height, echelle());
        ajouterFin(div);
      }
    });
    void (async () => {
      try {
        const { TextLayer: RenduDuTexte } = await pdfjs();
        if (!courant) return;
        div.replaceChildren();
        delete div.dataset.ocr;
        const t = new RenduDuTexte({ textContentSource: page.streamTextContent(), container: div, viewport: v });
        rendu = t;
        await t.render();
        if (!courant) return;
        let runs = div.querySelectorAll("span:not(.markedContent)").length;
        if (runs === 0 && motsOcr && motsOcr.mots.length > 0) {
          div.dataset.ocr = "1";
          coucheTexteOcr(div, motsOcr.mots, v.height, echelle());
          runs = motsOcr.mots.length;
        }
        ajouterFin(div);
        taille.observe(b);
        surSpans(n, runs);
        surConstruction((k) => k + 1);
      } catch {
        // failed or cancelled: no count for this page
      }
    })();
    return () => {
      courant = false;
      rendu?.cancel();
      taille.disconnect();
      div.replaceChildren();
      surConstruction(0);
    };
  }, [actif, page, motsOcr, n, surSpans, surConstruction, boite, couche]);

  return (
    <div
      ref={couche}
      className={CLASSE_COUCHE}
      onMouseDown={(e) => {
        // The second press of a double click selects its word, before its
        // release hands the selection to the tool; a third press does nothing.
        if (e.detail < 2 || e.button !== 0) return;
        e.preventDefault();
        if (e.detail === 2) selectionnerLeMot(e.currentTarget, e.clientX, e.clientY);
      }}
    />
  );
}

/** A double click on a word character (or just after one) selects that word. */
function selectionnerLeMot(couche: HTMLElement, x: number, y: number): void {
  const pos = (document as Document & { caretPositionFromPoint?(x: number, y: number): { offsetNode: Node; offset: number } | null })
    .caretPositionFromPoint?.(x, y);
  const r = pos ? null : document.caretRangeFromPoint?.(x, y);
  const noeud = pos?.offsetNode ?? r?.startContainer;
  const offset = pos?.offset ?? r?.startOffset ?? 0;
  if (!(noeud instanceof Text) || !noeud.parentElement || noeud.parentElement.classList.contains(CLASSE_FIN)) return;
  const mot = motA(noeud.parentElement, offset, runsDe(couche.closest(".at-scene") ?? couche));
  if (!mot) return;
  const sel = document.getSelection();
  sel?.removeAllRanges();
  sel?.addRange(mot);
}
