// @vitest-environment jsdom
// Course files against the real host, through the stdio harness: files and
// their companions follow renames of the tree, two documents of one title
// keep their own files, damaged entries remove nothing, files renamed or
// moved outside are found again, a file the pass adopts has its pages counted
// where it is filed.
import "../unit/francais";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { Bridge, Invoke } from "../../src/lib/bridge";
import { installStorage } from "../unit/fakeHost";
import { localEvents, startHarness, type Harness } from "../support/harness";

const hote = vi.hoisted(() => ({
  invoke: null as null | ((cmd: string, args?: Record<string, unknown>) => Promise<unknown>),
  journal: [] as { cmd: string; args: Record<string, unknown> }[],
}));

// The modules reach the window's bridge and store; here both stand on the harness.
vi.mock("../../src/lib/bridge", async (o) => {
  const original = await o<typeof import("../../src/lib/bridge")>();
  const invoke: Invoke = (cmd, args = {}) => {
    hote.journal.push({ cmd, args });
    return hote.invoke!(cmd, args);
  };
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
let fichiers: typeof import("../../src/lib/library/fichiers");
let decouverte: typeof import("../../src/lib/library/decouverte");
let api: typeof import("../../src/lib/api").api;
let localDB: typeof import("../../src/lib/localdb").localDB;

const pdf = (name: string, size = 100) => ({
  name,
  size,
  type: "application/pdf",
  arrayBuffer: async () => new Uint8Array(size).fill(7).buffer,
});
const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function fichiersSous(rel: string): Promise<string[]> {
  return (await bridge.vaultScan(rel)).map((e) => e.rel).sort();
}

async function jusquA(cond: () => Promise<boolean>, ms = 15_000): Promise<void> {
  const fin = Date.now() + ms;
  while (!(await cond())) {
    if (Date.now() > fin) throw new Error("condition jamais remplie");
    await attendre(50);
  }
}

async function ouvrirCoffre(nom: string): Promise<void> {
  const root = harness.folder(nom);
  await bridge.openVault(root);
  installStorage({ "tressin.vaultRoot": root });
  const { initLocalDB } = await import("../../src/lib/localdb");
  expect((await initLocalDB()).status).toBe("ready");
}

async function arbre() {
  const a = await api.createYear("DFGSM2");
  const s = await api.createSemester(a.id, "S1");
  const m = await api.createSubject(s.id, "Physio");
  const c = await api.createChapter(m.id, "Cardio");
  return { matiere: m.id, chapitre: c.id };
}

describe("course files against the host", () => {
  beforeAll(async () => {
    harness = startHarness();
    hote.invoke = harness.invoke;
    const { createBridge } = await vi.importActual<typeof import("../../src/lib/bridge")>("../../src/lib/bridge");
    bridge = createBridge(harness.invoke);
    await ouvrirCoffre("Coffre");
    fichiers = await import("../../src/lib/library/fichiers");
    decouverte = await import("../../src/lib/library/decouverte");
    api = (await import("../../src/lib/api")).api;
    localDB = (await import("../../src/lib/localdb")).localDB;
  });
  afterAll(async () => {
    await (await import("../../src/lib/localdb")).flushLocalWrites();
    await harness?.close();
    delete (globalThis as any).localStorage;
  });

  it("keeps two documents of one title apart, files and companions, when either is renamed or deleted", async () => {
    const { chapitre } = await arbre();
    const un = await fichiers.importDocument(pdf("cours.pdf", 10), { chapterId: chapitre, titre: "cours" });
    const deux = await fichiers.importDocument(pdf("cours.pdf", 20), { chapterId: chapitre, titre: "cours" });
    const d = "Cours/DFGSM2/S1/Physio/Cardio/cours";
    expect([await fichiers.relForDoc(un), await fichiers.relForDoc(deux)]).toEqual([`${d}/cours.pdf`, `${d}/cours-2.pdf`]);
    for (const c of [fichiers.compagnonsDe(`${d}/cours.pdf`), fichiers.compagnonsDe(`${d}/cours-2.pdf`)]) {
      await bridge.vaultWriteText(c[0], "annoté");
      await bridge.vaultWriteText(c[1], "paquet");
    }
    expect(await fichiers.reconcileCourseFiles()).toBeGreaterThanOrEqual(0);
    expect(await fichiersSous(d)).toEqual(
      [`${d}/Annoté — cours-2.pdf`, `${d}/Annoté — cours.pdf`, `${d}/cours-2 — notes et erreurs.zip`, `${d}/cours-2.pdf`, `${d}/cours — notes et erreurs.zip`, `${d}/cours.pdf`].sort(),
    );

    await api.updateDocument(un, { title: "coeur" });
    await fichiers.reconcileCourseFiles();
    const c = "Cours/DFGSM2/S1/Physio/Cardio/coeur";
    expect(await fichiers.relForDoc(un)).toBe(`${c}/coeur.pdf`);
    // The second one takes the name its title asks for, its own companions with it.
    expect(await fichiers.relForDoc(deux)).toBe(`${d}/cours.pdf`);
    expect(await fichiersSous("Cours/DFGSM2/S1/Physio/Cardio")).toEqual(
      [`${c}/Annoté — coeur.pdf`, `${c}/coeur — notes et erreurs.zip`, `${c}/coeur.pdf`, `${d}/Annoté — cours.pdf`, `${d}/cours — notes et erreurs.zip`, `${d}/cours.pdf`].sort(),
    );
    expect([...(await bridge.vaultRead(`${d}/cours.pdf`))].length).toBe(20);

    await api.deleteDocument(un);
    await fichiers.reconcileCourseFiles();
    expect(await fichiersSous("Cours/DFGSM2/S1/Physio/Cardio")).toEqual(
      [`${c}/Annoté — coeur.pdf`, `${c}/coeur — notes et erreurs.zip`, `${d}/Annoté — cours.pdf`, `${d}/cours — notes et erreurs.zip`, `${d}/cours.pdf`].sort(),
    );
    await api.deleteDocument(deux);
    await api.deleteChapter(chapitre);
  });

  it("removes nothing for entries that name a folder or lie outside the course folder, and a pass goes on past them", async () => {
    await bridge.vaultWriteText("Cours/Garde/a.pdf", "a");
    await bridge.vaultWriteText("Decks/d/deck.json", "{}");
    const ids = ["x1", "x2", "x3", "x4"];
    const { writeRow } = await import("../../src/lib/localdb");
    for (const id of ids) await writeRow("documents", id, { title: `n${id}`, size_bytes: 1 });
    await localDB.setMeta("docFiles", { x1: "Cours", x2: "Decks/d/deck.json", x3: "Cours/../Decks", x4: 42 });
    expect(await fichiers.reconcileCourseFiles()).toBe(0);
    for (const id of ids) await fichiers.forgetDocumentFile(id);
    expect(await fichiersSous("Cours")).toContain("Cours/Garde/a.pdf");
    expect(await fichiersSous("Decks")).toEqual(["Decks/d/deck.json"]);
    for (const id of ids) await api.deleteDocument(id);
    await localDB.setMeta("docFiles", {});
  });

  it("re-attaches a file renamed outside to a \"-2\" name, and follows one moved to another chapter", async () => {
    const { matiere, chapitre } = await arbre();
    const autre = await api.createChapter(matiere, "Rein");
    const doc = await fichiers.importDocument(pdf("valves.pdf", 33), { chapterId: chapitre, titre: "valves" });
    const d = "Cours/DFGSM2/S1/Physio/Cardio/valves";
    await bridge.vaultMove(`${d}/valves.pdf`, `${d}/valves-2.pdf`);
    const trouves = await decouverte.findUnknownCourseFiles();
    expect(trouves.filter((f) => f.rel.includes("valves"))).toEqual([]);
    expect(await fichiers.relForDoc(doc)).toBe(`${d}/valves-2.pdf`);

    await bridge.vaultMove(`${d}/valves-2.pdf`, "Cours/DFGSM2/S1/Physio/Rein/valves.pdf");
    expect(await decouverte.suivreLesDeplacements(await bridge.vaultScan("Cours"))).toBe(1);
    expect(await fichiers.relForDoc(doc)).toBe("Cours/DFGSM2/S1/Physio/Rein/valves.pdf");
    expect(localDB.getSync("documents", doc)).toMatchObject({ chapter_id: autre.id, subject_id: matiere });
    await api.deleteDocument(doc);
    await api.deleteChapter(chapitre);
    await api.deleteChapter(autre.id);
  });
  it("answers a document's address while its file is there, then the missing-file message", async () => {
    const doc = await fichiers.importDocument(pdf("adresse.pdf", 4), {});
    const rel = (await fichiers.relForDoc(doc))!;
    expect(await fichiers.documentUrl({ id: doc })).toBe(`fichier://${await bridge.vaultPath(rel)}`);
    expect(await fichiers.documentAvailableOffline(doc)).toBe(true);
    await bridge.vaultRemove(rel);
    await expect(fichiers.documentUrl({ id: doc })).rejects.toThrow("Ce document n'est pas sur cet ordinateur.");
    expect(await fichiers.documentAvailableOffline(doc)).toBe(false);
    await api.deleteDocument(doc);
  });

  it("counts the pages of a file the pass adopts where it is filed, never at the path it left", async () => {
    const a = await api.createYear("DFGSM3");
    const s = await api.createSemester(a.id, "S1");
    const m = await api.createSubject(s.id, "Neuro");
    const c = await api.createChapter(m.id, "Moelle");
    const dossier = "Cours/DFGSM3/S1/Neuro/Moelle";
    await bridge.vaultWriteText(`${dossier}/Nouveau.pdf`, "%PDF-1.4 nouveau");
    const demandes: string[] = [];
    // The pass runs only in the desktop application.
    (window as any).__VEROLUNE__ = { convertFileSrc: (p: string) => `fichier://${p}` };
    fichiers.brancherCompteurDePages(async (url) => {
      demandes.push(url);
      return 3;
    });
    try {
      const { synchroniser } = await import("../../src/lib/sync/dossier");
      expect((await synchroniser()).adoptes).toBeGreaterThanOrEqual(1);
      const doc = localDB.getAllSync("documents").find((d) => d.title === "Nouveau" && !d.deleted_at)!;
      await jusquA(async () => localDB.getSync("documents", doc.id)?.page_count === 3);
      expect(await fichiers.relForDoc(doc.id)).toBe(`${dossier}/Nouveau/Nouveau.pdf`);
      const duDoc = demandes.filter((u) => u.includes("/Moelle/"));
      expect(duDoc).toEqual([expect.stringMatching(/\/Moelle\/Nouveau\/Nouveau\.pdf$/)]);
      await api.deleteDocument(doc.id);
    } finally {
      fichiers.brancherCompteurDePages(null);
      delete (window as any).__VEROLUNE__;
    }
    await bridge.vaultRemove(`${dossier}/Nouveau/Nouveau.pdf`).catch(() => false);
    await api.deleteChapter(c.id);
  });

  // Last: from here on the projection runs in the background.
  it("moves each file with its annotated PDF and package 1.2 s after the last change, and a change of nothing else moves nothing", async () => {
    fichiers.startCourseProjection();
    const { chapitre } = await arbre();
    const a = await fichiers.importDocument(pdf("td1.pdf"), { chapterId: chapitre, titre: "TD 1" });
    const b = await fichiers.importDocument(pdf("td2.pdf", 50), { chapterId: chapitre, titre: "TD 2" });
    const dossier = "Cours/DFGSM2/S1/Physio/Cardio";
    await bridge.vaultWriteText(`${dossier}/TD 1/Annoté — TD 1.pdf`, "a");
    await bridge.vaultWriteText(`${dossier}/TD 1/TD 1 — notes et erreurs.zip`, "p");
    await attendre(1500);

    await api.renameChapter(chapitre, "Cœur");
    await attendre(700);
    await api.updateDocument(b, { title: "TD 2" });
    await attendre(700);
    // 700 ms after the last change: nothing has moved yet
    expect(await fichiers.relForDoc(a)).toBe(`${dossier}/TD 1/TD 1.pdf`);
    const neuf = "Cours/DFGSM2/S1/Physio/Cœur";
    await jusquA(async () => (await fichiers.relForDoc(b)) === `${neuf}/TD 2/TD 2.pdf`);
    expect(await fichiers.relForDoc(a)).toBe(`${neuf}/TD 1/TD 1.pdf`);
    expect(await fichiersSous(neuf)).toEqual([
      `${neuf}/TD 1/Annoté — TD 1.pdf`,
      `${neuf}/TD 1/TD 1 — notes et erreurs.zip`,
      `${neuf}/TD 1/TD 1.pdf`,
      `${neuf}/TD 2/TD 2.pdf`,
    ]);

    // a change that touches no title and no tree name: no move is sent
    hote.journal.length = 0;
    await api.reorderDocuments([b, a]);
    await attendre(1600);
    expect(hote.journal.filter((c) => c.cmd === "vault_move")).toEqual([]);
    await api.deleteChapter(chapitre);
    await api.deleteDocument(a);
    await api.deleteDocument(b);
  }, 30_000);
});
