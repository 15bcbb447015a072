// The text-size control of the QCM screens and its keys (Ctrl or Cmd with
// "+", "=", "-", "0"), shared by the session and the graded paper.
import { useCallback, useEffect, useState } from "react";
import { Minus, Plus } from "lucide-react";
import { traduire } from "../lib/i18n";
import { TAILLE_MAX, TAILLE_MIN, ecrireTaille, lireTaille, pasDeTouche, tailleApres } from "../lib/qcm/taille";
import { estApple, modLabel } from "../settings/raccourcis";

const APPLE = estApple(globalThis.navigator);

/** The factor and the action that changes it by one step (0 resets), kept and listened for while shown. */
export function useTailleQcm(): [number, (pas: -1 | 0 | 1) => void] {
  const [taille, setTaille] = useState(lireTaille);
  const changer = useCallback((pas: -1 | 0 | 1) => {
    setTaille((t) => {
      const n = tailleApres(t, pas);
      ecrireTaille(n);
      return n;
    });
  }, []);
  useEffect(() => {
    const surTouche = (e: KeyboardEvent) => {
      const pas = pasDeTouche(e, APPLE);
      if (pas === null) return;
      e.preventDefault();
      changer(pas);
    };
    window.addEventListener("keydown", surTouche);
    return () => window.removeEventListener("keydown", surTouche);
  }, [changer]);
  return [taille, changer];
}

export function TailleTexte({ taille, changer }: { taille: number; changer: (pas: -1 | 0 | 1) => void }) {
  return (
    <div className="qcm-taille" role="group" aria-label={traduire("Taille du texte")}>
      <button
        type="button"
        className="icon-btn"
        title={traduire("Rapetisser ({touche})", { touche: modLabel("-") })}
        aria-label={traduire("Rapetisser ({touche})", { touche: modLabel("-") })}
        disabled={taille <= TAILLE_MIN}
        onClick={() => changer(-1)}
      >
        <Minus size={14} aria-hidden />
      </button>
      <button
        type="button"
        className="icon-btn qcm-taille-valeur"
        title={traduire("Taille par défaut ({touche})", { touche: modLabel("0") })}
        onClick={() => changer(0)}
      >
        {Math.round(taille * 100)} %
      </button>
      <button
        type="button"
        className="icon-btn"
        title={traduire("Agrandir ({touche})", { touche: modLabel("+") })}
        aria-label={traduire("Agrandir ({touche})", { touche: modLabel("+") })}
        disabled={taille >= TAILLE_MAX}
        onClick={() => changer(1)}
      >
        <Plus size={14} aria-hidden />
      </button>
    </div>
  );
}
