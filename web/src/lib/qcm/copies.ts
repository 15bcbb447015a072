// Papers ("copies"): what a finished session leaves, question by question,
// and what comes of them: the success rate, the weak spots and the missed
// questions to take again. A paper keeps what was shown, so it stays
// readable and replayable after its series changed or went.
import { traduire } from "../i18n";
import { estVivant, localDB, nouvelId, removeRow, writeRow, type Row } from "../localdb";
import { couperPoints } from "../texte";
import { couperHtml } from "./coupe";
import { formatDeQuestion } from "./notation";
import {
  TABLE_QUESTIONS,
  TITRE_MAX,
  idOuNull,
  normaliserProposition,
  texteDeProposition,
  texteOuVide,
  type PropositionQcm,
} from "./series";
import type { QuestionDeSession } from "./session";

export const TABLE_TENTATIVES = "qcm_attempts";
export const TABLE_REPONSES = "qcm_answers";
export const ENONCE_ARCHIVE_MAX = 8000;
export const PROPOSITION_ARCHIVE_MAX = 2000;

export interface Tentative {
  id: string;
  serieId: string | null;
  subjectId: string | null;
  chapterId: string | null;
  mode: "serie" | "tirage";
  titre: string;
  debutLe: string;
  finLe: string | null;
  score: number;
  scoreMax: number;
  justes: number;
  questions: number;
  dureeMs: number | null;
}

export interface ReponseArchivee {
  id: string;
  tentativeId: string;
  questionId: string | null;
  noteId: string | null;
  position: number;
  enonce: string;
  options: PropositionQcm[];
  choisies: number[];
  juste: boolean;
  points: number;
  dureeMs: number | null;
}

export interface PointFaible {
  chapterId: string | null;
  subjectId: string | null;
  posees: number;
  justes: number;
}

const nombre = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function tentativeDe(r: Row): Tentative {
  const titre = texteOuVide(r.title);
  const debut = [r.started_at, r.created_at].find((v) => typeof v === "string" && v !== "");
  return {
    id: String(r.id),
    serieId: idOuNull(r.series_id),
    subjectId: idOuNull(r.subject_id),
    chapterId: idOuNull(r.chapter_id),
    mode: r.mode === "tirage" ? "tirage" : "serie",
    titre: titre.trim() === "" ? traduire("Sans titre") : titre,
    debutLe: (debut as string | undefined) ?? "",
    finLe: typeof r.finished_at === "string" ? r.finished_at : null,
    score: nombre(r.score) ?? 0,
    scoreMax: nombre(r.max_score) ?? 0,
    justes: nombre(r.correct_count) ?? 0,
    questions: nombre(r.question_count) ?? 0,
    dureeMs: nombre(r.duration_ms),
  };
}

function reponseDe(r: Row): ReponseArchivee {
  return {
    id: String(r.id),
    tentativeId: texteOuVide(r.attempt_id),
    questionId: idOuNull(r.question_id),
    noteId: idOuNull(r.note_id),
    position: nombre(r.position) ?? 0,
    enonce: texteOuVide(r.prompt),
    options: Array.isArray(r.options) ? r.options.map((o) => normaliserProposition(o, texteDeProposition(o))) : [],
    choisies: Array.isArray(r.selected) ? r.selected.filter((v): v is number => nombre(v) !== null) : [],
    juste: r.is_correct === true,
    points: nombre(r.points) ?? 0,
    dureeMs: nombre(r.duration_ms),
  };
}

export interface CopieAArchiver {
  serieId: string | null;
  subjectId: string | null;
  chapterId: string | null;
  mode: "serie" | "tirage";
  titre: string;
  /** Start of the session, in milliseconds. */
  debut: number;
  scoreMax: number;
}

export interface ReponseAArchiver {
  question: QuestionDeSession;
  selected: number[];
  correct: boolean;
  points: number;
  ms: number;
}

