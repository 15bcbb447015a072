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

describe("pages of rows decoded later", () => {
  type R = { id: string; v: number };
  const pages: R[][] = [
    [{ id: "a", v: 1 }, { id: "b", v: 2 }, { id: "c", v: 3 }],
    [{ id: "a", v: 4 }, { id: "d", v: 5 }],
  ];
  const idDe = (r: R) => r.id;
  function avecPages() {
    const l = new LignesParId<R>(2);
    let decodees = 0;
    for (const p of pages) l.differer(() => (decodees++, p), idDe);
    const m = new Map<string, R>();
    for (const p of pages) for (const r of p) m.set(r.id, r);
    return { l, m, decodees: () => decodees };
  }

  type Lignes = Pick<Map<string, R>, "get" | "has" | "size" | "delete"> & { set(id: string, r: R): unknown };
  it.each<[string, (x: Lignes) => unknown]>([
    ["get", (x) => x.get("a")],
    ["has", (x) => x.has("d")],
    ["size", (x) => x.size],
    ["set", (x) => void x.set("e", { id: "e", v: 6 })],
    ["set of a row a page holds", (x) => void x.set("b", { id: "b", v: 7 })],
    ["delete", (x) => x.delete("a")],
  ])("count as set before anything after them: %s first", (_, op) => {
    const { l, m, decodees } = avecPages();
    expect(decodees()).toBe(0);
    expect(op(l)).toEqual(op(m));
    expect(decodees()).toBe(2);
    expect(l.enAttente).toBe(0);
    expect(l.valeurs()).toEqual([...m.values()]);
  });

  it("are decoded one at a time ahead of any read, each once; a page that fails is not tried again", () => {
    const { l, m, decodees } = avecPages();
    expect(l.avancer()).toBe(true);
    expect([decodees(), l.enAttente]).toEqual([1, 1]);
    expect(l.avancer()).toBe(true);
    expect(l.avancer()).toBe(false);
    expect(l.valeurs()).toEqual([...m.values()]);
    expect(decodees()).toBe(2);

    const k = new LignesParId<R>();
    k.differer(() => {
      throw new Error("illisible");
    }, idDe);
    k.differer(() => pages[1], idDe);
    expect(() => k.valeurs()).toThrow("illisible");
    expect(k.valeurs()).toEqual(pages[1]);
  });
});
