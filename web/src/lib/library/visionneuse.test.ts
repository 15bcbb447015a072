import { describe, expect, it } from "vitest";
import {
  ancreDeLecture,
  estGenreAtelier,
  fractionSousPoint,
  pageCourante,
  pourcentageZoom,
  scrollPourAncre,
  scrollPourPoint,
  tailleBitmap,
  tailleImage,
  zoomApresMolette,
  zoomInitial,
  zoomMoins,
  zoomPlus,
  type BoitePage,
} from "./visionneuse";

const A4 = 210 / 297;

describe("zoom", () => {
  it.each([
    // [start, plus, minus]
    [1, 1.15, 0.85],
    [0.5, 0.65, 0.5],
    [2.95, 3, 2.8],
    [3.5, 3, 3],
    [0.55, 0.7, 0.5],
  ])("from %s the buttons give %s and %s", (z, plus, moins) => {
    expect(zoomPlus(z)).toBe(plus);
    expect(zoomMoins(z)).toBe(moins);
  });

  it("gestures stay within 0.5..4 and the shown percentage is rounded", () => {
    expect(zoomApresMolette(3.9, -1000)).toBe(4);
    expect(zoomApresMolette(0.6, 1000)).toBe(0.5);
    expect(zoomApresMolette(1, 0)).toBe(1);
    expect(zoomApresMolette(1, -100)).toBeCloseTo(Math.exp(0.15));
    expect(pourcentageZoom(1)).toBe(100);
    expect(pourcentageZoom(1.155)).toBe(116);
  });

  it.each<[Parameters<typeof zoomInitial>, number]>([
    // format, scroll area, gutter, window width → zoom
    [[A4, 1400, 800, false, 1400], 0.82],
    [[A4, 1000, 800, false, 1000], 1],
    [[A4, 2400, 2000, false, 2400], 0.58],
    [[A4, 1400, 800, true, 1400], 0.82],
    [[A4, 1300, 800, true, 1300], 0.81],
    [[A4, 900, 800, true, 900], 0.79],
    [[A4, 650, 800, true, 650], 1],
    [[null, 1400, 800, false, 1400], 0.82],
    [[0, 1400, 800, false, 1400], 0.5],
    [[A4, 0, 800, false, 1400], 0.5],
  ])("zoomInitial(%o) is %s", (entree, attendu) => {
    expect(zoomInitial(...entree)).toBe(attendu);
  });
});

describe("the page column", () => {
  // Ten pages of 1,000 px with 12 px between them.
  const boites: BoitePage[] = Array.from({ length: 10 }, (_, i) => ({ page: i + 1, haut: i * 1012, hauteur: 1000 }));

  it.each([
    [0, 1],
    [713, 2], // page 2's top (1012) lies less than a third of 900 below 713
    [1011 - 300, 1],
    [4 * 1012 - 299, 5],
    [99999, 10],
  ])("at scroll %s the current page is %s", (scroll, page) => {
    expect(pageCourante(boites, scroll, 900)).toBe(page);
  });

  it("a reading place survives a change of width", () => {
    expect(ancreDeLecture(boites, 1006)).toEqual({ page: 2, fraction: 0 }); // in the gap: the next page
    expect(ancreDeLecture(boites, 20_000)).toBeNull();
    const douze = ancreDeLecture(boites, 5 * 1012 + 500)!;
    expect(douze).toEqual({ page: 6, fraction: 0.5 });
    // twice as wide: the same page, halfway down, stands at the top
    const larges = boites.map((b) => ({ ...b, haut: b.haut * 2, hauteur: b.hauteur * 2 }));
    expect(scrollPourAncre(larges, douze)).toBe(5 * 2024 + 1000);
  });

  it("a long document is searched: a handful of its 300 boxes are measured per frame", () => {
    const mesurees = new Set<number>();
    const liste = {
      length: 300,
      boite: (i: number) => (mesurees.add(i), { page: i + 1, haut: i * 1012, hauteur: 1000 }),
    };
    expect(pageCourante(liste, 199 * 1012, 900)).toBe(200);
    expect(ancreDeLecture(liste, 199 * 1012 + 250)).toEqual({ page: 200, fraction: 0.25 });
    expect(pageCourante({ length: 0, boite: liste.boite }, 500, 900)).toBe(1);
    expect(mesurees.size).toBeLessThan(25);
  });

  it("a point under the pointer stays there through a zoom", () => {
    const f = fractionSousPoint(300, 200, 2000); // content point at 500 of 2000
    expect(f).toBe(0.25);
    expect(scrollPourPoint(f, 4000, 200)).toBe(800); // zoomed ×2: 1000 − 200
  });

  it("bitmaps are 1,600 px wide at most, rounded up", () => {
    expect(tailleBitmap(595, 842)).toMatchObject({ largeur: 1600, hauteur: 2265 });
    expect(tailleBitmap(612, 792)).toMatchObject({ largeur: 1600, hauteur: 2071 });
    expect(tailleImage(3200, 2000)).toEqual({ largeur: 1600, hauteur: 1000 });
    expect(tailleImage(800, 601)).toEqual({ largeur: 800, hauteur: 601 });
  });

  it("only PDFs and pictures go to the workshop", () => {
    expect(["pdf", "image", "docx", "text", "other", null].map(estGenreAtelier)).toEqual([true, true, false, false, false, false]);
  });
});
