// The deck batch of a mixed review: decks holding cards grouped by subject
// in the course tree's order, and the session size typed by the user.
import { couleurMatiere } from "../library/matieres";
import type { DeckSummary, Tree } from "../localdb/lecture";

export interface GroupePaquets {
  /** The subject's id; null for "Sans matière". */
  id: string | null;
  /** "{subject} · {year} {semester}"; empty for "Sans matière", which the view names. */
  nom: string;
  couleur: string;
  decks: DeckSummary[];
}

export const COULEUR_SANS_MATIERE = "var(--neutral-line)";

/** The ids of the decks that hold cards, in list order. */
export function idsDecksAvecCartes(decks: readonly DeckSummary[]): string[] {
  return decks.filter((d) => d.total > 0).map((d) => d.id);
}

/**
 * The groups of the picker: one per subject of the tree that holds a shown
 * deck, in tree order, then "Sans matière" for the shown decks whose subject
 * is not in the tree. A deck is shown when it holds cards.
 */
export function groupesDePaquets(decks: readonly DeckSummary[], tree: Tree | null | undefined): GroupePaquets[] {
  const matieres = new Map<string, GroupePaquets>();
  const ordre: GroupePaquets[] = [];
  const sujetDuChapitre = new Map<string, string>();
  for (const annee of tree?.years ?? []) {
    for (const semestre of annee.semesters ?? []) {
      (semestre.subjects ?? []).forEach((m, i) => {
        const g: GroupePaquets = {
          id: m.id,
          nom: `${m.name} · ${annee.label} ${semestre.label}`,
          couleur: couleurMatiere(m.color, i),
          decks: [],
        };
        if (!matieres.has(m.id)) {
          matieres.set(m.id, g);
          ordre.push(g);
        }
        for (const c of m.chapters ?? []) sujetDuChapitre.set(c.id, m.id);
      });
    }
  }
  const sans: GroupePaquets = { id: null, nom: "", couleur: COULEUR_SANS_MATIERE, decks: [] };
  for (const d of decks) {
    if (!(d.total > 0)) continue;
    const sujet = d.subjectId ?? (d.chapterId !== null ? sujetDuChapitre.get(d.chapterId) : undefined);
    (sujet !== undefined ? (matieres.get(sujet) ?? sans) : sans).decks.push(d);
  }
  const groupes = ordre.filter((g) => g.decks.length > 0);
  if (sans.decks.length > 0) groupes.push(sans);
  return groupes;
}

/** What the size field gives: rounded, 1 for an empty field, 0 or no number, held in 1..500. */
export function tailleSaisie(texte: string): number {
  const n = texte.trim() === "" ? NaN : Number(texte);
  if (!Number.isFinite(n) || n === 0) return 1;
  return Math.min(500, Math.max(1, Math.round(n)));
}

/** The address of the mixed session over the chosen decks, in deck-list order. */
export function adresseMix(decks: readonly DeckSummary[], choisis: ReadonlySet<string>, taille: number): string {
  const ids = decks.filter((d) => choisis.has(d.id)).map((d) => d.id);
  return `/flashcards/mix?decks=${ids.map(encodeURIComponent).join(",")}&size=${Math.round(taille)}`;
}
