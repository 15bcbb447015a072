// The home page: what to review today and how long it takes, the decks
// that wait, then how the work goes (effort, retention, card stock) and,
// with the QCM module, where the student falls.
import { useEffect, useMemo, useState } from "react";
import { createPortal } from "react-dom";
import { Link } from "react-router-dom";
import { useTitlebarSlot } from "../shell/AppLayout";
import { apresLaDisposition } from "../shell/marques";
import { requeteEnCache } from "../shell/requetes";
import { couleursDesMatieres } from "../lib/library/matieres";
import { api } from "../lib/api";
import { localeDates, pluriel, traduire, traduireEnNoeuds } from "../lib/i18n";
import { CHANGE_EVENT, toutDecoder } from "../lib/localdb";
import type { DeckSummary } from "../lib/localdb/lecture";
import { pointsFaibles, type PointFaible } from "../lib/qcm/copies";
import { chargeDeTravail, chargerAnalyse, type AnalyseRevues } from "../lib/planning/statistiques";
import { useModuleActif } from "../settings/usage";
import { ErreursAReprendreEncart, ErreursAReprendreRevue } from "../library/ErreursAReprendre";
import { PanneauEffort, PanneauPointsFaibles, PanneauRetention, PanneauStock } from "./PanneauxTableau";
import { WidgetNettoyage } from "./WidgetNettoyage";
import "./tableau.css";

const DECKS_MONTRES = 3;

function dateDuJour(): string {
  const t = new Intl.DateTimeFormat(localeDates(), { weekday: "long", day: "numeric", month: "long", year: "numeric" }).format(new Date());
  return t.charAt(0).toUpperCase() + t.slice(1);
}

/** Recomputed from the store on opening, when the period changes and at every change notification. */
function useAnalyse(periode: number): AnalyseRevues | null {
  const [analyse, setAnalyse] = useState<AnalyseRevues | null>(null);
  useEffect(() => {
    const calculer = () => {
      try {
        setAnalyse(chargerAnalyse(periode));
      } catch (e) {
        // The panels keep what they showed.
        console.error("[tableau] analyse impossible", e);
      }
    };
    let monte = true;
    // Over the whole review log: once its rows kept as text at the start are decoded.
    void apresLaDisposition()
      .then(toutDecoder)
      .then(() => monte && calculer());
    window.addEventListener(CHANGE_EVENT, calculer);
    return () => {
      monte = false;
      window.removeEventListener(CHANGE_EVENT, calculer);
    };
  }, [periode]);
  return analyse;
}

function usePointsFaibles(actif: boolean): PointFaible[] {
  const [points, setPoints] = useState<PointFaible[]>([]);
  useEffect(() => {
    if (!actif) return;
    const lire = () => setPoints(pointsFaibles());
    lire();
    window.addEventListener(CHANGE_EVENT, lire);
    return () => window.removeEventListener(CHANGE_EVENT, lire);
  }, [actif]);
  return points;
}

function LigneDeck({ deck, couleur }: { deck: DeckSummary; couleur: string | undefined }) {
  const parts: string[] = [];
  if (deck.due > 0) parts.push(traduire("{n} à revoir", { n: deck.due }));
  if (deck.fresh > 0) parts.push(pluriel(deck.fresh, "{n} nouvelle", "{n} nouvelles"));
  return (
    <li>
      <Link className="dash-deck" to={`/flashcards/${encodeURIComponent(deck.id)}/review`}>
        <span className="dash-point" style={couleur ? { background: couleur } : undefined} aria-hidden />
        <span className="dash-deck-nom">{deck.name}</span>
        <span className="dash-deck-compte muted small">{parts.join(" · ")}</span>
      </Link>
    </li>
  );
}

