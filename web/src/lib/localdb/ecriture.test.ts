import { afterEach, describe, expect, it, vi } from "vitest";
import { createBridge } from "../bridge";
import { createFakeHost, installStorage } from "../../../tests/unit/fakeHost";
import { createLocalStore } from "./store";

const T0 = Date.parse("2026-03-01T10:00:00.000Z");
const JOUR = 86_400_000;

async function pret() {
  installStorage({ "tressin.vaultRoot": "/v" });
  const host = createFakeHost();
  let now = T0;
  const store = createLocalStore({ bridge: createBridge(host.invoke), cible: new EventTarget(), maintenant: () => now });
  await store.initLocalDB();
  host.clear();
  return { host, store, avancer: (ms: number) => (now += ms) };
}

afterEach(() => {
  vi.restoreAllMocks();
  delete (globalThis as any).localStorage;
});

describe("writeRow", () => {
  it("creates a new row from the defaults, cut to the catalogue columns", async () => {
    const { store } = await pret();
    await store.writeRow("chapters", "ch1", { name: "Cœur", hors_catalogue: 1, updated_at: "1999-01-01T00:00:00.000Z" });
    expect(store.localDB.getSync("chapters", "ch1")).toEqual({
      id: "ch1",
      subject_id: null,
      name: "Cœur",
      position: 0,
      status: "in_progress",
      created_at: "2026-03-01T10:00:00.000Z",
      updated_at: "2026-03-01T10:00:00.000Z",
      deleted_at: null,
    });
  });

  it("changes one field of an existing row and keeps the others, its created_at and older columns out", async () => {
    const { store, avancer } = await pret();
    await store.localDB.put("subjects", {
      id: "s1", semester_id: "se1", name: "Anat", color: "#f00", position: 4,
      updated_at: "2026-02-01T00:00:00.000Z", deleted_at: "2026-02-02T00:00:00.000Z", row_version: 7, vieille: "x",
    });
    avancer(5);
    await store.writeRow("subjects", "s1", { name: "Anatomie", color: undefined });
    expect(store.localDB.getSync("subjects", "s1")).toEqual({
      id: "s1", semester_id: "se1", name: "Anatomie", color: null, position: 4,
      updated_at: "2026-03-01T10:00:00.005Z", deleted_at: null,
    });
    await store.localDB.put("chapters", { id: "c1", name: "a", created_at: null });
    await store.writeRow("chapters", "c1", { position: 2 });
    expect(store.localDB.getSync("chapters", "c1")!.created_at).toBeNull();
  });

  it("gives every new row its own default lists", async () => {
    const { store } = await pret();
    await store.writeRow("qcm_answers", "a1", {});
    await store.writeRow("qcm_answers", "a2", {});
    const [a1, a2] = store.localDB.getAllSync("qcm_answers");
    expect(a1.options).toEqual([]);
    expect(a1.options).not.toBe(a2.options);
  });

  it("refuses a table outside the catalogue", async () => {
    const { store } = await pret();
    await expect(store.writeRow("fantome", "x", {})).rejects.toThrow("table sync inconnue: fantome");
  });
});

