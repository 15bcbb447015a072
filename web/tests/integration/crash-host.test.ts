// Two devices, one real host each, sharing one scratch cloud folder: seeded
// random writes on both, a host killed (SIGKILL) right after a save the page
// was told had landed, another killed in the middle of a burst, each started
// again over its own files; after pushes and pulls every confirmed change is
// on every device and both databases hold the same rows, table by table.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { createBridge, type Bridge } from "../../src/lib/bridge";
import { SYNC_TABLE_NAMES } from "../../src/lib/localdb/catalogue";
import { createLocalStore, type LocalStore } from "../../src/lib/localdb/store";
import { creerLienICloud, type LienICloud } from "../../src/lib/sync/icloud";
import { jsonCanonique } from "../../src/lib/sync/journal";
import { installStorage } from "../unit/fakeHost";
import { localEvents, startHarness, type Harness } from "../support/harness";
import { hasard } from "../support/hasard";

const SEMENCES = (process.env.SEMENCES_CRASH ?? "11,23,37").split(",").map(Number);
const TOURS = 6;

interface Appareil {
  nom: string;
  scratch: string;
  harness: Harness;
  bridge: Bridge;
  store: LocalStore;
  lien: LienICloud;
}

const stockage = installStorage();
const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));
let ouverts: Appareil[] = [];
let dossiers: string[] = [];

/** Starts the device's host over its scratch folder, opens the vault in the cloud folder and starts its link. */
async function demarrer(nom: string, cloud: string, scratch?: string): Promise<Appareil> {
  const harness = startHarness({ env: { VEROLUNE_ICLOUD_ESSAI: cloud }, scratch });
  const bridge = createBridge(harness.invoke);
  const lien = creerLienICloud({ page: null });
  const store = createLocalStore({ bridge, canal: localEvents(), cible: new EventTarget() });
  stockage.set("tressin.vaultRoot", cloud);
  expect((await store.initLocalDB()).status).toBe("ready");
  await lien.demarrerICloud(store);
  expect(lien.iCloudActif()).toBe(true);
  const a = { nom, scratch: harness.scratch, harness, bridge, store, lien };
  ouverts.push(a);
  return a;
}

/** kill -9 of the host, then a start over the same files. */
async function tuerEtRelancer(a: Appareil, cloud: string): Promise<Appareil> {
  a.lien.arreter();
  await a.harness.tuer();
  ouverts = ouverts.filter((x) => x !== a);
  return demarrer(a.nom, cloud, a.scratch);
}

/** Every row of every synced table, as the database holds it. */
async function vidage(a: Appareil): Promise<Record<string, string[]>> {
  const out: Record<string, string[]> = {};
  for (const t of SYNC_TABLE_NAMES) {
    const rows = await a.bridge.dbQuery<Record<string, unknown>>(`SELECT * FROM "${t}" ORDER BY "id"`);
    if (rows.length > 0) out[t] = rows.map((r) => jsonCanonique(r));
  }
  return out;
}

afterEach(async () => {
  for (const a of ouverts) {
    a.lien.arreter();
    await a.harness.tuer();
    rmSync(a.scratch, { recursive: true, force: true });
  }
  ouverts = [];
  for (const d of dossiers) rmSync(d, { recursive: true, force: true });
  dossiers = [];
});

describe("devices whose host is killed, through one cloud folder", () => {
  it.each(SEMENCES)(
    "seed %i: every confirmed change on both devices, equal tables",
    async (graine) => {
      const h = hasard(graine);
      const cloud = mkdtempSync(join(tmpdir(), "verolune-crash-cloud-"));
      dossiers.push(cloud);
      const appareils = [await demarrer("A", cloud), await demarrer("B", cloud)];
      const confirmes = new Map<string, string>();
      let n = 0;
      const ecrireAuHasard = (a: Appareil) => {
        const id = `d${h.entier(6)}`;
        if (h.r() < 0.25) void a.store.removeRow("decks", id);
        else void a.store.writeRow("decks", id, { name: `${a.nom}-${n++}` });
        if (h.r() < 0.3) void a.store.writeRow("subjects", `s${h.entier(3)}`, { name: `${a.nom}-${n++}` });
      };
      const confirmer = async (a: Appareil) => {
        const id = `conf-${graine}-${n++}`;
        const nom = `${a.nom} ${id}`;
        await a.store.writeRow("decks", id, { name: nom });
        await a.store.flushLocalWrites();
        expect(a.store.localWriteError()).toBeNull();
        confirmes.set(id, nom);
      };

      for (let tour = 0; tour < TOURS; tour++) {
        const i = h.entier(2);
        let a = appareils[i];
        for (let k = 2 + h.entier(6); k > 0; k--) ecrireAuHasard(a);
        await confirmer(a);
        if (tour % 3 === 0) {
          // Killed right after a save the page was told had landed, before any push.
          appareils[i] = a = await tuerEtRelancer(a, cloud);
        } else if (tour % 3 === 1) {
          // Killed in the middle of a burst.
          for (let k = 40 + h.entier(120); k > 0; k--) ecrireAuHasard(a);
          await attendre(h.entier(25));
          appareils[i] = a = await tuerEtRelancer(a, cloud);
        } else {
          await a.lien.tirerMaintenant();
        }
      }

      // Push and pull until both hold the same rows.
      let egaux = false;
      let vidages: Record<string, string[]>[] = [];
      for (let passe = 0; passe < 6 && !egaux; passe++) {
        for (const a of appareils) await a.lien.tirerMaintenant();
        for (const a of appareils) await a.store.flushLocalWrites();
        vidages = await Promise.all(appareils.map(vidage));
        egaux = JSON.stringify(vidages[0]) === JSON.stringify(vidages[1]);
      }
      expect(vidages[1]).toEqual(vidages[0]);
      for (const [j, a] of appareils.entries()) {
        const decks = new Map(vidages[j].decks.map((t) => JSON.parse(t)).map((r) => [r.id, r.name]));
        for (const [id, nom] of confirmes) expect({ appareil: a.nom, id, nom: decks.get(id) }).toEqual({ appareil: a.nom, id, nom });
        expect(await a.bridge.dbQuery("PRAGMA integrity_check")).toEqual([{ integrity_check: "ok" }]);
      }
      console.log(`graine ${graine} : ${confirmes.size} changements confirmés, ${vidages[0].decks.length} decks, ${vidages[0].subjects?.length ?? 0} matières sur chaque appareil`);
    },
    120_000,
  );
});
