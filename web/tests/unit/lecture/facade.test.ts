import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fichiers, hote, pannes, poser, remettreAZero } from "./monde";
import { api } from "../../../src/lib/api";
import { cacheBlob, hasBlob } from "../../../src/lib/blobs";
import { findInvisible, purgeInvisible, reattachNotes } from "../../../src/lib/library/invisibles";
import { localDB, flushLocalWrites } from "../../../src/lib/localdb";

vi.mock("../../../src/lib/localdb", async (o) => (await import("./monde")).magasinMock(await o()));
vi.mock("../../../src/lib/bridge", async (o) => (await import("./monde")).pontMock(await o()));
// The sibling a name is equivalent to, as the equivalence rules would find it.
const equivalence = vi.hoisted(() => ({ trouve: null as null | { row: Record<string, unknown>; niveau: string } }));
vi.mock("../../../src/lib/sync/equivalence", async (o) => ({
  ...(await o<typeof import("../../../src/lib/sync/equivalence")>()),
  equivalentExistant: () => equivalence.trouve,
}));

const NOW = new Date("2026-03-15T09:00:00.000Z");
const MORT = "2025-01-01T00:00:00.000Z";

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  await remettreAZero();
  equivalence.trouve = null;
  return () => vi.useRealTimers();
});

const ids = (rows: { id: string }[]) => rows.map((r) => r.id);

describe("course tree through the facade", () => {
  it("creates nodes at the end of their parent and answers their records", async () => {
    const a = await api.createYear("DFGSM2");
    expect(a).toEqual({ id: expect.any(String), label: "DFGSM2", semesters: [] });
    const s = await api.createSemester(a.id, "S1");
    const m = await api.createSubject(s.id, "Physio");
    const m2 = await api.createSubject(s.id, "Anat", "#123456");
    expect(m2).toEqual({ id: expect.any(String), name: "Anat", color: "#123456", chapters: [] });
    const c = await api.createChapter(m.id, "Cardio");
    expect(c).toEqual({ id: expect.any(String), name: "Cardio", subjectId: m.id, position: 1 });
    expect(localDB.getSync("subjects", m.id)).toMatchObject({ semester_id: s.id, name: "Physio", color: null, position: 1 });
    expect(localDB.getSync("subjects", m2.id)).toMatchObject({ position: 2 });
    expect(localDB.getSync("chapters", c.id)).toMatchObject({ subject_id: m.id, position: 1, status: "in_progress" });

    await api.reorderSubjects(s.id, [m2.id, m.id]);
    await api.renameChapter(c.id, "Cœur");
    const arbre = await api.tree();
    expect(arbre.years[0].semesters[0].subjects.map((x) => [x.name, x.chapters.map((y) => y.name)])).toEqual([
      ["Anat", []],
      ["Physio", ["Cœur"]],
    ]);
  });

  it("reuses an equal sibling and writes nothing; a probable one does not count", async () => {
    await poser("academic_years", [{ id: "a", label: "DFGSM 2", position: 1 }]);
    await poser("subjects", [{ id: "m", semester_id: "s", name: "Physio", color: "#0f0" }]);
    await flushLocalWrites();
    hote.clear();
    equivalence.trouve = { row: localDB.getSync("academic_years", "a")!, niveau: "egal" };
    expect(await api.createYear("dfgsm2")).toEqual({ id: "a", label: "DFGSM 2", semesters: [] });
    equivalence.trouve = { row: localDB.getSync("subjects", "m")!, niveau: "egal" };
    expect(await api.createSubject("s", "physio", "#fff")).toEqual({ id: "m", name: "Physio", color: "#0f0", chapters: [] });
    await poser("chapters", [{ id: "c", subject_id: "m", name: "Cardio", position: 4 }]);
    await flushLocalWrites();
    hote.clear();
    equivalence.trouve = { row: localDB.getSync("chapters", "c")!, niveau: "egal" };
    expect(await api.createChapter("m", "cardio")).toEqual({ id: "c", name: "Cardio", subjectId: "m", position: 0 });
    await flushLocalWrites();
    expect(hote.of("db_batch")).toEqual([]);

    equivalence.trouve = { row: localDB.getSync("academic_years", "a")!, niveau: "probable" };
    const nouvelle = await api.createYear("DFGSM3");
    expect(nouvelle.id).not.toBe("a");
    expect(localDB.getSync("academic_years", nouvelle.id)).toMatchObject({ label: "DFGSM3", position: 2 });
  });

  it("writes only the fields given; a field given without a value clears its column", async () => {
    await poser("subjects", [{ id: "m", name: "Physio", color: "#f00", position: 3 }]);
    await api.updateSubject("m", { name: "Physiologie" });
    expect(localDB.getSync("subjects", "m")).toMatchObject({ name: "Physiologie", color: "#f00", position: 3 });
    await api.updateSubject("m", { color: undefined });
    expect(localDB.getSync("subjects", "m")).toMatchObject({ name: "Physiologie", color: null });
  });

  it("a change of a row that is gone writes nothing", async () => {
    await poser("decks", [{ id: "d-mort", name: "Vieux", deleted_at: MORT }]);
    expect(await api.renameDeck("fantome", "X")).toEqual({ ok: true });
    await api.renameDeck("d-mort", "X");
    await api.updateEvent("fantome", { title: "X" });
    await api.reorderDocuments(["fantome"]);
    expect(localDB.getSync("decks", "fantome")).toBeUndefined();
    expect(localDB.getSync("decks", "d-mort")).toMatchObject({ name: "Vieux", deleted_at: MORT });
    expect(localDB.getAllSync("calendar_events")).toEqual([]);
    expect(localDB.getAllSync("documents")).toEqual([]);
  });

  it("deleting a subject keeps its documents and decks, detached", async () => {
    await poser("subjects", [{ id: "m", name: "Physio" }]);
    await poser("chapters", [{ id: "c", subject_id: "m", name: "Cardio" }]);
    await poser("documents", [{ id: "doc", chapter_id: "c", subject_id: "m" }]);
    expect(await api.deleteSubject("m")).toEqual({ ok: true });
    expect(localDB.getSync("chapters", "c")).toBeUndefined();
    expect(localDB.getSync("documents", "doc")).toMatchObject({ chapter_id: null, subject_id: null });
  });
});

