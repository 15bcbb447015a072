import { describe, expect, it } from "vitest";
import { premierVrai } from "./dichotomie";

describe("premierVrai", () => {
  // Sorted numbers (ties included) and the count of those at or below a bound.
  const triees = [1, 3, 3, 3, 7, 9];
  it.each([
    [0, 0],
    [1, 1],
    [2, 1],
    [3, 4],
    [8, 5],
    [9, 6],
    [100, 6],
  ])("counts %d: %d numbers at or below it", (borne, attendu) => {
    expect(premierVrai(triees.length, (i) => triees[i] > borne)).toBe(attendu);
    expect(premierVrai(triees.length, (i) => triees[i] > borne)).toBe(triees.filter((x) => x <= borne).length);
  });

  it("answers n when the test never holds, 0 when it always does, and 0 on an empty range", () => {
    expect(premierVrai(5, () => false)).toBe(5);
    expect(premierVrai(5, () => true)).toBe(0);
    expect(premierVrai(0, () => true)).toBe(0);
  });

  it("looks at about log2(n) indexes, each inside the range", () => {
    const vus: number[] = [];
    expect(premierVrai(1_000_000, (i) => (vus.push(i), i >= 765_432))).toBe(765_432);
    expect(vus.length).toBeLessThanOrEqual(21);
    expect(vus.every((i) => i >= 0 && i < 1_000_000)).toBe(true);
  });
});
