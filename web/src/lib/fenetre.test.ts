import { describe, expect, it } from "vitest";
import { colonnesPour, disposer, enRangees, plagePasFixe, plageVisible } from "./fenetre";

describe("a windowed list", () => {
  const hauteurs = [40, 100, 40, 40, 200, 40];
  const d = disposer(hauteurs, 10);

  it("lays items one under the other, gaps between them only", () => {
    expect(d).toEqual({ debuts: [0, 50, 160, 210, 260, 470], total: 510 });
    expect(disposer([], 10)).toEqual({ debuts: [], total: 0 });
  });

  it.each([
    // band, items drawn
    [0, 45, { debut: 0, fin: 1 }],
    [45, 55, { debut: 1, fin: 2 }],
    [40, 50, { debut: 1, fin: 1 }], // only the gap is in view
    [150, 300, { debut: 2, fin: 5 }],
    [-500, 10_000, { debut: 0, fin: 6 }],
    [600, 900, { debut: 6, fin: 6 }],
  ])("the band %s..%s draws %o", (haut, bas, attendu) => {
    expect(plageVisible(d, hauteurs, haut, bas)).toEqual(attendu);
  });

  it("cuts tiles into rows as many as fit", () => {
    expect([colonnesPour(1000, 320, 10), colonnesPour(649, 320, 10), colonnesPour(650, 320, 10), colonnesPour(100, 320, 10)]).toEqual([3, 1, 2, 1]);
    expect(enRangees([1, 2, 3, 4, 5], 2)).toEqual([[1, 2], [3, 4], [5]]);
  });

  it.each([
    // 10 items 26 px apart; band, items drawn
    [0, 26, { debut: 0, fin: 1 }],
    [30, 80, { debut: 1, fin: 4 }],
    [-400, -10, { debut: 0, fin: 0 }], // the run is below the view
    [300, 900, { debut: 10, fin: 10 }], // above it
    [-100, 1000, { debut: 0, fin: 10 }],
  ])("items laid at a fixed step: the band %s..%s draws %o", (haut, bas, attendu) => {
    expect(plagePasFixe(10, 26, haut, bas)).toEqual(attendu);
  });
});
