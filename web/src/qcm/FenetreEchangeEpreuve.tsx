// The exchange dialog of the QCM page: the reading of a received file, what
// it brought, what an export wrote, or the error. It cannot be closed while
// a file is being read.
import { X } from "lucide-react";
import { useEchap } from "../shell/echap";
import { pluriel, traduire } from "../lib/i18n";
import { DOSSIER_QCM } from "../lib/qcm/echange";
import type { EtatEchange } from "../lib/qcm/page";

export const ACCEPTE_EPREUVE = ".json,.qcm.json,application/json";

export function FenetreEchangeEpreuve({ etat, fermer }: { etat: EtatEchange; fermer: () => void }) {
  const fermable = etat.etat !== "lecture";
  useEchap(fermer, etat.etat !== "repos" && fermable);
  if (etat.etat === "repos") return null;
  const tete = etat.etat === "envoyee" ? traduire("Épreuve exportée") : traduire("Épreuve");
  return (
    <div className="modal-overlay" onMouseDown={(e) => fermable && e.target === e.currentTarget && fermer()}>
      <div className="modal qp-echange" role="dialog" aria-modal="true" aria-labelledby="qp-echange-titre" aria-busy={!fermable}>
        <div className="feuille-ia-tete">
          <h2 id="qp-echange-titre">{tete}</h2>
          {fermable && (
            <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={fermer}>
              <X size={16} aria-hidden />
            </button>
          )}
        </div>
        {etat.etat === "lecture" && <p className="muted">{traduire("Lecture de {nom}…", { nom: etat.nom })}</p>}
        {etat.etat === "recue" && (
          <>
            <p>
              <strong>{traduire("{titre} ajoutée", { titre: etat.resultat.titre })}</strong>
            </p>
            <p>{pluriel(etat.resultat.questions, "{n} question", "{n} questions")}</p>
            <p className="muted small">
              {etat.resultat.rangee
                ? traduire("rangée dans {rangee}", { rangee: etat.resultat.rangee })
                : traduire("non classée — à ranger depuis le menu « ⋯ » de sa vignette")}
            </p>
            {(etat.resultat.reduites?.propositions ?? 0) + (etat.resultat.reduites?.textes ?? 0) > 0 && (
              <div className="qp-ecartees">
                <div className="label">{traduire("Réduit aux limites d'une question :")}</div>
                <ul>
                  {(etat.resultat.reduites?.propositions ?? 0) > 0 && (
                    <li>
                      {pluriel(
                        etat.resultat.reduites!.propositions,
                        "{n} proposition écartée au-delà de 25 par question (les bonnes réponses sont gardées)",
                        "{n} propositions écartées au-delà de 25 par question (les bonnes réponses sont gardées)",
                      )}
                    </li>
                  )}
                  {(etat.resultat.reduites?.textes ?? 0) > 0 && (
                    <li>
                      {pluriel(
                        etat.resultat.reduites!.textes,
                        "{n} texte coupé à sa longueur maximale (énoncé et explication 4000 caractères, proposition 1000)",
                        "{n} textes coupés à leur longueur maximale (énoncé et explication 4000 caractères, proposition 1000)",
                      )}
                    </li>
                  )}
                </ul>
              </div>
            )}
            {etat.resultat.ecartees.length > 0 && (
              <div className="qp-ecartees">
                <div className="label">{traduire("Questions écartées :")}</div>
                <ul>
                  {etat.resultat.ecartees.map((e) => (
                    <li key={e.raison}>
                      {e.combien} × {e.raison}
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </>
        )}
        {etat.etat === "envoyee" && (
          <>
            <p>
              <strong className="qp-fichier">{etat.resultat.nom}</strong>
            </p>
            <p>{pluriel(etat.resultat.questions, "{n} question dans le fichier", "{n} questions dans le fichier")}</p>
            <p className="muted small">{traduire("posé dans {dossier}, au fond de ton dossier de cours", { dossier: DOSSIER_QCM })}</p>
            {etat.resultat.ecartees > 0 && (
              <div className="qp-ecartees">
                <div className="label">{traduire("Restées derrière :")}</div>
                <p className="small">
                  {pluriel(
                    etat.resultat.ecartees,
                    "{n} question non terminée — sans bonne réponse, elle ne se corrige pas",
                    "{n} questions non terminées — sans bonne réponse, elle ne se corrige pas",
                  )}
                </p>
              </div>
            )}
            <p className="muted small">
              {traduire("Le fichier se lit et se corrige dans un éditeur de texte. Envoie-le à qui tu veux : il l'ouvre avec « Importer ».")}
            </p>
          </>
        )}
        {etat.etat === "erreur" && (
          <p className="qcm-erreur" role="alert">
            {etat.message}
          </p>
        )}
        {fermable && (
          <div className="feuille-ia-pied">
            <button type="button" className="btn-add" autoFocus onClick={fermer}>
              {etat.etat === "erreur" ? traduire("Fermer") : traduire("Terminé")}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
