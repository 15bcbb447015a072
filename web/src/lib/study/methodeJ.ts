// The J-method: a course learnt on J0 is reread on the days of a sequence
// (J1, J3, J7…), each gap stretched or shortened by how the previous pass
// felt, pulled to the eve of the subject's exam, or held where the user
// pinned it in the planning. The coming J's are projected into the study
// plan as rows of kind "j".
//
// Everything is computed from the store's memory at the moment of the call;
// nothing is cached between calls.
import { localeDates, traduire } from "../i18n";
import { noterSuppression, nouvelId, removeRow, writeRow, type Row } from "../localdb";
import { ligneVivante, lignesVivantes } from "./magasin";
import { lirePassages, lirePassagesParDocument, PASSAGES_MAX, poserPassages, retirerPassagesAuDela, type Passage } from "./passages";
import { ajouterJours, arrondi, estJour, iso, jourDeLInstant, jourLocal, joursEntre, midiLocal } from "../jours";

// ---- constants ----

export type Ressenti = "difficile" | "correct" | "facile";
export type CibleJ = "poly" | "chapitre" | "item";
export type Sequence = number[];

export const JOUR_J_MAX = 365;
export const SEQUENCE_J_MAX = 12;
export const PLAN_J_JOURS = 60;
export const MINUTES_J = 30;
export const PRIORITE_J = 1;
export const ID_REGLAGES_J = "defaut";

export const FACTEURS_RESSENTI: Readonly<Record<Ressenti, number>> = Object.freeze({
  difficile: 0.5,
  correct: 1,
  facile: 1.5,
});

export interface SequenceJ {
  id: string;
  nom: string;
  detail: string;
  jours: readonly number[];
}

export const SEQUENCES_J: readonly SequenceJ[] = Object.freeze([
  { id: "classique", nom: traduire("Classique"), detail: traduire("La plus utilisée en santé"), jours: [0, 1, 3, 7, 15, 30] },
  { id: "serree", nom: traduire("Serrée"), detail: traduire("Beaucoup de par cœur, examen proche"), jours: [0, 1, 2, 4, 7, 14, 21, 30] },
  { id: "longue", nom: traduire("Longue"), detail: traduire("Pour garder un cours toute l'année"), jours: [0, 1, 3, 7, 15, 30, 60, 90] },
  { id: "legere", nom: traduire("Légère"), detail: traduire("Peu de temps, cours déjà connu"), jours: [0, 1, 7, 30] },
  { id: "espacee", nom: traduire("Espacée"), detail: traduire("Le rythme par défaut des flashcards"), jours: [0, 4, 18, 62, 187] },
]);

const CLASSIQUE = SEQUENCES_J[0].jours;

export interface RessentiJ {
  id: Ressenti;
  nom: string;
  aide: string;
}

export const RESSENTIS: readonly RessentiJ[] = Object.freeze([
  { id: "difficile", nom: traduire("Difficile"), aide: traduire("Le J suivant se rapproche") },
  { id: "correct", nom: traduire("Correct"), aide: traduire("La séquence telle quelle") },
  { id: "facile", nom: traduire("Facile"), aide: traduire("Le J suivant s'éloigne") },
]);

export const LIBELLES_CIBLE_J: Readonly<Record<CibleJ, string>> = Object.freeze({
  poly: traduire("Poly"),
  chapitre: traduire("Chapitre"),
  item: traduire("Item"),
});

/** Names of the icons of each target kind (the views map them to drawings). */
export const ICONES_CIBLE_J: Readonly<Record<CibleJ, "document" | "livre" | "diese">> = Object.freeze({
  poly: "document",
  chapitre: "livre",
  item: "diese",
});

export function lireCible(v: unknown): CibleJ {
  return v === "poly" || v === "chapitre" ? v : "item";
}

export function lireRessenti(v: unknown): Ressenti | null {
  return v === "difficile" || v === "correct" || v === "facile" ? v : null;
}

