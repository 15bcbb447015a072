import { describe, expect, it, vi } from "vitest";
import { magasin, poser, preparerMagasin } from "./magasinDeTest";
import {
  dureeLisible,
  formatChrono,
  libelleMoyennePassages,
  libellePassages,
  lirePassages,
  lirePassagesParDocument,
  oublierPassages,
  poserPassages,
  retirerPassagesAuDela,
} from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original()));

const NOW = new Date("2026-03-02T09:00:00.000Z");
preparerMagasin(NOW);

const rangs = (doc: string) => lirePassages(doc).map((p) => p.rank);

describe("declaring and removing passes", () => {
  it.each([
    ["up to six at most", 2, 8, 4, [1, 2, 3, 4, 5, 6]],
    ["fewer than there are: nothing", 3, 2, 0, [1, 2, 3]],
    ["a fraction is cut", 1, 3.9, 2, [1, 2, 3]],
    ["not a number counts as none", 1, Number.NaN, 0, [1]],
    ["infinity counts as none", 1, Infinity, 0, [1]],
    ["negative", 0, -2, 0, []],
  ])("%s", async (_cas, deja, voulus, ajoutes, attendu) => {
    await poser("doc_passes", Array.from({ length: deja }, (_, i) => ({ id: `p${i}`, document_id: "d", rank: i + 1, done_at: "2026-03-01T10:00:00.000Z" })));
    expect(await poserPassages("d", voulus, 25)).toBe(ajoutes);
    expect(rangs("d")).toEqual(attendu);
  });

  it("writes one done time for a batch, the minutes on its last pass", async () => {
    await poserPassages("d", 3, 12);
    expect(lirePassages("d").map((p) => [p.rank, p.doneAt, p.minutes])).toEqual([
      [1, NOW.toISOString(), null],
      [2, NOW.toISOString(), null],
      [3, NOW.toISOString(), 12],
    ]);
    await poserPassages("d", 4, null, "2026-01-01T12:00:00.000Z");
    expect(lirePassages("d")[3].doneAt).toBe("2026-01-01T12:00:00.000Z");
  });

  it.each([
    [2, 2, [1, 2]],
    [2.7, 2, [1, 2]],
    [-1, 4, []],
    [Number.NaN, 4, []],
    [9, 0, [1, 2, 3, 4]],
  ])("removing above %s takes %i", async (r, n, restent) => {
    await poserPassages("d", 4, null);
    await poserPassages("e", 2, null);
    expect(await retirerPassagesAuDela("d", r)).toBe(n);
    expect(rangs("d")).toEqual(restent);
    expect(rangs("e")).toEqual([1, 2]);
  });

  it("reads leniently and forgets a document's passes", async () => {
    await poser("doc_passes", [
      { id: "b", document_id: "d", rank: 2, done_at: null, created_at: "2026-02-01T00:00:00.000Z", minutes: "x" },
      { id: "a", document_id: "d", rank: "un", done_at: "2026-01-01T00:00:00.000Z", minutes: 30 },
      { id: "c", document_id: null, rank: 1 },
      { id: "e", document_id: "", rank: 1 },
    ]);
    expect(lirePassages("d")).toEqual([
      { id: "a", rank: 0, doneAt: "2026-01-01T00:00:00.000Z", minutes: 30 },
      { id: "b", rank: 2, doneAt: "2026-02-01T00:00:00.000Z", minutes: null },
    ]);
    expect([...lirePassagesParDocument().keys()]).toEqual(["d"]);
    expect(lirePassages("absent")).toEqual([]);
    await oublierPassages("d");
    expect(rangs("d")).toEqual([0]);
    expect(magasin.localDB.getSync("doc_passes", "b")).toBeUndefined();
  });
});

describe("texts", () => {
  it.each([
    [0, "0:00"],
    [59, "0:59"],
    [75, "1:15"],
    [3600, "1:00:00"],
    [3725.9, "1:02:05"],
    [-5, "0:00"],
  ])("chrono %s reads %s", (s, t) => {
    expect(formatChrono(s)).toBe(t);
  });

  it.each([
    [null, ""],
    [0, ""],
    [-3, ""],
    [12.4, "12 min"],
    [59.6, "60 min"],
    [60, "1 h"],
    [90, "1 h 30"],
    [125, "2 h 05"],
    [119.7, "2 h"],
  ])("%s minutes read %j", (m, t) => {
    expect(dureeLisible(m)).toBe(t);
  });

  it("lists passes with their dates and durations", () => {
    expect(libellePassages([])).toBe("Jamais déclaré — clique un rond quand tu l'as relu.");
    expect(
      libellePassages([
        { id: "a", rank: 1, doneAt: "2026-02-03T10:00:00.000Z", minutes: 90 },
        { id: "b", rank: 2, doneAt: "n'importe quoi", minutes: null },
      ]),
    ).toBe("1. 3 févr — 1 h 30\n2. ?");
    expect(libelleMoyennePassages(2.6)).toBe("2,6 passages en moyenne");
    expect(libelleMoyennePassages(1.4)).toBe("1,4 passage en moyenne");
  });
});
