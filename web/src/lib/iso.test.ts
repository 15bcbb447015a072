import { describe, expect, it } from "vitest";
import { instantIso, texteIso } from "./iso";

// A fixed sequence, so that a failure can be replayed.
function aleatoire(graine: number): () => number {
  let x = graine;
  return () => {
    x = (x * 1_103_515_245 + 12_345) % 2_147_483_648;
    return x / 2_147_483_648;
  };
}

const BORNES = [
  0, -0, 1, -1, 0.9, -0.9, 999, 1000, 86_399_999, 86_400_000,
  951_782_400_000, // 2000-02-29
  -2_203_891_200_000, // 1900-02-28
  1_709_164_800_000, // 2024-02-29
  253_402_300_799_999, // 9999-12-31T23:59:59.999Z
  253_402_300_800_000, // 10000-01-01
  -62_167_219_200_000, // 0000-01-01
  8.64e15, -8.64e15,
];

describe("times as ISO text", () => {
  it("formats exactly as the engine does, across the whole Date range", () => {
    const r = aleatoire(7);
    const instants = [...BORNES];
    for (let i = 0; i < 20_000; i++) instants.push(Math.floor((r() * 2 - 1) * 8.64e15));
    for (let i = 0; i < 20_000; i++) instants.push(Math.floor(r() * 4.2e12)); // 1970 to 2103
    // One comparison for the whole set: 40,000 matcher calls take seconds on a
    // loaded machine, and a mismatch still shows each instant that differs.
    const ecarts = instants
      .map((t) => [t, texteIso(t), new Date(t).toISOString()] as const)
      .filter(([, nous, moteur]) => nous !== moteur);
    expect(ecarts).toEqual([]);
  });

  it.each([NaN, Infinity, -Infinity, 8.64e15 + 1, -8.64e15 - 1])("refuses %s like the engine", (t) => {
    expect(() => new Date(t).toISOString()).toThrow(RangeError);
    expect(() => texteIso(t)).toThrow(RangeError);
  });

  it("reads every text the engine writes back to the same instant", () => {
    const r = aleatoire(11);
    const ecarts: [string, number, number][] = [];
    for (let i = 0; i < 20_000; i++) {
      const t = Math.floor((r() * 2 - 1) * 8.64e15);
      const texte = new Date(t).toISOString();
      const lu = instantIso(texte);
      if (lu !== Date.parse(texte)) ecarts.push([texte, lu, Date.parse(texte)]);
    }
    expect(ecarts).toEqual([]);
  });

  it.each([
    "2026-03-01T10:00:00.000Z",
    "2024-02-29T23:59:59.999Z",
    "2025-02-29T00:00:00.000Z",
    "2025-02-30T00:00:00.000Z",
    "2025-04-31T00:00:00.000Z",
    "1900-02-29T00:00:00.000Z",
    "2000-02-29T00:00:00.000Z",
    "0000-01-01T00:00:00.000Z",
    "2026-03-01T24:00:00.000Z",
    "2026-03-01T25:00:00.000Z",
    "2026-03-01T10:60:00.000Z",
    "2026-03-01T10:00:60.000Z",
    "2026-13-01T10:00:00.000Z",
    "2026-00-01T10:00:00.000Z",
    "2026-03-00T10:00:00.000Z",
    "2026-03-01T10:00:00.000z",
    "2026-03-01T10:00:00.0a0Z",
    "2026-03-01 10:00:00.000Z",
    "2026-03-01T10:00:00Z",
    "2026-03-01T10:00:00.000+02:00",
    "2026-03-01",
    "+010000-01-01T00:00:00.000Z",
    "-000001-01-01T00:00:00.000Z",
    "１９７０-01-01T00:00:00.000Z",
    "",
    "pas une date",
  ])("reads %j as the engine does", (texte) => {
    expect(instantIso(texte)).toBe(Date.parse(texte));
  });
});
