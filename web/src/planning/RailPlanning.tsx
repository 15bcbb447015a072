// The Planning page's rail: page tabs, the type filters (or the tracked
// courses on the J page), and the mini calendar.
import { useState } from "react";
import { Check, ChevronDown, ChevronLeft, ChevronRight } from "lucide-react";
import { localeDates, traduire } from "../lib/i18n";
import type { EventTypeEntry } from "../lib/localdb/lecture";
import { COULEUR_EXAMEN } from "../lib/planning/importCalendrier";
import { CLE_EXAMEN, CLE_METHODE_J, COULEUR_J, couleurDeTexte, type PagePlanning, type Plage } from "../lib/planning/vues";
import type { SuiviJ } from "../lib/study/methodeJ";
import { jourLocal, midiLocal } from "../lib/jours";
import { RailJ } from "./TableauJ";
import { joursDuMois } from "./VueMois";

const majuscule = (s: string) => (s === "" ? s : s[0].toLocaleUpperCase() + s.slice(1));

export function OngletsPage({ page, onPage }: { page: PagePlanning; onPage: (p: PagePlanning) => void }) {
  return (
    <div className="segment onglets-planning" role="tablist">
      <button type="button" role="tab" aria-selected={page === "officiel"} title={traduire("Cours et examens")} onClick={() => onPage("officiel")}>
        {traduire("Planning")}
      </button>
      <button type="button" role="tab" aria-selected={page === "j"} title={traduire("Les J, une carte par révision")} onClick={() => onPage("j")}>
        {traduire("Mes J")}
      </button>
    </div>
  );
}

export function MiniCalendrier({ curseur, plage, onChoix }: { curseur: Date; plage: Plage | null; onChoix: (d: Date) => void }) {
  const [mois, setMois] = useState(() => new Date(curseur.getFullYear(), curseur.getMonth(), 1));
  const [suivi, setSuivi] = useState(curseur);
  if (suivi !== curseur) {
    // Its month follows the cursor.
    setSuivi(curseur);
    setMois(new Date(curseur.getFullYear(), curseur.getMonth(), 1));
  }
  const locale = localeDates();
  const lettres = Array.from({ length: 7 }, (_, i) => new Intl.DateTimeFormat(locale, { weekday: "narrow" }).format(new Date(2026, 0, 5 + i, 12)));
  const jourCurseur = jourLocal(curseur);
  const aujourdhui = jourLocal();
  const courte = plage !== null;
  const premier = courte ? jourLocal(plage.debut) : "";
  const dernier = courte ? jourLocal(plage.fin.getTime() - 1) : "";
  return (
    <div className="mini-calendrier">
      <div className="mini-tete">
        <button type="button" className="icon-btn" aria-label={traduire("Mois précédent")} title={traduire("Mois précédent")} onClick={() => setMois(new Date(mois.getFullYear(), mois.getMonth() - 1, 1))}>
          <ChevronLeft size={13} aria-hidden />
        </button>
        <span>{majuscule(new Intl.DateTimeFormat(locale, { month: "long", year: "numeric" }).format(mois))}</span>
        <button type="button" className="icon-btn" aria-label={traduire("Mois suivant")} title={traduire("Mois suivant")} onClick={() => setMois(new Date(mois.getFullYear(), mois.getMonth() + 1, 1))}>
          <ChevronRight size={13} aria-hidden />
        </button>
      </div>
      <div className="mini-grille">
        {lettres.map((l, i) => (
          <span key={i} className="mini-lettre">
            {l}
          </span>
        ))}
        {joursDuMois(mois).map((j) => {
          const d = midiLocal(j);
          const classes = [
            "mini-jour",
            d.getMonth() !== mois.getMonth() && "hors",
            j === jourCurseur && "curseur",
            j === aujourdhui && j !== jourCurseur && "aujourdhui",
            courte && j >= premier && j <= dernier && "plage",
          ];
          return (
            <button key={j} type="button" className={classes.filter(Boolean).join(" ")} onClick={() => onChoix(midiLocal(j))}>
              {d.getDate()}
            </button>
          );
        })}
      </div>
    </div>
  );
}

function CaseFiltre({ couleur, nom, visible, onBascule }: { couleur: string; nom: string; visible: boolean; onBascule: () => void }) {
  return (
    <li>
      <button
        type="button"
        role="checkbox"
        aria-checked={visible}
        className="filtre"
        title={visible ? traduire("Masquer du calendrier") : traduire("Afficher sur le calendrier")}
        onClick={onBascule}
      >
        <span className="filtre-case" style={{ background: visible ? couleur : "transparent", borderColor: couleur }}>
          {visible && <Check size={10} color={couleurDeTexte(couleur)} aria-hidden />}
        </span>
        {nom}
      </button>
    </li>
  );
}

export interface ProprietesRail {
  page: PagePlanning;
  deuxPages: boolean;
  onPage: (p: PagePlanning) => void;
  types: EventTypeEntry[];
  masques: ReadonlySet<string>;
  basculer: (cle: string) => void;
  jActif: boolean;
  onGerer: () => void;
  suivis: SuiviJ[];
  matieres: ReadonlyMap<string, { name: string; color: string | null }>;
  onOuvrirSuivi: (id: string) => void;
  curseur: Date;
  plage: Plage | null;
  onChoix: (d: Date) => void;
}

export function RailPlanning(p: ProprietesRail) {
  const [plie, setPlie] = useState(false);
  return (
    <div className="rail-planning">
      {p.deuxPages && <OngletsPage page={p.page} onPage={p.onPage} />}
      {p.page === "officiel" ? (
        <>
          <div className="rail-section">
            <div className="rail-section-tete">
              <button type="button" className="rail-plier" aria-expanded={!plie} onClick={() => setPlie((v) => !v)}>
                {plie ? <ChevronRight size={12} aria-hidden /> : <ChevronDown size={12} aria-hidden />}
                {traduire("Types")}
              </button>
              <button type="button" className="link" onClick={p.onGerer}>
                {traduire("Gérer")}
              </button>
            </div>
            {!plie && (
              <ul className="rail-filtres">
                <CaseFiltre couleur={COULEUR_EXAMEN} nom={traduire("Examen")} visible={!p.masques.has(CLE_EXAMEN)} onBascule={() => p.basculer(CLE_EXAMEN)} />
                {p.types.map((t) => (
                  <CaseFiltre key={t.id} couleur={t.color} nom={t.name} visible={!p.masques.has(t.id)} onBascule={() => p.basculer(t.id)} />
                ))}
              </ul>
            )}
          </div>
          {p.jActif && (
            <div className="rail-section">
              <div className="rail-section-tete">{traduire("Révisions")}</div>
              <ul className="rail-filtres">
                <CaseFiltre couleur={COULEUR_J} nom={traduire("Méthode des J")} visible={!p.masques.has(CLE_METHODE_J)} onBascule={() => p.basculer(CLE_METHODE_J)} />
              </ul>
            </div>
          )}
        </>
      ) : (
        <div className="rail-section">
          <div className="rail-section-tete">{traduire("Cours suivis")}</div>
          <RailJ suivis={p.suivis} matieres={p.matieres} onOuvrir={p.onOuvrirSuivi} />
        </div>
      )}
      <MiniCalendrier curseur={p.curseur} plage={p.plage} onChoix={p.onChoix} />
    </div>
  );
}
