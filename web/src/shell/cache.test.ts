import "fake-indexeddb/auto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { unstable_serialize } from "swr";
import {
  DELAI_SAUVEGARDE_MS,
  ecrireCache,
  lireCache,
  oublierBaseCache,
  PersistentQueryCache,
  restaurerCache,
  restaurerDansLeDelai,
  serialiserCache,
} from "./cache";

afterEach(() => {
  vi.useRealTimers();
});

const entree = (data: unknown) => ({ data, error: undefined, isValidating: false, isLoading: false });

describe("what a save holds", () => {
  it("keeps every JSON value under its key, and only the value", () => {
    const cle = unstable_serialize(["countdown", "2025-03-09"]);
    expect(cle).toContain('"countdown"');
    const texte = serialiserCache(
      new Map<string, ReturnType<typeof entree>>([
        [cle, entree({ events: [] })],
        ["decks", entree([{ id: "a" }])],
      ]),
    );
    expect(JSON.parse(texte)).toEqual([
      [cle, { data: { events: [] } }],
      ["decks", { data: [{ id: "a" }] }],
    ]);
  });

  it("leaves out the open note, entries without a value and values JSON cannot write", () => {
    const circulaire: Record<string, unknown> = {};
    circulaire.moi = circulaire;
    const texte = serialiserCache(
      new Map<string, ReturnType<typeof entree> | { isValidating: boolean }>([
        [unstable_serialize(["note", "n1"]), entree({ id: "n1" })],
        ["sans", { isValidating: true }],
        ["indefini", entree(undefined)],
        ["cycle", entree(circulaire)],
        ["grand", entree(10n)],
        ["garde", entree(0)],
      ]) as Map<string, ReturnType<typeof entree>>,
    );
    expect(JSON.parse(texte)).toEqual([["garde", { data: 0 }]]);
  });
});

describe("restoring", () => {
  it.each([
    ["no record", undefined, []],
    ["not JSON", "{pas du json", []],
    ["not a list", '{"a":1}', []],
    ["a malformed pair keeps what came before it", '[["a",{"data":1}],["b"],["c",{"data":3}]]', [["a", { data: 1 }]]],
  ])("%s", async (_cas, texte, attendu) => {
    const m = await restaurerCache(async () => texte);
    expect([...m]).toEqual(attendu);
  });

  it("gives an empty cache when the database cannot be read", async () => {
    const m = await restaurerCache(() => Promise.reject(new Error("IndexedDB indisponible")));
    expect(m.size).toBe(0);
  });

  it("waits 2.5 s at most, then drops the late result", async () => {
    vi.useFakeTimers();
    let livrer!: (m: Map<string, { data: unknown }>) => void;
    const lent = new Promise<Map<string, { data: unknown }>>((ok) => (livrer = ok));
    const attente = restaurerDansLeDelai(() => lent as never);
    await vi.advanceTimersByTimeAsync(2500);
    livrer(new Map([["a", { data: 1 }]]));
    expect((await attente).size).toBe(0);
  });

  it("round-trips through IndexedDB, in order", async () => {
    oublierBaseCache();
    const texte = serialiserCache(new Map([["b", entree(2)], ["a", entree(1)]]));
    await ecrireCache(texte);
    expect(await lireCache()).toBe(texte);
    const m = await restaurerCache();
    expect([...m.keys()]).toEqual(["b", "a"]);
    expect(m.get("a")).toEqual({ data: 1 });
  });
});

describe("saving", () => {
  it("saves 1.5 s after the last change, once, and at once when flushed", async () => {
    vi.useFakeTimers();
    const sauvees: string[] = [];
    const cache = new PersistentQueryCache([], async (t) => void sauvees.push(t));
    cache.set("a", entree(1));
    await vi.advanceTimersByTimeAsync(DELAI_SAUVEGARDE_MS - 100);
    cache.set("b", entree(2));
    await vi.advanceTimersByTimeAsync(DELAI_SAUVEGARDE_MS - 100);
    expect(sauvees).toEqual([]);
    cache.delete("a");
    await vi.advanceTimersByTimeAsync(DELAI_SAUVEGARDE_MS);
    expect(sauvees.map((t) => JSON.parse(t))).toEqual([[["b", { data: 2 }]]]);
    cache.flush();
    expect(sauvees).toHaveLength(2);
  });

  it("drops a failed save silently", async () => {
    const cache = new PersistentQueryCache([["a", entree(1)]], () => Promise.reject(new Error("quota")));
    expect(() => cache.flush()).not.toThrow();
  });
});
