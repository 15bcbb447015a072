// Two devices against two real hosts sharing one iCloud folder: A already
// works in it; B, with its own courses, previews what iCloud holds, then
// links without doubling its subject, its PDF or its card; from then on rows
// travel both ways through the journal, and equal subjects made apart merge.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createBridge, type Bridge } from "../../src/lib/bridge";
import { estVivant } from "../../src/lib/localdb/catalogue";
import { createLocalStore, type LocalStore } from "../../src/lib/localdb/store";
import { creerLienICloud, type LienICloud } from "../../src/lib/sync/icloud";
import { etatIci, lireICloudAvantLiaison, planDeLiaison, relierAvecFusion } from "../../src/lib/sync/liaison";
import { installStorage } from "../unit/fakeHost";
import { localEvents, startHarness, type Harness } from "../support/harness";

interface Appareil {
  harness: Harness;
  bridge: Bridge;
  store: LocalStore;
  lien: LienICloud;
  racine: string;
}

const stockage = installStorage();
let icloud = "";
let A: Appareil;
let B: Appareil;

async function appareil(racine: (h: Harness) => string): Promise<Appareil> {
  const harness = startHarness({ env: { VEROLUNE_ICLOUD_ESSAI: icloud } });
  const bridge = createBridge(harness.invoke);
  const lien = creerLienICloud({ page: null });
  const a = { harness, bridge, lien, racine: racine(harness) } as Appareil;
  a.store = createLocalStore({ bridge, canal: localEvents(), cible: new EventTarget(), demarrerICloud: () => lien.demarrerICloud(a.store) });
  return a;
}

/** Opens the device's store on its vault; the shared local storage names the vault of the device being opened. */
async function ouvrir(a: Appareil): Promise<void> {
  stockage.set("tressin.vaultRoot", a.racine);
  const s = await a.store.initLocalDB();
  expect(s.status).toBe("ready");
  await a.lien.demarrerICloud(a.store);
}

function empreinteDe(dossier: string): string {
  const out: string[] = [];
  const visiter = (d: string) => {
    for (const n of readdirSync(d).sort()) {
      const p = join(d, n);
      const st = statSync(p);
      if (st.isDirectory()) visiter(p);
      else out.push(`${p}:${st.size}:${st.mtimeMs}`);
    }
  };
  visiter(dossier);
  return out.join("\n");
}

const vivants = (a: Appareil, t: string) => a.store.localDB.getAllSync(t).filter(estVivant);

async function jusqua(cond: () => boolean, ms = 12_000): Promise<void> {
  const fin = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > fin) throw new Error("délai dépassé");
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Both devices push and pull, round after round, until `cond` holds. */
async function jusquaEnTirant(cond: () => boolean, ms = 20_000): Promise<void> {
  const fin = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > fin) throw new Error("délai dépassé");
    await A.lien.tirerMaintenant();
    await B.lien.tirerMaintenant();
    await new Promise((r) => setTimeout(r, 100));
  }
}

const PDF = Buffer.from("%PDF-1.4\n% poly des valves\n".repeat(40));

