// @vitest-environment jsdom
import "../francais";
// The graded paper's figures and texts, the history's groups and gaps, and
// the editor's field rules.
import { describe, expect, it } from "vitest";
import type { Tentative } from "../../../src/lib/qcm/copies";
import {
  chiffresCopie,
  classeOption,
  copieArchivee,
  entreeCarnet,
  libellePoints,
  ligneEdn,
  surVingt,
  verdictDe,
} from "../../../src/lib/qcm/corrige";
import {
  ajouterOption,
  basculerJuste,
  basculerStatut,
  baremeAvec,
  filtrerQuestions,
  pointsDuChamp,
  retirerOption,
  secondesDeMinutes,
} from "../../../src/lib/qcm/editeur";
import { dureeCopie, ecartJours, groupesHistorique, libelleEcart } from "../../../src/lib/qcm/historique";
import { BAREME_EDN, MAX_PROPOSITIONS, type PropositionQcm, type QuestionDeSerie } from "../../../src/lib/qcm/series";
import type { QuestionDeSession, ReponseDeSession } from "../../../src/lib/qcm/session";

const J = (text: string, statut?: PropositionQcm["statut"]): PropositionQcm => (statut ? { text, correct: true, statut } : { text, correct: true });
const F = (text: string, statut?: PropositionQcm["statut"]): PropositionQcm => (statut ? { text, correct: false, statut } : { text, correct: false });
const rep = (selected: number[], correct: boolean, delta: number): ReponseDeSession => ({ selected, correct, delta, ms: 1000 });

describe("the figures of a graded paper", () => {
  // Right, an EDN QRM with one discordance (0.5), wrong, skipped, never reached.
  const reponses = [rep([0], true, 1), rep([0], false, 0.5), rep([1], false, 0), rep([], false, 0), undefined];

  it("counts partial answers apart in EDN only, and 'Fausses' as answers − right − skipped − partial", () => {
    expect(chiffresCopie(reponses, true)).toMatchObject({ total: 1.5, justes: 1, partielles: 1, fausses: 1, passees: 1, aReprendre: 3, taux: 25 });
    expect(chiffresCopie(reponses, false)).toMatchObject({ partielles: 0, fausses: 2 });
    expect(reponses.map((r) => verdictDe(r, true))).toEqual(["juste", "partielle", "faux", "passee", "a-venir"]);
    expect(chiffresCopie([], true)).toMatchObject({ total: 0, taux: 0 });
  });

  it.each([
    [0, "+0.00 pt"],
    [-0.25, "-0.25 pt"],
    [1.999, "+2.00 pt"],
    [2, "+2.00 pts"],
    [-2.5, "-2.50 pts"],
  ])("writes %d points as %s", (v, texte) => {
    expect(libellePoints(v)).toBe(texte);
  });

  it("writes the mark out of 20 in the display locale", () => {
    expect(surVingt(7.5, 10, "fr-FR")).toBe("15,00");
    expect(surVingt(7.5, 10, "en-US")).toBe("15.00");
    expect(surVingt(0, 0, "fr-FR")).toBe("0,00");
  });

  it("classes each option by its correctness and its tick", () => {
    expect([classeOption(J("a"), true), classeOption(J("b"), false), classeOption(F("c"), true), classeOption(F("d"), false)]).toEqual([
      "bien",
      "oubliee",
      "erreur",
      "neutre",
    ]);
  });
});

describe("the EDN explanation line", () => {
  const qrm = [J("a"), J("b"), F("c"), F("d")];
  it.each([
    ["a QCU", "qcu", qrm, [0], null],
    ["no discordance", "qrm", qrm, [0, 1], "Aucune discordance."],
    ["one discordance", "qrm", qrm, [0], "1 discordance (0 : 1 pt, 1 : 0,5, 2 : 0,2, 3 et plus : 0)."],
    ["three discordances", "qrm", qrm, [0, 2, 3], "3 discordances (0 : 1 pt, 1 : 0,5, 2 : 0,2, 3 et plus : 0)."],
    ["an essential option left out", "qrm", [J("a", "indispensable"), J("b"), F("c")], [1], "Annulée : une proposition indispensable n'est pas cochée."],
    ["an unacceptable option ticked", "qrm", [J("a"), J("b"), F("c", "inacceptable")], [0, 1, 2], "Annulée : une proposition inacceptable est cochée."],
    ["a QRP, one right of two", "qrp", qrm, [0, 2], "1 bonne réponse sur 2 attendues."],
    ["a QRP, two right of two", "qrp", qrm, [1, 0], "2 bonnes réponses sur 2 attendues."],
    ["a QRP, one of one", "qrp", [J("a"), F("b")], [0], "1 bonne réponse sur 1 attendue."],
    ["a QRP, none of three", "qrp", [J("a"), J("b"), J("c"), F("d")], [3], "0 bonne réponse sur 3 attendues."],
  ] as const)("for %s", (_, format, options, selection, ligne) => {
    expect(ligneEdn(format, options, selection)).toBe(ligne);
  });
});

