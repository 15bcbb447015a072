// Shown while the store has no vault: the user points to the folder where
// everything is kept, or where it should be made.
import { useState } from "react";
import { messageOf, pickRoot, setVaultRoot } from "../lib/bridge";
import { traduire, traduireEnNoeuds, traduireMessage } from "../lib/i18n";
import { initLocalDB } from "../lib/localdb";
import { AnimatedLogo } from "../shell/AnimatedLogo";

export function VaultSetupScreen({ onReady }: { onReady: () => void }) {
  const [occupe, setOccupe] = useState(false);
  const [erreur, setErreur] = useState<string | null>(null);

  const choisir = async () => {
    let dossier: string | null;
    try {
      dossier = await pickRoot();
    } catch (e) {
      setErreur(messageOf(e));
      return;
    }
    if (!dossier) return;
    setOccupe(true);
    setErreur(null);
    setVaultRoot(dossier);
    const etat = await initLocalDB();
    setOccupe(false);
    if (etat.status === "ready") onReady();
    else setErreur(etat.status === "error" && etat.message ? etat.message : traduire("dossier inutilisable"));
  };

  return (
    <div className="center">
      <div className="vault-card">
        <AnimatedLogo size={150} className="vault-logo" />
        <h1>{traduire("Où ranger tes cours ?")}</h1>
        <p>
          {traduire(
            "Verolune garde tout sur ton disque : la base de révision, tes polys et tes decks. Tu peux réviser, créer des cartes et lire tes documents sans connexion.",
          )}
        </p>
        <div className="vault-actions">
          <button type="button" className="btn-add" disabled={occupe} onClick={choisir}>
            {occupe ? traduire("Préparation…") : traduire("Choisir le dossier")}
          </button>
        </div>
        {erreur && <p className="vault-error">{traduireMessage(erreur)}</p>}
        <p className="vault-hint">
          {traduireEnNoeuds(
            "Le dossier contiendra {db}, {cours} et {decks}. Tu pourras le sauvegarder ou le déplacer comme n'importe quel dossier.",
            { db: <code>verolune.db</code>, cours: <code>Cours/</code>, decks: <code>Decks/</code> },
          )}
        </p>
        <p className="vault-hint">
          {traduireEnNoeuds(
            "Tu utilisais {ancien} ? Choisis ton dossier {dossier} existant : tout y est repris tel quel, rien n'est effacé ni renommé.",
            { ancien: <b>TRESSIN</b>, dossier: <code>TRESSIN</code> },
          )}
        </p>
      </div>
    </div>
  );
}
