// How long a window's store takes to become ready over a large vault, how
// much memory the copy of every row takes, and how long a bulk write of
// 10,000 rows takes — against the real host through the stdio harness.
// Prints figures; it is not a test. Goal: "ready" in under 2 s.
import { createBridge } from "../src/lib/bridge";
import { createSqliteBackend } from "../src/lib/localdb/backend";
import { createLocalStore } from "../src/lib/localdb/store";
import { startHarness } from "../tests/support/harness";
import { remplirCoffre } from "./coffre";

const MASSE = 10_000;
const TOURS = 3;

function installerStockage(racine: string) {
  const m = new Map([["tressin.vaultRoot", racine]]);
  (globalThis as any).localStorage = { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => m.set(k, v) };
}

const iso = (ms: number) => new Date(ms).toISOString();
const mo = (octets: number) => `${(octets / 1048576).toFixed(1)} Mo`;
const s = (ms: number) => `${(ms / 1000).toFixed(3)} s`;

function tas(): number {
  const gc = (globalThis as { gc?: () => void }).gc;
  if (gc) {
    gc();
    gc();
  }
  return process.memoryUsage().heapUsed;
}

export async function main(): Promise<void> {
  const harness = startHarness();
  try {
    const bridge = createBridge(harness.invoke);
    const racine = harness.folder("coffre-bench");
    const t0 = performance.now();
    const contenu = await remplirCoffre(bridge, racine);
    console.log(`coffre rempli : ${contenu} en ${s(performance.now() - t0)}`);

    installerStockage(racine);
    const avant = tas();
    for (let tour = 1; tour <= TOURS; tour++) {
      const store = createLocalStore({ bridge, cible: new EventTarget() });
      const debut = performance.now();
      const etat = await store.initLocalDB();
      const duree = performance.now() - debut;
      if (etat.status !== "ready") throw new Error(`initLocalDB : ${JSON.stringify(etat)}`);
      // The store of this round is the only one alive: the previous one is garbage.
      const apres = tas();
      const lignes = ["decks", "notes", "cards", "review_logs"].reduce((n, t) => n + store.localDB.getAllSync(t).length, 0);
      console.log(`tour ${tour} : initLocalDB → ready en ${s(duree)}, ${lignes} lignes en mémoire, tas ${mo(apres - avant)} de plus`);

      if (tour === 1) {
        const b = createSqliteBackend(bridge);
        let t = performance.now();
        await bridge.openVault(racine);
        const ouvrir = performance.now() - t;
        t = performance.now();
        await b.open();
        const schema = performance.now() - t;
        t = performance.now();
        await b.loadAll();
        console.log(`  dont vault_open ${s(ouvrir)}, schéma ${s(schema)}, chargement des lignes ${s(performance.now() - t)}`);
      }

      if (tour === TOURS) {
        const d = performance.now();
        await store.withBulkWrites(async () => {
          for (let i = 0; i < MASSE; i++) {
            await store.writeRow("cards", `carte-${i}`, { state: "review", reps: 20, due: iso(Date.parse("2024-10-01T08:00:00.000Z")) });
          }
        });
        const ecrit = performance.now() - d;
        console.log(`écriture en masse de ${MASSE} lignes (${Math.ceil(MASSE / 500)} transactions) : ${s(ecrit)}`);
        if (store.localWriteError()) console.log(`  erreur : ${store.localWriteError()}`);
      }
    }
    if (!(globalThis as { gc?: unknown }).gc) console.log("(mémoire approximative : lancer node avec --expose-gc)");
  } finally {
    await harness.close();
  }
}
