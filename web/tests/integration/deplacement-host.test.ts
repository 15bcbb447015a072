// @vitest-environment jsdom
// A vault carried to another folder ("Changer de dossier") or put into
// iCloud, against the real host: the course files keep their times, so the
// library reports no document as edited outside afterwards.
import "../unit/francais";
import { mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { Bridge, Invoke } from "../../src/lib/bridge";
import { installStorage } from "../unit/fakeHost";
import { startHarness, type Harness } from "../support/harness";

const hote = vi.hoisted(() => ({
  invoke: null as null | ((cmd: string, args?: Record<string, unknown>) => Promise<unknown>),
}));

// The modules reach the window's bridge and store; here both stand on the harness.
vi.mock("../../src/lib/bridge", async (o) => {
  const original = await o<typeof import("../../src/lib/bridge")>();
  const invoke: Invoke = (cmd, args = {}) => hote.invoke!(cmd, args);
  return { ...original, ...original.createBridge(invoke), hostGlobal: () => ({ convertFileSrc: (p: string) => `fichier://${p}` }) };
});
vi.mock("../../src/lib/localdb", async (o) => {
  const original = await o<typeof import("../../src/lib/localdb")>();
  const { createBridge } = await import("../../src/lib/bridge");
  const magasin = original.createLocalStore({
    bridge: createBridge((cmd, args) => hote.invoke!(cmd, args)),
    canal: (await import("../support/harness")).localEvents(),
    cible: window,
  });
  return { ...original, ...magasin, store: magasin };
});
vi.mock("../../src/lib/sync/icloud", async (o) => ({
  ...(await o<typeof import("../../src/lib/sync/icloud")>()),
  adoptionPermise: () => ({ ok: true }),
  iCloudActif: () => false,
}));

let harness: Harness;
let bridge: Bridge;
let decouverte: typeof import("../../src/lib/library/decouverte");
let ailleurs = "";
let icloud = "";

async function ouvrir(root: string): Promise<void> {
  installStorage({ "tressin.vaultRoot": root });
  const { initLocalDB } = await import("../../src/lib/localdb");
  expect((await initLocalDB()).status).toBe("ready");
}

async function changes(): Promise<string[]> {
  return (await decouverte.findChangedCourseFiles()).map((f) => f.rel);
}

describe("a vault carried elsewhere", () => {
  beforeAll(async () => {
    ailleurs = mkdtempSync(join(tmpdir(), "verolune-deplacement-"));
    icloud = join(ailleurs, "iCloud");
    const base = join(ailleurs, "appareil", "verolune.db");
    harness = startHarness({ env: { VEROLUNE_ICLOUD_ESSAI: icloud, VEROLUNE_BASE_ESSAI: base } });
    hote.invoke = harness.invoke;
    const { createBridge } = await vi.importActual<typeof import("../../src/lib/bridge")>("../../src/lib/bridge");
    bridge = createBridge(harness.invoke);
    decouverte = await import("../../src/lib/library/decouverte");
  }, 30_000);
  afterAll(async () => {
    await (await import("../../src/lib/localdb")).flushLocalWrites();
    await harness?.close();
    delete (globalThis as any).localStorage;
    if (ailleurs) rmSync(ailleurs, { recursive: true, force: true });
  });

  it("reports no document edited outside after a change of folder, then after the move into iCloud", { timeout: 60_000 }, async () => {
    const root = harness.folder("Coffre");
    mkdirSync(join(root, "Cours", "Physio", "Cardio"), { recursive: true });
    const poly = join(root, "Cours", "Physio", "Cardio", "Valves.pdf");
    writeFileSync(poly, "%PDF-1.4\n% valves\n".repeat(40));
    // A file last edited long ago: a copy dated from the copy would differ.
    utimesSync(poly, new Date("2024-09-12T08:30:00Z"), new Date("2024-09-12T08:30:00Z"));
    await bridge.openVault(root);
    await ouvrir(root);
    const [trouve] = await decouverte.findUnknownCourseFiles();
    await decouverte.adoptCourseFile(trouve);
    const { flushLocalWrites } = await import("../../src/lib/localdb");
    await flushLocalWrites();
    expect(await changes()).toEqual([]);

    await flushLocalWrites();
    const copie = harness.folder("Ailleurs");
    await bridge.migrateVault(copie);
    await ouvrir(copie);
    expect(await changes()).toEqual([]);

    await flushLocalWrites();
    expect((await bridge.activerICloud()).root).toBe(icloud);
    await ouvrir(icloud);
    expect((await bridge.vaultScan("Cours")).map((e) => e.rel)).toEqual([trouve.rel]);
    expect(await changes()).toEqual([]);
  });
});
