import { beforeEach, describe, expect, it, vi } from "vitest";
import { magasin, poser, preparerMagasin } from "./magasinDeTest";
import { carte, collection, deck, HEURE, journal, MIN, note, vue } from "./fixture";
import {
  buildStudyQueue,
  etalerLeRetard,
  reporterEcheances,
  comptesParTranche,
  enterrerNote,
  examNewCardQuota,
  lireTranches,
  plafondsDuJour,
  reviewCardLocal,
  saveStudySettings,
  studyContext,
  undoReviewLocal,
} from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original()));

const NOW = new Date("2025-03-10T09:00:00.000Z"); // 10:00 in Paris
const PASSE = "2025-03-01T08:00:00.000Z";

preparerMagasin(NOW);

const ids = (q: { cardId: string }[]) => q.map((i) => i.cardId);

/** `n` cards of the deck answered today as new cards: learning, due later today. */
async function dejaVuesAujourdhui(deckId: string, n: number, premier = 0) {
  for (let i = premier; i < premier + n; i++) {
    const c = `${deckId}-n${i}-c0`;
    await poser("cards", [carte(c, `${deckId}-n${i}`, { state: "learning", reps: 1, due: new Date(NOW.getTime() + 10 * MIN).toISOString() })]);
    await poser("review_logs", [journal(`log-${c}`, c, NOW.getTime() - HEURE)]);
  }
}

describe("daily caps", () => {
  it("30 due new cards, 10 answered today, cap 20: 10 in the queue and 20 held back", async () => {
    await collection({ A: { notes: 40 } });
    await dejaVuesAujourdhui("A", 10);
    const q = await buildStudyQueue({ deckId: "A" });
    expect(q).toHaveLength(10);
    expect(q.every((i) => magasin.localDB.getSync("cards", i.cardId)?.state === "new")).toBe(true);
    expect(await plafondsDuJour("A")).toMatchObject({ atteint: true, nouvellesRetenues: 20, revisionsRetenues: 0, soeursEnterrees: 0 });
  });

  it("decks following the global cap each get it alone, together they share it", async () => {
    await collection({ A: { notes: 30 }, B: { notes: 30 } });
    expect(await buildStudyQueue({ deckId: "A" })).toHaveLength(20);
    expect(await buildStudyQueue({ deckId: "B" })).toHaveLength(20);
    expect(await buildStudyQueue({ deckIds: ["A", "B", ""] })).toHaveLength(20);
    expect(await buildStudyQueue()).toHaveLength(20);
    await dejaVuesAujourdhui("A", 20);
    expect(await buildStudyQueue({ deckIds: ["A", "B"] })).toHaveLength(0);
    expect(await buildStudyQueue({ deckId: "B" })).toHaveLength(20);
  });

  it("over several decks the global settings rule, not a deck's own cap", async () => {
    await collection({ A: { notes: 30 }, B: { notes: 30 } });
    await saveStudySettings("A", { nouvellesParJour: 5 });
    expect(await buildStudyQueue({ deckId: "A" })).toHaveLength(5);
    const q = await buildStudyQueue({ deckIds: ["A", "B"] });
    expect(q).toHaveLength(20);
  });

  it("review cap and mixing by due time: old new cards come before recent reviews", async () => {
    await saveStudySettings(null, { revisionsParJour: 2, nouvellesParJour: null });
    await poser("notes", ["n1", "n2", "n3", "n4"].map((n) => note(n, "A")));
    await poser("cards", [
      vue("r1", "n1", "2025-03-09T08:00:00.000Z"),
      vue("r2", "n2", "2025-03-08T08:00:00.000Z"),
      vue("r3", "n3", "2025-03-07T08:00:00.000Z"),
      carte("neuve", "n4", { due: "2025-03-01T08:00:00.000Z" }),
    ]);
    await saveStudySettings(null, { ordreSeance: "redaction" });
    const q = await buildStudyQueue();
    expect(ids(q).sort()).toEqual(["neuve", "r2", "r3"]);
    expect((await plafondsDuJour()).revisionsRetenues).toBe(1);
  });

  it.each([
    // reviewed at (local Paris time on the night of the spring clock change), counts today?
    [new Date(2025, 2, 29, 23, 30), false],
    [new Date(2025, 2, 30, 0, 30), true],
    [new Date(2025, 2, 30, 3, 30), true],
  ])("on the day of a clock change, an answer at %s counts today: %s", async (quand, compte) => {
    vi.setSystemTime(new Date(2025, 2, 30, 12, 0));
    await collection({ A: { notes: 25 } });
    await poser("review_logs", [journal("l1", "A-n24-c0", quand)]);
    await poser("cards", [carte("A-n24-c0", "A-n24", { state: "learning", reps: 1, due: "2025-04-30T00:00:00.000Z" })]);
    expect(await buildStudyQueue({ deckId: "A" })).toHaveLength(compte ? 19 : 20);
  });
});

