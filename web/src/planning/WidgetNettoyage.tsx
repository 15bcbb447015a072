// Items no screen can reach any more (documents outside the tree, notes
// whose deck is gone, orphaned tree nodes): notes can be put back in a
// deck; the rest can be removed for good after a confirmation. Hidden
// while this window may not yet know what other devices still send.
import { useEffect, useRef, useState } from "react";
import { TriangleAlert, X } from "lucide-react";
import { useConfirm } from "../shell/dialogues";
import { apresLaDisposition } from "../shell/marques";
import { useEchap } from "../shell/echap";
import { api, maintenance } from "../lib/api";
import { messageOf } from "../lib/bridge";
import { localeDates, pluriel, traduire } from "../lib/i18n";
import { CHANGE_EVENT } from "../lib/localdb";
import type { InvisibleReport, PurgeReport } from "../lib/library/invisibles";
import type { DeckSummary } from "../lib/localdb/lecture";
import { abonnerLien, adoptionPermise } from "../lib/sync/icloud";

/** Bytes in o, Ko, Mo, Go by steps of 1024: one decimal below 10 (not for bytes), else rounded. */
export function tailleLisible(octets: number): string {
  const unites = ["o", "Ko", "Mo", "Go"];
  let v = octets;
  let u = 0;
  while (v >= 1024 && u < unites.length - 1) {
    v /= 1024;
    u++;
  }
  const n = new Intl.NumberFormat(localeDates(), { maximumFractionDigits: 1 }).format(u > 0 && v < 10 ? Math.round(v * 10) / 10 : Math.round(v));
  return `${n} ${traduire(unites[u])}`;
}

function useLien(): number {
  const [n, setN] = useState(0);
  useEffect(() => abonnerLien(() => setN((x) => x + 1)), []);
  return n;
}