describe("a missed question handed to the notebook", () => {
  const q: QuestionDeSession = {
    cardIds: [],
    noteId: "",
    format: "qrm",
    prompt: `<b>Quel</b> signe ?<script>alert(1)</script> ${"😀".repeat(130)}`,
    options: [J("Souffle &amp; <i>frottement</i>"), J("Fièvre"), F("Toux")],
    answerHtml: "Par  définition<br>du cours.",
  };

  it("writes the French lines and cuts the title to 120 code points", () => {
    const e = entreeCarnet("Cardio", q, rep([0, 2], false, 0));
    expect(e.texte).toBe("Ma réponse : Souffle & frottement · Toux\nAttendu : Souffle & frottement · Fièvre\nPar définition du cours.");
    expect(e.extrait).toBe("QCM — Cardio");
    expect([...e.titre]).toHaveLength(120);
    expect(e.titre.startsWith("Quel signe ? 😀")).toBe(true);
    expect(e.titre.endsWith("😀")).toBe(true);
  });

  it("says so when nothing was ticked, and leaves out an empty explanation", () => {
    expect(entreeCarnet("X", { ...q, answerHtml: "" }, rep([], false, 0)).texte).toBe("Ma réponse : Aucune réponse donnée.\nAttendu : Souffle & frottement · Fièvre");
  });
});

describe("a paper read back from its rows", () => {
  it("takes the format from the archived options and the source question's flag, and its explanation only while it exists", () => {
    const archivees = [
      { id: "r1", tentativeId: "t", questionId: "q1", noteId: null, position: 0, enonce: "A", options: [J("x"), J("y"), F("z")], choisies: [0], juste: false, points: 0.5, dureeMs: null },
      { id: "r2", tentativeId: "t", questionId: "disparue", noteId: "n1", position: 1, enonce: "B", options: [J("x"), F("y")], choisies: [], juste: false, points: 0, dureeMs: 3 },
    ];
    const actuelles = new Map([["q1", { qrp: true, explication: "a < b" }]]);
    const { questions, reponses } = copieArchivee(archivees, actuelles);
    expect(questions.map((q) => [q.format, q.answerHtml, q.noteId])).toEqual([
      ["qrp", "a &lt; b", ""],
      ["qcu", "", "n1"],
    ]);
    expect(reponses).toEqual([
      { selected: [0], correct: false, delta: 0.5, ms: 0 },
      { selected: [], correct: false, delta: 0, ms: 3 },
    ]);
  });
});

const tentative = (id: string, extra: Partial<Tentative>): Tentative => ({
  id,
  serieId: null,
  subjectId: null,
  chapterId: null,
  mode: "serie",
  titre: id,
  debutLe: "",
  finLe: null,
  score: 0,
  scoreMax: 10,
  justes: 0,
  questions: 10,
  dureeMs: null,
  ...extra,
});

