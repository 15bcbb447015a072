// Open mistakes brought back: a panel that counts them, and an overlay that
// goes through them one at a time.
import { useState } from "react";
import { X } from "lucide-react";
import { useEchap } from "../shell/echap";
import { pluriel, traduire } from "../lib/i18n";
import { STATUTS_ERREUR } from "../lib/library/carnet";
import { erreursAReprendre, etapeReprise, pageDuPanneauErreurs, type EtatReprise } from "../lib/library/reprise";
import { useModulesActifs } from "../settings/usage";
import { CarteErreur } from "./CarteErreur";
import { useRelecture } from "./relecture";
import "./carnet.css";
import { carnet } from "../lib/library/carnetDeLaFenetre";

const lireListe = () => erreursAReprendre(carnet.listerErreurs({ tout: true }));

export function ErreursAReprendreEncart({ ouvrir, classe }: { ouvrir: () => void; classe?: string }) {
  const [liste] = useRelecture(lireListe, []);
  if (liste.length === 0) return null;
  return (
    <section className={`err-encart${classe ? ` ${classe}` : ""}`} aria-labelledby="err-encart-titre">
      <header className="err-encart-tete">
        <h2 id="err-encart-titre">{traduire("Erreurs à reprendre")}</h2>
        <span className="err-encart-nombre">{liste.length}</span>
      </header>
      <ul className="err-encart-liste">
        {liste.map((e) => {
          const s = STATUTS_ERREUR.find((x) => x.cle === e.statut) ?? STATUTS_ERREUR[0];
          return (
            <li key={e.id}>
              <span className="err-pastille" style={{ background: s.fond, color: s.encre }}>
                {traduire(s.libelle)}
              </span>
              <span className="err-encart-titre">{e.titre}</span>
              {e.documentTitre && <span className="muted small">{e.documentTitre}</span>}
            </li>
          );
        })}
      </ul>
      <button type="button" className="btn-add" onClick={ouvrir}>
        {liste.length > 1 ? traduire("Reprendre mes {n} erreurs", { n: liste.length }) : traduire("Reprendre mon erreur")}
      </button>
    </section>
  );
}

export function ErreursAReprendreRevue({ fermer }: { fermer: () => void }) {
  const [etat, setEtat] = useState<EtatReprise>(() => ({ liste: lireListe(), rang: 0, reprises: 0 }));
  useEchap(fermer);
  const courante = etat.liste[etat.rang];
  const fini = !courante;
  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && fermer()}>
      <div className="modal err-revue" role="dialog" aria-modal="true" aria-labelledby="err-revue-titre">
        <header className="err-revue-tete">
          <h2 id="err-revue-titre">{traduire("Reprise du carnet")}</h2>
          {!fini && (
            <span className="muted small">
              {etat.rang + 1} / {etat.liste.length}
            </span>
          )}
          <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={fermer}>
            <X size={16} aria-hidden />
          </button>
        </header>
        {courante ? (
          <>
            <CarteErreur
              key={courante.id}
              erreur={courante}
              surStatut={(statut) => {
                void carnet.modifierErreur(courante.id, { statut });
                setEtat((e) => etapeReprise(e, { k: "statut" }));
              }}
              surSupprimer={() => {
                void carnet.supprimerErreur(courante.id);
                setEtat((e) => etapeReprise(e, { k: "supprimee" }));
              }}
            />
            <div className="err-revue-actions">
              <button
                type="button"
                className="btn-add"
                onClick={() => {
                  void carnet.modifierErreur(courante.id, { statut: "archive" });
                  setEtat((e) => etapeReprise(e, { k: "acquis" }));
                }}
              >
                {traduire("C'est acquis")}
              </button>
              <button type="button" className="btn" onClick={() => setEtat((e) => etapeReprise(e, { k: "suivante" }))}>
                {traduire("Pas encore")}
              </button>
            </div>
          </>
        ) : (
          <div className="err-revue-fin">
            <p className="err-revue-bilan">
              {etat.reprises > 0
                ? pluriel(etat.reprises, "{n} erreur reprise.", "{n} erreurs reprises.", { n: etat.reprises })
                : traduire("Rien à reprendre.")}
            </p>
            <p className="muted small">
              {traduire("Les erreurs marquées « acquis » sortent de la file. Les autres y restent, et reviendront la prochaine fois.")}
            </p>
            <button type="button" className="btn-add" onClick={fermer} autoFocus>
              {traduire("Fermer")}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

/** The panel and its review, where the dashboard is not there to carry them. */
export function ErreursAReprendreIci({ page }: { page: "cours" | "qcm" }) {
  const actifs = useModulesActifs();
  const [revue, setRevue] = useState(false);
  if (pageDuPanneauErreurs(actifs) !== page) return null;
  return (
    <>
      <ErreursAReprendreEncart ouvrir={() => setRevue(true)} classe="carnet-sans-tableau" />
      {revue && <ErreursAReprendreRevue fermer={() => setRevue(false)} />}
    </>
  );
}
