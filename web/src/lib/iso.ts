// Times as ISO 8601 UTC text, the form every stored time takes
// ("2026-03-01T10:00:00.000Z"). Answering a card writes several of them and
// reads a few, and building a study queue reads one per card; the script
// engine's own formatting and parsing go through general printf and date
// parsing code many times slower. The common case is done here with plain
// arithmetic; anything outside it is left to the engine, so the results are
// exactly the engine's.

const MS_PAR_JOUR = 86_400_000;
// 1970-01-01 and 10000-01-01: the years written with exactly four digits.
const FIN_QUATRE_CHIFFRES = 253_402_300_800_000;

const ZERO = 48;
const TIRET = 45;
const T = 84;
const DEUX_POINTS = 58;
const POINT = 46;
const Z = 90;

/** Days since 1970-01-01 of a date of the proleptic Gregorian calendar. */
function joursCivils(an: number, mois: number, jour: number): number {
  const a = mois <= 2 ? an - 1 : an;
  const ere = Math.floor(a / 400);
  const ae = a - ere * 400;
  const ja = Math.floor((153 * (mois > 2 ? mois - 3 : mois + 9) + 2) / 5) + jour - 1;
  const je = ae * 365 + Math.floor(ae / 4) - Math.floor(ae / 100) + ja;
  return ere * 146_097 + je - 719_468;
}

/** `new Date(ms).toISOString()`: the same text, and the same RangeError for an invalid time. */
export function texteIso(ms: number): string {
  const t = Math.trunc(ms);
  if (!(t >= 0 && t < FIN_QUATRE_CHIFFRES)) return new Date(ms).toISOString();
  const jours = Math.floor(t / MS_PAR_JOUR);
  let r = t - jours * MS_PAR_JOUR;
  const h = Math.floor(r / 3_600_000);
  r -= h * 3_600_000;
  const mi = Math.floor(r / 60_000);
  r -= mi * 60_000;
  const s = Math.floor(r / 1000);
  r -= s * 1000;
  // the civil date of a day number (era of 400 years, day of era, year of era)
  const z = jours + 719_468;
  const ere = Math.floor(z / 146_097);
  const je = z - ere * 146_097;
  const ae = Math.floor((je - Math.floor(je / 1460) + Math.floor(je / 36_524) - Math.floor(je / 146_096)) / 365);
  const ja = je - (365 * ae + Math.floor(ae / 4) - Math.floor(ae / 100));
  const mp = Math.floor((5 * ja + 2) / 153);
  const jour = ja - Math.floor((153 * mp + 2) / 5) + 1;
  const mois = mp < 10 ? mp + 3 : mp - 9;
  const an = ae + ere * 400 + (mois <= 2 ? 1 : 0);
  // One flat string at once: joined pieces would make a chain for the
  // garbage collector and the next reader to flatten.
  return String.fromCharCode(
    ZERO + Math.floor(an / 1000),
    ZERO + (Math.floor(an / 100) % 10),
    ZERO + (Math.floor(an / 10) % 10),
    ZERO + (an % 10),
    TIRET,
    ZERO + Math.floor(mois / 10),
    ZERO + (mois % 10),
    TIRET,
    ZERO + Math.floor(jour / 10),
    ZERO + (jour % 10),
    T,
    ZERO + Math.floor(h / 10),
    ZERO + (h % 10),
    DEUX_POINTS,
    ZERO + Math.floor(mi / 10),
    ZERO + (mi % 10),
    DEUX_POINTS,
    ZERO + Math.floor(s / 10),
    ZERO + (s % 10),
    POINT,
    ZERO + Math.floor(r / 100),
    ZERO + (Math.floor(r / 10) % 10),
    ZERO + (r % 10),
    Z,
  );
}

function chiffres(s: string, debut: number, n: number): number {
  let v = 0;
  for (let i = debut; i < debut + n; i++) {
    const c = s.charCodeAt(i) - ZERO;
    if (c < 0 || c > 9) return -1;
    v = v * 10 + c;
  }
  return v;
}

function joursDuMois(an: number, mois: number): number {
  if (mois !== 2) return mois === 4 || mois === 6 || mois === 9 || mois === 11 ? 30 : 31;
  return (an % 4 === 0 && an % 100 !== 0) || an % 400 === 0 ? 29 : 28;
}

/** `Date.parse(text)`: the same milliseconds (NaN when it does not parse). */
export function instantIso(text: string): number {
  if (
    text.length === 24 &&
    text.charCodeAt(4) === TIRET &&
    text.charCodeAt(7) === TIRET &&
    text.charCodeAt(10) === T &&
    text.charCodeAt(13) === DEUX_POINTS &&
    text.charCodeAt(16) === DEUX_POINTS &&
    text.charCodeAt(19) === POINT &&
    text.charCodeAt(23) === Z
  ) {
    const an = chiffres(text, 0, 4);
    const mois = chiffres(text, 5, 2);
    const jour = chiffres(text, 8, 2);
    const h = chiffres(text, 11, 2);
    const mi = chiffres(text, 14, 2);
    const s = chiffres(text, 17, 2);
    const ms = chiffres(text, 20, 3);
    if (
      an >= 0 &&
      mois >= 1 &&
      mois <= 12 &&
      jour >= 1 &&
      jour <= joursDuMois(an, mois) &&
      h >= 0 &&
      h <= 23 &&
      mi >= 0 &&
      mi <= 59 &&
      s >= 0 &&
      s <= 59 &&
      ms >= 0
    ) {
      return joursCivils(an, mois, jour) * MS_PAR_JOUR + h * 3_600_000 + mi * 60_000 + s * 1000 + ms;
    }
  }
  return Date.parse(text);
}
