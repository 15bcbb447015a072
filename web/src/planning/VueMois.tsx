// The month view (six weeks from the Monday before the 1st) and the year
// view (twelve small months).
import { useEffect, useRef, useState, type PointerEvent as PE } from "react";
import { localeDates, traduire } from "../lib/i18n";
import { fenetreDuJour, type Disponibilites } from "../lib/planning/disponibilites";
import { hhmm, minutesLocales, SEUIL_GLISSER_PX } from "../lib/planning/grille";
import type { SeancePlan } from "../lib/planning/seances";
import { ELEMENTS_PAR_CELLULE, debutGrilleMois, elementsDuJour, texteAutres, type EvenementVu } from "../lib/planning/vues";
import { ajouterJours, jourLocal, midiLocal } from "../lib/jours";
import { usePointeurFenetre, type Suivi } from "./usePointeurFenetre";
import { cartesAFaire, infobulleSeance } from "./GrilleHoraire";

const majuscule = (s: string) => (s === "" ? s : s[0].toLocaleUpperCase() + s.slice(1));

/** The 42 Days from the Monday of the week that holds the 1st of the date's month. */
export function joursDuMois(d: Date): string[] {
  const premier = jourLocal(debutGrilleMois(d));
  return Array.from({ length: 42 }, (_, i) => ajouterJours(premier, i));
}

function initiales(locale: string, forme: "narrow" | "short"): string[] {
  const f = new Intl.DateTimeFormat(locale, { weekday: forme });
  // 5 January 2026 is a Monday.
  return Array.from({ length: 7 }, (_, i) => f.format(new Date(2026, 0, 5 + i, 12)));
}

export interface ProprietesMois {
  curseur: Date;
  evenements: EvenementVu[];
  seances: SeancePlan[];
  dispos: Disponibilites;
  cartes: boolean;
  officiel: boolean;
  onJour: (jour: string) => void;
  onCreerJournee: (jour: string) => void;
  onOuvrir: (e: EvenementVu) => void;
  onCocher: (s: SeancePlan) => void;
  onPlacer: (s: SeancePlan, jour: string) => void;
}

