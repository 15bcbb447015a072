// The student's revision windows: the hours of each weekday, or of one
// date, when they are free to revise. A dated row is an exception that
// wins over its weekday's rule for that day only.
import { estVivant, localDB, nouvelId, removeRow, writeRow, type Row } from "../localdb";

export interface FenetreRevision {
  start: number;
  end: number;
  closed: boolean;
}

export interface Disponibilites {
  parSemaine: Map<number, FenetreRevision>;
  parDate: Map<string, FenetreRevision>;
}

export type GenreFenetre = "dow" | "day";

/** What the availability dialog proposes for a day without any window: 18:00 to 21:00. */
export const FENETRE_PAR_DEFAUT: FenetreRevision = Object.freeze({ start: 1080, end: 1260, closed: false });

const TABLE = "revision_windows";
const minutes = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const dateDe = (r: Row): string | null => (typeof r.day === "string" && r.day !== "" ? r.day.slice(0, 10) : null);
const semaineDe = (r: Row): number | null => (r.dow === null || r.dow === undefined ? null : Number(r.dow));

function fenetreDe(r: Row): FenetreRevision {
  return { start: minutes(r.start_min), end: minutes(r.end_min), closed: r.closed === true };
}

/** Every window in store order; a later row of the same key replaces an earlier one. */
export function lireDisponibilites(): Disponibilites {
  const d: Disponibilites = { parSemaine: new Map(), parDate: new Map() };
  for (const r of localDB.getAllSync(TABLE)) {
    if (!estVivant(r)) continue;
    const date = dateDe(r);
    const semaine = semaineDe(r);
    if (date !== null) d.parDate.set(date, fenetreDe(r));
    else if (semaine !== null) d.parSemaine.set(semaine, fenetreDe(r));
  }
  return d;
}

/** The day's exception, else its weekday's rule (0 = Sunday), else none. */
export function fenetreDuJour(d: Disponibilites, jour: string, semaine: number): FenetreRevision | undefined {
  return d.parDate.get(jour) ?? d.parSemaine.get(semaine);
}

/** About how many revision sessions the window holds: 0 to 3. */
export function capaciteDeFenetre(f: FenetreRevision | null | undefined): 0 | 1 | 2 | 3 {
  const duree = !f || f.closed ? 0 : Math.max(0, f.end - f.start);
  return duree === 0 ? 0 : duree < 120 ? 1 : duree < 240 ? 2 : 3;
}

function borne(m: number): string {
  const h = Math.floor(m / 60);
  const mi = m % 60;
  return mi === 0 ? String(h) : `${String(h).padStart(2, "0")}:${String(mi).padStart(2, "0")}`;
}

/** "18-21h", "18:30-21h", "barré" for a closed window; none without a window. */
export function libelleFenetre(f: FenetreRevision | null | undefined): string | undefined {
  if (!f) return undefined;
  if (f.closed) return "barré";
  return `${borne(f.start)}-${borne(f.end)}h`;
}

function aLaCle(r: Row, genre: GenreFenetre, cle: string | number): boolean {
  if (!estVivant(r)) return false;
  if (genre === "day") return dateDe(r) === String(cle);
  return dateDe(r) === null && semaineDe(r) === Number(cle);
}

/** Writes the window of a weekday or of a date, on the row that already holds that key when there is one. */
export async function poserFenetre(genre: GenreFenetre, cle: string | number, f: FenetreRevision): Promise<void> {
  const existante = localDB.getAllSync(TABLE).find((r) => aLaCle(r, genre, cle));
  await writeRow(TABLE, existante ? String(existante.id) : nouvelId(), {
    dow: genre === "dow" ? Number(cle) : null,
    day: genre === "day" ? String(cle) : null,
    start_min: f.start,
    end_min: f.end,
    closed: f.closed,
  });
}

/** Forgets every window of that key. */
export async function oublierFenetre(genre: GenreFenetre, cle: string | number): Promise<void> {
  for (const r of localDB.getAllSync(TABLE).filter((x) => aLaCle(x, genre, cle))) await removeRow(TABLE, String(r.id));
}
