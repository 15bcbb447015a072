// QCM series ("épreuves") and their questions: the stored rows, the option
// and marking-scheme records, the readiness rule and the limits. Reads come
// from memory at once; writes go one row after the other through the store.
import { traduire } from "../i18n";
import { estVivant, localDB, nouvelId, removeRow, writeRow, type Row } from "../localdb";
import { couperPoints } from "../texte";

export const TABLE_SERIES = "qcm_series";
export const TABLE_QUESTIONS = "qcm_questions";

export const MAX_PROPOSITIONS = 25;
export const TITRE_MAX = 200;
export const ENONCE_MAX = 4000;
export const PROPOSITION_MAX = 1000;
export const EXPLICATION_MAX = 4000;

// ---- options ----

export type StatutProposition = "indispensable" | "inacceptable";

export interface PropositionQcm {
  text: string;
  correct: boolean;
  statut?: StatutProposition;
}

/** A status is kept only on the kind of option it can cancel: "indispensable" on a right one, "inacceptable" on a wrong one. */
export function statutValide(statut: unknown, correct: boolean): StatutProposition | undefined {
  if (statut === "indispensable" && correct) return "indispensable";
  if (statut === "inacceptable" && !correct) return "inacceptable";
  return undefined;
}

/** One option from whatever was stored or read, with the text the caller settled. */
export function normaliserProposition(brut: unknown, texte: string): PropositionQcm {
  const o = brut !== null && typeof brut === "object" && !Array.isArray(brut) ? (brut as Record<string, unknown>) : {};
  const correct = o.correct === true;
  const statut = statutValide(o.statut, correct);
  return statut ? { text: texte, correct, statut } : { text: texte, correct };
}

/** The text of a raw option: a text as it is, anything else empty. */
export function texteDeProposition(brut: unknown): string {
  if (brut === null || typeof brut !== "object") return "";
  const t = (brut as Record<string, unknown>).text;
  return typeof t === "string" ? t : "";
}

// ---- marking schemes ----

export interface Bareme {
  correct: number;
  wrong: number;
  blank: number;
  qrm: "allOrNothing" | "partial";
  mode?: "edn";
}

export const BAREME_CLASSIQUE: Readonly<Bareme> = Object.freeze({ correct: 1, wrong: -0.25, blank: 0, qrm: "partial" });
export const BAREME_EDN: Readonly<Bareme> = Object.freeze({ correct: 1, wrong: 0, blank: 0, qrm: "partial", mode: "edn" });

export interface ReglagesSerie {
  timer: "off" | "total";
  timerSec: number;
  feedback: "end" | "immediate";
  bareme: Bareme;
}

export const REGLAGES_SERIE_DEFAUT: Readonly<ReglagesSerie> = Object.freeze({
  timer: "off",
  timerSec: 600,
  feedback: "end",
  bareme: BAREME_CLASSIQUE,
});

