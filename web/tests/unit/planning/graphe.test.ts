// The day charts' geometry: pieces broken by empty days, curves that never
// overshoot, and which day the pointer or the arrow keys pick.
import { describe, expect, it } from "vitest";
import { aireSous, courbeMonotone, jourAuClavier, jourSousPointeur, morceaux, xDuJour, type Point } from "../../../src/lib/planning/graphe";

/** Points along each cubic of a path made of one M and then C segments. */
function echantillons(d: string): Point[] {
  const n = d.match(/-?\d+(\.\d+)?/g)!.map(Number);
  const pts: Point[] = [];
  let x0 = n[0];
  let y0 = n[1];
  for (let i = 2; i + 5 < n.length; i += 6) {
    const [x1, y1, x2, y2, x3, y3] = n.slice(i, i + 6);
    for (let k = 0; k <= 20; k++) {
      const t = k / 20;
      const u = 1 - t;
      pts.push({
        x: u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
        y: u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3,
      });
    }
    x0 = x3;
    y0 = y3;
  }
  return pts;
}

describe("monotone curves", () => {
  it.each([
    ["a peak between flat days", [0, 0, 10, 0, 0]],
    ["a steep rise then a plateau", [0, 1, 50, 51, 51]],
    ["alternating values", [5, 0, 5, 0, 5]],
    ["a steady fall", [40, 30, 20, 10, 0]],
  ])("stay between the values of each pair of days: %s", (_, valeurs) => {
    const points = valeurs.map((y, i) => ({ x: i * 25, y }));
    const d = courbeMonotone(points);
    const pts = echantillons(d);
    for (let k = 0; k < points.length - 1; k++) {
      const bas = Math.min(points[k].y, points[k + 1].y) - 1e-9;
      const haut = Math.max(points[k].y, points[k + 1].y) + 1e-9;
      for (const p of pts.filter((q) => q.x >= points[k].x && q.x <= points[k + 1].x)) {
        expect(p.y).toBeGreaterThanOrEqual(bas);
        expect(p.y).toBeLessThanOrEqual(haut);
      }
    }
    expect(d.startsWith(`M0 ${valeurs[0]}`)).toBe(true);
    expect(d.endsWith(` 100 ${valeurs[valeurs.length - 1]}`)).toBe(true);
  });

  it("breaks the series at days without value, a lone day being a dot, and closes the area on the base", () => {
    const m = morceaux([2, 4, null, 3, null, null, 1, 1], 4);
    expect(m.map((p) => p.points.map((q) => [Math.round(q.x), q.y]))).toEqual([
      [[0, 50], [14, 0]],
      [[43, 25]],
      [[86, 75], [100, 75]],
    ]);
    expect(m[1].courbe).toBe("");
    expect(aireSous(m[1])).toBe("");
    expect(aireSous(m[2])).toMatch(/^M85\.714 75C.*L100 100L85\.714 100Z$/);
  });

  it("puts a single day in the middle", () => {
    expect(xDuJour(0, 1)).toBe(50);
    expect(morceaux([3], 6)[0].points).toEqual([{ x: 50, y: 50 }]);
  });
});

describe("reading a day", () => {
  it.each([
    [0, 30, 0],
    [0.49, 3, 1],
    [0.5, 3, 1],
    [1, 30, 29],
    [1.2, 30, 29],
    [-0.1, 30, 0],
    [0.7, 1, 0],
  ])("the pointer at %f of %i days is on day %i", (f, n, i) => {
    expect(jourSousPointeur(f, n)).toBe(i);
  });

  it.each([
    [null, -1, 30, 29],
    [null, 1, 30, 0],
    [5, -1, 30, 4],
    [0, -1, 30, 0],
    [29, 1, 30, 29],
    [null, 1, 0, null],
  ] as const)("from %s, arrow %i over %i days selects %s", (depuis, sens, n, vers) => {
    expect(jourAuClavier(depuis, sens, n)).toBe(vers);
  });
});
