// What kind of question a stored question is, how many options may be
// ticked, and how an answer is marked: under a points scheme, or under the
// national exam's rules (at most 1 point, never negative, statuses that can
// cancel a question).
import type { Bareme, PropositionQcm } from "./series";

export type FormatQuestion = "qcu" | "qrm" | "qrp";

/** Not stored: single or multiple follows from the right options; the announcement flag makes a QRP. */
export function formatDeQuestion(options: readonly PropositionQcm[], qrp: boolean): FormatQuestion {
  const justes = options.filter((o) => o.correct).length;
  if (justes <= 1) return "qcu";
  return qrp ? "qrp" : "qrm";
}

export function libelleFormat(format: FormatQuestion, edn: boolean): string {
  if (format === "qrp") return "QRP";
  if (format === "qrm") return "QRM";
  return edn ? "QRU" : "QCU";
}

/** The most options the student may tick. */
export function choixMax(format: FormatQuestion, options: readonly PropositionQcm[]): number {
  if (format === "qcu") return 1;
  if (format === "qrp") return options.filter((o) => o.correct).length;
  return options.length;
}

export interface NoteEdn {
  points: number;
  discordances: number;
  annulee: "inacceptable" | "indispensable" | null;
}

const POINTS_PAR_DISCORDANCES = [1, 0.5, 0.2];

export function noterEdn(format: FormatQuestion, options: readonly PropositionQcm[], selection: readonly number[]): NoteEdn {
  const cochees = new Set(selection);
  let discordances = 0;
  options.forEach((o, i) => {
    if (o.correct !== cochees.has(i)) discordances++;
  });
  if (format === "qcu") {
    const seule = selection.length === 1 && options[selection[0]]?.correct === true;
    return { points: seule ? 1 : 0, discordances, annulee: null };
  }
  if (options.some((o, i) => o.statut === "inacceptable" && cochees.has(i))) {
    return { points: 0, discordances, annulee: "inacceptable" };
  }
  if (options.some((o, i) => o.statut === "indispensable" && !cochees.has(i))) {
    return { points: 0, discordances, annulee: "indispensable" };
  }
  if (format === "qrp") {
    const n = options.filter((o) => o.correct).length;
    if (n === 0) return { points: 0, discordances, annulee: null };
    const bonnes = selection.slice(0, n).filter((i) => options[i]?.correct === true).length;
    return { points: bonnes / n, discordances, annulee: null };
  }
  return { points: POINTS_PAR_DISCORDANCES[discordances] ?? 0, discordances, annulee: null };
}

export interface QuestionANoter {
  format: FormatQuestion;
  options: readonly PropositionQcm[];
}

export function noterQuestion(q: QuestionANoter, selection: readonly number[], bareme: Bareme): { correct: boolean; delta: number } {
  const edn = bareme.mode === "edn";
  if (selection.length === 0) return { correct: false, delta: edn ? 0 : bareme.blank };
  if (edn) {
    const { points } = noterEdn(q.format, q.options, selection);
    return { correct: points >= 1, delta: points };
  }
  const cochees = new Set(selection);
  if (q.format === "qcu") {
    const juste = selection.length === 1 && q.options[selection[0]]?.correct === true;
    return { correct: juste, delta: juste ? bareme.correct : bareme.wrong };
  }
  let c = 0;
  let h = 0;
  let e = 0;
  q.options.forEach((o, i) => {
    if (o.correct) c++;
    if (cochees.has(i)) {
      if (o.correct) h++;
      else e++;
    }
  });
  const exacte = h === c && e === 0;
  if (bareme.qrm === "allOrNothing") return { correct: exacte, delta: exacte ? bareme.correct : bareme.wrong };
  return { correct: exacte, delta: Math.max(bareme.wrong, (h / Math.max(1, c)) * bareme.correct + e * bareme.wrong) };
}

/** The most a paper can score: EDN gives at most 1 per answer whatever the scheme's `correct` says. */
export function scoreMaximum(reponses: number, bareme: Bareme): number {
  return reponses * (bareme.mode === "edn" ? 1 : bareme.correct);
}