// ---- sequences ----

/** Whole days after J0, in increasing order, J0 first; classique when fewer than two entries remain. */
export function normaliserSequence(v: unknown): Sequence {
  if (!Array.isArray(v)) return [...CLASSIQUE];
  const vus = new Set<number>();
  for (const e of v) {
    const n = Math.trunc(Number(e));
    if (!Number.isFinite(n) || n <= 0 || n > JOUR_J_MAX || vus.has(n)) continue;
    vus.add(n);
  }
  const s = [0, ...[...vus].sort((a, b) => a - b)].slice(0, SEQUENCE_J_MAX);
  return s.length < 2 ? [...CLASSIQUE] : s;
}

/** Every run of digits of the text is a day ("J0 J2 J5" gives 0, 2, 5), then normalised. */
export function lireSequence(t: string): Sequence {
  return normaliserSequence((String(t ?? "").match(/\d+/g) ?? []).map(Number));
}

export function ecrireSequence(s: readonly number[]): string {
  return s.map((j) => `J${j}`).join(" ");
}

export function memesJours(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

export function sequenceParDefaut(): Sequence {
  const row = ligneVivante("j_reglages", ID_REGLAGES_J);
  return row && row.sequence !== null && row.sequence !== undefined ? normaliserSequence(row.sequence) : [...CLASSIQUE];
}

export async function enregistrerSequenceParDefaut(s: unknown): Promise<void> {
  await writeRow("j_reglages", ID_REGLAGES_J, { sequence: normaliserSequence(s) });
  await reconstruirePlanJ();
}

// ---- days ----

export { ajouterJours, jourDeLInstant, jourLocal, joursEntre };

function formatJour(jour: string, options: Intl.DateTimeFormatOptions): string {
  const d = midiLocal(jour);
  if (!Number.isFinite(d.getTime())) return jour;
  return new Intl.DateTimeFormat(localeDates(), options).format(d).replace(/\.$/, "");
}

/** Day number and short month ("3 mars"). */
export function jourCourt(jour: string): string {
  return formatJour(jour, { day: "numeric", month: "short" });
}

/** Short weekday, day number and short month ("lun. 3 mars"). */
export function jourAvecSemaine(jour: string): string {
  return formatJour(jour, { weekday: "short", day: "numeric", month: "short" });
}

/** Gap in days before the J at position k (from 1) of the sequence, after a previous J felt so. */
export function ecartSuivant(sequence: readonly number[], k: number, ressentiPrecedent: unknown): number {
  const brut = (sequence[k - 1] ?? 0) - (sequence[k - 2] ?? 0);
  const facteur = FACTEURS_RESSENTI[lireRessenti(ressentiPrecedent) ?? "correct"];
  return Math.max(1, arrondi(brut * facteur));
}

/** Subject id to the day of its earliest exam on or after today (calendar exams and exam rows). */
export function prochainsExamens(aujourdhui: string): Map<string, string> {
  const parMatiere = new Map<string, string>();
  const retenir = (matiere: unknown, jour: string) => {
    if (matiere === null || matiere === undefined || matiere === "") return;
    if (jour < aujourdhui) return;
    const m = String(matiere);
    const avant = parMatiere.get(m);
    if (avant === undefined || jour < avant) parMatiere.set(m, jour);
  };
  for (const e of lignesVivantes("calendar_events")) {
    if (e.is_exam === true && typeof e.starts_at === "string") retenir(e.subject_id, jourDeLInstant(e.starts_at));
  }
  for (const e of lignesVivantes("exams")) {
    if (typeof e.exam_date === "string") retenir(e.subject_id, e.exam_date.slice(0, 10));
  }
  return parMatiere;
}

// ---- state of a course ----

export interface PassageJ {
  rang: number;
  jour: string;
  ressenti: Ressenti | null;
}

export type StatutJ = "fait" | "retard" | "aujourdhui" | "prevu";

export interface CaseJ {
  rang: number;
  nom: string;
  jour: string;
  statut: StatutJ;
  ressenti: Ressenti | null;
  retard: number;
  veilleExamen: boolean;
}

export interface EtatSuivi {
  cases: CaseJ[];
  prochain: CaseJ | null;
  demarre: boolean;
  termine: boolean;
  enPlus: number;
}

export type JoursEpingles = ReadonlyMap<number, string>;

export function etatDuSuivi(
  sequenceBrute: unknown,
  passages: readonly PassageJ[],
  aujourdhui: string,
  examen: string | null,
  epingles?: JoursEpingles,
): EtatSuivi {
  const sequence = normaliserSequence(sequenceBrute);
  if (passages.length === 0) return { cases: [], prochain: null, demarre: false, termine: false, enPlus: 0 };
  const tries = [...passages].sort((a, b) => (a.jour < b.jour ? -1 : a.jour > b.jour ? 1 : a.rang - b.rang));
  const cases: CaseJ[] = [];
  for (let i = 0; i < Math.min(tries.length, sequence.length); i++) {
    const p = tries[i];
    cases.push({ rang: i + 1, nom: `J${sequence[i]}`, jour: p.jour, statut: "fait", ressenti: p.ressenti, retard: 0, veilleExamen: false });
  }
  const enPlus = Math.max(0, tries.length - sequence.length);
  const veille = examen ? ajouterJours(examen, -1) : null;

  // The day the next case counts from, and the feeling that stretches its gap.
  let precedent = cases[cases.length - 1];
  let depart = precedent.jour;
  let ressentiDepart: Ressenti | null = precedent.ressenti;
  let prochain: CaseJ | null = null;
  for (let k = cases.length + 1; k <= sequence.length; k++) {
    let jour = ajouterJours(depart, ecartSuivant(sequence, k, ressentiDepart));
    let veilleExamen = false;
    const epingle = epingles?.get(k);
    if (epingle !== undefined) jour = epingle;
    else if (veille !== null && depart < veille && jour > veille) {
      jour = veille;
      veilleExamen = true;
    }
    let statut: StatutJ = "prevu";
    let retard = 0;
    if (prochain === null) {
      if (jour < aujourdhui) {
        statut = "retard";
        retard = joursEntre(jour, aujourdhui);
      } else if (jour === aujourdhui) statut = "aujourdhui";
    }
    const c: CaseJ = { rang: k, nom: `J${sequence[k - 1]}`, jour, statut, ressenti: null, retard, veilleExamen };
    cases.push(c);
    if (prochain === null) prochain = c;
    // A late J counts as done today for the ones after it.
    depart = statut === "retard" ? aujourdhui : jour;
    ressentiDepart = null;
    precedent = c;
  }
  return { cases, prochain, demarre: true, termine: prochain === null, enPlus };
}

// ---- tracked courses ----

export interface SuiviJ {
  id: string;
  cible: CibleJ;
  cibleId: string | null;
  nom: string;
  sousTitre: string | null;
  subjectId: string | null;
  chapterId: string | null;
  couleur: string | null;
  sequence: Sequence;
  sequencePropre: boolean;
  passages: PassageJ[];
  examen: string | null;
  etat: EtatSuivi;
  introuvable: boolean;
}

export interface RefJ {
  suiviId: string;
  rang: number;
}

export function idPlanJ(suiviId: string, rang: number): string {
  return `j:${suiviId}:${rang}`;
}

/** A plan reference "course:rank" read back; null when either piece is unusable. */
export function lireRefJ(ref: unknown): RefJ | null {
  if (typeof ref !== "string") return null;
  const i = ref.lastIndexOf(":");
  if (i <= 0) return null;
  const suiviId = ref.slice(0, i);
  const morceau = ref.slice(i + 1);
  if (!/^\d+$/.test(morceau)) return null;
  const rang = Number(morceau);
  return rang > 0 ? { suiviId, rang } : null;
}

export function horizonPlanJ(aujourdhui: string): string {
  return ajouterJours(aujourdhui, PLAN_J_JOURS);
}

function texteOuNull(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  const t = String(v);
  return t === "" ? null : t;
}

function rangDe(v: unknown): number {
  const n = Math.trunc(Number(v));
  return Number.isFinite(n) ? n : 0;
}

function parId(table: string): Map<string, Row> {
  const m = new Map<string, Row>();
  for (const r of lignesVivantes(table)) m.set(String(r.id), r);
  return m;
}

/** Course id to (rank to day) of the J's the planning pinned. */
function joursEpingles(): Map<string, Map<number, string>> {
  const parSuivi = new Map<string, Map<number, string>>();
  for (const it of lignesVivantes("study_plan_items")) {
    if (it.kind !== "j" || it.pinned !== true) continue;
    const ref = lireRefJ(it.j_ref);
    if (ref === null || !estJour(it.day)) continue;
    let m = parSuivi.get(ref.suiviId);
    if (!m) parSuivi.set(ref.suiviId, (m = new Map()));
    m.set(ref.rang, (it.day as string).slice(0, 10));
  }
  return parSuivi;
}

function passageDeLigne(row: Row): PassageJ | null {
  if (!estJour(row.done_on)) return null;
  return { rang: rangDe(row.rank), jour: (row.done_on as string).slice(0, 10), ressenti: lireRessenti(row.ressenti) };
}

/** The J's of a poly: its document passes, then, from six on, the course's own rows above rank 6. */
function passagesDuPoly(passes: readonly Passage[], lignes: readonly Row[], avecAuDela: boolean): PassageJ[] {
  const ressentis = new Map<number, Ressenti | null>();
  for (const l of lignes) ressentis.set(rangDe(l.rank), lireRessenti(l.ressenti));
  const out: PassageJ[] = [];
  for (const p of passes) {
    const jour = jourDeLInstant(p.doneAt);
    if (!estJour(jour)) continue;
    out.push({ rang: p.rank, jour: jour.slice(0, 10), ressenti: ressentis.get(p.rank) ?? null });
  }
  if (avecAuDela && passes.length >= PASSAGES_MAX) {
    for (const l of [...lignes].sort((a, b) => rangDe(a.rank) - rangDe(b.rank))) {
      if (rangDe(l.rank) <= PASSAGES_MAX) continue;
      const p = passageDeLigne(l);
      if (p) out.push(p);
    }
  }
  return out;
}

function nomDocument(d: Row): string | null {
  return texteOuNull(d.title) ?? texteOuNull(d.original_filename);
}

function joindre(...morceaux: (string | null | undefined)[]): string | null {
  const t = morceaux.filter((m): m is string => typeof m === "string" && m !== "");
  return t.length ? t.join(" · ") : null;
}

/** Every live tracked course with its J's, in store order. */
export function suivisJ(aujourdhui: string = jourLocal()): SuiviJ[] {
  const defaut = sequenceParDefaut();
  const matieres = parId("subjects");
  const chapitres = parId("chapters");
  const documents = parId("documents");
  const passesParDoc = lirePassagesParDocument();
  const examens = prochainsExamens(aujourdhui);
  const epingles = joursEpingles();
  const lignesParSuivi = new Map<string, Row[]>();
  for (const p of lignesVivantes("j_passages")) {
    const s = String(p.suivi_id ?? "");
    let l = lignesParSuivi.get(s);
    if (!l) lignesParSuivi.set(s, (l = []));
    l.push(p);
  }
  const nomMatiere = (id: string | null) => (id === null ? null : texteOuNull(matieres.get(id)?.name));

  const out: SuiviJ[] = [];
  for (const row of lignesVivantes("j_suivis")) {
    const id = String(row.id);
    const cible = lireCible(row.cible_kind);
    const cibleId = texteOuNull(row.cible_id);
    let nom = typeof row.label === "string" ? row.label : "";
    let subjectId = texteOuNull(row.subject_id);
    let chapterId: string | null = null;
    let sousTitre: string | null = null;
    let introuvable = false;
    const lignes = lignesParSuivi.get(id) ?? [];
    let passages: PassageJ[];

    if (cible === "poly") {
      const d = cibleId === null ? undefined : documents.get(cibleId);
      if (d) {
        nom = nomDocument(d) ?? nom;
        chapterId = texteOuNull(d.chapter_id);
        subjectId = texteOuNull(d.subject_id) ?? (chapterId === null ? null : texteOuNull(chapitres.get(chapterId)?.subject_id));
        sousTitre = joindre(nomMatiere(subjectId), chapterId === null ? null : texteOuNull(chapitres.get(chapterId)?.name));
      } else introuvable = true;
    } else if (cible === "chapitre") {
      const c = cibleId === null ? undefined : chapitres.get(cibleId);
      if (c) {
        nom = texteOuNull(c.name) ?? nom;
        chapterId = cibleId;
        subjectId = texteOuNull(c.subject_id);
        sousTitre = nomMatiere(subjectId);
      } else introuvable = true;
    } else sousTitre = nomMatiere(subjectId);

    if (cible === "poly" && cibleId !== null) passages = passagesDuPoly(passesParDoc.get(cibleId) ?? [], lignes, true);
    else passages = lignes.map(passageDeLigne).filter((p): p is PassageJ => p !== null);

    const propre = Array.isArray(row.sequence) ? normaliserSequence(row.sequence) : null;
    const sequence = propre ?? defaut;
    const examen = subjectId === null ? null : examens.get(subjectId) ?? null;
    out.push({
      id,
      cible,
      cibleId,
      nom: nom === "" ? traduire("Sans titre") : nom,
      sousTitre,
      subjectId,
      chapterId,
      couleur: subjectId === null ? null : texteOuNull(matieres.get(subjectId)?.color),
      sequence,
      sequencePropre: propre !== null && !memesJours(propre, defaut),
      passages,
      examen,
      etat: etatDuSuivi(sequence, passages, aujourdhui, examen, epingles.get(id)),
      introuvable,
    });
  }
  return out;
}

/** The first live course of that kind whose target is the given id. */
export function suiviExistant(cible: CibleJ, cibleId: string): string | null {
  for (const row of lignesVivantes("j_suivis")) {
    if (lireCible(row.cible_kind) === cible && texteOuNull(row.cible_id) === String(cibleId)) return String(row.id);
  }
  return null;
}

// ---- operations ----

export interface DemandeSuivi {
  cible: CibleJ;
  cibleId?: string | null;
  label?: string | null;
  subjectId?: string | null;
  sequence?: unknown;
}

/** Starts tracking a target; a poly or chapter already tracked answers its course and writes nothing. */
export async function suivreCible(d: DemandeSuivi): Promise<string> {
  const cible = lireCible(d.cible);
  const cibleId = cible === "item" ? null : texteOuNull(d.cibleId);
  if (cibleId !== null) {
    const deja = suiviExistant(cible, cibleId);
    if (deja !== null) return deja;
  }
  const id = nouvelId();
  const label = typeof d.label === "string" ? d.label.trim() : "";
  await writeRow("j_suivis", id, {
    cible_kind: cible,
    cible_id: cibleId,
    label: label === "" ? null : label,
    subject_id: texteOuNull(d.subjectId),
    sequence: d.sequence === null || d.sequence === undefined ? null : normaliserSequence(d.sequence),
  });
  await reconstruirePlanJ();
  return id;
}

function lignesDuSuivi(suiviId: string): Row[] {
  return lignesVivantes("j_passages").filter((p) => String(p.suivi_id ?? "") === suiviId);
}

/** Records J0 on that day, unless the course already has one. */
export async function demarrerSuivi(suiviId: string, jour: string): Promise<void> {
  // A J0 after today, or on a day no read can use, would never count.
  if (!estJour(jour) || jour.slice(0, 10) > jourLocal()) return;
  const j = jour.slice(0, 10);
  const row = ligneVivante("j_suivis", suiviId);
  if (!row) return;
  const cibleId = texteOuNull(row.cible_id);
  if (lireCible(row.cible_kind) === "poly" && cibleId !== null) {
    if (lirePassages(cibleId).length > 0) return;
    await poserPassages(cibleId, 1, null, iso(midiLocal(j)));
  } else {
    const rang1 = lignesDuSuivi(suiviId).filter((p) => rangDe(p.rank) === 1);
    // A rank-1 row whose day cannot be read is ignored by every read: it stands for no J0.
    if (rang1.some((p) => estJour(p.done_on))) return;
    await writeRow("j_passages", rang1[0] ? String(rang1[0].id) : nouvelId(), { suivi_id: suiviId, rank: 1, done_on: j, ressenti: null });
  }
  await reconstruirePlanJ();
}

/** Gives the course a sequence of its own, or (null) makes it follow the default again. */
export async function changerSequenceSuivi(suiviId: string, sequence: unknown): Promise<void> {
  await writeRow("j_suivis", suiviId, { sequence: sequence === null || sequence === undefined ? null : normaliserSequence(sequence) });
  await reconstruirePlanJ();
}

/** Records the course's next J as done today. */
export async function marquerJFait(suivi: SuiviJ, ressenti: Ressenti | null): Promise<void> {
  const rang = suivi.passages.length + 1;
  const poly = suivi.cible === "poly" && suivi.cibleId !== null;
  if (poly && rang <= PASSAGES_MAX) await poserPassages(suivi.cibleId!, rang, null);
  const existante = lignesDuSuivi(suivi.id).find((p) => rangDe(p.rank) === rang);
  await writeRow("j_passages", existante ? String(existante.id) : nouvelId(), {
    suivi_id: suivi.id,
    rank: rang,
    done_on: jourLocal(),
    ressenti: lireRessenti(ressenti),
  });
  await reconstruirePlanJ();
}

/** Takes back the course's last done J. */
export async function annulerDernierJ(suivi: SuiviJ): Promise<void> {
  const n = suivi.passages.length;
  if (n === 0) return;
  if (suivi.cible === "poly" && suivi.cibleId !== null && n <= PASSAGES_MAX) await retirerPassagesAuDela(suivi.cibleId, n - 1);
  for (const p of lignesDuSuivi(suivi.id)) {
    if (rangDe(p.rank) >= n) await removeRow("j_passages", String(p.id));
  }
  await reconstruirePlanJ();
}

/** Stops tracking a course; a poly's reading passes stay. */
export async function arreterSuivi(suiviId: string): Promise<void> {
  for (const p of lignesDuSuivi(suiviId)) await removeRow("j_passages", String(p.id));
  await removeRow("j_suivis", suiviId);
  noterSuppression("j_suivis", suiviId);
  await reconstruirePlanJ();
}

/** Undoes the J a plan item stands for, when it is its course's last done J. */
export async function annulerJDeRef(ref: unknown): Promise<void> {
  const r = lireRefJ(ref);
  if (r === null) return;
  const s = suivisJ(jourLocal()).find((x) => x.id === r.suiviId);
  if (s && r.rang === s.passages.length) await annulerDernierJ(s);
}

/** One line of J status for a tracked poly, or null when no course tracks the document. */
export function texteJDuPoly(documentId: string, passes: readonly Passage[], aujourdhui: string): string | null {
  const row = lignesVivantes("j_suivis").find((r) => lireCible(r.cible_kind) === "poly" && texteOuNull(r.cible_id) === String(documentId));
  if (!row) return null;
  const sequence = Array.isArray(row.sequence) ? normaliserSequence(row.sequence) : sequenceParDefaut();
  const etat = etatDuSuivi(sequence, passagesDuPoly(passes, lignesDuSuivi(String(row.id)), false), aujourdhui, null);
  if (!etat.demarre) return traduire("Méthode des J : le J0 sera ton premier rond");
  const p = etat.prochain;
  if (p === null) return traduire("Méthode des J : séquence terminée");
  const quand =
    p.statut === "retard"
      ? traduire("en retard de {n} j", { n: p.retard })
      : p.statut === "aujourdhui"
        ? traduire("aujourd'hui")
        : jourAvecSemaine(p.jour);
  return traduire("Méthode des J : {j} {quand}", { j: p.nom, quand });
}

// ---- the plan ----

const COLONNES_PLAN = ["day", "start_min", "chapter_id", "subject_id", "title", "kind", "reason", "priority", "estimated_min", "status", "done_at", "pinned", "j_ref"] as const;

function differe(voulu: Record<string, unknown>, stocke: Row): boolean {
  for (const k of COLONNES_PLAN) {
    if (!(k in voulu)) continue;
    const a = voulu[k] ?? null;
    const b = stocke[k] ?? null;
    if (a !== b) return true;
  }
  return false;
}

async function reconstruire(aujourdhui: string): Promise<number> {
  const horizon = horizonPlanJ(aujourdhui);
  const existants = new Map<string, Row>();
  for (const it of lignesVivantes("study_plan_items")) if (it.kind === "j") existants.set(String(it.id), it);

  const voulus = new Map<string, Record<string, unknown>>();
  for (const s of suivisJ(aujourdhui)) {
    if (s.introuvable) continue;
    for (const c of s.etat.cases) {
      const id = idPlanJ(s.id, c.rang);
      const avant = existants.get(id);
      // Built field by field: spreading a shared part into each item was the
      // slowest step of a rebuild over a thousand courses.
      const v: Record<string, unknown> = {
        chapter_id: s.chapterId,
        subject_id: s.subjectId,
        title: `${c.nom} · ${s.nom}`,
        kind: "j",
        priority: PRIORITE_J,
        estimated_min: MINUTES_J,
        j_ref: `${s.id}:${c.rang}`,
      };
      if (c.statut === "fait") {
        if (!avant) continue;
        v.day = c.jour;
        v.status = "done";
        v.done_at = typeof avant.done_at === "string" && avant.done_at !== "" ? avant.done_at : `${c.jour}T12:00:00`;
        v.reason = "";
        voulus.set(id, v);
        continue;
      }
      const d = c.statut === "retard" ? aujourdhui : c.jour;
      if (d > horizon) continue;
      const garde = avant?.pinned === true && c.statut !== "retard";
      v.day = garde ? avant!.day : d;
      v.start_min = garde ? avant!.start_min ?? null : avant && String(avant.day ?? "").slice(0, 10) === d ? avant.start_min ?? null : null;
      v.pinned = garde;
      v.status = "todo";
      v.done_at = null;
      v.reason = c.veilleExamen ? "veille d'examen" : c.statut === "retard" ? "en retard" : "";
      voulus.set(id, v);
    }
  }

  let n = 0;
  for (const id of existants.keys()) {
    if (voulus.has(id)) continue;
    await removeRow("study_plan_items", id);
    n++;
  }
  for (const [id, v] of voulus) {
    const avant = existants.get(id);
    if (avant && !differe(v, avant)) continue;
    await writeRow("study_plan_items", id, v);
    n++;
  }
  return n;
}

let enCours: Promise<number> | null = null;

/**
 * Brings the plan's J items in line with the tracked courses, writing only
 * what differs. One rebuild at a time: a call made while one runs shares its
 * result, so a page that rebuilds on every change never starts one per write.
 */
export function reconstruirePlanJ(aujourdhui: string = jourLocal()): Promise<number> {
  if (enCours) return enCours;
  const run = (async () => {
    try {
      return await reconstruire(aujourdhui);
    } finally {
      enCours = null;
    }
  })();
  enCours = run;
  return run;
}
