// Real recognition in Node: a scanned page made here (text drawn in DejaVu
// Sans, embedded as a picture), rendered at 2,480 px, stretched and read by
// Tesseract with the French model the app ships.
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import * as legacy from "pdfjs-dist/legacy/build/pdf.mjs";
import { createCanvas } from "@napi-rs/canvas";
import { arreterMoteurOcr, configurerMoteurOcr, disposerLignes, imagePnm, moteurOcr, pixelsPourMoteur, rendrePagePourOcr, type CanvasOcr } from "../../src/lib/library/ocr";
import { replierPourRecherche } from "../../src/lib/library/recherche";
import { pdfScanne } from "../unit/documents";

const require = createRequire(import.meta.url);
const donneesFra = join(dirname(require.resolve("@tesseract.js-data/fra/package.json")), "4.0.0_best_int");

afterAll(() => arreterMoteurOcr());

describe("recognition of a scanned page", () => {
  it("reads the drawn sentence, every word confident", async () => {
    configurerMoteurOcr({
      options: { langPath: donneesFra, gzip: true, legacyCore: false, legacyLang: false, cacheMethod: "none" },
      creerCanvas: (l, h) => createCanvas(l, h) as unknown as CanvasOcr,
    });
    const pdf = await legacy.getDocument({ data: await pdfScanne(), isEvalSupported: false }).promise;
    try {
      const canvas = await rendrePagePourOcr(pdf as never, 1);
      expect(canvas.width).toBe(2480);
      const w = await moteurOcr();
      // Handed over as the app does: the stretched grey pixels as a PNM file.
      const image = imagePnm(pixelsPourMoteur(canvas), canvas.width, canvas.height);
      expect(new TextDecoder().decode(image.subarray(0, 2))).toBe("P5");
      const { data } = await w.recognize(image, {}, { blocks: true, text: false });
      const mots = (data.blocks ?? []).flatMap((b) => b.paragraphs.flatMap((p) => p.lines.flatMap((l) => l.words)));
      expect(mots.map((m) => replierPourRecherche(m.text)).join(" ")).toBe("le coeur bat plus vite");
      for (const m of mots) expect(m.confidence).toBeGreaterThanOrEqual(45);
      const page = disposerLignes(data.blocks, canvas.width, canvas.height);
      expect(replierPourRecherche(page.texte)).toBe("le coeur bat plus vite");
      expect(page.mots.at(-1)?.fin).toBe(true);
    } finally {
      await pdf.destroy();
    }
  }, 240_000);
});
