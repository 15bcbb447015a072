// The column of pages: one box per page with the page's own shape, a bitmap
// drawn once at 1,600 px only while the page lies near the view, and the text
// layer with its search hits when text is asked for.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from "pdfjs-dist";
import { traduire } from "../lib/i18n";
import type { PageOcr } from "../lib/library/ocr";
import { pdfjs } from "../lib/library/pdf";
import type { RectPage } from "../lib/library/recherche";
import { BANDE_DE_DESSIN, pageCourante, RATIO_PAR_DEFAUT, tailleBitmap, tailleImage } from "../lib/library/visionneuse";
import { ajouterFin, boitesDesOccurrences, coucheTexteOcr, motA, runsDe, CLASSE_COUCHE, CLASSE_FIN } from "./coucheTexte";
import { boitesDesPages } from "./gestes";
import type { SourceDocument } from "./sourceDocument";

export interface EntreesDePage {
  /** Text layers wanted (reading, highlighter and remark tools, an open search). */
  texte?: boolean;
  motif?: string;
  /** The page and occurrence index of the active hit. */
  actif?: { page: number; rang: number } | null;
  ocr?: ReadonlyMap<number, PageOcr>;
  /** A page's text layer was built with this many runs. */
  surSpans?: (page: number, n: number) => void;
  /** The shape of page 1 became known (width / height at scale 1). */
  surFormat?: (format: number | null) => void;
  surPageCourante?: (page: number) => void;
  /** What the workshop lays over a page: its annotations and the current tool's layer. */
  calques?: (page: number) => ReactNode;
  /** Room kept right of the pages for the margin remarks, in pixels. */
  gouttiere?: number;
}

interface Proprietes extends EntreesDePage {
  source: SourceDocument | null;
  racine: HTMLElement | null;
  zoom: number;
}

/** Whether the page box lies within the drawing band of the scroll area. */
function useDansLaBande(boite: React.RefObject<HTMLElement | null>, racine: HTMLElement | null): boolean {
  const [dedans, setDedans] = useState(false);
  useEffect(() => {
    const el = boite.current;
    if (!el || !racine) return;
    const io = new IntersectionObserver((e) => setDedans(e[e.length - 1].isIntersecting), {
      root: racine,
      rootMargin: `${BANDE_DE_DESSIN}px 0px ${BANDE_DE_DESSIN}px 0px`,
    });
    io.observe(el);
    return () => io.disconnect();
  }, [boite, racine]);
  return dedans;
}

export function PagesDocument({ source, racine, zoom, surPageCourante, gouttiere = 0, ...entrees }: Proprietes) {
  // The current page, at most once per display frame.
  useEffect(() => {
    if (!racine || !surPageCourante) return;
    let image = 0;
    const calculer = () => {
      image = 0;
      surPageCourante(pageCourante(boitesDesPages(racine), racine.scrollTop, racine.clientHeight));
    };
    const defilement = () => {
      if (image === 0) image = requestAnimationFrame(calculer);
    };
    calculer();
    racine.addEventListener("scroll", defilement, { passive: true });
    return () => {
      racine.removeEventListener("scroll", defilement);
      if (image !== 0) cancelAnimationFrame(image);
    };
  }, [racine, source, surPageCourante]);

  // The end element of a layer in selection goes back to the layer's end when the pointer is released.
  useEffect(() => {
    const relacher = () => document.querySelectorAll(".textLayer.selecting").forEach((c) => c.classList.remove("selecting"));
    const touche = (e: KeyboardEvent) => {
      if (!e.getModifierState?.("Shift")) relacher();
    };
    window.addEventListener("pointerup", relacher);
    window.addEventListener("blur", relacher);
    window.addEventListener("keyup", touche);
    return () => {
      window.removeEventListener("pointerup", relacher);
      window.removeEventListener("blur", relacher);
      window.removeEventListener("keyup", touche);
    };
  }, []);

  if (!source) {
    return (
      <div className="at-ouverture" role="status">
        <span className="at-roue" aria-hidden="true" />
        {traduire("Ouverture du document…")}
      </div>
    );
  }
  let pages: ReactNode;
  if (source.genre === "pdf") {
    pages = Array.from({ length: source.pages }, (_, i) => (
      <PagePdf key={i + 1} pdf={source.pdf} n={i + 1} racine={racine} {...entrees} />
    ));
  } else pages = <PageImage url={source.url} surFormat={entrees.surFormat} calques={entrees.calques} />;
  const style = gouttiere > 0 ? { width: `calc(${zoom * 100}% - ${gouttiere}px)`, paddingRight: gouttiere } : { width: `${zoom * 100}%` };
  return (
    <div className="at-scene" style={style}>
      {pages}
    </div>
  );
}

type ProprietesPagePdf = Omit<EntreesDePage, "surPageCourante"> & { pdf: PDFDocumentProxy; n: number; racine: HTMLElement | null };

