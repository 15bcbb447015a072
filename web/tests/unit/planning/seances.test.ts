// Plan items and revision windows over the real store.
import { describe, expect, it, vi } from "vitest";
import { enBase, magasin, poser, preparerMagasin } from "../study/magasinDeTest";
import { chargeParChapitre, placerSeance, seancesDuPlan } from "../../../src/lib/planning/seances";
import {
  FENETRE_PAR_DEFAUT,
  capaciteDeFenetre,
  fenetreDuJour,
  libelleFenetre,
  lireDisponibilites,
  oublierFenetre,
  poserFenetre,
} from "../../../src/lib/planning/disponibilites";
import { choisirModules } from "../../../src/settings/usage";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original()));

const MAINTENANT = new Date("2026-03-02T09:00:00.000Z");
preparerMagasin(MAINTENANT);

const HIER = "2026-03-01T09:00:00.000Z";
const SEMAINE_PROCHAINE = "2026-03-09T09:00:00.000Z";

async function coursEtCartes() {
  await poser("subjects", [{ id: "m1", name: "Anatomie", color: "#123456" }, { id: "m2", name: "Physio", color: "" }]);
  await poser("chapters", [{ id: "A", subject_id: "m1" }, { id: "B", subject_id: "m1" }, { id: "C", subject_id: "m2" }]);
  await poser("documents", [{ id: "docB", chapter_id: "B" }, { id: "docC", chapter_id: "C" }]);
  await poser("decks", [{ id: "dA", chapter_id: "A" }, { id: "dLibre", chapter_id: null }]);
  await poser("notes", [
    { id: "nA", deck_id: "dA", source_document_id: "docB" },
    { id: "nC", deck_id: "dLibre", source_document_id: "docC" },
    { id: "nPerdu", deck_id: "dLibre", source_document_id: "docB" },
  ]);
  await magasin.localDelete("notes", "nPerdu");
  const cartes: Record<string, unknown>[] = [];
  const carte = (note: string, extra: Record<string, unknown>) => cartes.push({ id: `c${cartes.length}`, note_id: note, ...extra });
  // Chapter C, through the document: 4 new, 3 seen due yesterday, 2 seen due next week.
  for (let i = 0; i < 2; i++) carte("nC", { state: "new", reps: 0 });
  carte("nC", { state: "review", reps: null });
  carte("nC", { state: "review", reps: "3" });
  for (let i = 0; i < 2; i++) carte("nC", { state: "review", reps: 3, due: HIER });
  carte("nC", { state: "review", reps: 3, due: null });
  for (let i = 0; i < 2; i++) carte("nC", { state: "review", reps: 3, due: SEMAINE_PROCHAINE });
  carte("nC", { state: "new", reps: 0, suspended: true });
  // Chapter A by its deck, though its document lies in B.
  carte("nA", { state: "new", reps: 0 });
  carte("nPerdu", { state: "new", reps: 0 });
  await poser("cards", cartes);
}

describe("chapter card load", () => {
  it("counts new and due cards per chapter, the deck's chapter first, skipping suspended and orphaned cards", async () => {
    await coursEtCartes();
    expect(Object.fromEntries(chargeParChapitre(MAINTENANT.getTime()))).toEqual({
      C: { nouvelles: 4, dues: 7 },
      A: { nouvelles: 1, dues: 1 },
    });
  });
});

