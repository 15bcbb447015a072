// The dashboard's figures: local days, per-day counts, rolling retention,
// streak, maturity, the chart axis and the workload estimate.
import { describe, expect, it, vi } from "vitest";
import { localDB } from "../../../src/lib/localdb";
import { poser, preparerMagasin } from "../study/magasinDeTest";
import {
  chargeDeTravail,
  chargerAnalyse,
  derniersJours,
  graduationsAxe,
  maturite,
  retentionGlissante,
  retentionSurFenetre,
  revuesParJour,
  serieDeJours,
  totauxRevues,
  type BilanJour,
  type EntreeRevue,
} from "../../../src/lib/planning/statistiques";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original()));

// Monday 2 March 2026, 10:00 in Paris.
const MAINTENANT = new Date("2026-03-02T09:00:00.000Z");
preparerMagasin(MAINTENANT);

const revue = (reviewedAt: string, extra: Partial<EntreeRevue> = {}): EntreeRevue => ({
  reviewedAt,
  rating: 3,
  stateBefore: "review",
  durationMs: null,
  ...extra,
});
const bilan = (connues: number, bonnes: number): BilanJour => ({ jour: "", revues: connues, minutes: 0, connues, bonnes });

describe("local days", () => {
  it("gives distinct calendar days across the autumn clock change", () => {
    expect(derniersJours(new Date(2025, 9, 27, 0, 30), 4)).toEqual(["2025-10-24", "2025-10-25", "2025-10-26", "2025-10-27"]);
    expect(derniersJours(new Date(2025, 9, 26, 23, 59), 2)).toEqual(["2025-10-25", "2025-10-26"]);
  });

  it("puts reviews on their local day, counts time, known and right answers, and skips unreadable times", () => {
    const jours = ["2026-03-01", "2026-03-02"];
    const entrees = [
      revue("2026-03-01T22:50:00.000Z", { durationMs: 20_000 }), // 23:50 in Paris
      revue("2026-03-01T23:10:00.000Z", { durationMs: 40_000 }), // 00:10 the next day
      revue("2026-03-02T08:00:00.000Z", { stateBefore: "new", durationMs: null }),
      revue("2026-03-02T08:01:00.000Z", { rating: 2, durationMs: 0 }),
      revue("2026-03-02T08:02:00.000Z", { durationMs: -5 }),
      revue("pas une date"),
      revue(""),
      revue("2026-02-28T10:00:00.000Z"),
    ];
    expect(revuesParJour(entrees, jours)).toEqual([
      { jour: "2026-03-01", revues: 1, minutes: 0, connues: 1, bonnes: 1 },
      { jour: "2026-03-02", revues: 4, minutes: 1, connues: 3, bonnes: 2 },
    ]);
  });

  // Days are remembered by quarter hour: the two sides of a local midnight,
  // in winter and summer time, and under Paris's old offset of 9 min 21 s,
  // whose midnight falls inside a quarter (both times of that quarter are read).
  it.each([
    ["2026-03-01T22:59:59.999Z", "2026-03-01"],
    ["2026-03-01T23:00:00.000Z", "2026-03-02"],
    ["2026-07-01T21:59:59.999Z", "2026-07-01"],
    ["2026-07-01T22:00:00.000Z", "2026-07-02"],
    ["1890-06-01T23:50:00.000Z", "1890-06-01"],
    ["1890-06-01T23:55:00.000Z", "1890-06-02"],
    ["1890-06-01T23:50:00.000Z", "1890-06-01"],
  ])("a review at %s is on %s", (instant, jour) => {
    expect(revuesParJour([revue(instant)], [jour])[0].revues).toBe(1);
  });

  it.each([
    [["2026-03-02", "2026-03-01", "2026-02-28"], 3],
    [["2026-03-01", "2026-02-28"], 2],
    [["2026-02-28", "2026-02-27"], 0],
    [[], 0],
  ])("streak of %j is %i", (jours, n) => {
    expect(serieDeJours(new Set(jours), MAINTENANT)).toBe(n);
  });
});

