// Opening PDFs with pdf.js: one set of options for every caller (ranges of
// 64 KiB on demand, never the whole file), the page count, and the first-page
// thumbnail kept in the byte cache.
import type * as PdfjsModule from "pdfjs-dist";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { blobs, type BlobCache } from "../blobs";
import { ecrireStockage, lireStockage } from "../stockage";

export type Pdfjs = typeof PdfjsModule;

let bibliotheque: Promise<Pdfjs> | null = null;
let travailleur: (() => PdfjsModule.PDFWorker) | null = null;

/** pdf.js with its worker set up once for the whole front end (the app's own build by default). */
export function pdfjs(): Promise<Pdfjs> {
  bibliotheque ??= import("./pdfNavigateur").then((m) => {
    travailleur = m.travailleurPartage;
    return m.pdfjs;
  });
  return bibliotheque;
}

/** Loads pdf.js and starts its worker ahead of the first document (a window that will show one). */
export function prechaufferPdf(): void {
  void pdfjs()
    .then(() => travailleur?.())
    .catch(() => undefined);
}

/**
 * Uses another build of pdf.js: the tests in Node use the legacy one, with its
 * data folder and local files read whole (there are no ranges to ask for).
 */
export function utiliserPdfjs(lib: Pdfjs, dossierDonnees: string, fichiersLocaux = true): void {
  bibliotheque = Promise.resolve(lib);
  travailleur = null;
  donnees = dossierDonnees;
  flux = fichiersLocaux;
}

let donnees = "/pdfjs/";
let flux = false;

/**
 * With streaming on, pdf.js reads the whole file through its first request
 * even with automatic fetching off; with it off only the ranges a page needs
 * are read.
 */
export function optionsOuverture(url: string) {
  return {
    url,
    disableStream: !flux,
    disableAutoFetch: true,
    rangeChunkSize: 65536,
    isEvalSupported: false,
    cMapUrl: `${donnees}cmaps/`,
    cMapPacked: true,
    standardFontDataUrl: `${donnees}standard_fonts/`,
  };
}

/** Opens the PDF at the address; the caller destroys it. */
export async function ouvrirPdf(url: string): Promise<PDFDocumentProxy> {
  const lib = await pdfjs();
  // Without a password handler a protected file fails like a damaged one: no prompt.
  const worker = travailleur?.();
  return lib.getDocument(worker ? { ...optionsOuverture(url), worker } : optionsOuverture(url)).promise;
}

/** The page count, or null when the file cannot be opened or parsed. */
export async function compterPages(url: string): Promise<number | null> {
  let pdf: PDFDocumentProxy | null = null;
  try {
    pdf = await ouvrirPdf(url);
    return pdf.numPages;
  } catch {
    return null;
  } finally {
    await pdf?.destroy().catch(() => undefined);
  }
}

// ---- thumbnails ----

const ANCIEN_PREFIXE = "thumb2:";
export const cleVignette = (id: string) => `local:vignette:${id}`;
const memoire = new Map<string, string>();

async function versDataUrl(b: Blob): Promise<string> {
  const octets = new Uint8Array(await b.arrayBuffer());
  let bin = "";
  for (let i = 0; i < octets.length; i += 0x8000) bin += String.fromCharCode(...octets.subarray(i, i + 0x8000));
  return `data:${b.type || "image/jpeg"};base64,${btoa(bin)}`;
}

function depuisDataUrl(url: string): Blob | null {
  const m = /^data:([^;,]+);base64,(.*)$/s.exec(url);
  if (!m) return null;
  const bin = atob(m[2]);
  const octets = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) octets[i] = bin.charCodeAt(i);
  return new Blob([octets], { type: m[1] });
}

/**
 * The thumbnail known for a document, or null. Older versions kept them in
 * local storage, whose quota they filled: such an entry moves to the byte
 * cache on first read.
 */
export async function vignetteConnue(id: string, cache: BlobCache = blobs): Promise<string | null> {
  const deja = memoire.get(id);
  if (deja) return deja;
  const b = await cache.readBlob(cleVignette(id));
  if (b) {
    const url = await versDataUrl(b);
    memoire.set(id, url);
    return url;
  }
  const ancienne = lireStockage(ANCIEN_PREFIXE + id);
  if (ancienne === null) return null;
  const blob = depuisDataUrl(ancienne);
  ecrireStockage(ANCIEN_PREFIXE + id, null);
  if (!blob) return null;
  await cache.cacheBlob(cleVignette(id), blob);
  memoire.set(id, ancienne);
  return ancienne;
}

/** Forgets a document's thumbnail: the document went, or its file changed. */
export async function oublierVignette(id: string, cache: BlobCache = blobs): Promise<void> {
  memoire.delete(id);
  ecrireStockage(ANCIEN_PREFIXE + id, null);
  await cache.oublierBlob(cleVignette(id)).catch(() => undefined);
}

interface CanvasJpeg {
  width: number;
  height: number;
  getContext(t: "2d"): unknown;
  toBlob?(fait: (b: Blob | null) => void, type: string, qualite: number): void;
}

function canvasDuDocument(l: number, h: number): CanvasJpeg {
  const c = document.createElement("canvas");
  c.width = l;
  c.height = h;
  return c;
}

/** The first page as a JPEG data URL, from the cache when the id is known; failures reach the caller. */
export async function renderFirstPage(url: string, id?: string, width = 560, cache: BlobCache = blobs): Promise<string> {
  if (id !== undefined) {
    const connue = await vignetteConnue(id, cache).catch(() => null);
    if (connue) return connue;
  }
  const pdf = await ouvrirPdf(url);
  try {
    const page = await pdf.getPage(1);
    const base = page.getViewport({ scale: 1 });
    const vue = page.getViewport({ scale: width / base.width });
    const canvas = canvasDuDocument(Math.ceil(vue.width), Math.ceil(vue.height));
    await page.render({ canvasContext: canvas.getContext("2d") as CanvasRenderingContext2D, viewport: vue }).promise;
    const blob = await new Promise<Blob>((ok, ko) =>
      canvas.toBlob?.((b) => (b ? ok(b) : ko(new Error("vignette impossible"))), "image/jpeg", 0.85),
    );
    canvas.width = canvas.height = 0;
    const dataUrl = await versDataUrl(blob);
    if (id !== undefined) {
      memoire.set(id, dataUrl);
      await cache.cacheBlob(cleVignette(id), blob);
    }
    return dataUrl;
  } finally {
    await pdf.destroy().catch(() => undefined);
  }
}
