import { beforeEach, describe, expect, it, vi } from "vitest";
import { enBase, magasin, poser, preparerMagasin } from "./magasinDeTest";
import { carte, deck, MIN, note, vue } from "./fixture";
import {
  deckHasOwnSettings,
  deckStudySettings,
  deterrerNote,
  dropDeckOwnSettings,
  enterrerNote,
  giveDeckOwnSettings,
  globalStudySettings,
  nextDueLocal,
  notesEnterreesDuJour,
  reviewCardLocal,
  saveStudySettings,
  suspendCardLocal,
  suspendNoteLocal,
  undoReviewLocal,
} from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original()));

const NOW = new Date("2025-03-10T09:00:00.000Z");

preparerMagasin(NOW);

describe("settings rows", () => {
  it("without any row every deck gets the defaults", () => {
    expect(deckStudySettings("A")).toEqual(globalStudySettings());
    expect(globalStudySettings()).toMatchObject({ nouvellesParJour: 20, revisionsParJour: 200, exigence: 0.9 });
    expect(deckHasOwnSettings("A")).toBe(false);
  });

  it("a global row with no new-card value means no cap", async () => {
    await magasin.writeRow("study_config", "g", {});
    expect(globalStudySettings().nouvellesParJour).toBeNull();
    expect(globalStudySettings().revisionsParJour).toBeNull();
    expect(globalStudySettings().seuilMaudite).toBe(8);
  });

  it("saving for a deck without a row copies the global settings with the patch", async () => {
    await saveStudySettings(null, { nouvellesParJour: 5, exigence: 0.85 });
    await saveStudySettings("A", { revisionsParJour: 40 });
    expect(deckHasOwnSettings("A")).toBe(true);
    expect(deckStudySettings("A")).toMatchObject({ nouvellesParJour: 5, revisionsParJour: 40, exigence: 0.85 });
    expect(deckStudySettings("B")).toMatchObject({ nouvellesParJour: 5, revisionsParJour: 200 });
    const lignes = await enBase("study_config");
    expect(lignes).toHaveLength(2);
    expect(lignes.find((r) => r.deck_id === "A")).toMatchObject({ new_per_day: 5, reviews_per_day: 40, bury_siblings: 1, session_order: "melange" });
  });

  it("with two rows for one deck, the newer counts and is the one rewritten", async () => {
    await poser("study_config", [
      { id: "vieux", deck_id: "A", new_per_day: 1, created_at: "2025-01-01T00:00:00.000Z" },
    ]);
    vi.setSystemTime(NOW.getTime() + 1000);
    await poser("study_config", [{ id: "neuf", deck_id: "A", new_per_day: 2, created_at: "2025-01-02T00:00:00.000Z" }]);
    expect(deckStudySettings("A").nouvellesParJour).toBe(2);
    await saveStudySettings("A", { nouvellesParJour: 3 });
    expect(magasin.localDB.getSync("study_config", "neuf")).toMatchObject({ new_per_day: 3, created_at: "2025-01-02T00:00:00.000Z" });
    expect(magasin.localDB.getSync("study_config", "vieux")?.new_per_day).toBe(1);
  });

  it("giving and dropping a deck's own settings", async () => {
    await saveStudySettings(null, { nouvellesParJour: 7 });
    await giveDeckOwnSettings("A");
    await giveDeckOwnSettings("A");
    expect(magasin.localDB.getAllSync("study_config")).toHaveLength(2);
    expect(deckStudySettings("A").nouvellesParJour).toBe(7);
    await saveStudySettings("A", { nouvellesParJour: 1 });
    await dropDeckOwnSettings("A");
    await dropDeckOwnSettings("");
    expect(deckHasOwnSettings("A")).toBe(false);
    expect(deckStudySettings("A").nouvellesParJour).toBe(7);
    expect(magasin.localDB.getAllSync("study_config")).toHaveLength(1);
  });
});

