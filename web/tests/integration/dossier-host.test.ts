// The folder pass's pruning and its first listing against the real host,
// on a real vault folder.
import { chmodSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createBridge, type Bridge } from "../../src/lib/bridge";
import { creerSynchronisation, elaguerAvec } from "../../src/lib/sync/dossier";
import { etapes } from "../unit/etapesDossier";
import { startHarness, type Harness } from "../support/harness";

let harness: Harness;
let bridge: Bridge;
let racine = "";

beforeAll(async () => {
  harness = startHarness();
  bridge = createBridge(harness.invoke);
  racine = harness.folder("coffre");
  await bridge.openVault(racine);
}, 30_000);

afterAll(async () => {
  if (racine && existsSync(join(racine, "Cours"))) chmodSync(join(racine, "Cours"), 0o755);
  await harness?.close();
});

describe("pruning and listing on a real folder", () => {
  it("removes an empty folder and the folder it leaves empty; a tree folder and a placeholder's folder stay", async () => {
    for (const d of ["Cours/Vieux/Vide", "Cours/Cardio/Valves", "Cours/Nuage", "Cours/Plein"]) mkdirSync(join(racine, d), { recursive: true });
    writeFileSync(join(racine, "Cours/Vieux/.DS_Store"), "x");
    writeFileSync(join(racine, "Cours/Nuage/.poly.pdf.icloud"), "x");
    writeFileSync(join(racine, "Cours/Plein/poly.pdf"), "%PDF");
    const n = await elaguerAvec("Cours", {
      surBureau: () => true,
      lister: bridge.vaultList,
      retirerSiVide: bridge.vaultRetirerSiVide,
      proteges: () => new Set(["Cours/Cardio"]),
    });
    expect(n).toBe(3);
    expect(["Vieux", "Cardio", "Cardio/Valves", "Nuage", "Plein"].map((d) => existsSync(join(racine, "Cours", d)))).toEqual([false, true, false, true, true]);
  });

  it.skipIf(process.getuid?.() === 0)("an unreadable Cours ends the pass with dossierVide", async () => {
    chmodSync(join(racine, "Cours"), 0o000);
    try {
      const { e, appels } = etapes({ scan: (rel) => bridge.vaultScan(rel) });
      const r = await creerSynchronisation(() => e).synchroniser();
      expect(r.dossierVide).toBe(true);
      expect(r.erreurs).toHaveLength(1);
      expect(r.erreurs[0]).toMatch(/^dossier Cours illisible : ./);
      expect(appels).not.toContain("suivi");
    } finally {
      chmodSync(join(racine, "Cours"), 0o755);
    }
  });
});
