// The column of pages: one box per page with the page's own shape, a bitmap
// drawn once at 1,600 px only while the page lies near the view, and the text
// layer with its search hits when text is asked for.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from "pdfjs-dist";
import { traduire } from "../lib/i18n";
import type { PageOcr } from "../lib/library/ocr";
import { pdfjs } from "../lib/library/pdf";
import type { RectPage } from "../lib/library/recherche";
import { BANDE_DE_DESSIN, pageCourante, RATIO_PAR_DEFAUT, tailleBitmap, tailleImage } from "../lib/library/visionneuse";
import { ajouterFin, boitesDesOccurrences, coucheTexteOcr, motA, runsDe, CLASSE_COUCHE, CLASSE_FIN } from "./coucheTexte";
import { boitesALaDemande } from "./gestes";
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
  // The current page, at most once per display frame.
  useEffect(() => {
    if (!racine || !surPageCourante) return;
    let image = 0;
    const calculer = () => {
      image = 0;
      surPageCourante(pageCourante(boitesALaDemande(racine), racine.scrollTop, racine.clientHeight));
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
    const { texte, motif, actif, ocr, calques, cleCalques } = entrees;
    pages = Array.from({ length: source.pages }, (_, i) => {
      const n = i + 1;
      const dedans = bande.has(n);
      return (
        <PagePdf
          key={n}
          pdf={source.pdf}
          n={n}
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
  const style = gouttiere > 0 ? { width: `calc(${zoom * 100}% - ${gouttiere}px)`, paddingRight: gouttiere } : { width: `${zoom * 100}%` };
  return (
    <div ref={scene} className="at-scene" style={style}>
      {pages}
    </div>
  );
}

interface ProprietesPagePdf {
  pdf: PDFDocumentProxy;
  n: number;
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

/** The drawn picture of a page and how it is shown. */
interface Dessin {
  promise: Promise<void>;
  annuler(): void;
}

/** A page being drawn off screen, its picture handed over once done. */
interface DessinHorsPage {
  promise: Promise<ImageBitmap>;
  annuler(): void;
}

const horsPagePossible = () => typeof OffscreenCanvas === "function";

function dessinerHorsPage(page: PDFPageProxy): DessinHorsPage {
  const v = page.getViewport({ scale: 1 });
  const t = tailleBitmap(v.width, v.height);
  const brouillon = new OffscreenCanvas(t.largeur, t.hauteur);
  const tache: RenderTask = page.render({
    canvasContext: brouillon.getContext("2d") as unknown as CanvasRenderingContext2D,
    viewport: page.getViewport({ scale: t.echelle }),
  });
  let annule = false;
  return {
    promise: tache.promise.then(() => {
      if (annule) throw new Error("annulé");
      const image = brouillon.transferToImageBitmap();
      brouillon.width = brouillon.height = 0;
      return image;
    }),
    annuler: () => {
      annule = true;
      tache.cancel();
      brouillon.width = brouillon.height = 0;
    },
  };
}

/**
 * Page 1 is drawn as soon as the document is open, while the column of
 * boxes is laid out and watched: its box takes the picture when it comes
 * into the band, and a picture that no box took goes with the document.
 */
const premieresPages = new WeakMap<PDFDocumentProxy, DessinHorsPage>();

export function commencerPremierePage(pdf: PDFDocumentProxy, page: PDFPageProxy): void {
  if (!horsPagePossible() || premieresPages.has(pdf)) return;
  try {
    const d = dessinerHorsPage(page);
    d.promise.catch(() => undefined);
    premieresPages.set(pdf, d);
  } catch {
    // drawn by its box as any other page
  }
}

export function oublierPremierePage(pdf: PDFDocumentProxy): void {
  const d = premieresPages.get(pdf);
  premieresPages.delete(pdf);
  d?.annuler();
  void d?.promise.then((b) => b.close(), () => undefined);
}

/**
 * Lets go of a handed-over picture. The context keeps the last picture it was
 * given until another one replaces it, whatever the canvas's size: an empty
 * picture the size of the canvas takes its place (a full page's worth of
 * memory made blank, tens of milliseconds), and none at all on a 0 × 0
 * canvas. So the picture is replaced at 1 × 1, then the canvas emptied.
 */
export function viderToile(c: HTMLCanvasElement, contexte: ImageBitmapRenderingContext): void {
  c.width = c.height = 1;
  contexte.transferFromImageBitmap(null);
  c.width = c.height = 0;
}

/** A shown canvas and its context, handed from page to page. */
interface Toile {
  toile: HTMLCanvasElement;
  contexte: ImageBitmapRenderingContext;
}

/**
 * The shown canvases go from page to page rather than one per page. The
 * compositor keeps its copies of a shown canvas's pictures for as long as the
 * element lives: one canvas per page held a page's worth of memory for every
 * page ever seen, and new canvases let go free theirs in a burst when they are
 * collected, which stops frames. A canvas given a picture of the same size
 * reuses them. Only the pages in the band hold one; a few wait for the next.
 */
const TOILES_GARDEES = 6;
const toilesLibres: Toile[] = [];

function prendreToile(): Toile | null {
  const libre = toilesLibres.pop();
  if (libre) return libre;
  const toile = document.createElement("canvas");
  const contexte = toile.getContext("bitmaprenderer");
  if (!contexte) return null;
  toile.className = "at-bitmap";
  return { toile, contexte };
}

function rendreToile(t: Toile): void {
  t.toile.remove();
  viderToile(t.toile, t.contexte);
  if (toilesLibres.length < TOILES_GARDEES) toilesLibres.push(t);
}

/**
 * Draws the page and puts its bitmap first in the page's box. Where the
 * engine can, pdf.js draws into a canvas off the page and the finished
 * picture is handed to a shown canvas whole: a shown canvas being drawn is
 * copied again for the compositor on every frame until its drawing ends,
 * which costs tens of milliseconds a frame for a 1,600 px page.
 */
function dessinerPage(page: PDFPageProxy, boite: HTMLElement, avance?: DessinHorsPage): Dessin {
  const v = page.getViewport({ scale: 1 });
  const t = tailleBitmap(v.width, v.height);
  const toile = horsPagePossible() ? prendreToile() : null;
  if (!toile) {
    avance?.annuler();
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
  const d = avance ?? dessinerHorsPage(page);
  let annule = false;
  return {
    promise: d.promise.then((image) => {
      if (annule) {
        image.close();
        throw new Error("annulé");
      }
      toile.toile.width = t.largeur;
      toile.toile.height = t.hauteur;
      toile.contexte.transferFromImageBitmap(image);
      boite.prepend(toile.toile);
    }),
    annuler: () => {
      annule = true;
      d.annuler();
      rendreToile(toile);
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

const PagePdf = memo(function PagePdf({ pdf, n, racine, dedans, texte, motif, rangActif, motsOcr, surSpans, surFormat, calques }: ProprietesPagePdf) {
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
      dessin = dessinerPage(page, b, avance);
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
  }, [dedans, page, pdf, n]);

  // The text layer, while the page is near the view and text is asked for.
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
        surSpans(n, runs);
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
  }, [texte, dedans, page, motsOcr, n, surSpans]);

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
}, memesEntrees);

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
