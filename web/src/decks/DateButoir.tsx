// The date by which a deck must be known: set, moved or removed, with the
// report of how its cards were brought before it.
import { useState } from "react";
import { Loader2, X } from "lucide-react";
import { traduire } from "../lib/i18n";
import { echeancesDesDecks, poserEcheanceDeck, ramenerAvantEcheance, retirerEcheanceDeck } from "../lib/study/echeances";
import { jourLocal } from "../lib/jours";
import { lignesDuRapport } from "../lib/decks/difficiles";

export function DateButoir({ deckId, onChange }: { deckId: string; onChange: () => void }) {
  const [actuelle, setActuelle] = useState<string | null>(() => echeancesDesDecks()[deckId] ?? null);
  const [saisie, setSaisie] = useState("");
  const [occupe, setOccupe] = useState(false);
  const [lignes, setLignes] = useState<string[]>([]);

  const agir = async (action: () => Promise<void>) => {
    if (occupe) return;
    setOccupe(true);
    try {
      await action();
    } finally {
      setOccupe(false);
    }
  };

  const poser = () =>
    agir(async () => {
      const date = saisie;
      await poserEcheanceDeck(deckId, date);
      const rapport = await ramenerAvantEcheance([deckId], date);
      setActuelle(date);
      setSaisie("");
      setLignes(lignesDuRapport(rapport, date));
      onChange();
    });

  const retirer = () =>
    agir(async () => {
      await retirerEcheanceDeck(deckId);
      setActuelle(null);
      setSaisie("");
      setLignes([traduire("Date retirée. Les cartes déjà avancées restent où elles sont — le moteur reprend son rythme à partir de là.")]);
      onChange();
    });

  return (
    <div className="deck-butoir-panneau">
      <p className="small">
        {traduire(
          "Les cartes qui reviendraient après cette date sont ramenées avant, et étalées sur les jours qui restent. Ta mémorisation n'est pas touchée, seules les dates bougent.",
        )}
      </p>
      <div className="deck-butoir-ligne">
        <input
          type="date"
          value={saisie}
          min={jourLocal()}
          aria-label={traduire("À savoir pour le…")}
          onChange={(e) => setSaisie(e.target.value)}
        />
        <button type="button" className="btn-add" disabled={saisie === "" || occupe} onClick={() => void poser()}>
          {occupe && <Loader2 size={13} className="spin" aria-hidden />}
          {actuelle ? traduire("Déplacer") : traduire("Poser la date")}
        </button>
        {actuelle && (
          <button type="button" className="icon-btn" disabled={occupe} title={traduire("Retirer la date")} aria-label={traduire("Retirer la date")} onClick={() => void retirer()}>
            <X size={14} aria-hidden />
          </button>
        )}
      </div>
      {actuelle && <p className="small deck-butoir-actuelle">{actuelle}</p>}
      {lignes.map((l) => (
        <p key={l} className="small deck-butoir-rapport">
          {l}
        </p>
      ))}
    </div>
  );
}