describe("burying", () => {
  async function cloze() {
    await poser("decks", [deck("A")]);
    await poser("notes", [note("z", "A", { type: "cloze" })]);
    // dues in template order; two share the earliest time
    await poser("cards", [0, 1, 2, 3, 4, 5].map((k) => carte(`z${k}`, "z", { template_index: k, due: k < 2 ? PASSE : `2025-03-0${k + 2}T08:00:00.000Z` })));
  }

  it("a cloze note with six due cards gives one card; answering it hides the note until midnight, undo brings it back", async () => {
    await cloze();
    expect(ids(await buildStudyQueue({ deckId: "A" }))).toEqual(["z0"]);
    const r = await reviewCardLocal("z3", 1);
    expect(await buildStudyQueue({ deckId: "A" })).toEqual([]);
    vi.setSystemTime(new Date(2025, 2, 10, 23, 59));
    expect(await buildStudyQueue({ deckId: "A" })).toEqual([]);
    vi.setSystemTime(new Date(2025, 2, 11, 0, 1));
    expect(ids(await buildStudyQueue({ deckId: "A" }))).toEqual(["z0"]);
    vi.setSystemTime(NOW);
    await undoReviewLocal(r!.undo);
    expect(ids(await buildStudyQueue({ deckId: "A" }))).toEqual(["z0"]);
    expect(await plafondsDuJour("A")).toMatchObject({ soeursEnterrees: 5, atteint: false });
  });

  it("a new card answered Again is back ten minutes later only without sibling burying", async () => {
    await collection({ A: { notes: 1 } });
    await reviewCardLocal("A-n0-c0", 1);
    vi.setSystemTime(NOW.getTime() + 10 * MIN);
    expect(await buildStudyQueue({ deckId: "A" })).toHaveLength(0);
    expect(await buildStudyQueue({ deckId: "A", sansEnterrement: true })).toHaveLength(1);
    await saveStudySettings("A", { enterrerLesSoeurs: false });
    expect(await buildStudyQueue({ deckId: "A" })).toHaveLength(1);
  });

  it("a note buried by hand is left out unless asked", async () => {
    await cloze();
    await enterrerNote("z");
    expect(await buildStudyQueue()).toHaveLength(0);
    expect(await buildStudyQueue({ sansEnterrement: true })).toHaveLength(6);
  });
});

describe("cram, shuffle, limits, order", () => {
  it("cram takes cards due next month, ignores caps, still keeps one card per note", async () => {
    await collection({ A: { notes: 30, parNote: 2, carte: () => ({ due: "2025-04-10T08:00:00.000Z" }) } });
    expect(await buildStudyQueue({ deckId: "A" })).toHaveLength(0);
    expect(await buildStudyQueue({ deckId: "A", cram: true })).toHaveLength(30);
    expect(await buildStudyQueue({ deckId: "A", cram: true, sansEnterrement: true, limit: 100 })).toHaveLength(60);
  });

  it("shuffle draws only due cards, without caps", async () => {
    await collection({ A: { notes: 30 }, B: { notes: 5, carte: () => ({ due: "2025-04-10T08:00:00.000Z" }) } });
    const q = await buildStudyQueue({ shuffle: true });
    expect(q).toHaveLength(30);
    expect(q.every((i) => i.cardId.startsWith("A-"))).toBe(true);
    expect(new Set(ids(q)).size).toBe(30);
  });

  it.each([
    [800, 500],
    [undefined, 50],
    [7, 7],
  ])("limit %s gives at most %i cards", async (limit, n) => {
    await saveStudySettings(null, { nouvellesParJour: null });
    await collection({ A: { notes: 600 } });
    expect(await buildStudyQueue({ limit })).toHaveLength(n);
  });

  it("writing order lists the earliest written note first, its cards by template", async () => {
    await saveStudySettings(null, { ordreSeance: "redaction", enterrerLesSoeurs: false });
    await poser("notes", [
      note("tard", "A", { created_at: "2025-02-01T00:00:00.000Z" }),
      note("tot", "A", { created_at: "2025-01-01T00:00:00.000Z" }),
    ]);
    await poser("cards", [
      carte("tard0", "tard", { due: "2025-03-01T00:00:00.000Z" }),
      carte("tot1", "tot", { template_index: 1, due: "2025-03-02T00:00:00.000Z" }),
      carte("tot0", "tot", { template_index: 0, due: "2025-03-03T00:00:00.000Z" }),
    ]);
    expect(ids(await buildStudyQueue())).toEqual(["tot0", "tot1", "tard0"]);
  });
});

