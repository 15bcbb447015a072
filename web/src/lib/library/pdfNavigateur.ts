// The app's pdf.js: the modern build, its worker served from the app's own files.
import * as pdfjs from "pdfjs-dist";
import urlWorker from "pdfjs-dist/build/pdf.worker.min.mjs?url";

pdfjs.GlobalWorkerOptions.workerSrc = urlWorker;

export { pdfjs };
