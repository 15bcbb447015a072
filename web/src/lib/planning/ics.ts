// The calendar files students get from their faculty: a small subset of
// iCalendar, read by hand. Times given without "Z" are this device's local
// time whatever their TZID says (the faculty and the student share a zone),
// and only weekly repeats are expanded, as timetables use nothing else.
//
// A file is read whole before anything is written: any value that does not
// read raises an `ErreurIcs` whose message says what and where, so that a
// broken export is refused rather than imported half or on wrong days.
import { traduire } from "../i18n";
import { texteIso } from "../iso";

export interface EvenementImporte {
  title: string;
  startsAt: string;
  endsAt: string;
  allDay: boolean;
  location?: string;
  isExam?: boolean;
  subjectId?: string | null;
  nature?: Nature | null;
}

export type Nature = "cm" | "tp" | "ed";

/** A file refused as a whole; the message is the reason, already translated. */
export class ErreurIcs extends Error {}

/** Most copies one repeated event gives. */
const COPIES_MAX = 300;
/** Most events one file may give once its repeats are expanded. */
export const EVENEMENTS_MAX = 50_000;
const HEURE_MS = 3_600_000;
const SEMAINE_MS = 7 * 24 * HEURE_MS;

/** What the limit on copies took out of a file, for the import report. */
export interface RepetitionsCoupees {
  /** Repeated events cut at the limit. */
  series: number;
  /** Occurrences past the limit, not imported. */
  occurrences: number;
}

/**
 * Folds a text for comparison: decomposed, accents dropped, lower case.
 * Not trimmed: a stored name's spaces count.
 */
export function plierTexte(s: string): string {
  // Plain ASCII has nothing to decompose: the common case skips the costly part.
  if (ASCII.test(s)) return s.toLowerCase();
  return s.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
}
const ASCII = /^[\x00-\x7f]*$/;

export interface DateIcs {
  /** Milliseconds since the epoch. */
  instant: number;
  dateOnly: boolean;
}

const CHIFFRES = /^\d+$/;

function chiffres(valeur: string, debut: number, fin: number): number | null {
  const morceau = valeur.slice(debut, fin);
  return morceau.length === fin - debut && CHIFFRES.test(morceau) ? Number(morceau) : null;
}

/** Local time of the given fields, with years below 100 kept as written. */
function heureLocale(an: number, mois: number, jour: number, h: number, mi: number, s: number): number {
  const d = new Date(an, mois - 1, jour, h, mi, s, 0);
  if (an < 100) d.setFullYear(an, mois - 1, jour);
  return d.getTime();
}

function joursDuMois(an: number, mois: number): number {
  if (mois === 2) return (an % 4 === 0 && an % 100 !== 0) || an % 400 === 0 ? 29 : 28;
  return mois === 4 || mois === 6 || mois === 9 || mois === 11 ? 30 : 31;
}

/**
 * One date or date-time value, read by fixed positions (YYYYMMDD, then
 * HHMM and optional SS after one separator). A value of 8 characters or
 * fewer, or one whose parameters say VALUE=DATE, is a date: local midnight.
 * A trailing "Z" is UTC; anything else is local time (TZID ignored). Null
 * when the positions are not digits or name no real date or time.
 */
export function lireDateIcs(valeur: string, parametres: string): DateIcs | null {
  const an = chiffres(valeur, 0, 4);
  const mois = chiffres(valeur, 4, 6);
  const jour = chiffres(valeur, 6, 8);
  if (an === null || mois === null || jour === null) return null;
  if (mois < 1 || mois > 12 || jour < 1 || jour > joursDuMois(an, mois)) return null;

  const enDate = (/\bVALUE=DATE\b/.test(parametres) && !parametres.includes("DATE-TIME")) || valeur.length <= 8;
  if (enDate) return { instant: heureLocale(an, mois, jour, 0, 0, 0), dateOnly: true };

  const utc = valeur.endsWith("Z");
  const temps = utc ? valeur.slice(0, -1) : valeur;
  const h = chiffres(temps, 9, 11);
  const mi = chiffres(temps, 11, 13);
  const s = temps.length > 13 ? chiffres(temps, 13, 15) : 0;
  if (h === null || mi === null || s === null || temps.length > 15) return null;
  if (h > 23 || mi > 59 || s > 59) return null;
  if (utc) {
    const d = new Date(Date.UTC(an, mois - 1, jour, h, mi, s));
    if (an < 100) d.setUTCFullYear(an, mois - 1, jour);
    return { instant: d.getTime(), dateOnly: false };
  }
  return { instant: heureLocale(an, mois, jour, h, mi, s), dateOnly: false };
}

function dateLue(nom: string, valeur: string, parametres: string): DateIcs {
  const d = lireDateIcs(valeur, parametres);
  if (!d) throw new ErreurIcs(traduire("date illisible dans {propriete} : {valeur}", { propriete: nom, valeur }));
  return d;
}

function nombreDeRegle(morceau: string, valeur: string): number {
  if (!CHIFFRES.test(valeur)) throw new ErreurIcs(traduire("règle de répétition illisible : {valeur}", { valeur: morceau }));
  return Number(valeur);
}

/**
 * The copies of a weekly repeated event: one each 7 × INTERVAL calendar
 * days at the same local clock time, while fewer than COUNT (300 without)
 * and never more than 300, up to and including UNTIL. A rule with neither
 * COUNT nor UNTIL, or that is not weekly, gives the first occurrence only.
 */