describe("what a queue item carries", () => {
  it("note, previews from its deck's retention, and the deck badge", async () => {
    await poser("decks", [deck("A", { badge: "  Cardio ", badge_couleur: "#f00" }), deck("B", { badge: "   " })]);
    await saveStudySettings("A", { exigence: 0.7 });
    await poser("notes", [note("na", "A", { type: "cloze", fields: { text: "{{c1::x}}" } }), note("nb", "B")]);
    await poser("cards", [
      vue("a", "na", "2025-03-09T09:00:00.000Z", { template_index: 2, stability: 40 }),
      vue("b", "nb", "2025-03-09T09:00:00.000Z", { stability: 40 }),
    ]);
    const q = await buildStudyQueue({ deckIds: ["A", "B"] });
    const a = q.find((i) => i.cardId === "a")!;
    const b = q.find((i) => i.cardId === "b")!;
    expect(a).toMatchObject({ noteId: "na", noteType: "cloze", templateIndex: 2, fields: { text: "{{c1::x}}" }, badge: "Cardio", badgeCouleur: "#f00" });
    expect("badge" in b).toBe(false);
    expect(Date.parse(a.preview[3])).toBeGreaterThan(Date.parse(b.preview[3]));
    expect(Date.parse(a.preview[1]) - NOW.getTime()).toBe(5 * MIN);
  });

  it("one card with a broken memory state never empties the queue", async () => {
    await poser("notes", [note("n1", "A"), note("n2", "A")]);
    await poser("cards", [
      vue("casse", "n1", "2025-03-09T09:00:00.000Z", { stability: 0, difficulty: null, last_review: "n'importe quoi" }),
      vue("saine", "n2", "2025-03-09T10:00:00.000Z"),
      carte("illisible", "n2", { due: "un jour", template_index: 1 }),
      carte("lointaine", "n2", { due: "+012000-01-01T00:00:00.000Z", template_index: 2 }),
    ]);
    const q = await buildStudyQueue({ sansEnterrement: true });
    expect(ids(q).sort()).toEqual(["casse", "illisible", "saine"]);
    for (const i of q) for (const k of [1, 2, 3, 4] as const) expect(Number.isFinite(Date.parse(i.preview[k]))).toBe(true);
  });

  it("cards of a deleted note, suspended cards and an unknown deck give nothing", async () => {
    await poser("notes", [note("n1", "A")]);
    await magasin.localDB.put("notes", { ...note("mort", "A"), deleted_at: "2025-03-01T00:00:00.000Z" } as never);
    await poser("cards", [carte("orpheline", "absente"), carte("morte", "mort"), carte("pause", "n1", { suspended: true })]);
    expect(await buildStudyQueue()).toEqual([]);
    expect(await buildStudyQueue({ deckId: "inconnu" })).toEqual([]);
    expect(await plafondsDuJour("inconnu")).toMatchObject({ atteint: false, nouvellesRetenues: 0, soeursEnterrees: 0 });
  });
});

