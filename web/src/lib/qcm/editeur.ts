// The rules of the series editor's fields: minutes to seconds, points
// fields, the option list's edits (statuses that no longer fit are dropped
// at each change) and the question list's filter.
import { normaliserFiltre } from "../sections";
import {
  BAREME_CLASSIQUE,
  MAX_PROPOSITIONS,
  normaliserProposition,
  questionPrete,
  type Bareme,
  type PropositionQcm,
  type QuestionDeSerie,
} from "./series";

export const MIN_PROPOSITIONS = 2;
export const SEUIL_FILTRE_QUESTIONS = 6;
export const MINUTES_MAX = 300;

export const optionsNeuves = (): PropositionQcm[] => Array.from({ length: 4 }, () => ({ text: "", correct: false }));

const nombreSaisi = (texte: string): number => {
  const n = texte.trim() === "" ? Number.NaN : Number(texte.replace(",", "."));
  return Number.isFinite(n) ? n : 0;
};

/** The timer field: minutes typed, seconds stored; not a number or negative gives 0. */
export const secondesDeMinutes = (texte: string): number => Math.round(Math.max(0, nombreSaisi(texte)) * 60);

export const minutesAffichees = (timerSec: number): string => (timerSec > 0 ? String(Math.round(timerSec / 60)) : "");

/** A points field: emptied or not a number writes 0. */
export const pointsDuChamp = (texte: string): number => nombreSaisi(texte);

/** The scheme in force (classic when none) with one value replaced. */
export function baremeAvec<K extends "correct" | "wrong" | "blank" | "qrm">(bareme: Bareme | null, cle: K, valeur: Bareme[K]): Bareme {
  const b: Bareme = { ...(bareme ?? BAREME_CLASSIQUE) };
  b[cle] = valeur;
  return b;
}

/** Every edit of the list goes through here: a status stays only where it can apply. */
export const ajusterOptions = (options: readonly PropositionQcm[]): PropositionQcm[] =>
  options.map((o) => normaliserProposition(o, o.text));

export function basculerJuste(options: readonly PropositionQcm[], i: number): PropositionQcm[] {
  return ajusterOptions(options.map((o, k) => (k === i ? { ...o, correct: !o.correct } : o)));
}

/** "Indispensable" on a right option, "inacceptable" on a wrong one: set, or cleared when set. */
export function basculerStatut(options: readonly PropositionQcm[], i: number): PropositionQcm[] {
  return ajusterOptions(
    options.map((o, k) => {
      if (k !== i) return o;
      if (o.statut) return { text: o.text, correct: o.correct };
      return { ...o, statut: o.correct ? "indispensable" : "inacceptable" };
    }),
  );
}

export function ajouterOption(options: readonly PropositionQcm[]): PropositionQcm[] {
  if (options.length >= MAX_PROPOSITIONS) return [...options];
  return ajusterOptions([...options, { text: "", correct: false }]);
}

export function retirerOption(options: readonly PropositionQcm[], i: number): PropositionQcm[] {
  if (options.length <= MIN_PROPOSITIONS) return [...options];
  return ajusterOptions(options.filter((_, k) => k !== i));
}

export type ChoixQuestions = "toutes" | "pretes" | "afinir";

export function filtrerQuestions(questions: readonly QuestionDeSerie[], texte: string, choix: ChoixQuestions): QuestionDeSerie[] {
  const plie = normaliserFiltre(texte.trim());
  return questions.filter((q) => {
    if (choix === "pretes" && !questionPrete(q)) return false;
    if (choix === "afinir" && questionPrete(q)) return false;
    if (plie === "") return true;
    const tout = [q.enonce, ...q.options.map((o) => o.text), q.explication].join("\n");
    return normaliserFiltre(tout).includes(plie);
  });
}

/** The ids with the one at `i` swapped with its neighbour above (-1) or below (+1). */
export function echanger(ids: readonly string[], i: number, sens: -1 | 1): string[] {
  const j = i + sens;
  if (i < 0 || j < 0 || j >= ids.length) return [...ids];
  const l = [...ids];
  [l[i], l[j]] = [l[j], l[i]];
  return l;
}
