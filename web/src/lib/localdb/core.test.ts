import { afterEach, describe, expect, it, vi } from "vitest";
import { createBridge } from "../bridge";
import {
  createBus,
  createFakeDb,
  createFakeHost,
  installStorage,
  settle,
  type FakeHostOptions,
} from "../../../tests/unit/fakeHost";
import type { LocalWriteOp } from "./backend";
import { createLocalStore } from "./store";

interface Options {
  host?: FakeHostOptions;
  bus?: ReturnType<typeof createBus>;
  maintenant?: () => number;
  racine?: string | null;
}

function fenetre(o: Options = {}) {
  const host = createFakeHost(o.host);
  const cible = new EventTarget();
  let changes = 0;
  cible.addEventListener("verolune:change", () => changes++);
  const store = createLocalStore({
    bridge: createBridge(host.invoke),
    canal: o.bus?.canal(),
    cible,
    maintenant: o.maintenant,
  });
  return { host, store, changes: () => changes };
}

async function pret(o: Options = {}) {
  installStorage(o.racine === null ? {} : { "tressin.vaultRoot": o.racine ?? "/v" });
  const w = fenetre(o);
  expect(await w.store.initLocalDB()).toEqual({ status: "ready", backend: "sqlite" });
  w.host.clear();
  return w;
}

const put = (table: string, id: string, extra: Record<string, unknown> = {}): LocalWriteOp => ({
  kind: "put",
  table,
  row: { id, updated_at: "2026-03-01T10:00:00.000Z", deleted_at: null, ...extra },
});

afterEach(() => {
  vi.restoreAllMocks();
  delete (globalThis as any).localStorage;
});

