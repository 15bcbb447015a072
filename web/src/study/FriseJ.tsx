// The row of a tracked course's J's, and the three feeling buttons.
import { traduire } from "../lib/i18n";
import { jourCourt, RESSENTIS, type CaseJ, type Ressenti, type SuiviJ } from "../lib/study";
import { dansNJours, texteRetard } from "./textesJ";

interface Marqueur {
  rang: number;
  nom: string;
  jour: string | null;
  statut: CaseJ["statut"];
  ressenti: Ressenti | null;
  retard: number;
}

function marqueurs(s: SuiviJ): Marqueur[] {
  if (s.etat.demarre) return s.etat.cases;
  return s.sequence.map((j, i) => ({ rang: i + 1, nom: `J${j}`, jour: null, statut: "prevu", ressenti: null, retard: 0 }));
}

function bulleDuMarqueur(m: Marqueur, aujourdhui: string): string {
  if (m.statut === "fait" && m.jour) return traduire("{j} fait le {date}", { j: m.nom, date: jourCourt(m.jour) });
  if (m.jour) {
    const quand = m.statut === "retard" ? texteRetard(m.retard) : dansNJours(m.jour, aujourdhui);
    return traduire("{j} prévu le {date} ({quand})", { j: m.nom, date: jourCourt(m.jour), quand });
  }
  return m.nom;
}

export function FriseJ({
  suivi,
  aujourdhui,
  onMarqueur,
}: {
  suivi: SuiviJ;
  aujourdhui: string;
  /** Pointer press on a marker, with its rank and the press's viewport coordinates. */
  onMarqueur?: (rang: number, x: number, y: number) => void;
}) {
  const prochain = suivi.etat.prochain?.rang ?? null;
  return (
    <div className="frise-j">
      {marqueurs(suivi).map((m) => {
        const classes = ["frise-j-m", `st-${m.statut}`, m.ressenti && `rs-${m.ressenti}`, prochain === m.rang && "prochain"].filter(Boolean).join(" ");
        const contenu = (
          <span className={classes} title={bulleDuMarqueur(m, aujourdhui)} aria-hidden="true" data-rang={m.rang}>
            {m.nom}
          </span>
        );
        return onMarqueur ? (
          <button key={m.rang} type="button" className="frise-j-clic" title={bulleDuMarqueur(m, aujourdhui)} aria-label={`${m.nom} · ${suivi.nom}`} onClick={(e) => {
              // From the keyboard the press has no place: open under the marker.
              if (e.detail === 0) {
                const r = e.currentTarget.getBoundingClientRect();
                onMarqueur(m.rang, r.left + r.width / 2, r.bottom);
              } else onMarqueur(m.rang, e.clientX, e.clientY);
            }}>
            {contenu}
          </button>
        ) : (
          <span key={m.rang}>{contenu}</span>
        );
      })}
    </div>
  );
}

export function BoutonsRessenti({ onChoisir, occupe }: { onChoisir: (r: Ressenti) => void; occupe: boolean }) {
  return (
    <div className="ressentis-j" role="group" aria-label={traduire("Comment ça s'est passé ?")}>
      {RESSENTIS.map((r) => (
        <button key={r.id} type="button" className={`ressenti-j rs-${r.id}`} title={r.aide} disabled={occupe} onClick={() => onChoisir(r.id)}>
          {r.nom}
        </button>
      ))}
    </div>
  );
}