/** Writes the paper, then its answers in order; a failed write stops there and is thrown. */
export async function archiverTentative(
  copie: CopieAArchiver,
  reponses: readonly ReponseAArchiver[],
  maintenant: () => number = Date.now,
): Promise<string> {
  const id = nouvelId();
  const fin = maintenant();
  await writeRow(TABLE_TENTATIVES, id, {
    series_id: copie.serieId,
    subject_id: copie.subjectId,
    chapter_id: copie.chapterId,
    mode: copie.mode,
    title: couperPoints(copie.titre, TITRE_MAX),
    started_at: new Date(copie.debut).toISOString(),
    finished_at: new Date(fin).toISOString(),
    score: reponses.reduce((s, r) => s + r.points, 0),
    max_score: copie.scoreMax,
    correct_count: reponses.filter((r) => r.correct).length,
    question_count: reponses.length,
    duration_ms: Math.max(0, fin - copie.debut),
  });
  for (let i = 0; i < reponses.length; i++) {
    const r = reponses[i];
    await writeRow(TABLE_REPONSES, nouvelId(), {
      attempt_id: id,
      question_id: r.question.sourceQuestionId ?? null,
      note_id: r.question.noteId || null,
      position: i,
      prompt: couperHtml(r.question.prompt, ENONCE_ARCHIVE_MAX),
      options: r.question.options.map((o) => normaliserProposition(o, couperHtml(o.text, PROPOSITION_ARCHIVE_MAX))),
      selected: [...r.selected],
      is_correct: r.correct,
      points: r.points,
      duration_ms: r.ms,
    });
  }
  return id;
}

const vivantes = (table: string) => localDB.getAllSync(table).filter(estVivant);

/** Newest first; `null` selects the draws, nothing selects every paper. */
export function listerTentatives(serieId?: string | null): Tentative[] {
  return vivantes(TABLE_TENTATIVES)
    .map(tentativeDe)
    .filter((t) => serieId === undefined || t.serieId === serieId)
    .sort((a, b) => (a.debutLe < b.debutLe ? 1 : a.debutLe > b.debutLe ? -1 : 0));
}

export function listerReponses(tentativeId: string): ReponseArchivee[] {
  return vivantes(TABLE_REPONSES)
    .filter((r) => r.attempt_id === tentativeId)
    .map(reponseDe)
    .sort((a, b) => a.position - b.position);
}

/** A whole percentage, halves up; the ratio is taken exactly (multiplied before divided). */
export function pourcentage(justes: number, sur: number): number {
  return sur <= 0 ? 0 : Math.round((justes * 100) / sur);
}

export function tauxDeReussite(t: Pick<Tentative, "justes" | "questions">): number {
  return pourcentage(t.justes, t.questions);
}

/** Per filing (chapter and subject of the paper), weakest first; equal rates keep the order of their newest papers. */
export function pointsFaibles(): PointFaible[] {
  const m = new Map<string, PointFaible>();
  for (const t of listerTentatives()) {
    if (t.questions === 0) continue;
    const cle = `${t.chapterId ?? ""}|${t.subjectId ?? ""}`;
    const p = m.get(cle) ?? { chapterId: t.chapterId, subjectId: t.subjectId, posees: 0, justes: 0 };
    p.posees += t.questions;
    p.justes += t.justes;
    m.set(cle, p);
  }
  // Cross products compare the rates exactly; the sort is stable.
  return [...m.values()].sort((a, b) => a.justes * Math.max(1, b.posees) - b.justes * Math.max(1, a.posees));
}

/** The answers first, then the paper; the series is untouched. */
export async function supprimerTentative(id: string): Promise<void> {
  for (const r of localDB.getAllSync(TABLE_REPONSES).filter((a) => a.attempt_id === id)) {
    await removeRow(TABLE_REPONSES, String(r.id));
  }
  await removeRow(TABLE_TENTATIVES, id);
}

/** The missed questions of one paper or of every paper of a series: newest paper first, each prompt once. */
export function questionsARejouer(source: { tentativeId: string } | { serieId: string }): QuestionDeSession[] {
  const copies =
    "tentativeId" in source
      ? listerTentatives().filter((t) => t.id === source.tentativeId)
      : listerTentatives(source.serieId);
  const qrp = new Set(vivantes(TABLE_QUESTIONS).filter((q) => q.format === "qrp").map((q) => String(q.id)));
  const vus = new Set<string>();
  const liste: QuestionDeSession[] = [];
  for (const t of copies) {
    for (const r of listerReponses(t.id)) {
      if (r.juste) continue;
      const cle = r.enonce.trim();
      const options = r.options.filter((o) => o.text.trim() !== "");
      if (cle === "" || vus.has(cle) || options.length < 2 || !options.some((o) => o.correct)) continue;
      vus.add(cle);
      liste.push({
        cardIds: [],
        noteId: r.noteId ?? "",
        sourceQuestionId: r.questionId ?? undefined,
        format: formatDeQuestion(options, r.questionId !== null && qrp.has(r.questionId)),
        prompt: r.enonce,
        options,
        answerHtml: "",
      });
    }
  }
  return liste;
}
