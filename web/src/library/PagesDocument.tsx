// The column of pages: one box per page with the page's own shape, a bitmap
// drawn once at 1,600 px only while the page lies near the view, and the text
// layer with its search hits when text is asked for.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from "pdfjs-dist";
import { traduire } from "../lib/i18n";
import type { PageOcr } from "../lib/library/ocr";
import type { RectPage } from "../lib/library/recherche";
import { BANDE_DE_DESSIN, pageCourante, RATIO_PAR_DEFAUT, tailleBitmap, tailleImage, type SourceDocument } from "../lib/library/visionneuse";
import { boitesDesOccurrences, suivreLaSelection } from "./coucheTexte";
import { boitesALaDemande } from "./gestes";
import { TextLayer } from "./TextLayer";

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
  /**
   * What in a page's layers changes the room the page takes (its margin
   * remarks): a page away from the view is laid over again when it changes.
   */
  cleCalques?: (page: number) => string;
  /** Room kept right of the pages for the margin remarks, in pixels. */
  gouttiere?: number;
}

interface Proprietes extends EntreesDePage {
  source: SourceDocument | null;
  racine: HTMLElement | null;
  zoom: number;
}

/**
 * The pages whose box lies within the drawing band of the scroll area, from
 * one watcher for the whole column (one per page costs more than the pages'
 * drawing when a handout has hundreds).
 */
function usePagesDansLaBande(scene: React.RefObject<HTMLElement | null>, racine: HTMLElement | null, nbPages: number): ReadonlySet<number> {
  const [bande, setBande] = useState<ReadonlySet<number>>(() => new Set());
  useEffect(() => {
    const el = scene.current;
    if (!el || !racine || nbPages === 0) return;
    const io = new IntersectionObserver(
      (entrees) =>
        setBande((avant) => {
          let apres: Set<number> | null = null;
          for (const e of entrees) {
            const n = Number((e.target as HTMLElement).dataset.page);
            if ((apres ?? avant).has(n) === e.isIntersecting) continue;
            apres ??= new Set(avant);
            if (e.isIntersecting) apres.add(n);
            else apres.delete(n);
          }
          return apres ?? avant;
        }),
      { root: racine, rootMargin: `${BANDE_DE_DESSIN}px 0px ${BANDE_DE_DESSIN}px 0px` },
    );
    el.querySelectorAll(":scope > .at-page").forEach((p) => io.observe(p));
    // A new watcher reports every page at once: the pages keep their state until then.
    return () => io.disconnect();
  }, [scene, racine, nbPages]);
  return bande;
}

export function PagesDocument({ source, racine, zoom, surPageCourante, gouttiere = 0, ...entrees }: Proprietes) {
  const scene = useRef<HTMLDivElement>(null);
  const nbPages = source?.genre === "pdf" ? source.pages : 0;
  const bande = usePagesDansLaBande(scene, racine, nbPages);
  const [reserve] = useState(() => new ReserveDeToiles());
  useEffect(() => () => reserve.fermer(), [reserve]);
  // Opened away from page 1: its early picture is not wanted.
  const pdfOuvert = source?.genre === "pdf" ? source.pdf : null;
  useEffect(() => {
    if (pdfOuvert && bande.size > 0 && !bande.has(1)) oublierPremierePage(pdfOuvert);
  }, [pdfOuvert, bande]);
  // The pane's callbacks change with its state; the pages get stable ones, so
  // that a page away from the view is not drawn again for nothing.
  const rappels = useRef(entrees);
  rappels.current = entrees;
  const surSpans = useCallback((p: number, n: number) => rappels.current.surSpans?.(p, n), []);
  const surFormat = useCallback((f: number | null) => rappels.current.surFormat?.(f), []);
  // The current page, at most once per display frame: on scroll, and when the
  // column changes size under a still scroll position (the zoom fitted or
  // changed, pages taking their shape, a margin opening).
  const aUneSource = source !== null;
  useEffect(() => {
    if (!racine || !surPageCourante) return;
    let image = 0;
    const calculer = () => {
      image = 0;
      surPageCourante(pageCourante(boitesALaDemande(racine), racine.scrollTop, racine.clientHeight));
    };
    const plusTard = () => {
      if (image === 0) image = requestAnimationFrame(calculer);
    };
    calculer();
    racine.addEventListener("scroll", plusTard, { passive: true });
    const taille = new ResizeObserver(plusTard);
    taille.observe(racine);
    if (scene.current) taille.observe(scene.current);
    return () => {
      racine.removeEventListener("scroll", plusTard);
      taille.disconnect();
      if (image !== 0) cancelAnimationFrame(image);
    };
  }, [racine, source, surPageCourante]);

  // The selection of the text layers: its end element and its bands.
  useEffect(() => {
    const vue = scene.current;
    return aUneSource && vue ? suivreLaSelection(vue) : undefined;
  }, [aUneSource]);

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
    const { texte, motif, actif, ocr, calques, cleCalques } = entrees;
    pages = Array.from({ length: source.pages }, (_, i) => {
      const n = i + 1;
      const dedans = bande.has(n);
      return (
        <PagePdf
          key={n}
          pdf={source.pdf}
          n={n}
          reserve={reserve}
          racine={racine}
          dedans={dedans}
          texte={texte}
          motif={motif}
          rangActif={actif && actif.page === n ? actif.rang : -1}
          motsOcr={ocr?.get(n)}
          surSpans={surSpans}
          surFormat={surFormat}
          calques={calques}
          cleCalques={cleCalques?.(n)}
        />
      );
    });
  } else pages = <PageImage url={source.url} surFormat={entrees.surFormat} calques={entrees.calques} />;
  // The pages take zoom × the area's width; the remarks gutter comes on top.
  const style = gouttiere > 0 ? { width: `calc(${zoom * 100}% + ${gouttiere}px)`, paddingRight: gouttiere } : { width: `${zoom * 100}%` };
  return (
    <div ref={scene} className="at-scene" style={style}>
      {pages}
    </div>
  );
}

