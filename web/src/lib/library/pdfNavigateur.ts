// The app's pdf.js: the modern build, its worker served from the app's own files.
import * as pdfjs from "pdfjs-dist";
import urlWorker from "pdfjs-dist/build/pdf.worker.min.mjs?url";

pdfjs.GlobalWorkerOptions.workerSrc = urlWorker;

let travailleur: pdfjs.PDFWorker | null = null;

/**
 * One parsing worker for every document of the window. Without it pdf.js
 * starts a worker per document, and each start loads and compiles its 1.4 MB
 * script again: half a second before the first page of every document, and
 * for every page count and thumbnail.
 */
export function travailleurPartage(): pdfjs.PDFWorker {
  if (!travailleur || travailleur.destroyed) travailleur = new pdfjs.PDFWorker();
  return travailleur;
}

export { pdfjs };
