import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { poser, remettreAZero } from "./monde";
import {
  findDuplicateFront,
  nextPosition,
  readDashboard,
  readDeckNotes,
  readDeckSummaries,
  readDocuments,
  readEvents,
  readEventTypes,
  readNote,
  readStats,
  readTree,
} from "../../../src/lib/localdb/lecture";

vi.mock("../../../src/lib/localdb", async (o) => (await import("./monde")).magasinMock(await o()));
vi.mock("../../../src/lib/bridge", async (o) => (await import("./monde")).pontMock(await o()));

// 10:00 in Paris.
const NOW = new Date("2026-03-15T09:00:00.000Z");
const HEURE = 3_600_000;
const JOUR = 24 * HEURE;
const avant = (ms: number) => new Date(NOW.getTime() - ms).toISOString();
const apres = (ms: number) => new Date(NOW.getTime() + ms).toISOString();

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  await remettreAZero();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("course tree", () => {
  it("nests live nodes by position, ties in memory order, and hides branches whose parent is gone", async () => {
    await poser("academic_years", [
      { id: "a2", label: "DFGSM3", position: 2 },
      { id: "a1", label: "DFGSM2", position: 1 },
      { id: "a-morte", label: "Vieille", position: 0, deleted_at: "2025-01-01T00:00:00.000Z" },
    ]);
    await poser("semesters", [
      { id: "s2", year_id: "a1", label: "S2", position: 1 },
      { id: "s1", year_id: "a1", label: "S1", position: 1 },
      { id: "s-orph", year_id: "a-supprimee", label: "S9", position: 0 },
      { id: "s-vieille", year_id: "a-morte", label: "S0" },
    ]);
    await poser("subjects", [
      { id: "m1", semester_id: "s1", name: "Physio", color: "#f00", position: "3" },
      { id: "m2", semester_id: "s1", position: -1 },
      { id: "m-sous-orph", semester_id: "s-orph", name: "Perdue" },
    ]);
    await poser("chapters", [
      { id: "c2", subject_id: "m1", name: "Rein", position: 2 },
      { id: "c1", subject_id: "m1", name: "Cœur" },
    ]);

    expect(await readTree()).toEqual({
      years: [
        {
          id: "a1",
          label: "DFGSM2",
          semesters: [
            { id: "s2", label: "S2", subjects: [] },
            {
              id: "s1",
              label: "S1",
              subjects: [
                { id: "m2", name: "", color: null, chapters: [] },
                {
                  id: "m1",
                  name: "Physio",
                  color: "#f00",
                  chapters: [
                    { id: "c1", name: "Cœur", subjectId: "m1", position: 0 },
                    { id: "c2", name: "Rein", subjectId: "m1", position: 2 },
                  ],
                },
              ],
            },
          ],
        },
        { id: "a2", label: "DFGSM3", semesters: [] },
      ],
    });
  });

  it("nextPosition counts live rows of one parent only", async () => {
    expect(nextPosition("chapters", "subject_id", "m1")).toBe(1);
    await poser("chapters", [
      { id: "c1", subject_id: "m1", position: 4 },
      { id: "c2", subject_id: "m1", position: 9, deleted_at: "2025-01-01T00:00:00.000Z" },
      { id: "c3", subject_id: "m2", position: 7 },
    ]);
    expect(nextPosition("chapters", "subject_id", "m1")).toBe(5);
    expect(nextPosition("chapters", null, null)).toBe(8);
  });
});

