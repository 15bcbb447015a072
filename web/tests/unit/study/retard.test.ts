import { describe, expect, it, vi } from "vitest";
import { magasin, poser, preparerMagasin } from "./magasinDeTest";
import { carte, deck, HEURE, JOUR, journal, note, vue } from "./fixture";
import { cartesMaudites, etalerLeRetard, repartirDeZero, reporterEcheances } from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original()));

const NOW = new Date("2025-03-10T09:00:00.000Z");
preparerMagasin(NOW);

const dans = (jours: number) => new Date(NOW.getTime() + jours * JOUR).toISOString();
const dueDe = (id: string) => magasin.localDB.getSync("cards", id)?.due;

describe("postponing", () => {
  it("moves every scheduled card of the scope by whole days, leaving new and suspended cards", async () => {
    await poser("subjects", [{ id: "s", name: "Pneumo" }]);
    await poser("decks", [deck("A", { subject_id: "s" }), deck("B")]);
    await poser("notes", [note("na", "A"), note("nb", "B")]);
    await poser("cards", [
      vue("hier", "na", dans(-1)),
      vue("semaine", "na", dans(7)),
      carte("neuve", "na"),
      vue("pause", "na", dans(-1), { suspended: true }),
      vue("ailleurs", "nb", dans(-1)),
      vue("sans-date", "na", dans(1), { due: "plus tard" }),
    ]);
    expect(await reporterEcheances({ deckId: "A" }, 0.4)).toBe(0);
    expect(dueDe("hier")).toBe(dans(-1));
    expect(await reporterEcheances({ deckId: "A" }, 2)).toBe(2);
    expect([dueDe("hier"), dueDe("semaine"), dueDe("neuve"), dueDe("pause"), dueDe("ailleurs")]).toEqual([
      dans(1),
      dans(9),
      "2025-03-01T08:00:00.000Z",
      dans(-1),
      dans(-1),
    ]);
    expect(await reporterEcheances({ subjectId: "s" }, -1)).toBe(2);
    expect(dueDe("hier")).toBe(dans(0));
    expect(await reporterEcheances({}, 1)).toBe(3);
  });

  it("a due that the shift would carry past the last representable time stays, and the others still move", async () => {
    await poser("notes", [note("na", "A")]);
    await poser("cards", [vue("bout", "na", "+275760-09-13T00:00:00.000Z"), vue("hier", "na", dans(-1))]);
    expect(await reporterEcheances({ deckId: "A" }, 2)).toBe(1);
    expect([dueDe("bout"), dueDe("hier")]).toEqual(["+275760-09-13T00:00:00.000Z", dans(1)]);
  });
});

describe("spreading the backlog", () => {
  async function enRetard(n: number) {
    await poser("notes", [note("n", "A")]);
    for (let i = 0; i < n; i++) await poser("cards", [vue(`c${i}`, "n", new Date(NOW.getTime() - (n - i) * HEURE).toISOString())]);
  }
  const ecarts = (n: number) => Array.from({ length: n }, (_, i) => (Date.parse(String(dueDe(`c${i}`))) - NOW.getTime()) / JOUR);

  it.each([
    [10, 3, [0, 0, 0, 0, 1, 1, 1, 1, 2, 2]],
    [2, 5, [0, 1]],
    [3, 0, [0, 0, 0]],
    [3, 1.6, [0, 0, 1]],
  ])("%i overdue cards over %s days", async (n, jours, attendu) => {
    await enRetard(n);
    expect(await etalerLeRetard({}, jours)).toBe(n);
    expect(ecarts(n)).toEqual(attendu);
  });

  it("spreads an overdue relearning step like any overdue card and leaves cards due later today", async () => {
    await poser("notes", [note("n", "A")]);
    await poser("cards", [
      vue("pas", "n", new Date(NOW.getTime() - 5 * 60_000).toISOString(), { state: "relearning" }),
      vue("ce-soir", "n", new Date(NOW.getTime() + 8 * HEURE).toISOString()),
      carte("neuve", "n"),
    ]);
    expect(await etalerLeRetard({ deckId: "A" }, 3)).toBe(1);
    expect(dueDe("pas")).toBe(NOW.toISOString());
    expect(await etalerLeRetard({ deckId: "Z" }, 3)).toBe(0);
  });
});

describe("leeches", () => {
  it("lists every leech with its deck, preview and life, most lapses first then French order", async () => {
    await poser("decks", [deck("A", { name: "Anatomie" })]);
    await poser("notes", [
      note("n1", "A", { fields: { front: "fer" } }),
      note("n2", "A", { fields: { front: "écho" } }),
      note("n3", "gone", { type: "cloze", fields: { text: "le {{c1::foie}}" } }),
      note("n4", "A"),
    ]);
    await poser("cards", [
      vue("fer", "n1", dans(1), { lapses: 9, is_leech: true }),
      vue("echo", "n2", dans(2), { lapses: 9, is_leech: true, suspended: true }),
      vue("foie", "n3", dans(-1), { lapses: 12, is_leech: true }),
      vue("sans-note", "absente", dans(1), { lapses: 20, is_leech: true }),
      vue("saine", "n4", dans(1), { lapses: 3 }),
    ]);
    await poser("review_logs", [
      journal("l1", "fer", NOW.getTime() - 3 * JOUR, { rating: 1 }),
      journal("l2", "fer", NOW.getTime() - JOUR, { rating: 3 }),
      journal("l3", "", NOW.getTime()),
    ]);
    const liste = await cartesMaudites();
    expect(liste.map((c) => [c.cardId, c.deckNom, c.apercu, c.oublis, c.enPause])).toEqual([
      ["foie", "(deck supprimé)", "le foie", 12, false],
      ["echo", "Anatomie", "écho", 9, true],
      ["fer", "Anatomie", "fer", 9, false],
    ]);
    expect(liste[2].vie).toMatchObject({ total: 2, coupes: 0, prochainJours: 1 });
    expect(liste[2].vie.passages.map((p) => [p.note, p.ecartJours])).toEqual([
      [1, null],
      [3, 2],
    ]);
    expect(liste[0]).toMatchObject({ noteId: "n3", deckId: "gone" });
  });

  it("starting again from zero gives an unsuspended new card due now, out of the list, its log kept", async () => {
    await poser("notes", [note("n1", "A")]);
    await poser("cards", [vue("c", "n1", dans(3), { lapses: 8, is_leech: true, suspended: true, template_index: 2 })]);
    await poser("review_logs", [journal("l1", "c", NOW.getTime() - JOUR)]);
    expect(await repartirDeZero("c")).toBe(true);
    expect(magasin.localDB.getSync("cards", "c")).toMatchObject({
      state: "new",
      due: NOW.toISOString(),
      stability: null,
      difficulty: null,
      reps: 0,
      lapses: 0,
      last_review: null,
      is_leech: false,
      suspended: false,
      template_index: 2,
      note_id: "n1",
    });
    expect(await cartesMaudites()).toEqual([]);
    expect(magasin.localDB.getAllSync("review_logs")).toHaveLength(1);
    expect(await repartirDeZero("absente")).toBe(false);
  });

  it("starting again keeps a card's missing note reference missing", async () => {
    await poser("cards", [vue("seule", "n1", dans(3), { note_id: null, is_leech: true })]);
    expect(await repartirDeZero("seule")).toBe(true);
    expect(magasin.localDB.getSync("cards", "seule")).toMatchObject({ note_id: null, state: "new" });
  });
});
