import { describe, expect, it } from "vitest";
import { nextUpdatedAt, toMillis } from "./horloge";

describe("row stamps", () => {
  const t = Date.parse("2026-03-01T10:00:00.000Z");
  it.each([
    [42, 42],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    ["2026-03-01T10:00:00.000Z", t],
    ["pas une date", 0],
    ["", 0],
    [null, 0],
    [undefined, 0],
    [{}, 0],
  ])("toMillis(%j) is %j", (v, attendu) => {
    expect(toMillis(v)).toBe(attendu);
  });

  it.each([
    [undefined, "2026-03-01T10:00:00.000Z"],
    ["2026-03-01T10:00:00.000Z", "2026-03-01T10:00:00.001Z"],
    ["2026-02-01T00:00:00.000Z", "2026-03-01T10:00:00.000Z"],
    ["2031-01-01T00:00:00.000Z", "2031-01-01T00:00:00.001Z"],
    ["illisible", "2026-03-01T10:00:00.000Z"],
    // A stamp at the end of time cannot grow; it must not break the write either.
    ["+275760-09-13T00:00:00.000Z", "+275760-09-13T00:00:00.000Z"],
  ])("after %j the next stamp is %j", (avant, attendu) => {
    expect(nextUpdatedAt(t, avant)).toBe(attendu);
  });
});