describe("answering a card", () => {
  beforeEach(async () => {
    await poser("decks", [deck("A")]);
    await poser("notes", [note("n1", "A")]);
  });

  it("writes the card, then the log, and undo takes both back", async () => {
    await poser("cards", [carte("c1", "n1")]);
    await magasin.flushLocalWrites();
    magasin.fauxHote().clear();
    const r = await reviewCardLocal("c1", 3, 1234);
    await magasin.flushLocalWrites();
    expect(r).toMatchObject({ state: "learning", isLeech: false, misDeCote: false });
    expect(Date.parse(r!.due!) - NOW.getTime()).toBe(10 * MIN);
    const ecrites = magasin.fauxHote().batches().flat().map((s) => s.sql.match(/INSERT INTO "(\w+)"/)?.[1]);
    expect(ecrites).toEqual(["cards", "review_logs"]);
    // One answer, one transaction: a failure of its log takes its card back with it.
    expect(magasin.fauxHote().batches()).toHaveLength(1);
    const [log] = await enBase("review_logs");
    expect(log).toMatchObject({ id: r!.undo.logId, card_id: "c1", rating: 3, state_before: "new", duration_ms: 1234, reviewed_at: NOW.toISOString() });
    expect(Object.keys(log).sort()).toEqual(
      ["id", "card_id", "rating", "state_before", "stability", "difficulty", "elapsed_days", "scheduled_days", "duration_ms", "reviewed_at", "updated_at", "deleted_at", "row_version"].sort(),
    );

    await undoReviewLocal(r!.undo);
    expect(magasin.localDB.getSync("cards", "c1")).toMatchObject({ state: "new", reps: 0, due: "2025-03-01T08:00:00.000Z" });
    expect(magasin.localDB.getAllSync("review_logs")).toHaveLength(0);
  });

  it("a review card reaching the leech threshold is suspended, and undo restores it", async () => {
    await saveStudySettings("A", { seuilMaudite: 3 });
    await poser("cards", [vue("c1", "n1", "2025-03-09T09:00:00.000Z", { lapses: 2 })]);
    const r = await reviewCardLocal("c1", 1);
    expect(r).toMatchObject({ state: "relearning", isLeech: true, misDeCote: true });
    expect(magasin.localDB.getSync("cards", "c1")).toMatchObject({ lapses: 3, is_leech: true, suspended: true });
    await undoReviewLocal(r!.undo);
    expect(magasin.localDB.getSync("cards", "c1")).toMatchObject({ lapses: 2, is_leech: false, suspended: false, state: "review" });
  });

  it("a leech put back into circulation is not suspended again; 'signaler' only flags", async () => {
    await poser("cards", [
      vue("remis", "n1", "2025-03-09T09:00:00.000Z", { lapses: 9, is_leech: true }),
      vue("neuf", "n1", "2025-03-09T09:00:00.000Z", { lapses: 7 }),
    ]);
    expect(await reviewCardLocal("remis", 1)).toMatchObject({ isLeech: true, misDeCote: false });
    expect(magasin.localDB.getSync("cards", "remis")?.suspended).toBe(false);
    await saveStudySettings("A", { actionMaudite: "signaler" });
    expect(await reviewCardLocal("neuf", 1)).toMatchObject({ isLeech: true, misDeCote: false });
    expect(magasin.localDB.getSync("cards", "neuf")).toMatchObject({ is_leech: true, suspended: false });
  });

  it("uses the deck's retention and answers null for a missing card", async () => {
    await saveStudySettings("A", { exigence: 0.7 });
    await poser("notes", [note("n2", "B")]);
    await poser("cards", [
      vue("bas", "n1", "2025-03-09T09:00:00.000Z", { stability: 40 }),
      vue("haut", "n2", "2025-03-09T09:00:00.000Z", { stability: 40 }),
    ]);
    const bas = await reviewCardLocal("bas", 3);
    const haut = await reviewCardLocal("haut", 3);
    expect(Date.parse(bas!.due!)).toBeGreaterThan(Date.parse(haut!.due!));
    expect(await reviewCardLocal("absente", 3)).toBeNull();
  });

  it("refuses a bad rating before writing anything", async () => {
    await poser("cards", [carte("c1", "n1")]);
    const avant = magasin.localDB.getSync("cards", "c1");
    await expect(reviewCardLocal("c1", 0)).rejects.toThrow("Cannot review a manual rating");
    await expect(reviewCardLocal("c1", 7)).rejects.toThrow("Invalid grade");
    expect(magasin.localDB.getSync("cards", "c1")).toBe(avant);
    expect(magasin.localDB.getAllSync("review_logs")).toHaveLength(0);
  });

  it("a card imported without memory state is answered like a new card, keeping its counters", async () => {
    await poser("cards", [vue("c1", "n1", "2025-03-09T09:00:00.000Z", { stability: null, difficulty: 0, reps: 6, lapses: 2, last_review: "hier" })]);
    const r = await reviewCardLocal("c1", 3);
    expect(r?.state).toBe("learning");
    expect(magasin.localDB.getSync("cards", "c1")).toMatchObject({ reps: 7, lapses: 2 });
    expect(magasin.localDB.getAllSync("review_logs")[0]).toMatchObject({ state_before: "review", stability: 0, difficulty: 0 });
  });

  it("undo of a card deleted meanwhile only removes the log", async () => {
    await poser("cards", [carte("c1", "n1")]);
    const r = await reviewCardLocal("c1", 3);
    await magasin.localDelete("cards", "c1");
    await undoReviewLocal(r!.undo);
    expect(magasin.localDB.getSync("cards", "c1")).toBeUndefined();
    expect(magasin.localDB.getAllSync("review_logs")).toHaveLength(0);
  });
});

