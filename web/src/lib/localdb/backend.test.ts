import { describe, expect, it, vi } from "vitest";
import { createBridge } from "../bridge";
import { createFakeDb, createFakeHost } from "../../../tests/unit/fakeHost";
import { createSqliteBackend, instructionsDuLot, lignesDuTexte, sqlColumns, upsertStatement, type LignesDifferees, type LocalWriteOp } from "./backend";
import { SYNC_TABLES, SYNC_TABLE_BY_NAME } from "./catalogue";

function backendSur(host = createFakeHost()) {
  return { host, backend: createSqliteBackend(createBridge(host.invoke)) };
}

const sqlOf = (host: ReturnType<typeof createFakeHost>) => host.calls.map((c) => String(c.args.sql));

describe("schema", () => {
  it("creates the 29 tables and _meta on an empty database, and alters nothing the second time", async () => {
    const { host, backend } = backendSur();
    await backend.open();
    const creations = sqlOf(host).filter((s) => s.startsWith("CREATE TABLE IF NOT EXISTS"));
    expect(creations).toHaveLength(30);
    expect(creations[0]).toBe(
      'CREATE TABLE IF NOT EXISTS "academic_years" ("id" TEXT PRIMARY KEY, "label", "start_date", "end_date", "position", "created_at", "updated_at", "deleted_at", "row_version")',
    );
    expect(creations[29]).toBe('CREATE TABLE IF NOT EXISTS "_meta" ("k" TEXT PRIMARY KEY, "v" TEXT)');
    expect(host.of("db_query")).toHaveLength(29);
    expect(sqlOf(host).filter((s) => s.startsWith("ALTER"))).toEqual([]);
    expect([...host.db.tables.keys()]).toEqual([...SYNC_TABLES.map((t) => t.table), "_meta"]);

    host.clear();
    await backend.open();
    expect(host.calls).toEqual([]);

    const second = createSqliteBackend(createBridge(host.invoke));
    await second.open();
    expect(host.calls).toHaveLength(59);
    expect(sqlOf(host).filter((s) => s.startsWith("ALTER"))).toEqual([]);
  });

  it("adds exactly the missing columns, in column order, and keeps columns the catalogue dropped", async () => {
    const db = createFakeDb();
    db.tables.set("cards", {
      cols: ["id", "note_id", "template_index", "state", "due", "stability", "difficulty", "elapsed_days",
        "scheduled_days", "reps", "lapses", "last_review", "suspended", "created_at", "updated_at", "deleted_at",
        "ancienne"],
      rows: new Map([["c1", { id: "c1", note_id: "n1", suspended: 1, ancienne: "gardée" }]]),
    });
    const { host, backend } = backendSur(createFakeHost({ db }));
    await backend.open();
    expect(sqlOf(host).filter((s) => s.startsWith("ALTER"))).toEqual([
      'ALTER TABLE "cards" ADD COLUMN "is_leech"',
      'ALTER TABLE "cards" ADD COLUMN "row_version"',
    ]);
    const data = await backend.loadAll();
    expect(data.cards[0]).toMatchObject({ id: "c1", suspended: true, is_leech: null, ancienne: "gardée" });
  });

  it("reads no table's columns before every table exists, even when the creations answer late", async () => {
    const host = createFakeHost();
    const lente = async (cmd: string, args?: Record<string, unknown>) => {
      if (cmd === "db_exec") await new Promise((r) => setTimeout(r, 1));
      return host.invoke(cmd, args);
    };
    await createSqliteBackend(createBridge(lente)).open();
    expect(sqlOf(host).filter((s) => s.startsWith("ALTER"))).toEqual([]);
    expect(host.db.tables.get("review_logs")?.cols).toEqual(sqlColumns("review_logs"));
  });

  it("starts again from the first table after a failed open", async () => {
    let echoue = true;
    const host = createFakeHost({
      commands: {},
    });
    const invoke = async (cmd: string, args?: Record<string, unknown>) => {
      if (echoue && String(args?.sql).includes('"notes"') && String(args?.sql).startsWith("PRAGMA")) {
        echoue = false;
        throw "disk I/O error";
      }
      return host.invoke(cmd, args);
    };
    const backend = createSqliteBackend(createBridge(invoke));
    await expect(backend.open()).rejects.toBe("disk I/O error");
    host.clear();
    await backend.open();
    expect(String(host.calls[0].args.sql)).toContain('"academic_years"');
  });
});