describe("notes and their cards", () => {
  it("refuses a deck that is gone, and creates one new card per template index", async () => {
    const { store } = await pret();
    await expect(store.upsertFlashNote("n1", "d1", "basic", {})).rejects.toThrow(
      "Ce deck n'existe plus. Choisis un autre deck avant d'enregistrer.",
    );
    await store.writeRow("decks", "d1", { name: "Cardio" });
    await store.upsertFlashNote("n1", "d1", "basic_reversed", { front: "Q", back: "R" });
    expect(store.localDB.getSync("notes", "n1")).toMatchObject({
      deck_id: "d1", type: "basic_reversed", source_document_id: null, ai_generated: false,
    });
    const cartes = store.localDB.getAllSync("cards");
    expect(cartes.map((c) => [c.note_id, c.template_index, c.state, c.reps, c.suspended])).toEqual([
      ["n1", 0, "new", 0, false],
      ["n1", 1, "new", 0, false],
    ]);
    // Saving the same note again leaves its cards alone.
    await store.upsertFlashNote("n1", "d1", "basic_reversed", { front: "Q2", back: "R" }, "doc1");
    expect(store.localDB.getAllSync("cards")).toHaveLength(2);
    expect(store.localDB.getSync("notes", "n1")!.source_document_id).toBe("doc1");
  });

  it("keeps the scheduling of cards whose index stays and deletes those whose index goes", async () => {
    const { store } = await pret();
    await store.writeRow("decks", "d1", {});
    await store.upsertFlashNote("n1", "d1", "cloze", { text: "{{c1::a}} {{c2::b}}" });
    const [c0, c1] = store.localDB.getAllSync("cards");
    await store.writeRow("cards", String(c0.id), { state: "review", reps: 5 });
    await store.updateFlashNoteFields("n1", { text: "{{c1::a}} b" });
    expect(store.localDB.getSync("cards", String(c1.id))).toBeUndefined();
    expect(store.localDB.getSync("cards", String(c0.id))).toMatchObject({ state: "review", reps: 5 });
    await store.updateFlashNoteFields("n1", { text: "{{c1::a}} {{c2::b}} {{c3::c}}" });
    expect(store.localDB.getAllSync("cards").map((c) => c.template_index)).toEqual([0, 1, 2]);
    await expect(store.updateFlashNoteFields("absente", {})).rejects.toThrow("Note introuvable.");
  });

  it("deletes a note with all its cards and records it with its deck", async () => {
    const { store } = await pret();
    await store.writeRow("decks", "d1", {});
    await store.upsertFlashNote("n1", "d1", "basic_reversed", {});
    await store.upsertFlashNote("n2", "d1", "basic", {});
    await store.removeFlashNote("n1");
    expect(store.localDB.getAllSync("notes").map((n) => n.id)).toEqual(["n2"]);
    expect(store.localDB.getAllSync("cards").map((c) => c.note_id)).toEqual(["n2"]);
    expect(await store.lireSuppressions()).toEqual({ n1: { t: "notes", at: "2026-03-01T10:00:00.000Z", deck: "d1" } });
  });
});

