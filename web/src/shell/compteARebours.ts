// The title bar's exam countdown: the next exam from today on, and the days
// left until it, counted on the calendar.

export interface EvenementCompte {
  title: string;
  startsAt: string;
  isExam: boolean;
}

/** How far ahead the countdown looks, in calendar days. */
export const HORIZON_JOURS = 240;
export const SEUIL_URGENT = 7;

/** Local midnight of the day of `t`. */
export function minuitLocal(t: Date): Date {
  return new Date(t.getFullYear(), t.getMonth(), t.getDate());
}

/** Local midnight `n` calendar days after that of `t`, whatever the clock changes between. */
export function plusJours(t: Date, n: number): Date {
  return new Date(t.getFullYear(), t.getMonth(), t.getDate() + n);
}

/** Calendar days from the local day of `a` to that of `b`, counted at noon UTC so no clock change shifts them. */
export function joursEntre(a: Date, b: Date): number {
  const ja = Date.UTC(a.getFullYear(), a.getMonth(), a.getDate(), 12);
  const jb = Date.UTC(b.getFullYear(), b.getMonth(), b.getDate(), 12);
  return Math.round((jb - ja) / 86_400_000);
}

/**
 * Days left until `debut`: the calendar days between the two local dates,
 * plus one when the exam starts after its own day's midnight, since a part
 * of a day counts as a whole one. Across a daylight-saving change a plain
 * division of milliseconds by 24 hours would give a day too many or too few.
 */
export function joursRestants(debut: Date, maintenant: Date): number {
  const jours = joursEntre(maintenant, debut) + (debut.getTime() > minuitLocal(debut).getTime() ? 1 : 0);
  return Math.max(0, jours);
}

/** The query's key: it changes once a day. */
export function cleDuCompte(maintenant: Date): [string, string] {
  return ["countdown", minuitLocal(maintenant).toISOString().slice(0, 10)];
}

/** The period asked for: from today's midnight to the horizon's, both included. */
export function periodeDuCompte(maintenant: Date): { de: string; a: string } {
  return { de: minuitLocal(maintenant).toISOString(), a: plusJours(maintenant, HORIZON_JOURS).toISOString() };
}

export interface ProchainExamen {
  titre: string;
  debut: Date;
  jours: number;
  urgent: boolean;
}

/** The first exam that starts today at midnight or later, or null. */
export function prochainExamen(evenements: readonly EvenementCompte[], maintenant: Date): ProchainExamen | null {
  const minuit = minuitLocal(maintenant).getTime();
  const examens = evenements
    .filter((e) => e.isExam && Date.parse(e.startsAt) >= minuit)
    .sort((a, b) => (a.startsAt < b.startsAt ? -1 : a.startsAt > b.startsAt ? 1 : 0));
  const premier = examens[0];
  if (!premier) return null;
  const debut = new Date(premier.startsAt);
  const jours = joursRestants(debut, maintenant);
  return { titre: premier.title, debut, jours, urgent: jours <= SEUIL_URGENT };
}
