// A device that dies at any moment of a write keeps its outbox in step with
// its rows: what its database holds is sent after the restart, what it never
// wrote is never sent, and an outbox an earlier version left in _meta is
// neither lost nor sent ahead of this device's own rows.
import { afterEach, describe, expect, it } from "vitest";
import { createBridge, type Invoke } from "../bridge";
import { createFakeDb, createFakeHost, installStorage, type FakeDb } from "../../../tests/unit/fakeHost";
import { creerConteneur, type Conteneur } from "../../../tests/unit/conteneurJournal";
import { createLocalStore, type LocalStore } from "../localdb/store";
import { baseDuMagasin } from "./icloud";
import { META_SYNCHRONISEES, creerJournal, type Journal } from "./journal";

afterEach(() => {
  delete (globalThis as any).localStorage;
});

interface Appareil {
  store: LocalStore;
  moteur: Journal;
  /** From now on the host answers nothing: the process is gone. */
  tuer(): void;
}

/** One device's window over its database; `ralentir` delays each db_batch (a host busy writing). */
async function appareil(db: FakeDb, c: Conteneur, id: string, o: { ralentir?: number; apresLot?: (stmts: { sql: string }[]) => void } = {}): Promise<Appareil> {
  installStorage({ "tressin.vaultRoot": `/${id}` });
  const host = createFakeHost({ db, commands: c.commandes() });
  let mort = false;
  const invoke: Invoke = async (cmd, args) => {
    if (mort) return new Promise(() => undefined);
    if (cmd === "db_batch" && o.ralentir) await new Promise((r) => setTimeout(r, o.ralentir));
    if (mort) return new Promise(() => undefined);
    const r = await host.invoke(cmd, args);
    if (cmd === "db_batch") o.apresLot?.((args as { stmts: { sql: string }[] }).stmts);
    return r;
  };
  const store = createLocalStore({ bridge: createBridge(invoke), cible: new EventTarget() });
  expect((await store.initLocalDB()).status).toBe("ready");
  const moteur = creerJournal({ moi: { id, nom: id }, transport: c.transport(), base: baseDuMagasin(store) });
  store.observerLesEcritures((ops) => moteur.noterEcritures(ops));
  store.observerLaMeta(
    META_SYNCHRONISEES.map(([k]) => k),
    (k, a, n) => moteur.noterMeta(k, a, n),
  );
  return { store, moteur, tuer: () => (mort = true) };
}

const lignes = (db: FakeDb, t: string) => [...(db.tables.get(t)?.rows.values() ?? [])].map((r) => `${r.id}:${r.name}`).sort();
const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe("the outbox and the rows, through a crash", () => {
  it("a row committed just before the host dies is sent after the restart", async () => {
    const c = creerConteneur();
    const dbA = createFakeDb();
    let a!: Appareil;
    a = await appareil(dbA, c, "A", { apresLot: (stmts) => stmts.some((s) => s.sql.includes('"decks"')) && a.tuer() });
    await a.store.writeRow("decks", "d1", { name: "Valves" });
    await attendre(20);
    expect(lignes(dbA, "decks")).toEqual(["d1:Valves"]);

    const a2 = await appareil(dbA, c, "A");
    expect(await a2.moteur.vider()).toBeGreaterThanOrEqual(1);
    const dbB = createFakeDb();
    const b = await appareil(dbB, c, "B");
    await b.moteur.tirer();
    await b.store.flushLocalWrites();
    expect(lignes(dbB, "decks")).toEqual(["d1:Valves"]);
  });

  it("a burst cut by the host's death: after restart, push and pull both devices hold the same rows", async () => {
    // Killed once this many of the burst's batches have landed, the meta
    // writes meanwhile running free as they always did.
    for (const coupure of [3, 12, 30]) {
      const c = creerConteneur();
      const dbA = createFakeDb();
      let lots = 0;
      let a!: Appareil;
      a = await appareil(dbA, c, "A", { ralentir: 3, apresLot: (stmts) => stmts.some((x) => x.sql.includes('"decks"')) && ++lots === coupure && a.tuer() });
      for (let i = 0; i < 60; i++) void a.store.writeRow("decks", `d${i}`, { name: `n${i}` });
      for (let i = 0; i < 20; i++) void a.store.removeRow("decks", `d${i * 2}`);
      while (lots < coupure) await attendre(5);

      const a2 = await appareil(dbA, c, "A");
      await a2.moteur.vider();
      const dbB = createFakeDb();
      const b = await appareil(dbB, c, "B");
      await b.moteur.tirer();
      await b.store.flushLocalWrites();
      await a2.moteur.tirer();
      await a2.store.flushLocalWrites();
      expect({ coupure, b: lignes(dbB, "decks") }).toEqual({ coupure, b: lignes(dbA, "decks") });
      expect(lignes(dbA, "decks").length).toBeGreaterThan(0);
    }
  });

  it("an outbox left in _meta by an earlier version: merged into the device's rows, sent, then moved out of _meta", async () => {
    const c = creerConteneur();
    const dbA = createFakeDb();
    const a = await appareil(dbA, c, "A");
    await a.store.writeRow("decks", "vieux", { name: "à supprimer" });
    await a.store.flushLocalWrites();
    expect(await a.moteur.vider()).toBe(1);
    const ligne = { ...a.store.localDB.getSync("decks", "vieux")!, id: "neuf", name: "jamais écrit ici", updated_at: "2026-01-02T00:00:00.000Z" };
    await a.store.localDB.setMeta("lien.tampon", [
      { t: "put", table: "decks", row: ligne, at: Date.parse("2026-01-02T00:00:00.000Z") },
      { t: "del", table: "decks", id: "vieux", at: Date.now() + 60_000 },
    ]);

    const a2 = await appareil(dbA, c, "A");
    expect(await a2.moteur.vider()).toBe(2);
    await a2.store.flushLocalWrites();
    expect(lignes(dbA, "decks")).toEqual(["neuf:jamais écrit ici"]);
    expect(await a2.store.localDB.getMeta("lien.tampon")).toBeNull();
    const dbB = createFakeDb();
    const b = await appareil(dbB, c, "B");
    await b.moteur.tirer();
    await b.store.flushLocalWrites();
    expect(lignes(dbB, "decks")).toEqual(["neuf:jamais écrit ici"]);
    // Sent once: a third start has nothing left to send.
    const a3 = await appareil(dbA, c, "A");
    expect(await a3.moteur.vider()).toBe(0);
  });
});