describe("two devices linked through one iCloud folder", () => {
  beforeAll(async () => {
    icloud = mkdtempSync(join(tmpdir(), "verolune-icloud-"));
    A = await appareil(() => icloud);
    B = await appareil((h) => h.folder("coffre-b"));
  }, 30_000);

  afterAll(async () => {
    A?.lien.arreter();
    B?.lien.arreter();
    await A?.harness.close();
    await B?.harness.close();
    rmSync(icloud, { recursive: true, force: true });
  });

  it("A works in iCloud; B previews, is refused while a file is on its way, then links without doubles", async () => {
    await ouvrir(A);
    expect(A.lien.iCloudActif()).toBe(true);
    const w = A.store;
    await w.writeRow("academic_years", "Y", { label: "PASS" });
    await w.writeRow("semesters", "S", { year_id: "Y", label: "S1" });
    await w.writeRow("subjects", "CARD", { semester_id: "S", name: "Cardiologie" });
    mkdirSync(join(icloud, "Cours/PASS/S1/Cardiologie"), { recursive: true });
    writeFileSync(join(icloud, "Cours/PASS/S1/Cardiologie/Poly valves.pdf"), PDF);
    await w.writeRow("documents", "DOC", { subject_id: "CARD", title: "Poly valves", kind: "pdf", size_bytes: PDF.length });
    await w.localDB.setMeta("docFiles", { DOC: "Cours/PASS/S1/Cardiologie/Poly valves.pdf" });
    await w.writeRow("decks", "DK", { subject_id: "CARD", name: "Valves" });
    await w.writeRow("notes", "N", { deck_id: "DK", type: "basic", fields: { front: "Valve mitrale ?", back: "Gauche" } });
    await w.writeRow("cards", "C", { note_id: "N", template_index: 0, state: "review", reps: 1, last_review: "2026-01-01T08:00:00.000Z" });
    await A.lien.tirerMaintenant();

    await ouvrir(B);
    expect(B.lien.iCloudActif()).toBe(false);
    const b = B.store;
    await b.writeRow("academic_years", "y", { label: "P1" });
    await b.writeRow("semesters", "s", { year_id: "y", label: "Semestre 1" });
    await b.writeRow("subjects", "card", { semester_id: "s", name: "Cardio" });
    mkdirSync(join(B.racine, "Cours/P1/Semestre 1/Cardio"), { recursive: true });
    writeFileSync(join(B.racine, "Cours/P1/Semestre 1/Cardio/Poly valves.pdf"), PDF);
    await b.writeRow("documents", "doc", { subject_id: "card", title: "Poly valves", kind: "pdf", size_bytes: PDF.length });
    await b.localDB.setMeta("docFiles", { doc: "Cours/P1/Semestre 1/Cardio/Poly valves.pdf" });
    await b.writeRow("decks", "dk", { subject_id: "card", name: "valves" });
    await b.writeRow("notes", "n", { deck_id: "dk", type: "basic", fields: { front: "valve  mitrale ?", back: "gauche" } });
    await b.writeRow("cards", "c", { note_id: "n", template_index: 0, state: "review", reps: 5, last_review: "2026-02-01T08:00:00.000Z" });
    await b.flushLocalWrites();

    // A's last file still a placeholder: the preview fails and changes nothing.
    const dossierA = join(icloud, ".verolune/journal", readdirSync(join(icloud, ".verolune/journal"))[0]);
    const dernier = readdirSync(dossierA).filter((n) => n !== "presence.zst").sort().at(-1)!;
    renameSync(join(dossierA, dernier), join(dossierA, `.${dernier}.icloud`));
    const avant = [empreinteDe(icloud), empreinteDe(B.harness.scratch)];
    await expect(lireICloudAvantLiaison(B.bridge)).rejects.toThrow("(1 envoi en route)");
    expect([empreinteDe(icloud), empreinteDe(B.harness.scratch)]).toEqual(avant);
    renameSync(join(dossierA, `.${dernier}.icloud`), join(dossierA, dernier));

    const [ici, distant] = await Promise.all([etatIci(b), lireICloudAvantLiaison(B.bridge)]);
    const plan = planDeLiaison(ici, distant);
    expect(plan.ajouts).toEqual([]);
    B.racine = icloud;
    const r = await relierAvecFusion(b, ici, plan);
    expect(r.root).toBe(icloud);
    await B.lien.demarrerICloud(b);
    expect(B.lien.iCloudActif()).toBe(true);
    expect(vivants(B, "subjects").map((x) => x.name)).toEqual(["Cardiologie"]);
    expect(readdirSync(join(icloud, "Cours"), { recursive: true }).filter((p) => String(p).endsWith(".pdf"))).toEqual(["PASS/S1/Cardiologie/Poly valves.pdf"]);

    await A.lien.tirerMaintenant();
    expect(A.store.localDB.getSync("cards", "C")).toMatchObject({ reps: 5, last_review: "2026-02-01T08:00:00.000Z" });
    expect(vivants(A, "subjects")).toHaveLength(1);
  }, 60_000);

  it("rows written on either device reach the other within 12 s, as compact journal entries", async () => {
    await A.store.writeRow("decks", "depuis-a", { name: "Rythme" });
    // Linked a moment ago: each device's journal watch has seen the folder once.
    await new Promise((r) => setTimeout(r, 2_000));
    await jusqua(() => B.store.localDB.getSync("decks", "depuis-a") !== undefined);
    await B.store.writeRow("decks", "depuis-b", { name: "Souffles" });
    await jusqua(() => A.store.localDB.getSync("decks", "depuis-b") !== undefined);

    const racine = join(icloud, ".verolune/journal");
    const fichiers = readdirSync(racine).flatMap((d) => readdirSync(join(racine, d)).filter((n) => n !== "presence.zst").map((n) => join(racine, d, n)));
    const texte = execFileSync("zstd", ["-dc", fichiers.sort().at(-1)!], { encoding: "utf8" });
    expect(texte).toBe(JSON.stringify(JSON.parse(texte)));
    expect(JSON.parse(texte)).toMatchObject({ v: 1, ops: [expect.objectContaining({ t: "put" })] });
  }, 40_000);

  it("Pneumo made on B and Pneumologie made on A, apart, end as one subject", async () => {
    await B.store.writeRow("subjects", "pneumo-b", { semester_id: "S", name: "Pneumo" });
    await A.store.writeRow("subjects", "pneumo-a", { semester_id: "S", name: "Pneumologie" });
    const pneumo = (a: Appareil) => vivants(a, "subjects").filter((x) => /pneumo/i.test(String(x.name))).map((x) => x.id);
    // A pull asked for while the link's own timer pulls returns at once: pull until
    // the two devices hold one and the same subject (the merge drops the other one).
    await jusquaEnTirant(() => pneumo(A).length === 1 && pneumo(B).join() === pneumo(A).join());
    expect(pneumo(A)).toHaveLength(1);
    expect(pneumo(B)).toEqual(pneumo(A));
  }, 40_000);
});