describe("local writes", () => {
  it("changes memory at once and sends one db_batch per write, in order", async () => {
    const { host, store, changes } = await pret();
    const p = store.localUpsert("decks", "d1", { name: "A" });
    expect(store.localDB.getSync("decks", "d1")).toMatchObject({ id: "d1", name: "A", deleted_at: null });
    await p;
    await store.localUpsert("decks", "d2", { name: "B" });
    await store.localDelete("decks", "d1");
    expect(changes()).toBe(3);
    await store.flushLocalWrites();
    expect(host.batches().map((b) => b.map((s) => [s.sql.slice(0, 21), s.params[0]]))).toEqual([
      [['INSERT INTO "decks" (', "d1"]],
      [['INSERT INTO "decks" (', "d2"]],
      [['DELETE FROM "decks" W', "d1"]],
    ]);
    expect([...host.db.tables.get("decks")!.rows.keys()]).toEqual(["d2"]);
  });

  it("replaces the whole row and stamps strictly increasing times", async () => {
    const t = Date.parse("2026-03-01T10:00:00.000Z");
    const { store } = await pret({ maintenant: () => t });
    await store.localUpsert("cards", "c1", { state: "new", reps: 0 });
    await store.localUpsert("cards", "c1", { state: "review" });
    const c = store.localDB.getSync("cards", "c1")!;
    expect(c).toEqual({ id: "c1", state: "review", updated_at: "2026-03-01T10:00:00.001Z", deleted_at: null });
    await store.localDB.put("cards", { id: "c2", updated_at: "2030-01-01T00:00:00.000Z" });
    await store.localUpsert("cards", "c2", {});
    expect(store.localDB.getSync("cards", "c2")!.updated_at).toBe("2030-01-01T00:00:00.001Z");
  });

  it("keeps a field named __proto__ as a field, never as the row's prototype", async () => {
    const { store } = await pret();
    await store.localUpsert("decks", "d1", JSON.parse('{"name":"A","__proto__":{"pollue":true}}'));
    const d = store.localDB.getSync("decks", "d1")!;
    expect(Object.getPrototypeOf(d)).toBe(Object.prototype);
    expect(Object.keys(d)).toEqual(["name", "__proto__", "id", "updated_at", "deleted_at"]);
    expect((d as Record<string, unknown>).pollue).toBeUndefined();
  });

  it("carries the deleted row's stamp as vu, and still deletes an id it does not hold", async () => {
    const bus = createBus();
    const { store } = await pret({ bus });
    const vus: LocalWriteOp[][] = [];
    store.observerLesEcritures((ops) => vus.push(ops));
    await store.localDB.put("notes", { id: "n1", updated_at: "2026-01-02T00:00:00.000Z" });
    await store.localDB.delete("notes", "n1");
    await store.localDB.delete("notes", "absent");
    expect(vus.slice(1)).toEqual([
      [{ kind: "delete", table: "notes", id: "n1", vu: "2026-01-02T00:00:00.000Z" }],
      [{ kind: "delete", table: "notes", id: "absent" }],
    ]);
    await settle();
    expect(bus.sent.map((m) => m.payload.ops?.[0]?.kind)).toEqual(["put", "delete", "delete"]);
  });

  it("keeps going after a failed batch and remembers the error", async () => {
    const { host, store } = await pret({
      host: { failBatch: (_s, i) => (i === 0 ? "UNIQUE constraint failed — SQL: INSERT" : null) },
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await store.localUpsert("exams", "e1", { title: "raté" });
    await store.localUpsert("exams", "e2", { title: "écrit" });
    await store.flushLocalWrites();
    expect(store.localWriteError()).toBe("UNIQUE constraint failed — SQL: INSERT");
    expect(store.localDB.getSync("exams", "e1")).toBeDefined();
    expect([...host.db.tables.get("exams")!.rows.keys()]).toEqual(["e2"]);
    await store.localUpsert("exams", "e3", {});
    await store.flushLocalWrites();
    expect(store.localWriteError()).toBe("UNIQUE constraint failed — SQL: INSERT");
  });

  it("rejects or throws on a table it does not hold", async () => {
    const { store } = await pret();
    expect(() => store.localDB.getSync("fantome", "x")).toThrow("table locale inconnue : fantome");
    expect(() => store.localDB.getAllSync("fantome")).toThrow("table locale inconnue : fantome");
    await expect(store.localDB.get("fantome", "x")).rejects.toThrow("table locale inconnue : fantome");
    await expect(store.localUpsert("fantome", "x", {})).rejects.toThrow("table locale inconnue : fantome");
    await expect(store.localDelete("fantome", "x")).rejects.toThrow("table locale inconnue : fantome");
  });

  it("keeps writes made before any vault is open in memory only, with a warning", async () => {
    installStorage({});
    const { host, store } = fenetre();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store.localUpsert("decks", "d1", { name: "hors base" });
    await store.localUpsert("decks", "d2", { name: "hors base" });
    expect(store.localDB.getAllSync("decks")).toHaveLength(2);
    await store.flushLocalWrites();
    expect(host.of("db_batch")).toEqual([]);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

describe("bulk mode", () => {
  it("writes 1,201 puts as transactions of 500, 500 and 201, one reload request and no change event", async () => {
    const bus = createBus();
    const { host, store, changes } = await pret({ bus });
    const vus: number[] = [];
    store.observerLesEcritures((ops) => vus.push(ops.length));
    const r = await store.withBulkWrites(async () => {
      for (let i = 0; i < 1201; i++) await store.localUpsert("review_logs", `r${i}`, { rating: 3 });
      expect(store.isBulkWriting()).toBe(true);
      expect(host.of("db_batch")).toEqual([]);
      return "fini";
    });
    expect(r).toBe("fini");
    expect(store.isBulkWriting()).toBe(false);
    expect(host.operations().map((b) => b.length)).toEqual([500, 500, 201]);
    expect(host.operations()[2][200]).toBe("r1200");
    expect(vus).toEqual([1201]);
    expect(changes()).toBe(0);
    await settle();
    expect(bus.sent.map((m) => Object.keys(m.payload).sort().join())).toEqual(["origine,recharge"]);
    expect(host.db.tables.get("review_logs")!.rows.size).toBe(1201);
  });

  it("flushes what it buffered when the function throws, once for nested runs, then passes the error on", async () => {
    const { host, store } = await pret();
    await expect(
      store.withBulkWrites(async () => {
        await store.localUpsert("exams", "e1", {});
        await store.withBulkWrites(async () => {
          await store.localUpsert("exams", "e2", {});
        });
        expect(host.of("db_batch")).toEqual([]);
        throw new Error("import cassé");
      }),
    ).rejects.toThrow("import cassé");
    expect(host.operations().map((b) => b.length)).toEqual([2]);
  });

  it("stops the flush at a failed chunk and records the error", async () => {
    const { host, store } = await pret({ host: { failBatch: (_s, i) => (i === 1 ? "disk full" : null) } });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await store.withBulkWrites(async () => {
      for (let i = 0; i < 1200; i++) await store.localUpsert("review_logs", `r${i}`, {});
    });
    expect(host.of("db_batch")).toHaveLength(2);
    expect(host.db.tables.get("review_logs")!.rows.size).toBe(500);
    expect(store.localWriteError()).toBe("disk full");
  });

  it("rejects with a failed flush when asked, at the outermost run only, and not when the function's own error comes first", async () => {
    const { store } = await pret({ host: { failBatch: () => "disk full" } });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const ecrire = () => store.localUpsert("exams", "e1", {});
    await expect(store.withBulkWrites(ecrire, { echecSignale: true })).rejects.toThrow("disk full");
    await expect(store.withBulkWrites(() => store.withBulkWrites(ecrire, { echecSignale: true }))).resolves.toBeUndefined();
    await expect(
      store.withBulkWrites(async () => {
        await ecrire();
        throw new Error("import cassé");
      }, { echecSignale: true }),
    ).rejects.toThrow("import cassé");
  });

  it("forgets the rows a run created: out of memory, of the flush, of the journal and of a pending reload's replay", async () => {
    const bus = createBus();
    const { host, store } = await pret({ bus });
    await store.localUpsert("decks", "d0", { name: "avant" });
    await store.flushLocalWrites();
    const vus: string[] = [];
    store.observerLesEcritures((ops) => vus.push(...ops.map((o) => (o.kind === "put" ? String(o.row.id) : o.id))));
    const etat = store.localDB.etatDe;
    await store.withBulkWrites(async () => {
      await store.localUpsert("decks", "d0", { name: "pendant" });
      await store.localUpsert("decks", "d1", { name: "importé" });
      await store.localUpsert("notes", "n1", { deck_id: "d1" });
      // Another window asks for a reload while the run is buffering.
      await bus.canal().emit("verolune:pont", { recharge: true, origine: "autre" });
      const avant = etat("notes");
      store.oublierEnMasse([{ table: "decks", id: "d1" }, { table: "notes", id: "n1" }, { table: "pas_une_table", id: "x" }]);
      expect(etat("notes")).not.toBe(avant);
    });
    await store.flushLocalWrites();
    await settle();
    expect(store.localDB.getSync("decks", "d1")).toBeUndefined();
    expect(store.localDB.getSync("notes", "n1")).toBeUndefined();
    expect(store.localDB.getSync("decks", "d0")!.name).toBe("pendant");
    expect([...host.db.tables.get("decks")!.rows.keys()]).toEqual(["d0"]);
    expect(host.db.tables.get("notes")?.rows.size ?? 0).toBe(0);
    expect(vus).toEqual(["d0"]);
  });
});

describe("remote apply", () => {
  it.each([
    [200, "ops"],
    [201, "recharge"],
  ])("of %i operations tells the other windows with %s, raises one change and skips the observer", async (n, attendu) => {
    const bus = createBus();
    const { host, store, changes } = await pret({ bus });
    const obs = vi.fn();
    store.observerLesEcritures(obs);
    const ops = Array.from({ length: n }, (_, i) => put("cards", `c${i}`));
    await store.appliquerDistant([...ops, put("pas_une_table", "x")]);
    expect(store.localDB.getSync("cards", "c0")!.updated_at).toBe("2026-03-01T10:00:00.000Z");
    expect(host.operations().map((b) => b.length)).toEqual([n]);
    expect(changes()).toBe(1);
    expect(obs).not.toHaveBeenCalled();
    await settle();
    expect(bus.sent).toHaveLength(1);
    expect(Object.keys(bus.sent[0].payload)).toContain(attendu);
    if (attendu === "ops") expect(bus.sent[0].payload.ops).toHaveLength(200);
  });

  it("waits for the writes queued before it, so an older row never lands after a newer one", async () => {
    const { host, store } = await pret();
    await store.localUpsert("decks", "d1", { name: "local" });
    const p = store.appliquerDistant([put("decks", "d1", { name: "distant" })]);
    await store.localUpsert("decks", "d1", { name: "local encore" });
    await p;
    await store.flushLocalWrites();
    expect(host.batches().map((b) => b[0].params[3])).toEqual(["local", "distant", "local encore"]);
    expect(host.db.tables.get("decks")!.rows.get("d1")!.name).toBe("local encore");
  });

  it("during a bulk run, supersedes on disk too the buffered local write of the same row", async () => {
    const { host, store } = await pret();
    await store.withBulkWrites(async () => {
      await store.localUpsert("decks", "d1", { name: "local" });
      await store.localUpsert("decks", "d2", { name: "local" });
      await store.appliquerDistant([put("decks", "d1", { name: "distant" })]);
    });
    expect(store.localDB.getSync("decks", "d1")!.name).toBe("distant");
    expect(host.db.tables.get("decks")!.rows.get("d1")!.name).toBe("distant");
    expect(host.db.tables.get("decks")!.rows.get("d2")!.name).toBe("local");
  });

  it("rejects when the database write fails, keeping the operations in memory", async () => {
    const { store, changes } = await pret({ host: { failBatch: () => "database is locked" } });
    await expect(store.appliquerDistant([put("exams", "e1")])).rejects.toBe("database is locked");
    expect(store.localDB.getSync("exams", "e1")).toBeDefined();
    expect(changes()).toBe(0);
    expect(store.localWriteError()).toBeNull();
  });
});

describe("windows of one device", () => {
  it("apply each other's writes to memory only and ignore their own messages", async () => {
    const bus = createBus();
    const db = createFakeDb();
    const a = await pret({ bus, host: { db } });
    const b = await pret({ bus, host: { db } });
    await a.store.localUpsert("decks", "d1", { name: "Cardio" });
    await a.store.localDelete("decks", "absent");
    await settle();
    expect(b.store.localDB.getSync("decks", "d1")).toMatchObject({ name: "Cardio" });
    expect(b.changes()).toBe(2);
    expect(b.host.calls).toEqual([]);
    expect(a.changes()).toBe(2);
    await a.store.flushLocalWrites();
    expect(a.host.of("db_batch")).toHaveLength(2);
  });

  it("reload everything on a reload request", async () => {
    const bus = createBus();
    const db = createFakeDb();
    const a = await pret({ bus, host: { db } });
    const b = await pret({ bus, host: { db } });
    await a.store.withBulkWrites(async () => {
      for (let i = 0; i < 3; i++) await a.store.localUpsert("notes", `n${i}`, { fields: { front: `Q${i}` } });
    });
    await settle();
    expect(b.store.localDB.getAllSync("notes").map((n) => n.fields)).toEqual([{ front: "Q0" }, { front: "Q1" }, { front: "Q2" }]);
    expect(b.changes()).toBe(1);
    expect(b.host.of("db_query").length).toBeGreaterThanOrEqual(29);
  });

  it("a write from another window supersedes on disk the bulk-buffered write of the same row", async () => {
    const bus = createBus();
    const db = createFakeDb();
    const a = await pret({ bus, host: { db } });
    const b = await pret({ bus, host: { db } });
    await a.store.withBulkWrites(async () => {
      await a.store.localUpsert("decks", "d1", { name: "import" });
      await a.store.localUpsert("decks", "d2", { name: "import" });
      await b.store.localUpsert("decks", "d1", { name: "autre fenêtre" });
      await settle();
    });
    await settle();
    const disque = db.tables.get("decks")!.rows;
    expect(a.store.localDB.getSync("decks", "d1")!.name).toBe("autre fenêtre");
    expect(disque.get("d1")!.name).toBe("autre fenêtre");
    expect(disque.get("d2")!.name).toBe("import");
    // The reload the bulk flush asks for leaves both windows agreeing with the disk.
    expect(b.store.localDB.getSync("decks", "d1")!.name).toBe("autre fenêtre");
  });

  it("ignore payloads that are not messages", async () => {
    const bus = createBus();
    const { store, changes } = await pret({ bus });
    const canal = bus.canal();
    for (const p of [null, 3, "x", [1], { ops: "x" }, { ops: [{ kind: "put", table: "decks", row: null }] }]) {
      await canal.emit("verolune:pont", p);
    }
    await settle();
    expect(changes()).toBe(0);
    expect(store.localDB.getAllSync("decks")).toEqual([]);
  });
});

describe("reloads and loads against later writes", () => {
  it("keep a write made while the load is on its way", async () => {
    installStorage({ "tressin.vaultRoot": "/v" });
    const db = createFakeDb();
    const w = fenetre({ host: { db } });
    const prete = w.store.initLocalDB();
    // Wait until the backend exists and its load is queued, then write.
    while (w.host.of("db_exec").length === 0) await Promise.resolve();
    await w.store.localUpsert("decks", "pendant", { name: "écrit pendant le chargement" });
    expect(await prete).toMatchObject({ status: "ready" });
    expect(w.store.localDB.getSync("decks", "pendant")).toBeDefined();
    await w.store.flushLocalWrites();
    expect(db.tables.get("decks")!.rows.has("pendant")).toBe(true);
  });

  it("keep rows written after a reload request arrived", async () => {
    const bus = createBus();
    const db = createFakeDb();
    const a = await pret({ bus, host: { db } });
    const b = await pret({ bus, host: { db } });
    b.host.clear();
    await a.store.withBulkWrites(() => a.store.localUpsert("notes", "n1", {}));
    // Write while b's reload is reading the database.
    while (b.host.of("db_query").length === 0) await Promise.resolve();
    await b.store.localUpsert("notes", "n2", {});
    await settle();
    expect(b.store.localDB.getAllSync("notes").map((n) => n.id).sort()).toEqual(["n1", "n2"]);
  });
});

describe("start", () => {
  it("reports each status and loads every row into memory", async () => {
    const db = createFakeDb();
    const seed = await pret({ host: { db } });
    await seed.store.localUpsert("decks", "d1", { name: "Cardio", is_dynamic: true, filter: { q: "x" } });
    await seed.store.flushLocalWrites();

    installStorage({ "tressin.vaultRoot": "/v" });
    const w = fenetre({ host: { db } });
    const vus: string[] = [];
    w.store.subscribeLocalDb((s) => vus.push(s.status));
    expect(w.store.localDbState()).toEqual({ status: "loading" });
    await w.store.initLocalDB();
    expect(vus).toEqual(["loading", "ready"]);
    expect(w.store.localDB.getSync("decks", "d1")).toMatchObject({ is_dynamic: true, filter: { q: "x" }, row_version: null });
    expect(w.host.calls.map((c) => c.cmd).slice(0, 2)).toEqual(["vault_open", "db_exec"]);
    expect(w.host.of("db_query").filter((c) => String(c.args.sql).startsWith("SELECT *"))).toHaveLength(29);
  });

  // A backend may hand the rows over as they come, give them in its answer,
  // or both: every row reaches memory once, whichever it does.
  type Lignes = Record<string, unknown>[];
  it.each<[string, (l: Lignes) => [Lignes, Lignes]]>([
    ["as they come only", (l) => [l, []]],
    ["as they come and again in the answer", (l) => [l, l]],
    ["in the answer only", (l) => [[], l]],
    ["the first as it comes, the others in the answer", (l) => [l.slice(0, 1), l.slice(1)]],
  ])("loads every row, rows handed over %s", async (_nom, partage) => {
    const donnees: Record<string, Record<string, unknown>[]> = {
      decks: [{ id: "d1" }, { id: "d2", name: "B" }],
      notes: [{ id: "n1", deck_id: "d1" }],
      review_logs: [{ id: "r1" }, { id: "7" }, { id: "r3", card_id: "c1" }],
    };
    const attendu = structuredClone(donnees);
    installStorage({ "tressin.vaultRoot": "/v" });
    const store = createLocalStore({
      bridge: createBridge(createFakeHost().invoke),
      cible: new EventTarget(),
      creerBackend: () => ({
        kind: "essai",
        open: async () => undefined,
        loadAll: async (recevoir) => {
          const reponse: Record<string, Lignes> = {};
          for (const [t, lignes] of Object.entries(donnees)) {
            const [fil, reste] = partage(lignes);
            if (fil.length > 0) recevoir?.(t, fil);
            reponse[t] = reste;
          }
          return reponse;
        },
        write: async () => undefined,
        getMeta: async () => undefined,
        setMeta: async () => undefined,
      }),
    });
    expect(await store.initLocalDB()).toEqual({ status: "ready", backend: "essai" });
    for (const [t, lignes] of Object.entries(attendu)) expect(store.localDB.getAllSync(t)).toEqual(lignes);
  });

  it("needs a vault when none is stored or found", async () => {
    installStorage({});
    const { store, host } = fenetre({ host: { findExisting: () => null } });
    expect(await store.initLocalDB()).toEqual({ status: "needs-vault" });
    expect(host.calls.map((c) => [c.cmd, c.args])).toEqual([["vault_find_existing", { precedent: null }]]);
  });

  it("stores the vault the host finds when nothing is stored", async () => {
    const storage = installStorage({});
    const { store } = fenetre({ host: { findExisting: () => "/trouve" } });
    expect(await store.initLocalDB()).toMatchObject({ status: "ready" });
    expect(storage.get("tressin.vaultRoot")).toBe("/trouve");
  });

  it("follows a vault whose folder moved and stores its new root", async () => {
    const storage = installStorage({ "tressin.vaultRoot": "/ancien" });
    const { store, host } = fenetre({
      host: { vaults: { "/ancien": "dossier introuvable : /ancien" }, findExisting: (p) => (p === "/ancien" ? "/nouveau" : null) },
    });
    expect(await store.initLocalDB()).toMatchObject({ status: "ready" });
    expect(host.of("vault_open").map((c) => c.args.root)).toEqual(["/ancien", "/nouveau"]);
    expect(storage.get("tressin.vaultRoot")).toBe("/nouveau");
  });

  it("fails with the first error when the search gives nothing new, and keeps no backend", async () => {
    installStorage({ "tressin.vaultRoot": "/ancien" });
    const { store, host } = fenetre({
      host: { vaults: { "/ancien": "dossier introuvable : /ancien" }, findExisting: (p) => p as string },
    });
    expect(await store.initLocalDB()).toEqual({ status: "error", message: "dossier introuvable : /ancien" });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await store.localUpsert("decks", "d1", {});
    await store.flushLocalWrites();
    expect(host.of("db_batch")).toEqual([]);
    expect(await store.localDB.getMeta("x")).toBeUndefined();
  });

  it("a start overtaken by a later one answers the later one's outcome", async () => {
    const storage = installStorage({ "tressin.vaultRoot": "/v" });
    const { store } = fenetre({ host: { vaults: { "/ailleurs": "dossier introuvable : /ailleurs" } } });
    const [premier, second] = await Promise.all([store.initLocalDB(), store.initLocalDB()]);
    expect(premier).toEqual({ status: "ready", backend: "sqlite" });
    expect(second).toEqual(premier);

    const avant = store.initLocalDB();
    storage.set("tressin.vaultRoot", "/ailleurs");
    const apres = store.initLocalDB();
    const erreur = { status: "error", message: "dossier introuvable : /ailleurs" };
    expect(await avant).toEqual(erreur);
    expect(await apres).toEqual(erreur);
    expect(store.localDbState()).toEqual(erreur);
  });

  it("sends nothing to the host until the awaited frame has come, then loads as usual", async () => {
    installStorage({ "tressin.vaultRoot": "/v" });
    const host = createFakeHost();
    let image: (() => void) | undefined;
    const store = createLocalStore({
      bridge: createBridge(host.invoke),
      cible: new EventTarget(),
      // Only the first frame is held; a slow load may wait for others.
      attendreImage: () => (image ? Promise.resolve() : new Promise<void>((r) => (image = r))),
    });
    const fin = store.initLocalDB();
    await settle();
    expect(store.localDbState()).toEqual({ status: "loading" });
    expect(host.calls).toEqual([]);
    image!();
    expect(await fin).toEqual({ status: "ready", backend: "sqlite" });
    expect(host.calls[0].cmd).toBe("vault_open");
  });

  it("holds the next reply back for a frame once replies have been taken in for 40 ms, then goes on", async () => {
    installStorage({ "tressin.vaultRoot": "/v" });
    let t = 0;
    vi.spyOn(performance, "now").mockImplementation(() => t);
    const suite: string[] = [];
    let image: (() => void) | null = null;
    let premiere = true;
    const store = createLocalStore({
      bridge: createBridge(createFakeHost().invoke),
      cible: new EventTarget(),
      attendreImage: () => {
        if (premiere) return ((premiere = false), Promise.resolve());
        suite.push("image attendue");
        return new Promise<void>((r) => (image = r));
      },
      creerBackend: () => ({
        kind: "essai",
        open: async () => undefined,
        loadAll: async (recevoir) => {
          for (let i = 1; i <= 3; i++) {
            t += 25;
            suite.push(`r${i}`);
            await recevoir?.("review_logs", [{ id: `r${i}` }]);
          }
          return {};
        },
        write: async () => undefined,
        getMeta: async () => undefined,
        setMeta: async () => undefined,
      }),
    });
    const fin = store.initLocalDB();
    await vi.waitFor(() => expect(image).not.toBeNull());
    await settle();
    expect(suite).toEqual(["r1", "r2", "image attendue"]);
    expect(store.localDbState()).toEqual({ status: "loading" });
    image!();
    expect(await fin).toEqual({ status: "ready", backend: "essai" });
    // Counted again from the frame: 25 ms later, no wait.
    expect(suite).toEqual(["r1", "r2", "image attendue", "r3"]);
    expect(store.localDB.getAllSync("review_logs").map((r) => r.id)).toEqual(["r1", "r2", "r3"]);
  });

  it("starts the journal link after a load without waiting for it", async () => {
    installStorage({ "tressin.vaultRoot": "/v" });
    const host = createFakeHost();
    let lance = 0;
    const store = createLocalStore({
      bridge: createBridge(host.invoke),
      cible: new EventTarget(),
      demarrerICloud: () => {
        lance++;
        return new Promise(() => {});
      },
    });
    expect(await store.initLocalDB()).toMatchObject({ status: "ready" });
    expect(lance).toBe(1);
  });
});

describe("_meta access", () => {
  it("reads the old value, writes, then tells the observer, one write of a name after another", async () => {
    const { store, host } = await pret();
    await store.localDB.setMeta("deckDirs", { a: 1 });
    const vus: unknown[] = [];
    store.observerLaMeta(["deckDirs"], (nom, ancien, nouveau) => {
      vus.push([nom, ancien, nouveau]);
    });
    const p1 = store.localDB.setMeta("deckDirs", { a: 2 });
    const p2 = store.localDB.setMeta("deckDirs", { a: 3 });
    await Promise.all([p1, p2]);
    expect(vus).toEqual([
      ["deckDirs", { a: 1 }, { a: 2 }],
      ["deckDirs", { a: 2 }, { a: 3 }],
    ]);
    await store.localDB.setMeta("enterrees", ["x"]);
    expect(vus).toHaveLength(2);
    expect(await store.localDB.getMeta("enterrees")).toEqual(["x"]);
    expect(host.of("db_batch")).toEqual([]);
  });

  it("writes remote entries without the observer and tells the remote listeners, even after one fails", async () => {
    const { store } = await pret();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const obs = vi.fn();
    store.observerLaMeta(["docFiles"], obs);
    const recus: unknown[] = [];
    store.ecouterMetaDistante("docFiles", () => {
      throw new Error("écouteur cassé");
    });
    store.ecouterMetaDistante("docFiles", (v) => {
      recus.push(v);
    });
    await store.setMetaDistante("docFiles", { d1: "Cours/a.pdf" });
    expect(obs).not.toHaveBeenCalled();
    expect(recus).toEqual([{ d1: "Cours/a.pdf" }]);
    expect(await store.localDB.getMeta("docFiles")).toEqual({ d1: "Cours/a.pdf" });
  });

  it("rejects the caller when the database write fails, observed or not", async () => {
    const db = createFakeDb();
    let casse = false;
    const base = createFakeHost({ db });
    const { store } = await pret({
      host: {
        db,
        commands: {
          db_exec: (a) => {
            if (casse) throw "attempt to write a readonly database";
            return base.invoke("db_exec", a);
          },
        },
      },
    });
    casse = true;
    await expect(store.localDB.setMeta("enterrees", [])).rejects.toBe("attempt to write a readonly database");
    store.observerLaMeta(["docFiles"], () => {});
    await expect(store.localDB.setMeta("docFiles", {})).rejects.toBe("attempt to write a readonly database");
    casse = false;
    await store.localDB.setMeta("docFiles", { ok: 1 });
    expect(await store.localDB.getMeta("docFiles")).toEqual({ ok: 1 });
  });
});

describe("rows the load keeps as text", () => {
  type Lignes = Record<string, unknown>[];
  /** A store whose backend hands decks over decoded and review_logs as pages of text, counting their decodings. */
  function avecPagesDifferees(pages: (Lignes | Error)[], o: { attendreDecodage?: () => Promise<void> } = {}) {
    installStorage({ "tressin.vaultRoot": "/v" });
    let decodees = 0;
    const differees: (ReadonlySet<string> | undefined)[] = [];
    const store = createLocalStore({
      bridge: createBridge(createFakeHost().invoke),
      cible: new EventTarget(),
      differer: ["review_logs"],
      attendreDecodage: o.attendreDecodage,
      creerBackend: () => ({
        kind: "essai",
        open: async () => undefined,
        loadAll: async (recevoir, options) => {
          differees.push(options?.differer);
          recevoir!("decks", [{ id: "d1" }]);
          for (const p of pages) {
            recevoir!("review_logs", {
              table: "review_logs",
              decoder: () => {
                decodees++;
                if (p instanceof Error) throw p;
                return structuredClone(p);
              },
            });
          }
          return {};
        },
        write: async () => undefined,
        getMeta: async () => undefined,
        setMeta: async () => undefined,
      }),
    });
    return { store, decodees: () => decodees, differees };
  }
  const pages = [[{ id: "r1" }, { id: "r2" }], [{ id: "r3" }]];

  it("are decoded at the first read or write of their table, as rows set before anything after them", async () => {
    const { store, decodees, differees } = avecPagesDifferees(pages);
    expect(await store.initLocalDB()).toEqual({ status: "ready", backend: "essai" });
    expect([...(differees[0] ?? [])]).toEqual(["review_logs"]);
    expect(store.localDB.getAllSync("decks")).toEqual([{ id: "d1" }]);
    expect(decodees()).toBe(0);
    await store.localUpsert("review_logs", "r0", { rating: 3 });
    await store.localUpsert("review_logs", "r2", { rating: 1 });
    expect(decodees()).toBe(2);
    expect(store.localDB.getAllSync("review_logs").map((r) => [r.id, r.rating])).toEqual([
      ["r1", undefined],
      ["r2", 1],
      ["r3", undefined],
      ["r0", 3],
    ]);
    expect(decodees()).toBe(2);
  });

  it("are decoded in the background once the awaited moment has come, and toutDecoder settles when none waits", async () => {
    let ouvrir!: () => void;
    const moment = new Promise<void>((fin) => (ouvrir = fin));
    const { store, decodees } = avecPagesDifferees(pages, { attendreDecodage: () => moment });
    await store.initLocalDB();
    await settle();
    expect(decodees()).toBe(0);
    ouvrir();
    await store.toutDecoder();
    await settle();
    expect(decodees()).toBe(2);
    expect(store.localDB.getAllSync("review_logs").map((r) => r.id)).toEqual(["r1", "r2", "r3"]);
    await store.toutDecoder();
    expect(decodees()).toBe(2);
  });

  it("a page that cannot be read stops the window as a failed start would: an error, no backend", async () => {
    const { store } = avecPagesDifferees([pages[0], new Error("lignes illisibles de la table review_logs : pas une liste")]);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await store.initLocalDB();
    expect(store.localDB.getAllSync("review_logs").map((r) => r.id)).toEqual(["r1", "r2"]);
    expect(store.localDbState().status).toBe("ready");
    await settle();
    expect(store.localDbState()).toEqual({ status: "error", message: "lignes illisibles de la table review_logs : pas une liste" });
  });
});
