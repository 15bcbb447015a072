// The application's one settings dialog and the button that opens it. Every
// control saves at once: there is no save or cancel step.
import { lazy, Suspense, useEffect, useState } from "react";
import { Settings } from "lucide-react";
import { traduire } from "../lib/i18n";
import { aRouvrirSurLeDossier } from "./rouvrir";
import { modLabel } from "./raccourcis";
import type { OngletReglages } from "./onglets";

// The dialog and its panels load when it is first opened, not with the window.
const Dialogue = lazy(() => import("./DialogueReglages").then((m) => ({ default: m.Dialogue })));

export function Reglages({ enTitre = false }: { enTitre?: boolean }) {
  const [rouvert] = useState(aRouvrirSurLeDossier);
  const [ouvert, setOuvert] = useState(rouvert);
  // Remembered while this button stays on screen.
  const [onglet, setOnglet] = useState<OngletReglages>(rouvert ? "dossier" : "general");
  const nom = traduire("Réglages");

  useEffect(() => {
    const surTouche = (e: KeyboardEvent) => {
      if (!(e.metaKey || e.ctrlKey) || e.key !== ",") return;
      e.preventDefault();
      setOuvert(true);
    };
    window.addEventListener("keydown", surTouche);
    return () => window.removeEventListener("keydown", surTouche);
  }, []);

  return (
    <>
      <button
        type="button"
        className={enTitre ? "icon-btn titlebar-reglages" : "btn-ghost appnav-reglages"}
        title={traduire("Réglages ({touche})", { touche: modLabel(",") })}
        aria-label={nom}
        onClick={() => setOuvert(true)}
      >
        <Settings size={enTitre ? 16 : 14} aria-hidden />
        {!enTitre && <span>{nom}</span>}
      </button>
      {ouvert && (
        <Suspense fallback={null}>
          <Dialogue onglet={onglet} choisir={setOnglet} fermer={() => setOuvert(false)} />
        </Suspense>
      )}
    </>
  );
}
