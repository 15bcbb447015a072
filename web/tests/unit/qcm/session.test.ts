import { describe, expect, it } from "vitest";
import {
  ETAT_OUVERTURE,
  bilanSession,
  rateesDeSession,
  reglagesDeRejeu,
  reglagesDeSerie,
  sessionReducer,
  type ActionSession,
  type EtatSession,
  type QuestionDeSession,
} from "../../../src/lib/qcm/session";
import { BAREME_CLASSIQUE, BAREME_EDN, type PropositionQcm } from "../../../src/lib/qcm/series";
import { formatDeQuestion } from "../../../src/lib/qcm/notation";

const opts = (motif: string): PropositionQcm[] => [...motif].map((c, i) => ({ text: `o${i}`, correct: c === "J" }));
const q = (motif: string, qrp = false): QuestionDeSession => ({
  cardIds: [],
  noteId: "",
  format: formatDeQuestion(opts(motif), qrp),
  prompt: motif,
  options: opts(motif),
  answerHtml: "",
});

const T0 = 1_000_000;
function jouer(questions: QuestionDeSession[], reglages = reglagesDeRejeu(false), actions: ActionSession[] = []): EtatSession {
  return actions.reduce(sessionReducer, sessionReducer(ETAT_OUVERTURE, { type: "demarrer", questions, reglages, maintenant: T0 }));
}
const immediat = { ...reglagesDeRejeu(false), feedback: "immediate" as const };

describe("a QCM session", () => {
  it("settings of a series and of a replay", () => {
    expect(reglagesDeSerie({ timerSec: 60, feedback: "immediate", bareme: null })).toEqual({ timer: "total", timerSec: 60, feedback: "immediate", bareme: BAREME_CLASSIQUE });
    expect(reglagesDeSerie({ timerSec: 0, feedback: "end", bareme: BAREME_EDN }).timer).toBe("off");
    expect(reglagesDeRejeu(true)).toEqual({ timer: "off", timerSec: 600, feedback: "end", bareme: BAREME_EDN });
  });

  it("ticks in order; a QRP of two refuses a third tick until one is unticked; a QCU replaces its tick", () => {
    const qrp = q("JJFF", true);
    const c = (indice: number): ActionSession => ({ type: "cocher", indice });
    expect(jouer([qrp], undefined, [c(2), c(0), c(1)]).selection).toEqual([2, 0]);
    expect(jouer([qrp], undefined, [c(2), c(0), c(2), c(1)]).selection).toEqual([0, 1]);
    expect(jouer([q("FJF", true)], undefined, [c(0), c(1)]).selection).toEqual([1]);
    expect(jouer([qrp], undefined, [c(9)]).selection).toEqual([]);
  });

  it("with immediate correction, a validated answer locks the question until 'next'; a skip shows no correction", () => {
    const deux = [q("FJF"), q("JJF")];
    let e = jouer(deux, immediat, [{ type: "cocher", indice: 0 }, { type: "valider", maintenant: T0 + 4000 }]);
    expect(e).toMatchObject({ correction: true, index: 0, reponses: [{ selected: [0], correct: false, delta: -0.25, ms: 4000 }] });
    e = sessionReducer(e, { type: "cocher", indice: 1 });
    expect(e.selection).toEqual([0]);
    e = sessionReducer(e, { type: "suivante", maintenant: T0 + 5000 });
    expect(e).toMatchObject({ correction: false, index: 1, selection: [], affichee: T0 + 5000 });
    e = sessionReducer(e, { type: "passer", maintenant: T0 + 6000 });
    expect(e).toMatchObject({ phase: "finie", correction: false, fin: T0 + 6000 });
    expect(e.reponses[1]).toEqual({ selected: [], correct: false, delta: 0, ms: 1000 });
    expect(jouer(deux, immediat, [{ type: "valider", maintenant: T0 }]).reponses).toEqual([]);
  });

  it("a 60 s timer ends the session after 60 steps with the answers given; the maximum counts only those", () => {
    const s = reglagesDeSerie({ timerSec: 60, feedback: "end", bareme: null });
    let e = jouer([q("JF"), q("JF"), q("JF")], s, [{ type: "cocher", indice: 0 }, { type: "valider", maintenant: T0 + 1000 }]);
    for (let i = 1; i < 60; i++) e = sessionReducer(e, { type: "seconde", maintenant: T0 + i * 1000 });
    expect(e).toMatchObject({ phase: "en-cours", restant: 1 });
    e = sessionReducer(e, { type: "seconde", maintenant: T0 + 60_000 });
    expect(e).toMatchObject({ phase: "finie", restant: 0, fin: T0 + 60_000 });
    expect(bilanSession(e)).toEqual({ total: 1, max: 1, justes: 1, passees: 0, repondues: 1, dureeSec: 60 });
    expect(sessionReducer(e, { type: "seconde", maintenant: T0 + 61_000 })).toBe(e);
    expect(sessionReducer(e, { type: "terminer", maintenant: T0 + 61_000 })).toBe(e);
  });

  it("'Terminer' at any time keeps the answers so far; unreached questions have none", () => {
    const e = jouer([q("JF"), q("JF"), q("JF")], undefined, [{ type: "passer", maintenant: T0 + 10 }, { type: "terminer", maintenant: T0 + 20 }]);
    expect(e.phase).toBe("finie");
    expect(e.reponses).toHaveLength(1);
    expect(rateesDeSession(e).map((x) => x.prompt)).toEqual(["JF"]);
    expect(jouer([q("JF")], undefined, [{ type: "terminer", maintenant: T0 }]).reponses).toEqual([]);
  });

  it("EDN papers count at most 1 per answer", () => {
    const edn = { ...reglagesDeRejeu(true), bareme: { ...BAREME_EDN, correct: 2 } };
    const e = jouer([q("JJF"), q("JF")], edn, [
      { type: "cocher", indice: 0 },
      { type: "valider", maintenant: T0 },
      { type: "cocher", indice: 0 },
      { type: "valider", maintenant: T0 },
    ]);
    expect(bilanSession(e)).toMatchObject({ total: 1.5, max: 2 });
  });
});

