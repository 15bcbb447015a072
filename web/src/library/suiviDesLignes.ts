// The lines of a chapter card while one of them is dragged with the pointer:
// which of them the dragged one is over, from the card's place and the
// lines' fixed step, and where each line shifts meanwhile, told to that line
// alone. The lines are then not droppables of the drag library: it draws
// every one of its sortables again whenever the droppable under the pointer
// changes, which within a card is every line's step.
import { useCallback, useSyncExternalStore } from "react";
import { decalageAuPas, ligneAuPas } from "../lib/glisser";

export interface SuiviDesLignes {
  /** The chapter whose lines are followed (null: none). */
  readonly chapitre: string | null;
  /** The dragged line's document. */
  readonly actif: string | null;
  /**
   * Follows the drag of `actif` among `ordre` (its chapter's lines in order), the first line's top
   * lying `debutLignes` below the card's top.
   */
  commencer(chapitre: string, ordre: readonly string[], actif: string, debutLignes: number): void;
  /** The lines drawn, [debut, fin). */
  dessinees(debut: number, fin: number): void;
  /** The line nearest the height `y` (the dragged rectangle's centre), kept as the drop's target, the card's top being `hautCarte`. */
  viser(y: number, hautCarte: number): string | null;
  /** No line is the target (the dragged one is elsewhere). */
  quitter(): void;
  /** The line the dragged one was last over (null: none). */
  readonly cible: string | null;
  /** Shifts the lines to the target last found, telling only those whose shift changes. */
  ranger(): void;
  decalage(id: string): number;
  abonner(id: string, fn: () => void): () => void;
  /** Nothing followed any more. */
  remettre(): void;
}

export function creerSuiviDesLignes(pas: number, hauteur: number): SuiviDesLignes {
  const abonnes = new Map<string, () => void>();
  let chapitre: string | null = null;
  let ordre: readonly string[] = [];
  let index = new Map<string, number>();
  let actif = -1;
  let debutLignes = 0;
  let debut = 0;
  let fin = 0;
  let cible: number | null = null;
  let rangee: number | null = null;

  return {
    get chapitre() {
      return chapitre;
    },
    get actif() {
      return actif < 0 ? null : ordre[actif];
    },
    get cible() {
      return cible === null ? null : ordre[cible];
    },
    commencer(c, o, a, d) {
      chapitre = c;
      ordre = o;
      index = new Map(o.map((id, i) => [id, i]));
      actif = index.get(a) ?? -1;
      debutLignes = d;
      debut = 0;
      fin = o.length;
      cible = rangee = null;
    },
    dessinees(d, f) {
      debut = d;
      fin = f;
    },
    viser(y, hautCarte) {
      cible = ligneAuPas(y, hautCarte + debutLignes, pas, hauteur, debut, fin);
      return cible === null ? null : ordre[cible];
    },
    quitter() {
      cible = null;
    },
    ranger() {
      if (rangee === cible || actif < 0) return;
      const avant = rangee;
      rangee = cible;
      // only the lines between the dragged one and either target change
      const bornes = [actif, avant ?? actif, cible ?? actif];
      for (let i = Math.min(...bornes); i <= Math.max(...bornes); i++) {
        if (decalageAuPas(i, actif, avant, pas) !== decalageAuPas(i, actif, cible, pas)) abonnes.get(ordre[i])?.();
      }
    },
    decalage(id) {
      const i = index.get(id);
      return i === undefined ? 0 : decalageAuPas(i, actif, rangee, pas);
    },
    abonner(id, fn) {
      abonnes.set(id, fn);
      return () => {
        if (abonnes.get(id) === fn) abonnes.delete(id);
      };
    },
    remettre() {
      chapitre = null;
      ordre = [];
      index = new Map();
      actif = -1;
      cible = rangee = null;
    },
  };
}

/** The shift of one line: it is drawn again only when its own shift changes. */
export function useDecalageDeLigne(s: SuiviDesLignes, id: string): number {
  const abonner = useCallback((fn: () => void) => s.abonner(id, fn), [s, id]);
  return useSyncExternalStore(abonner, () => s.decalage(id));
}
