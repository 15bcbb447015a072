// The J board of the J page's day and week views: one column of J cards
// per day, ticked by a click and moved to another day by a drag; and the J
// rail, the tracked courses grouped by subject.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent as PE } from "react";
import { ChevronDown, ChevronRight, Search, X } from "lucide-react";
import { useReplis } from "../components/Rangement";
import { localeDates, traduire } from "../lib/i18n";
import { hhmm, GOUTTIERE_PX } from "../lib/planning/grille";
import type { SeancePlan } from "../lib/planning/seances";
import {
  CLE_REPLIS_J,
  COURS_AVANT_RECHERCHE,
  carteJ,
  estDense,
  filtrerCours,
  groupesRail,
  infobulleCarte,
  nomAvecItem,
  texteQuand,
  trierCartes,
  type CarteJ,
} from "../lib/planning/tableauJ";
import { COULEUR_J } from "../lib/planning/vues";
import type { SuiviJ } from "../lib/study/methodeJ";
import { jourLocal, midiLocal } from "../lib/jours";
import { libelleAjoutJ } from "../settings/usage";
import { usePointeurFenetre, type Suivi } from "./usePointeurFenetre";

const SEUIL_SOURIS_PX = 5;
const SEUIL_DOIGT_PX = 8;
const APPUI_DOIGT_MS = 250;

export interface ProprietesTableauJ {
  jours: string[];
  seances: SeancePlan[];
  suivis: SuiviJ[];
  onDeplacer: (s: SeancePlan, jour: string) => void;
  onCarte: (suiviId: string, rang: number, x: number, y: number) => void;
  onOuvrir: (suiviId: string, rang?: number) => void;
  onSuivre: () => void;
  onJour: (jour: string) => void;
  placeFenetres: boolean;
}

interface Prise {
  carte: CarteJ;
  x0: number;
  y0: number;
  x: number;
  y: number;
  doigt: boolean;
  glisse: boolean;
  abandon: boolean;
  timer: number;
  cible: string | null;
}

function NomCours({ nom }: { nom: string }) {
  const { numero, titre } = nomAvecItem(nom);
  return numero ? (
    <>
      <b>{numero}</b> {titre}
    </>
  ) : (
    <>{nom}</>
  );
}

