import { describe, expect, it } from "vitest";
import {
  CARD_TYPE_COLORS,
  CARD_TYPE_LABELS,
  SYNC_TABLES,
  SYNC_TABLE_BY_NAME,
  SYNC_TABLE_NAMES,
  TABLE_DEFAULTS,
  cardTemplateIndices,
  restaurerLigne,
} from "./catalogue";

describe("table catalogue", () => {
  it("lists the 29 tables in catalogue order with their merge ranks", () => {
    expect(SYNC_TABLES.map((t) => [t.table, t.order])).toEqual([
      ["academic_years", 1], ["semesters", 2], ["subjects", 3], ["chapters", 4], ["doc_groups", 4.5],
      ["documents", 5], ["doc_passes", 5.5], ["doc_annotations", 6], ["mistakes", 7], ["doc_attachments", 8],
      ["decks", 9], ["deck_deadlines", 9.6], ["study_config", 9.5], ["notes", 10], ["cards", 11],
      ["exams", 12], ["qcm_series", 12.4], ["qcm_questions", 12.5], ["qcm_attempts", 12.6], ["qcm_answers", 12.7],
      ["event_types", 13], ["calendar_events", 14], ["study_plan_items", 14.5], ["j_suivis", 14.7],
      ["j_passages", 14.8], ["j_reglages", 14.9], ["revision_windows", 14.6], ["autotests", 15.5], ["review_logs", 15],
    ]);
    expect(SYNC_TABLE_NAMES).toEqual(SYNC_TABLES.map((t) => t.table));
    expect(SYNC_TABLE_BY_NAME.cards).toBe(SYNC_TABLES[14]);
    expect(SYNC_TABLE_BY_NAME.nope).toBeUndefined();
    expect(SYNC_TABLE_BY_NAME["toString"]).toBeUndefined();
  });

  it("holds created_at in every table but four, and the append-only mark only on review logs", () => {
    const sans = SYNC_TABLES.filter((t) => !t.cols.includes("created_at")).map((t) => t.table);
    expect(sans).toEqual(["semesters", "subjects", "documents", "review_logs"]);
    expect(SYNC_TABLES.filter((t) => t.appendOnly).map((t) => t.table)).toEqual(["review_logs"]);
    for (const t of SYNC_TABLES) {
      for (const c of [...(t.json ?? []), ...(t.bools ?? [])]) expect(t.cols).toContain(c);
      for (const c of ["id", "updated_at", "deleted_at", "row_version"]) expect(t.cols).not.toContain(c);
    }
  });

  it("gives the cards and notes tables their columns in order", () => {
    expect(SYNC_TABLE_BY_NAME.cards.cols).toEqual([
      "note_id", "template_index", "state", "due", "stability", "difficulty", "elapsed_days", "scheduled_days",
      "reps", "lapses", "last_review", "is_leech", "suspended", "created_at",
    ]);
    expect(SYNC_TABLE_BY_NAME.cards.bools).toEqual(["is_leech", "suspended"]);
    expect(SYNC_TABLE_BY_NAME.qcm_answers.json).toEqual(["options", "selected"]);
    expect(SYNC_TABLE_BY_NAME.notes.cols).toEqual([
      "deck_id", "type", "fields", "source_document_id", "source_chunk_id", "notion_id", "ai_generated", "created_at",
    ]);
  });

  it("names only catalogue columns in the defaults", () => {
    expect(Object.keys(TABLE_DEFAULTS)).toHaveLength(19);
    for (const [table, d] of Object.entries(TABLE_DEFAULTS)) {
      for (const c of Object.keys(d)) expect(SYNC_TABLE_BY_NAME[table].cols).toContain(c);
    }
  });
});

describe("cardTemplateIndices", () => {
  const masques = [{ g: 2 }, { g: 2 }, {}, { g: 5 }];
  it.each([
    ["basic", {}, [0]],
    ["latex", undefined, [0]],
    ["basic_reversed", {}, [0, 1]],
    ["cloze", { text: "{{c2::a}} et {{c2::b}}" }, [0]],
    ["cloze", { text: "{{c1::a}} et {{c3::b}}" }, [0, 1]],
    ["cloze", { text: "{{c01::a}} {{c1::b}} {{c2::c}}" }, [0, 1]],
    ["cloze", { text: "pas de trou, {{c::x}}" }, [0]],
    ["cloze", { text: 42 }, [0]],
    ["image_occlusion", { mode: "group", occlusions: masques }, [0, 1, 2]],
    ["image_occlusion", { mode: "hideAll", occlusions: masques }, [0, 1, 2, 3]],
    ["image_occlusion", { mode: "group", occlusions: [{ g: 0 }, { g: -1 }, { g: "3" }] }, [0, 1, 2]],
    ["image_occlusion", { occlusions: [] }, [0]],
    ["image_occlusion", {}, [0]],
    ["inconnu", {}, []],
  ])("%s %j gives %j", (type, fields, attendu) => {
    expect(cardTemplateIndices(type, fields as Record<string, unknown> | undefined)).toEqual(attendu);
  });
});

describe("loading conversions", () => {
  it.each([
    ["cards", { is_leech: 0, suspended: 2 }, { is_leech: false, suspended: true }],
    ["cards", { is_leech: null, suspended: "1" }, { is_leech: null, suspended: "1" }],
    ["notes", { fields: "[1,2]" }, { fields: [1, 2] }],
    ["notes", { fields: "{pas du json" }, { fields: "{pas du json" }],
    ["notes", { fields: null, type: "0" }, { fields: null, type: "0" }],
    ["decks", { filter: '{"q":"x"}', is_dynamic: 1, extra_old: 7 }, { filter: { q: "x" }, is_dynamic: true, extra_old: 7 }],
  ])("%s %j loads as %j", (table, row, attendu) => {
    expect(restaurerLigne(SYNC_TABLE_BY_NAME[table], { ...row })).toEqual(attendu);
  });
});

describe("note types", () => {
  it("has a colour and a label for each type shown", () => {
    expect(CARD_TYPE_COLORS.basic_typein).toBe("var(--carte-4)");
    expect(CARD_TYPE_LABELS).toEqual({
      cloze: "Cloze", basic: "Basique", basic_reversed: "Inversée", basic_typein: "Saisie",
      image_occlusion: "Occlusion", latex: "Formule",
    });
  });
});