interface ProprietesPagePdf {
  pdf: PDFDocumentProxy;
  n: number;
  reserve: ReserveDeToiles;
  racine: HTMLElement | null;
  /** Within the drawing band. */
  dedans: boolean;
  texte?: boolean;
  motif?: string;
  /** The occurrence index of the active hit on this page, or -1. */
  rangActif: number;
  motsOcr?: PageOcr;
  surSpans: (page: number, n: number) => void;
  surFormat: (format: number | null) => void;
  calques?: (page: number) => ReactNode;
  cleCalques?: string;
}

/** A page being drawn, and how its drawing is stopped. */
interface Dessin {
  promise: Promise<void>;
  annuler(): void;
}

/**
 * A shown canvas drawn through its off-screen side. pdf.js draws there while
 * the canvas is out of the page, and the canvas goes into the page's box once
 * the picture is finished: a shown canvas being drawn would be copied again
 * for the compositor on every frame until its drawing ends.
 */
interface Toile {
  toile: HTMLCanvasElement;
  hors: OffscreenCanvas;
  contexte: OffscreenCanvasRenderingContext2D;
}

function nouvelleToile(): Toile | null {
  if (typeof HTMLCanvasElement === "undefined" || typeof HTMLCanvasElement.prototype.transferControlToOffscreen !== "function") return null;
  try {
    const toile = document.createElement("canvas");
    toile.className = "at-bitmap";
    // 0 × 0 until its first picture arrives: a width means a picture
    toile.width = toile.height = 0;
    const hors = toile.transferControlToOffscreen();
    const contexte = hors.getContext("2d");
    return contexte ? { toile, hors, contexte } : null;
  } catch {
    return null;
  }
}

const libererToile = (t: Toile) => {
  t.toile.remove();
  t.hors.width = t.hors.height = 0;
};

/**
 * The canvases of one column of pages, handed from page to page: only the
 * pages in the band hold one. A new canvas per page costs a page's worth of
 * memory made blank (about 10 ms on the main thread at 1,600 px) each time a
 * page comes near, and the compositor keeps its copies of a canvas's pictures
 * for as long as the element lives; one canvas per page kept them for every
 * page ever seen. A canvas given a page of the same size reuses all of it.
 */
export class ReserveDeToiles {
  private libres: Toile[] = [];
  private fermee = false;

  prendre(): Toile | null {
    return this.libres.pop() ?? nouvelleToile();
  }

  rendre(t: Toile): void {
    t.toile.remove();
    if (!this.fermee && this.libres.length < TOILES_GARDEES) this.libres.push(t);
    else libererToile(t);
  }

  /** The column is gone: its canvases let go of their pictures. */
  fermer(): void {
    this.fermee = true;
    this.libres.splice(0).forEach(libererToile);
  }
}

/** Spare canvases kept by a column, beyond those of the pages in the band. */
const TOILES_GARDEES = 3;

/** Draws a page on the canvas's off-screen side. */
function dessinerSurToile(page: PDFPageProxy, toile: Toile): Dessin & { toile: Toile } {
  const v = page.getViewport({ scale: 1 });
  const t = tailleBitmap(v.width, v.height);
  // a size set again, even the same one, throws the picture's memory away
  if (toile.hors.width !== t.largeur) toile.hors.width = t.largeur;
  if (toile.hors.height !== t.hauteur) toile.hors.height = t.hauteur;
  // nothing a drawing stopped halfway left in the context's state stays
  toile.contexte.reset?.();
  const tache: RenderTask = page.render({
    canvasContext: toile.contexte as unknown as CanvasRenderingContext2D,
    viewport: page.getViewport({ scale: t.echelle }),
  });
  return { toile, promise: tache.promise, annuler: () => tache.cancel() };
}

/**
 * Page 1 is drawn as soon as the document is open, while the column of
 * boxes is laid out and watched: its box takes the drawing when it comes
 * into the band, and a drawing that no box took goes with the document.
 */
const premieresPages = new WeakMap<PDFDocumentProxy, ReturnType<typeof dessinerSurToile>>();

