import { describe, expect, it } from "vitest";
import { LignesParId } from "./lignesParId";

type Op = ["set", string, number] | ["delete", string];

/** Runs the operations on a Map and on segments of `taille`, and compares every answer and the final order. */
function commeUneMap(taille: number, ops: Op[]) {
  const m = new Map<string, number>();
  const l = new LignesParId<number>(taille);
  for (const op of ops) {
    if (op[0] === "set") {
      m.set(op[1], op[2]);
      expect(l.set(op[1], op[2])).toBe(l);
    } else {
      expect(l.delete(op[1])).toBe(m.delete(op[1]));
    }
    expect(l.size).toBe(m.size);
  }
  for (const k of ["a", "b", "c", "d", "e", "f", "g", "zz"]) {
    expect(l.get(k)).toBe(m.get(k));
    expect(l.has(k)).toBe(m.has(k));
  }
  expect(l.valeurs()).toEqual([...m.values()]);
}

describe("rows by id in segments", () => {
  it.each([
    ["new ids go last, across segments", 2, [["set", "a", 1], ["set", "b", 2], ["set", "c", 3], ["set", "d", 4], ["set", "e", 5]]],
    ["a row set again keeps its place, in an older segment too", 2, [["set", "a", 1], ["set", "b", 2], ["set", "c", 3], ["set", "a", 9], ["set", "c", 8], ["set", "d", 4]]],
    ["a row deleted and set again goes last", 2, [["set", "a", 1], ["set", "b", 2], ["set", "c", 3], ["delete", "a"], ["set", "a", 7]]],
    ["an emptied segment is dropped, the order kept", 2, [["set", "a", 1], ["set", "b", 2], ["set", "c", 3], ["set", "d", 4], ["set", "e", 5], ["delete", "c"], ["delete", "d"], ["set", "f", 6], ["delete", "zz"], ["delete", "e"], ["set", "g", 7]]],
    ["the last segment emptied stays usable", 2, [["set", "a", 1], ["set", "b", 2], ["set", "c", 3], ["delete", "c"], ["delete", "c"], ["set", "c", 4], ["delete", "a"], ["delete", "b"], ["set", "d", 5]]],
  ] as [string, number, Op[]][])("%s", (_, taille, ops) => commeUneMap(taille, ops));

  it("answers as a Map over a long random run", () => {
    let graine = 7;
    const hasard = (n: number) => ((graine = (graine * 1103515245 + 12345) % 2147483648) % n);
    const ids = ["a", "b", "c", "d", "e", "f", "g"];
    const ops: Op[] = [];
    for (let i = 0; i < 2000; i++) ops.push(hasard(3) === 0 ? ["delete", ids[hasard(7)]] : ["set", ids[hasard(7)], i]);
    commeUneMap(3, ops);
  });
});
