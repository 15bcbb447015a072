// When the student can revise on one day: that day only, every such
// weekday, not at all that day, or back to the usual rule.
import { useState } from "react";
import { X } from "lucide-react";
import { useEchap } from "../shell/echap";
import { localeDates, pluriel, traduire } from "../lib/i18n";
import {
  FENETRE_PAR_DEFAUT,
  capaciteDeFenetre,
  lireDisponibilites,
  oublierFenetre,
  poserFenetre,
  type FenetreRevision,
} from "../lib/planning/disponibilites";
import { midiLocal } from "../lib/jours";
import "./planning.css";

/** "HH:MM" of minutes after midnight. */
export function versHeure(m: number): string {
  const h = Math.floor(m / 60);
  return `${String(h).padStart(2, "0")}:${String(m % 60).padStart(2, "0")}`;
}

/** Minutes of an "HH:MM" text, missing parts 0, kept within the day. */
export function depuisHeure(v: string): number {
  const [h, m] = v.split(":").map((x) => Number.parseInt(x, 10));
  const total = (Number.isFinite(h) ? h : 0) * 60 + (Number.isFinite(m) ? m : 0);
  return Math.min(1440, Math.max(0, total));
}

/** The weekday's long name: a Sunday of 2026 plus the weekday number. */
function nomDuJour(semaine: number): string {
  return new Intl.DateTimeFormat(localeDates(), { weekday: "long" }).format(new Date(2026, 0, 4 + semaine, 12));
}

export interface ProprietesDisponibilites {
  jour: string;
  semaine: number;
  onClose: () => void;
  onChange: () => unknown;
}

export function DialogueDisponibilites({ jour, semaine, onClose, onChange }: ProprietesDisponibilites) {
  const [etat] = useState(() => {
    const d = lireDisponibilites();
    const exception = d.parDate.get(jour);
    const regle = d.parSemaine.get(semaine);
    return { fenetre: exception ?? regle ?? FENETRE_PAR_DEFAUT, aException: !!exception, aRegle: !!regle };
  });
  const [fenetre, setFenetre] = useState<FenetreRevision>(etat.fenetre);
  const [occupe, setOccupe] = useState(false);
  useEchap(onClose);

  const valide = fenetre.end > fenetre.start;
  const nom = nomDuJour(semaine);
  const date = new Intl.DateTimeFormat(localeDates(), { weekday: "long", day: "numeric", month: "long" }).format(midiLocal(jour));

  const agir = (action: () => Promise<void>) => async () => {
    if (occupe) return;
    setOccupe(true);
    try {
      await action();
      await onChange();
    } finally {
      onClose();
    }
  };
  const ouverte = { ...fenetre, closed: false };

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal dispo" role="dialog" aria-modal="true" aria-labelledby="dispo-titre">
        <div className="dispo-tete">
          <h2 id="dispo-titre">{traduire("Mes disponibilités")}</h2>
          <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <p className="dispo-jour">
          {date}
          {etat.aException && (
            <>
              {" · "}
              <b>{traduire("exception posée")}</b>
            </>
          )}
        </p>
        <div className="dispo-heures">
          <label>
            <span>{traduire("De")}</span>
            <input
              type="time"
              value={versHeure(fenetre.start)}
              onChange={(e) => setFenetre({ ...fenetre, start: depuisHeure(e.target.value), closed: false })}
            />
          </label>
          <label>
            <span>{traduire("à")}</span>
            <input
              type="time"
              value={versHeure(fenetre.end)}
              onChange={(e) => setFenetre({ ...fenetre, end: depuisHeure(e.target.value), closed: false })}
            />
          </label>
        </div>
        <p className="dispo-capacite muted small" role="status">
          {valide
            ? pluriel(capaciteDeFenetre(ouverte), "≈ {n} séance de révision", "≈ {n} séances de révision")
            : traduire("L'heure de fin doit être après le début.")}
        </p>
        <div className="dispo-actions">
          <button type="button" className="btn-add" disabled={!valide || occupe} onClick={agir(() => poserFenetre("day", jour, ouverte))}>
            {traduire("Ce jour-là")}
          </button>
          <button type="button" className="btn-add" disabled={!valide || occupe} onClick={agir(() => poserFenetre("dow", semaine, ouverte))}>
            {traduire("Tous les {jour}s", { jour: nom })}
          </button>
        </div>
        <div className="dispo-liens">
          <button type="button" className="btn-inline" disabled={occupe} onClick={agir(() => poserFenetre("day", jour, { ...fenetre, closed: true }))}>
            {traduire("Je ne peux pas ce jour-là")}
          </button>
          {etat.aException && (
            <button type="button" className="btn-inline" disabled={occupe} onClick={agir(() => oublierFenetre("day", jour))}>
              {traduire("Comme d'habitude")}
            </button>
          )}
          {etat.aRegle && !etat.aException && (
            <button type="button" className="btn-inline" disabled={occupe} onClick={agir(() => oublierFenetre("dow", semaine))}>
              {traduire("Oublier la règle des {jour}s", { jour: nom })}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