describe("cascades", () => {
  it("deletes a deck, its notes and their cards, records three entries, and leaves its settings and logs", async () => {
    const { store } = await pret();
    await store.writeRow("decks", "d1", {});
    await store.writeRow("decks", "d2", {});
    await store.upsertFlashNote("n1", "d1", "basic", {});
    await store.upsertFlashNote("n2", "d1", "basic_reversed", {});
    await store.upsertFlashNote("n3", "d2", "basic", {});
    await store.writeRow("study_config", "sc", { deck_id: "d1" });
    await store.writeRow("review_logs", "rl", { card_id: String(store.localDB.getAllSync("cards")[0].id) });
    await store.removeDeckCascade("d1");
    expect(store.localDB.getAllSync("decks").map((d) => d.id)).toEqual(["d2"]);
    expect(store.localDB.getAllSync("notes").map((n) => n.id)).toEqual(["n3"]);
    expect(store.localDB.getAllSync("cards").map((c) => c.note_id)).toEqual(["n3"]);
    expect(store.localDB.getSync("study_config", "sc")).toBeDefined();
    expect(store.localDB.getSync("review_logs", "rl")).toBeDefined();
    const journal = await store.lireSuppressions();
    expect(journal).toEqual({
      d1: { t: "decks", at: "2026-03-01T10:00:00.000Z" },
      n1: { t: "notes", at: "2026-03-01T10:00:00.000Z", deck: "d1" },
      n2: { t: "notes", at: "2026-03-01T10:00:00.000Z", deck: "d1" },
    });
  });

  it("deletes a subject's chapters before the subject and detaches what pointed at them", async () => {
    const { store, host } = await pret();
    await store.writeRow("subjects", "s1", { semester_id: "se1" });
    await store.writeRow("subjects", "s2", { semester_id: "se1" });
    await store.writeRow("chapters", "c1", { subject_id: "s1" });
    await store.writeRow("chapters", "c2", { subject_id: "s1" });
    await store.writeRow("chapters", "c3", { subject_id: "s2" });
    await store.writeRow("documents", "doc1", { subject_id: "s1", chapter_id: "c1" });
    await store.writeRow("documents", "doc2", { subject_id: "s2", chapter_id: "c3" });
    await store.writeRow("decks", "k1", { subject_id: "s2", chapter_id: "c2" });
    await store.writeRow("exams", "e1", { subject_id: "s1" });
    await store.writeRow("calendar_events", "ev1", { subject_id: "s1" });
    await store.writeRow("doc_groups", "g1", { chapter_id: "c1" });
    await store.flushLocalWrites();
    host.clear();

    await store.removeTreeCascade("subjects", "s1");
    await store.flushLocalWrites();
    const deletes = host.batches().flat().filter((s) => s.sql.startsWith("DELETE")).map((s) => s.params[0]);
    expect(deletes).toEqual(["c1", "c2", "s1"]);
    expect(store.localDB.getSync("documents", "doc1")).toMatchObject({ subject_id: null, chapter_id: null });
    expect(store.localDB.getSync("documents", "doc2")).toMatchObject({ subject_id: "s2", chapter_id: "c3" });
    expect(store.localDB.getSync("decks", "k1")).toMatchObject({ subject_id: "s2", chapter_id: null });
    expect(store.localDB.getSync("exams", "e1")!.subject_id).toBeNull();
    expect(store.localDB.getSync("calendar_events", "ev1")!.subject_id).toBeNull();
    expect(store.localDB.getSync("doc_groups", "g1")!.chapter_id).toBe("c1");
    expect(host.batches()).toHaveLength(1);
  });

  it("deletes a year bottom-up through its live semesters, subjects and chapters", async () => {
    const { store, host } = await pret();
    await store.writeRow("academic_years", "y1", {});
    await store.writeRow("semesters", "se1", { year_id: "y1" });
    await store.localDB.put("semesters", { id: "se-mort", year_id: "y1", deleted_at: "2025-01-01T00:00:00.000Z" });
    await store.writeRow("subjects", "s1", { semester_id: "se1" });
    await store.writeRow("chapters", "c1", { subject_id: "s1" });
    await store.flushLocalWrites();
    host.clear();
    await store.removeTreeCascade("academic_years", "y1");
    await store.flushLocalWrites();
    expect(host.batches().flat().map((s) => s.params[0])).toEqual(["c1", "s1", "se1", "y1"]);
    expect(store.localDB.getSync("semesters", "se-mort")).toBeDefined();
  });
});

describe("deletions journal", () => {
  it("drops entries older than 400 days when it is written, and keeps times it cannot read", async () => {
    const { store } = await pret();
    await store.localDB.setMeta("suppressions", {
      vieux: { t: "decks", at: new Date(T0 - 401 * JOUR).toISOString() },
      recent: { t: "decks", at: new Date(T0 - 399 * JOUR).toISOString() },
      illisible: { t: "notes", at: "hier" },
    });
    store.noterSuppression("j_suivis", "j1");
    expect(Object.keys(await store.lireSuppressions()).sort()).toEqual(["illisible", "j1", "recent"]);
  });

  it("forgets ids, and writes only when one was there", async () => {
    const { store, host } = await pret();
    store.noterSuppression("decks", "d1");
    store.noterSuppression("decks", "d2");
    await store.lireSuppressions();
    host.clear();
    await store.oublierSuppressions(["inconnu"]);
    expect(host.of("db_exec")).toEqual([]);
    await store.oublierSuppressions(["d1", "inconnu"]);
    expect(Object.keys(await store.lireSuppressions())).toEqual(["d2"]);
  });

  it("logs a failed write without retrying its entries, and goes on with the next", async () => {
    const { store } = await pret();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const setMeta = store.localDB.setMeta;
    store.localDB.setMeta = async () => {
      throw "disk I/O error";
    };
    store.noterSuppression("decks", "perdu");
    await store.lireSuppressions().catch(() => undefined);
    expect(warn).toHaveBeenCalledWith("[suppressions] journal non écrit", "disk I/O error");
    store.localDB.setMeta = setMeta;
    store.noterSuppression("decks", "garde");
    expect(Object.keys(await store.lireSuppressions())).toEqual(["garde"]);
  });
});