export function repeterHebdo(
  debut: number,
  fin: number,
  regle: string,
  titre: string,
  lieu?: string,
  coupees?: RepetitionsCoupees,
): EvenementImporte[] {
  const parties = new Map<string, { morceau: string; valeur: string }>();
  for (const morceau of regle.split(";")) {
    const egal = morceau.indexOf("=");
    if (egal < 0) continue;
    parties.set(morceau.slice(0, egal), { morceau, valeur: morceau.slice(egal + 1) });
  }
  const copie = (t: number): EvenementImporte => ({
    title: titre,
    startsAt: texteIso(t),
    endsAt: texteIso(t + (fin - debut)),
    allDay: false,
    ...(lieu ? { location: lieu } : {}),
  });
  if (parties.get("FREQ")?.valeur !== "WEEKLY") return [copie(debut)];

  const intervalle = parties.get("INTERVAL");
  const pas = intervalle ? Math.max(1, nombreDeRegle(intervalle.morceau, intervalle.valeur)) : 1;
  const compte = parties.get("COUNT");
  const combien = compte ? nombreDeRegle(compte.morceau, compte.valeur) : null;
  const jusque = parties.get("UNTIL");
  const limite = jusque ? dateLue("UNTIL", jusque.valeur, "").instant : null;
  if (combien === null && limite === null) return [copie(debut)];

  const max = Math.min(combien ?? COPIES_MAX, COPIES_MAX);
  // Calendar days in local time: the clock time stays put across a change of hour.
  const d = new Date(debut);
  const [an, mois, jour, h, mi, s, ms] = [d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds()];
  const copies: EvenementImporte[] = [];
  for (let k = 0; copies.length < max; k++) {
    const t = new Date(an, mois, jour + 7 * pas * k, h, mi, s, ms);
    if (an < 100) t.setFullYear(an, mois, jour + 7 * pas * k);
    const instant = t.getTime();
    if (limite !== null && instant > limite) break;
    copies.push(copie(instant));
  }
  if (coupees && copies.length === COPIES_MAX) {
    // How many the rule asked for: its count, or the weeks up to UNTIL (an
    // hour's slack for a change of hour between the two).
    let voulues = combien ?? Number.POSITIVE_INFINITY;
    if (limite !== null) voulues = Math.min(voulues, Math.floor((limite - debut + HEURE_MS) / (SEMAINE_MS * pas)) + 1);
    if (voulues > COPIES_MAX) {
      coupees.series++;
      coupees.occurrences += voulues - COPIES_MAX;
    }
  }
  return copies;
}

interface Propriete {
  parametres: string;
  valeur: string;
}

function evenementsDe(proprietes: Map<string, Propriete>, coupees?: RepetitionsCoupees): EvenementImporte[] {
  const dtstart = proprietes.get("DTSTART");
  const summary = proprietes.get("SUMMARY");
  if (!dtstart || !summary) return [];
  const titre = summary.valeur.replaceAll("\\,", ",").replaceAll("\\n", " ").trim();
  const lieu = (proprietes.get("LOCATION")?.valeur ?? "").replaceAll("\\,", ",").trim();
  const debut = dateLue("DTSTART", dtstart.valeur, dtstart.parametres);
  const dtend = proprietes.get("DTEND");
  const fin = dtend ? dateLue("DTEND", dtend.valeur, dtend.parametres).instant : debut.instant + HEURE_MS;
  const seul = (allDay: boolean): EvenementImporte[] => [
    { title: titre, startsAt: texteIso(debut.instant), endsAt: texteIso(fin), allDay, ...(lieu ? { location: lieu } : {}) },
  ];
  // A day is never repeated, whatever its rule says.
  if (debut.dateOnly) return seul(true);
  const rrule = proprietes.get("RRULE");
  return rrule ? repeterHebdo(debut.instant, fin, rrule.valeur, titre, lieu || undefined, coupees) : seul(false);
}

/**
 * Every event of a calendar text, in file order, weekly repeats expanded.
 * Lines of a component nested in an event (an alarm, say) are not the
 * event's: a reminder's SUMMARY must not rename the lecture. Repeats cut
 * at the limit on copies are counted in `coupees` when given.
 */
export function lireIcs(texte: string, coupees?: RepetitionsCoupees): EvenementImporte[] {
  const lignes = texte.replaceAll("\r\n", "\n").replace(/\n[ \t]/g, "").split("\n");
  const evenements: EvenementImporte[] = [];
  let total = 0;
  let courant: Map<string, Propriete> | null = null;
  let imbrication = 0;
  for (const ligne of lignes) {
    if (ligne.startsWith("BEGIN:VEVENT")) {
      courant = new Map();
      imbrication = 0;
      continue;
    }
    if (ligne.startsWith("END:VEVENT")) {
      if (courant) {
        const lus = evenementsDe(courant, coupees);
        total += lus.length;
        // Past the limit only the count goes on, for the message.
        if (total <= EVENEMENTS_MAX) for (const e of lus) evenements.push(e);
      }
      courant = null;
      continue;
    }
    if (!courant) continue;
    if (ligne.startsWith("BEGIN:")) {
      imbrication++;
      continue;
    }
    if (imbrication > 0) {
      if (ligne.startsWith("END:")) imbrication--;
      continue;
    }
    const deuxPoints = ligne.indexOf(":");
    if (deuxPoints < 0) continue;
    const tete = ligne.slice(0, deuxPoints);
    const pointVirgule = tete.indexOf(";");
    const nom = pointVirgule < 0 ? tete : tete.slice(0, pointVirgule);
    const parametres = pointVirgule < 0 ? "" : tete.slice(pointVirgule + 1);
    courant.set(nom, { parametres, valeur: ligne.slice(deuxPoints + 1) });
  }
  if (total > EVENEMENTS_MAX) {
    throw new ErreurIcs(traduire("trop d'événements dans ce fichier ({n}, 50 000 au plus)", { n: total }));
  }
  return evenements;
}
