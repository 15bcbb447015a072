// Reading passes over a document (ranks 1 to 6, one row each), and the texts
// that describe them and the reading chronometer.
import { localeDates, pluriel, traduire } from "../i18n";
import { estVivant, localDB, nouvelId, removeRow, writeRow } from "../localdb";
import { arrondi, iso, lireInstant } from "../jours";

export const PASSAGES_MAX = 6;

export interface Passage {
  id: string;
  /** 0 when the stored rank is not a number. */
  rank: number;
  /** `done_at`, else `created_at`, else the empty text. */
  doneAt: string;
  minutes: number | null;
}

function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

function versPassage(row: Record<string, unknown>): Passage {
  const r = Number(row.rank);
  const m = row.minutes;
  return {
    id: String(row.id),
    rank: Number.isFinite(r) ? r : 0,
    doneAt: texte(row.done_at) || texte(row.created_at),
    minutes: typeof m === "number" && Number.isFinite(m) ? m : null,
  };
}

/** Every document's live passes, each list in increasing rank. */
export function lirePassagesParDocument(): Map<string, Passage[]> {
  const parDoc = new Map<string, Passage[]>();
  for (const row of localDB.getAllSync("doc_passes")) {
    if (!estVivant(row)) continue;
    const d = row.document_id;
    if (d === null || d === undefined || d === "") continue;
    const cle = String(d);
    let liste = parDoc.get(cle);
    if (!liste) parDoc.set(cle, (liste = []));
    liste.push(versPassage(row));
  }
  for (const liste of parDoc.values()) liste.sort((a, b) => a.rank - b.rank);
  return parDoc;
}

function rowsDuDocument(documentId: string): Record<string, unknown>[] {
  const id = String(documentId);
  return localDB
    .getAllSync("doc_passes")
    .filter((p) => estVivant(p) && p.document_id !== null && p.document_id !== undefined && String(p.document_id) === id);
}

/** One document's live passes in increasing rank; empty when it has none. */
export function lirePassages(documentId: string): Passage[] {
  return rowsDuDocument(documentId)
    .map(versPassage)
    .sort((a, b) => a.rank - b.rank);
}

/**
 * Declares passes up to `voulus` (at most six): new ranks continue from the
 * number the document already has, all at one done time, the minutes on the
 * last one only. Answers how many rows were added.
 */
export async function poserPassages(
  documentId: string,
  voulus: number,
  minutes: number | null,
  faitLe?: string,
): Promise<number> {
  const c = rowsDuDocument(documentId).length;
  // A count that is no number would make every comparison below false and answer NaN.
  const k = Number.isFinite(voulus) ? Math.min(PASSAGES_MAX, Math.max(0, Math.trunc(voulus))) : 0;
  if (k <= c) return 0;
  const quand = faitLe ?? iso(Date.now());
  for (let rang = c + 1; rang <= k; rang++) {
    await writeRow("doc_passes", nouvelId(), {
      document_id: String(documentId),
      rank: rang,
      done_at: quand,
      minutes: rang === k ? minutes : null,
    });
  }
  return k - c;
}

/** Removes the document's live passes ranked above `rang`; answers how many went. */
export async function retirerPassagesAuDela(documentId: string, rang: number): Promise<number> {
  const r = Number.isFinite(rang) ? Math.max(0, Math.trunc(rang)) : 0;
  const partants = rowsDuDocument(documentId).filter((p) => versPassage(p).rank > r);
  for (const p of partants) await removeRow("doc_passes", String(p.id));
  return partants.length;
}

/** Deletes the document's live reading passes, one row at a time. */
export async function oublierPassages(documentId: string): Promise<void> {
  await retirerPassagesAuDela(documentId, 0);
}

// ---- texts ----

const deux = (n: number) => (n < 10 ? `0${n}` : String(n));

/** Seconds as m:ss, from one hour on as h:mm:ss. */
export function formatChrono(secondes: number): string {
  const t = Math.max(0, Math.floor(Number.isFinite(secondes) ? secondes : 0));
  const h = Math.floor(t / 3600);
  const m = Math.floor(t / 60) % 60;
  const s = t % 60;
  return h > 0 ? `${h}:${deux(m)}:${deux(s)}` : `${m}:${deux(s)}`;
}

/** Minutes as words ("45 min", "1 h 30"); the empty text for none, zero or less. */
export function dureeLisible(minutes: number | null | undefined): string {
  if (typeof minutes !== "number" || !Number.isFinite(minutes) || minutes <= 0) return "";
  if (minutes < 60) return traduire("{n} min", { n: arrondi(minutes) });
  let h = Math.floor(minutes / 60);
  let m = arrondi(minutes - h * 60);
  if (m === 60) {
    h += 1;
    m = 0;
  }
  return m === 0 ? traduire("{h} h", { h }) : traduire("{h} h {m}", { h, m: deux(m) });
}

/** Day number and short month of an instant, or "?" when it cannot be read. */
function dateCourte(doneAt: string): string {
  const t = lireInstant(doneAt);
  if (t === null) return "?";
  return new Intl.DateTimeFormat(localeDates(), { day: "numeric", month: "short" }).format(t).replace(/\.$/, "");
}

/** The tooltip that lists a document's passes, one line each. */
export function libellePassages(passages: readonly Passage[]): string {
  if (passages.length === 0) return traduire("Jamais déclaré — clique un rond quand tu l'as relu.");
  return passages
    .map((p) => {
      const date = dateCourte(p.doneAt);
      const duree = dureeLisible(p.minutes);
      return duree ? traduire("{rang}. {date} — {duree}", { rang: p.rank, date, duree }) : `${p.rank}. ${date}`;
    })
    .join("\n");
}

/** The accessible label of the read-only circles. */
export function libelleMoyennePassages(valeur: number): string {
  const n = (Number.isFinite(valeur) ? valeur : 0).toLocaleString(localeDates(), { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  return pluriel(valeur, "{n} passage en moyenne", "{n} passages en moyenne", { n });
}
