// The Decks page's rules that need no screen: which decks a list choice and
// a filter keep, whether grouping by subject is possible, and a reorder
// within one section put back into the whole deck order.
import type { DeckSummary } from "../localdb/lecture";
import { normaliserFiltre } from "../sections";

export type ChoixListe =
  | { genre: "tous" }
  | { genre: "dues" }
  | { genre: "echeance" }
  | { genre: "matiere"; id: string }
  | { genre: "sans" };

/** The deck's subject when the tree knows it, else null. */
export const matiereConnue = (d: DeckSummary, matieres: ReadonlySet<string>): string | null =>
  d.subjectId !== null && matieres.has(d.subjectId) ? d.subjectId : null;

export function decksVisibles(
  decks: readonly DeckSummary[],
  choix: ChoixListe,
  filtre: string,
  matieres: ReadonlySet<string>,
  echeances: Readonly<Record<string, string>>,
): DeckSummary[] {
  const plie = normaliserFiltre(filtre).trim();
  return decks.filter((d) => {
    if (plie !== "" && !normaliserFiltre(d.name).includes(plie)) return false;
    switch (choix.genre) {
      case "dues":
        return d.due > 0;
      case "echeance":
        return Object.hasOwn(echeances, d.id);
      case "matiere":
        return d.subjectId === choix.id;
      case "sans":
        return matiereConnue(d, matieres) === null;
      default:
        return true;
    }
  });
}

/** Grouping is offered when all decks, grouped by subject, fill more than one section. */
export function groupementPossible(decks: readonly DeckSummary[], matieres: ReadonlySet<string>): boolean {
  return new Set(decks.map((d) => matiereConnue(d, matieres) ?? "")).size > 1;
}

/**
 * The whole deck order after `glisse` is dropped on `cible` of the same
 * section: the section's decks, reordered, take back the places its decks
 * held in the whole list; the other decks do not move.
 */
export function reordonnerDansSection(
  tous: readonly string[],
  section: readonly string[],
  glisse: string,
  cible: string,
): string[] {
  const de = section.indexOf(glisse);
  const vers = section.indexOf(cible);
  if (de < 0 || vers < 0 || de === vers) return [...tous];
  const nouvelle = [...section];
  nouvelle.splice(de, 1);
  nouvelle.splice(vers, 0, glisse);
  const dans = new Set(section);
  let k = 0;
  return tous.map((id) => (dans.has(id) ? nouvelle[k++] : id));
}

/** "pour le JJ/MM" from a year-month-day date; null when it cannot be read. */
export function jourMoisDe(date: string): { jour: string; mois: string } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return m ? { jour: m[3], mois: m[2] } : null;
}
