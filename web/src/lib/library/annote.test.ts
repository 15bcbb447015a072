// The annotated PDF read back with pdf.js and with poppler's tools.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";
import { afterAll, describe, expect, it } from "vitest";
import { PDFDocument, StandardFonts } from "pdf-lib";
import * as legacy from "pdfjs-dist/legacy/build/pdf.mjs";
import type { AnnotationVue, ErreurVue } from "./carnet";
import { createAnnote, dessinerPdfAnnote, nomPdfAnnote, texteEncodable } from "./annote";

const dossier = mkdtempSync(join(tmpdir(), "verolune-annote-"));
const POLICES_PDFJS = createRequire(import.meta.url).resolve("pdfjs-dist/package.json").replace(/package\.json$/, "standard_fonts/");
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

async function source(pages: number, taille: [number, number] = [595, 842]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const f = await doc.embedFont(StandardFonts.Helvetica);
  for (let n = 1; n <= pages; n++) doc.addPage(taille).drawText(`Page ${n}`, { x: 60, y: taille[1] - 80, size: 20, font: f });
  return doc.save();
}

const a = (x: Partial<AnnotationVue> & Pick<AnnotationVue, "id" | "kind" | "geometrie">): AnnotationVue => ({
  documentId: "doc",
  page: 1,
  couleur: "#FDE68A",
  texte: null,
  intention: null,
  creeLe: "2026-12-14T09:00:00.000Z",
  ...x,
});
const e = (x: Partial<ErreurVue> & { id: string; titre: string }): ErreurVue => ({
  documentId: "doc",
  documentTitre: "Cardio",
  page: null,
  subjectId: null,
  chapterId: null,
  texte: null,
  extrait: null,
  avecImage: false,
  imageR2Key: null,
  statut: "a_voir",
  creeLe: "",
  majLe: "",
  ...x,
});
const libelle = (x: AnnotationVue) => (x.kind === "postit" ? "Remarque" : x.kind === "remarque" ? "Question" : "Important");

function ecrire(nom: string, octets: Uint8Array): string {
  const chemin = join(dossier, nom);
  writeFileSync(chemin, octets);
  return chemin;
}
/** A binary PPM as poppler writes it, read pixel by pixel at fractions of its size. */
function lirePpm(o: Buffer) {
  const entete = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(o.subarray(0, 40).toString("latin1"))!;
  const [l, h] = [Number(entete[1]), Number(entete[2])];
  const debut = entete[0].length;
  return {
    px: (fx: number, fy: number) => {
      const i = debut + (Math.round(fy * (h - 1)) * l + Math.round(fx * (l - 1))) * 3;
      return [o[i], o[i + 1], o[i + 2]];
    },
  };
}
const texteDe = (chemin: string) => execFileSync("pdftotext", ["-layout", chemin, "-"], { encoding: "utf8" });

describe("the annotated PDF", () => {
  it("draws the work on the pages and lists it after them", async () => {
    const pdf = await dessinerPdfAnnote(await source(2), {
      titre: "Cardio",
      libelle,
      annotations: [
        a({ id: "s1", kind: "surlignage", geometrie: { rects: [{ x: 10, y: 20, l: 50, h: 5 }] }, couleur: "#FF0000", texte: "Passage important" }),
        a({ id: "p1", kind: "postit", page: 2, geometrie: { boite: { x: 10, y: 50, l: 40, h: 10 } }, texte: "Revoir\nla sémiologie — vite" }),
        a({ id: "r1", kind: "remarque", geometrie: { rects: [{ x: 10, y: 40, l: 20, h: 2 }], extrait: "le passage" }, couleur: "#EDE9FE", texte: "Pourquoi ? 🫀" }),
        a({ id: "t1", kind: "trace", geometrie: { traits: [[{ x: 1, y: 1 }, { x: 50, y: 50 }]], epaisseur: 2 }, couleur: "#185452" }),
        a({ id: "loin", kind: "surlignage", page: 9, geometrie: { rects: [{ x: 1, y: 1, l: 5, h: 5 }] } }),
      ],
      erreurs: [e({ id: "m1", titre: "Kussmaul", page: 4, extrait: "inspiration", texte: "ligne 1\nligne 2" })],
    });
    const chemin = ecrire("cardio.pdf", pdf);
    const info = execFileSync("pdfinfo", [chemin], { encoding: "utf8" });
    expect(info).toMatch(/Pages:\s+3/);
    expect(info).toMatch(/Page size:\s+595 x 842 pts/);
    const texte = texteDe(chemin);
    // The label bands in capitals, the body on one line in a card, "·" for what Helvetica lacks.
    expect(texte).toContain("REMARQUE");
    expect(texte).toContain("QUESTION");
    expect(texte).toContain("Revoir la sémiologie - vite");
    expect(texte).toContain("Pourquoi ? ·");
    expect(texte).toContain("Mes reperes et mes erreurs - exporte depuis Verolune");
    expect(texte).toContain('" le passage "');
    expect(texte).toContain("p. 4 - À voir");
    expect(texte).toContain("ligne 1·ligne 2");

    // The highlight is drawn in its colour at 35 % over white.
    const ppm = join(dossier, "p1");
    execFileSync("pdftoppm", ["-f", "1", "-l", "1", "-r", "36", "-singlefile", chemin, ppm]);
    const image = lirePpm(readFileSync(`${ppm}.ppm`));
    expect(image.px(0.5, 0.225)).toEqual([255, 166, 166]);
    expect(image.px(0.5, 0.9)).toEqual([255, 255, 255]);

    // pdf.js reads it as well.
    const lu = await legacy.getDocument({ data: new Uint8Array(pdf), standardFontDataUrl: POLICES_PDFJS }).promise;
    expect(lu.numPages).toBe(3);
    const mots = (await (await lu.getPage(3)).getTextContent()).items.map((i) => ("str" in i ? i.str : "")).join(" ");
    expect(mots).toContain("Carnet d'erreurs");
  }, 30_000);

  it("still writes a document whose note holds a character the font has no code for", async () => {
    expect(texteEncodable("a\u0085b\u007fc\u009fd é… “x” ‘y’\u00a0z")).toBe("a·b·c·d é... \"x\" 'y' z");
    // What WinAnsi has past U+00FF stays: œdème, Œil, 5 €; the rest does not.
    expect(texteEncodable("œdème Œil 5 € • α→β 😀")).toBe("œdème Œil 5 € • ··· ·");
    const pdf = await dessinerPdfAnnote(await source(1), {
      titre: "Collé\u0085",
      libelle,
      annotations: [a({ id: "p", kind: "postit", geometrie: { boite: { x: 5, y: 5, l: 30, h: 10 } }, texte: "coll\u0085é cœur" })],
      erreurs: [],
    });
    expect(texteDe(ecrire("u85.pdf", pdf))).toContain("coll·é cœur");
  });

  it("adds no summary page for a highlight without text", async () => {
    const pdf = await dessinerPdfAnnote(await source(1, [612, 792]), {
      titre: "Seul",
      libelle,
      annotations: [a({ id: "s", kind: "surlignage", geometrie: { rects: [{ x: 1, y: 1, l: 5, h: 5 }] } })],
      erreurs: [],
    });
    expect(execFileSync("pdfinfo", [ecrire("seul.pdf", pdf)], { encoding: "utf8" })).toMatch(/Pages:\s+1\n[\s\S]*612 x 792/);
  });
});

