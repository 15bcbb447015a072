// The QCM exchange file (.qcm.json): one series with its ready questions,
// written into the vault's QCM folder and read back as a new series. It
// carries no ids, positions, papers or images, so that a file can travel
// between students and machines.
import { revealPath, vaultPath, vaultWriteText } from "../bridge";
import { traduire } from "../i18n";
import { estVivant, localDB } from "../localdb";
import { couperPoints } from "../texte";
import {
  ENONCE_MAX,
  EXPLICATION_MAX,
  MAX_PROPOSITIONS,
  PROPOSITION_MAX,
  TITRE_MAX,
  ajouterQuestion,
  creerSerie,
  listerQuestions,
  listerSeries,
  normaliserBareme,
  normaliserProposition,
  questionPrete,
  secondesEntieres,
  texteDeProposition,
  type Bareme,
  type PropositionQcm,
  type QuestionDeSerie,
  type Serie,
} from "./series";

export const FORMAT_EPREUVE = "tressin-qcm";
export const VERSION_EPREUVE = 1;
export const DOSSIER_QCM = "QCM";
export const TAILLE_MAX_EPREUVE = 20 * 1024 * 1024;
const NOM_FICHIER_MAX = 80;

// ---- writing ----

interface OptionEcrite {
  text: string;
  correct?: true;
  statut?: string;
}

interface QuestionEcrite {
  enonce: string;
  options: OptionEcrite[];
  explication?: string;
  qrp?: true;
}

export interface QcmExchangeFile {
  format: string;
  version: number;
  epreuve: {
    titre: string;
    matiere?: string;
    chapitre?: string;
    bareme?: Bareme;
    feedback: "end" | "immediate";
    timerSec?: number;
  };
  questions: QuestionEcrite[];
  exportedAt: string;
}

/** A scheme with its keys in the order of the file. */
const baremeEcrit = (b: Bareme): Bareme => {
  const e: Bareme = { correct: b.correct, wrong: b.wrong, blank: b.blank, qrm: b.qrm };
  if (b.mode === "edn") e.mode = "edn";
  return e;
};

const optionEcrite = (o: PropositionQcm): OptionEcrite => {
  const e: OptionEcrite = { text: o.text };
  if (o.correct) e.correct = true;
  if (o.statut) e.statut = o.statut;
  return e;
};

export interface NomsDeRangement {
  matiere?: string | null;
  chapitre?: string | null;
}

/** The file of one series: its ready questions in order; the others are counted as left out. */
export function construireFiche(
  serie: Serie,
  questions: QuestionDeSerie[],
  noms: NomsDeRangement,
  maintenant: Date,
): { fiche: QcmExchangeFile; ecartees: number } {
  const triees = [...questions].sort((a, b) => a.position - b.position);
  const pretes = triees.filter(questionPrete);
  const epreuve = { titre: serie.titre } as QcmExchangeFile["epreuve"];
  if (noms.matiere) epreuve.matiere = noms.matiere;
  if (noms.chapitre) epreuve.chapitre = noms.chapitre;
  if (serie.bareme) epreuve.bareme = baremeEcrit(serie.bareme);
  epreuve.feedback = serie.feedback;
  if (serie.timerSec > 0) epreuve.timerSec = serie.timerSec;
  const fiche: QcmExchangeFile = {
    format: FORMAT_EPREUVE,
    version: VERSION_EPREUVE,
    epreuve,
    questions: pretes.map((q) => {
      const e: QuestionEcrite = { enonce: q.enonce, options: q.options.map(optionEcrite) };
      if (q.explication.trim() !== "") e.explication = q.explication;
      if (q.qrp) e.qrp = true;
      return e;
    }),
    exportedAt: maintenant.toISOString(),
  };
  return { fiche, ecartees: triees.length - pretes.length };
}