describe("the QCM text size", async () => {
  const { lireTaille, tailleApres, pasDeTouche, CLE_TAILLE } = await import("../../../src/lib/qcm/taille");
  const { installStorage } = await import("../fakeHost");

  it.each([
    [null, 1.2],
    ["1.5", 1.5],
    ["5", 1.2],
    ["0.8", 1.2],
    ["abc", 1.2],
    ["", 1.2],
    ["2", 2],
  ])("stored %j reads as %d", (stocke, taille) => {
    installStorage(stocke === null ? {} : { [CLE_TAILLE]: stocke });
    expect(lireTaille()).toBe(taille);
  });

  it("goes from 1.2 to 2.0 in eight steps and stops there; down to 0.9; 0 resets", () => {
    let t = 1.2;
    const vus = [];
    for (let i = 0; i < 9; i++) vus.push((t = tailleApres(t, 1)));
    expect(vus).toEqual([1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2, 2]);
    for (let i = 0; i < 20; i++) t = tailleApres(t, -1);
    expect(t).toBe(0.9);
    expect(tailleApres(t, 0)).toBe(1.2);
  });

  it.each([
    [{ key: "+", ctrlKey: true }, false, 1],
    [{ key: "=", ctrlKey: true }, false, 1],
    [{ key: "-", ctrlKey: true }, false, -1],
    [{ key: "0", ctrlKey: true }, false, 0],
    [{ key: "-", ctrlKey: false }, false, null],
    [{ key: "-", ctrlKey: true, altKey: true }, false, null],
    [{ key: "+", metaKey: true }, true, 1],
    [{ key: "+", ctrlKey: true }, true, null],
  ])("%j (Apple %s) is the step %s", (touche, apple, pas) => {
    expect(pasDeTouche({ ctrlKey: false, metaKey: false, altKey: false, ...touche }, apple)).toBe(pas);
  });
});