describe("decks and notes through the facade", () => {
  it("creates a deck and a note, and answers the number of cards", async () => {
    const d = await api.createDeck("Cardio", "c");
    expect(d).toEqual({ id: expect.any(String), name: "Cardio", chapterId: "c", subjectId: null, badge: null, badgeCouleur: null, total: 0, due: 0, fresh: 0 });
    expect(localDB.getSync("decks", d.id)).toMatchObject({ position: 0 });
    const n = await api.createNote(d.id, "cloze", { text: "{{c1::a}} {{c3::b}}" }, "doc");
    expect(n).toEqual({ note: { id: expect.any(String) }, cards: 2 });
    expect((await api.listDecks()).decks[0]).toMatchObject({ id: d.id, total: 2, due: 2, fresh: 2 });
    expect((await api.getNote(n.note.id)).note).toMatchObject({ cardCount: 2, sourceDocumentId: "doc" });
    expect(await api.checkDuplicate("{{c1::A}} {{c3::B}}", null)).toEqual({ duplicate: true });
    await expect(api.createNote("fantome", "basic", {})).rejects.toThrow("Ce deck n'existe plus.");
  });

  it("trims the badge and stores an empty badge or badge colour as null", async () => {
    await poser("decks", [{ id: "d", name: "A", badge: "UE1", badge_couleur: "#f00" }]);
    await api.updateDeck("d", { badge: "  UE2 " });
    expect(localDB.getSync("decks", "d")).toMatchObject({ badge: "UE2", badge_couleur: "#f00", name: "A" });
    await api.updateDeck("d", { badge: "   ", badgeCouleur: "" });
    expect(localDB.getSync("decks", "d")).toMatchObject({ badge: null, badge_couleur: null });
  });

  it("suspends the live cards of a note that differ and answers how many changed", async () => {
    await poser("decks", [{ id: "d" }]);
    await poser("notes", [{ id: "n", deck_id: "d" }]);
    await poser("cards", [
      { id: "k1", note_id: "n", suspended: false },
      { id: "k2", note_id: "n", suspended: true },
      { id: "k3", note_id: "n", suspended: false, deleted_at: MORT },
    ]);
    expect(await api.setNoteSuspended("n", true)).toEqual({ changed: 1 });
    expect(localDB.getSync("cards", "k1")).toMatchObject({ suspended: true });
    expect(await api.setNoteSuspended("n", true)).toEqual({ changed: 0 });
  });

  it("moves notes to a live deck only, skipping notes that are not there", async () => {
    await poser("decks", [{ id: "d1" }, { id: "d2" }, { id: "d-mort", deleted_at: MORT }]);
    await poser("notes", [{ id: "n1", deck_id: "d1", fields: { front: "x" } }, { id: "n2", deck_id: "d1" }]);
    expect(await api.moveNotes(["n1", "fantome", "n2"], "d2")).toEqual({ moved: 2 });
    expect(localDB.getSync("notes", "n1")).toMatchObject({ deck_id: "d2", fields: { front: "x" } });
    expect(localDB.getSync("notes", "fantome")).toBeUndefined();
    for (const d of ["d-mort", "inconnu"]) {
      await expect(reattachNotes(["n1"], d)).rejects.toThrow("Deck de destination inexistant.");
    }
  });
});