describe("suspending and burying", () => {
  beforeEach(async () => {
    await poser("notes", [note("n1", "A")]);
    await poser("cards", [carte("a", "n1"), carte("b", "n1", { template_index: 1 }), carte("c", "n1", { template_index: 2, suspended: true })]);
  });

  it("suspends a card and a note's cards, writing only those that change", async () => {
    expect(await suspendCardLocal("a", true)).toBe(true);
    expect(await suspendCardLocal("zz", true)).toBe(false);
    expect(await suspendNoteLocal("n1", true)).toBe(1);
    expect(await suspendNoteLocal("n1", true)).toBe(0);
    expect(magasin.localDB.getSync("cards", "b")).toMatchObject({ suspended: true, state: "new", due: "2025-03-01T08:00:00.000Z" });
  });

  it("buries notes for the local day only", async () => {
    await Promise.all([enterrerNote("n1"), enterrerNote("n2")]);
    expect(await notesEnterreesDuJour()).toEqual(new Set(["n1", "n2"]));
    expect(await magasin.localDB.getMeta("enterrees")).toEqual({ jour: "2025-03-10", noteIds: ["n1", "n2"] });
    await deterrerNote("n2");
    expect(await notesEnterreesDuJour()).toEqual(new Set(["n1"]));
    // 23:59 Paris time is still the same day; midnight is the next
    vi.setSystemTime(new Date(2025, 2, 10, 23, 59));
    expect((await notesEnterreesDuJour()).size).toBe(1);
    vi.setSystemTime(new Date(2025, 2, 11, 0, 0));
    expect((await notesEnterreesDuJour()).size).toBe(0);
    const appels = magasin.fauxHote().of("db_exec").length;
    await deterrerNote("n1");
    expect(magasin.fauxHote().of("db_exec").length).toBe(appels);
  });
});

describe("next due", () => {
  it("counts the unsuspended cards due later than now", async () => {
    await poser("notes", [note("n1", "A"), note("n2", "B")]);
    await poser("cards", [
      carte("due", "n1", { due: NOW.toISOString() }),
      carte("plus-tard", "n1", { due: "2025-03-12T00:00:00.000Z" }),
      carte("bientot", "n2", { due: "2025-03-11T00:00:00.000Z" }),
      carte("pause", "n1", { due: "2025-03-10T10:00:00.000Z", suspended: true }),
      carte("sans", "n1", { due: null }),
      // Its note is gone: it never comes up, so it is never announced either.
      carte("orpheline", "disparue", { due: "2025-03-10T12:00:00.000Z" }),
    ]);
    expect(await nextDueLocal()).toEqual({ nextDue: "2025-03-11T00:00:00.000Z", scheduled: 2 });
    expect(await nextDueLocal("A")).toEqual({ nextDue: "2025-03-12T00:00:00.000Z", scheduled: 1 });
    expect(await nextDueLocal("C")).toEqual({ nextDue: null, scheduled: 0 });
  });
});
