// The size of a drawn batch: a few proposed sizes, or a number typed in
// (rounded and kept within 1..500 as it is typed).
import { useState } from "react";
import { traduire } from "../lib/i18n";
import { tailleSaisie } from "../lib/study";

export interface ChoixTailleProps {
  libelle: string;
  libelleChamp: string;
  tailles: readonly number[];
  taille: number;
  onTaille: (taille: number) => void;
}

export function ChoixTaille({ libelle, libelleChamp, tailles, taille, onTaille }: ChoixTailleProps) {
  const [saisie, setSaisie] = useState<string | null>(null);
  return (
    <>
      <span className="label">{libelle}</span>
      <div className="partiels-seg">
        {tailles.map((t) => (
          <button
            key={t}
            type="button"
            className={t === taille ? "on" : undefined}
            aria-pressed={t === taille}
            onClick={() => {
              onTaille(t);
              setSaisie(null);
            }}
          >
            {t}
          </button>
        ))}
      </div>
      <span className="muted">{traduire("ou")}</span>
      <input
        className="pt-taille"
        type="number"
        min={1}
        max={500}
        aria-label={libelleChamp}
        value={saisie ?? String(taille)}
        onChange={(e) => {
          setSaisie(e.target.value);
          onTaille(tailleSaisie(e.target.value));
        }}
        onBlur={() => setSaisie(null)}
      />
    </>
  );
}
