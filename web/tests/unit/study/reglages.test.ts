import { describe, expect, it } from "vitest";
import {
  choisirLigneReglages,
  DEFAULT_STUDY_SETTINGS,
  settingsFromRow,
  settingsToRow,
} from "../../../src/lib/study/reglages";

describe("settings from a row", () => {
  it("no row gives the defaults", () => {
    expect(settingsFromRow(undefined)).toEqual({
      nouvellesParJour: 20,
      revisionsParJour: 200,
      exigence: 0.9,
      enterrerLesSoeurs: true,
      seuilMaudite: 8,
      actionMaudite: "suspendre",
      ordreSeance: "melange",
    });
    expect(settingsFromRow(null)).not.toBe(DEFAULT_STUDY_SETTINGS);
  });

  it.each([
    // column, stored value, field, read value
    ["new_per_day", null, "nouvellesParJour", null],
    ["new_per_day", -3, "nouvellesParJour", null],
    ["new_per_day", "20", "nouvellesParJour", null],
    ["new_per_day", 12.5, "nouvellesParJour", 13],
    ["reviews_per_day", 0, "revisionsParJour", 0],
    ["target_retention", 0.5, "exigence", 0.7],
    ["target_retention", 0.99, "exigence", 0.97],
    ["target_retention", "0.8", "exigence", 0.9],
    ["target_retention", null, "exigence", 0.9],
    ["bury_siblings", null, "enterrerLesSoeurs", true],
    ["bury_siblings", 0, "enterrerLesSoeurs", true],
    ["bury_siblings", false, "enterrerLesSoeurs", false],
    ["leech_threshold", 0, "seuilMaudite", 2],
    ["leech_threshold", 1, "seuilMaudite", 2],
    ["leech_threshold", null, "seuilMaudite", 8],
    ["leech_threshold", 3.6, "seuilMaudite", 4],
    ["leech_action", "signaler", "actionMaudite", "signaler"],
    ["leech_action", "Signaler", "actionMaudite", "suspendre"],
    ["session_order", "redaction", "ordreSeance", "redaction"],
    ["session_order", null, "ordreSeance", "melange"],
  ])("%s = %j reads %s as %j", (col, val, champ, attendu) => {
    const row = { ...settingsToRow(DEFAULT_STUDY_SETTINGS), [col]: val };
    expect((settingsFromRow(row) as unknown as Record<string, unknown>)[champ]).toEqual(attendu);
  });

  it("settings survive a round trip through a row", () => {
    const s = { ...DEFAULT_STUDY_SETTINGS, nouvellesParJour: null, exigence: 0.83, ordreSeance: "redaction" as const };
    expect(settingsFromRow(settingsToRow(s))).toEqual(s);
  });
});

describe("which settings row counts", () => {
  const rows = [
    { id: "g", deck_id: null, updated_at: "2025-01-01T00:00:00.000Z" },
    { id: "g2", deck_id: "", updated_at: "2025-01-03T00:00:00.000Z" },
    { id: "a1", deck_id: "A", updated_at: "2025-02-01T00:00:00.000Z" },
    { id: "a2", deck_id: "A", updated_at: "2025-02-05T00:00:00.000Z" },
    { id: "a3", deck_id: "A", updated_at: "2025-03-01T00:00:00.000Z", deleted_at: "2025-03-02T00:00:00.000Z" },
    { id: "n", deck_id: 7, updated_at: "2025-01-01T00:00:00.000Z" },
  ];
  it.each([
    [null, "g2"],
    ["A", "a2"],
    ["7", "n"],
    ["B", undefined],
  ])("deck %j reads row %j", (deck, id) => {
    expect(choisirLigneReglages(rows, deck)?.id).toBe(id);
  });
});
