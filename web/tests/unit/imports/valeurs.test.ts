// Values no study can produce, as a hostile or broken file carries them: each
// one is put back to its default or brought within range before it becomes a
// row, never stored as it is.
import { describe, expect, it } from "vitest";
import { lireScheduling } from "../../../src/lib/decks/importDeck";

const T = "2026-03-02T09:00:00.000Z";

describe("a card's study state read from a deck file", () => {
  it.each([
    ["a negative count", { reps: -5, lapses: -1 }, { reps: 0, lapses: 0 }],
    ["a huge count", { reps: 1e308, lapses: 1e308 }, { reps: 0, lapses: 0 }],
    ["sane counts", { reps: 12.7, lapses: 3 }, { reps: 12, lapses: 3 }],
    ["days out of range", { elapsedDays: -3, scheduledDays: 1e12 }, { elapsedDays: 0, scheduledDays: 0 }],
    ["a due date in year 275760", { due: 8.64e15 }, { due: T }],
    ["a due date in 1900", { due: "1900-01-01T00:00:00Z" }, { due: T }],
    ["a due date next year", { due: "2027-01-05T00:00:00.000Z" }, { due: "2027-01-05T00:00:00.000Z" }],
    ["a last review before 1990", { lastReview: "1969-12-31T00:00:00Z" }, { lastReview: null }],
  ])("%s", (_, etat, attendu) => {
    expect(lireScheduling({ state: "review", ...etat }, T)).toMatchObject(attendu);
  });

  it("brings a last review and an answer ahead of the clock back to now, one of year 275760 too", () => {
    const avant = Date.now();
    const e = lireScheduling(
      {
        state: "review",
        lastReview: "2099-01-01T00:00:00Z",
        reviews: [
          { rating: 3, reviewedAt: "2099-01-01T00:00:00Z", durationMs: -4 },
          { rating: 3, reviewedAt: 8.64e15 - 1, durationMs: 1e308 },
        ],
      },
      T,
    )!;
    for (const quand of [e.lastReview!, e.reviews[0].reviewedAt]) {
      expect(Date.parse(quand)).toBeGreaterThanOrEqual(avant);
      expect(Date.parse(quand)).toBeLessThanOrEqual(Date.now());
    }
    expect(e.reviews[0].durationMs).toBeNull();
    expect(e.reviews).toHaveLength(2);
    expect(Date.parse(e.reviews[1].reviewedAt)).toBeLessThanOrEqual(Date.now());
    expect(e.reviews[1].durationMs).toBeNull();
  });
});
