// The QCM exchange file against the real host, through the stdio harness:
// the export lands in the vault's QCM folder as two-space JSON, and reading
// that file back makes a second series.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { createBridge, type Bridge } from "../../src/lib/bridge";
import { installStorage } from "../unit/fakeHost";
import { localEvents, startHarness, type Harness } from "../support/harness";

type Store = ReturnType<typeof import("../../src/lib/localdb").createLocalStore>;

// The modules reach the window's store and bridge; here both stand on the harness.
const hote = vi.hoisted(() => ({ bridge: null as Bridge | null, store: null as Store | null }));
vi.mock("../../src/lib/bridge", async (original) => {
  const o = await original<typeof import("../../src/lib/bridge")>();
  return {
    ...o,
    vaultWriteText: (rel: string, text: string) => hote.bridge!.vaultWriteText(rel, text),
    vaultPath: (rel: string) => hote.bridge!.vaultPath(rel),
    revealPath: (p: string) => hote.bridge!.revealPath(p),
  };
});
vi.mock("../../src/lib/localdb", async (original) => {
  const o = await original<typeof import("../../src/lib/localdb")>();
  const relais = <K extends keyof Store>(k: K) => ((...a: unknown[]) => (hote.store![k] as (...x: unknown[]) => unknown)(...a)) as Store[K];
  return {
    ...o,
    writeRow: relais("writeRow"),
    removeRow: relais("removeRow"),
    localDB: new Proxy({}, { get: (_, k) => (...a: unknown[]) => (hote.store!.localDB as any)[k](...a) }),
  };
});

let harness: Harness;

// The test command builds the harness first: a missing one fails here.
describe("the QCM exchange file against the host", () => {
  beforeAll(async () => {
    harness = startHarness();
    hote.bridge = createBridge(harness.invoke);
    const root = harness.folder("Coffre QCM");
    await hote.bridge.openVault(root);
    installStorage({ "tressin.vaultRoot": root });
    const { createLocalStore } = await import("../../src/lib/localdb");
    hote.store = createLocalStore({ bridge: hote.bridge, canal: localEvents(), cible: new EventTarget() });
    expect((await hote.store.initLocalDB()).status).toBe("ready");
  });
  afterAll(async () => {
    await harness?.close();
    delete (globalThis as any).localStorage;
  });

  it("writes QCM/<name>.qcm.json indented by two spaces, and importing it makes a second series", async () => {
    const { ajouterQuestion, creerSerie, listerQuestions, listerSeries } = await import("../../src/lib/qcm/series");
    const { exporterEpreuve, importerEpreuve } = await import("../../src/lib/qcm/echange");
    const s = await creerSerie("Néphro : QCM 1/2", { timerSec: 120 });
    await ajouterQuestion(s, { enonce: "Débit de filtration ?", options: [{ text: "120 mL/min", correct: true }, { text: "12 L/min", correct: false }] });
    await ajouterQuestion(s, { enonce: "à finir", options: [] });

    const r = await exporterEpreuve(s);
    expect(r).toMatchObject({ nom: "Néphro - QCM 1-2.qcm.json", questions: 1, ecartees: 1 });
    expect(r.chemin.endsWith("/QCM/Néphro - QCM 1-2.qcm.json")).toBe(true);
    const texte = await hote.bridge!.vaultReadText("QCM/Néphro - QCM 1-2.qcm.json");
    expect(texte.split("\n").slice(0, 3)).toEqual(["{", '  "format": "tressin-qcm",', '  "version": 1,']);

    // Exporting again replaces the same file.
    await exporterEpreuve(s);
    expect(await hote.bridge!.vaultList("QCM")).toEqual([{ name: "Néphro - QCM 1-2.qcm.json", isDir: false }]);

    const i = await importerEpreuve({ name: r.nom, text: async () => texte });
    expect(listerSeries().map((x) => x.titre)).toEqual(["Néphro : QCM 1/2", "Néphro : QCM 1/2"]);
    expect(listerSeries()[1]).toMatchObject({ id: i.serieId, timerSec: 120 });
    expect(listerQuestions(i.serieId).map((q) => q.enonce)).toEqual(["Débit de filtration ?"]);
  });
});
