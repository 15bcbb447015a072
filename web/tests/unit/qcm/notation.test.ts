import { describe, expect, it } from "vitest";
import { choixMax, formatDeQuestion, noterEdn, noterQuestion, scoreMaximum } from "../../../src/lib/qcm/notation";
import { BAREME_CLASSIQUE, BAREME_EDN, type Bareme, type PropositionQcm } from "../../../src/lib/qcm/series";

/** Options from a pattern: "J" right, "F" wrong, "I" right and indispensable, "X" wrong and inacceptable. */
const opts = (motif: string): PropositionQcm[] =>
  [...motif].map((c, i) => {
    const correct = c === "J" || c === "I";
    const o: PropositionQcm = { text: `o${i}`, correct };
    if (c === "I") o.statut = "indispensable";
    if (c === "X") o.statut = "inacceptable";
    return o;
  });

describe("question formats", () => {
  it.each([
    ["JFFFF", false, "qcu", 1],
    ["JFFFF", true, "qcu", 1],
    ["FFFF", true, "qcu", 1],
    ["JJJFF", false, "qrm", 5],
    ["JJJFF", true, "qrp", 3],
    ["JJ", true, "qrp", 2],
  ] as const)("%s flagged %s is %s, at most %i ticked", (motif, qrp, format, max) => {
    const o = opts(motif);
    expect(formatDeQuestion(o, qrp)).toBe(format);
    expect(choixMax(formatDeQuestion(o, qrp), o)).toBe(max);
  });
});

describe("marking", () => {
  const TOUT_OU_RIEN: Bareme = { ...BAREME_CLASSIQUE, qrm: "allOrNothing" };
  const BLANC_NEGATIF: Bareme = { ...BAREME_EDN, blank: -1 };
  const cas: [string, string, boolean, number[], Bareme, boolean, number][] = [
    ["right QCU", "FJFFF", false, [1], BAREME_CLASSIQUE, true, 1],
    ["wrong QCU", "FJFFF", false, [2], BAREME_CLASSIQUE, false, -0.25],
    ["skipped", "FJFFF", false, [], BAREME_CLASSIQUE, false, 0],
    ["two right and one wrong of three right", "JJJFF", false, [0, 1, 3], BAREME_CLASSIQUE, false, 2 / 3 - 0.25],
    ["all five ticked", "JJJFF", false, [0, 1, 2, 3, 4], BAREME_CLASSIQUE, false, 0.5],
    ["only the wrong ones: the floor", "JJJFF", false, [3, 4], BAREME_CLASSIQUE, false, -0.25],
    ["exact QRM", "JJJFF", false, [2, 0, 1], BAREME_CLASSIQUE, true, 1],
    ["all or nothing, inexact", "JJJFF", false, [0, 1], TOUT_OU_RIEN, false, -0.25],
    ["EDN one discordance", "JJJFF", false, [0, 1], BAREME_EDN, false, 0.5],
    ["EDN two discordances", "JJJFF", false, [0, 1, 3], BAREME_EDN, false, 0.2],
    ["EDN four discordances", "JJJFF", false, [3, 4, 0], BAREME_EDN, false, 0],
    ["EDN exact", "JJJFF", false, [0, 1, 2], BAREME_EDN, true, 1],
    ["EDN QRP correct, wrong, correct", "JJJFF", true, [0, 3, 1], BAREME_EDN, false, 2 / 3],
    ["EDN QRP on its first n ticks", "JJFF", true, [2, 0], BAREME_EDN, false, 0.5],
    ["EDN inacceptable ticked with every right one", "JJJX", false, [0, 1, 2, 3], BAREME_EDN, false, 0],
    ["EDN indispensable left with one discordance", "IJJF", false, [1, 2], BAREME_EDN, false, 0],
    ["EDN QCU ignores statuses", "IF", false, [0], BAREME_EDN, true, 1],
    ["EDN skipped is 0 whatever blank", "JJJFF", false, [], BLANC_NEGATIF, false, 0],
  ];
  it.each(cas)("%s", (_, motif, qrp, selection, bareme, correct, delta) => {
    const o = opts(motif);
    const r = noterQuestion({ format: formatDeQuestion(o, qrp), options: o }, selection, bareme);
    expect(r.correct).toBe(correct);
    expect(r.delta).toBeCloseTo(delta, 10);
  });

  it("EDN tells why a question was cancelled, inacceptable first", () => {
    expect(noterEdn("qrm", opts("IJX"), [2])).toEqual({ points: 0, discordances: 3, annulee: "inacceptable" });
    expect(noterEdn("qrm", opts("IJX"), [1])).toEqual({ points: 0, discordances: 1, annulee: "indispensable" });
    expect(noterEdn("qcu", opts("XJ"), [0])).toEqual({ points: 0, discordances: 2, annulee: null });
  });

  it("the maximum counts 1 per answer in EDN, whatever the scheme's points", () => {
    expect(scoreMaximum(10, { ...BAREME_EDN, correct: 2 })).toBe(10);
    expect(scoreMaximum(10, { ...BAREME_CLASSIQUE, correct: 2 })).toBe(20);
  });
});
