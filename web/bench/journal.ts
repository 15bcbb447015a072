// How long a fresh device takes to catch up with another device's journal
// of 100,000 card operations (25 files of 4,000) through the real host,
// beside the plain remote apply of the same rows. Prints figures; it is not
// a test. Goal: caught up in under 5 s, within 2× the plain apply.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createBridge } from "../src/lib/bridge";
import type { LocalWriteOp } from "../src/lib/localdb/backend";
import { createLocalStore } from "../src/lib/localdb/store";
import { baseDuMagasin, transportDuPont } from "../src/lib/sync/icloud";
import { creerJournal, nomDeFichier, type JournalOp } from "../src/lib/sync/journal";
import { startHarness } from "../tests/support/harness";

const FICHIERS = 25;
const PAR_FICHIER = 4_000;

const s = (ms: number) => `${(ms / 1000).toFixed(3)} s`;
const iso = (ms: number) => new Date(ms).toISOString();

function installerStockage(racine: string) {
  const m = new Map([["tressin.vaultRoot", racine]]);
  (globalThis as any).localStorage = { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => m.set(k, v) };
}

function carte(i: number, base: number) {
  return {
    id: `carte-${i}`, note_id: `note-${i >> 1}`, template_index: i & 1, state: "review",
    due: iso(base + i * 60_000), stability: 12.5 + (i % 40), difficulty: 5.1 + (i % 4), elapsed_days: i % 30,
    scheduled_days: i % 45, reps: i % 12, lapses: i % 3, last_review: iso(base + i * 30_000),
    is_leech: false, suspended: false, created_at: iso(base), updated_at: iso(base + i), deleted_at: null,
  };
}

export async function main(): Promise<void> {
  const icloud = mkdtempSync(join(tmpdir(), "verolune-bench-icloud-"));
  const harness = startHarness({ env: { VEROLUNE_ICLOUD_ESSAI: icloud } });
  try {
    const bridge = createBridge(harness.invoke);
    const base = Date.parse("2025-09-01T08:00:00.000Z");
    const lignes = Array.from({ length: FICHIERS * PAR_FICHIER }, (_, i) => carte(i, base));

    // The other device's journal, written through the host (compressed there).
    await bridge.openVault(icloud);
    let t = performance.now();
    for (let f = 0; f < FICHIERS; f++) {
      const ops: JournalOp[] = lignes.slice(f * PAR_FICHIER, (f + 1) * PAR_FICHIER).map((row) => ({ t: "put", table: "cards", row, at: Date.parse(row.updated_at) }));
      const texte = JSON.stringify({ v: 1, appareil: "autre", nom: "Mac", ecrit: iso(base), ops });
      await bridge.journalEcrire("autre", nomDeFichier(base + f, 0), texte);
    }
    console.log(`journal de l'autre appareil : ${FICHIERS} fichiers de ${PAR_FICHIER} opérations écrits en ${s(performance.now() - t)}`);

    // A fresh device in iCloud pulls them.
    installerStockage(icloud);
    const store = createLocalStore({ bridge, cible: new EventTarget() });
    if ((await store.initLocalDB()).status !== "ready") throw new Error("le coffre iCloud ne s'ouvre pas");
    const moteur = creerJournal({ moi: { id: "nouveau", nom: "Mac" }, transport: transportDuPont(bridge), base: baseDuMagasin(store) });
    t = performance.now();
    const r = await moteur.tirer();
    await store.flushLocalWrites();
    const tirage = performance.now() - t;
    console.log(`tirage : ${r.appliquees} lignes appliquées, ${r.lus} fichiers lus en ${s(tirage)}${store.localWriteError() ? ` (erreur : ${store.localWriteError()})` : ""}`);

    // The plain apply of the same rows into another empty vault.
    const autre = harness.folder("coffre-simple");
    installerStockage(autre);
    const simple = createLocalStore({ bridge, cible: new EventTarget() });
    if ((await simple.initLocalDB()).status !== "ready") throw new Error("le coffre simple ne s'ouvre pas");
    const ecritures: LocalWriteOp[] = lignes.map((row) => ({ kind: "put", table: "cards", row: { ...row } }));
    t = performance.now();
    await simple.appliquerDistant(ecritures);
    await simple.flushLocalWrites();
    const direct = performance.now() - t;
    console.log(`appliquerDistant des mêmes lignes : ${s(direct)}`);
    console.log(`rapport tirage / application simple : ${(tirage / direct).toFixed(2)} (objectif : moins de 5 s et au plus 2)`);
  } finally {
    await harness.close();
    rmSync(icloud, { recursive: true, force: true });
  }
}
