// The planning page as it stands until the calendar comes: the tracked
// courses with their J's, the J side panel and the bubble of one J.
import { Plus, SlidersHorizontal } from "lucide-react";
import { useEffect, useState } from "react";
import { traduire } from "../lib/i18n";
import { CHANGE_EVENT } from "../lib/localdb";
import { jourLocal, reconstruirePlanJ } from "../lib/study";
import { libelleAjoutJ } from "../reglages/usage";
import { BulleJ } from "./BulleJ";
import { FriseJ } from "./FriseJ";
import { PanneauAjoutJ } from "./PanneauAjoutJ";
import { useSuivisJ } from "./useSuivisJ";

interface BulleOuverte {
  cle: number;
  suiviId: string;
  rang: number;
  x: number;
  y: number;
}

function reconstruire() {
  // A failed rebuild is tried again at the next change.
  reconstruirePlanJ().catch(() => undefined);
}

export function PlanningJ() {
  const suivis = useSuivisJ();
  const [panneau, setPanneau] = useState<"ajout" | "options" | null>(null);
  const [bulle, setBulle] = useState<BulleOuverte | null>(null);
  const [visible, setVisible] = useState(true);
  const aujourdhui = jourLocal();

  useEffect(() => {
    reconstruire();
    window.addEventListener(CHANGE_EVENT, reconstruire);
    return () => window.removeEventListener(CHANGE_EVENT, reconstruire);
  }, []);

  return (
    <div className="content planning-j">
      <div className="screenhead">
        <h1>{traduire("Planning")}</h1>
        <div className="screenhead-actions">
          <button type="button" className="btn-add" title={libelleAjoutJ()} onClick={() => setPanneau("ajout")}>
            <Plus size={14} aria-hidden /> {libelleAjoutJ()}
          </button>
          <button type="button" onClick={() => setPanneau("options")}>
            <SlidersHorizontal size={14} aria-hidden /> {traduire("Séquence et options")}
          </button>
        </div>
      </div>
      <div className="planning-j-corps">
        <ul className="planning-j-liste">
          {suivis.length === 0 && <li className="muted">{traduire("Aucun cours suivi pour l'instant.")}</li>}
          {suivis.map((s) => (
            <li key={s.id} className="planning-j-cours" style={{ borderLeftColor: s.couleur ?? "var(--accent-solid)" }}>
              <div className="planning-j-nom">
                <span>{s.nom}</span>
                {s.sousTitre && <span className="muted small">{s.sousTitre}</span>}
              </div>
              <FriseJ
                suivi={s}
                aujourdhui={aujourdhui}
                onMarqueur={(rang, x, y) => setBulle((b) => ({ cle: (b?.cle ?? 0) + 1, suiviId: s.id, rang, x, y }))}
              />
            </li>
          ))}
        </ul>
        {panneau && (
          <PanneauAjoutJ
            ajout={panneau === "ajout"}
            onAjout={(v) => setPanneau(v ? "ajout" : null)}
            onClose={() => setPanneau(null)}
            onChange={reconstruire}
            visible={visible}
            onVisible={setVisible}
          />
        )}
      </div>
      {bulle && (
        <BulleJ
          key={bulle.cle}
          suiviId={bulle.suiviId}
          rang={bulle.rang}
          x={bulle.x}
          y={bulle.y}
          onClose={() => setBulle(null)}
          onChange={reconstruire}
        />
      )}
    </div>
  );
}
