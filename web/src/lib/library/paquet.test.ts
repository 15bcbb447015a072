import { describe, expect, it } from "vitest";
import { strFromU8, unzipSync, zipSync } from "fflate";
import type { AnnotationVue, ErreurVue, PieceVue } from "./carnet";
import { entreesPaquet, nomPiece, notesMd, type ContenuPaquet } from "./paquet";

const erreur = (e: Partial<ErreurVue> & { id: string }): ErreurVue => ({
  documentId: "doc",
  documentTitre: "Cardio",
  page: null,
  subjectId: null,
  chapterId: null,
  titre: "",
  texte: null,
  extrait: null,
  avecImage: false,
  imageR2Key: null,
  statut: "a_voir",
  creeLe: "2026-12-14T09:00:00.000Z",
  majLe: "2026-12-14T09:00:00.000Z",
  ...e,
});
const annotation = (a: Partial<AnnotationVue> & { id: string }): AnnotationVue => ({
  documentId: "doc",
  page: 1,
  kind: "postit",
  geometrie: { boite: { x: 1, y: 1, l: 22, h: 8 } },
  couleur: "#FEF3C7",
  texte: null,
  intention: null,
  creeLe: "2026-12-14T09:00:00.000Z",
  ...a,
});
const piece = (p: Partial<PieceVue> & { id: string }): PieceVue => ({
  documentId: "doc",
  chapterId: null,
  subjectId: null,
  genre: "file",
  libelle: "Sans nom",
  url: null,
  r2Key: null,
  mime: null,
  taille: null,
  creeLe: "2026-12-14T09:00:00.000Z",
  ...p,
});

const contenu = (c: Partial<ContenuPaquet> = {}): ContenuPaquet => ({
  titre: "Cardio",
  erreurs: [],
  annotations: [],
  pieces: [],
  aujourdhui: new Date("2026-12-14T10:00:00.000Z"),
  libelleType: (a) => (a.intention === "piege" ? "Piège" : "Remarque"),
  ...c,
});

describe("notes.md", () => {
  it("lists the mistakes, the post-its with text by page and the attachments", () => {
    const md = notesMd(
      contenu({
        erreurs: [
          erreur({ id: "abcdef1234", titre: "Kussmaul", page: 4, extrait: "ligne 1\nligne 2", texte: "La pression monte.", avecImage: true }),
          erreur({ id: "e2", titre: "Troponine", statut: "archive", creeLe: "" }),
        ],
        annotations: [
          annotation({ id: "p3", page: 3, texte: "Revoir", intention: "piege" }),
          annotation({ id: "p1", page: 1, texte: "Début" }),
          annotation({ id: "vide", page: 2, texte: "  " }),
          annotation({ id: "s", kind: "surlignage", texte: "surligné", geometrie: { rects: [{ x: 1, y: 1, l: 2, h: 2 }] } }),
        ],
        pieces: [
          piece({ id: "lien0000x", genre: "link", libelle: "Cours en ligne", url: "https://exemple.fr" }),
          piece({ id: "tableur00", libelle: "Notes", mime: "application/vnd.ms-excel" }),
        ],
      }),
    );
    expect(md).toBe(
      [
        "# Cardio",
        "",
        "_Travail exporté depuis Verolune le 14 décembre 2026._",
        "",
        "## Carnet d'erreurs",
        "",
        "### Kussmaul — p. 4",
        "",
        "*À voir* · 14 décembre 2026",
        "",
        "> ligne 1",
        "> ligne 2",
        "",
        "La pression monte.",
        "",
        "![Capture](captures/p4-abcdef12.png)",
        "",
        "### Troponine",
        "",
        "*Archivé*",
        "",
        "## Notes dans le document",
        "",
        "- **p. 1** · Remarque — Début",
        "- **p. 3** · Piège — Revoir",
        "",
        "## Pièces",
        "",
        "- [Cours en ligne](https://exemple.fr)",
        "- Notes → `pieces/Notes-tableur0.vndmsexcel`",
        "",
      ].join("\n"),
    );
  });

  it("says there is nothing yet for a lone highlight", () => {
    expect(notesMd(contenu({ annotations: [annotation({ id: "s", kind: "surlignage", geometrie: { rects: [] } })] }))).toBe(
      "# Cardio\n\n_Travail exporté depuis Verolune le 14 décembre 2026._\n\n_Aucune note pour l'instant._\n",
    );
  });

  it.each([
    [{ id: "12345678zz", libelle: "TD: corrigé", mime: "application/pdf" }, "TD- corrigé-12345678.pdf"],
    [{ id: "aaaaaaaa", libelle: "x", mime: null }, "x-aaaaaaaa.bin"],
    [{ id: "bbbbbbbb", libelle: "y", mime: "audio/" }, "y-bbbbbbbb.bin"],
  ])("an attachment %j is stored as %s", (p, nom) => expect(nomPiece(p)).toBe(nom));
});

/** The compression method of each local entry of a zip, in order. */
function methodes(zip: Uint8Array): [string, number][] {
  const v = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const out: [string, number][] = [];
  let o = 0;
  while (v.getUint32(o, true) === 0x04034b50) {
    const methode = v.getUint16(o + 8, true);
    const taille = v.getUint32(o + 18, true);
    const n = v.getUint16(o + 26, true);
    const extra = v.getUint16(o + 28, true);
    out.push([new TextDecoder().decode(zip.subarray(o + 30, o + 30 + n)), methode]);
    o += 30 + n + extra + taille;
  }
  return out;
}

describe("the package", () => {
  it("holds its entries in order, every one deflated, the data indented by 2", () => {
    const e = erreur({ id: "cap00000", titre: "Capturée", page: 2, avecImage: true });
    const sans = erreur({ id: "absente0", titre: "Capture perdue", avecImage: true });
    const f = piece({ id: "fichier0", libelle: "Schéma", mime: "image/png" });
    const z = zipSync(
      entreesPaquet(
        { ...contenu({ erreurs: [e, sans], pieces: [f, piece({ id: "l", genre: "link", url: "https://x.fr", libelle: "x" })] }), document: { id: "doc", titre: "Cardio", fichier: "Cardio.pdf" } },
        new Map([["cap00000", new Uint8Array([137, 80, 78, 71])]]),
        new Map([["fichier0", new Uint8Array(500).fill(7)]]),
      ),
    );
    expect(methodes(z)).toEqual([
      ["donnees.json", 8],
      ["notes.md", 8],
      ["captures/p2-cap00000.png", 8],
      ["pieces/Schéma-fichier0.png", 8],
    ]);
    const lu = unzipSync(z);
    const texte = strFromU8(lu["donnees.json"]);
    const donnees = JSON.parse(texte);
    expect(texte).toBe(JSON.stringify(donnees, null, 2));
    expect(donnees.version).toBe(1);
    expect(donnees.exporteLe).toBe("2026-12-14T10:00:00.000Z");
    expect(donnees.document).toEqual({ id: "doc", titre: "Cardio", fichier: "Cardio.pdf" });
    expect(donnees.erreurs.map((x: ErreurVue) => x.id)).toEqual(["cap00000", "absente0"]);
    // A capture not on this device is left out, its link stays in the summary.
    expect(strFromU8(lu["notes.md"])).toContain("![Capture](captures/p1-absente0.png)");
  });
});
