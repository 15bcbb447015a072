// Input rules of the study settings panel and what its rhythm preview says.
// Every typed value gives a usable setting: nothing is refused.
import { EXIGENCE_MAX, EXIGENCE_MIN, SEUIL_MAUDITE_DEFAUT } from "./reglages";
import { chargeEstimee, type RythmeSimule } from "./rythme";

function nombre(texte: string): number {
  const n = texte.trim() === "" ? NaN : Number(texte);
  return Number.isFinite(n) ? n : NaN;
}

/** A daily cap as typed: an empty or non-numeric text counts 0, a negative value 0, anything else as entered. */
export function lirePlafond(texte: string): number {
  const n = nombre(texte);
  return Number.isNaN(n) ? 0 : Math.max(0, n);
}

/** The leech threshold as typed: empty or 0 counts 8, and it is at least 2. */
export function lireSeuilMaudite(texte: string): number {
  const n = nombre(texte);
  return Math.max(2, Number.isNaN(n) || n === 0 ? SEUIL_MAUDITE_DEFAUT : n);
}

/** The day count of the backlog tools: empty or 0 counts 1, held in 1..60. */
export function lireJoursRetard(texte: string): number {
  const n = nombre(texte);
  return Math.min(60, Math.max(1, Number.isNaN(n) || n === 0 ? 1 : Math.round(n)));
}

/** The slider's filled share, as a whole percent. */
export function remplissageExigence(exigence: number): number {
  return Math.round(((exigence - EXIGENCE_MIN) / (EXIGENCE_MAX - EXIGENCE_MIN)) * 100);
}

export interface ChargeApercu {
  /** Reviews per day once the rhythm is in place. */
  charge: number;
  deborde: boolean;
  /** The bar's fill in whole percent, when there is a cap. */
  remplissage: number | null;
}

/** The daily load the settings imply; none without new cards. */
export function chargeApercu(rythme: RythmeSimule, nouvelles: number | null, plafond: number | null): ChargeApercu | null {
  const charge = chargeEstimee(nouvelles, rythme.rappelsParAn);
  if (charge === null) return null;
  const deborde = plafond !== null && charge > plafond;
  const remplissage = plafond === null ? null : Math.min(100, Math.round((charge / Math.max(1, plafond)) * 100));
  return { charge, deborde, remplissage };
}
