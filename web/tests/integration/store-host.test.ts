// The store against the real host, through the stdio harness: schema
// creation and extension on a real SQLite database, writes read back by a
// fresh load, and a failing batch.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { createBridge, type Bridge } from "../../src/lib/bridge";
import { createSqliteBackend, rowFromSql, upsertStatement } from "../../src/lib/localdb/backend";
import { SYNC_TABLE_NAMES } from "../../src/lib/localdb/catalogue";
import { createLocalStore } from "../../src/lib/localdb/store";
import { installStorage } from "../unit/fakeHost";
import { localEvents, startHarness, type Harness } from "../support/harness";

let harness: Harness;
let bridge: Bridge;

function recording(b: Bridge) {
  const sql: string[] = [];
  const rec: Bridge = {
    ...b,
    dbExec: (s, p) => (sql.push(s), b.dbExec(s, p)),
    dbQuery: (s, p) => (sql.push(s), b.dbQuery(s, p)),
  };
  return { bridge: rec, sql };
}

async function ouvrir(nom: string): Promise<string> {
  const root = harness.folder(nom);
  await bridge.openVault(root);
  return root;
}

function fenetre(root: string) {
  installStorage({ "tressin.vaultRoot": root });
  return createLocalStore({ bridge, canal: localEvents(), cible: new EventTarget() });
}

