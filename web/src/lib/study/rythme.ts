// One rhythm for the courses and the cards: the intervals FSRS gives a card
// always answered Good at a retention, turned into a J sequence, and the
// retention whose rhythm fits a J sequence best.
import { createEmptyCard, fsrs, generatorParameters, Rating, type Card } from "ts-fsrs";
import { pluriel, traduire } from "../i18n";
import { lignesVivantes } from "./magasin";
import { ecrireSequence, enregistrerSequenceParDefaut, memesJours, normaliserSequence, sequenceParDefaut, type Sequence } from "./methodeJ";
import { globalStudySettings, saveStudySettings } from "./moteur";
import { EXIGENCE_MAX, EXIGENCE_MIN } from "./reglages";
import { MS_PAR_JOUR } from "../jours";

const DEBUT_SIMULATION = Date.parse("2026-01-05T08:00:00.000Z");
const REVISIONS_MAX = 60;
const PREMIERE_ANNEE = 365;
const DERNIER_CUMUL = 366;
const PALIERS_AJUSTEMENT = 8;
const PENALITE_J_MANQUANT = 0.5;
const EXIGENCE_SANS_AJUSTEMENT = 0.9;
const SEUIL_ACCORD = 0.005;
const J_DU_RYTHME = 6;

export interface Palier {
  jours: number;
  cumul: number;
}

export interface RythmeSimule {
  paliers: Palier[];
  suivant: number | null;
  rappelsParAn: number;
}

/** The steps FSRS gives a new card answered Good every time, at that retention (fuzz off). */
export function simulerRythme(retention: number, paliersVoulus = 5): RythmeSimule {
  const f = fsrs(generatorParameters({ request_retention: retention, maximum_interval: 36500, enable_short_term: true, enable_fuzz: false }));
  let carte: Card = createEmptyCard(new Date(DEBUT_SIMULATION));
  let t = DEBUT_SIMULATION;
  const paliers: Palier[] = [];
  let suivant: number | null = null;
  let rappelsParAn = 0;
  for (let i = 0; i < REVISIONS_MAX; i++) {
    const premiereAnnee = t - DEBUT_SIMULATION < PREMIERE_ANNEE * MS_PAR_JOUR;
    if (i > 0 && premiereAnnee) rappelsParAn++;
    carte = f.next(carte, new Date(t), Rating.Good).card;
    const d = carte.due.getTime();
    if (d - t >= MS_PAR_JOUR) {
      const jours = Math.max(1, Math.round((d - t) / MS_PAR_JOUR));
      const cumul = Math.round((d - DEBUT_SIMULATION) / MS_PAR_JOUR);
      if (paliers.length < paliersVoulus && cumul <= DERNIER_CUMUL) paliers.push({ jours, cumul });
      else if (suivant === null) suivant = jours;
    }
    t = d;
    if (suivant !== null && !premiereAnnee) break;
  }
  return { paliers, suivant, rappelsParAn };
}

/** Estimated reviews per day once new cards keep coming at that pace; null without new cards. */
export function chargeEstimee(nouvellesParJour: number | null, rappelsParAn: number): number | null {
  if (nouvellesParJour === null || !(nouvellesParJour > 0)) return null;
  return Math.round(nouvellesParJour * rappelsParAn);
}

/** An interval in days as words: days under two months, then months, then years. */
export function libelleIntervalle(n: number): string {
  if (!(n >= 60)) return traduire("{n} j", { n });
  if (n < 365) return traduire("{n} mois", { n: Math.round(n / 30) });
  const y = n / 365;
  return y < 1.6 ? traduire("1 an") : traduire("{n} ans", { n: Math.round(y) });
}

// Simulations by retention in hundredths, for the life of the page.
const cumuls = new Map<number, number[]>();

export function cumulsPourExigence(retention: number): number[] {
  const cle = Math.round(retention * 100);
  let c = cumuls.get(cle);
  if (!c) {
    c = simulerRythme(cle / 100, PALIERS_AJUSTEMENT).paliers.map((p) => p.cumul);
    cumuls.set(cle, c);
  }
  return c;
}

