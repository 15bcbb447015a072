// The ranges a value from a file must lie in before it becomes a row: a
// count of -5, a due date in year 275760 or a stamp from years ahead would
// break the scheduler, the statistics or the merge of every later change.

/** The earliest date a study record can carry. */
export const DATE_MIN_MS = Date.UTC(1990, 0, 1);
/** How far ahead of now a due date may lie. */
export const AVANCE_MAX_MS = 100 * 365.25 * 86_400_000;
/** The largest count a card can hold (answers, lapses). */
export const COMPTE_MAX = 1_000_000;
/** The largest number of days between two answers. */
export const JOURS_MAX = 36_500;

const fini = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** A whole count within 0…max, or the default when the value is no finite number or lies outside. */
export function compteBorne(v: unknown, max: number, defaut = 0): number {
  return fini(v) && v >= 0 && v <= max ? Math.trunc(v) : defaut;
}

/** The instant of a date, or null when it reads as none or lies outside from…to. */
export function instantBorne(v: unknown, de: number, a: number): number | null {
  if (typeof v !== "string" && !fini(v)) return null;
  const t = new Date(v as string | number).getTime();
  return Number.isFinite(t) && t >= de && t <= a ? t : null;
}

/** A date stamp of the past: one ahead of this device's clock is brought back to now. */
export function passeBorne(v: unknown, maintenant: number): number | null {
  const t = instantBorne(v, DATE_MIN_MS, Number.POSITIVE_INFINITY);
  return t === null ? null : Math.min(t, maintenant);
}