/** The file name of a series: not the general rule for vault names (no normalisation, leading dots kept, 80 characters). */
export function nomFichierEpreuve(titre: string): string {
  const nom = couperPoints(titre.replace(/[/\\:*?"<>|]/g, "-").replace(/\s+/g, " ").trim(), NOM_FICHIER_MAX);
  return `${nom === "" ? "Épreuve" : nom}.qcm.json`;
}

const nomVivant = (table: string, id: string | null): string | null => {
  if (!id) return null;
  const r = localDB.getSync(table, id);
  if (!estVivant(r) || typeof r!.name !== "string" || r!.name === "") return null;
  return r!.name;
};

/** The names of a series' subject and chapter; a chapter alone still names its subject. */
export function nomsDeRangement(serie: Pick<Serie, "subjectId" | "chapterId">): { matiere: string | null; chapitre: string | null } {
  const chapitre = nomVivant("chapters", serie.chapterId);
  let matiere = nomVivant("subjects", serie.subjectId);
  if (!matiere && serie.chapterId) {
    const ch = localDB.getSync("chapters", serie.chapterId);
    if (estVivant(ch) && typeof ch!.subject_id === "string") matiere = nomVivant("subjects", ch!.subject_id);
  }
  return { matiere, chapitre };
}

export interface ExportEpreuve {
  nom: string;
  questions: number;
  ecartees: number;
  chemin: string;
}

export async function exporterEpreuve(serieId: string, maintenant: Date = new Date()): Promise<ExportEpreuve> {
  const serie = listerSeries().find((s) => s.id === serieId);
  if (!serie) throw new Error(traduire("épreuve introuvable"));
  const { fiche, ecartees } = construireFiche(serie, listerQuestions(serie.id), nomsDeRangement(serie), maintenant);
  if (fiche.questions.length === 0) {
    throw new Error(traduire("cette épreuve n'a aucune question prête : il n'y a rien à envoyer"));
  }
  const nom = nomFichierEpreuve(serie.titre);
  const rel = `${DOSSIER_QCM}/${nom}`;
  await vaultWriteText(rel, JSON.stringify(fiche, null, 2));
  const chemin = await vaultPath(rel);
  // Showing the file is a courtesy: the export is done whatever the file manager does.
  revealPath(chemin).catch(() => undefined);
  return { nom, questions: fiche.questions.length, ecartees, chemin };
}

// ---- reading ----

export interface QuestionLue {
  enonce: string;
  options: PropositionQcm[];
  explication: string;
  qrp: boolean;
}

export interface Ecartee {
  raison: string;
  combien: number;
}

export interface EpreuveLue {
  titre: string;
  matiere: string;
  chapitre: string;
  bareme: Bareme | null;
  feedback: "end" | "immediate";
  timerSec: number;
  questions: QuestionLue[];
  ecartees: Ecartee[];
  reduites: Reductions;
}

const objet = (v: unknown): Record<string, unknown> | null =>
  v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
const texteTaille = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function estFicheEpreuve(v: unknown): boolean {
  const o = objet(v);
  return !!o && o.format === FORMAT_EPREUVE && Array.isArray(o.questions) && !!o.epreuve;
}

/** Why a question of a file cannot be taken, or nothing when it can. */
function raisonDEcart(q: QuestionLue): string | null {
  if (q.enonce === "") return traduire("question sans énoncé");
  if (q.options.length < 2) return traduire("moins de deux propositions");
  if (!q.options.some((o) => o.correct)) return traduire("aucune bonne réponse indiquée");
  return null;
}

/** What the limits of a question took out of a file: counted, so that the report says it. */
export interface Reductions {
  /** Options left out past the limit per question. */
  propositions: number;
  /** Prompts, options and explanations cut to their longest length. */
  textes: number;
}

/**
 * The options a question keeps within the limit: the first entries of the
 * file, blank ones included, except that a correct option lying past the
 * limit takes the place of the last wrong or blank entries. Cutting before
 * looking would refuse a question whose answer comes late in a long list.
 * Blank options are dropped afterwards.
 */
function optionsGardees(brutes: unknown[], r: Reductions): PropositionQcm[] {
  const entrees = brutes.map((o) => ({ o, texte: texteDeProposition(o).trim() }));
  const estJuste = (e: { o: unknown; texte: string }) => e.texte !== "" && normaliserProposition(e.o, e.texte).correct;
  const justes = Math.min(MAX_PROPOSITIONS, entrees.filter(estJuste).length);
  let autres = MAX_PROPOSITIONS - justes;
  let prises = 0;
  const options: PropositionQcm[] = [];
  for (const e of entrees) {
    if (prises === MAX_PROPOSITIONS) {
      if (e.texte !== "") r.propositions++;
      continue;
    }
    if (estJuste(e)) prises++;
    else if (autres > 0) {
      autres--;
      prises++;
    } else {
      if (e.texte !== "") r.propositions++;
      continue;
    }
    if (e.texte === "") continue;
    const coupe = couperPoints(e.texte, PROPOSITION_MAX);
    if (coupe !== e.texte) r.textes++;
    options.push(normaliserProposition(e.o, coupe));
  }
  return options;
}

function questionLue(v: unknown, r: Reductions): QuestionLue {
  // Entries of any other shape count as empty questions: they are skipped with a reason, never a crash.
  const q = objet(v) ?? {};
  const options = optionsGardees(Array.isArray(q.options) ? q.options : [], r);
  const texteBorne = (brut: unknown, max: number) => {
    const t = texteTaille(brut);
    const coupe = couperPoints(t, max);
    if (coupe !== t) r.textes++;
    return coupe;
  };
  return {
    enonce: texteBorne(q.enonce, ENONCE_MAX),
    options,
    explication: texteBorne(q.explication, EXPLICATION_MAX),
    qrp: q.qrp === true,
  };
}

/** The most points a file's scheme may give or take for one answer. */
export const POINTS_MAX = 100;

/**
 * A file's scheme, each value beyond ±100 points put back to its default:
 * a scheme giving 1e308 for a right answer would store papers no statistic
 * can add up.
 */
function baremeBorne(v: unknown): Bareme | null {
  const b = normaliserBareme(v);
  if (!b) return null;
  const dans = (x: number) => Math.abs(x) <= POINTS_MAX;
  return { ...b, correct: dans(b.correct) ? b.correct : 1, wrong: dans(b.wrong) ? b.wrong : 0, blank: dans(b.blank) ? b.blank : 0 };
}

export type LectureEpreuve = { ok: true; epreuve: EpreuveLue } | { ok: false; erreur: string };

/** The content of a parsed file that can be imported, with the skipped questions counted per reason. */
export function lireEpreuve(v: unknown): LectureEpreuve {
  if (!estFicheEpreuve(v)) return { ok: false, erreur: traduire("ce fichier n'est pas une épreuve Verolune") };
  const o = v as Record<string, unknown>;
  if (typeof o.version === "number" && Number.isFinite(o.version) && o.version > VERSION_EPREUVE) {
    return { ok: false, erreur: traduire("épreuve créée par une version plus récente de Verolune (v{version})", { version: String(o.version) }) };
  }
  const e = objet(o.epreuve) ?? {};
  const questions: QuestionLue[] = [];
  const ecarts = new Map<string, number>();
  // Only what kept questions lost is reported: a skipped question is counted once, with its reason.
  const reduites: Reductions = { propositions: 0, textes: 0 };
  for (const brut of o.questions as unknown[]) {
    const r: Reductions = { propositions: 0, textes: 0 };
    const q = questionLue(brut, r);
    const raison = raisonDEcart(q);
    if (raison) ecarts.set(raison, (ecarts.get(raison) ?? 0) + 1);
    else {
      questions.push(q);
      reduites.propositions += r.propositions;
      reduites.textes += r.textes;
    }
  }
  const titre = couperPoints(texteTaille(e.titre), TITRE_MAX);
  return {
    ok: true,
    epreuve: {
      titre: titre === "" ? traduire("Épreuve importée") : titre,
      matiere: texteTaille(e.matiere),
      chapitre: texteTaille(e.chapitre),
      bareme: baremeBorne(e.bareme),
      feedback: e.feedback === "immediate" ? "immediate" : "end",
      timerSec: typeof e.timerSec === "number" ? secondesEntieres(e.timerSec) : 0,
      questions,
      ecartees: [...ecarts].map(([raison, combien]) => ({ raison, combien })),
      reduites,
    },
  };
}

/** Names compared as a student types them: accents, case and spacing aside. */
export function memeNomPlie(a: string, b: string): boolean {
  const plier = (s: string) =>
    s.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase().replace(/\s+/g, " ").trim();
  const pa = plier(a);
  return pa !== "" && pa === plier(b);
}

export interface Rangement {
  subjectId: string | null;
  chapterId: string | null;
  rangee: string | null;
}

/** The subject and chapter of the course tree that a file names; a chapter is only looked for in its subject. */
export function retrouverRangement(matiere: string, chapitre: string): Rangement {
  const nom = (r: Record<string, unknown>) => (typeof r.name === "string" ? r.name : "");
  const sujet = localDB.getAllSync("subjects").find((r) => estVivant(r) && memeNomPlie(nom(r), matiere));
  if (!sujet) return { subjectId: null, chapterId: null, rangee: null };
  const chap = localDB
    .getAllSync("chapters")
    .find((r) => estVivant(r) && r.subject_id === sujet.id && memeNomPlie(nom(r), chapitre));
  return {
    subjectId: String(sujet.id),
    chapterId: chap ? String(chap.id) : null,
    rangee: chap ? `${nom(sujet)} › ${nom(chap)}` : nom(sujet),
  };
}

/** What the import needs of a chosen file. */
export interface FichierEpreuve {
  name: string;
  size?: number;
  text(): Promise<string>;
}

export interface ImportEpreuve {
  serieId: string;
  titre: string;
  questions: number;
  rangee: string | null;
  ecartees: Ecartee[];
  reduites?: Reductions;
}

/** Every check runs before the first write: a refused file leaves nothing behind. */
export async function importerEpreuve(fichier: FichierEpreuve): Promise<ImportEpreuve> {
  const nom = fichier.name;
  if (typeof fichier.size === "number" && fichier.size > TAILLE_MAX_EPREUVE) {
    throw new Error(traduire("{nom} est trop volumineux pour une épreuve (20 Mo au plus)", { nom }));
  }
  let valeur: unknown;
  try {
    valeur = JSON.parse(await fichier.text());
  } catch {
    throw new Error(traduire("{nom} n'est pas un fichier d'épreuve lisible (JSON attendu)", { nom }));
  }
  const lu = lireEpreuve(valeur);
  if (!lu.ok) throw new Error(lu.erreur);
  const e = lu.epreuve;
  if (e.questions.length === 0) throw new Error(traduire("aucune question exploitable dans ce fichier"));
  const rangement = retrouverRangement(e.matiere, e.chapitre);
  const serieId = await creerSerie(e.titre, {
    subjectId: rangement.subjectId,
    chapterId: rangement.chapterId,
    bareme: e.bareme,
    feedback: e.feedback,
    timerSec: e.timerSec,
  });
  for (let i = 0; i < e.questions.length; i++) {
    const q = e.questions[i];
    await ajouterQuestion(serieId, { enonce: q.enonce, options: q.options, explication: q.explication, qrp: q.qrp, position: i });
  }
  return { serieId, titre: e.titre, questions: e.questions.length, rangee: rangement.rangee, ecartees: e.ecartees, reduites: e.reduites };
}
