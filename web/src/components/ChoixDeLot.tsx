// The choice of a batch drawn over several decks, as the exam-term session
// and the self-test offer it: select all or none, the decks grouped by
// subject, the batch's size and the button that starts it.
import type { ReactNode } from "react";
import type { DeckSummary, Tree } from "../lib/localdb/lecture";
import { traduire } from "../lib/i18n";
import { idsDecksAvecCartes } from "../lib/study";
import { ChoixLotPaquets } from "../study/ChoixLotPaquets";
import { ChoixTaille, type ChoixTailleProps } from "../study/ChoixTaille";

/** "Tout sélectionner" and "Tout désélectionner", for the screen to place. */
export function ToutOuRien({ decks, onChanger }: { decks: DeckSummary[]; onChanger: (choisis: Set<string>) => void }) {
  return (
    <>
      <button type="button" className="btn-ghost" onClick={() => onChanger(new Set(idsDecksAvecCartes(decks)))}>
        {traduire("Tout sélectionner")}
      </button>
      <button type="button" className="btn-ghost" onClick={() => onChanger(new Set())}>
        {traduire("Tout désélectionner")}
      </button>
    </>
  );
}

export interface ChoixDeLotProps {
  decks: DeckSummary[];
  tree: Tree | null | undefined;
  choisis: ReadonlySet<string>;
  onChanger: (choisis: Set<string>) => void;
  taille: ChoixTailleProps;
  onLancer: () => void;
  /** What the start button says. */
  children: ReactNode;
}

export function ChoixDeLot({ decks, tree, choisis, onChanger, taille, onLancer, children }: ChoixDeLotProps) {
  const aucun = !decks.some((d) => choisis.has(d.id));
  return (
    <>
      <ChoixLotPaquets decks={decks} tree={tree} choisis={choisis} onChanger={onChanger} />
      <div className="pt-barre">
        <ChoixTaille {...taille} />
        <button type="button" className="btn-add pt-lancer" disabled={aucun} onClick={onLancer}>
          {children}
        </button>
      </div>
    </>
  );
}