describe("the history's groups", () => {
  const copies = [
    tentative("s1-b", { serieId: "s1", debutLe: "2026-03-05T09:00:00.000Z", justes: 11, questions: 20 }),
    tentative("s1-a", { serieId: "s1", debutLe: "2026-03-01T09:00:00.000Z", justes: 8, questions: 20 }),
    tentative("t-m1", { mode: "tirage", subjectId: "m1", debutLe: "2026-03-06T09:00:00.000Z", titre: "Rattrapage" }),
    tentative("t-rien", { mode: "tirage", debutLe: "2026-02-01T09:00:00.000Z" }),
    tentative("s-partie", { serieId: "gone", debutLe: "2026-03-02T09:00:00.000Z", titre: "Ancienne" }),
  ];
  const groupes = groupesHistorique(copies, new Map([["s1", "Cardio 2025"]]), new Map([["m1", "Pneumo"]]));

  it("groups by series and draws by subject, titles them, sorts by the newest paper and measures the progression", () => {
    expect(groupes.map((g) => [g.cle, g.titre, g.copies.map((c) => c.id), g.meilleure, g.ecart])).toEqual([
      ["tirage:m1", "Tirages — Pneumo", ["t-m1"], 0, 0],
      ["s1", "Cardio 2025", ["s1-a", "s1-b"], 55, 15],
      ["gone", "Ancienne", ["s-partie"], 0, 0],
      ["tirage:", "Tirages", ["t-rien"], 0, 0],
    ]);
  });

  it.each([
    ["two papers of one UTC day", "2026-03-01T00:10:00.000Z", "2026-03-01T23:50:00.000Z", 0, "même jour"],
    ["23:30 and 00:30 in Paris, two local days but one UTC day", "2026-03-01T22:30:00.000Z", "2026-03-01T23:30:00.000Z", 0, "même jour"],
    ["a UTC midnight between them", "2026-03-01T23:50:00.000Z", "2026-03-02T00:10:00.000Z", 1, "1 j"],
    ["three months", "2026-01-01T10:00:00.000Z", "2026-04-01T10:00:00.000Z", 90, "3 mois"],
  ])("counts whole UTC days: %s", (_, a, b, jours, libelle) => {
    expect(ecartJours(a, b)).toBe(jours);
    expect(libelleEcart(jours)).toBe(libelle);
  });

  it.each([
    [null, "—"],
    [999, "—"],
    [59_999, "< 1 min"],
    [90_000, "2 min"],
  ])("writes a duration of %s ms as %s", (ms, texte) => {
    expect(dureeCopie(ms)).toBe(texte);
  });
});

describe("the editor's fields", () => {
  it.each([
    ["90", 5400],
    ["-3", 0],
    ["1.5", 90],
    ["", 0],
    ["abc", 0],
  ])("minutes %s store %i seconds", (texte, s) => {
    expect(secondesDeMinutes(texte)).toBe(s);
  });

  it("writes 0 for an emptied points field, over the scheme in force", () => {
    expect(pointsDuChamp("")).toBe(0);
    expect(pointsDuChamp("-0.5")).toBe(-0.5);
    expect(baremeAvec(null, "wrong", 0)).toEqual({ correct: 1, wrong: 0, blank: 0, qrm: "partial" });
    expect(baremeAvec(BAREME_EDN, "blank", 1)).toEqual({ ...BAREME_EDN, blank: 1 });
  });

  it("drops a status that no longer fits at each change of the options", () => {
    expect(basculerJuste([J("a", "indispensable"), F("b")], 0)).toEqual([F("a"), F("b")]);
    expect(basculerJuste([F("a", "inacceptable"), F("b")], 0)).toEqual([J("a"), F("b")]);
    expect(basculerStatut([J("a"), F("b")], 1)).toEqual([J("a"), F("b", "inacceptable")]);
    expect(basculerStatut([J("a", "indispensable"), F("b")], 0)).toEqual([J("a"), F("b")]);
  });

  it("keeps between 2 and 25 options", () => {
    expect(retirerOption([J("a"), F("b")], 0)).toHaveLength(2);
    expect(retirerOption([J("a"), F("b"), F("c")], 0)).toEqual([F("b"), F("c")]);
    const pleine = Array.from({ length: MAX_PROPOSITIONS }, (_, i) => F(String(i)));
    expect(ajouterOption(pleine)).toHaveLength(MAX_PROPOSITIONS);
  });

  it("filters the question list by folded text and by readiness", () => {
    const q = (id: string, enonce: string, options: PropositionQcm[], explication = ""): QuestionDeSerie => ({
      id,
      serieId: "s",
      enonce,
      options,
      explication,
      qrp: false,
      position: 0,
    });
    const liste = [q("1", "Écho cardiaque", [J("a"), F("b")]), q("2", "Rein", [J("Néphron")]), q("3", "Foie", [J("a"), F("b")], "voir l'ECHO")];
    expect(filtrerQuestions(liste, "echo", "toutes").map((x) => x.id)).toEqual(["1", "3"]);
    expect(filtrerQuestions(liste, "nephron", "toutes").map((x) => x.id)).toEqual(["2"]);
    expect(filtrerQuestions(liste, "", "afinir").map((x) => x.id)).toEqual(["2"]);
    expect(filtrerQuestions(liste, "echo", "pretes").map((x) => x.id)).toEqual(["1", "3"]);
  });
});
