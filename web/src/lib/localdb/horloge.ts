// Time stamps of rows. A row's updated_at must strictly increase, even when
// two writes fall in one millisecond or another device's clock ran ahead:
// the last-writer-wins journal compares these stamps.
import { instantIso, texteIso } from "../iso";

// Largest instant a Date can hold; a stamp beyond it could not be written.
const INSTANT_MAX = 8.64e15;

/** A time as milliseconds: finite numbers as they are, texts parsed (0 when they do not parse). */
export function toMillis(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string" && value !== "") {
    const t = instantIso(value);
    return Number.isNaN(t) ? 0 : t;
  }
  return 0;
}

/** The stamp of a new write: the later of now and the previous stamp plus 1 ms, as ISO 8601 UTC. */
export function nextUpdatedAt(nowMs: number, previous: unknown): string {
  const t = Math.max(nowMs, toMillis(previous) + 1);
  return texteIso(Math.min(Math.max(t, -INSTANT_MAX), INSTANT_MAX));
}