// The test command builds the harness first: a missing one fails here.
describe("store against the host", () => {
  beforeAll(() => {
    harness = startHarness();
    bridge = createBridge(harness.invoke);
  });
  afterAll(async () => {
    await harness?.close();
    delete (globalThis as any).localStorage;
  });

  it("creates the 29 tables and _meta on an empty vault, and a second open alters nothing", async () => {
    await ouvrir("vide");
    const a = recording(bridge);
    await createSqliteBackend(a.bridge).open();
    const tables = await bridge.dbQuery<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    expect(tables.map((t) => t.name)).toEqual([...SYNC_TABLE_NAMES, "_meta"].sort());
    const schema = await bridge.dbQuery("SELECT name, sql FROM sqlite_master ORDER BY name");

    const b = recording(bridge);
    await createSqliteBackend(b.bridge).open();
    expect(b.sql.filter((s) => s.startsWith("ALTER"))).toEqual([]);
    expect(await bridge.dbQuery("SELECT name, sql FROM sqlite_master ORDER BY name")).toEqual(schema);
  });

  it("adds the missing columns of an older table and keeps the rows and columns it had", async () => {
    await ouvrir("ancienne");
    await bridge.dbExec('CREATE TABLE "decks" ("id" TEXT PRIMARY KEY, "name", "updated_at", "ancien_champ")');
    await bridge.dbExec(`INSERT INTO "decks" VALUES ('d1', 'Cardio', '2025-01-01T00:00:00.000Z', 'gardé')`);
    const r = recording(bridge);
    const backend = createSqliteBackend(r.bridge);
    await backend.open();
    expect(r.sql.filter((s) => s.startsWith('ALTER TABLE "decks"'))).toEqual(
      ["chapter_id", "subject_id", "badge", "badge_couleur", "is_dynamic", "filter", "position", "created_at", "deleted_at", "row_version"]
        .map((c) => `ALTER TABLE "decks" ADD COLUMN "${c}"`),
    );
    const data = await backend.loadAll();
    expect(data.decks).toEqual([
      expect.objectContaining({ id: "d1", name: "Cardio", ancien_champ: "gardé", is_dynamic: null, position: null }),
    ]);
  });

  it("loads large tables in pages exactly as one plain read gives them, a row added meanwhile included", async () => {
    await ouvrir("pages");
    await createSqliteBackend(bridge).open();
    const logs = Array.from({ length: 500 }, (_, i) => upsertStatement("review_logs", { id: `r${i}`, rating: (i % 4) + 1 }));
    await bridge.dbBatch(logs);
    // Gaps in the row numbers, rows rewritten in place, one far away.
    await bridge.dbExec(`DELETE FROM "review_logs" WHERE CAST(substr("id", 2) AS INTEGER) BETWEEN 100 AND 249`);
    await bridge.dbExec(`DELETE FROM "review_logs" WHERE CAST(substr("id", 2) AS INTEGER) % 7 = 0`);
    await bridge.dbBatch([upsertStatement("review_logs", { id: "r500", rating: 4 })]);
    await bridge.dbExec(`INSERT INTO "review_logs" (rowid, "id", "rating") VALUES (9000000, 'loin', 1)`);
    // A table whose column took the name "rowid"; one without row numbers.
    await bridge.dbExec(`ALTER TABLE "decks" ADD COLUMN "rowid"`);
    await bridge.dbBatch(Array.from({ length: 120 }, (_, i) => upsertStatement("decks", { id: `d${i}`, name: `D${i}` })));
    await bridge.dbExec(`UPDATE "decks" SET "rowid" = 1000 - CAST(substr("id", 2) AS INTEGER)`);
    await bridge.dbExec('DROP TABLE "exams"');
    await bridge.dbExec('CREATE TABLE "exams" ("id" TEXT PRIMARY KEY, "title") WITHOUT ROWID');
    await bridge.dbBatch(Array.from({ length: 120 }, (_, i) => ({ sql: 'INSERT INTO "exams" VALUES (?, ?)', params: [`e${i}`, `E${i}`] })));

    const attendu: Record<string, unknown[]> = {};
    const backend = createSqliteBackend(bridge, { lignesParPage: 30 });
    await backend.open();
    for (const t of ["review_logs", "decks", "exams"]) {
      attendu[t] = (await bridge.dbQuery(`SELECT * FROM "${t}"`)).map((r) => rowFromSql(t, r));
    }
    let ajoute = false;
    const pages: string[] = [];
    // The pages are asked for either way: as rows, or as the host's text.
    const suivre =
      <F extends (sql: string, params?: unknown[]) => Promise<unknown>>(lire: F) =>
      (sql: string, params?: unknown[]) => {
        const r = lire(sql, params);
        if (sql.startsWith('SELECT * FROM "review_logs" WHERE')) {
          pages.push(sql);
          // Written by another window after the first page was asked for.
          if (!ajoute) {
            ajoute = true;
            void bridge.dbBatch([upsertStatement("review_logs", { id: "tard", rating: 2 })]);
          }
        }
        return r;
      };
    const suivi: Bridge = {
      ...bridge,
      dbQuery: suivre(bridge.dbQuery) as Bridge["dbQuery"],
      dbQueryDifferee: suivre(bridge.dbQueryDifferee) as Bridge["dbQueryDifferee"],
    };
    const charge = await createSqliteBackend(suivi, { lignesParPage: 30 }).loadAll();
    expect(pages.length).toBeGreaterThan(5);
    expect(charge.review_logs).toEqual([...attendu.review_logs, expect.objectContaining({ id: "tard", rating: 2 })]);
    expect(charge.decks).toEqual(attendu.decks);
    expect(charge.exams).toEqual(attendu.exams);
  }, 20_000);

  it("reads back after a fresh load what a window wrote", async () => {
    const root = await ouvrir("relu");
    const a = fenetre(root);
    expect(await a.initLocalDB()).toEqual({ status: "ready", backend: "sqlite" });
    await a.writeRow("decks", "d1", { name: "Néphro", filter: { tags: ["rein"] } });
    await a.upsertFlashNote("n1", "d1", "cloze", { text: "{{c1::urée}} et {{c2::créatinine}} 🧪" });
    await a.writeRow("doc_annotations", "an1", { geometry: [{ x: 0.5, y: 1 }], body: null });
    await a.writeRow("calendar_events", "ev1", { title: "Partiel", is_exam: true });
    await a.writeRow("exams", "e1", { title: "à supprimer" });
    await a.removeRow("exams", "e1");
    await a.withBulkWrites(async () => {
      for (let i = 0; i < 1201; i++) await a.writeRow("review_logs", `r${i}`, { rating: (i % 4) + 1 });
    });
    await a.localDB.setMeta("deckDirs", { d1: "Decks/Néphro" });
    await a.flushLocalWrites();
    expect(a.localWriteError()).toBeNull();

    const b = fenetre(root);
    expect(await b.initLocalDB()).toMatchObject({ status: "ready" });
    for (const t of ["decks", "notes", "cards", "doc_annotations", "calendar_events", "exams", "review_logs"]) {
      expect(b.localDB.getAllSync(t)).toEqual(a.localDB.getAllSync(t).map((r) => ({ ...r, row_version: null })));
    }
    expect(b.localDB.getAllSync("cards")).toHaveLength(2);
    expect(b.localDB.getSync("calendar_events", "ev1")).toMatchObject({ is_exam: true, all_day: false });
    expect(b.localDB.getAllSync("review_logs")).toHaveLength(1201);
    expect(await b.localDB.getMeta("deckDirs")).toEqual({ d1: "Decks/Néphro" });
  });

  it("keeps a failed batch out of the database, records its error, and goes on", async () => {
    const root = await ouvrir("echec");
    const a = fenetre(root);
    await a.initLocalDB();
    await bridge.dbExec('DROP TABLE "exams"');
    vi.spyOn(console, "error").mockImplementation(() => {});
    await a.writeRow("exams", "e1", { title: "perdu" });
    await a.writeRow("decks", "d1", { name: "écrit" });
    await a.flushLocalWrites();
    expect(a.localWriteError()).toMatch(/^no such table: exams — SQL: INSERT INTO "exams"/);
    expect(await bridge.dbQuery('SELECT "id", "name" FROM "decks"')).toEqual([{ id: "d1", name: "écrit" }]);
    vi.restoreAllMocks();
  });

  it("needs a vault on a machine that never had one", async () => {
    const neuf = startHarness();
    try {
      installStorage({});
      const s = createLocalStore({ bridge: createBridge(neuf.invoke), cible: new EventTarget() });
      expect(await s.initLocalDB()).toEqual({ status: "needs-vault" });
    } finally {
      await neuf.close();
    }
  });

  it("runs the window's own store through the page's host global", async () => {
    const root = await ouvrir("fenetre");
    const page = Object.assign(new EventTarget(), { __VEROLUNE__: { invoke: harness.invoke, ...localEvents() } });
    (globalThis as any).window = page;
    installStorage({ "tressin.vaultRoot": root });
    try {
      const app = await import("../../src/lib/localdb");
      let changes = 0;
      page.addEventListener("verolune:change", () => changes++);
      expect(await app.initLocalDB()).toEqual({ status: "ready", backend: "sqlite" });
      await app.writeRow("academic_years", "y1", { label: "DFGSM2" });
      expect(changes).toBe(1);
      await app.flushLocalWrites();
      expect(await bridge.dbQuery('SELECT "label" FROM "academic_years"')).toEqual([{ label: "DFGSM2" }]);
    } finally {
      delete (globalThis as any).window;
    }
  });
});