// A NaN or an infinity would make every mark of the paper NaN: such values
// take the same fallback as a value that is not a number.
const fini = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The scheme as stored or read from a file; anything that is not an object gives none (classic marking). */
export function normaliserBareme(v: unknown): Bareme | null {
  if (v === null || typeof v !== "object" || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  const b: Bareme = {
    correct: fini(o.correct) && o.correct !== 0 ? o.correct : 1,
    wrong: fini(o.wrong) ? o.wrong : 0,
    blank: fini(o.blank) ? o.blank : 0,
    qrm: o.qrm === "allOrNothing" ? "allOrNothing" : "partial",
  };
  if (o.mode === "edn") b.mode = "edn";
  return b;
}

export const estEdn = (b: Bareme | null | undefined): boolean => b?.mode === "edn";

// ---- read forms ----

export interface Serie {
  id: string;
  titre: string;
  subjectId: string | null;
  chapterId: string | null;
  bareme: Bareme | null;
  feedback: "end" | "immediate";
  timerSec: number;
  position: number;
  creeLe: string;
}

export interface QuestionDeSerie {
  id: string;
  serieId: string;
  enonce: string;
  options: PropositionQcm[];
  explication: string;
  qrp: boolean;
  position: number;
}

export const idOuNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
export const texteOuVide = (v: unknown): string => (typeof v === "string" ? v : "");
export const nombreOuZero = (v: unknown): number => (fini(v) ? v : 0);

function serieDe(r: Row): Serie {
  const titre = texteOuVide(r.title);
  return {
    id: String(r.id),
    titre: titre.trim() === "" ? traduire("Sans titre") : titre,
    subjectId: idOuNull(r.subject_id),
    chapterId: idOuNull(r.chapter_id),
    bareme: normaliserBareme(r.bareme),
    feedback: r.feedback === "immediate" ? "immediate" : "end",
    timerSec: nombreOuZero(r.timer_sec),
    position: nombreOuZero(r.position),
    creeLe: texteOuVide(r.created_at),
  };
}

/** Stored options as a question shows them: the first 25 entries, blank ones left out. */
export function optionsLues(v: unknown): PropositionQcm[] {
  if (!Array.isArray(v)) return [];
  return v
    .slice(0, MAX_PROPOSITIONS)
    .map((o) => normaliserProposition(o, texteDeProposition(o)))
    .filter((o) => o.text.trim() !== "");
}

function questionDe(r: Row): QuestionDeSerie {
  return {
    id: String(r.id),
    serieId: texteOuVide(r.series_id),
    enonce: texteOuVide(r.prompt),
    options: optionsLues(r.options),
    explication: texteOuVide(r.explanation),
    qrp: r.format === "qrp",
    position: nombreOuZero(r.position),
  };
}

/** Ready to be taken: a prompt, two options and at least one right one. */
export function questionPrete(q: Pick<QuestionDeSerie, "enonce" | "options">): boolean {
  return q.enonce.trim() !== "" && q.options.length >= 2 && q.options.some((o) => o.correct);
}

const vivantes = (table: string) => localDB.getAllSync(table).filter(estVivant);
const collation = new Intl.Collator("fr");

export function listerSeries(): Serie[] {
  return vivantes(TABLE_SERIES)
    .map(serieDe)
    .sort((a, b) => a.position - b.position || collation.compare(a.titre, b.titre));
}

export function trouverSerie(id: string | null | undefined): Serie | undefined {
  if (!id) return undefined;
  const r = localDB.getSync(TABLE_SERIES, id);
  return estVivant(r) ? serieDe(r!) : undefined;
}

export function listerQuestions(serieId: string): QuestionDeSerie[] {
  return vivantes(TABLE_QUESTIONS)
    .filter((r) => r.series_id === serieId)
    .map(questionDe)
    .sort((a, b) => a.position - b.position);
}

export function comptesParSerie(): Map<string, { total: number; pretes: number }> {
  const m = new Map<string, { total: number; pretes: number }>();
  for (const r of vivantes(TABLE_QUESTIONS)) {
    const cle = texteOuVide(r.series_id);
    const c = m.get(cle) ?? { total: 0, pretes: 0 };
    c.total++;
    if (questionPrete(questionDe(r))) c.pretes++;
    m.set(cle, c);
  }
  return m;
}

// ---- writes ----

export interface ReglagesNouvelleSerie {
  subjectId?: string | null;
  chapterId?: string | null;
  bareme?: Bareme | null;
  feedback?: "end" | "immediate";
  timerSec?: number;
}

export interface ChangementsSerie extends ReglagesNouvelleSerie {
  titre?: string;
  position?: number;
}

/** A series title as stored: trimmed, at most 200 characters, "Sans titre" when empty. */
export function titreDeSerie(titre: string): string {
  const t = couperPoints(titre.trim(), TITRE_MAX);
  return t === "" ? "Sans titre" : t;
}

/** Whole seconds, never negative; halves go up. */
export const secondesEntieres = (s: unknown): number => Math.max(0, Math.round(nombreOuZero(s)));

const plusHaute = (positions: number[]): number => (positions.length === 0 ? 0 : Math.max(...positions) + 1);

export async function creerSerie(titre: string, r: ReglagesNouvelleSerie = {}): Promise<string> {
  const id = nouvelId();
  await writeRow(TABLE_SERIES, id, {
    title: titreDeSerie(titre),
    subject_id: r.subjectId ?? null,
    chapter_id: r.chapterId ?? null,
    bareme: r.bareme ?? null,
    feedback: r.feedback ?? "end",
    timer_sec: secondesEntieres(r.timerSec ?? 0),
    position: plusHaute(listerSeries().map((s) => s.position)),
  });
  return id;
}

const donne = (o: object, k: string) => Object.hasOwn(o, k);

// A row deleted meanwhile (another window, another device) stays gone:
// writing to it would bring back a stub made of nulls.
const existe = (table: string, id: string) => estVivant(localDB.getSync(table, id));

export async function modifierSerie(id: string, c: ChangementsSerie): Promise<void> {
  const ch: Record<string, unknown> = {};
  if (donne(c, "titre")) ch.title = titreDeSerie(c.titre ?? "");
  if (donne(c, "subjectId")) ch.subject_id = c.subjectId ?? null;
  if (donne(c, "chapterId")) ch.chapter_id = c.chapterId ?? null;
  if (donne(c, "bareme")) ch.bareme = c.bareme ?? null;
  if (donne(c, "feedback")) ch.feedback = c.feedback === "immediate" ? "immediate" : "end";
  if (donne(c, "timerSec")) ch.timer_sec = secondesEntieres(c.timerSec);
  if (donne(c, "position")) ch.position = nombreOuZero(c.position);
  if (Object.keys(ch).length === 0 || !existe(TABLE_SERIES, id)) return;
  await writeRow(TABLE_SERIES, id, ch);
}

/** The series' questions go first, then the series; its papers stay. */
export async function supprimerSerie(id: string): Promise<void> {
  for (const r of localDB.getAllSync(TABLE_QUESTIONS).filter((q) => q.series_id === id)) {
    await removeRow(TABLE_QUESTIONS, String(r.id));
  }
  await removeRow(TABLE_SERIES, id);
}

export interface ContenuQuestion {
  enonce?: string;
  options?: PropositionQcm[];
  explication?: string;
  qrp?: boolean;
  position?: number;
}

/** A new question stored as given, without the edit cuts. */
export async function ajouterQuestion(serieId: string, c: ContenuQuestion = {}): Promise<string> {
  const id = nouvelId();
  await writeRow(TABLE_QUESTIONS, id, {
    series_id: serieId,
    prompt: c.enonce ?? "",
    options: c.options ?? [],
    explanation: c.explication ?? "",
    format: c.qrp ? "qrp" : null,
    position: c.position ?? plusHaute(listerQuestions(serieId).map((q) => q.position)),
  });
  return id;
}

export async function modifierQuestion(id: string, c: ContenuQuestion): Promise<void> {
  const ch: Record<string, unknown> = {};
  if (donne(c, "enonce")) ch.prompt = couperPoints(c.enonce ?? "", ENONCE_MAX);
  if (donne(c, "options")) {
    ch.options = (c.options ?? [])
      .slice(0, MAX_PROPOSITIONS)
      .map((o) => normaliserProposition(o, couperPoints(texteDeProposition(o), PROPOSITION_MAX)));
  }
  if (donne(c, "explication")) ch.explanation = couperPoints(c.explication ?? "", EXPLICATION_MAX);
  if (donne(c, "qrp")) ch.format = c.qrp ? "qrp" : null;
  if (donne(c, "position")) ch.position = nombreOuZero(c.position);
  if (Object.keys(ch).length === 0 || !existe(TABLE_QUESTIONS, id)) return;
  await writeRow(TABLE_QUESTIONS, id, ch);
}

export async function supprimerQuestion(id: string): Promise<void> {
  await removeRow(TABLE_QUESTIONS, id);
}

const contenuDe = (q: QuestionDeSerie, r: Row): ContenuQuestion => ({
  enonce: q.enonce,
  // The stored entries, blank ones included: a copy is the same question.
  options: Array.isArray(r.options) ? (r.options as PropositionQcm[]) : [],
  explication: q.explication,
  qrp: q.qrp,
});

/** A copy right after the question; the questions below move one place down. */
export async function dupliquerQuestion(id: string): Promise<string | undefined> {
  const r = localDB.getSync(TABLE_QUESTIONS, id);
  if (!estVivant(r)) return undefined;
  const q = questionDe(r!);
  for (const autre of listerQuestions(q.serieId)) {
    if (autre.id !== q.id && autre.position > q.position) {
      await writeRow(TABLE_QUESTIONS, autre.id, { position: autre.position + 1 });
    }
  }
  return ajouterQuestion(q.serieId, { ...contenuDe(q, r!), position: q.position + 1 });
}

export async function reordonnerQuestions(ids: string[]): Promise<void> {
  for (let i = 0; i < ids.length; i++) {
    if (existe(TABLE_QUESTIONS, ids[i])) await writeRow(TABLE_QUESTIONS, ids[i], { position: i });
  }
}

export async function dupliquerSerie(id: string): Promise<string | undefined> {
  const s = listerSeries().find((x) => x.id === id);
  if (!s) return undefined;
  const copie = await creerSerie(traduire("{titre} (copie)", { titre: s.titre }), {
    subjectId: s.subjectId,
    chapterId: s.chapterId,
    bareme: s.bareme,
    feedback: s.feedback,
    timerSec: s.timerSec,
  });
  for (const q of listerQuestions(id)) {
    await ajouterQuestion(copie, { ...contenuDe(q, localDB.getSync(TABLE_QUESTIONS, q.id)!), position: q.position });
  }
  return copie;
}