export function VueMois(p: ProprietesMois) {
  const locale = localeDates();
  const jours = joursDuMois(p.curseur);
  const mois = p.curseur.getMonth();
  const aujourdhui = jourLocal();
  const moisCourt = new Intl.DateTimeFormat(locale, { day: "numeric", month: "short" });
  const glisse = useRef<{ s: SeancePlan; x0: number; y0: number; bouge: boolean; cible: string | null } | null>(null);
  const [, rendre] = useState(0);
  const actions = useRef(p);
  actions.current = p;

  const suivi = ((): Suivi => {
    const cellule = (x: number, y: number) =>
      (document.elementFromPoint(x, y)?.closest("[data-cellule]") as HTMLElement | null)?.dataset.cellule ?? null;
    const bouger = (e: PointerEvent) => {
      const g = glisse.current;
      if (!g) return;
      if (!g.bouge && Math.hypot(e.clientX - g.x0, e.clientY - g.y0) <= SEUIL_GLISSER_PX) return;
      g.bouge = true;
      g.cible = cellule(e.clientX, e.clientY);
      rendre((n) => n + 1);
    };
    const lacher = (e: PointerEvent) => {
      const g = glisse.current;
      if (!g) return;
      glisse.current = null;
      rendre((n) => n + 1);
      if (!g.bouge) return actions.current.onCocher(g.s);
      const cible = cellule(e.clientX, e.clientY);
      if (cible && cible !== g.s.jour) actions.current.onPlacer(g.s, cible);
    };
    const annuler = () => {
      glisse.current = null;
      rendre((n) => n + 1);
    };
    return { bouger, lacher, annuler };
  })();
  usePointeurFenetre(suivi);

  const presser = (s: SeancePlan) => (e: PE<HTMLElement>) => {
    if (e.pointerType === "mouse" && e.button !== 0) return;
    e.stopPropagation();
    if (e.pointerType === "mouse") e.preventDefault();
    glisse.current = { s, x0: e.clientX, y0: e.clientY, bouge: false, cible: null };
  };
  const g = glisse.current;

  return (
    <div className="vue-mois">
      <div className="vue-mois-tetes">
        {initiales(locale, "short").map((n) => (
          <span key={n}>{n}</span>
        ))}
      </div>
      <div className="vue-mois-grille">
        {jours.map((j) => {
          const d = midiLocal(j);
          const f = fenetreDuJour(p.dispos, j, d.getDay());
          const elements = elementsDuJour(j, p.evenements, p.seances);
          const autres = elements.length - ELEMENTS_PAR_CELLULE;
          const classes = ["vue-mois-cellule", d.getMonth() !== mois && "hors", j === aujourdhui && "aujourdhui", f?.closed && "barre", g?.bouge && g.cible === j && "cible"];
          return (
            <div
              key={j}
              className={classes.filter(Boolean).join(" ")}
              data-cellule={j}
              onClick={(e) => p.officiel && e.target === e.currentTarget && p.onCreerJournee(j)}
            >
              <button
                type="button"
                className="vue-mois-num"
                title={f?.closed ? traduire("Journée barrée : aucune révision ne s'y posera") : traduire("Voir cette journée")}
                onClick={() => p.onJour(j)}
              >
                {d.getDate() === 1 ? moisCourt.format(d) : d.getDate()}
              </button>
              {elements.slice(0, ELEMENTS_PAR_CELLULE).map((x) => {
                if (x.genre === "evenement") {
                  const e = x.evenement;
                  return e.allDay ? (
                    <button key={e.id} type="button" className="vue-mois-bande" style={{ background: e.couleurVue }} onClick={() => p.onOuvrir(e)}>
                      <span className="bande-titre">{e.title}</span>
                    </button>
                  ) : (
                    <button key={e.id} type="button" className="vue-mois-ev" onClick={() => p.onOuvrir(e)}>
                      <span className="pastille" style={{ background: e.couleurVue }} />
                      <span className="muted">{hhmm(minutesLocales(e.debutMs!))}</span> {e.title}
                    </button>
                  );
                }
                const s = x.seance;
                const n = cartesAFaire(s, p.cartes);
                return (
                  <div
                    key={s.id}
                    role="button"
                    tabIndex={0}
                    data-id={s.id}
                    className={`vue-mois-puce${s.fait ? " fait" : ""}${g?.bouge && g.s.id === s.id ? " prise" : ""}`}
                    style={{ borderColor: s.couleur ?? undefined }}
                    title={infobulleSeance(s, p.cartes, traduire("Cliquer pour cocher · glisser sur un autre jour pour reporter"))}
                    onPointerDown={presser(s)}
                    onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && (e.preventDefault(), p.onCocher(s))}
                  >
                    {s.debut !== null && <span className="muted">{hhmm(s.debut)}</span>} {s.titre}
                    {n > 0 && <span className="grille-cartes">{n}</span>}
                  </div>
                );
              })}
              {autres > 0 && (
                <button type="button" className="vue-mois-autres" title={traduire("Voir toute la journée")} onClick={() => p.onJour(j)}>
                  {texteAutres(autres)}
                </button>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

export function VueAnnee({
  curseur,
  evenements,
  seances,
  onJour,
}: {
  curseur: Date;
  evenements: EvenementVu[];
  seances: SeancePlan[];
  onJour: (jour: string) => void;
}) {
  const locale = localeDates();
  const an = curseur.getFullYear();
  const aujourdhui = jourLocal();
  const nomMois = new Intl.DateTimeFormat(locale, { month: "long" });
  const examens = new Set<string>();
  const occupes = new Set<string>();
  for (const e of evenements) {
    if (e.debutMs === null) continue;
    (e.isExam ? examens : occupes).add(jourLocal(e.debutMs));
  }
  const revisions = new Set(seances.filter((s) => !s.fait).map((s) => s.jour));
  const lettres = initiales(locale, "narrow");
  return (
    <div className="vue-annee">
      {Array.from({ length: 12 }, (_, m) => {
        const premier = new Date(an, m, 1);
        return (
          <section key={m} className="vue-annee-mois">
            <h3>{majuscule(nomMois.format(premier))}</h3>
            <div className="mini-grille">
              {lettres.map((l, i) => (
                <span key={i} className="mini-lettre">
                  {l}
                </span>
              ))}
              {joursDuMois(premier).map((j) => {
                const d = midiLocal(j);
                const classes = [
                  "mini-jour",
                  d.getMonth() !== m && "hors",
                  j === aujourdhui && "aujourdhui",
                  examens.has(j) ? "examen" : occupes.has(j) && "occupe",
                  revisions.has(j) && "revision",
                ];
                return (
                  <button
                    key={j}
                    type="button"
                    data-jour={j}
                    className={classes.filter(Boolean).join(" ")}
                    title={revisions.has(j) ? traduire("Des révisions ce jour-là") : undefined}
                    onClick={() => onJour(j)}
                  >
                    {d.getDate()}
                  </button>
                );
              })}
            </div>
          </section>
        );
      })}
    </div>
  );
}
