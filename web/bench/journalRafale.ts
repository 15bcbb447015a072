// How many rows per second of a burst of writes reach the database through
// the real host, with the vault in iCloud and the journal link running
// (every change noted, saved and pushed as in a window) and without it: a
// link whose outbox costs more with every change falls ever further behind.
// Prints figures; it is not a test. Goal: with the link, within 2× of
// without.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createBridge } from "../src/lib/bridge";
import { createLocalStore } from "../src/lib/localdb/store";
import { creerLienICloud } from "../src/lib/sync/icloud";
import { startHarness } from "../tests/support/harness";

const SECONDES = Number(process.env.SECONDES_RAFALE ?? 8);

function installerStockage(racine: string) {
  const m = new Map([["tressin.vaultRoot", racine]]);
  (globalThis as any).localStorage = { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => m.set(k, v) };
}

interface Mesure {
  ecrites: number;
  enBase: number;
  parSeconde: number;
  finEnBase: number;
}

/**
 * Writes rows one after the other for SECONDES, as a page would, giving the
 * loop back now and then; answers how many of them the database holds at
 * the end of that time, per second, and how long the rest took to land.
 */
async function rafale(racine: string, harness: ReturnType<typeof startHarness>, avecLien: boolean): Promise<Mesure> {
  const bridge = createBridge(harness.invoke);
  installerStockage(racine);
  const lien = creerLienICloud({ page: null });
  const store = createLocalStore({ bridge, cible: new EventTarget(), demarrerICloud: avecLien ? () => lien.demarrerICloud(store) : undefined });
  if ((await store.initLocalDB()).status !== "ready") throw new Error("le coffre ne s'ouvre pas");
  if (avecLien) {
    await lien.demarrerICloud(store);
    if (!lien.iCloudActif()) throw new Error("le lien iCloud ne tourne pas");
  }
  const compter = async () => (await bridge.dbQuery<{ n: number }>(`SELECT count(*) AS "n" FROM "decks"`))[0].n;
  const t = performance.now();
  let ecrites = 0;
  while (performance.now() - t < SECONDES * 1000) {
    await store.writeRow("decks", `deck-${ecrites}`, { name: `Deck ${ecrites}`, position: ecrites });
    ecrites++;
    if ((ecrites & 3) === 3) await new Promise((r) => setTimeout(r, 0));
  }
  const enBase = await compter();
  const t2 = performance.now();
  await store.flushLocalWrites();
  const finEnBase = (performance.now() - t2) / 1000;
  if ((await compter()) !== ecrites) throw new Error("des lignes manquent en base");
  if (avecLien) lien.arreter();
  return { ecrites, enBase, parSeconde: enBase / SECONDES, finEnBase };
}

const dire = (m: Mesure) =>
  `${m.ecrites} lignes écrites en ${SECONDES} s, ${m.enBase} en base à la fin : ${m.parSeconde.toFixed(0)} lignes/s en base (le reste en ${m.finEnBase.toFixed(2)} s)`;

export async function main(): Promise<void> {
  const icloud = mkdtempSync(join(tmpdir(), "verolune-bench-rafale-"));
  const harness = startHarness({ env: { VEROLUNE_ICLOUD_ESSAI: icloud } });
  try {
    const sans = await rafale(harness.folder("coffre-local"), harness, false);
    console.log(`sans lien : ${dire(sans)}`);
    const avec = await rafale(icloud, harness, true);
    console.log(`avec le lien iCloud : ${dire(avec)}`);
    console.log(`rapport sans / avec : ${(sans.parSeconde / avec.parSeconde).toFixed(2)} (objectif : au plus 2)`);
  } finally {
    await harness.close();
    rmSync(icloud, { recursive: true, force: true });
  }
}
