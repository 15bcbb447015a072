// Self-tests: a random batch of cards from chosen decks, each answered
// "known" or "not known", and a mark out of 20 at the end. A self-test never
// touches the schedule: it reads cards, notes and decks and writes only its
// own `autotests` row.
import { estVivant, localDB, localDelete, nouvelId, notifierChangement, writeRow, type Row } from "../localdb";

export const TABLE_AUTOTESTS = "autotests";
export const TAILLE_SEANCE_DEFAUT = 50;
export const TAILLES_PROPOSEES = [20, 40, 60, 100] as const;
export const TAILLE_INITIALE = 40;

export interface ElementAutotest {
  cardId: string;
  noteId: string;
  noteType: string;
  templateIndex: number;
  fields: Record<string, unknown>;
  badge?: string;
  badgeCouleur?: string | null;
}

export interface PaquetAutotest {
  id: string;
  nom: string;
}

export interface ResultatAutotest {
  id: string;
  paquets: PaquetAutotest[];
  total: number;
  justes: number;
  debut: string;
  fin: string;
  dureeMs: number | null;
}

const texte = (v: unknown): string => (typeof v === "string" ? v : "");
const nombre = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const objet = (v: unknown): Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

/** A batch drawn at random (Fisher–Yates over the candidates in store order); suspended cards never come. */
export function tirerAutotest(deckIds: readonly string[], taille: number, aleatoire: () => number = Math.random): ElementAutotest[] {
  const choisis = new Set(deckIds.filter((id) => id !== ""));
  if (choisis.size === 0) return [];
  const decks = new Map<string, Row>();
  for (const d of localDB.getAllSync("decks")) if (estVivant(d) && choisis.has(String(d.id))) decks.set(String(d.id), d);
  const notes = new Map<string, Row>();
  for (const n of localDB.getAllSync("notes")) if (estVivant(n) && decks.has(texte(n.deck_id))) notes.set(String(n.id), n);
  const candidats: ElementAutotest[] = [];
  for (const c of localDB.getAllSync("cards")) {
    if (!estVivant(c) || c.suspended === true || c.suspended === 1) continue;
    const note = notes.get(texte(c.note_id));
    if (!note) continue;
    const deck = decks.get(texte(note.deck_id))!;
    const e: ElementAutotest = {
      cardId: String(c.id),
      noteId: String(note.id),
      noteType: texte(note.type),
      templateIndex: nombre(c.template_index) ?? 0,
      fields: objet(note.fields),
    };
    const badge = texte(deck.badge).trim();
    if (badge !== "") {
      e.badge = badge;
      e.badgeCouleur = typeof deck.badge_couleur === "string" && deck.badge_couleur !== "" ? deck.badge_couleur : null;
    }
    candidats.push(e);
  }
  for (let i = candidats.length - 1; i >= 1; i--) {
    const j = Math.min(i, Math.floor(aleatoire() * (i + 1)));
    [candidats[i], candidats[j]] = [candidats[j], candidats[i]];
  }
  return candidats.slice(0, Math.max(1, taille));
}

export type MentionAutotest = "séance vide" | "excellent" | "solide" | "correct" | "juste la moyenne" | "à reprendre";

/** The mark out of 20 (one decimal), the percentage and the mention, halves rounded up. */
export function noteAutotest(justes: number, total: number): { sur20: number; pourcent: number; mention: MentionAutotest } {
  if (!(total > 0)) return { sur20: 0, pourcent: 0, mention: "séance vide" };
  // Multiplied before divided: 13 out of 20 is exactly 130 tenths.
  const sur20 = Math.round((justes * 200) / total) / 10;
  const pourcent = Math.round((justes * 100) / total);
  const mention: MentionAutotest =
    pourcent >= 90 ? "excellent" : pourcent >= 75 ? "solide" : pourcent >= 60 ? "correct" : pourcent >= 50 ? "juste la moyenne" : "à reprendre";
  return { sur20, pourcent, mention };
}