describe("decks and their figures", () => {
  beforeEach(async () => {
    await poser("chapters", [{ id: "ch", subject_id: "matiere-du-chapitre" }]);
    await poser("decks", [
      { id: "d2", name: "Second", position: 2, subject_id: "propre", badge: "UE3", badge_couleur: "#0f0" },
      { id: "d1", name: "Premier", position: 1, chapter_id: "ch" },
      { id: "d-mort", name: "Mort", deleted_at: "2025-01-01T00:00:00.000Z" },
    ]);
    await poser("notes", [
      { id: "n1", deck_id: "d1" },
      { id: "n2", deck_id: "d2" },
      { id: "n-morte", deck_id: "d1", deleted_at: "2025-01-01T00:00:00.000Z" },
      { id: "n-orph", deck_id: "d-mort" },
    ]);
    await poser("cards", [
      { id: "k1", note_id: "n1", state: "new", due: null },
      { id: "k2", note_id: "n1", state: "review", due: avant(HEURE), is_leech: true },
      { id: "k3", note_id: "n1", state: "review", due: apres(HEURE) },
      { id: "k4", note_id: "n1", state: "review", due: "pas une date" },
      { id: "k5", note_id: "n1", state: "new", due: null, suspended: true },
      { id: "k6", note_id: "n2", state: "review", due: avant(JOUR) },
      { id: "k7", note_id: "n-morte", state: "new", due: null },
      { id: "k8", note_id: "n-orph", state: "new", due: null },
      { id: "k9", note_id: "n1", state: "new", due: null, deleted_at: "2025-01-01T00:00:00.000Z" },
    ]);
  });

  it("summaries count the live cards of live notes, a missing due being due unless suspended", async () => {
    expect((await readDeckSummaries()).decks).toEqual([
      { id: "d1", name: "Premier", chapterId: "ch", subjectId: "matiere-du-chapitre", badge: null, badgeCouleur: null, total: 5, due: 2, fresh: 2 },
      { id: "d2", name: "Second", chapterId: null, subjectId: "propre", badge: "UE3", badgeCouleur: "#0f0", total: 1, due: 1, fresh: 0 },
    ]);
  });

  it("statistics leave out cards whose deck is gone", async () => {
    expect(await readStats()).toEqual({ total: 6, due: 3, fresh: 2, leeches: 1 });
  });
});

describe("notes of a deck", () => {
  beforeEach(async () => {
    await poser("notes", [
      { id: "a", deck_id: "d", type: "basic", fields: { front: "Le CŒUR", back: "pompe" }, created_at: "2026-03-01T00:00:00.000Z" },
      { id: "b", deck_id: "d", type: "basic", fields: { front: "Rein", back: "filtre" }, created_at: "2026-03-02T00:00:00.000Z", ai_generated: true },
      { id: "c", deck_id: "d", type: "cloze", fields: { text: "{{c1::Foie}}" }, created_at: "2026-03-02T00:00:00.000Z" },
      { id: "d", deck_id: "d", type: "basic", created_at: "2026-03-03T00:00:00.000Z", source_document_id: 12 },
      { id: "ailleurs", deck_id: "autre", fields: { front: "cœur" }, created_at: "2026-03-09T00:00:00.000Z" },
    ]);
    await poser("cards", [
      { id: "k1", note_id: "a", suspended: true },
      { id: "k2", note_id: "a" },
      { id: "k3", note_id: "c", suspended: true },
      { id: "k4", note_id: "b", suspended: true, deleted_at: "2025-01-01T00:00:00.000Z" },
    ]);
  });

  it("sorts newest first, equal stamps in memory order, and pages", async () => {
    const tout = await readDeckNotes("d");
    expect(tout.notes.map((n) => n.id)).toEqual(["d", "b", "c", "a"]);
    expect(tout).toMatchObject({ total: 4, suspended: 2 });
    expect(tout.notes[0]).toEqual({
      id: "d", type: "basic", fields: {}, aiGenerated: false, createdAt: "2026-03-03T00:00:00.000Z",
      cardCount: 0, suspendedCount: 0, sourceDocumentId: "12",
    });
    expect(tout.notes.find((n) => n.id === "a")).toMatchObject({ cardCount: 2, suspendedCount: 1 });
    expect(tout.notes.find((n) => n.id === "b")).toMatchObject({ aiGenerated: true, cardCount: 0 });

    expect(await readDeckNotes("d", null)).toEqual(tout);

    const page = await readDeckNotes("d", { offset: 1, limit: 2 });
    expect(page.total).toBe(4);
    expect(page.notes.map((n) => n.id)).toEqual(["b", "c"]);
  });

  it("counts suspended notes before keeping only them", async () => {
    const r = await readDeckNotes("d", { onlySuspended: true, limit: 1 });
    expect(r).toMatchObject({ total: 2, suspended: 2 });
    expect(r.notes.map((n) => n.id)).toEqual(["c"]);
    const q = await readDeckNotes("d", { q: "rein", onlySuspended: true });
    expect(q).toMatchObject({ total: 0, suspended: 0, notes: [] });
  });

  it.each([
    ["lower case finds capitals", "cœur", ["a"]],
    ["no ligature folding", "coeur", []],
    ["a field name matches every note that has it", "front", ["b", "a"]],
    ["the JSON text, markup of cloze included", "{{c1::", ["c"]],
  ])("search: %s", async (_cas, q, ids) => {
    expect((await readDeckNotes("d", { q })).notes.map((n) => n.id)).toEqual(ids);
  });

  it("one note, or the text of a note that is gone", async () => {
    expect((await readNote("a")).note).toMatchObject({ id: "a", cardCount: 2, suspendedCount: 1 });
    await poser("notes", [{ id: "z", deck_id: "d", deleted_at: "2025-01-01T00:00:00.000Z" }]);
    for (const id of ["z", "inconnue"]) await expect(readNote(id)).rejects.toThrow("Cette carte n'existe plus.");
  });

  it.each([
    ["markup", "<b>Le</b>&nbsp;<i>cœur</i>", null, true],
    ["case and spaces", "  le   CŒUR ", null, true],
    ["the note itself is skipped", "le cœur", "a", false],
    ["a cloze text counts when there is no front", "{{c1::foie}}", null, true],
    ["an empty text is never a duplicate", " <br> ", null, false],
    ["another text", "le foie", null, false],
  ])("duplicate front: %s", async (_cas, texte, sauf, attendu) => {
    expect(await findDuplicateFront(texte, sauf)).toEqual({ duplicate: attendu });
  });
});

