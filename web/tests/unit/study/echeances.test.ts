import { describe, expect, it, vi } from "vitest";
import { magasin, poser, preparerMagasin } from "./magasinDeTest";
import { carte, deck, JOUR, note, vue } from "./fixture";
import {
  appliquerLesEcheances,
  dateDeLExamen,
  decksDeLaCible,
  echeancesDesDecks,
  jourLocal,
  lireEcheances,
  poserEcheance,
  poserEcheanceDeck,
  ramenerAvantEcheance,
  ramenerCibleAvantEcheance,
  repartirEnTourniquet,
  retirerEcheance,
  retirerEcheanceDeck,
  saveStudySettings,
} from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original()));

// Monday 10 March 2025, 10:00 in Paris
const NOW = new Date(2025, 2, 10, 10, 0);
preparerMagasin(NOW);

const dueDe = (id: string) => magasin.localDB.getSync("cards", id)?.due as string;
/** Local day and hour of a card's due time. */
const quand = (id: string) => {
  const d = new Date(dueDe(id));
  return `${jourLocal(d)} ${d.getHours()}:${String(d.getMinutes()).padStart(2, "0")}`;
};

/** Deck A with `n` seen cards due after the given day, the first due latest. */
async function vuesApres(n: number, jour: Date, deckId = "A") {
  await poser("decks", [deck(deckId)]);
  await poser("notes", [note(`${deckId}-n`, deckId)]);
  for (let i = 0; i < n; i++) {
    await poser("cards", [vue(`${deckId}${i}`, `${deckId}-n`, new Date(jour.getTime() + (n - i) * JOUR).toISOString(), { template_index: i })]);
  }
}

describe("dealing cards over days", () => {
  it.each([
    [10, 3, null, [4, 3, 3]],
    [10, 3, 2, [2, 2, 2]],
    [10, 3, 0, [0, 0, 0]],
    [2, 5, null, [1, 1, 0, 0, 0]],
    [7, 3, 3, [3, 2, 2]],
    [5, 0, null, []],
  ])("%i cards over %i days, ceiling %s", (n, d, c, attendu) => {
    expect(repartirEnTourniquet(n, d, c)).toEqual(attendu);
  });
});