describe("plan items of a span", () => {
  const item = (id: string, day: unknown, extra: Record<string, unknown> = {}) => ({ id, day, title: id, ...extra });

  it("keeps the days of the span in day, time and title order, with loads and subject colours", async () => {
    await coursEtCartes();
    await poser("study_plan_items", [
      item("Étude", "2026-03-03", { start_min: null }),
      item("zèbre", "2026-03-03T00:00:00", { start_min: 540, chapter_id: "C", subject_id: "m2" }),
      item("abricot", "2026-03-03", { start_min: 540, chapter_id: "A", subject_id: "m1", pinned: "oui" }),
      item("avant", "2026-03-01"),
      item("fin", "2026-03-05", { chapter_id: "B", status: "done", estimated_min: "30" }),
      item("après", "2026-03-06"),
      item("illisible", "2026-03-0x"),
      item("nombre", new Date(2026, 2, 4, 23, 30).getTime()),
      item("rien", null),
      item("parti", "2026-03-04"),
    ]);
    await magasin.localDelete("study_plan_items", "parti");
    const liste = seancesDuPlan("2026-03-02", "2026-03-05");
    expect(liste.map((s) => [s.titre, s.jour, s.debut, s.cartes, s.couleur])).toEqual([
      ["abricot", "2026-03-03", 540, { nouvelles: 1, dues: 1 }, "#123456"],
      ["zèbre", "2026-03-03", 540, { nouvelles: 4, dues: 7 }, null],
      ["Étude", "2026-03-03", null, null, null],
      ["nombre", "2026-03-04", null, null, null],
      ["fin", "2026-03-05", null, null, null],
    ]);
    expect(liste[0]).toMatchObject({ epinglee: false, genre: "revision", raison: "", minutes: 0, fait: false });
    expect(liste[4]).toMatchObject({ fait: true, minutes: 0 });

    choisirModules(["cours", "planning"]);
    try {
      expect(seancesDuPlan("2026-03-03", "2026-03-03").map((s) => s.cartes)).toEqual([null, null, null]);
    } finally {
      choisirModules([]);
    }
  });

  it("moves and pins an item", async () => {
    await poser("study_plan_items", [item("j:s1:2", "2026-03-03", { kind: "j", estimated_min: 30 })]);
    await placerSeance("j:s1:2", "2026-03-07", null);
    const [r] = await enBase("study_plan_items");
    expect(r).toMatchObject({ day: "2026-03-07", start_min: null, pinned: 1, kind: "j", estimated_min: 30 });
  });
});

describe("revision windows", () => {
  it.each([
    [{ start: 1080, end: 1199, closed: false }, 1, "18-19:59h"],
    [{ start: 1080, end: 1200, closed: false }, 2, "18-20h"],
    [{ start: 1110, end: 1260, closed: false }, 2, "18:30-21h"],
    [{ start: 1080, end: 1320, closed: false }, 3, "18-22h"],
    [{ start: 540, end: 570, closed: false }, 1, "9-09:30h"],
    [{ start: 1080, end: 1260, closed: true }, 0, "barré"],
    [{ start: 1200, end: 1080, closed: false }, 0, "20-18h"],
    [undefined, 0, undefined],
  ])("%o holds %i sessions, labelled %s", (f, capacite, libelle) => {
    expect(capaciteDeFenetre(f)).toBe(capacite);
    expect(libelleFenetre(f)).toBe(libelle);
  });

  it("lets a dated exception win over its weekday's rule, reuses rows by key and forgets them", async () => {
    await poser("revision_windows", [
      { id: "vieux", dow: 1, day: null, start_min: "x", end_min: 600 },
      { id: "lundi", dow: 1, day: "", start_min: 1080, end_min: 1260 },
      { id: "mardi", dow: 2, day: null, start_min: 1000, end_min: 1100, closed: "true" },
    ]);
    expect(lireDisponibilites().parSemaine.get(1)).toEqual({ start: 1080, end: 1260, closed: false });
    expect(lireDisponibilites().parSemaine.get(2)).toEqual({ start: 1000, end: 1100, closed: false });

    // Monday 9 March: the exception; Monday 16 March: the rule.
    await poserFenetre("day", "2026-03-09", { ...FENETRE_PAR_DEFAUT, closed: true });
    await poserFenetre("day", "2026-03-09", { start: 600, end: 720, closed: false });
    const d = lireDisponibilites();
    expect(fenetreDuJour(d, "2026-03-09", 1)).toEqual({ start: 600, end: 720, closed: false });
    expect(fenetreDuJour(d, "2026-03-16", 1)).toEqual({ start: 1080, end: 1260, closed: false });
    expect(fenetreDuJour(d, "2026-03-15", 0)).toBeUndefined();
    expect((await enBase("revision_windows")).filter((r) => r.day === "2026-03-09")).toHaveLength(1);

    await poserFenetre("dow", 1, { start: 1140, end: 1260, closed: false });
    const lundis = (await enBase("revision_windows")).filter((r) => r.dow === 1);
    expect(lundis.map((r) => [r.id, r.start_min])).toEqual([["vieux", 1140], ["lundi", 1080]]);

    await oublierFenetre("day", "2026-03-09");
    expect(fenetreDuJour(lireDisponibilites(), "2026-03-09", 1)).toEqual({ start: 1080, end: 1260, closed: false });
    await oublierFenetre("dow", 1);
    expect(lireDisponibilites().parSemaine.has(1)).toBe(false);
    expect(magasin.localDB.getAllSync("revision_windows").map((r) => r.id)).toEqual(["mardi"]);
  });
});
