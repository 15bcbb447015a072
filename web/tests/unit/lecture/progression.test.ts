import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fichiers, pannes, poser, remettreAZero } from "./monde";
import { localDB } from "../../../src/lib/localdb";
import {
  cartesDuDocument,
  progressionDuGroupe,
  retentionActuelle,
  tonDuTaux,
  travauxDuChapitre,
} from "../../../src/lib/library/progression";
import {
  creerRangement,
  importerFichiers,
  nomDeSeance,
  rangementDeSeance,
  rangementsDuChapitre,
  renommerRangement,
  supprimerRangement,
  trierParRangement,
} from "../../../src/lib/library/rangements";

vi.mock("../../../src/lib/localdb", async (o) => (await import("./monde")).magasinMock(await o()));
vi.mock("../../../src/lib/bridge", async (o) => (await import("./monde")).pontMock(await o()));

const NOW = Date.parse("2026-03-15T09:00:00.000Z");
const ilYa = (jours: number) => new Date(NOW - jours * 86_400_000).toISOString();

beforeEach(async () => {
  await remettreAZero();
  await poser("subjects", [{ id: "m", name: "Physio", position: 0 }]);
  await poser("chapters", [
    { id: "c", subject_id: "m", name: "Cardio", position: 0 },
    { id: "autre", subject_id: "m", name: "Rein", position: 1 },
  ]);
});

describe("course progress", () => {
  it.each([
    [10, ilYa(10), Math.exp(-1)],
    [0.2, ilYa(1), Math.exp(-2)],
    [5, ilYa(-3), 1],
    [0, ilYa(1), 0],
    [null, ilYa(1), 0],
    [4, null, 0],
  ])("retention with stability %s reviewed at %s", (s, t, r) => {
    expect(retentionActuelle(s, t, NOW)).toBeCloseTo(r, 6);
  });

  it.each([
    [0.8, 80, "bon"],
    [0.795, 80, "bon"],
    [0.79, 79, "neutre"],
    [0.55, 55, "neutre"],
    [0.3, 30, "mauvais"],
  ])("a rate of %s shows %s %% in the %s tone", (taux, pc, ton) => {
    expect(tonDuTaux(taux)).toEqual({ pc, ton });
  });

  it("a chapter's documents, copies and cards", async () => {
    await poser("documents", [
      { id: "d2", title: "Deux", chapter_id: "c", position: 2 },
      { id: "d1", title: "Un", chapter_id: "c", position: 1, group_id: "g-ailleurs" },
      { id: "loin", title: "Loin", chapter_id: "autre" },
    ]);
    await poser("doc_passes", Array.from({ length: 7 }, (_, i) => ({ id: `p${i}`, document_id: "d1", rank: i + 1 })));
    await poser("qcm_attempts", [
      { id: "q1", chapter_id: "c", score: 8, max_score: 10 },
      { id: "q2", chapter_id: "c", score: 18, max_score: 20 },
      { id: "q3", chapter_id: "autre", score: 0, max_score: 0 },
    ]);
    await poser("decks", [{ id: "k", chapter_id: "c", name: "Cardio" }]);
    await poser("notes", [
      { id: "n1", deck_id: "k" },
      { id: "n2", deck_id: "perdu", source_document_id: "d2" },
    ]);
    await poser("cards", [
      { id: "a", note_id: "n1", stability: null, last_review: null },
      { id: "b", note_id: "n1", stability: 5, last_review: null },
      { id: "z", note_id: "n2", stability: 10, last_review: ilYa(10 * Math.log(1 / 0.9)) },
    ]);
    const g = progressionDuGroupe("c", NOW)!;
    expect(g.documents.map((d) => [d.id, d.vu])).toEqual([
      ["d1", 6],
      ["d2", 0],
    ]);
    expect(g.polys).toBe(2);
    expect(g.qcm).toEqual({ taux: 26 / 30, n: 2 });
    expect(tonDuTaux(g.qcm.taux!)).toEqual({ pc: 87, ton: "bon" });
    expect(g.cartes.n).toBe(3);
    expect(tonDuTaux(g.cartes.taux!)).toEqual({ pc: 30, ton: "mauvais" });
    expect(progressionDuGroupe("autre", NOW)!.qcm).toEqual({ taux: null, n: 1 });
    expect(progressionDuGroupe("inconnu", NOW)).toBeUndefined();
  });

  it("counts the work on each document, and the chapter's mistakes of no document of it", async () => {
    await poser("mistakes", [
      { id: "e1", chapter_id: "c", document_id: "d1", status: "a_voir" },
      { id: "e2", chapter_id: "c", document_id: "d1", status: "archive" },
      { id: "e3", chapter_id: "c", document_id: "ailleurs" },
      { id: "e4", chapter_id: "c", document_id: null },
      { id: "e5", chapter_id: "autre", document_id: "d1" },
    ]);
    await poser("doc_annotations", [
      { id: "a1", document_id: "d1", kind: "postit" },
      { id: "a2", document_id: "d1", kind: "remarque" },
    ]);
    await poser("doc_attachments", [{ id: "t1", document_id: "d2" }]);
    await poser("decks", [{ id: "k", name: "Cardio" }]);
    await poser("notes", [
      { id: "n1", deck_id: "gone", source_document_id: "d2" },
      { id: "n2", deck_id: "k", source_document_id: "d2" },
      { id: "n3", deck_id: "k", source_document_id: "d2" },
    ]);
    const t = travauxDuChapitre("c", new Set(["d1", "d2"]));
    expect(Object.fromEntries(t.parDocument)).toEqual({
      d1: { erreurs: 2, erreursOuvertes: 1, notes: 1, pieces: 0, cartes: 0 },
      d2: { erreurs: 0, erreursOuvertes: 0, notes: 0, pieces: 1, cartes: 3 },
    });
    expect(t.sansDocument).toBe(2);
    expect(cartesDuDocument("d2")).toEqual({
      total: 3,
      parDeck: [
        { deckId: "k", nom: "Cardio", total: 2 },
        { deckId: "gone", nom: "Paquet supprimé", total: 1 },
      ],
    });
  });
});