export function WidgetNettoyage() {
  const [rapport, setRapport] = useState<InvisibleReport | null>(null);
  const [ouvert, setOuvert] = useState(false);
  const [rattachees, setRattachees] = useState<number | null>(null);
  const [purge, setPurge] = useState<PurgeReport | null>(null);
  const [decks, setDecks] = useState<DeckSummary[]>([]);
  const [deck, setDeck] = useState("");
  const [occupe, setOccupe] = useState<"rattacher" | "nettoyer" | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);
  const confirmer = useConfirm();
  useLien();
  const monte = useRef(true);

  const relire = async () => {
    try {
      const { findInvisible } = await maintenance();
      const r = await findInvisible();
      if (monte.current) setRapport(r);
    } catch {
      if (monte.current) setRapport(null);
    }
  };
  const relireDecks = async () => {
    const { decks: liste } = await api.listDecks();
    if (!monte.current) return;
    setDecks(liste);
    setDeck((d) => (liste.some((x) => x.id === d) ? d : (liste[0]?.id ?? "")));
  };

  useEffect(() => {
    monte.current = true;
    void apresLaDisposition().then(() => {
      if (!monte.current) return;
      void relire();
      void relireDecks();
    });
    const surChangement = () => {
      void relire();
      void relireDecks();
    };
    window.addEventListener(CHANGE_EVENT, surChangement);
    return () => {
      monte.current = false;
      window.removeEventListener(CHANGE_EVENT, surChangement);
    };
  }, []);
  useEchap(() => setOuvert(false), ouvert);

  const rattacher = async () => {
    if (!rapport || !deck || occupe) return;
    setOccupe("rattacher");
    setErreur(null);
    try {
      const { reattachNotes } = await maintenance();
      const n = await reattachNotes(rapport.notes.map((x) => x.id), deck);
      setRattachees((avant) => (avant ?? 0) + n);
      await relireDecks();
      await relire();
    } catch (e) {
      setErreur(traduire("Rattachement impossible : {erreur}", { erreur: messageOf(e) }));
    } finally {
      setOccupe(null);
    }
  };

  const nettoyer = async () => {
    if (!rapport || occupe) return;
    const docs = pluriel(rapport.docs.length, "{n} document", "{n} documents");
    const notes = pluriel(rapport.notes.length, "{n} note", "{n} notes");
    const cartes = pluriel(rapport.cards, "{n} carte", "{n} cartes");
    const ok = await confirmer({
      title: pluriel(rapport.total, "Supprimer définitivement {n} élément ?", "Supprimer définitivement {n} éléments ?"),
      message: traduire(
        "{docs} et {notes} ({cartes}) seront effacés de cet ordinateur, fichiers compris. Ils ne sont accessibles nulle part dans l'app, et il n'en existe aucune autre copie. Action IRRÉVERSIBLE.",
        { docs, notes, cartes },
      ),
      okLabel: traduire("Supprimer définitivement"),
      danger: true,
    });
    if (!ok) return;
    setOccupe("nettoyer");
    try {
      const { purgeInvisible } = await maintenance();
      setPurge(await purgeInvisible(rapport));
    } finally {
      setOccupe(null);
    }
  };

  if (purge) {
    if (purge.failures.length === 0) return null;
    return (
      <ul className="nettoyage-echecs" role="alert">
        {purge.failures.map((f, i) => (
          <li key={i}>
            {f.what} — {f.reason}
          </li>
        ))}
      </ul>
    );
  }

  const badge =
    rattachees !== null ? (
      <span className="nettoyage-rattachees" title={traduire("Cartes rattachées")}>
        {pluriel(rattachees, "{n} note rattachée", "{n} notes rattachées")}
      </span>
    ) : null;
  if (!rapport || rapport.total === 0 || !adoptionPermise().ok) return badge;

  const titre = pluriel(rapport.total, "{n} élément inaccessible", "{n} éléments inaccessibles");
  const tailles = rapport.docs.map((d) => d.sizeBytes).filter((t): t is number => t !== null);
  const entete = tailles.length > 0 ? `${titre} · ${tailleLisible(tailles.reduce((a, b) => a + b, 0))}` : titre;

  return (
    <div className="nettoyage">
      {badge}
      <button type="button" className="nettoyage-bouton" title={titre} aria-expanded={ouvert} onClick={() => setOuvert((o) => !o)}>
        <TriangleAlert size={14} aria-hidden /> {rapport.total}
      </button>
      {ouvert && (
        <div className="nettoyage-pop" role="dialog" aria-label={titre}>
          <div className="nettoyage-tete">
            <b>{entete}</b>
            <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={() => setOuvert(false)}>
              <X size={14} aria-hidden />
            </button>
          </div>
          <p className="muted small">
            {traduire("Visibles nulle part : documents sans matière ni groupe, cartes dont le deck n'existe plus, nœuds d'arborescence orphelins.")}
          </p>
          <ul className="nettoyage-liste">
            {rapport.docs.map((d) => (
              <li key={`d${d.id}`}>
                <span>{d.title || d.id}</span>
                <span className="muted small">
                  {d.onDisk ? traduire("sur le disque") : traduire("fichier introuvable")}
                  {d.sizeBytes !== null && ` · ${tailleLisible(d.sizeBytes)}`}
                </span>
              </li>
            ))}
            {rapport.notes.map((n) => (
              <li key={`n${n.id}`}>
                <span>{traduire("Carte {type} — deck supprimé", { type: n.type })}</span>
                <span className="muted small">
                  {pluriel(n.cardIds.length, "{n} carte", "{n} cartes")}
                  {n.mediaKeys.length > 0 && ` · ${pluriel(n.mediaKeys.length, "{n} image", "{n} images")}`}
                </span>
              </li>
            ))}
            {rapport.nodes.map((x) => (
              <li key={`x${x.table}${x.id}`}>
                <span>{x.name || x.id}</span>
                <span className="muted small">{x.kindLabel}</span>
              </li>
            ))}
          </ul>
          {rapport.notes.length > 0 && decks.length > 0 && (
            <div className="nettoyage-rattacher">
              <p className="small">
                {pluriel(
                  rapport.notes.length,
                  "Cette carte n'est pas perdue : son contenu est intact, seul son deck a disparu. Rattache-la plutôt que de la supprimer.",
                  "Ces {n} cartes ne sont pas perdues : leur contenu est intact, seul leur deck a disparu. Rattache-les plutôt que de les supprimer.",
                )}
              </p>
              <select value={deck} onChange={(e) => setDeck(e.target.value)} aria-label={traduire("Deck")}>
                {decks.map((d) => (
                  <option key={d.id} value={d.id}>
                    {d.name}
                  </option>
                ))}
              </select>
              <button type="button" className="btn-add" disabled={occupe !== null} onClick={() => void rattacher()}>
                {occupe === "rattacher" ? traduire("Rattachement…") : traduire("Rattacher")}
              </button>
            </div>
          )}
          {erreur && (
            <p className="nettoyage-erreur small" role="alert">
              {erreur}
            </p>
          )}
          <button type="button" className="btn-add btn-danger" disabled={occupe !== null} onClick={() => void nettoyer()}>
            {occupe === "nettoyer" ? traduire("Suppression…") : traduire("Nettoyer")}
          </button>
        </div>
      )}
    </div>
  );
}
