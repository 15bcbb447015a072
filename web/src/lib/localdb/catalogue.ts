// The 29 synced tables and the conventions every row follows. Everything
// that touches rows (schema, memory maps, column cut, journal, progression
// files, device linking) is driven by this one list, in this order.
import { traduire } from "../i18n";

export interface SyncTableSpec {
  table: string;
  /** Merge rank: greater than the rank of every table its references point to. */
  order: number;
  /** Own columns in declaration order, without id/updated_at/deleted_at/row_version. */
  cols: readonly string[];
  json?: readonly string[];
  bools?: readonly string[];
  appendOnly?: boolean;
}

/** A row in memory: id, catalogue columns, updated_at, deleted_at, and any older column. */
export type Row = Record<string, unknown> & { id: string };

function spec(
  table: string,
  order: number,
  cols: string,
  extra: { json?: string; bools?: string; appendOnly?: boolean } = {},
): SyncTableSpec {
  const liste = (s: string) => s.split(/\s+/).filter(Boolean);
  const out: SyncTableSpec = { table, order, cols: Object.freeze(liste(cols)) };
  if (extra.json) out.json = Object.freeze(liste(extra.json));
  if (extra.bools) out.bools = Object.freeze(liste(extra.bools));
  if (extra.appendOnly) out.appendOnly = true;
  return Object.freeze(out);
}

// Catalogue order (not the merge rank) governs creation, loading and every
// walk over all tables.
export const SYNC_TABLES: readonly SyncTableSpec[] = Object.freeze([
  spec("academic_years", 1, "label start_date end_date position created_at"),
  spec("semesters", 2, "year_id label start_date end_date position"),
  spec("subjects", 3, "semester_id name color position"),
  spec("chapters", 4, "subject_id name position status created_at"),
  spec("doc_groups", 4.5, "chapter_id name session_date position collapsed created_at", { bools: "collapsed" }),
  spec(
    "documents",
    5,
    "chapter_id subject_id group_id title kind r2_key mime size_bytes original_filename page_count ocr position course_date imported_at",
  ),
  spec("doc_passes", 5.5, "document_id rank done_at minutes created_at"),
  spec("doc_annotations", 6, "document_id page kind geometry color body intent created_at", { json: "geometry" }),
  spec(
    "mistakes",
    7,
    "document_id subject_id chapter_id page title body excerpt status has_image image_r2_key created_at",
    { bools: "has_image" },
  ),
  spec("doc_attachments", 8, "document_id subject_id chapter_id kind label url r2_key mime size_bytes created_at"),
  spec("decks", 9, "chapter_id subject_id name badge badge_couleur is_dynamic filter position created_at", {
    json: "filter",
    bools: "is_dynamic",
  }),
  spec("deck_deadlines", 9.6, "deck_id due_on cible_kind cible_id created_at"),
  spec(
    "study_config",
    9.5,
    "deck_id new_per_day reviews_per_day target_retention bury_siblings leech_threshold leech_action session_order created_at",
    { bools: "bury_siblings" },
  ),
  spec("notes", 10, "deck_id type fields source_document_id source_chunk_id notion_id ai_generated created_at", {
    json: "fields",
    bools: "ai_generated",
  }),
  spec(
    "cards",
    11,
    "note_id template_index state due stability difficulty elapsed_days scheduled_days reps lapses last_review is_leech suspended created_at",
    { bools: "is_leech suspended" },
  ),
  spec("exams", 12, "subject_id title exam_date created_at"),
  spec("qcm_series", 12.4, "subject_id chapter_id title bareme feedback timer_sec position created_at", { json: "bareme" }),
  spec("qcm_questions", 12.5, "series_id prompt options explanation format position created_at", { json: "options" }),
  spec(
    "qcm_attempts",
    12.6,
    "series_id subject_id chapter_id mode title started_at finished_at score max_score correct_count question_count duration_ms created_at",
  ),
  spec(
    "qcm_answers",
    12.7,
    "attempt_id question_id note_id position prompt options selected is_correct points duration_ms created_at",
    { json: "options selected", bools: "is_correct" },
  ),
  spec("event_types", 13, "name color position created_at"),
  spec(
    "calendar_events",
    14,
    "title starts_at ends_at all_day is_exam subject_id type_id color location notes google_id created_at",
    { bools: "all_day is_exam" },
  ),
  spec(
    "study_plan_items",
    14.5,
    "day start_min chapter_id subject_id title kind reason priority estimated_min status done_at pinned j_ref created_at",
    { bools: "pinned" },
  ),
  spec("j_suivis", 14.7, "cible_kind cible_id label subject_id sequence created_at", { json: "sequence" }),
  spec("j_passages", 14.8, "suivi_id rank done_on ressenti created_at"),
  spec("j_reglages", 14.9, "sequence fusion created_at", { json: "sequence", bools: "fusion" }),
  spec("revision_windows", 14.6, "dow day start_min end_min closed created_at", { bools: "closed" }),
  spec("autotests", 15.5, "decks started_at finished_at total justes duration_ms created_at", { json: "decks" }),
  spec(
    "review_logs",
    15,
    "card_id rating state_before stability difficulty elapsed_days scheduled_days duration_ms reviewed_at",
    { appendOnly: true },
  ),
]);