describe("documents and events", () => {
  it("filters documents by chapter, or by subject without chapter, sorted by position", async () => {
    await poser("documents", [
      { id: "d1", chapter_id: "c", subject_id: "m", title: "Cours", position: 2, page_count: 12, size_bytes: "2048", imported_at: "2026-01-01T00:00:00.000Z" },
      { id: "d2", chapter_id: "c", position: 1, created_at: "2025-12-01T00:00:00.000Z" },
      { id: "d3", subject_id: "m", kind: "pdf", ocr: "done" },
      { id: "d4", subject_id: "m", chapter_id: "autre" },
    ]);
    expect((await readDocuments({ chapterId: "c" })).documents).toEqual([
      { id: "d2", title: "", kind: "", chapterId: "c", groupId: null, courseDate: null, pageCount: null, sizeBytes: null, importedAt: "2025-12-01T00:00:00.000Z", ocr: "none" },
      { id: "d1", title: "Cours", kind: "", chapterId: "c", groupId: null, courseDate: null, pageCount: 12, sizeBytes: 2048, importedAt: "2026-01-01T00:00:00.000Z", ocr: "none" },
    ]);
    expect((await readDocuments({ subjectId: "m" })).documents.map((d) => d.id)).toEqual(["d3"]);
    expect((await readDocuments()).documents.map((d) => d.id)).toEqual(["d3", "d4", "d2", "d1"]);
    // A screen with nothing selected may pass no filter at all.
    expect((await readDocuments(null)).documents.map((d) => d.id)).toEqual(["d3", "d4", "d2", "d1"]);
  });

  it("events whose start lies in the range, both ends included, and event types", async () => {
    await poser("calendar_events", [
      { id: "e1", title: "Partiel", starts_at: "2026-03-20T08:00:00.000Z", ends_at: "2026-03-20T10:00:00.000Z", is_exam: true, all_day: false },
      { id: "e2", starts_at: "2026-03-10T00:00:00.000Z", ends_at: "2026-03-10T01:00:00.000Z" },
      { id: "e3", starts_at: "2026-03-21T00:00:00.001Z", ends_at: "2026-03-21T01:00:00.000Z" },
      { id: "e4", starts_at: "2026-03-12T00:00:00.000Z", ends_at: "2026-03-12T00:00:00.000Z", google_id: 5 },
    ]);
    const { events } = await readEvents("2026-03-12T00:00:00.000Z", "2026-03-21T00:00:00.000Z");
    expect(events.map((e) => e.id)).toEqual(["e1", "e4"]);
    expect(events[0]).toEqual({
      id: "e1", title: "Partiel", startsAt: "2026-03-20T08:00:00.000Z", endsAt: "2026-03-20T10:00:00.000Z",
      allDay: false, isExam: true, subjectId: null, typeId: null, color: null, location: null, notes: null, googleId: null,
    });
    expect(events[1].googleId).toBe("5");

    await poser("event_types", [{ id: "t2", name: "TD", position: 2 }, { id: "t1", color: "#000", position: 1 }]);
    expect((await readEventTypes()).types).toEqual([
      { id: "t1", name: "", color: "#000", position: 1 },
      { id: "t2", name: "TD", color: "#3f51b5", position: 2 },
    ]);
  });
});