export function TableauJ(p: ProprietesTableauJ) {
  const suivisParId = useMemo(() => new Map(p.suivis.map((s) => [s.id, s])), [p.suivis]);
  const colonnes = useMemo(() => {
    const m = new Map<string, CarteJ[]>(p.jours.map((j) => [j, []]));
    for (const s of p.seances) m.get(s.jour)?.push(carteJ(s, suivisParId));
    for (const [j, c] of m) m.set(j, trierCartes(c));
    return m;
  }, [p.jours, p.seances, suivisParId]);
  const prise = useRef<Prise | null>(null);
  const [, rendre] = useState(0);
  const actions = useRef(p);
  actions.current = p;
  const aujourdhui = jourLocal();
  const jourSemaine = new Intl.DateTimeFormat(localeDates(), { weekday: "short" });

  const cliquer = (c: CarteJ, x: number, y: number) => {
    if (c.suiviId === null || c.rang === null) return;
    if (c.seance.fait) actions.current.onOuvrir(c.suiviId, c.rang);
    else actions.current.onCarte(c.suiviId, c.rang, x, y);
  };

  const suivi = ((): Suivi => {
    const colonneSous = (x: number, y: number) =>
      (document.elementFromPoint(x, y)?.closest("[data-colonne-j]") as HTMLElement | null)?.dataset.colonneJ ?? null;
    const bouger = (e: PointerEvent) => {
      const g = prise.current;
      if (!g || g.abandon) return;
      const d = Math.hypot(e.clientX - g.x0, e.clientY - g.y0);
      if (!g.glisse) {
        if (g.doigt) {
          if (d > SEUIL_DOIGT_PX) {
            // The finger scrolls the page: the press is dropped.
            window.clearTimeout(g.timer);
            g.abandon = true;
          }
          return;
        }
        if (d <= SEUIL_SOURIS_PX) return;
        g.glisse = true;
      }
      g.x = e.clientX;
      g.y = e.clientY;
      g.cible = colonneSous(e.clientX, e.clientY);
      rendre((n) => n + 1);
    };
    const lacher = (e: PointerEvent) => {
      const g = prise.current;
      if (!g) return;
      prise.current = null;
      window.clearTimeout(g.timer);
      rendre((n) => n + 1);
      if (g.abandon) return;
      if (g.glisse) {
        const cible = colonneSous(e.clientX, e.clientY);
        if (cible && cible !== g.carte.seance.jour) actions.current.onDeplacer(g.carte.seance, cible);
        return;
      }
      cliquer(g.carte, e.clientX, e.clientY);
    };
    const annuler = () => {
      const g = prise.current;
      if (g) window.clearTimeout(g.timer);
      prise.current = null;
      rendre((n) => n + 1);
    };
    return { bouger, lacher, annuler };
  })();
  usePointeurFenetre(suivi);
  // The page stops scrolling while a card is dragged.
  useEffect(() => {
    const bloquer = (e: TouchEvent) => prise.current?.glisse && e.preventDefault();
    window.addEventListener("touchmove", bloquer, { passive: false });
    return () => window.removeEventListener("touchmove", bloquer);
  }, []);

  const presser = (c: CarteJ) => (e: PE<HTMLDivElement>) => {
    if (prise.current || (e.pointerType === "mouse" && e.button !== 0)) return;
    const doigt = e.pointerType !== "mouse";
    if (!doigt) e.preventDefault();
    const g: Prise = { carte: c, x0: e.clientX, y0: e.clientY, x: e.clientX, y: e.clientY, doigt, glisse: false, abandon: false, timer: 0, cible: null };
    if (doigt) {
      g.timer = window.setTimeout(() => {
        if (prise.current === g && !g.abandon) {
          g.glisse = true;
          rendre((n) => n + 1);
        }
      }, APPUI_DOIGT_MS);
    }
    prise.current = g;
  };

  const clavier = (c: CarteJ) => (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "Enter" && e.key !== " ") return;
    e.preventDefault();
    const r = e.currentTarget.getBoundingClientRect();
    cliquer(c, r.left + r.width / 2, r.bottom);
  };

  const g = prise.current;
  const vide = p.seances.length === 0 && p.suivis.length === 0;
  const grille = `${GOUTTIERE_PX}px repeat(${p.jours.length}, minmax(0, 1fr))`;

  return (
    <div className="tableau-j">
      <div className="grille-tetes" style={{ gridTemplateColumns: grille }}>
        <div />
        {p.jours.map((j) => {
          const d = midiLocal(j);
          return (
            <div key={j} className={`grille-tete${j === aujourdhui ? " aujourdhui" : ""}${p.placeFenetres ? " avec-dispo" : ""}`}>
              <span className="grille-jsem">{jourSemaine.format(d)}</span>
              <button type="button" className="grille-num" title={traduire("Voir cette journée")} onClick={() => p.onJour(j)}>
                {d.getDate()}
              </button>
            </div>
          );
        })}
      </div>
      <div className="grille-journee" style={{ gridTemplateColumns: grille }}>
        <div />
        {p.jours.map((j) => (
          <div key={j} className="grille-journee-cellule" />
        ))}
      </div>
      {vide ? (
        <div className="tableau-j-vide">
          <p>{traduire("Aucun cours suivi en méthode des J pour l'instant.")}</p>
          <button type="button" className="btn-add" onClick={p.onSuivre}>
            {libelleAjoutJ()}
          </button>
        </div>
      ) : (
        <div className="tableau-j-colonnes" style={{ gridTemplateColumns: grille }}>
          <div />
          {p.jours.map((j) => {
            const cartes = colonnes.get(j) ?? [];
            const dense = estDense(cartes.length);
            const classes = ["tableau-j-colonne", j <= aujourdhui && "passe", j === aujourdhui && "aujourdhui", g?.glisse && g.cible === j && "cible"];
            return (
              <div key={j} className={classes.filter(Boolean).join(" ")} data-colonne-j={j} data-dense={dense || undefined}>
                {cartes.map((c) => (
                  <div
                    key={c.seance.id}
                    role="button"
                    tabIndex={0}
                    data-id={c.seance.id}
                    className={["carte-j", dense && "dense", c.seance.fait && "fait", c.retard && "retard", g?.glisse && g.carte === c && "prise"]
                      .filter(Boolean)
                      .join(" ")}
                    style={{ borderLeftColor: c.couleur }}
                    title={infobulleCarte(c)}
                    onPointerDown={presser(c)}
                    onKeyDown={clavier(c)}
                  >
                    {dense ? (
                      <span className="carte-j-ligne">
                        <b>{c.nomJ}</b> <NomCours nom={c.nomCours} />
                        {c.retard && <span className="carte-j-retard">!</span>}
                      </span>
                    ) : (
                      <>
                        <span className="carte-j-ligne">
                          <b>{c.nomJ}</b>
                          {c.seance.debut !== null && <span className="muted">{hhmm(c.seance.debut)}</span>}
                          {c.retard && (
                            <span className="carte-j-retard" title={traduire("En retard")}>
                              {` · ${traduire("en retard")}`}
                            </span>
                          )}
                          {c.ressenti && <span title={c.ressenti.nom}>{c.ressenti.visage}</span>}
                        </span>
                        <span className="carte-j-cours">
                          <NomCours nom={c.nomCours} />
                        </span>
                        {c.sousTitre && <span className="carte-j-sous muted small">{c.sousTitre}</span>}
                      </>
                    )}
                  </div>
                ))}
              </div>
            );
          })}
        </div>
      )}
      {g?.glisse && (
        <div className="carte-j carte-j-copie" style={{ left: g.x - 90, top: g.y - 24, borderLeftColor: g.carte.couleur }} aria-hidden>
          <b>{g.carte.nomJ}</b> <NomCours nom={g.carte.nomCours} />
        </div>
      )}
    </div>
  );
}