describe("exam pacing", () => {
  beforeEach(async () => {
    await poser("subjects", [{ id: "cardio", name: "Cardiologie" }]);
    await poser("chapters", [{ id: "ch", subject_id: "cardio", name: "Cœur" }]);
    // one deck through its chapter, one with its own subject, one elsewhere
    await poser("decks", [deck("A", { chapter_id: "ch" }), deck("B", { subject_id: "cardio" }), deck("C")]);
    for (const [d, n] of [["A", 30], ["B", 20], ["C", 40]] as const) {
      for (let i = 0; i < n; i++) {
        await poser("notes", [note(`${d}${i}`, d)]);
        await poser("cards", [carte(`${d}${i}c`, `${d}${i}`, { suspended: d === "B" && i < 5 })]);
      }
    }
  });

  const examen = (debut: number, fin?: number) =>
    poser("calendar_events", [
      { id: "ex", title: "Partiel", is_exam: true, subject_id: "cardio", starts_at: new Date(debut).toISOString(), ends_at: fin === undefined ? null : new Date(fin).toISOString() },
      { id: "autre", title: "Partiel", is_exam: false, subject_id: "cardio", starts_at: new Date(NOW.getTime() + 2 * HEURE).toISOString() },
    ]);

  it("an exam 36 hours away with 50 new cards left gives 25 a day, 22 after 3 today", async () => {
    await examen(NOW.getTime() + 36 * HEURE);
    const ctx = () => studyContext();
    expect(examNewCardQuota("A", NOW, ctx())).toBe(25);
    expect(examNewCardQuota("C", NOW, ctx())).toBeNull();
    await saveStudySettings(null, { nouvellesParJour: null });
    expect(await buildStudyQueue({ deckId: "B", limit: 100 })).toHaveLength(15);
    expect(await buildStudyQueue({ deckId: "A", limit: 100 })).toHaveLength(25);
    expect(await buildStudyQueue({ deckIds: ["A"], limit: 100 })).toHaveLength(30);
    for (const c of ["A0c", "A1c", "B7c"]) await reviewCardLocal(c, 3);
    // 47 left: ceil(47 / 2) = 24, minus 3 answered today
    expect(examNewCardQuota("A", NOW, ctx())).toBe(21);
  });

  it("with 50 new cards left now and 3 new cards answered today, the quota is 22", async () => {
    await examen(NOW.getTime() + 36 * HEURE);
    for (const i of [0, 1, 2]) {
      await poser("notes", [note(`vu${i}`, "A")]);
      await poser("cards", [carte(`vu${i}c`, `vu${i}`, { state: "learning", reps: 1, due: "2025-03-11T00:00:00.000Z" })]);
      await poser("review_logs", [journal(`l${i}`, `vu${i}c`, NOW.getTime() - HEURE)]);
    }
    expect(examNewCardQuota("A", NOW, studyContext())).toBe(22);
  });

  it.each([
    ["begun, not ended", -HEURE, HEURE, 50],
    ["over", -3 * HEURE, -HEURE, null],
    ["without end, started an hour ago", -HEURE, undefined, null],
  ])("an exam %s", async (_n, debut, fin, quota) => {
    await examen(NOW.getTime() + debut, fin === undefined ? undefined : NOW.getTime() + fin);
    expect(examNewCardQuota("B", NOW, studyContext())).toBe(quota);
  });
});

describe("bands", () => {
  it("filters the queue and counts cards per band", async () => {
    await poser("notes", ["n1", "n2", "n3", "n4"].map((n) => note(n, "A")));
    await poser("cards", [
      carte("neuve", "n1"),
      vue("facile", "n2", "2025-03-09T00:00:00.000Z", { difficulty: 2 }),
      vue("dure", "n3", "2025-03-09T00:00:00.000Z", { difficulty: 9 }),
      vue("dure-plus-tard", "n4", "2025-04-09T00:00:00.000Z", { difficulty: 9 }),
    ]);
    expect(ids(await buildStudyQueue({ tranches: lireTranches("tres_difficile,nouvelle") })).sort()).toEqual(["dure", "neuve"]);
    const c = await comptesParTranche({ deckId: "A" });
    expect(c.parTranche).toEqual({ nouvelle: 1, facile: 1, moyenne: 0, difficile: 0, tres_difficile: 2 });
    expect(c.parTrancheDues).toEqual({ nouvelle: 1, facile: 1, moyenne: 0, difficile: 0, tres_difficile: 1 });
    expect((await comptesParTranche({ deckId: "B" })).parTranche.nouvelle).toBe(0);
  });
});


describe("a due that is not a text", () => {
  it("is due since always for the queue, the band counts and the caps report, and no backlog tool moves it", async () => {
    await poser("notes", [note("n1", "A"), note("n2", "A"), note("n3", "A")]);
    // A number that reads as a time tomorrow: still no stored time.
    const demain = NOW.getTime() + 86_400_000;
    await poser("cards", [
      vue("nombre", "n1", "2025-03-09T00:00:00.000Z", { due: demain }),
      vue("objet", "n2", "2025-03-09T00:00:00.000Z", { due: { t: 1 } }),
      vue("plus-tard", "n3", "2025-04-09T00:00:00.000Z"),
    ]);
    expect(ids(await buildStudyQueue({ deckId: "A" })).sort()).toEqual(["nombre", "objet"]);
    expect((await comptesParTranche({ deckId: "A" })).parTrancheDues.moyenne).toBe(2);
    await saveStudySettings("A", { revisionsParJour: 1 });
    expect(await plafondsDuJour("A")).toMatchObject({ atteint: true, revisionsRetenues: 1 });
    expect(await reporterEcheances({ deckId: "A" }, 2)).toBe(1);
    expect(await etalerLeRetard({ deckId: "A" }, 2)).toBe(0);
    expect(magasin.localDB.getSync("cards", "nombre")?.due).toBe(demain);
  });
});
