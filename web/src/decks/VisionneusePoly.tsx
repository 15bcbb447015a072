// The document pane of the card workshop: a PDF's pages or a picture drawn
// 1600 pixels wide (pages only near the view), the course's annotations laid
// over them, and a rectangle dragged with a mouse or a pen captured as a
// picture with those annotations painted in.
import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type PointerEvent as EvPointeur, type RefObject } from "react";
import type { PDFDocumentProxy, RenderTask } from "pdfjs-dist";
import { messageOf } from "../lib/bridge";
import { traduire } from "../lib/i18n";
import { ouvrirPdf } from "../lib/library/pdf";
import { documentUrl } from "../lib/library/fichiers";
import { couleurDeFond, type AnnotationVue, type GeometrieRemarque, type GeometrieSurlignage, type GeometrieTrace } from "../lib/library/carnet";
import { LARGEUR_RENDU, MARGE_RENDU, regionDeCapture, type RectPixels } from "../lib/decks/studio";
import { imageDuTransfert } from "../input/transfert";
import { CouchesAnnotations } from "../library/CouchesAnnotations";
import "../library/atelier.css";
import { carnet } from "../lib/library/carnetDeLaFenetre";

export interface DocumentStudio {
  id: string;
  kind: string;
  title: string;
  chapterId: string | null;
  fichier?: File;
}

export interface VisionneusePolyHandle {
  nombrePages(): number | null;
}

interface Proprietes {
  doc: DocumentStudio | null;
  zoom: number;
  annotationsVisibles: boolean;
  zoneRef: RefObject<HTMLDivElement>;
  surCapture: (png: Blob) => void;
  surEtat: (e: { pages: number | null; annotations: number; image: boolean }) => void;
}

type Source = { genre: "pdf"; pdf: PDFDocumentProxy } | { genre: "image"; url: string } | { genre: "erreur"; texte: string } | { genre: "refus" };

/** Paints the page's annotations over a captured region of its canvas. */
export function peindreAnnotations(
  ctx: CanvasRenderingContext2D,
  annotations: readonly AnnotationVue[],
  region: RectPixels,
  canvas: { w: number; h: number },
  r: number,
): void {
  const px = (v: number) => (v / 100) * canvas.w - region.x;
  const py = (v: number) => (v / 100) * canvas.h - region.y;
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, region.w, region.h);
  ctx.clip();
  for (const a of annotations) {
    if (a.kind === "surlignage" || a.kind === "remarque") {
      const g = a.geometrie as GeometrieSurlignage | GeometrieRemarque;
      ctx.globalCompositeOperation = "multiply";
      ctx.fillStyle = a.kind === "remarque" ? couleurDeFond(a.couleur, 0.78) : couleurDeFond(a.couleur);
      for (const q of g.rects ?? []) ctx.fillRect(px(q.x), py(q.y), (q.l / 100) * canvas.w, (q.h / 100) * canvas.h);
      if (a.kind === "remarque") {
        ctx.globalCompositeOperation = "source-over";
        ctx.fillStyle = a.couleur;
        for (const q of g.rects ?? []) ctx.fillRect(px(q.x), py(q.y + q.h) - 2 * r, (q.l / 100) * canvas.w, 2 * r);
      }
    } else if (a.kind === "trace") {
      const g = a.geometrie as GeometrieTrace;
      ctx.globalCompositeOperation = "source-over";
      ctx.strokeStyle = a.couleur;
      ctx.lineWidth = Math.max(1, (g.epaisseur ?? 1) * r);
      ctx.lineCap = "round";
      ctx.lineJoin = "round";
      for (const trait of g.traits ?? []) {
        if (trait.length < 2) continue;
        ctx.beginPath();
        ctx.moveTo(px(trait[0].x), py(trait[0].y));
        for (const p of trait.slice(1)) ctx.lineTo(px(p.x), py(p.y));
        ctx.stroke();
      }
    }
  }
  ctx.restore();
}

/** The course's annotations over a page, for reading only: no tool acts on them here. */
function CoucheLecture({ annotations }: { annotations: readonly AnnotationVue[] }) {
  return <CouchesAnnotations annotations={annotations} outil="lecture" inerte onEffacer={() => undefined} onModifier={() => undefined} />;
}

