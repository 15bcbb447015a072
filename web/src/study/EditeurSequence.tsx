// Choosing a J sequence: a list of the presets (settings) or a drop-down
// (a course's own), both with a free field for a sequence of one's own.
import { useEffect, useState, type KeyboardEvent } from "react";
import { traduire } from "../lib/i18n";
import { ecrireSequence, lireSequence, memesJours, SEQUENCES_J, sequenceParDefaut, type Sequence } from "../lib/study";
import { joursSansJ0 } from "./textesJ";

const presetDe = (v: readonly number[]) => SEQUENCES_J.find((s) => memesJours(s.jours, v)) ?? null;

export function EditeurSequence({
  valeur,
  onChoisir,
  avecDefaut = false,
  propre = true,
  menu = false,
}: {
  valeur: readonly number[];
  onChoisir: (s: Sequence | null) => void;
  avecDefaut?: boolean;
  propre?: boolean;
  menu?: boolean;
}) {
  const [libre, setLibre] = useState(() => propre && presetDe(valeur) === null);
  const [texte, setTexte] = useState(() => ecrireSequence(valeur));
  const cle = valeur.join(",");
  useEffect(() => {
    setTexte(ecrireSequence(valeur));
    if (propre && presetDe(valeur) === null) setLibre(true);
    // The value is compared by its days, not by identity.
  }, [cle, propre]);

  const appliquer = () => onChoisir(lireSequence(texte));
  const champ = libre && (
    <div className="seq-libre">
      <input
        type="text"
        value={texte}
        aria-label={traduire("Ma séquence")}
        placeholder="J0 J1 J3 J7 J15 J30"
        onChange={(e) => setTexte(e.target.value)}
        onKeyDown={(e: KeyboardEvent) => {
          if (e.key === "Enter") {
            e.preventDefault();
            appliquer();
          }
        }}
      />
      <button type="button" className="btn-inline" onClick={appliquer}>
        {traduire("Appliquer")}
      </button>
    </div>
  );

  if (menu) {
    const preset = presetDe(valeur);
    const choisie = libre ? "libre" : avecDefaut && !propre ? "defaut" : preset ? preset.id : "libre";
    return (
      <div className="seq-editeur seq-menu">
        <select
          aria-label={traduire("Séquence de ce cours")}
          value={choisie}
          onChange={(e) => {
            const v = e.target.value;
            if (v === "libre") setLibre(true);
            else if (v === "defaut") {
              setLibre(false);
              onChoisir(null);
            } else {
              setLibre(false);
              onChoisir([...SEQUENCES_J.find((s) => s.id === v)!.jours]);
            }
          }}
        >
          {avecDefaut && <option value="defaut">{traduire("Comme les autres ({jours})", { jours: joursSansJ0(sequenceParDefaut()) })}</option>}
          {SEQUENCES_J.map((s) => (
            <option key={s.id} value={s.id}>
              {`${s.nom} (${joursSansJ0(s.jours)})`}
            </option>
          ))}
          <option value="libre">{traduire("Personnalisée…")}</option>
        </select>
        {champ}
      </div>
    );
  }

  return (
    <div className="seq-editeur">
      <div className="seq-liste" role="radiogroup">
        {SEQUENCES_J.map((s) => {
          const on = !libre && memesJours(s.jours, valeur);
          return (
            <button
              key={s.id}
              type="button"
              role="radio"
              aria-checked={on}
              className={on ? "seq-choix on" : "seq-choix"}
              title={s.detail}
              onClick={() => {
                setLibre(false);
                onChoisir([...s.jours]);
              }}
            >
              <span className="seq-nom">{s.nom}</span>
              <span className="seq-jours">{joursSansJ0(s.jours)}</span>
            </button>
          );
        })}
        <button type="button" role="radio" aria-checked={libre} className={libre ? "seq-choix on" : "seq-choix"} onClick={() => setLibre(true)}>
          <span className="seq-nom">{traduire("Personnalisée")}</span>
          <span className="seq-jours">{libre ? "" : traduire("à toi de l'écrire")}</span>
        </button>
      </div>
      {champ}
    </div>
  );
}