export const SYNC_TABLE_NAMES: readonly string[] = Object.freeze(SYNC_TABLES.map((t) => t.table));

export const SYNC_TABLE_BY_NAME: Readonly<Record<string, SyncTableSpec>> = Object.freeze(
  Object.assign(Object.create(null) as Record<string, SyncTableSpec>, ...SYNC_TABLES.map((t) => ({ [t.table]: t }))),
);

/** The key/value table beside the synced tables. */
export const META_TABLE = "_meta";

/** Every column of a table in SQL order: id, catalogue columns, then the three common ones. */
export function columnsOf(spec: SyncTableSpec): string[] {
  return ["id", ...spec.cols, "updated_at", "deleted_at", "row_version"];
}

/** A row is live unless it carries a legacy soft-delete mark. */
export function estVivant(row: Record<string, unknown> | null | undefined): boolean {
  return !!row && (row.deleted_at === null || row.deleted_at === undefined);
}

/** A value as it is sent to the database: objects and arrays of JSON columns as their text. */
export function valeurPourSql(spec: SyncTableSpec, col: string, value: unknown): unknown {
  return versSql(value, spec.json?.includes(col) ?? false);
}

/** The same, for a column already known to hold JSON or not. */
export function versSql(value: unknown, json: boolean): unknown {
  if (value === undefined) return null;
  if (json && value !== null && typeof value === "object") return JSON.stringify(value);
  return value;
}

/**
 * Restores the in-memory form of a loaded row, in place: JSON columns
 * parsed (text that does not parse stays text), numbers in boolean columns
 * become false for 0 and true otherwise. Other values are kept as they are.
 */
export function restaurerLigne(spec: SyncTableSpec, row: Record<string, unknown>): Record<string, unknown> {
  if (spec.json) {
    for (const col of spec.json) {
      const v = row[col];
      if (typeof v === "string") {
        try {
          row[col] = JSON.parse(v);
        } catch {
          // kept as the text it was
        }
      }
    }
  }
  if (spec.bools) {
    for (const col of spec.bools) {
      const v = row[col];
      if (typeof v === "number") row[col] = v !== 0;
    }
  }
  return row;
}

/** A new random identifier; falls back to time and random digits without the UUID generator. */
export function nouvelId(): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  return `${Date.now()}-${Math.floor(Math.random() * 0xffffffff).toString(16)}`;
}

// ---- note types and their cards ----

export type NoteType = "basic" | "basic_reversed" | "cloze" | "image_occlusion" | "latex";

/**
 * The template indices a note yields: one card per index. A type outside
 * the known ones yields no card.
 */