function Capture({ canvas, annotations, surCapture }: { canvas: RefObject<HTMLCanvasElement>; annotations: readonly AnnotationVue[]; surCapture: (b: Blob) => void }) {
  const [rect, setRect] = useState<{ x: number; y: number; w: number; h: number } | null>(null);
  const depart = useRef<{ id: number; x: number; y: number } | null>(null);
  const pointeurs = useRef(new Set<number>());
  const boite = useRef<HTMLDivElement>(null);
  const point = (e: { clientX: number; clientY: number }) => {
    const r = boite.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const appui = (e: EvPointeur<HTMLDivElement>) => {
    if (e.pointerType === "touch") return;
    if (e.pointerType === "mouse" && e.button !== 0) return;
    pointeurs.current.add(e.pointerId);
    if (pointeurs.current.size > 1) {
      depart.current = null;
      setRect(null);
      return;
    }
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    depart.current = { id: e.pointerId, ...point(e) };
  };
  const bouge = (e: EvPointeur<HTMLDivElement>) => {
    const d = depart.current;
    if (!d || d.id !== e.pointerId) return;
    const p = point(e);
    setRect({ x: Math.min(d.x, p.x), y: Math.min(d.y, p.y), w: Math.abs(p.x - d.x), h: Math.abs(p.y - d.y) });
  };
  const relache = (e: EvPointeur<HTMLDivElement>) => {
    pointeurs.current.delete(e.pointerId);
    const d = depart.current;
    if (!d || d.id !== e.pointerId) return;
    depart.current = null;
    setRect(null);
    const p = point(e);
    const ecran = { x: Math.min(d.x, p.x), y: Math.min(d.y, p.y), w: Math.abs(p.x - d.x), h: Math.abs(p.y - d.y) };
    const c = canvas.current;
    const b = boite.current?.getBoundingClientRect();
    if (!c || !b) return;
    const region = regionDeCapture(ecran, { w: b.width, h: b.height }, { w: c.width, h: c.height });
    if (!region) return;
    const sortie = document.createElement("canvas");
    sortie.width = region.w;
    sortie.height = region.h;
    const ctx = sortie.getContext("2d");
    if (!ctx) return;
    ctx.drawImage(c, region.x, region.y, region.w, region.h, 0, 0, region.w, region.h);
    peindreAnnotations(ctx, annotations, region, { w: c.width, h: c.height }, c.width / b.width);
    sortie.toBlob((png) => png && surCapture(png), "image/png");
  };
  return (
    <div
      ref={boite}
      className="st-capture"
      onPointerDown={appui}
      onPointerMove={bouge}
      onPointerUp={relache}
      onPointerCancel={(e) => {
        pointeurs.current.delete(e.pointerId);
        depart.current = null;
        setRect(null);
      }}
    >
      {rect && <div className="st-rect" style={{ left: rect.x, top: rect.y, width: rect.w, height: rect.h }} />}
    </div>
  );
}

function PagePoly({
  pdf,
  n,
  zone,
  annotations,
  surCapture,
}: {
  pdf: PDFDocumentProxy;
  n: number;
  zone: RefObject<HTMLDivElement>;
  annotations: readonly AnnotationVue[];
  surCapture: (b: Blob) => void;
}) {
  const boite = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [proche, setProche] = useState(false);
  const [ratio, setRatio] = useState(1.414);
  const [dessinee, setDessinee] = useState(false);

  useEffect(() => {
    const el = boite.current;
    if (!el || typeof IntersectionObserver === "undefined") {
      setProche(true);
      return;
    }
    const io = new IntersectionObserver((e) => setProche(e.some((x) => x.isIntersecting)), {
      root: zone.current,
      rootMargin: `${MARGE_RENDU}px 0px`,
    });
    io.observe(el);
    return () => io.disconnect();
  }, [zone]);

  useEffect(() => {
    const c = canvas.current;
    if (!proche || !c) {
      if (c) {
        c.width = 0;
        c.height = 0;
      }
      setDessinee(false);
      return;
    }
    let tache: RenderTask | null = null;
    let vivant = true;
    void (async () => {
      try {
        const page = await pdf.getPage(n);
        const v1 = page.getViewport({ scale: 1 });
        if (!vivant) return;
        setRatio(v1.height / v1.width);
        const vue = page.getViewport({ scale: LARGEUR_RENDU / v1.width });
        // Rounded up, past the float error of the scale (595 × 1600/595 is a hair above 1600).
        c.width = Math.ceil(vue.width - 1e-6);
        c.height = Math.ceil(vue.height - 1e-6);
        tache = page.render({ canvasContext: c.getContext("2d")!, viewport: vue });
        await tache.promise;
        if (vivant) setDessinee(true);
      } catch {
        // A cancelled or failed drawing leaves the page blank.
      }
    })();
    return () => {
      vivant = false;
      tache?.cancel();
    };
  }, [proche, pdf, n]);

  return (
    <div ref={boite} className="st-page" data-page={n} style={{ aspectRatio: `1 / ${ratio}` }}>
      <canvas ref={canvas} className="st-canvas" />
      {!dessinee && <span className="st-rendu">{traduire("Rendu…")}</span>}
      {annotations.length > 0 && <CoucheLecture annotations={annotations} />}
      {dessinee && <Capture canvas={canvas} annotations={annotations} surCapture={surCapture} />}
    </div>
  );
}

function ImagePoly({ url, annotations, surCapture }: { url: string; annotations: readonly AnnotationVue[]; surCapture: (b: Blob) => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [ratio, setRatio] = useState<number | null>(null);
  useEffect(() => {
    const img = new Image();
    img.onload = () => {
      const c = canvas.current;
      if (!c) return;
      const w = Math.min(LARGEUR_RENDU, img.naturalWidth);
      const h = Math.round((img.naturalHeight * w) / img.naturalWidth);
      c.width = w;
      c.height = h;
      c.getContext("2d")?.drawImage(img, 0, 0, w, h);
      setRatio(h / w);
    };
    img.src = url;
  }, [url]);
  return (
    <div className="st-page" data-page={1} style={ratio ? { aspectRatio: `1 / ${ratio}` } : undefined}>
      <canvas ref={canvas} className="st-canvas" />
      {annotations.length > 0 && <CoucheLecture annotations={annotations} />}
      {ratio && <Capture canvas={canvas} annotations={annotations} surCapture={surCapture} />}
    </div>
  );
}

export const VisionneusePoly = forwardRef<VisionneusePolyHandle, Proprietes>(function VisionneusePoly(
  { doc, zoom, annotationsVisibles, zoneRef, surCapture, surEtat },
  ref,
) {
  const [source, setSource] = useState<Source | null>(null);
  const [collee, setCollee] = useState<string | null>(null);
  const [annotations, setAnnotations] = useState<AnnotationVue[]>([]);
  const pages = source?.genre === "pdf" ? source.pdf.numPages : null;

  useImperativeHandle(ref, () => ({ nombrePages: () => pages }));

  // Opening: the file's own bytes, else the vault document's address.
  useEffect(() => {
    setSource(null);
    setCollee((u) => {
      if (u) URL.revokeObjectURL(u);
      return null;
    });
    if (!doc) return;
    if (doc.kind !== "pdf" && doc.kind !== "image") {
      setSource({ genre: "refus" });
      return;
    }
    let vivant = true;
    let adresseFichier: string | null = null;
    let pdf: PDFDocumentProxy | null = null;
    void (async () => {
      try {
        let url: string;
        if (doc.fichier) url = adresseFichier = URL.createObjectURL(doc.fichier);
        else url = await documentUrl({ id: doc.id });
        if (doc.kind === "image") {
          if (vivant) setSource({ genre: "image", url });
          return;
        }
        pdf = await ouvrirPdf(url);
        if (vivant) setSource({ genre: "pdf", pdf });
        else void pdf.destroy();
      } catch (err) {
        if (vivant) setSource({ genre: "erreur", texte: messageOf(err) });
      }
    })();
    return () => {
      vivant = false;
      void pdf?.destroy().catch(() => undefined);
      if (adresseFichier) URL.revokeObjectURL(adresseFichier);
    };
  }, [doc]);

  // The course's annotations, read again at every change of the data.
  useEffect(() => {
    if (!doc || doc.fichier) {
      setAnnotations([]);
      return;
    }
    const lire = () => {
      try {
        setAnnotations(carnet.listerAnnotations(doc.id));
      } catch {
        setAnnotations([]);
      }
    };
    lire();
    window.addEventListener("verolune:change", lire);
    return () => window.removeEventListener("verolune:change", lire);
  }, [doc]);

  useEffect(() => {
    surEtat({ pages, annotations: annotations.length, image: collee !== null });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pages, annotations.length, collee]);

  const parPage = (n: number) => (annotationsVisibles && !collee ? annotations.filter((a) => a.page === n) : []);

  const prendreImage = (f: Blob | null) => {
    if (!f) return false;
    setCollee((u) => {
      if (u) URL.revokeObjectURL(u);
      return URL.createObjectURL(f);
    });
    return true;
  };

  let contenu;
  if (collee) contenu = <ImagePoly key={collee} url={collee} annotations={[]} surCapture={surCapture} />;
  else if (!doc)
    contenu = (
      <p className="st-vide">
        {traduire("Choisis un poly dans la barre du haut,{br}ou colle / dépose une image ici.", { br: "\n" })
          .split("\n")
          .map((l, i) => (
            <span key={i}>
              {i > 0 && <br />}
              {l}
            </span>
          ))}
      </p>
    );
  else if (!source) contenu = <p className="st-vide muted">{traduire("Chargement…")}</p>;
  else if (source.genre === "refus") contenu = <p className="st-vide">{traduire("Ce document n'est ni un PDF ni une image.")}</p>;
  else if (source.genre === "erreur") contenu = <p className="st-vide ed-message">⚠ {source.texte}</p>;
  else if (source.genre === "image") contenu = <ImagePoly url={source.url} annotations={parPage(1)} surCapture={surCapture} />;
  else
    contenu = Array.from({ length: source.pdf.numPages }, (_, i) => (
      <PagePoly key={i} pdf={source.pdf} n={i + 1} zone={zoneRef} annotations={parPage(i + 1)} surCapture={surCapture} />
    ));

  return (
    <div
      ref={zoneRef}
      className="st-poly"
      tabIndex={-1}
      onPaste={(e) => {
        if (prendreImage(imageDuTransfert(e.clipboardData))) e.preventDefault();
      }}
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        if (prendreImage(imageDuTransfert(e.dataTransfer))) e.preventDefault();
      }}
    >
      <div className="st-pages" style={{ width: `${zoom * 100}%` }}>
        {contenu}
      </div>
    </div>
  );
});
