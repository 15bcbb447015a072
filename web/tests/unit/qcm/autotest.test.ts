// Self-tests over the real store: the mark, the draw with a seeded random
// source, the one row a finished test writes, the history, the session's
// parameters and its states.
import { describe, expect, it, vi } from "vitest";
import { magasin, poser, preparerMagasin } from "../study/magasinDeTest";
import { oublierEcritures, tablesEcrites } from "./ecritures";
import {
  AUTOTEST_TIRAGE,
  autotestReducer,
  enregistrerAutotest,
  listerAutotests,
  noteAutotest,
  oublierAutotest,
  parametresSeance,
  tirerAutotest,
  type ActionAutotest,
  type ElementAutotest,
} from "../../../src/lib/qcm/autotest";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original()));

preparerMagasin(new Date("2026-03-02T09:00:00.000Z"));

describe("the mark of a self-test", () => {
  it.each([
    [17, 20, 17, 85, "solide"],
    [9, 10, 18, 90, "excellent"],
    [1, 2, 10, 50, "juste la moyenne"],
    [0, 3, 0, 0, "à reprendre"],
    [13, 20, 13, 65, "correct"],
    [2, 3, 13.3, 67, "correct"],
    [1, 16, 1.3, 6, "à reprendre"],
    [0, 0, 0, 0, "séance vide"],
  ])("%i right out of %i gives %d/20, %i %, %s", (justes, total, sur20, pourcent, mention) => {
    expect(noteAutotest(justes, total)).toEqual({ sur20, pourcent, mention });
  });
});

/** Rows put in memory exactly as given, deleted ones included. */
const brut = async (table: string, rows: Record<string, unknown>[]) => {
  for (const r of rows) await magasin.localDB.put(table, r as never);
};

/** A random source that answers the given values in turn. */
const suite = (valeurs: number[]) => {
  let i = 0;
  return () => valeurs[i++ % valeurs.length];
};

async function paquets() {
  const t = "2026-03-01T08:00:00.000Z";
  await poser("decks", [
    { id: "d1", name: "Cardio", badge: " Partie 1 ", badge_couleur: "#f00", created_at: t },
    { id: "d2", name: "Pneumo", badge: "  ", created_at: t },
    { id: "d3", name: "Autre", created_at: t },
  ]);
  await brut("notes", [
    { id: "n1", deck_id: "d1", type: "basic", fields: { front: "R1", back: "V1" }, created_at: t },
    { id: "n2", deck_id: "d2", type: "basic", fields: "pas un objet", created_at: t },
    { id: "n3", deck_id: "d3", type: "basic", fields: {}, created_at: t },
    { id: "n4", deck_id: "d1", type: "basic", fields: {}, created_at: t, deleted_at: t },
  ]);
  await poser("cards", [
    { id: "c1", note_id: "n1", template_index: 0, suspended: false },
    { id: "c2", note_id: "n1", template_index: "x", suspended: false },
    { id: "c3", note_id: "n2", template_index: 0, suspended: false },
    { id: "c4", note_id: "n2", template_index: 0, suspended: true },
    { id: "c5", note_id: "n3", template_index: 0, suspended: false },
    { id: "c6", note_id: "n4", template_index: 0, suspended: false },
    { id: "c7", note_id: "absente", template_index: 0, suspended: false },
  ]);
}

describe("drawing a batch", () => {
  it("shuffles the candidates of the chosen decks with the given source, never a suspended card", async () => {
    await paquets();
    // Fisher–Yates over [c1, c2, c3]: i = 2 swaps with floor(0 × 3) = 0, i = 1 with floor(0.6 × 2) = 1.
    const lot = tirerAutotest(["d1", "d2", ""], 10, suite([0, 0.6]));
    expect(lot.map((e) => e.cardId)).toEqual(["c3", "c2", "c1"]);
    expect(lot.find((e) => e.cardId === "c1")).toEqual({
      cardId: "c1",
      noteId: "n1",
      noteType: "basic",
      templateIndex: 0,
      fields: { front: "R1", back: "V1" },
      badge: "Partie 1",
      badgeCouleur: "#f00",
    } satisfies ElementAutotest);
    // A template index that is not a number reads 0; a blank badge is no badge; fields that are not an object are empty.
    expect(lot.find((e) => e.cardId === "c2")?.templateIndex).toBe(0);
    expect(lot.find((e) => e.cardId === "c3")).toEqual({ cardId: "c3", noteId: "n2", noteType: "basic", templateIndex: 0, fields: {} });
  });

  it("takes at most the size asked, at least one, and nothing without a deck", async () => {
    await paquets();
    expect(tirerAutotest(["d1", "d2"], 2, suite([0.5]))).toHaveLength(2);
    expect(tirerAutotest(["d1", "d2"], 0, suite([0.5]))).toHaveLength(1);
    expect(tirerAutotest(["", "inconnu"], 5)).toEqual([]);
    expect(tirerAutotest([], 5)).toEqual([]);
  });

  it("gives nothing from a deck whose cards are all suspended", async () => {
    await paquets();
    await poser("cards", [{ id: "c3", note_id: "n2", template_index: 0, suspended: true }]);
    expect(tirerAutotest(["d2"], 5)).toEqual([]);
  });
});

