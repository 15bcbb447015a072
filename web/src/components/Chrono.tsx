// The reading chronometer of the open document: it counts while the window
// is shown and the user has not paused it, and floats at the bottom left.
import { Eye, EyeOff, Pause, Play, Timer } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { traduire } from "../lib/i18n";
import { formatChrono } from "../lib/study";
import { ecrireStockage, lireStockage } from "../lib/stockage";

export const CLE_CHRONO_VISIBLE = "tressin.chronoVisible";

export interface Chrono {
  secondes: number;
  minutes: number;
  enPause: boolean;
  basculerPause: () => void;
  visible: boolean;
  masquerOuMontrer: () => void;
  remettreAZero: () => void;
}

function lireVisible(): boolean {
  try {
    return lireStockage(CLE_CHRONO_VISIBLE) !== "non";
  } catch {
    return true;
  }
}

export function useChrono(documentId: string): Chrono {
  const compte = useRef(0);
  const debut = useRef<number | null>(Date.now());
  const pause = useRef(false);
  const cache = useRef(typeof document !== "undefined" && document.visibilityState === "hidden");
  const [secondes, setSecondes] = useState(0);
  const [enPause, setEnPause] = useState(false);
  const [visible, setVisible] = useState(lireVisible);

  const rafraichir = useCallback(() => {
    const t = compte.current + (debut.current === null ? 0 : Date.now() - debut.current);
    setSecondes(Math.floor(t / 1000));
  }, []);
  const finirTroncon = () => {
    if (debut.current !== null) compte.current += Date.now() - debut.current;
    debut.current = null;
  };
  const commencerTroncon = () => {
    if (debut.current === null && !pause.current && !cache.current) debut.current = Date.now();
  };

  useEffect(() => {
    compte.current = 0;
    pause.current = false;
    setEnPause(false);
    debut.current = null;
    commencerTroncon();
    setSecondes(0);
    const tic = setInterval(rafraichir, 1000);
    const surVisibilite = () => {
      cache.current = document.visibilityState === "hidden";
      if (cache.current) finirTroncon();
      else commencerTroncon();
      rafraichir();
    };
    document.addEventListener("visibilitychange", surVisibilite);
    return () => {
      clearInterval(tic);
      document.removeEventListener("visibilitychange", surVisibilite);
    };
  }, [documentId, rafraichir]);

  const basculerPause = useCallback(() => {
    pause.current = !pause.current;
    if (pause.current) finirTroncon();
    else commencerTroncon();
    setEnPause(pause.current);
    rafraichir();
  }, [rafraichir]);

  const remettreAZero = useCallback(() => {
    compte.current = 0;
    debut.current = null;
    commencerTroncon();
    setSecondes(0);
  }, []);

  const masquerOuMontrer = useCallback(() => {
    setVisible((v) => {
      try {
        ecrireStockage(CLE_CHRONO_VISIBLE, v ? "non" : "oui");
      } catch {
        // The display still changes; only its memory is lost.
      }
      return !v;
    });
  }, []);

  return { secondes, minutes: Math.floor(secondes / 60), enPause, basculerPause, visible, masquerOuMontrer, remettreAZero };
}

export function ChronoAffichage({ chrono }: { chrono: Chrono }) {
  const [ouvertUnInstant, setOuvertUnInstant] = useState(false);
  const replie = !chrono.visible;
  const classes = ["at-chrono", replie && "replie", replie && ouvertUnInstant && "deplie", chrono.enPause && "enpause"].filter(Boolean).join(" ");
  const titre = chrono.enPause
    ? traduire("Chrono en pause. Il reprendra là où il s'est arrêté.")
    : traduire("Temps passé sur ce poly. Il sera enregistré avec le prochain passage déclaré.");
  return (
    <div className={classes} title={titre}>
      <button
        type="button"
        className="at-chrono-etat"
        title={replie ? traduire("Montrer le chrono") : traduire("Réduire le chrono à son icône")}
        aria-label={replie ? traduire("Montrer le chrono") : traduire("Réduire le chrono")}
        aria-expanded={!replie || ouvertUnInstant}
        onClick={() => (replie ? setOuvertUnInstant((o) => !o) : chrono.masquerOuMontrer())}
      >
        {chrono.enPause ? <Pause size={14} aria-hidden /> : <Timer size={14} aria-hidden />}
      </button>
      <div className="at-chrono-tiroir">
        <span className="at-chrono-temps">{formatChrono(chrono.secondes)}</span>
        <button
          type="button"
          className="icon-btn"
          title={chrono.enPause ? traduire("Reprendre le chrono") : traduire("Mettre le chrono en pause")}
          aria-label={chrono.enPause ? traduire("Reprendre le chrono") : traduire("Mettre le chrono en pause")}
          onClick={chrono.basculerPause}
        >
          {chrono.enPause ? <Play size={13} aria-hidden /> : <Pause size={13} aria-hidden />}
        </button>
        <button
          type="button"
          className="icon-btn"
          title={replie ? traduire("Garder le chrono ouvert") : traduire("Réduire le chrono à son icône (il continue de compter)")}
          aria-label={replie ? traduire("Garder le chrono ouvert") : traduire("Réduire le chrono")}
          onClick={() => {
            setOuvertUnInstant(false);
            chrono.masquerOuMontrer();
          }}
        >
          {replie ? <Eye size={13} aria-hidden /> : <EyeOff size={13} aria-hidden />}
        </button>
      </div>
    </div>
  );
}
