// One user action is one write: its rows reach the database in one
// transaction, so a statement that fails leaves none of them behind, and a
// later action still lands.
import { afterEach, describe, expect, it } from "vitest";
import { createBridge } from "../bridge";
import { createBus, createFakeHost, installStorage } from "../../../tests/unit/fakeHost";
import { createLocalStore } from "./store";

afterEach(() => {
  delete (globalThis as any).localStorage;
});

async function ouvrir(echoue: (sql: string) => boolean) {
  installStorage({ "tressin.vaultRoot": "/v" });
  const host = createFakeHost({
    failBatch: (stmts) => (stmts.some((s) => echoue(s.sql)) ? "disk I/O error" : null),
  });
  const cible = new EventTarget();
  let changes = 0;
  cible.addEventListener("verolune:change", () => changes++);
  const store = createLocalStore({ bridge: createBridge(host.invoke), canal: createBus().canal(), cible });
  expect((await store.initLocalDB()).status).toBe("ready");
  host.clear();
  const enBase = (t: string) => [...(host.db.tables.get(t)?.rows.keys() ?? [])].sort();
  return { host, store, enBase, changes: () => changes };
}

describe("one action, one batch", () => {
  it("a card and its log: the log's statement failing leaves neither row, views told once", async () => {
    const { host, store, enBase, changes } = await ouvrir((sql) => sql.includes('"review_logs"'));
    await store.enUnLot(async () => {
      await store.localUpsert("cards", "c1", { note_id: "n1", state: "review" });
      await store.localUpsert("review_logs", "l1", { card_id: "c1", rating: 3 });
    });
    await store.flushLocalWrites();
    expect(host.batches()).toHaveLength(1);
    expect(enBase("cards")).toEqual([]);
    expect(enBase("review_logs")).toEqual([]);
    expect(store.localWriteError()).toContain("disk I/O error");
    expect(changes()).toBe(1);
    // Memory keeps the action, as for any failed write.
    expect(store.localDB.getSync("cards", "c1")).toBeDefined();
  });

  type Magasin = ReturnType<typeof createLocalStore>;
  it.each<[string, (s: Magasin) => Promise<void>, string]>([
    ["removeDeckCascade", (s) => s.removeDeckCascade("d1"), "cards"],
    ["removeFlashNote", (s) => s.removeFlashNote("n1"), "cards"],
    ["removeTreeCascade", (s) => s.removeTreeCascade("subjects", "s1"), "subjects"],
  ])("%s: its last delete failing leaves every row in place", async (_, action, derniere) => {
    let casser = false;
    const { host, store, enBase } = await ouvrir((sql) => casser && sql.startsWith(`DELETE FROM "${derniere}"`));
    await store.writeRow("subjects", "s1", {});
    await store.writeRow("decks", "d1", { name: "Valves", subject_id: "s1" });
    await store.writeRow("notes", "n1", { deck_id: "d1", type: "basic", fields: {} });
    await store.writeRow("cards", "c1", { note_id: "n1" });
    await store.writeRow("chapters", "ch1", { subject_id: "s1" });
    await store.flushLocalWrites();
    casser = true;
    const tables = ["subjects", "decks", "notes", "cards", "chapters"];
    const avant = tables.map((t) => host.db.tables.get(t)!.rows.get(t === "subjects" ? "s1" : t === "decks" ? "d1" : t === "notes" ? "n1" : t === "cards" ? "c1" : "ch1"));
    host.clear();
    await action(store);
    await store.flushLocalWrites();
    expect(enBase("cards").length + enBase("chapters").length).toBe(2);
    expect(tables.map((t) => host.db.tables.get(t)!.rows.get(t === "subjects" ? "s1" : t === "decks" ? "d1" : t === "notes" ? "n1" : t === "cards" ? "c1" : "ch1"))).toEqual(avant);
  });

  it("a row written by another device during the action keeps its version on disk", async () => {
    const { store, host } = await ouvrir(() => false);
    let relacher!: () => void;
    const attente = new Promise<void>((r) => (relacher = r));
    const action = store.enUnLot(async () => {
      await store.localUpsert("decks", "d1", { name: "ici" });
      await attente;
    });
    await store.appliquerDistant([{ kind: "put", table: "decks", row: { id: "d1", name: "là-bas", updated_at: "2030-01-01T00:00:00.000Z", deleted_at: null } }]);
    relacher();
    await action;
    await store.flushLocalWrites();
    expect(host.db.tables.get("decks")!.rows.get("d1")).toMatchObject({ name: "là-bas" });
  });
});