describe("documents through the facade", () => {
  it("upload, list, then delete with the file, the map entries and the reading passes", async () => {
    await poser("subjects", [{ id: "m", name: "Physio" }]);
    const id = await api.uploadDocument(new File(["%PDF"], "cours.pdf", { type: "application/pdf" }), { subjectId: "m" });
    expect((await api.listDocuments({ subjectId: "m" })).documents).toEqual([
      expect.objectContaining({ id, title: "cours", kind: "pdf", sizeBytes: 4, importedAt: NOW.toISOString() }),
    ]);
    expect([...fichiers.keys()]).toEqual(["Cours/Physio/cours/cours.pdf"]);
    await poser("doc_passes", [{ id: "p", document_id: id, rank: 1 }]);

    expect(await api.deleteDocument(id)).toEqual({ ok: true });
    expect(fichiers.size).toBe(0);
    expect(localDB.getAllSync("documents")).toEqual([]);
    expect(localDB.getAllSync("doc_passes")).toEqual([]);
    expect(await localDB.getMeta("docFiles")).toEqual({});
    expect(await localDB.getMeta("docFingerprints")).toEqual({});
  });
});

describe("calendar through the facade", () => {
  it("creates events with their defaults and answers their views", async () => {
    const e = await api.createEvent({ title: "Partiel", startsAt: "2026-04-01T08:00:00.000Z", endsAt: "2026-04-01T10:00:00.000Z", isExam: true });
    expect(e).toEqual({
      id: expect.any(String), title: "Partiel", startsAt: "2026-04-01T08:00:00.000Z", endsAt: "2026-04-01T10:00:00.000Z",
      allDay: false, isExam: true, subjectId: null, typeId: null, color: null, location: null, notes: null, googleId: null,
    });
    expect(await api.createEventsBulk([{ startsAt: "2026-04-02T08:00:00.000Z", endsAt: "2026-04-02T09:00:00.000Z" }, { startsAt: "x", endsAt: "y" }])).toEqual({ created: 2 });
    await api.updateEvent(e.id, { location: "Amphi B", allDay: true });
    const { events } = await api.listEvents("2026-04-01T00:00:00.000Z", "2026-04-30T00:00:00.000Z");
    expect(events.map((x) => [x.title, x.location, x.allDay])).toEqual([
      ["Partiel", "Amphi B", true],
      ["", null, false],
    ]);
    expect((await api.dashboard()).nextExam).toEqual({ title: "Partiel", examDate: "2026-04-01" });
  });

  it("an event type without colour or position gets #3f51b5 and 9999", async () => {
    expect(await api.createEventType({ name: "TD" })).toEqual({ id: expect.any(String), name: "TD", color: "#3f51b5", position: 9999 });
    expect(await api.createEventType(null)).toMatchObject({ name: "", color: "#3f51b5", position: 9999 });
    const t = await api.createEventType({ name: "CM", color: "#000", position: 1 });
    await api.updateEventType(t.id, { name: "Cours magistral" });
    expect((await api.listEventTypes()).types.map((x) => [x.name, x.color, x.position])).toEqual([
      ["Cours magistral", "#000", 1],
      ["TD", "#3f51b5", 9999],
      ["", "#3f51b5", 9999],
    ]);
  });
});