/** Writes the one row of a finished self-test; a same-millisecond finish has no duration. */
export async function enregistrerAutotest(
  paquets: readonly PaquetAutotest[],
  total: number,
  justes: number,
  debut: Date,
  fin: Date,
): Promise<string> {
  const id = nouvelId();
  const duree = Math.max(0, fin.getTime() - debut.getTime());
  await writeRow(TABLE_AUTOTESTS, id, {
    decks: paquets.map((p) => ({ id: p.id, nom: p.nom })),
    started_at: debut.toISOString(),
    finished_at: fin.toISOString(),
    total,
    justes,
    duration_ms: duree === 0 ? null : duree,
  });
  notifierChangement();
  return id;
}

function resultatDe(r: Row): ResultatAutotest {
  const cree = texte(r.created_at);
  const paquets = Array.isArray(r.decks)
    ? r.decks.map((p) => objet(p)).map((p) => ({ id: texte(p.id), nom: texte(p.nom) }))
    : [];
  return {
    id: String(r.id),
    paquets,
    total: nombre(r.total) ?? 0,
    justes: nombre(r.justes) ?? 0,
    debut: texte(r.started_at) || cree,
    fin: texte(r.finished_at) || cree,
    dureeMs: nombre(r.duration_ms),
  };
}

/** Most recently finished first. */
export function listerAutotests(): ResultatAutotest[] {
  return localDB
    .getAllSync(TABLE_AUTOTESTS)
    .filter(estVivant)
    .map(resultatDe)
    .sort((a, b) => (a.fin < b.fin ? 1 : a.fin > b.fin ? -1 : 0));
}

export async function oublierAutotest(id: string): Promise<void> {
  await localDelete(TABLE_AUTOTESTS, id);
}

/** The session's parameters from its address: deck ids, and a size that is 50 when missing, 0 or not a number, at least 1. */
export function parametresSeance(recherche: URLSearchParams): { decks: string[]; taille: number } {
  const decks = (recherche.get("decks") ?? "")
    .split(",")
    .map((s) => s.trim())
    .filter((s) => s !== "");
  const brut = recherche.get("size");
  const n = brut === null || brut.trim() === "" ? Number.NaN : Number(brut);
  const taille = !Number.isFinite(n) || n === 0 ? TAILLE_SEANCE_DEFAUT : Math.max(1, Math.floor(n));
  return { decks, taille };
}

// ---- the session ----

export type EtatAutotest =
  | { phase: "tirage" }
  | { phase: "vide" }
  | { phase: "question"; lot: ElementAutotest[]; index: number; justes: number; revele: boolean; debut: number }
  | { phase: "fin"; lot: ElementAutotest[]; justes: number; debut: number; fin: number };

export type ActionAutotest =
  | { type: "tirer" }
  | { type: "pret"; lot: ElementAutotest[]; maintenant: number }
  | { type: "reveler" }
  | { type: "repondre"; su: boolean; maintenant: number };

export const AUTOTEST_TIRAGE: EtatAutotest = { phase: "tirage" };

export function autotestReducer(e: EtatAutotest, a: ActionAutotest): EtatAutotest {
  switch (a.type) {
    case "tirer":
      return AUTOTEST_TIRAGE;
    case "pret":
      if (e.phase !== "tirage") return e;
      return a.lot.length === 0 ? { phase: "vide" } : { phase: "question", lot: a.lot, index: 0, justes: 0, revele: false, debut: a.maintenant };
    case "reveler":
      return e.phase === "question" && !e.revele ? { ...e, revele: true } : e;
    case "repondre": {
      if (e.phase !== "question" || !e.revele) return e;
      const justes = e.justes + (a.su ? 1 : 0);
      if (e.index + 1 >= e.lot.length) return { phase: "fin", lot: e.lot, justes, debut: e.debut, fin: a.maintenant };
      return { ...e, index: e.index + 1, justes, revele: false };
    }
  }
}