describe("bringing cards back before a deck deadline", () => {
  const jeudiSoir = new Date(2025, 2, 13, 23, 59, 59, 999);

  it("Monday to Thursday: 4, 3, 3 cards at 04:00, the latest due on Tuesday", async () => {
    await vuesApres(10, jeudiSoir);
    const memoire = magasin.localDB.getSync("cards", "A0");
    const r = await ramenerAvantEcheance(["A"], "2025-03-13");
    expect(r).toEqual({ avancees: 10, refusees: 0, joursRestants: 3, parJour: 4, neuves: 0, neuvesParJour: 0, tenable: true });
    expect([0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((i) => quand(`A${i}`))).toEqual([
      ...Array(4).fill("2025-03-11 4:00"),
      ...Array(3).fill("2025-03-12 4:00"),
      ...Array(3).fill("2025-03-13 4:00"),
    ]);
    // only the due time changed
    const { due: _a, updated_at: _b, ...avant } = memoire!;
    const { due: _c, updated_at: _d, ...apres } = magasin.localDB.getSync("cards", "A0")!;
    expect(apres).toEqual(avant);
  });

  it("a reviews cap of 2 places 6 cards and refuses the 4 due soonest after Thursday", async () => {
    await vuesApres(10, jeudiSoir);
    await saveStudySettings("A", { revisionsParJour: 2 });
    const avant = [6, 7, 8, 9].map((i) => dueDe(`A${i}`));
    const r = await ramenerAvantEcheance(["A"], "2025-03-13");
    expect(r).toMatchObject({ avancees: 6, refusees: 4, parJour: 2, tenable: false });
    expect([6, 7, 8, 9].map((i) => dueDe(`A${i}`))).toEqual(avant);
  });

  it("a reviews cap of 0 moves nothing", async () => {
    await vuesApres(3, jeudiSoir);
    await saveStudySettings("A", { revisionsParJour: 0 });
    expect(await ramenerAvantEcheance(["A"], "2025-03-13")).toMatchObject({ avancees: 0, refusees: 3, tenable: false });
  });

  it.each(["2025-03-10", "2025-03-01", "pas une date", "2025-02-30"])("a deadline on %s moves nothing", async (date) => {
    await vuesApres(3, jeudiSoir);
    const avant = dueDe("A0");
    expect(await ramenerAvantEcheance(["A"], date)).toEqual({ avancees: 0, refusees: 0, joursRestants: 0, parJour: 0, neuves: 0, neuvesParJour: 0, tenable: true });
    expect(dueDe("A0")).toBe(avant);
  });

  it("leaves cards due on the deadline day or overdue, counts never-seen cards", async () => {
    await poser("decks", [deck("A")]);
    await saveStudySettings("A", { nouvellesParJour: 10 });
    await poser("notes", [note("n", "A")]);
    await poser("cards", [
      vue("jeudi-soir", "n", new Date(2025, 2, 13, 22, 0).toISOString()),
      vue("en-retard", "n", new Date(2025, 2, 1).toISOString()),
      vue("vendredi", "n", new Date(2025, 2, 14, 0, 0).toISOString()),
      vue("pause", "n", new Date(2025, 3, 14).toISOString(), { suspended: true }),
    ]);
    for (let i = 0; i < 44; i++) await poser("cards", [carte(`neuve${i}`, "n", { template_index: i + 10 })]);
    await poser("cards", [vue("jamais", "n", new Date(2025, 3, 1).toISOString(), { reps: 0 })]);
    const r = await ramenerAvantEcheance(["A"], "2025-03-13");
    expect(r).toEqual({ avancees: 1, refusees: 0, joursRestants: 3, parJour: 1, neuves: 45, neuvesParJour: 15, tenable: false });
    expect(quand("vendredi")).toBe("2025-03-11 4:00");
    expect(dueDe("jeudi-soir")).toBe(new Date(2025, 2, 13, 22, 0).toISOString());
    expect(dueDe("en-retard")).toBe(new Date(2025, 2, 1).toISOString());
    expect(dueDe("jamais")).toBe(new Date(2025, 3, 1).toISOString());
  });

  it("over two decks the smallest reviews cap is the ceiling", async () => {
    await vuesApres(200, jeudiSoir, "A");
    await vuesApres(1, jeudiSoir, "B");
    await saveStudySettings("A", { revisionsParJour: 50 });
    await saveStudySettings("B", { revisionsParJour: null });
    expect(await ramenerAvantEcheance(["A", "B", ""], "2025-03-13")).toMatchObject({ avancees: 150, refusees: 51 });
  });

  it("places every card at 04:00 local time across a clock change", async () => {
    // Saturday 29 March; clocks go forward in the night of Saturday to Sunday
    vi.setSystemTime(new Date(2025, 2, 29, 18, 0));
    await vuesApres(6, new Date(2025, 3, 1, 23, 59));
    expect(await ramenerAvantEcheance(["A"], "2025-04-01")).toMatchObject({ avancees: 6, joursRestants: 3 });
    expect([0, 2, 4].map((i) => quand(`A${i}`))).toEqual(["2025-03-30 4:00", "2025-03-31 4:00", "2025-04-01 4:00"]);
  });
});

describe("deadline rows and targets", () => {
  it("setting again reuses the row; clearing deletes it and leaves moved cards", async () => {
    await vuesApres(2, new Date(2025, 2, 20));
    await poserEcheanceDeck("A", "2025-03-13");
    const [premiere] = lireEcheances();
    await poserEcheanceDeck("A", "2025-03-14");
    expect(lireEcheances()).toEqual([{ id: premiere.id, portee: "deck", cibleId: "A", date: "2025-03-14" }]);
    expect(magasin.localDB.getSync("deck_deadlines", premiere.id)).toMatchObject({ deck_id: "A", cible_kind: "deck", cible_id: "A", due_on: "2025-03-14" });
    expect(echeancesDesDecks()).toEqual({ A: "2025-03-14" });
    await ramenerCibleAvantEcheance("deck", "A", "2025-03-14");
    const ramenee = dueDe("A0");
    await retirerEcheanceDeck("A");
    expect(lireEcheances()).toEqual([]);
    expect(dueDe("A0")).toBe(ramenee);
  });

  it("reads rows written with a deck id only, skips rows with no target or no date", async () => {
    await poser("deck_deadlines", [
      { id: "ancienne", deck_id: "A", due_on: "2025-03-20T00:00:00Z", cible_kind: null, cible_id: null },
      { id: "inconnue", deck_id: null, due_on: "2025-03-20", cible_kind: "planete", cible_id: "x" },
      { id: "sans-date", deck_id: "B", due_on: null, cible_kind: "deck", cible_id: "B" },
      { id: "chapitre", deck_id: null, due_on: "2025-03-21", cible_kind: "chapitre", cible_id: "ch" },
    ]);
    expect(lireEcheances()).toEqual([
      { id: "ancienne", portee: "deck", cibleId: "A", date: "2025-03-20" },
      { id: "chapitre", portee: "chapitre", cibleId: "ch", date: "2025-03-21" },
    ]);
    await poserEcheanceDeck("A", "2025-03-22");
    expect(magasin.localDB.getSync("deck_deadlines", "ancienne")).toMatchObject({ cible_kind: "deck", cible_id: "A", due_on: "2025-03-22" });
  });

  it("a chapter covers its decks and the decks of notes made from its documents, each once; a subject its chapters and own decks", async () => {
    await poser("chapters", [{ id: "ch", subject_id: "s", name: "Cœur" }, { id: "ch2", subject_id: "s", name: "Vaisseaux" }]);
    await poser("documents", [{ id: "poly", chapter_id: "ch", title: "Poly" }, { id: "autre", chapter_id: "x", title: "Autre" }]);
    await poser("decks", [deck("A", { chapter_id: "ch" }), deck("B"), deck("C"), deck("D", { subject_id: "s" }), deck("E", { chapter_id: "ch2" })]);
    await poser("notes", [
      note("n1", "A", { source_document_id: "poly" }),
      note("n2", "B", { source_document_id: "poly" }),
      note("n3", "B", { source_document_id: "poly" }),
      note("n4", "C", { source_document_id: "autre" }),
      note("n5", null, { source_document_id: "poly" }),
    ]);
    await poser("calendar_events", [
      { id: "ex", is_exam: true, subject_id: "s", starts_at: new Date(2025, 2, 20, 8).toISOString() },
      { id: "sans-sujet", is_exam: true, subject_id: null, starts_at: new Date(2025, 2, 20, 8).toISOString() },
    ]);
    expect(decksDeLaCible("chapitre", "ch")).toEqual(["A", "B"]);
    expect(decksDeLaCible("matiere", "s").sort()).toEqual(["A", "B", "D", "E"]);
    expect(decksDeLaCible("examen", "ex").sort()).toEqual(["A", "B", "D", "E"]);
    expect(decksDeLaCible("examen", "sans-sujet")).toEqual([]);
    expect(decksDeLaCible("deck", "C")).toEqual(["C"]);
    expect(decksDeLaCible("deck", "Z")).toEqual([]);
    expect(dateDeLExamen("ex")).toBe("2025-03-20");
    expect(await ramenerCibleAvantEcheance("examen", "sans-sujet", "2025-03-20")).toMatchObject({ avancees: 0, joursRestants: 0 });
  });
});

describe("applying every deadline", () => {
  it("an exam deadline follows its event, past deadlines do nothing, a deleted event covers nothing", async () => {
    const tard = new Date(2025, 5, 1);
    await vuesApres(4, tard, "A");
    await poser("decks", [deck("A", { subject_id: "s" })]);
    await vuesApres(1, tard, "B");
    const remettre = () => poser("cards", [0, 1, 2, 3].map((i) => vue(`A${i}`, "A-n", new Date(tard.getTime() + (4 - i) * JOUR).toISOString(), { template_index: i })));
    const jours = () => [0, 1, 2, 3].map((i) => quand(`A${i}`).slice(0, 10));
    await poser("calendar_events", [{ id: "ex", is_exam: true, subject_id: "s", starts_at: new Date(2025, 2, 14, 8).toISOString() }]);
    await poserEcheance("examen", "ex", "2025-03-12");
    await poserEcheanceDeck("B", "2025-03-01");

    // the event's own day (Friday) wins over the stored date (Wednesday)
    await appliquerLesEcheances();
    expect(jours()).toEqual(["2025-03-11", "2025-03-12", "2025-03-13", "2025-03-14"]);
    expect(dueDe("B0")).toBe(new Date(tard.getTime() + JOUR).toISOString());

    await remettre();
    await poser("calendar_events", [{ id: "ex", is_exam: true, subject_id: "s", starts_at: new Date(2025, 2, 13, 8).toISOString() }]);
    await appliquerLesEcheances();
    expect(jours()).toEqual(["2025-03-11", "2025-03-11", "2025-03-12", "2025-03-13"]);

    await remettre();
    await magasin.localDelete("calendar_events", "ex");
    await appliquerLesEcheances();
    expect(dueDe("A0")).toBe(new Date(tard.getTime() + 4 * JOUR).toISOString());
    expect(lireEcheances()).toHaveLength(2);
    await retirerEcheance("examen", "ex");
    expect(lireEcheances()).toHaveLength(1);
  });

  it("spreads each date on its own, in the order the dates first appear", async () => {
    await vuesApres(4, new Date(2025, 2, 20), "A");
    await vuesApres(2, new Date(2025, 2, 20), "B");
    await poserEcheanceDeck("A", "2025-03-12");
    await poserEcheanceDeck("B", "2025-03-11");
    await appliquerLesEcheances();
    expect([0, 1, 2, 3].map((i) => quand(`A${i}`))).toEqual(["2025-03-11 4:00", "2025-03-11 4:00", "2025-03-12 4:00", "2025-03-12 4:00"]);
    expect([0, 1].map((i) => quand(`B${i}`))).toEqual(["2025-03-11 4:00", "2025-03-11 4:00"]);
  });
});