describe("writes", () => {
  const put = (table: string, id: string, extra: Record<string, unknown> = {}): LocalWriteOp => ({ kind: "put", table, row: { id, ...extra } });

  it("groups a table's consecutive puts into one statement of many rows, keeps each table's order, and lands what one statement per row would", async () => {
    const ops: LocalWriteOp[] = [
      put("notes", "n1", { type: "basic", fields: { front: "Q1" } }),
      put("cards", "c1", { note_id: "n1", state: "new" }),
      put("notes", "n2", { type: "cloze", fields: { text: "{{c1::x}}" } }),
      put("cards", "c2", { note_id: "n2" }),
      { kind: "delete", table: "cards", id: "c1" },
      put("cards", "c1", { note_id: "n1", state: "review" }),
      put("notes", "n1", { type: "basic", fields: { front: "Q1 bis" } }),
    ];
    const stmts = instructionsDuLot(ops);
    const lignes = (sql: string) => (sql.match(/\(\?/g) ?? []).length;
    expect(stmts.map((st) => [st.sql.slice(0, 6), st.sql.match(/"(\w+)"/)![1], lignes(st.sql), st.params!.length])).toEqual([
      ["INSERT", "notes", 3, 3 * sqlColumns("notes").length],
      ["INSERT", "cards", 2, 2 * sqlColumns("cards").length],
      ["DELETE", "cards", 0, 1],
      ["INSERT", "cards", 1, sqlColumns("cards").length],
    ]);
    // A lone row keeps the one-row statement, and many rows keep its conflict clause.
    expect(stmts[3].sql).toBe(upsertStatement("cards", {}).sql);
    expect(stmts[0].sql.endsWith(upsertStatement("notes", {}).sql.split("\n")[1])).toBe(true);

    const groupe = backendSur();
    const unParUn = backendSur();
    await groupe.backend.open();
    await unParUn.backend.open();
    await groupe.backend.write(ops);
    for (const op of ops) await unParUn.backend.write([op]);
    for (const t of ["notes", "cards"]) expect(groupe.host.db.tables.get(t)!.rows).toEqual(unParUn.host.db.tables.get(t)!.rows);
    expect(groupe.host.db.tables.get("notes")!.rows.get("n1")).toMatchObject({ fields: '{"front":"Q1 bis"}' });
    expect(groupe.host.db.tables.get("cards")!.rows.get("c1")).toMatchObject({ state: "review" });
  });

  it("starts a new statement at SQLite's bound of 32,766 parameters", () => {
    const cols = sqlColumns("review_logs").length;
    const max = Math.floor(32_766 / cols);
    const stmts = instructionsDuLot(Array.from({ length: max + 1 }, (_, i) => put("review_logs", `r${i}`)));
    expect(stmts.map((st) => st.params!.length)).toEqual([max * cols, cols]);
    expect(stmts[1].params![0]).toBe(`r${max}`);
  });

  it("sends three operations as one db_batch of three statements in order", async () => {
    const { host, backend } = backendSur();
    await backend.open();
    host.clear();
    await backend.write([
      { kind: "put", table: "notes", row: { id: "n1", deck_id: "d1", type: "basic", fields: { front: "Q" }, ai_generated: true } },
      { kind: "delete", table: "cards", id: "c9", vu: "2026-01-01T00:00:00.000Z" },
      { kind: "put", table: "decks", row: { id: "d1", name: "Cardio", filter: null } },
    ]);
    expect(host.calls.map((c) => c.cmd)).toEqual(["db_batch"]);
    const [stmts] = host.batches();
    expect(stmts.map((s) => s.sql.split(" (")[0].split(" WHERE")[0])).toEqual([
      'INSERT INTO "notes"',
      'DELETE FROM "cards"',
      'INSERT INTO "decks"',
    ]);
    expect(stmts[0].params).toEqual(["n1", "d1", "basic", '{"front":"Q"}', null, null, null, true, null, null, null, null]);
    expect(stmts[1]).toEqual({ sql: 'DELETE FROM "cards" WHERE "id" = ?', params: ["c9"] });
    expect(host.db.tables.get("notes")!.rows.get("n1")).toMatchObject({ fields: '{"front":"Q"}', ai_generated: 1 });
  });

  it("writes an upsert that overwrites every listed column on conflict", () => {
    const s = upsertStatement("exams", { id: "e1", title: "Partiel", extra: 1 });
    expect(s.sql).toBe(
      'INSERT INTO "exams" ("id", "subject_id", "title", "exam_date", "created_at", "updated_at", "deleted_at", "row_version") VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n' +
        '      ON CONFLICT("id") DO UPDATE SET "subject_id" = excluded."subject_id", "title" = excluded."title", "exam_date" = excluded."exam_date", "created_at" = excluded."created_at", "updated_at" = excluded."updated_at", "deleted_at" = excluded."deleted_at", "row_version" = excluded."row_version"',
    );
    expect(s.params).toEqual(["e1", null, "Partiel", null, null, null, null, null]);
  });

  it("refuses a table outside the catalogue before sending anything", async () => {
    const { host, backend } = backendSur();
    await expect(
      backend.write([
        { kind: "put", table: "cards", row: { id: "c1" } },
        { kind: "put", table: "fantome", row: { id: "x" } },
      ]),
    ).rejects.toThrow("table sync inconnue : fantome");
    await expect(backend.write([{ kind: "delete", table: "fantome", id: "x" }])).rejects.toThrow(
      "table sync inconnue : fantome",
    );
    expect(host.calls).toEqual([]);
    await backend.write([]);
    expect(host.calls).toEqual([]);
  });
});

describe("load", () => {
  async function remplie(n: number) {
    const host = createFakeHost();
    const seed = createSqliteBackend(createBridge(host.invoke));
    await seed.open();
    await seed.write(Array.from({ length: n }, (_, i) => ({ kind: "put" as const, table: "review_logs", row: { id: `r${i}`, rating: 3 } })));
    host.clear();
    return host;
  }

  it("reads a large table in ranges of row numbers, the last one open, and every row once in order", async () => {
    const host = await remplie(5);
    const backend = createSqliteBackend(createBridge(host.invoke), { lignesParPage: 2 });
    const data = await backend.loadAll();
    expect(data.review_logs.map((r) => r.id)).toEqual(["r0", "r1", "r2", "r3", "r4"]);
    const pages = host.of("db_query").filter((c) => String(c.args.sql).startsWith('SELECT * FROM "review_logs"'));
    expect(pages.map((c) => [c.args.sql, c.args.params])).toEqual([
      ['SELECT * FROM "review_logs" WHERE rowid >= ? AND rowid < ? ORDER BY rowid', [1, 3]],
      ['SELECT * FROM "review_logs" WHERE rowid >= ? AND rowid < ? ORDER BY rowid', [3, 5]],
      ['SELECT * FROM "review_logs" WHERE rowid >= ? ORDER BY rowid', [5]],
    ]);
    // The small tables stay one plain read each, in catalogue order.
    const lectures = host.of("db_query").map((c) => String(c.args.sql)).filter((q) => q.startsWith("SELECT *"));
    expect(lectures.filter((q) => !q.includes('"review_logs"'))).toEqual(
      SYNC_TABLES.filter((t) => t.table !== "review_logs").map((t) => `SELECT * FROM "${t.table}"`),
    );
  });

  it("reads a table with a JSON column in pages half as large, each row restored once", async () => {
    const host = createFakeHost();
    const seed = createSqliteBackend(createBridge(host.invoke));
    await seed.open();
    await seed.write(Array.from({ length: 5 }, (_, i) => ({ kind: "put" as const, table: "notes", row: { id: `n${i}`, fields: { front: `F${i}` } } })));
    host.clear();
    const data = await createSqliteBackend(createBridge(host.invoke), { lignesParPage: 4 }).loadAll();
    expect(data.notes.map((r) => [r.id, r.fields])).toEqual([0, 1, 2, 3, 4].map((i) => [`n${i}`, { front: `F${i}` }]));
    const pages = host.of("db_query").filter((c) => String(c.args.sql).startsWith('SELECT * FROM "notes"'));
    expect(pages.map((c) => c.args.params)).toEqual([[1, 3], [3, 5], [5]]);
  });

  it("hands every row of every page over once, in order, restored, and leaves the rows handed over out of its answer", async () => {
    const host = await remplie(5);
    const recues: [string, unknown, unknown][] = [];
    const data = await createSqliteBackend(createBridge(host.invoke), { lignesParPage: 2 }).loadAll((t, lignes) => {
      for (const r of lignes as Record<string, unknown>[]) recues.push([t, r.id, r.deleted_at]);
    });
    expect(recues).toEqual(["r0", "r1", "r2", "r3", "r4"].map((id) => ["review_logs", id, null]));
    expect(Object.values(data).flat()).toEqual([]);
  });

  it("hands a deferred table's pages over as text, asked by the same queries, that decode to the rows a plain load gives", async () => {
    const host = createFakeHost();
    const seed = createSqliteBackend(createBridge(host.invoke));
    await seed.open();
    await seed.write(
      Array.from({ length: 5 }, (_, i) => ({
        kind: "put" as const,
        table: "notes",
        row: { id: `n${i}`, fields: { front: `F${i}` }, ai_generated: i === 2 },
      })),
    );
    const attendu = await createSqliteBackend(createBridge(host.invoke), { lignesParPage: 4 }).loadAll();
    host.clear();
    const enTexte: string[] = [];
    const invoke = (cmd: string, args?: Record<string, unknown>, o?: { differe?: boolean }) => {
      if (o?.differe) enTexte.push(String(args?.sql));
      return host.invoke(cmd, args);
    };
    const differees: LignesDifferees[] = [];
    const autres: string[] = [];
    const data = await createSqliteBackend(createBridge(invoke), { lignesParPage: 4 }).loadAll(
      (t, lignes) => void (Array.isArray(lignes) ? autres.push(t) : differees.push(lignes)),
      { differer: new Set(["notes"]) },
    );
    expect(differees.map((d) => d.table)).toEqual(["notes", "notes", "notes"]);
    expect(enTexte).toHaveLength(3);
    expect(enTexte.every((q) => q.startsWith('SELECT * FROM "notes"'))).toBe(true);
    expect(autres).not.toContain("notes");
    expect(differees.flatMap((d) => d.decoder())).toEqual(attendu.notes);
    expect(differees[0].decoder()[0]).toMatchObject({ fields: { front: "F0" }, ai_generated: false });
    expect(Object.values(data).flat()).toEqual([]);
    // Without a taker of the rows as they come, nothing is deferred.
    const entier = await createSqliteBackend(createBridge(invoke), { lignesParPage: 4 }).loadAll(undefined, { differer: new Set(["notes"]) });
    expect(entier.notes).toEqual(attendu.notes);
  });

  it.each([
    ["[1]", "pas une liste"],
    ['{"id":"x"}', "pas une liste"],
    ['[{"id":"x"}', "lignes illisibles de la table notes"],
    ["[null]", "pas une liste"],
  ])("a kept text that is not a list of rows fails with the table's name: %s", (texte, message) => {
    expect(() => lignesDuTexte(SYNC_TABLE_BY_NAME.notes, texte)).toThrow(message);
  });

  it("a kept reply the window's module reads itself is restored from its value, its text never made; its failure names the table", () => {
    const sansTexte = (value: () => unknown) =>
      Object.assign(
        (): string => {
          throw new Error("text made");
        },
        { value },
      );
    const lue = sansTexte(() => [{ id: "n1", fields: '{"front":"F"}', ai_generated: 1 }]);
    expect(lignesDuTexte(SYNC_TABLE_BY_NAME.notes, lue)).toEqual([{ id: "n1", fields: { front: "F" }, ai_generated: true }]);
    const perdue = sansTexte(() => {
      throw "database is locked";
    });
    expect(() => lignesDuTexte(SYNC_TABLE_BY_NAME.notes, perdue)).toThrow("lignes illisibles de la table notes : database is locked");
    expect(() => lignesDuTexte(SYNC_TABLE_BY_NAME.notes, sansTexte(() => ({ id: "x" })))).toThrow("pas une liste");
  });

  it("reads the tables before a large one while that one is still being counted", async () => {
    const host = await remplie(5);
    let compter!: () => void;
    const compte = new Promise<void>((fin) => (compter = fin));
    const invoke = async (cmd: string, args?: Record<string, unknown>) => {
      if (String(args?.sql).startsWith('SELECT (SELECT count(*) FROM "review_logs")')) await compte;
      return host.invoke(cmd, args);
    };
    const charge = createSqliteBackend(createBridge(invoke), { lignesParPage: 2 }).loadAll();
    const avant = SYNC_TABLES.slice(0, SYNC_TABLES.findIndex((t) => t.table === "review_logs")).map((t) => `SELECT * FROM "${t.table}"`);
    await vi.waitFor(() => {
      const lus = host.of("db_query").map((c) => String(c.args.sql));
      expect(avant.filter((q) => !lus.includes(q))).toEqual([]);
    });
    compter();
    expect((await charge).review_logs.map((r) => r.id)).toEqual(["r0", "r1", "r2", "r3", "r4"]);
  });

  it("asks for the small tables' replies without waiting for those ahead, and for a large table's pages well ahead but not without end", async () => {
    const host = await remplie(100);
    const retenues: (() => void)[] = [];
    const enAttente = { petites: 0, pages: 0 };
    const auPlus = { petites: 0, pages: 0 };
    const invoke = async (cmd: string, args?: Record<string, unknown>) => {
      const sql = String(args?.sql);
      if (!sql.startsWith("SELECT * FROM")) return host.invoke(cmd, args);
      const k = sql.includes('"review_logs"') ? "pages" : "petites";
      auPlus[k] = Math.max(auPlus[k], ++enAttente[k]);
      await new Promise<void>((fin) => retenues.push(fin));
      enAttente[k]--;
      return host.invoke(cmd, args);
    };
    const charge = createSqliteBackend(createBridge(invoke), { lignesParPage: 1 }).loadAll();
    const lacher = setInterval(() => retenues.shift()?.(), 1);
    try {
      const data = await charge;
      expect(data.review_logs.map((r) => r.id)).toEqual(Array.from({ length: 100 }, (_, i) => `r${i}`));
    } finally {
      clearInterval(lacher);
    }
    expect(auPlus.petites).toBeGreaterThan(2);
    expect(auPlus.pages).toBe(64);
  });

  it.each([
    ["the row numbers cannot be reached", () => Promise.reject("no such column: rowid")],
    ["the row numbers are beyond exact numbers", () => Promise.resolve([{ n: 5, a: 1, b: 2 ** 60 }])],
  ])("reads a large table in one piece when %s", async (_cas, stats) => {
    const host = await remplie(5);
    const invoke = (cmd: string, args?: Record<string, unknown>) =>
      String(args?.sql).startsWith("SELECT (SELECT count(*)") ? stats() : host.invoke(cmd, args);
    const data = await createSqliteBackend(createBridge(invoke), { lignesParPage: 2 }).loadAll();
    expect(data.review_logs.map((r) => r.id)).toEqual(["r0", "r1", "r2", "r3", "r4"]);
    expect(host.of("db_query").map((c) => String(c.args.sql)).filter((q) => q.startsWith('SELECT * FROM "review_logs"'))).toEqual([
      'SELECT * FROM "review_logs"',
    ]);
  });
});

describe("_meta entries", () => {
  it("round-trips values, stores a missing value as null, and reads bad text as no value", async () => {
    const { host, backend } = backendSur();
    await backend.open();
    await backend.setMeta("deckDirs", { a: ["b", 1] });
    expect(await backend.getMeta("deckDirs")).toEqual({ a: ["b", 1] });
    await backend.setMeta("vide", undefined);
    expect(host.db.tables.get("_meta")!.rows.get("vide")!.v).toBe("null");
    expect(await backend.getMeta("vide")).toBeNull();
    host.db.tables.get("_meta")!.rows.set("casse", { k: "casse", v: "{pas" });
    expect(await backend.getMeta("casse")).toBeUndefined();
    expect(await backend.getMeta("absente")).toBeUndefined();
    const set = host.of("db_exec").at(-1)!;
    expect(set.args.sql).toBe('INSERT INTO "_meta" ("k", "v") VALUES (?, ?) ON CONFLICT("k") DO UPDATE SET "v" = excluded."v"');
  });
});
