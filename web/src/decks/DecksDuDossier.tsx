// The decks found in the vault's "Decks" folder that are not in the app yet:
// a banner, and a window that imports the chosen ones, each to a place of
// the course tree (by default the one its folder names).
import { useCallback, useEffect, useState } from "react";
import { X } from "lucide-react";
import { useEchap } from "../shell/echap";
import { api } from "../lib/api";
import { messageOf } from "../lib/bridge";
import { choixDeDestination, remplissage } from "../lib/decks/dialogue";
import { findDeckFolders, importFoundDeck, type FoundDeck } from "../lib/decks/trouves";
import { pluriel, traduire, traduireMessage } from "../lib/i18n";
import { notifierChangement } from "../lib/localdb";
import { abonnerLien, adoptionPermise } from "../lib/sync/icloud";
import type { Tree } from "../lib/localdb/lecture";
import { OptionsDeDestination } from "./ImportExportDecks";
import "./transferts.css";

interface Ligne {
  deck: FoundDeck;
  coche: boolean;
  choix: string;
}

type Fenetre =
  | { k: "fermee" }
  | { k: "choix" }
  | { k: "import"; fait: number; total: number }
  | { k: "rapport"; importes: number; erreurs: string[] };

export function DecksDuDossier({ onImported }: { onImported?: () => void }) {
  const [trouves, setTrouves] = useState<FoundDeck[]>([]);
  const [remise, setRemise] = useState(false);
  const [fenetre, setFenetre] = useState<Fenetre>({ k: "fermee" });
  const [lignes, setLignes] = useState<Ligne[]>([]);
  const [arbre, setArbre] = useState<Tree | undefined>(undefined);

  const lister = useCallback(async () => {
    setTrouves(await findDeckFolders().catch(() => []));
  }, []);

  useEffect(() => {
    void lister();
    const auFocus = () => {
      setRemise(false);
      void lister();
    };
    window.addEventListener("focus", auFocus);
    // Nothing is found until the link knows whether other devices' work is still on its way.
    let permise = adoptionPermise().ok;
    const desabonner = abonnerLien(() => {
      if (adoptionPermise().ok === permise) return;
      permise = !permise;
      void lister();
    });
    return () => {
      window.removeEventListener("focus", auFocus);
      desabonner();
    };
  }, [lister]);

  const enImport = fenetre.k === "import";
  const fermer = useCallback(() => setFenetre((f) => (f.k === "import" ? f : { k: "fermee" })), []);
  useEchap(fermer, fenetre.k !== "fermee");

  const voir = async () => {
    setLignes(trouves.map((deck) => ({ deck, coche: true, choix: "chemin" })));
    setFenetre({ k: "choix" });
    setArbre(await api.tree().catch(() => undefined));
  };

  const changer = (i: number, change: Partial<Ligne>) => setLignes((l) => l.map((x, j) => (j === i ? { ...x, ...change } : x)));

  const importer = async () => {
    const choisis = lignes.filter((l) => l.coche);
    let importes = 0;
    const erreurs: string[] = [];
    setFenetre({ k: "import", fait: 0, total: choisis.length });
    for (const [i, l] of choisis.entries()) {
      try {
        await importFoundDeck(l.deck, choixDeDestination(l.choix, arbre));
        importes++;
      } catch (e) {
        erreurs.push(traduire("{nom} : {erreur}", { nom: l.deck.nom, erreur: traduireMessage(messageOf(e)) }));
      }
      setFenetre({ k: "import", fait: i + 1, total: choisis.length });
    }
    notifierChangement();
    setFenetre({ k: "rapport", importes, erreurs });
    onImported?.();
    void lister();
  };

  const n = trouves.length;
  const cochees = lignes.filter((l) => l.coche).length;
  return (
    <>
      {fenetre.k === "fermee" && !remise && n > 0 && (
        <div className="dd-banniere" role="status">
          <p>
            {pluriel(n, "{n} deck dans le dossier {dossier} n'est pas encore dans l'app", "{n} decks dans le dossier {dossier} ne sont pas encore dans l'app", {
              dossier: "Decks/",
            })}
          </p>
          <button type="button" className="btn-add" onClick={() => void voir()}>
            {traduire("Voir")}
          </button>
          <button type="button" className="icon-btn" title={traduire("Plus tard")} aria-label={traduire("Plus tard")} onClick={() => setRemise(true)}>
            <X size={16} aria-hidden />
          </button>
        </div>
      )}
      {fenetre.k !== "fermee" && (
        <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && fermer()}>
          <div className="modal dd-dialogue" role="dialog" aria-modal="true" aria-labelledby="dd-titre" aria-busy={enImport}>
            <div className="tr-tete">
              <h2 id="dd-titre">{traduire("Decks du dossier")}</h2>
              {!enImport && (
                <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={fermer}>
                  <X size={16} aria-hidden />
                </button>
              )}
            </div>
            {fenetre.k === "choix" && (
              <>
                <p className="muted small">
                  {traduire(
                    "Chaque deck va dans la matière que désigne son dossier, comme un poly : les matières et groupes manquants seront créés (marqués {nouveau}). Change la destination d'un deck si elle ne te va pas.",
                    { nouveau: traduire("nouveau") },
                  )}
                </p>
                <ul className="dd-liste">
                  {lignes.map((l, i) => (
                    <li key={l.deck.rel} className={`dd-ligne${l.coche ? "" : " dd-off"}`}>
                      <input type="checkbox" checked={l.coche} aria-label={l.deck.nom} onChange={(e) => changer(i, { coche: e.target.checked })} />
                      <span className="dd-nom" title={l.deck.rel}>
                        {l.deck.nom}
                      </span>
                      <select value={l.choix} disabled={!l.coche} aria-label={traduire("Destination")} onChange={(e) => changer(i, { choix: e.target.value })}>
                        <option value="chemin">{l.deck.nouvelleDest ? `${l.deck.destLabel} (${traduire("nouveau")})` : l.deck.destLabel}</option>
                        <option value="aucune:">{traduire("Sans matière")}</option>
                        <OptionsDeDestination arbre={arbre} />
                      </select>
                    </li>
                  ))}
                </ul>
                <div className="tr-pied">
                  <button type="button" onClick={fermer}>
                    {traduire("Annuler")}
                  </button>
                  <button type="button" className="btn-add" disabled={cochees === 0} onClick={() => void importer()}>
                    {traduire("Importer ({n})", { n: cochees })}
                  </button>
                </div>
              </>
            )}
            {fenetre.k === "import" && (
              <>
                <p className="tr-attente">{traduire("Import ({fait} / {total})…", { fait: fenetre.fait, total: fenetre.total })}</p>
                <div className="tr-barre" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={remplissage(fenetre.fait, fenetre.total)}>
                  <span style={{ width: `${remplissage(fenetre.fait, fenetre.total)}%` }} />
                </div>
              </>
            )}
            {fenetre.k === "rapport" && (
              <>
                {fenetre.importes > 0 && <p className="tr-titre-rapport">{pluriel(fenetre.importes, "{n} deck importé", "{n} decks importés")}</p>}
                {fenetre.erreurs.map((e) => (
                  <p key={e} className="tr-erreur small">
                    {e}
                  </p>
                ))}
                <div className="tr-pied">
                  <button type="button" className="btn-add" onClick={fermer} autoFocus>
                    {traduire("Terminé")}
                  </button>
                </div>
              </>
            )}
          </div>
        </div>
      )}
    </>
  );
}
