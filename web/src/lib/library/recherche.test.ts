import { describe, expect, it } from "vitest";
import {
  estCaractereDeMot,
  fusionnerParLigne,
  indexerDocument,
  occurrences,
  rectsVersPage,
  replierAvecOrigine,
  replierPourRecherche,
  resultatCourant,
  resultatsRecherche,
  textePourRecherche,
  texteDePage,
  type PdfTexte,
} from "./recherche";

describe("folding and occurrences", () => {
  it("keeps positions: every folded place points back into the text", () => {
    for (const t of ["Étude", "ÉTUDE", "a\u00a0b\tc", "ﬁn de l’ECG", "İstanbul"]) {
      expect(replierPourRecherche(t).length).toBe(t.length);
    }
    expect(replierPourRecherche("ÉTUDE\nÉtude")).toBe("etude etude");
    // a ligature whose folded form is longer stays as it is, except the French ones
    expect(replierPourRecherche("ﬁ")).toBe("ﬁ");
    const r = replierAvecOrigine("Le Cœur bat");
    expect(r.plie).toBe("le coeur bat");
    expect(r.origine.slice(3, 9)).toEqual([3, 4, 4, 5, 6, 7]);
    expect(r.origine.at(-1)).toBe(11);
  });

  it.each([
    ["Étude et ÉTUDE", "etude", [0, 9]],
    ["aaaa", "aa", [0, 2]],
    ["a\nb", "a b", [0]],
    ["rien", "  ", []],
    ["Le Cœur", " COEUR ", [3]],
    ["Le cœur", "cœur", [3]],
    ["ÆGYPTE", "aegypte", [0]],
  ])("%j searched for %j", (texte, motif, attendu) => {
    expect(occurrences(replierPourRecherche(texte), motif)).toEqual(attendu);
  });

  it("results run over pages and the counter wraps both ways", () => {
    const r = resultatsRecherche(["une étude", "", "Étude, étude"], "etude");
    expect(r).toEqual([
      { page: 1, rang: 0 },
      { page: 3, rang: 0 },
      { page: 3, rang: 1 },
    ]);
    expect([-1, 0, 3, 4].map((c) => resultatCourant(r, c))).toEqual([r[2], r[0], r[0], r[1]]);
    expect(resultatCourant([], 5)).toBeNull();
  });

  it("a nearly empty page is searched in its recognised text", () => {
    expect(textePourRecherche("0123456789", "x".repeat(800))).toBe("x".repeat(800));
    expect(textePourRecherche("0123456789", undefined)).toBe("0123456789");
    const plein = "a".repeat(24);
    expect(textePourRecherche(plein, "ocr")).toBe(plein);
  });

  it("word characters", () => {
    const mots = [..."aÉ9’'-"].concat(["\u0301"]);
    expect(mots.every(estCaractereDeMot)).toBe(true);
    expect([" ", ".", ",", "(", "«", undefined].some(estCaractereDeMot)).toBe(false);
  });
});

describe("rectangles", () => {
  it("merges by line, joins small gaps and keeps far pieces apart", () => {
    const r = fusionnerParLigne([
      { x: 30, y: 10.5, l: 10, h: 2 },
      { x: 10, y: 10, l: 19, h: 2 },
      { x: 41, y: 10.25, l: 5, h: 2 }, // 1 % after the merged right edge: joined
      { x: 60, y: 10, l: 5, h: 2 }, // far: a piece of its own
      { x: 10, y: 14, l: 20, h: 2 }, // next line
    ]);
    expect(r).toEqual([
      { x: 10, y: 10, l: 36, h: 2.5 },
      { x: 60, y: 10, l: 5, h: 2 },
      { x: 10, y: 14, l: 20, h: 2 },
    ]);
  });

  it("drops specks and figures taller than a quarter of the page", () => {
    const boite = { left: 100, top: 50, width: 400, height: 800 };
    const r = rectsVersPage(
      [
        { left: 140, top: 130, width: 40, height: 16 },
        { left: 140, top: 130, width: 0.4, height: 16 },
        { left: 100, top: 50, width: 300, height: 201 },
      ],
      boite,
    );
    expect(r).toEqual([{ x: 10, y: 10, l: 10, h: 2 }]);
  });
});

function faux(pages: { str: string; hasEOL?: boolean }[][]): PdfTexte {
  return {
    numPages: pages.length,
    getPage: async (n) => ({ getTextContent: async () => ({ items: pages[n - 1] }) }),
  };
}

describe("page text and indexing", () => {
  const pdf = faux([
    [{ str: "Titre", hasEOL: true }, { str: "corps " }, { str: "fin" }],
    [{ str: "deux" }],
    [{ str: "trois" }],
  ]);

  it("joins items with a line feed after each line end", async () => {
    expect(await texteDePage(pdf, 1)).toBe("Titre\ncorps fin");
  });

  it("reports each page and stops between pages when asked", async () => {
    const vus: number[] = [];
    expect(await indexerDocument(pdf, () => true, (f) => vus.push(f))).toEqual(["Titre\ncorps fin", "deux", "trois"]);
    expect(vus).toEqual([1, 2, 3]);
    let n = 0;
    expect(await indexerDocument(pdf, () => n < 2, () => n++)).toBeNull();
    expect(n).toBe(2);
  });
});
