// The difficult cards: the cards forgotten many times, each with its recent
// passages as a chain of beads, to rewrite, set aside or start again.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { X } from "lucide-react";
import { pluriel, traduire, traduireEnNoeuds } from "../lib/i18n";
import { useEchap } from "../shell/echap";
import { Chaine } from "../components/Chaine";
import { cartesMaudites, repartirDeZero, type CarteMaudite } from "../lib/study/retard";
import { suspendCardLocal } from "../lib/study/moteur";
import type { VieDeCarte } from "../lib/study/vie";
import { maillonsDePassages } from "../lib/decks/difficiles";

export function ChainePassages({ vie, enPause }: { vie: VieDeCarte; enPause: boolean }) {
  if (vie.passages.length === 0) return null;
  return <Chaine maillons={maillonsDePassages(vie, enPause)} taille="s" echelle="fixe" label={traduire("Les passages de cette carte, dans l'ordre")} />;
}

export function CartesDifficiles({ onClose, onChange }: { onClose: () => void; onChange: () => void }) {
  const navigate = useNavigate();
  const [cartes, setCartes] = useState<CarteMaudite[] | null>(null);
  useEchap(onClose);

  const lire = async () => {
    try {
      setCartes(await cartesMaudites());
    } catch {
      setCartes([]);
    }
  };
  useEffect(() => {
    void lire();
  }, []);

  const agir = async (action: () => Promise<unknown>) => {
    try {
      await action();
    } catch {
      // A card gone meanwhile changes nothing; the list is read again below.
    }
    await lire();
    onChange();
  };

  return (
    <div
      className="modal-back"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="modal deck-difficiles" role="dialog" aria-modal="true" aria-label={traduire("Cartes difficiles")}>
        <div className="deck-difficiles-tete">
          <h2>
            {traduire("Cartes difficiles")}
            {cartes && <span className="muted"> {cartes.length}</span>}
          </h2>
          <button type="button" className="icon-btn" aria-label={traduire("Fermer")} title={traduire("Fermer")} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <p className="small">
          {traduireEnNoeuds(
            "Ces cartes ont été oubliées un grand nombre de fois. Le bon geste est presque toujours de les {reecrire} — plus courtes, une idée à la fois — pas de les répéter une fois de plus.",
            { reecrire: <b key="r">{traduire("réécrire")}</b> },
          )}
        </p>
        <p className="small">
          {traduireEnNoeuds(
            "Chaque perle est un passage — {rouge} quand la carte a été oubliée, {verte} quand elle a été retrouvée — et la longueur du lien, le temps écoulé. La perle en creux, à droite, est son prochain retour.",
            {
              rouge: (
                <b key="r" className="ton-faible">
                  {traduire("rouge")}
                </b>
              ),
              verte: (
                <b key="v" className="ton-bon">
                  {traduire("verte")}
                </b>
              ),
            },
          )}
        </p>
        {cartes === null ? (
          <p className="muted">{traduire("Chargement…")}</p>
        ) : cartes.length === 0 ? (
          <p className="deck-vide">{traduire("Aucune carte difficile. Rien à réparer aujourd'hui.")}</p>
        ) : (
          <ul className="deck-difficiles-liste">
            {cartes.map((c) => (
              <li key={c.cardId} className="deck-difficile">
                <div className="deck-difficile-texte">
                  <span className="deck-apercu">{c.apercu}</span>
                  <span className="small muted">
                    {c.deckNom} · {pluriel(c.oublis, "{n} oubli", "{n} oublis")}
                  </span>
                  {c.enPause && <span className="vgn-tag">{traduire("de côté")}</span>}
                </div>
                <ChainePassages vie={c.vie} enPause={c.enPause} />
                <div className="deck-difficile-actions">
                  <button
                    type="button"
                    className="btn-inline"
                    onClick={() => {
                      onClose();
                      navigate(`/flashcards/studio?edit=${encodeURIComponent(c.noteId)}`);
                    }}
                  >
                    {traduire("Réécrire")}
                  </button>
                  <button
                    type="button"
                    className="btn-inline"
                    title={c.enPause ? traduire("Remettre en circulation") : traduire("Mettre de côté")}
                    onClick={() => void agir(() => suspendCardLocal(c.cardId, !c.enPause))}
                  >
                    {c.enPause ? traduire("Reprendre") : traduire("De côté")}
                  </button>
                  <button
                    type="button"
                    className="btn-inline"
                    title={traduire("Effacer sa progression : la carte redevient neuve")}
                    onClick={() => void agir(() => repartirDeZero(c.cardId))}
                  >
                    {traduire("Repartir de zéro")}
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
        <div className="deck-difficiles-pied">
          <button type="button" className="btn-add" onClick={onClose}>
            {traduire("Fermer")}
          </button>
        </div>
      </div>
    </div>
  );
}