describe("totals and retention", () => {
  it("sums a series, rounds the average per active day", () => {
    const serie = [bilan(0, 0), { ...bilan(5, 4), minutes: 3 }, bilan(2, 2), { ...bilan(0, 0), revues: 1 }];
    expect(totauxRevues(serie)).toEqual({ revues: 8, minutes: 3, joursActifs: 3, pic: 5, parJourActif: 3 });
    expect(totauxRevues([])).toEqual({ revues: 0, minutes: 0, joursActifs: 0, pic: 0, parJourActif: 0 });
  });

  it("rolls the share of right answers over a window that starts no earlier than the series", () => {
    const serie = [bilan(0, 0), bilan(4, 3), bilan(0, 0), bilan(6, 3)];
    expect(retentionGlissante(serie, 2)).toEqual([null, 0.75, 0.75, 0.5]);
    expect(retentionGlissante(serie, 7)).toEqual([null, 0.75, 0.75, 0.6]);
    expect(retentionSurFenetre(serie, 7)).toBe(0.6);
    expect(retentionSurFenetre([], 7)).toBeNull();
  });
});

describe("maturity", () => {
  it("sorts the stock by state and interval, suspended cards included", () => {
    expect(
      maturite([
        { id: "1" },
        { id: "2", state: "new" },
        { id: "3", state: "learning" },
        { id: "4", state: "relearning", scheduled_days: 40 },
        { id: "5", state: "review", scheduled_days: 21, suspended: true },
        { id: "6", state: "review", scheduled_days: 20 },
        { id: "7", state: "review", scheduled_days: "30" },
      ]),
    ).toEqual({ neuves: 2, apprentissage: 2, jeunes: 2, mures: 1, total: 7 });
  });
});

describe("the chart axis and the workload", () => {
  it.each([
    [0, 1, [0, 1]],
    [1, 1, [0, 1]],
    [7, 8, [0, 2, 4, 6, 8]],
    [38, 40, [0, 10, 20, 30, 40]],
    [9_000, 10_000, [0, 5_000, 10_000]],
    [30_000, 30_000, [0, 7_500, 15_000, 22_500, 30_000]],
  ])("a largest value of %i gives top %i", (v, top, graduations) => {
    expect(graduationsAxe(v)).toEqual({ top, graduations });
  });

  it.each([
    [0, "moins d'une minute"],
    [3, "moins d'une minute"],
    [4, "≈ 1 min"],
    [120, "≈ 16 min"],
    [450, "≈ 1 h 00"],
    [500, "≈ 1 h 07"],
  ])("%i due cards take %s", (n, texte) => {
    expect(chargeDeTravail(n)).toBe(texte);
  });
});

describe("the analysis over the store", () => {
  it("reads the period's series, the streak from every review, both retentions and the stock", async () => {
    await poser("review_logs", [
      { id: "a", reviewed_at: "2026-03-02T08:00:00.000Z", rating: 4, state_before: "review", duration_ms: 90_000 },
      { id: "b", reviewed_at: "2026-03-01T08:00:00.000Z", rating: 1, state_before: "review", duration_ms: "beaucoup" },
      { id: "c", reviewed_at: "2026-02-28T08:00:00.000Z", rating: 3, state_before: "new" },
      // 20 days back: outside the 14-day series, inside the 30 days of the retention.
      { id: "d", reviewed_at: "2026-02-10T08:00:00.000Z", rating: 3, state_before: "review" },
      { id: "e", reviewed_at: "illisible", rating: 3, state_before: "review" },
      // A rating that is not a number counts as a miss; a deleted review not at all.
      { id: "f", reviewed_at: "2026-03-02T09:00:00.000Z", rating: "4", state_before: "review" },
    ]);
    await localDB.put("review_logs", {
      id: "g",
      reviewed_at: "2026-03-01T09:00:00.000Z",
      rating: 4,
      state_before: "review",
      duration_ms: 60_000,
      deleted_at: "2026-03-01T10:00:00.000Z",
    });
    await poser("cards", [{ id: "k1", state: "review", scheduled_days: 30 }, { id: "k2" }]);
    const a = chargerAnalyse(14, MAINTENANT);
    expect(a.serie).toHaveLength(14);
    expect(a.serie.at(-1)).toEqual({ jour: "2026-03-02", revues: 2, minutes: 2, connues: 2, bonnes: 1 });
    expect(a.serie.at(-2)).toMatchObject({ revues: 1, minutes: 0, connues: 1, bonnes: 0 });
    expect(a.bilan).toMatchObject({ revues: 4, joursActifs: 3, pic: 2 });
    expect(a.streak).toBe(3);
    expect(a.retention7).toBeCloseTo(1 / 3);
    expect(a.retention30).toBe(0.5);
    expect(a.maturite).toEqual({ neuves: 1, apprentissage: 0, jeunes: 0, mures: 1, total: 2 });
  });
});
