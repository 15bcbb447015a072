import { afterEach, describe, expect, it } from "vitest";
import { createBridge } from "../bridge";
import { createFakeHost, installStorage } from "../../../tests/unit/fakeHost";
import { creerConteneur } from "../../../tests/unit/conteneurJournal";
import { SYNC_TABLE_NAMES, type Row } from "../localdb/catalogue";
import { createLocalStore } from "../localdb/store";
import {
  ecrituresDeLiaison,
  etatIci,
  exclusionsDeLiaison,
  lireICloudAvantLiaison,
  metaApresLiaison,
  planDeLiaison,
  relierAvecFusion,
  type LinkSide,
} from "./liaison";

afterEach(() => {
  delete (globalThis as any).localStorage;
});

function cote(lignes: Record<string, Record<string, unknown>[]>, meta: Record<string, unknown> = {}): LinkSide {
  const tables: Record<string, Row[]> = {};
  for (const t of SYNC_TABLE_NAMES) tables[t] = (lignes[t] ?? []).map((r) => ({ deleted_at: null, updated_at: "2026-01-01T00:00:00.000Z", ...r }) as unknown as Row);
  return { tables, meta };
}

// iCloud: one year PASS > S1 > Cardiologie, Anatomie générale; a PDF; a deck with one note and its card.
const ICLOUD = cote({
  academic_years: [{ id: "Y", label: "PASS" }],
  semesters: [{ id: "S", year_id: "Y", label: "Semestre 1" }],
  subjects: [
    { id: "CARD", semester_id: "S", name: "Cardiologie" },
    { id: "ANA", semester_id: "S", name: "Anatomie générale" },
    { id: "IMM", semester_id: "S", name: "Imunologie" },
  ],
  documents: [{ id: "DOC", title: "Poly valves", size_bytes: 1000, subject_id: "CARD" }],
  decks: [{ id: "DK", name: "Valves", subject_id: "CARD" }],
  notes: [{ id: "N", deck_id: "DK", type: "basic", fields: { front: "Mitrale ?", back: "Gauche" } }],
  cards: [{ id: "C", note_id: "N", template_index: 0, last_review: "2026-01-02T00:00:00.000Z" }],
  study_config: [{ id: "G", deck_id: null }],
  review_logs: [{ id: "RL", card_id: "C", reviewed_at: "2026-01-02T00:00:00.000Z" }],
});

const ICI = cote(
  {
    academic_years: [{ id: "y", label: "P1" }],
    semesters: [{ id: "s", year_id: "y", label: "S1" }],
    subjects: [
      { id: "card", semester_id: "s", name: "Cardio" },
      { id: "ana", semester_id: "s", name: "Anatomie" },
      { id: "imm", semester_id: "s", name: "Immunologie" },
    ],
    chapters: [{ id: "ch", subject_id: "ana", name: "Membre sup" }],
    documents: [
      { id: "doc1", title: "Poly Valves", size_bytes: 1000, subject_id: "card" },
      { id: "doc2", title: "poly valves", size_bytes: 1000, subject_id: "card" },
    ],
    decks: [{ id: "dk", name: "valves", subject_id: "card" }],
    notes: [{ id: "n", deck_id: "dk", type: "basic", fields: { front: "mitrale ?", back: "gauche", tags: ["x"] } }],
    cards: [{ id: "c", note_id: "n", template_index: 0, last_review: "2026-02-01T00:00:00.000Z", reps: 5 }],
    study_config: [{ id: "g", deck_id: null }],
    review_logs: [
      { id: "rl", card_id: "c", reviewed_at: "2026-01-02T00:00:00.000Z" },
      { id: "rl2", card_id: "c", reviewed_at: "2026-02-01T00:00:00.000Z" },
    ],
  },
  { docFiles: { doc1: "Cours/PASS/Poly Valves.pdf", doc2: "Cours/PASS/poly valves (2).pdf" }, deckDirs: { dk: "Decks/valves" }, docFingerprints: { doc1: "x", doc2: "y" } },
);

