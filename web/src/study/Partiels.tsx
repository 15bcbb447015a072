// The exam-term page: several decks mixed into one session of random cards,
// whatever their due dates, the way an exam term mixes subjects.
import { useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import { ArrowLeft, Shuffle } from "lucide-react";
import { requeteEnCache } from "../shell/requetes";
import { api } from "../lib/api";
import { pluriel, traduire } from "../lib/i18n";
import { adresseMix } from "../lib/study";
import { ChoixDeLot, ToutOuRien } from "../components/ChoixDeLot";

const TAILLES = [100, 200, 300, 400] as const;

export function Partiels() {
  const naviguer = useNavigate();
  const decks = requeteEnCache("decks", () => api.listDecks()).valeur?.decks ?? [];
  const tree = requeteEnCache("tree", () => api.tree()).valeur;
  const [choisis, setChoisis] = useState<ReadonlySet<string>>(() => new Set());
  const [taille, setTaille] = useState(300);

  const pris = decks.filter((d) => choisis.has(d.id));
  const total = pris.reduce((n, d) => n + d.total, 0);
  const n = Math.min(taille, total);

  return (
    <div className="content pt-page">
      <Link className="backlink" to="/flashcards">
        <ArrowLeft size={15} aria-hidden /> {traduire("Retour aux flashcards")}
      </Link>
      <div className="screenhead">
        <div>
          <h1>{traduire("Réviser partiels")}</h1>
          <p className="screenhead-sub">
            {traduire("Plusieurs decks mélangés en une session unique, sans échéance — comme le jour du partiel.")}
          </p>
        </div>
        <div className="screenhead-actions">
          <ToutOuRien decks={decks} onChanger={setChoisis} />
        </div>
      </div>
      <ChoixDeLot
        decks={decks}
        tree={tree}
        choisis={choisis}
        onChanger={setChoisis}
        taille={{ libelle: traduire("Taille de la session"), libelleChamp: traduire("Taille personnalisée"), tailles: TAILLES, taille, onTaille: setTaille }}
        onLancer={() => naviguer(adresseMix(decks, choisis, taille))}
      >
        <span className="pt-lancer-titre">
          <Shuffle size={15} aria-hidden /> {pluriel(n, "Mélanger {n} carte", "Mélanger {n} cartes", { n })}
        </span>
        {pris.length > 0 && (
          <span className="pt-lancer-sous">
            {pluriel(pris.length, "{n} deck · {total} au total", "{n} decks · {total} au total", { n: pris.length, total })}
          </span>
        )}
      </ChoixDeLot>
    </div>
  );
}