/** The retention (0.70 to 0.97) whose simulated rhythm is closest to the sequence, in log days. */
export function exigencePourSequence(sequence: unknown): number {
  const cibles = normaliserSequence(sequence).slice(1);
  const k = cibles.length;
  let meilleure = EXIGENCE_SANS_AJUSTEMENT;
  let cout = Number.POSITIVE_INFINITY;
  for (let p = Math.round(EXIGENCE_MIN * 100); p <= Math.round(EXIGENCE_MAX * 100); p++) {
    const c = cumulsPourExigence(p / 100);
    const m = Math.min(k, c.length);
    if (m === 0) continue;
    let somme = 0;
    for (let i = 0; i < m; i++) somme += (Math.log(c[i]) - Math.log(cibles[i])) ** 2;
    const total = somme / m + PENALITE_J_MANQUANT * (k - m);
    if (total < cout) {
      cout = total;
      meilleure = p / 100;
    }
  }
  return meilleure;
}

export function sequencePourExigence(retention: number): Sequence {
  return normaliserSequence(cumulsPourExigence(retention).slice(0, J_DU_RYTHME));
}

// Retentions are hundredths or set by hand: compare their distance rounded
// well below the threshold, so that 0.97 − 0.965 does not pass for less than 0.005.
function ecartExigences(a: number, b: number): number {
  return Math.round(Math.abs(a - b) * 1e6) / 1e6;
}

export function rythmesAccordes(sequence: unknown, retention: number): boolean {
  return ecartExigences(exigencePourSequence(sequence), retention) < SEUIL_ACCORD;
}

export interface EtatRythme {
  sequence: Sequence;
  exigence: number;
  accordes: boolean;
  decksAPart: number;
  coursTouches: number;
}

export function etatDuRythme(): EtatRythme {
  const sequence = sequenceParDefaut();
  const exigence = globalStudySettings().exigence;
  const decksAPart = lignesVivantes("study_config").filter((r) => r.deck_id !== null && r.deck_id !== undefined && r.deck_id !== "").length;
  const coursTouches = lignesVivantes("j_suivis").filter((r) => r.sequence === null || r.sequence === undefined).length;
  return { sequence, exigence, accordes: rythmesAccordes(sequence, exigence), decksAPart, coursTouches };
}

/** The cards take the retention that fits the sequence, which becomes the default J sequence. */
export async function cartesAuRythmeDesCours(sequence: unknown): Promise<void> {
  await saveStudySettings(null, { exigence: exigencePourSequence(sequence) });
  await enregistrerSequenceParDefaut(sequence);
}

/** The courses take the sequence of the cards' retention. */
export async function coursAuRythmeDesCartes(retention: number): Promise<void> {
  await saveStudySettings(null, { exigence: retention });
  await enregistrerSequenceParDefaut(sequencePourExigence(retention));
}

export function pourcentage(r: number): string {
  return traduire("{n} %", { n: Math.round(r * 100) });
}

/** What a change of the shared rhythm does, in a few sentences. */
export function texteChangementRythme(avant: EtatRythme, apres: { sequence: unknown; exigence: number }): string {
  const seqApres = normaliserSequence(apres.sequence);
  const parties = [traduire("Tes cours et tes cartes partagent un seul rythme : {j}.", { j: ecrireSequence(seqApres) })];
  if (avant.coursTouches > 0 && !memesJours(seqApres, avant.sequence)) {
    parties.push(
      pluriel(
        avant.coursTouches,
        "{n} cours suivi en méthode des J change de séquence : leurs J à venir se déplacent, les J déjà faits restent.",
        "{n} cours suivis en méthode des J changent de séquence : leurs J à venir se déplacent, les J déjà faits restent.",
      ),
    );
  }
  const ecart = ecartExigences(apres.exigence, avant.exigence) >= SEUIL_ACCORD;
  if (ecart) {
    const valeurs = { avant: pourcentage(avant.exigence), apres: pourcentage(apres.exigence) };
    parties.push(
      apres.exigence > avant.exigence
        ? traduire("Tes flashcards passent de {avant} à {apres} d'exigence : plus de révisions chaque jour, moins d'oublis. Chaque carte reste ajustée à tes réponses.", valeurs)
        : traduire("Tes flashcards passent de {avant} à {apres} d'exigence : moins de révisions, plus espacées. Chaque carte reste ajustée à tes réponses.", valeurs),
    );
    if (avant.decksAPart > 0) {
      parties.push(pluriel(avant.decksAPart, "{n} deck a ses propres réglages et ne change pas.", "{n} decks ont leurs propres réglages et ne changent pas."));
    }
  }
  return parties.join(" ");
}
