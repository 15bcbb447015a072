// A QCM session as a pure reducer over an injected clock: ticking, answering,
// the immediate correction, the countdown and the end. The screen only
// dispatches; the reducer never reads the time itself, so a replayed or
// doubled render cannot change a session.
import { choixMax, noterQuestion, scoreMaximum, type FormatQuestion } from "./notation";
import {
  BAREME_CLASSIQUE,
  BAREME_EDN,
  REGLAGES_SERIE_DEFAUT,
  type Bareme,
  type PropositionQcm,
  type ReglagesSerie,
  type Serie,
} from "./series";

export interface QuestionDeSession {
  cardIds: string[];
  noteId: string;
  sourceQuestionId?: string;
  format: FormatQuestion;
  prompt: string;
  options: PropositionQcm[];
  answerHtml: string;
}

export interface ReponseDeSession {
  selected: number[];
  correct: boolean;
  delta: number;
  ms: number;
}

export type ReglagesSession = ReglagesSerie;

export interface Rejeu {
  titre: string;
  questions: QuestionDeSession[];
  subjectId: string | null;
  chapterId: string | null;
  edn: boolean;
}

/** The navigation state that opens a session. */
export type EntreeSession = { serieId: string } | { rejeu: Rejeu };

export function reglagesDeSerie(s: Pick<Serie, "timerSec" | "feedback" | "bareme">): ReglagesSession {
  return {
    ...REGLAGES_SERIE_DEFAUT,
    timer: s.timerSec > 0 ? "total" : "off",
    timerSec: s.timerSec > 0 ? s.timerSec : REGLAGES_SERIE_DEFAUT.timerSec,
    feedback: s.feedback,
    bareme: s.bareme ?? BAREME_CLASSIQUE,
  };
}

export function reglagesDeRejeu(edn: boolean): ReglagesSession {
  return { ...REGLAGES_SERIE_DEFAUT, timer: "off", feedback: "end", bareme: edn ? BAREME_EDN : BAREME_CLASSIQUE };
}

export interface EtatSession {
  phase: "ouverture" | "impossible" | "en-cours" | "finie";
  questions: QuestionDeSession[];
  reglages: ReglagesSession;
  reponses: ReponseDeSession[];
  index: number;
  selection: number[];
  /** The correction of the current question is shown. */
  correction: boolean;
  debut: number;
  affichee: number;
  /** Seconds left, or none without a timer. */
  restant: number | null;
  fin: number | null;
}

export type ActionSession =
  | { type: "demarrer"; questions: QuestionDeSession[]; reglages: ReglagesSession; maintenant: number }
  | { type: "impossible" }
  | { type: "cocher"; indice: number }
  | { type: "valider"; maintenant: number }
  | { type: "passer"; maintenant: number }
  | { type: "suivante"; maintenant: number }
  | { type: "seconde"; maintenant: number }
  | { type: "terminer"; maintenant: number };

export const ETAT_OUVERTURE: EtatSession = Object.freeze({
  phase: "ouverture",
  questions: [],
  reglages: REGLAGES_SERIE_DEFAUT,
  reponses: [],
  index: 0,
  selection: [],
  correction: false,
  debut: 0,
  affichee: 0,
  restant: null,
  fin: null,
}) as EtatSession;

const finir = (e: EtatSession, maintenant: number): EtatSession =>
  e.phase === "finie" ? e : { ...e, phase: "finie", selection: [], correction: false, fin: maintenant };

function avancer(e: EtatSession, maintenant: number): EtatSession {
  const suivant = e.index + 1;
  if (suivant >= e.questions.length) return finir({ ...e, selection: [], correction: false }, maintenant);
  return { ...e, index: suivant, selection: [], correction: false, affichee: maintenant };
}

function repondre(e: EtatSession, selection: number[], maintenant: number): EtatSession {
  const q = e.questions[e.index];
  const { correct, delta } = noterQuestion(q, selection, e.reglages.bareme);
  const r: ReponseDeSession = { selected: selection, correct, delta, ms: Math.max(0, maintenant - e.affichee) };
  const suite = { ...e, reponses: [...e.reponses, r] };
  if (e.reglages.feedback === "immediate" && selection.length > 0) return { ...suite, correction: true };
  return avancer(suite, maintenant);
}

export function sessionReducer(e: EtatSession, a: ActionSession): EtatSession {
  switch (a.type) {
    case "demarrer":
      return {
        ...ETAT_OUVERTURE,
        phase: "en-cours",
        questions: a.questions,
        reglages: a.reglages,
        debut: a.maintenant,
        affichee: a.maintenant,
        restant: a.reglages.timer === "total" ? a.reglages.timerSec : null,
      };
    case "impossible":
      return { ...ETAT_OUVERTURE, phase: "impossible" };
  }
  if (e.phase !== "en-cours") return e;
  const q = e.questions[e.index];
  switch (a.type) {
    case "cocher": {
      if (e.correction || !q || a.indice < 0 || a.indice >= q.options.length) return e;
      if (q.format === "qcu") return { ...e, selection: [a.indice] };
      if (e.selection.includes(a.indice)) return { ...e, selection: e.selection.filter((i) => i !== a.indice) };
      if (e.selection.length >= choixMax(q.format, q.options)) return e;
      return { ...e, selection: [...e.selection, a.indice] };
    }
    case "valider":
      return e.correction || e.selection.length === 0 ? e : repondre(e, e.selection, a.maintenant);
    case "passer":
      return e.correction ? e : repondre(e, [], a.maintenant);
    case "suivante":
      return e.correction ? avancer(e, a.maintenant) : e;
    case "seconde": {
      if (e.restant === null) return e;
      const restant = Math.max(0, e.restant - 1);
      return restant === 0 ? finir({ ...e, restant }, a.maintenant) : { ...e, restant };
    }
    case "terminer":
      return finir(e, a.maintenant);
  }
  return e;
}

/** The figures of a finished session. */
export function bilanSession(e: EtatSession) {
  const total = e.reponses.reduce((s, r) => s + r.delta, 0);
  return {
    total,
    max: scoreMaximum(e.reponses.length, e.reglages.bareme),
    justes: e.reponses.filter((r) => r.correct).length,
    passees: e.reponses.filter((r) => r.selected.length === 0).length,
    repondues: e.reponses.length,
    dureeSec: Math.round(Math.max(0, (e.fin ?? e.debut) - e.debut) / 1000),
  };
}

/** The answered questions not right (skipped ones included), for "Refaire mes ratées". */
export function rateesDeSession(e: EtatSession): QuestionDeSession[] {
  return e.reponses.flatMap((r, i) => (r.correct ? [] : [e.questions[i]]));
}

export const baremeEdn = (b: Bareme) => b.mode === "edn";