export function PagePdf({ pdf, n, racine, texte, motif, actif, ocr, surSpans, surFormat, calques }: ProprietesPagePdf) {
  const boite = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const couche = useRef<HTMLDivElement>(null);
  const [page, setPage] = useState<PDFPageProxy | null>(null);
  const [dessinee, setDessinee] = useState(false);
  const [coucheFaite, setCoucheFaite] = useState(0);
  const dedans = useDansLaBande(boite, racine);
  // A page is asked of pdf.js only once it comes near the view (page 1 at
  // once, for the fitted zoom): asking for all of them at the start queues
  // hundreds of range reads ahead of the ones the first page needs.
  const [voulue, setVoulue] = useState(n === 1);
  if (dedans && !voulue) setVoulue(true);

  useEffect(() => {
    if (!voulue) return;
    let courant = true;
    pdf
      .getPage(n)
      .then((p) => {
        if (!courant) return;
        setPage(p);
        if (n === 1) {
          const v = p.getViewport({ scale: 1 });
          surFormat?.(v.height > 0 ? v.width / v.height : null);
        }
      })
      .catch(() => {
        if (courant && n === 1) surFormat?.(null);
      });
    return () => {
      courant = false;
    };
    // surFormat is read once per page
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pdf, n, voulue]);

  const base = page?.getViewport({ scale: 1 });

  useEffect(() => {
    const c = canvas.current;
    if (!dedans || !page || !c) return;
    const v = page.getViewport({ scale: 1 });
    const t = tailleBitmap(v.width, v.height);
    c.width = t.largeur;
    c.height = t.hauteur;
    let tache: RenderTask | null = null;
    try {
      tache = page.render({ canvasContext: c.getContext("2d")!, viewport: page.getViewport({ scale: t.echelle }) });
      tache.promise.then(
        () => setDessinee(true),
        () => undefined,
      );
    } catch {
      // stays blank with its label
    }
    return () => {
      tache?.cancel();
      c.width = 0;
      c.height = 0;
      setDessinee(false);
    };
  }, [dedans, page]);

  // The text layer, while the page is near the view and text is asked for.
  const motsOcr = ocr?.get(n);
  useEffect(() => {
    const div = couche.current;
    const b = boite.current;
    if (!texte || !dedans || !page || !div || !b) return;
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
        const { TextLayer } = await pdfjs();
        if (!courant) return;
        div.replaceChildren();
        delete div.dataset.ocr;
        const t = new TextLayer({ textContentSource: page.streamTextContent(), container: div, viewport: v });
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
        surSpans?.(n, runs);
        setCoucheFaite((k) => k + 1);
      } catch {
        // failed or cancelled: no count for this page
      }
    })();
    return () => {
      courant = false;
      rendu?.cancel();
      taille.disconnect();
      div.replaceChildren();
      setCoucheFaite(0);
    };
    // surSpans is a callback of the pane
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [texte, dedans, page, motsOcr]);

  // Search hits over the built layer.
  const [hits, setHits] = useState<RectPage[][]>([]);
  useLayoutEffect(() => {
    const div = couche.current;
    const b = boite.current;
    if (!div || !b || coucheFaite === 0 || !motif || motif.trim() === "") {
      setHits([]);
      return;
    }
    setHits(boitesDesOccurrences(div, b, motif));
  }, [motif, coucheFaite]);
  const rangActif = actif && actif.page === n ? actif.rang : -1;
  useEffect(() => {
    if (rangActif < 0 || !racine) return;
    const el = boite.current?.querySelector<HTMLElement>(".at-hit.actif");
    el?.scrollIntoView({ block: "center", behavior: "smooth" });
  }, [rangActif, hits, racine]);

  return (
    <div
      ref={boite}
      className="at-page"
      data-page={n}
      style={{ aspectRatio: base && base.height > 0 ? `${base.width} / ${base.height}` : RATIO_PAR_DEFAUT }}
    >
      <canvas ref={canvas} className="at-bitmap" width={0} height={0} />
      {dedans && !dessinee && <span className="at-page-attente">{traduire("page {n}…", { n })}</span>}
      <div
        ref={couche}
        className={CLASSE_COUCHE}
        onDoubleClick={(e) => selectionnerLeMot(e.currentTarget, e.clientX, e.clientY)}
        onPointerDown={(e) => e.currentTarget.classList.add("selecting")}
      />
      {hits.length > 0 && (
        <div className="at-hits" aria-hidden="true">
          {hits.flatMap((rects, i) =>
            rects.map((r, j) => (
              <div
                key={`${i}-${j}`}
                className={i === rangActif ? "at-hit actif" : "at-hit"}
                style={{ left: `${r.x}%`, top: `${r.y}%`, width: `${r.l}%`, height: `${r.h}%` }}
              />
            )),
          )}
        </div>
      )}
      {calques?.(n)}
    </div>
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

export function PageImage({
  url,
  surFormat,
  calques,
}: {
  url: string;
  surFormat?: (f: number | null) => void;
  calques?: (page: number) => ReactNode;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [ratio, setRatio] = useState<string | null>(null);
  const [echec, setEchec] = useState(false);
  useEffect(() => {
    let courant = true;
    const img = new Image();
    img.onload = () => {
      const c = canvas.current;
      if (!courant || !c) return;
      const t = tailleImage(img.naturalWidth, img.naturalHeight);
      c.width = t.largeur;
      c.height = t.hauteur;
      c.getContext("2d")?.drawImage(img, 0, 0, t.largeur, t.hauteur);
      setRatio(`${img.naturalWidth} / ${img.naturalHeight}`);
      surFormat?.(img.naturalHeight > 0 ? img.naturalWidth / img.naturalHeight : null);
    };
    img.onerror = () => {
      if (!courant) return;
      setEchec(true);
      surFormat?.(null);
    };
    img.src = url;
    return () => {
      courant = false;
      img.src = "";
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [url]);
  return (
    <div className="at-page" data-page={1} style={{ aspectRatio: ratio ?? RATIO_PAR_DEFAUT }}>
      <canvas ref={canvas} className="at-bitmap" width={0} height={0} />
      {echec && <span className="at-page-attente">{traduire("image illisible")}</span>}
      {calques?.(1)}
    </div>
  );
}