export function cardTemplateIndices(type: string, fields?: Record<string, unknown> | null): number[] {
  const f = fields ?? {};
  const suite = (n: number) => Array.from({ length: n }, (_, i) => i);
  switch (type) {
    case "basic":
    case "basic_typein":
    case "latex":
      return [0];
    case "basic_reversed":
      return [0, 1];
    case "cloze": {
      const text = typeof f.text === "string" ? f.text : "";
      const nombres = new Set<number>();
      for (const m of text.matchAll(/\{\{c(\d+)::/g)) nombres.add(Number(m[1]));
      return nombres.size === 0 ? [0] : suite(nombres.size);
    }
    case "image_occlusion": {
      const masques = Array.isArray(f.occlusions) ? (f.occlusions as unknown[]) : [];
      if (masques.length === 0) return [0];
      if (f.mode !== "group") return suite(masques.length);
      const groupes = new Set<number>();
      masques.forEach((m, i) => {
        const g = m && typeof m === "object" ? (m as { g?: unknown }).g : undefined;
        groupes.add(typeof g === "number" && g > 0 ? g : -(i + 1));
      });
      return suite(groupes.size);
    }
    default:
      return [];
  }
}

export const CARD_TYPE_COLORS: Readonly<Record<string, string>> = Object.freeze({
  cloze: "var(--carte-1)",
  basic: "var(--carte-2)",
  basic_reversed: "var(--carte-3)",
  basic_typein: "var(--carte-4)",
  image_occlusion: "var(--carte-5)",
  latex: "var(--carte-6)",
});

// Translated once, when the front end loads.
export const CARD_TYPE_LABELS: Readonly<Record<string, string>> = Object.freeze({
  cloze: traduire("Cloze"),
  basic: traduire("Basique"),
  basic_reversed: traduire("Inversée"),
  basic_typein: traduire("Saisie"),
  image_occlusion: traduire("Occlusion"),
  latex: traduire("Formule"),
});

// ---- defaults of new rows ----

/** Values a new row takes for columns neither the stored row nor the change sets. */
export const TABLE_DEFAULTS: Readonly<Record<string, Readonly<Record<string, unknown>>>> = Object.freeze({
  academic_years: { label: "", start_date: null, end_date: null, position: 0 },
  semesters: { year_id: null, label: "", start_date: null, end_date: null, position: 0 },
  subjects: { semester_id: null, name: "", color: null, position: 0 },
  chapters: { subject_id: null, name: "", position: 0, status: "in_progress" },
  decks: { chapter_id: null, subject_id: null, name: "", is_dynamic: false, filter: null, position: 0 },
  doc_groups: { chapter_id: null, name: "", session_date: null, position: 0, collapsed: false },
  documents: {
    chapter_id: null,
    subject_id: null,
    group_id: null,
    title: "",
    kind: "pdf",
    r2_key: null,
    mime: null,
    size_bytes: null,
    original_filename: null,
    page_count: null,
    ocr: "none",
    position: 0,
    course_date: null,
    imported_at: null,
  },
  doc_passes: { document_id: null, rank: 1, done_at: null },
  doc_annotations: {
    document_id: null,
    page: 1,
    kind: "surlignage",
    geometry: null,
    color: "#FDE68A",
    body: null,
    intent: null,
  },
  mistakes: {
    document_id: null,
    subject_id: null,
    chapter_id: null,
    page: null,
    title: "",
    body: null,
    excerpt: null,
    status: "a_voir",
    has_image: false,
    image_r2_key: null,
  },
  doc_attachments: {
    document_id: null,
    subject_id: null,
    chapter_id: null,
    kind: "file",
    label: "Sans nom",
    url: null,
    r2_key: null,
    mime: null,
    size_bytes: null,
  },
  calendar_events: {
    title: "",
    starts_at: null,
    ends_at: null,
    all_day: false,
    is_exam: false,
    subject_id: null,
    type_id: null,
    color: null,
    location: null,
    notes: null,
  },
  event_types: { name: "", color: "#3f51b5", position: 0 },
  study_config: {
    deck_id: null,
    new_per_day: null,
    reviews_per_day: null,
    target_retention: null,
    bury_siblings: true,
    leech_threshold: 8,
    leech_action: "suspendre",
  },
  qcm_attempts: {
    series_id: null,
    subject_id: null,
    chapter_id: null,
    mode: "serie",
    title: "",
    started_at: null,
    finished_at: null,
    score: 0,
    max_score: 0,
    correct_count: 0,
    question_count: 0,
    duration_ms: null,
  },
  qcm_answers: {
    attempt_id: null,
    question_id: null,
    note_id: null,
    position: 0,
    prompt: "",
    options: [],
    selected: [],
    is_correct: false,
    points: 0,
    duration_ms: null,
  },
  study_plan_items: {
    day: null,
    start_min: null,
    chapter_id: null,
    subject_id: null,
    title: "",
    kind: "revision",
    reason: null,
    priority: 0,
    estimated_min: 15,
    status: "todo",
    done_at: null,
    pinned: false,
  },
  deck_deadlines: { deck_id: null, due_on: null, cible_kind: null, cible_id: null },
  revision_windows: { dow: null, day: null, start_min: null, end_min: null, closed: false },
});

/** A fresh copy of a table's defaults (lists are copied so rows never share them). */
export function defaultsOf(table: string): Record<string, unknown> {
  const d = TABLE_DEFAULTS[table];
  const out: Record<string, unknown> = {};
  if (!d) return out;
  for (const [k, v] of Object.entries(d)) out[k] = Array.isArray(v) ? [...v] : v;
  return out;
}

/** The scheduling state of a card that has never been studied. */
export function newCardRow(noteId: string, templateIndex: number, now: Date = new Date()): Record<string, unknown> {
  return {
    note_id: noteId,
    template_index: templateIndex,
    state: "new",
    due: now.toISOString(),
    stability: null,
    difficulty: null,
    elapsed_days: 0,
    scheduled_days: 0,
    reps: 0,
    lapses: 0,
    last_review: null,
    is_leech: false,
    suspended: false,
  };
}
