import { describe, expect, it } from "vitest";
import { fsrs, generatorParameters, State } from "ts-fsrs";
import {
  cardRow,
  fsrsForRetention,
  defaultFsrs,
  gradeCard,
  makeFsrs,
  previewDues,
  ratingTone,
  toFsrsCard,
} from "../../../src/lib/study/planificateur";
import { carte } from "./fixture";

const MIN = 60_000;
const JOUR = 86_400_000;
const now = new Date("2025-03-10T09:00:00.000Z");

function nouvelle(extra: Record<string, unknown> = {}) {
  return carte("c1", "n1", extra);
}

function enRevision(extra: Record<string, unknown> = {}) {
  return nouvelle({
    state: "review",
    due: "2025-03-09T09:00:00.000Z",
    stability: 6,
    difficulty: 5,
    elapsed_days: 6,
    scheduled_days: 6,
    reps: 5,
    lapses: 1,
    last_review: "2025-03-03T09:00:00.000Z",
    ...extra,
  });
}

describe("grading", () => {
  it("a new card answered Good is learning, due ten minutes later, and logs a blank memory", () => {
    const { card, log } = gradeCard(nouvelle(), 3, now, 4200);
    expect(card.state).toBe("learning");
    expect(Date.parse(card.due!) - now.getTime()).toBe(10 * MIN);
    expect(card.scheduled_days).toBe(0);
    expect(card.reps).toBe(1);
    expect(card.last_review).toBe(now.toISOString());
    expect(log).toEqual({
      card_id: "c1",
      rating: 3,
      state_before: "new",
      stability: 0,
      difficulty: 0,
      elapsed_days: 0,
      scheduled_days: 0,
      duration_ms: 4200,
      reviewed_at: now.toISOString(),
    });
  });

  it("the four previews of a new card are 1, 5, 10 minutes and at least a day", () => {
    const p = previewDues(nouvelle(), now);
    const ecart = (k: 1 | 2 | 3 | 4) => Date.parse(p[k]) - now.getTime();
    expect([ecart(1), ecart(2), ecart(3)]).toEqual([1 * MIN, 5 * MIN, 10 * MIN]);
    expect(ecart(4)).toBeGreaterThanOrEqual(JOUR);
  });

  it("a review card answered Again relapses: relearning in five minutes, one more lapse", () => {
    const { card, log } = gradeCard(enRevision(), 1, now);
    expect(card.state).toBe("relearning");
    expect(Date.parse(card.due!) - now.getTime()).toBe(5 * MIN);
    expect(card.lapses).toBe(2);
    expect(card.is_leech).toBe(false);
    expect(log.state_before).toBe("review");
    expect(log.stability).toBe(6);
    expect(log.difficulty).toBe(5);
    // whole UTC days since the previous review
    expect(log.elapsed_days).toBe(7);
    expect(log.scheduled_days).toBe(6);
  });

  it("review intervals grow from Hard to Good to Easy", () => {
    const p = previewDues(enRevision(), now);
    expect(Date.parse(p[2])).toBeGreaterThan(now.getTime());
    expect(Date.parse(p[3])).toBeGreaterThan(Date.parse(p[2]));
    expect(Date.parse(p[4])).toBeGreaterThan(Date.parse(p[3]));
  });

  it.each([
    // lapses after the answer, threshold, leech?
    [7, 8, false],
    [8, 8, true],
    [2, 0, true], // thresholds below 2 count as 2
    [1, 1, false],
    [4, 3.6, true],
  ])("lapses %i against threshold %s gives leech %s", (lapsesApres, seuil, attendu) => {
    const { card } = gradeCard(enRevision({ lapses: lapsesApres - 1 }), 1, now, null, defaultFsrs(), seuil);
    expect(card.lapses).toBe(lapsesApres);
    expect(card.is_leech).toBe(attendu);
  });

  it.each([
    [0, "Cannot review a manual rating"],
    [5, "Invalid grade"],
    [-1, "Invalid grade"],
    [2.5, "Invalid grade"],
    [Number.NaN, "Invalid grade"],
  ])("rating %s is refused with %s", (note, texte) => {
    expect(() => gradeCard(nouvelle(), note, now)).toThrow(texte);
  });

  it("reads unreadable stored values as zero, new or now", () => {
    const c = toFsrsCard({ state: "bizarre", due: null, stability: "x", reps: Number.NaN }, now);
    expect(c.state).toBe(State.New);
    expect(c.due.getTime()).toBe(now.getTime());
    expect([c.stability, c.difficulty, c.reps, c.lapses]).toEqual([0, 0, 0, 0]);
    expect(c.last_review).toBeUndefined();
  });
});

