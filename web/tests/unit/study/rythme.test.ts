import { describe, expect, it, vi } from "vitest";
import { magasin, poser, preparerMagasin } from "./magasinDeTest";
import {
  cartesAuRythmeDesCours,
  chargeEstimee,
  coursAuRythmeDesCartes,
  cumulsPourExigence,
  etatDuRythme,
  exigencePourSequence,
  globalStudySettings,
  libelleIntervalle,
  rythmesAccordes,
  SEQUENCES_J,
  sequenceParDefaut,
  sequencePourExigence,
  simulerRythme,
  texteChangementRythme,
  type EtatRythme,
} from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original()));

preparerMagasin(new Date(2026, 2, 2, 10, 0));

const jours = (id: string) => SEQUENCES_J.find((s) => s.id === id)!.jours;

describe("the simulated rhythm", () => {
  it("records the Good steps of the first year at 0.90", () => {
    const r = simulerRythme(0.9);
    expect(r.paliers).toEqual([
      { jours: 4, cumul: 4 },
      { jours: 14, cumul: 18 },
      { jours: 44, cumul: 62 },
      { jours: 125, cumul: 187 },
    ]);
    expect(r.suivant).toBe(328);
    expect(r.rappelsParAn).toBe(5);
    expect(chargeEstimee(20, r.rappelsParAn)).toBe(100);
  });

  it.each([
    [null, 5, null],
    [0, 5, null],
    [-3, 5, null],
    [7, 2.5, 18],
  ])("load of %s new cards a day at %s reviews a year: %s", (n, rappels, attendu) => {
    expect(chargeEstimee(n, rappels)).toBe(attendu);
  });

  it.each([
    [45, "45 j"],
    [-2, "-2 j"],
    [328, "11 mois"],
    [500, "1 an"],
    [600, "2 ans"],
  ])("%i days read %s", (n, texte) => {
    expect(libelleIntervalle(n)).toBe(texte);
  });
});

describe("fitting a retention to a sequence", () => {
  it.each([
    ["espacee", 0.9],
    ["classique", 0.97],
    ["serree", 0.97],
    ["longue", 0.97],
    ["legere", 0.95],
  ])("%s fits %s", (id, r) => {
    expect(exigencePourSequence(jours(id))).toBe(r);
  });

  it.each([
    [0.9, [0, 4, 18, 62, 187]],
    [0.7, [0, 20, 200]],
    [0.97, [0, 1, 3, 6, 11, 19, 32]],
  ])("the sequence of %s", (r, seq) => {
    expect(sequencePourExigence(r)).toEqual(seq);
  });

  it("pays for the J's the simulation never reaches", () => {
    // 0.71 records two cumuls within the year (19, 184) and fits their sequence exactly;
    // a third J costs it 0.5, enough for a retention that reaches three to win.
    expect(cumulsPourExigence(0.71)).toEqual([19, 184]);
    expect(cumulsPourExigence(0.71)).toBe(cumulsPourExigence(0.7101));
    expect(exigencePourSequence([0, 19, 184])).toBe(0.71);
    expect(exigencePourSequence([0, 19, 184, 300])).toBeGreaterThanOrEqual(0.81);
  });

  it.each([
    [0.9, true],
    [0.904, true],
    [0.905, false],
    [0.895, false],
  ])("espacee agrees with %s: %s", (r, accord) => {
    expect(rythmesAccordes(jours("espacee"), r)).toBe(accord);
  });
});

describe("the shared rhythm", () => {
  const base: EtatRythme = { sequence: [0, 4, 18, 62, 187], exigence: 0.9, accordes: true, decksAPart: 0, coursTouches: 0 };
  const PREMIERE = "Tes cours et tes cartes partagent un seul rythme : J0 J4 J18 J62 J187.";

  it.each([
    ["nothing changes", base, { sequence: base.sequence, exigence: 0.9 }, [PREMIERE]],
    [
      "one course moves, retention up, one deck apart",
      { ...base, coursTouches: 1, decksAPart: 1 },
      { sequence: [0, 1, 3], exigence: 0.97 },
      [
        "Tes cours et tes cartes partagent un seul rythme : J0 J1 J3.",
        "1 cours suivi en méthode des J change de séquence : leurs J à venir se déplacent, les J déjà faits restent.",
        "Tes flashcards passent de 90 % à 97 % d'exigence : plus de révisions chaque jour, moins d'oublis. Chaque carte reste ajustée à tes réponses.",
        "1 deck a ses propres réglages et ne change pas.",
      ],
    ],
    [
      "courses move, retention down, decks apart",
      { ...base, coursTouches: 3, decksAPart: 2 },
      { sequence: [0, 20, 200], exigence: 0.7 },
      [
        "Tes cours et tes cartes partagent un seul rythme : J0 J20 J200.",
        "3 cours suivis en méthode des J changent de séquence : leurs J à venir se déplacent, les J déjà faits restent.",
        "Tes flashcards passent de 90 % à 70 % d'exigence : moins de révisions, plus espacées. Chaque carte reste ajustée à tes réponses.",
        "2 decks ont leurs propres réglages et ne changent pas.",
      ],
    ],
    ["same sequence: courses unchanged; retention within the threshold: decks silent", { ...base, coursTouches: 2, decksAPart: 2 }, { sequence: base.sequence, exigence: 0.904 }, [PREMIERE]],
  ])("%s", (_cas, avant, apres, phrases) => {
    expect(texteChangementRythme(avant, apres)).toBe(phrases.join(" "));
  });

  it("reads the state and applies one rhythm to the other", async () => {
    await poser("study_config", [{ id: "d1", deck_id: "D", target_retention: 0.8 }]);
    await poser("j_suivis", [
      { id: "a", cible_kind: "item", label: "A", sequence: null },
      { id: "b", cible_kind: "item", label: "B", sequence: [0, 2] },
    ]);
    expect(etatDuRythme()).toEqual({ sequence: [0, 1, 3, 7, 15, 30], exigence: 0.9, accordes: false, decksAPart: 1, coursTouches: 1 });

    await coursAuRythmeDesCartes(0.9);
    expect(sequenceParDefaut()).toEqual([0, 4, 18, 62, 187]);
    expect(etatDuRythme().accordes).toBe(true);

    await cartesAuRythmeDesCours(jours("legere"));
    expect(globalStudySettings().exigence).toBe(0.95);
    expect(sequenceParDefaut()).toEqual([0, 1, 7, 30]);
    expect(magasin.localDB.getSync("study_config", "d1")?.target_retention).toBe(0.8);
  });
});
