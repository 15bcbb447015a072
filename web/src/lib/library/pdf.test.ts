// Opening PDFs in Node with pdf.js's legacy build, on files made with pdf-lib.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PDFDocument } from "pdf-lib";
import * as legacy from "pdfjs-dist/legacy/build/pdf.mjs";
import { compterPages, optionsOuverture, utiliserPdfjs, type Pdfjs } from "./pdf";

const dossier = mkdtempSync(join(tmpdir(), "verolune-pdf-"));
const paquet = createRequire(import.meta.url).resolve("pdfjs-dist/package.json").replace(/package\.json$/, "");

async function fichierPdf(nom: string, pages: number): Promise<string> {
  const doc = await PDFDocument.create();
  for (let i = 0; i < pages; i++) doc.addPage([595, 842]);
  const chemin = join(dossier, nom);
  writeFileSync(chemin, await doc.save());
  return chemin;
}

beforeAll(() => utiliserPdfjs(legacy as unknown as Pdfjs, paquet));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

describe("compterPages", () => {
  it("counts the pages of sound files and answers null for broken ones", async () => {
    const un = await fichierPdf("un.pdf", 1);
    const sept = await fichierPdf("sept.pdf", 7);
    const octets = join(dossier, "octets.pdf");
    writeFileSync(octets, new Uint8Array([0x25, 0x50, 0x44, 0x7f]));
    const tronque = join(dossier, "tronque.pdf");
    writeFileSync(tronque, (await PDFDocument.create().then(async (d) => (d.addPage(), d.save()))).slice(0, 40));
    const cas: [string, number | null][] = [
      [un, 1],
      [sept, 7],
      [octets, null],
      [tronque, null],
      [join(dossier, "absent.pdf"), null],
    ];
    for (const [chemin, attendu] of cas) expect(await compterPages(chemin), chemin).toBe(attendu);
  });

  it("opens by ranges only, with no script evaluation", () => {
    utiliserPdfjs(legacy as unknown as Pdfjs, paquet, false);
    expect(optionsOuverture("x")).toMatchObject({
      disableStream: true,
      disableAutoFetch: true,
      rangeChunkSize: 65536,
      isEvalSupported: false,
    });
  });
});

describe("thumbnails", () => {
  it("an old local-storage thumbnail moves to the byte cache on first read, and is forgotten with its document", async () => {
    const { IDBFactory } = await import("fake-indexeddb");
    const { createBlobCache } = await import("../blobs");
    const { installStorage } = await import("../../../tests/unit/fakeHost");
    const { vignetteConnue, oublierVignette, cleVignette } = await import("./pdf");
    installStorage();
    const cache = createBlobCache({ indexedDB: () => new IDBFactory(), createObjectURL: () => "blob:x", revokeObjectURL: () => undefined });
    const jpeg = `data:image/jpeg;base64,${Buffer.from([0xff, 0xd8, 0xff, 0xd9]).toString("base64")}`;
    localStorage.setItem("thumb2:d1", jpeg);
    expect(await vignetteConnue("d1", cache)).toBe(jpeg);
    expect(localStorage.getItem("thumb2:d1")).toBeNull();
    expect(await cache.hasBlob(cleVignette("d1"))).toBe(true);
    await oublierVignette("d1", cache);
    expect(await cache.hasBlob(cleVignette("d1"))).toBe(false);
    expect(await vignetteConnue("d1", cache)).toBeNull();
    localStorage.setItem("thumb2:d2", "pas une image");
    expect(await vignetteConnue("d2", cache)).toBeNull();
    expect(localStorage.getItem("thumb2:d2")).toBeNull();
  });
});