describe("cards with a broken memory state", () => {
  // Rows an imported deck can carry: the library itself gives NaN or throws on them.
  const cas: [string, Record<string, unknown>][] = [
    ["stability 0", enRevision({ stability: 0 })],
    ["stability missing", enRevision({ stability: null })],
    ["difficulty 0", enRevision({ difficulty: 0 })],
    ["relearning without memory", enRevision({ state: "relearning", stability: null, difficulty: null })],
    ["unparseable last review", enRevision({ last_review: "pas une date" })],
    ["last review in the future", enRevision({ stability: 1, last_review: "2025-03-25T09:00:00.000Z" })],
    ["unparseable due", enRevision({ due: "bientôt" })],
  ];

  it("the raw library does fail on some of them", () => {
    const brut = fsrs(generatorParameters({ enable_fuzz: true }));
    const lib = (c: Record<string, unknown>) =>
      brut.repeat({ ...toFsrsCard(enRevision(), now), ...c, state: State.Review } as never, now);
    expect(Number.isNaN(lib({ stability: 0 })[3].card.due.getTime())).toBe(true);
    expect(() => lib({ last_review: "pas une date" })).toThrow();
  });

  it.each(cas)("%s: previews and grades stay valid", (_nom, row) => {
    const p = previewDues(row, now);
    for (const k of [1, 2, 3, 4] as const) expect(Number.isFinite(Date.parse(p[k]))).toBe(true);
    for (const note of [1, 2, 3, 4]) {
      const { card, log } = gradeCard(row, note, now);
      expect(Number.isFinite(Date.parse(card.due!))).toBe(true);
      expect(Number.isFinite(card.stability) && card.stability > 0).toBe(true);
      expect(Number.isFinite(card.difficulty)).toBe(true);
      expect(log.state_before).toBe(row.state);
    }
  });

  it.each(["review", "relearning", "learning"])("a %s card without memory starts the memory of a new card", (state) => {
    for (const note of [1, 2, 3, 4]) {
      const sans = gradeCard(enRevision({ state, stability: null, difficulty: null }), note, now).card;
      const neuve = gradeCard(nouvelle(), note, now).card;
      // the due of Easy differs by the fuzz, which the repetition count seeds
      expect([sans.state, sans.stability, sans.difficulty]).toEqual([neuve.state, neuve.stability, neuve.difficulty]);
    }
  });

  it("a review card without memory is scheduled as new but keeps its counters", () => {
    const { card } = gradeCard(enRevision({ stability: null, reps: 5, lapses: 3 }), 3, now);
    expect(card.state).toBe("learning");
    expect(Date.parse(card.due!) - now.getTime()).toBe(10 * MIN);
    expect(card.reps).toBe(6);
    expect(card.lapses).toBe(3);
  });
});

describe("schedulers", () => {
  it("share one scheduler per retention rounded to three decimals", () => {
    expect(fsrsForRetention(0.8504)).toBe(fsrsForRetention(0.8496));
    expect(fsrsForRetention(0.8504).parameters.request_retention).toBe(0.85);
    expect(fsrsForRetention(0.851)).not.toBe(fsrsForRetention(0.85));
    for (const r of [0.9, 0.9000000001, undefined, null, Number.NaN]) expect(fsrsForRetention(r)).toBe(defaultFsrs());
  });

  it("are FSRS-5 with fuzz and short-term steps on; overrides apply", () => {
    const p = makeFsrs().parameters;
    expect(p.w.length).toBe(19);
    expect([p.request_retention, p.maximum_interval, p.enable_fuzz, p.enable_short_term]).toEqual([0.9, 36500, true, true]);
    expect(makeFsrs({ enable_fuzz: false }).parameters.enable_fuzz).toBe(false);
  });
});

describe("small helpers", () => {
  it("cardRow keeps exactly the catalogue columns", () => {
    const r = cardRow({ id: "x", state: "new", updated_at: "t", autre: 1 });
    expect(Object.keys(r)).toHaveLength(14);
    expect(r.state).toBe("new");
    expect(r.due).toBeNull();
    expect("id" in r || "updated_at" in r || "autre" in r).toBe(false);
  });

  it("ratingTone", () => {
    expect([0, 1, 2, 3, 4].map(ratingTone)).toEqual(["faible", "faible", "moyen", "bon", "bon"]);
  });
});