describe("rangements", () => {
  it("places each new one after the largest position, lists equal positions by name, names them safely", async () => {
    const a = await creerRangement("c", "  TD  ");
    const b = await creerRangement("c", "x".repeat(150));
    expect(rangementsDuChapitre("c").map((r) => [r.position, r.nom.length])).toEqual([
      [0, 2],
      [1, 140],
    ]);
    await supprimerRangement(a);
    const c = await creerRangement("c", "   ");
    expect(rangementsDuChapitre("c").map((r) => [r.id, r.position, r.nom])).toEqual([
      [b, 1, "x".repeat(140)],
      [c, 2, "Sans nom"],
    ]);
    await poser("doc_groups", [{ id: "z", chapter_id: "c", name: "Annales", position: 2 }]);
    expect(rangementsDuChapitre("c").map((r) => r.id)).toEqual([b, "z", c]);
    await renommerRangement(c, " ");
    expect(localDB.getSync("doc_groups", c)!.name).toBe("Sans nom");
  });

  it("deleting one leaves its documents in the chapter without group", async () => {
    const g = await creerRangement("c", "TD");
    await poser("documents", [{ id: "d", chapter_id: "c", group_id: g }]);
    await supprimerRangement(g);
    expect(localDB.getSync("documents", "d")).toMatchObject({ chapter_id: "c", group_id: null });
    expect(rangementsDuChapitre("c")).toEqual([]);
  });

  it.each([
    ["2026-03-03", "Séance du 3 mars"],
    ["2026-12-25T08:30:00Z", "Séance du 25 décembre"],
    ["2026-02-31", "Séance"],
    ["demain", "Séance"],
  ])("the session of %s is named %s", (date, nom) => {
    expect(nomDeSeance(date)).toBe(nom);
  });

  it("one session group per day, found again the second time", async () => {
    const un = await rangementDeSeance("c", "2026-03-03T14:00:00");
    expect(await rangementDeSeance("c", "2026-03-03T16:00:00")).toBe(un);
    expect(rangementsDuChapitre("c")).toEqual([{ id: un, chapterId: "c", nom: "Séance du 3 mars", dateSeance: "2026-03-03", position: 0 }]);
    expect(await rangementDeSeance("c", null)).toBeNull();
  });

  it("sorts documents by the order of their groups, stably, the others last", () => {
    const r = [
      { id: "g1", chapterId: "c", nom: "A", dateSeance: null, position: 0 },
      { id: "g2", chapterId: "c", nom: "B", dateSeance: null, position: 1 },
    ];
    const docs = ["x:g2", "y:", "z:g1", "w:autre", "v:g2", "u:g1"].map((s) => ({ id: s.split(":")[0], groupId: s.split(":")[1] || null }));
    expect(trierParRangement(docs, r).map((d) => d.id)).toEqual(["z", "u", "x", "v", "y", "w"]);
  });

  it("an import asks only when no group is given, and a failed file stops the loop and reaches the caller", async () => {
    await creerRangement("c", "TD");
    const choisir = vi.fn(async () => "__aucun__" as never);
    const demandes = { choisir, demander: vi.fn(async () => undefined) };
    const f = (name: string) => ({ name, type: "application/pdf", size: 1, arrayBuffer: async () => new Uint8Array([1]).buffer });
    expect(await importerFichiers("c", [f("a.pdf")], undefined, demandes)).toBe(1);
    expect(choisir).toHaveBeenCalledTimes(1);
    expect(localDB.getAllSync("documents").map((d) => d.group_id)).toEqual([null]);

    const faits = vi.fn();
    pannes.set("vault_write", "disque plein");
    await expect(importerFichiers("c", [f("b.pdf"), f("c.pdf")], null, demandes, faits)).rejects.toBe("disque plein");
    expect(choisir).toHaveBeenCalledTimes(1);
    expect(faits).not.toHaveBeenCalled();
    expect(fichiers.size).toBe(1);
  });
});