export function commencerPremierePage(pdf: PDFDocumentProxy, page: PDFPageProxy): void {
  if (premieresPages.has(pdf)) return;
  const toile = nouvelleToile();
  if (!toile) return;
  try {
    const d = dessinerSurToile(page, toile);
    d.promise.catch(() => undefined);
    premieresPages.set(pdf, d);
  } catch {
    libererToile(toile);
  }
}

export function oublierPremierePage(pdf: PDFDocumentProxy): void {
  const d = premieresPages.get(pdf);
  premieresPages.delete(pdf);
  d?.annuler();
  if (d) libererToile(d.toile);
}

/** Draws the page; its bitmap goes first in the page's box once finished. */
function dessinerPage(page: PDFPageProxy, boite: HTMLElement, reserve: ReserveDeToiles, avance?: ReturnType<typeof dessinerSurToile>): Dessin {
  const toile = avance?.toile ?? reserve.prendre();
  if (toile) {
    let d = avance;
    if (!d) {
      try {
        d = dessinerSurToile(page, toile);
      } catch (e) {
        reserve.rendre(toile);
        throw e;
      }
    }
    const dessin = d;
    let fini = false;
    return {
      promise: dessin.promise.then(() => {
        if (!fini) boite.prepend(toile.toile);
      }),
      annuler: () => {
        if (fini) return;
        fini = true;
        dessin.annuler();
        reserve.rendre(toile);
      },
    };
  }
  // No off-screen side here: pdf.js draws on the shown canvas.
  const v = page.getViewport({ scale: 1 });
  const t = tailleBitmap(v.width, v.height);
  const c = document.createElement("canvas");
  c.className = "at-bitmap";
  c.width = t.largeur;
  c.height = t.hauteur;
  boite.prepend(c);
  const tache: RenderTask = page.render({ canvasContext: c.getContext("2d")!, viewport: page.getViewport({ scale: t.echelle }) });
  return {
    promise: tache.promise,
    annuler: () => {
      tache.cancel();
      c.width = c.height = 0;
      c.remove();
    },
  };
}

/**
 * A page is drawn again when its own inputs change. What the pane lays over
 * the pages is made anew on each of the pane's renders (every second, by its
 * timer): a page away from the view keeps what it has until it comes back
 * near the view, instead of 300 pages redone each time, unless what takes
 * room beside it changed (a remark undone there leaves no gap behind).
 */
function memesEntrees(a: ProprietesPagePdf, b: ProprietesPagePdf): boolean {
  const cles = Object.keys(b) as (keyof ProprietesPagePdf)[];
  if (cles.length !== Object.keys(a).length) return false;
  return cles.every((k) => a[k] === b[k] || (k === "calques" && !a.dedans && !b.dedans));
}

const PagePdf = memo(function PagePdf({ pdf, n, reserve, racine, dedans, texte, motif, rangActif, motsOcr, surSpans, surFormat, calques }: ProprietesPagePdf) {
  const boite = useRef<HTMLDivElement>(null);
  const couche = useRef<HTMLDivElement>(null);
  const [page, setPage] = useState<PDFPageProxy | null>(null);
  const [dessinee, setDessinee] = useState(false);
  const [coucheFaite, setCoucheFaite] = useState(0);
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
          surFormat(v.height > 0 ? v.width / v.height : null);
        }
      })
      .catch(() => {
        if (courant && n === 1) surFormat(null);
      });
    return () => {
      courant = false;
    };
  }, [pdf, n, voulue, surFormat]);

  const base = page?.getViewport({ scale: 1 });

  useEffect(() => {
    const b = boite.current;
    if (!dedans || !page || !b) return;
    let dessin: Dessin | null = null;
    try {
      const avance = n === 1 ? premieresPages.get(pdf) : undefined;
      if (avance) premieresPages.delete(pdf);
      dessin = dessinerPage(page, b, reserve, avance);
      dessin.promise.then(
        () => setDessinee(true),
        () => undefined,
      );
    } catch {
      // stays blank with its label
    }
    return () => {
      dessin?.annuler();
      setDessinee(false);
    };
  }, [dedans, page, pdf, n, reserve]);


  // Search hits over the built layer.
  const [hits, setHits] = useState<RectPage[][]>([]);
  useLayoutEffect(() => {
    const div = couche.current;
    const b = boite.current;
    if (!div || !b || coucheFaite === 0 || !motif || motif.trim() === "") {
      // the same empty list: no second render of the page for nothing
      setHits((h) => (h.length === 0 ? h : []));
      return;
    }
    setHits(boitesDesOccurrences(div, b, motif));
  }, [motif, coucheFaite]);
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
      {/* the bitmap's canvas is put first here while the page is drawn */}
      {dedans && !dessinee && <span className="at-page-attente">{traduire("page {n}…", { n })}</span>}
      <TextLayer
        page={page}
        n={n}
        boite={boite}
        couche={couche}
        actif={Boolean(texte && dedans)}
        motsOcr={motsOcr}
        surSpans={surSpans}
        surConstruction={setCoucheFaite}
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
}, memesEntrees);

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
