// The settings dialog and the search palette come with later parts of the
// application; until then the layout shows their buttons and an empty
// overlay titled with their name.
import { useState } from "react";
import { Settings } from "lucide-react";
import { traduire } from "../lib/i18n";
import { useEchap } from "./echap";

function Voile({ classe, titre, fermer }: { classe: string; titre: string; fermer: () => void }) {
  useEchap(fermer);
  return (
    <div
      className={classe}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) fermer();
      }}
    >
      <div className="modal" role="dialog" aria-modal="true" aria-label={titre}>
        <div className="cadre-voile-tete">
          <h2>{titre}</h2>
          <button type="button" className="btn-ghost" onClick={fermer}>
            {traduire("OK")}
          </button>
        </div>
      </div>
    </div>
  );
}

export function Reglages({ enTitre = false }: { enTitre?: boolean }) {
  const [ouvert, setOuvert] = useState(false);
  const nom = traduire("Réglages");
  return (
    <>
      <button
        type="button"
        className={enTitre ? "icon-btn titlebar-reglages" : "btn-ghost appnav-reglages"}
        title={nom}
        aria-label={nom}
        onClick={() => setOuvert(true)}
      >
        <Settings size={enTitre ? 16 : 14} aria-hidden />
        {!enTitre && <span>{nom}</span>}
      </button>
      {ouvert && <Voile classe="modal-back" titre={nom} fermer={() => setOuvert(false)} />}
    </>
  );
}

export function PaletteRecherche({ fermer }: { fermer: () => void }) {
  return <Voile classe="cmdk-overlay" titre={traduire("Chercher un poly")} fermer={fermer} />;
}