function PanneauRevision() {
  const { valeur: stats } = requeteEnCache("stats", api.stats);
  const { valeur: tableau } = requeteEnCache("dashboard", api.dashboard);
  const { valeur: decks } = requeteEnCache("decks", api.listDecks);
  const { valeur: tree } = requeteEnCache("tree", api.tree);
  const couleurs = useMemo(() => couleursDesMatieres(tree), [tree]);
  const due = stats?.due ?? tableau?.counts.due ?? 0;
  const fresh = stats?.fresh ?? 0;
  const leeches = stats?.leeches ?? 0;
  const enAttente = (decks?.decks ?? [])
    .filter((d) => d.due > 0 || d.fresh > 0)
    .map((d, i) => ({ d, i }))
    .sort((a, b) => b.d.due + b.d.fresh - (a.d.due + a.d.fresh) || a.i - b.i)
    .map(({ d }) => d);
  const premier = enAttente[0];
  return (
    <section className="dash-panneau dash-revision" aria-labelledby="dash-revision-titre">
      <div className="dash-panneau-tete">
        <h2 id="dash-revision-titre">{due > 0 ? pluriel(due, "À réviser : {n} carte", "À réviser : {n} cartes") : traduire("Rien à réviser")}</h2>
        <span className="dash-charge muted">
          {due > 0 ? chargeDeTravail(due) : fresh > 0 ? pluriel(fresh, "{n} nouvelle", "{n} nouvelles") : null}
        </span>
      </div>
      {enAttente.length === 0 ? (
        <p className="dash-vide muted">{traduire("Tout est à jour.")}</p>
      ) : (
        <ul className="dash-decks">
          {enAttente.slice(0, DECKS_MONTRES).map((d) => (
            <LigneDeck key={d.id} deck={d} couleur={d.subjectId ? couleurs.get(d.subjectId) : undefined} />
          ))}
        </ul>
      )}
      <div className="dash-revision-pied">
        {premier && (
          <Link className="btn-add dash-reviser" to={`/flashcards/${encodeURIComponent(premier.id)}/review`}>
            {due > 0 ? traduire("Réviser les {n}", { n: due }) : traduire("Commencer")}
          </Link>
        )}
        {enAttente.length > DECKS_MONTRES && (
          <Link className="dash-autres" to="/flashcards">
            {pluriel(enAttente.length - DECKS_MONTRES, "Et {n} autre paquet", "Et {n} autres paquets")}
          </Link>
        )}
        {leeches > 0 && (
          <span className="dash-difficiles">
            {traduireEnNoeuds(leeches === 1 ? "{n} difficile" : "{n} difficiles", { n: <b>{leeches}</b> })}
          </span>
        )}
      </div>
    </section>
  );
}

export function Dashboard() {
  const place = useTitlebarSlot();
  const qcm = useModuleActif("qcm");
  const cours = useModuleActif("cours");
  const [reprise, setReprise] = useState(false);
  const [periode, setPeriode] = useState(30);
  const analyse = useAnalyse(periode);
  const points = usePointsFaibles(qcm);
  const { valeur: tree } = requeteEnCache("tree", api.tree);

  const entete = (
    <div className="dash-entete">
      <p className="dash-date">{dateDuJour()}</p>
      <div className="dash-entete-actions">
        <WidgetNettoyage />
      </div>
    </div>
  );

  return (
    <div className="content tableau">
      <h1 className="visuellement-cache">{traduire("Tableau de bord")}</h1>
      {place ? createPortal(entete, place) : entete}
      <PanneauRevision />
      {(cours || qcm) && <ErreursAReprendreEncart ouvrir={() => setReprise(true)} />}
      {reprise && <ErreursAReprendreRevue fermer={() => setReprise(false)} />}
      {analyse && (
        <div className="dash-analyses">
          <PanneauEffort analyse={analyse} periode={periode} choisirPeriode={setPeriode} />
          <PanneauRetention analyse={analyse} />
          <PanneauStock maturite={analyse.maturite} />
          {qcm && <PanneauPointsFaibles points={points} tree={tree} />}
        </div>
      )}
    </div>
  );
}