describe("dashboard", () => {
  // Local times in Paris on the days around NOW.
  const jour = (n: number, heure = "12:00") => {
    const d = new Date(NOW);
    d.setDate(d.getDate() - n);
    const [h, m] = heure.split(":").map(Number);
    d.setHours(h, m, 0, 0);
    return d.toISOString();
  };

  it.each([
    ["today, yesterday and the day before", [0, 1, 2], 3],
    ["none today but the two days before", [1, 2], 2],
    ["none today or yesterday", [2, 3, 4], 0],
    ["a gap stops the count", [0, 2, 3], 1],
  ])("streak: %s", async (_cas, jours, streak) => {
    await poser("review_logs", jours.map((n, i) => ({ id: `l${i}`, reviewed_at: jour(n, n === 0 ? "00:30" : "23:30"), rating: 3 })));
    expect((await readDashboard()).streak).toBe(streak);
  });

  it("retention is the share of good answers to cards in review, null without any", async () => {
    await poser("review_logs", [
      { id: "l1", reviewed_at: jour(0), state_before: "new", rating: 1 },
      { id: "l2", reviewed_at: jour(8), state_before: "learning", rating: 4 },
      { id: "l3", reviewed_at: "n'importe quand", state_before: "review", rating: 1 },
    ]);
    const sans = await readDashboard();
    expect(sans.retention).toBeNull();
    expect(sans.reviews.d7).toBe(1);

    await poser("review_logs", [
      { id: "l4", reviewed_at: jour(1), state_before: "review", rating: 3 },
      { id: "l5", reviewed_at: jour(2), state_before: "review", rating: 4 },
      { id: "l6", reviewed_at: jour(3), state_before: "review", rating: 2 },
      { id: "l7", reviewed_at: apres(HEURE), state_before: "review", rating: 1 },
      // deleted: counts nowhere
      { id: "l8", reviewed_at: jour(1), state_before: "review", rating: 1, deleted_at: "2026-01-01T00:00:00.000Z" },
    ]);
    const avec = await readDashboard();
    expect(avec.retention).toBe(0.5);
    expect(avec.reviews.d7).toBe(5);
  });

  it("next exam, counts and documents", async () => {
    await poser("calendar_events", [
      { id: "passe", title: "Passé", starts_at: avant(HEURE), is_exam: true },
      { id: "loin", title: "Loin", starts_at: "2026-06-01T08:00:00.000Z", is_exam: true },
      { id: "proche", title: "ECOS", starts_at: "2026-04-02T07:00:00.000Z", is_exam: true },
      { id: "pas-examen", starts_at: apres(HEURE) },
    ]);
    await poser("documents", [{ id: "x" }, { id: "y", deleted_at: "2025-01-01T00:00:00.000Z" }]);
    expect(await readDashboard()).toEqual({
      counts: { total: 0, due: 0, fresh: 0 },
      retention: null,
      reviews: { d7: 0 },
      streak: 0,
      nextExam: { title: "ECOS", examDate: "2026-04-02" },
      content: { docs: 1 },
    });
  });
});