export function RailJ({
  suivis,
  matieres,
  onOuvrir,
}: {
  suivis: SuiviJ[];
  matieres: ReadonlyMap<string, { name: string; color: string | null }>;
  onOuvrir: (suiviId: string) => void;
}) {
  const [requete, setRequete] = useState("");
  const { replis, basculer } = useReplis(CLE_REPLIS_J);
  const aujourdhui = jourLocal();
  const locale = localeDates();
  const presents = suivis.filter((s) => !s.introuvable);
  const trouves = presents.length > COURS_AVANT_RECHERCHE ? filtrerCours(presents, requete) : presents;
  const groupes = groupesRail(trouves, matieres, aujourdhui);
  const cherche = requete.trim() !== "";
  if (presents.length === 0) return <p className="muted small">{traduire("Aucun pour l'instant.")}</p>;
  return (
    <div className="rail-j">
      {presents.length > COURS_AVANT_RECHERCHE && (
        <label className="rail-j-recherche">
          <Search size={12} aria-hidden />
          <input
            value={requete}
            placeholder={traduire("Chercher un cours")}
            aria-label={traduire("Chercher un cours suivi")}
            onChange={(e) => setRequete(e.target.value)}
          />
          {requete !== "" && (
            <button type="button" className="icon-btn" aria-label={traduire("Effacer")} title={traduire("Effacer")} onClick={() => setRequete("")}>
              <X size={12} aria-hidden />
            </button>
          )}
        </label>
      )}
      {groupes.length === 0 && <p className="muted small">{traduire("Aucun cours ne correspond.")}</p>}
      {groupes.map((gr) => {
        const replie = !cherche && replis.has(gr.cle);
        return (
          <div key={gr.cle} className="rail-j-groupe" data-groupe={gr.cle}>
            <button type="button" className="rail-j-tete" aria-expanded={!replie} onClick={() => basculer(gr.cle)}>
              {replie ? <ChevronRight size={12} aria-hidden /> : <ChevronDown size={12} aria-hidden />}
              <span className="pastille" style={{ background: gr.couleur || COULEUR_J }} />
              <span className="rail-j-nom">{gr.nom}</span>
              {replie && gr.aFaire > 0 ? (
                <span className="rail-j-compte du" title={traduire("{n} J à faire aujourd'hui", { n: gr.aFaire })}>
                  {gr.aFaire}
                </span>
              ) : (
                <span className="rail-j-compte">{gr.cours.length}</span>
              )}
            </button>
            {!replie && (
              <ul>
                {gr.cours.map((s) => {
                  const q = texteQuand(s, aujourdhui, locale);
                  return (
                    <li key={s.id}>
                      <button type="button" className="rail-j-cours" title={s.nom} onClick={() => onOuvrir(s.id)}>
                        <span className="rail-j-titre">
                          <NomCours nom={s.nom} />
                        </span>
                        <span className={`rail-j-quand${q.marque ? ` ${q.marque}` : ""}`}>{q.texte}</span>
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        );
      })}
    </div>
  );
}
