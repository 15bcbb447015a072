// Files the PDF and OCR workers load at run time, copied into the built front
// end so that nothing is fetched from elsewhere: the recognition engine under
// /tesseract/, the PDF character maps and standard fonts under /pdfjs/.
// A missing file fails the build rather than the first recognition.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);
const dossierPaquet = (nom: string) => dirname(require.resolve(`${nom}/package.json`));

/** Each entry: the path under the site root → the file it is copied from. */
export function fichiersMoteurs(): Map<string, string> {
  const tesseract = dossierPaquet("tesseract.js");
  const coeur = dossierPaquet("tesseract.js-core");
  const fra = dossierPaquet("@tesseract.js-data/fra");
  const pdfjs = dossierPaquet("pdfjs-dist");
  const fichiers = new Map<string, string>([
    ["tesseract/worker.min.js", join(tesseract, "dist", "worker.min.js")],
    ["tesseract/tesseract-core-simd-lstm.js", join(coeur, "tesseract-core-simd-lstm.js")],
    ["tesseract/tesseract-core-simd-lstm.wasm", join(coeur, "tesseract-core-simd-lstm.wasm")],
    ["tesseract/fra.traineddata.gz", join(fra, "4.0.0_best_int", "fra.traineddata.gz")],
  ]);
  for (const sous of ["cmaps", "standard_fonts"]) {
    const dossier = join(pdfjs, sous);
    if (!existsSync(dossier)) throw new Error(`fichiers du lecteur PDF absents : ${dossier}`);
    for (const nom of readdirSync(dossier)) {
      const chemin = join(dossier, nom);
      if (statSync(chemin).isFile() && !nom.endsWith(".md")) fichiers.set(`pdfjs/${sous}/${nom}`, chemin);
    }
  }
  for (const [cible, source] of fichiers) {
    if (!existsSync(source)) throw new Error(`fichier de moteur absent : ${cible} (${source})`);
  }
  return fichiers;
}

export function pluginFichiersMoteurs(): Plugin {
  let fichiers: Map<string, string>;
  return {
    name: "verolune-fichiers-moteurs",
    buildStart() {
      fichiers = fichiersMoteurs();
    },
    generateBundle() {
      for (const [cible, source] of fichiers) {
        this.emitFile({ type: "asset", fileName: cible, source: readFileSync(source) });
      }
    },
    configureServer(serveur) {
      const table = fichiersMoteurs();
      serveur.middlewares.use((req, res, suite) => {
        const chemin = (req.url ?? "").split("?")[0].replace(/^\//, "");
        const source = table.get(chemin);
        if (!source) return suite();
        res.setHeader("Content-Type", chemin.endsWith(".wasm") ? "application/wasm" : chemin.endsWith(".js") ? "text/javascript" : "application/octet-stream");
        res.end(readFileSync(source));
      });
    },
  };
}