describe("the projection of annotated PDFs", () => {
  const doc = (id: string, extra: Record<string, unknown> = {}) => ({ id, title: id, kind: "pdf", deleted_at: null, size_bytes: 1000, ...extra });
  function monde(o: { documents: Record<string, unknown>[]; annotations?: Record<string, unknown>[]; carte?: Record<string, unknown>; fichiers?: Record<string, string>; adoption?: boolean }) {
    const ecrits: string[] = [];
    const retires: string[] = [];
    let carte: Record<string, unknown> = { ...(o.carte ?? {}) };
    const lignes: Record<string, Record<string, unknown>[]> = { documents: o.documents, doc_annotations: o.annotations ?? [], mistakes: [] };
    const annote = createAnnote({
      carnet: {
        listerAnnotations: () => [],
        listerErreurs: () => [],
        libelleType: () => "",
      } as never,
      docFiles: async () => o.fichiers ?? {},
      lire: async () => source(1),
      ecrire: async (rel) => void ecrits.push(rel),
      retirer: async (rel) => void retires.push(rel),
      lignes: (t) => lignes[t] ?? [],
      lireProjection: async () => carte,
      changerProjection: async (f) => {
        const c = { ...carte };
        f(c);
        carte = c;
      },
      adoptionPermise: () => o.adoption ?? true,
      journal: () => undefined,
    });
    return { annote, ecrits, retires, carte: () => carte };
  }
  const surligne = (id: string, doc: string) => ({ id, document_id: doc, updated_at: "2026-12-14T09:00:00.000Z", deleted_at: null });

  it("writes beside the file, named after its base; skips the unchanged and the too heavy; removes only work files", async () => {
    const m = monde({
      documents: [doc("a"), doc("b", { title: "Cardio" }), doc("lourd", { size_bytes: 200 * 1024 * 1024 }), doc("vide"), doc("img", { kind: "image" })],
      annotations: [surligne("s1", "a"), surligne("s2", "b"), surligne("s3", "lourd"), surligne("s4", "img")],
      fichiers: { a: "Cours/C/Cardio.pdf", b: "Cours/C/Cardio (2).pdf", lourd: "Cours/C/L.pdf", vide: "Cours/C/V.pdf" },
      carte: { vide: { rel: "Cours/C/Annoté — V.pdf", sig: "x" }, parti: { rel: "Cours", sig: "x" }, parti2: { rel: "Cours/C/Annoté — P.pdf", sig: "y" } },
    });
    expect(await m.annote.projeterPdfAnnotes()).toEqual({ ecrits: 2, retires: 3, troplourds: 1 });
    expect(m.ecrits).toEqual(["Cours/C/Annoté — Cardio.pdf", "Cours/C/Annoté — Cardio (2).pdf"]);
    // The folder named by a damaged entry is never touched.
    expect(m.retires.filter((r) => r.startsWith("Cours/C/Annoté"))).toEqual(["Cours/C/Annoté — V.pdf", "Cours/C/Annoté — P.pdf"]);
    expect(m.retires).not.toContain("Cours");
    expect(Object.keys(m.carte()).sort()).toEqual(["a", "b"]);
    m.ecrits.length = 0;
    expect(await m.annote.projeterPdfAnnotes()).toEqual({ ecrits: 0, retires: 0, troplourds: 1 });
  });

  it("keeps the entries of vanished documents while adoption waits", async () => {
    const m = monde({ documents: [], carte: { parti: { rel: "Cours/C/Annoté — P.pdf", sig: "y" } }, adoption: false });
    expect(await m.annote.projeterPdfAnnotes()).toEqual({ ecrits: 0, retires: 0, troplourds: 0 });
    expect(m.carte()).toHaveProperty("parti");
  });

  it("names the annotated PDF of a title", () => {
    expect(nomPdfAnnote("Cardio: IC / aiguë")).toBe("Annoté — Cardio- IC - aiguë.pdf");
  });
});