describe("the link plan", () => {
  const plan = planDeLiaison(ICI, ICLOUD);

  it("matches the tree level by level, documents by size and title, decks, notes, cards and keys", () => {
    expect(Object.fromEntries(plan.remap)).toEqual({ y: "Y", s: "S", card: "CARD", imm: "IMM", doc1: "DOC", dk: "DK", n: "N", c: "C", rl: "RL" });
    expect(plan.rapprochements.find((r) => r.localId === "card")).toMatchObject({ niveau: "egal", chemin: "PASS › Semestre 1", libelleDistant: "Cardiologie" });
    expect(plan.rapprochements.find((r) => r.localId === "imm")?.niveau).toBe("probable");
    expect(plan.ajouts.map((a) => [a.table, a.libelle])).toEqual([
      ["subjects", "Anatomie"],
      ["chapters", "Membre sup"],
      ["documents", "poly valves"],
    ]);
    expect(plan.cartes).toEqual({ reunies: 1, ajoutees: 0, revisions: 1 });
    expect([...plan.contenuLocal]).toEqual(["C"]);
    expect(plan.docsReunis).toEqual([{ localId: "doc1", titre: "Poly Valves" }]);
  });

  it("writes the later-reviewed card under the iCloud id, removes the matched rows, remaps the rest", () => {
    const t = "2026-03-01T00:00:00.000Z";
    const w = ecrituresDeLiaison(plan, ICI, t);
    const puts = Object.fromEntries(w.filter((x) => x.kind === "put").map((x: any) => [x.row.id, x.row]));
    expect(puts.C).toMatchObject({ note_id: "N", reps: 5, updated_at: t });
    expect(puts.doc2).toMatchObject({ subject_id: "CARD", updated_at: t });
    expect(puts.ch).toBeUndefined();
    expect(puts.rl2).toMatchObject({ card_id: "C" });
    expect(w.filter((x) => x.kind === "delete").map((x: any) => x.id).sort()).toEqual(["c", "card", "dk", "doc1", "imm", "n", "rl", "s", "y"]);
    // the global settings row of each side stays
    expect(w.some((x: any) => x.id === "g" || x.row?.id === "g")).toBe(false);
  });

  it("leaves the matched files out of the move and drops their entries from the file maps", () => {
    expect(exclusionsDeLiaison(plan, ICI)).toEqual([
      "Cours/PASS/Poly Valves.pdf",
      "Cours/PASS/Annoté — Poly Valves.pdf",
      "Cours/PASS/Poly Valves — notes et erreurs.zip",
      "Cours/PASS/Poly Valves — annoté.pdf",
      "Decks/valves",
    ]);
    expect(metaApresLiaison(plan, ICI.meta)).toEqual({ docFiles: { doc2: "Cours/PASS/poly valves (2).pdf" }, docFingerprints: { doc2: "y" }, deckDirs: {} });
    expect(metaApresLiaison(plan, { docFiles: "abîmé" })).toEqual({ docFiles: "abîmé" });
  });

  it("a subject kept apart is added with its chapters; its documents still match by size and title", () => {
    const p = planDeLiaison(ICI, ICLOUD, new Set(["card"]));
    expect(p.remap.has("card")).toBe(false);
    expect(p.remap.get("doc1")).toBe("DOC");
    // its deck can only meet iCloud decks without placement
    expect(p.remap.has("dk")).toBe(false);
  });
});

describe("reading iCloud and linking", () => {
  function deposer(c: ReturnType<typeof creerConteneur>, nom: string, ops: unknown[]) {
    c.ecrire("autre", nom, JSON.stringify({ v: 1, appareil: "autre", nom: "Mac", ecrit: "", ops }));
  }

  it("fails while the other device's last file is a placeholder, and reads the rows once it arrives", async () => {
    const c = creerConteneur();
    const host = createFakeHost({ commands: c.commandes() });
    const bridge = createBridge(host.invoke);
    deposer(c, "1.zst", [{ t: "put", table: "subjects", row: { id: "CARD", name: "Cardiologie", updated_at: "2026-01-01T00:00:00.000Z" }, at: 1 }]);
    deposer(c, "2.zst", [{ t: "meta", cle: "deckDirs", entree: "DK", valeur: "Decks/Valves", at: 2 }]);
    c.masquer("autre", "2.zst");
    await expect(lireICloudAvantLiaison(bridge)).rejects.toThrow(/\(1 envoi en route\)/);
    c.restaurer();
    const cote = await lireICloudAvantLiaison(bridge);
    expect(cote.tables.subjects.map((r) => r.name)).toEqual(["Cardiologie"]);
    expect(cote.meta).toEqual({ deckDirs: { DK: "Decks/Valves" } });
    expect(host.of("journal_ecrire")).toEqual([]);
    expect(host.of("journal_lister")[0].args).toEqual({ conteneur: true });
  });

  it("moves the vault, applies the writes, stores the maps and reopens on the iCloud root", async () => {
    installStorage({ "tressin.vaultRoot": "/local" });
    const host = createFakeHost({ commands: { icloud_activer: () => ({ root: "/icloud/Verolune", fichiers: 3, octets: 10, dejaLa: false }) } });
    const s = createLocalStore({ bridge: createBridge(host.invoke), cible: new EventTarget() });
    await s.initLocalDB();
    await s.writeRow("academic_years", "y", { label: "PASS" });
    await s.writeRow("semesters", "s", { label: "S1", year_id: "y" });
    await s.writeRow("subjects", "card", { name: "Cardio", semester_id: "s" });
    await s.writeRow("decks", "dk", { name: "valves", subject_id: "card" });
    await s.localDB.setMeta("deckDirs", { dk: "Decks/valves" });
    const ici = await etatIci(s);
    const icloud = cote({
      academic_years: [{ id: "Y", label: "PASS" }],
      semesters: [{ id: "S", year_id: "Y", label: "S1" }],
      subjects: [{ id: "CARD", semester_id: "S", name: "Cardiologie" }],
      decks: [{ id: "DK", name: "Valves", subject_id: "CARD" }],
    });
    const plan = planDeLiaison(ici, icloud);
    const r = await relierAvecFusion(s, ici, plan);
    expect(r.root).toBe("/icloud/Verolune");
    expect(host.of("icloud_activer")[0].args).toEqual({ exclure: ["Decks/valves"] });
    expect(localStorage.getItem("tressin.vaultRoot")).toBe("/icloud/Verolune");
    expect(s.localDB.getAllSync("subjects")).toEqual([]);
    expect(s.localDB.getAllSync("decks")).toEqual([]);
    expect(await s.localDB.getMeta("deckDirs")).toEqual({});
    expect(host.of("vault_open").at(-1)?.args).toEqual({ root: "/icloud/Verolune" });
  });
});