describe("rows no screen reaches", () => {
  beforeEach(async () => {
    await poser("academic_years", [{ id: "a" }, { id: "a-supprimee", deleted_at: MORT }]);
    await poser("semesters", [
      { id: "s", year_id: "a", label: "S1" },
      { id: "s-orph", year_id: "a-supprimee", label: "S2" },
    ]);
    await poser("subjects", [
      { id: "m", semester_id: "s", name: "Physio" },
      { id: "m-sous-orph", semester_id: "s-orph", name: "Anat" },
      { id: "m-orph", semester_id: "inconnu", name: "Histo" },
    ]);
    await poser("chapters", [{ id: "c-orph", subject_id: "m-morte", name: "Rein" }]);
    await poser("documents", [
      { id: "doc-range", subject_id: "m", title: "Rangé" },
      { id: "doc-seul", title: "Seul", size_bytes: 10 },
      { id: "doc-absent", size_bytes: null },
    ]);
    await poser("decks", [{ id: "d" }]);
    await poser("notes", [
      { id: "n-ok", deck_id: "d" },
      {
        id: "n-orph",
        deck_id: "d-supprime",
        type: "image_occlusion",
        fields: { imageKey: "img:schema.png", back: '<img data-mkey="img:a.png"> <img data-mkey=\'img:schema.png\'>', extra: 'data-mkey="local:9"' },
      },
    ]);
    await poser("cards", [
      { id: "k1", note_id: "n-orph" },
      { id: "k2", note_id: "n-orph" },
      { id: "k3", note_id: "n-orph", deleted_at: MORT },
      { id: "k4", note_id: "n-ok" },
    ]);
    fichiers.set("Cours/Sans matière/Seul/Seul.pdf", new Uint8Array([1]));
    await localDB.setMeta("docFiles", { "doc-seul": "Cours/Sans matière/Seul/Seul.pdf", "doc-absent": "Cours/parti.pdf" });
  });

  it("lists the topmost orphans, documents outside the tree and notes without a deck", async () => {
    const r = await findInvisible();
    expect(r.docs).toEqual([
      { id: "doc-seul", title: "Seul", sizeBytes: 10, onDisk: true },
      { id: "doc-absent", title: "", sizeBytes: null, onDisk: false },
    ]);
    expect(r.notes).toEqual([
      { id: "n-orph", type: "image_occlusion", cardIds: ["k1", "k2"], mediaKeys: ["img:schema.png", "img:a.png", "local:9"] },
    ]);
    expect(r.nodes).toEqual([
      { table: "semesters", id: "s-orph", name: "S2", kindLabel: "semestre sans année" },
      { table: "subjects", id: "m-orph", name: "Histo", kindLabel: "matière sans semestre" },
      { table: "chapters", id: "c-orph", name: "Rein", kindLabel: "chapitre sans matière" },
    ]);
    expect(r).toMatchObject({ cards: 2, total: 6 });
  });

  it("a failed file check counts as not on disk", async () => {
    pannes.set("vault_exists", "Permission denied (os error 13)");
    expect((await findInvisible()).docs.map((d) => d.onDisk)).toEqual([false, false]);
  });

  it("purges what the report lists, each item on its own", async () => {
    await cacheBlob("img:schema.png", new Blob(["x"]));
    fichiers.set("_Images/schema.png", new Uint8Array([1]));
    const rapport = await findInvisible();
    rapport.nodes.push({ table: "fantomes", id: "x", name: "Spectre", kindLabel: "matière sans semestre" });

    const bilan = await purgeInvisible(rapport);
    expect(bilan).toEqual({
      docs: 2,
      notes: 1,
      nodes: 3,
      cards: 2,
      media: 3,
      failures: [{ what: "matière sans semestre « Spectre »", reason: "table locale inconnue : fantomes" }],
    });
    expect(ids(localDB.getAllSync("documents"))).toEqual(["doc-range"]);
    expect(ids(localDB.getAllSync("semesters"))).toEqual(["s"]);
    expect(ids(localDB.getAllSync("subjects"))).toEqual(["m", "m-sous-orph"]);
    expect(ids(localDB.getAllSync("cards"))).toEqual(["k4"]);
    expect(ids(localDB.getAllSync("notes"))).toEqual(["n-ok"]);
    expect(await hasBlob("img:schema.png")).toBe(false);
    expect(fichiers.size).toBe(0);
    expect(await localDB.getMeta("docFiles")).toEqual({});
    // The subject under the removed semester is an orphan now, found next time.
    expect((await findInvisible()).nodes.map((n) => n.id)).toEqual(["m-sous-orph"]);
    await flushLocalWrites();
    expect(hote.db.tables.get("notes")!.rows.has("n-orph")).toBe(false);
  });

  it("a failed document is named by its title, else its id, and the purge goes on", async () => {
    const rapport = await findInvisible();
    pannes.set("db_query", "database is locked");
    const bilan = await purgeInvisible({ ...rapport, notes: [], nodes: [] });
    expect(bilan.failures).toEqual([
      { what: "Seul", reason: "database is locked" },
      { what: "doc-absent", reason: "database is locked" },
    ]);
    expect(bilan.docs).toBe(0);
  });
});