describe("recording a self-test", () => {
  it("writes only its autotests row, with a null duration when it finished within its start's millisecond", async () => {
    await paquets();
    await oublierEcritures();
    const debut = new Date("2026-03-02T08:59:00.000Z");
    const id = await enregistrerAutotest([{ id: "d1", nom: "Cardio" }], 3, 2, debut, debut);
    expect(await tablesEcrites("INSERT INTO")).toEqual(["autotests"]);
    expect(await tablesEcrites("DELETE FROM")).toEqual([]);
    expect(magasin.localDB.getSync("autotests", id)).toMatchObject({
      decks: [{ id: "d1", nom: "Cardio" }],
      started_at: "2026-03-02T08:59:00.000Z",
      finished_at: "2026-03-02T08:59:00.000Z",
      total: 3,
      justes: 2,
      duration_ms: null,
    });
    const autre = await enregistrerAutotest([], 1, 1, debut, new Date(debut.getTime() + 65_000));
    expect(magasin.localDB.getSync("autotests", autre)?.duration_ms).toBe(65_000);
  });

  it("lists the newest finish first with the read forms' fallbacks, and forgets a row for good", async () => {
    await brut("autotests", [
      { id: "a", decks: [{ id: "d1", nom: "Cardio" }], started_at: "2026-03-01T10:00:00.000Z", finished_at: "2026-03-01T10:05:00.000Z", total: 4, justes: 3, duration_ms: 300_000 },
      { id: "b", decks: "abîmé", total: "4", justes: null, created_at: "2026-03-01T12:00:00.000Z", duration_ms: "x" },
      { id: "c", decks: [], finished_at: "2026-02-01T10:00:00.000Z", deleted_at: "2026-02-02T10:00:00.000Z" },
    ]);
    expect(listerAutotests()).toEqual([
      { id: "b", paquets: [], total: 0, justes: 0, debut: "2026-03-01T12:00:00.000Z", fin: "2026-03-01T12:00:00.000Z", dureeMs: null },
      { id: "a", paquets: [{ id: "d1", nom: "Cardio" }], total: 4, justes: 3, debut: "2026-03-01T10:00:00.000Z", fin: "2026-03-01T10:05:00.000Z", dureeMs: 300_000 },
    ]);
    await oublierAutotest("a");
    expect(listerAutotests().map((r) => r.id)).toEqual(["b"]);
    expect(magasin.localDB.getSync("autotests", "a")).toBeUndefined();
  });
});

describe("the session's address", () => {
  it.each([
    ["decks=d1,%20d2%20,,&size=20", ["d1", "d2"], 20],
    ["decks=d1", ["d1"], 50],
    ["decks=d1&size=0", ["d1"], 50],
    ["decks=d1&size=abc", ["d1"], 50],
    ["decks=d1&size=-4", ["d1"], 1],
    ["size=30", [], 30],
  ])("%s reads as %j and %i", (q, decks, taille) => {
    expect(parametresSeance(new URLSearchParams(q))).toEqual({ decks, taille });
  });
});

describe("the session's states", () => {
  const e = (id: string): ElementAutotest => ({ cardId: id, noteId: id, noteType: "basic", templateIndex: 0, fields: {} });
  const jouer = (actions: ActionAutotest[]) => actions.reduce(autotestReducer, AUTOTEST_TIRAGE);

  it("answers only a revealed card, counts the known ones and ends after the last", () => {
    const fin = jouer([
      { type: "pret", lot: [e("a"), e("b")], maintenant: 1000 },
      { type: "repondre", su: true, maintenant: 1100 },
      { type: "reveler" },
      { type: "repondre", su: true, maintenant: 1200 },
      { type: "reveler" },
      { type: "repondre", su: false, maintenant: 1300 },
    ]);
    expect(fin).toEqual({ phase: "fin", lot: [e("a"), e("b")], justes: 1, debut: 1000, fin: 1300 });
    expect(autotestReducer(fin, { type: "reveler" })).toBe(fin);
  });

  it("shows the empty batch, and a new draw starts again from the drawing", () => {
    expect(jouer([{ type: "pret", lot: [], maintenant: 0 }])).toEqual({ phase: "vide" });
    expect(jouer([{ type: "pret", lot: [e("a")], maintenant: 0 }, { type: "tirer" }])).toEqual(AUTOTEST_TIRAGE);
  });
});
