import { describe, expect, it } from "vitest";
import { createEmptyCard, type Card, type Grade } from "ts-fsrs";
import { makeFsrs } from "../study/planificateur";
import { ankiVersFsrs, noteDeLaReponse, type AnkiCardRow, type AnkiRevlogRow } from "./ankiFsrs";

const CRT = 1_600_000_000; // seconds
const JOUR = 86_400_000;
const maintenant = new Date("2026-03-01T10:00:00.000Z");

const carte = (c: Partial<AnkiCardRow> = {}): AnkiCardRow => ({
  id: 1, nid: 1, ord: 0, type: 2, queue: 2, due: 100, ivl: 10, factor: 2500, reps: 5, lapses: 1, odid: 0, odue: 0, data: "", ...c,
});
const rep = (id: number, ease: number, type = 1, time = 4000): AnkiRevlogRow => ({ id, cid: 1, ease, type, time });

describe("memory of a card without history", () => {
  it.each([
    [2500, 5],
    [0, 5],
    [1300, 10],
    [1000, 10],
    [3700, 1],
  ])("ease factor %i gives difficulty %d", (factor, d) => {
    const s = ankiVersFsrs(carte({ factor }), [], CRT, { maintenant }).scheduling;
    expect(s.difficulty).toBeCloseTo(d, 10);
    expect(s.stability).toBe(10);
  });

  it.each([
    ['{"s":12.5,"d":3.2}', 12.5, 3.2],
    ['{"s":0,"d":3.2}', 10, 5],
    ["pas du json", 10, 5],
    ['{"s":"12","d":3}', 10, 5],
  ])("data %j gives stability %d and difficulty %d", (data, s, d) => {
    const r = ankiVersFsrs(carte({ data }), [], CRT, { maintenant }).scheduling;
    expect([r.stability, r.difficulty]).toEqual([s, d]);
  });

  it("takes at least half a day of stability, one day without an interval", () => {
    expect(ankiVersFsrs(carte({ ivl: 0 }), [], CRT, { maintenant }).scheduling.stability).toBe(1);
  });
});

describe("due time", () => {
  it.each([
    ["a review card: days after the collection's creation", { type: 2, due: 100 }, CRT * 1000 + 100 * JOUR],
    ["a learning card: a time in seconds", { type: 1, queue: 1, due: 1_700_000_000 }, 1_700_000_000_000],
    ["a learning card over days: a day number", { type: 1, queue: 3, due: 20 }, CRT * 1000 + 20 * JOUR],
    ["a relearning card over days", { type: 3, queue: 3, due: 7 }, CRT * 1000 + 7 * JOUR],
    ["a relearning card within a day", { type: 3, queue: 1, due: 1_700_000_500 }, 1_700_000_500_000],
    ["a card in a filtered deck: its home due", { type: 2, due: -5, odid: 9, odue: 30 }, CRT * 1000 + 30 * JOUR],
    ["an unknown card type without history: the import time", { type: 7, due: 3 }, maintenant.getTime()],
  ])("%s", (_cas, c, attendu) => {
    expect(ankiVersFsrs(carte(c), [], CRT, { maintenant }).scheduling.due).toBe(new Date(attendu).toISOString());
  });

  it("dates the last review of a review card one interval before its due", () => {
    const s = ankiVersFsrs(carte({ due: 100, ivl: 10 }), [], CRT, { maintenant }).scheduling;
    expect(s.lastReview).toBe(new Date(CRT * 1000 + 90 * JOUR).toISOString());
    expect(s).toMatchObject({ state: "review", reps: 5, lapses: 1, scheduledDays: 10, elapsedDays: 0, suspended: false });
  });
});

describe("answer history", () => {
  it.each([
    ["an ordinary answer", rep(1000, 3, 1), false, 3],
    ["a manual change", rep(1000, 3, 4), false, undefined],
    ["a rescheduling", rep(1000, 3, 5), false, undefined],
    ["a button out of range", rep(1000, 0, 1), false, undefined],
    ["a time that is not positive", rep(-4, 3, 1), false, undefined],
    ["the first scheduler's good in learning", rep(1000, 2, 0), true, 3],
    ["the first scheduler's easy in relearning", rep(1000, 3, 2), true, 4],
    ["the first scheduler's last button in learning stays easy", rep(1000, 4, 0), true, 4],
    ["the first scheduler's again in learning", rep(1000, 1, 0), true, 1],
    ["the first scheduler in review", rep(1000, 3, 1), true, 3],
  ])("%s", (_cas, r, v1, note) => {
    expect(noteDeLaReponse(r, v1)).toBe(note);
  });

  it("replays the kept answers in time order through the scheduler", () => {
    const t0 = Date.UTC(2025, 0, 10, 9);
    const journal = [rep(t0 + 3 * JOUR, 3, 1, 0), rep(t0, 3, 0, 6000), rep(t0 + JOUR, 4, 4), rep(t0 + 600_000, 3, 0, 3000)];
    const { reviews, scheduling } = ankiVersFsrs(carte({ type: 2, data: null }), journal, CRT, { maintenant });

    const f = makeFsrs({ enable_fuzz: false });
    let c: Card = createEmptyCard<Card>(new Date(t0));
    const attendues = [];
    for (const [t, n] of [[t0, 3], [t0 + 600_000, 3], [t0 + 3 * JOUR, 3]] as [number, Grade][]) {
      attendues.push({ stability: c.stability, difficulty: c.difficulty, elapsedDays: c.elapsed_days, scheduledDays: c.scheduled_days });
      c = f.next(c, new Date(t), n).card;
    }
    expect(reviews.map((r) => r.reviewedAt)).toEqual([t0, t0 + 600_000, t0 + 3 * JOUR].map((t) => new Date(t).toISOString()));
    expect(reviews.map((r) => r.stateBefore)).toEqual(["new", "learning", "review"]);
    expect(reviews.map((r) => r.durationMs)).toEqual([6000, 3000, null]);
    expect(reviews.map(({ stability, difficulty, elapsedDays, scheduledDays }) => ({ stability, difficulty, elapsedDays, scheduledDays }))).toEqual(attendues);
    expect(scheduling.stability).toBe(c.stability);
    expect(scheduling.difficulty).toBe(c.difficulty);
    expect(scheduling.lastReview).toBe(new Date(t0 + 3 * JOUR).toISOString());
  });

  it("does not fail on the first scheduler's learning answer of ease 4", () => {
    const r = ankiVersFsrs(carte({ type: 1, queue: 1, due: 1_700_000_000 }), [rep(1_000_000, 4, 0)], CRT, { ordonnanceurV1: true, maintenant });
    expect(r.reviews.map((x) => x.rating)).toEqual([4]);
  });

  it("keeps a new card new, suspended when its queue says so, with its answers", () => {
    const r = ankiVersFsrs(carte({ type: 0, queue: -1, reps: 3 }), [rep(5000, 1, 0)], CRT, { maintenant });
    expect(r.scheduling).toEqual({
      state: "new", due: maintenant.toISOString(), stability: null, difficulty: null,
      reps: 0, lapses: 0, elapsedDays: 0, scheduledDays: 0, lastReview: null, suspended: true,
    });
    expect(r.reviews).toHaveLength(1);
  });
});
