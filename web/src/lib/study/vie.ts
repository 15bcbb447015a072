// The life of a card (its last reviews and the gaps between them) and the
// short text that stands for a note in lists.
import { traduire } from "../i18n";
import type { Ligne } from "./reglages";
import { joursLocauxEntre, lireInstant } from "../jours";

export interface Passage {
  /** Review time, "#" and the review's position among all the card's reviews. */
  cle: string;
  /** Review time as stored. */
  le: string;
  /** Rating given, 0 when not a number. */
  note: number;
  /** Local calendar days since the review before it; null for the very first. */
  ecartJours: number | null;
}

export interface VieDeCarte {
  passages: Passage[];
  coupes: number;
  prochainJours: number | null;
  total: number;
}

export function lifeOfCard(
  reviews: readonly Ligne[],
  due: unknown,
  today: Date | number = new Date(),
  garder = 8,
): VieDeCarte {
  const lues: { le: string; t: number; note: number }[] = [];
  for (const r of reviews) {
    const le = r.reviewed_at;
    if (typeof le !== "string") continue;
    const t = lireInstant(le);
    if (t === null) continue;
    const n = r.rating;
    lues.push({ le, t, note: typeof n === "number" && Number.isFinite(n) ? n : 0 });
  }
  lues.sort((a, b) => a.t - b.t);
  const n = Math.max(0, Math.floor(garder));
  const debut = Math.max(0, lues.length - n);
  const passages: Passage[] = [];
  for (let i = debut; i < lues.length; i++) {
    const r = lues[i];
    passages.push({
      cle: `${r.le}#${i}`,
      le: r.le,
      note: r.note,
      ecartJours: i === 0 ? null : Math.max(0, joursLocauxEntre(lues[i - 1].t, r.t)),
    });
  }
  const echeance = lireInstant(due);
  return {
    passages,
    coupes: debut,
    prochainJours: echeance === null ? null : joursLocauxEntre(today, echeance),
    total: lues.length,
  };
}

const BALISE = /<[^>]*>/g;
const TROU = /\{\{c\d+::([\s\S]*?)(?:::[\s\S]*?)?\}\}/g;

/** Plain text of an HTML note field, cloze markers replaced by their answers. */
export function texteBrut(v: unknown): string {
  if (typeof v !== "string") return "";
  return v
    .replace(BALISE, " ")
    .replace(TROU, "$1")
    .replace(/&nbsp;/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

export function apercuDeNote(note: Ligne | null | undefined): string {
  const fields = note && typeof note.fields === "object" && note.fields !== null ? (note.fields as Ligne) : {};
  for (const champ of ["front", "text", "latex", "back"]) {
    const t = texteBrut(fields[champ]);
    if (t !== "") return t.slice(0, 140);
  }
  return traduire("(carte sans texte)");
}
