// Title-bar badges: local writes that fail, and files that could not leave
// for iCloud.
import { useEffect, useState } from "react";
import { CloudOff, HardDriveDownload } from "lucide-react";
import { pluriel, traduire, traduireEnNoeuds } from "../lib/i18n";
import { CHANGE_EVENT, localWriteError } from "../lib/localdb";
import { taille } from "../lib/sync/affichage";
import { controlerICloud } from "../lib/sync/icloud";
import { useLien } from "./FolderPanel";
import "./dossier.css";

export const INTERVALLE_BADGE_MS = 4_000;

/** The store's last local write failure, read at once, every 4 s and at every change. */
export function useErreurLocale(lire: () => string | null = localWriteError): string | null {
  const [erreur, setErreur] = useState<string | null>(() => lire());
  useEffect(() => {
    const relire = () => setErreur(lire());
    relire();
    const t = setInterval(relire, INTERVALLE_BADGE_MS);
    window.addEventListener(CHANGE_EVENT, relire);
    return () => {
      clearInterval(t);
      window.removeEventListener(CHANGE_EVENT, relire);
    };
  }, [lire]);
  return erreur;
}

export function LocalWriteBadge({ lire = localWriteError }: { lire?: () => string | null }) {
  const erreur = useErreurLocale(lire);
  if (!erreur) return null;
  return (
    <span
      className="dos-badge dos-badge-alerte"
      role="status"
      title={traduire("Écriture locale impossible : {erreur}. Vérifie que le dossier Verolune est bien accessible.", { erreur })}
    >
      <HardDriveDownload size={13} aria-hidden />
      {traduire("Disque local inaccessible")}
    </span>
  );
}

export function SendsBlockedPanel() {
  const lien = useLien();
  const [ouvert, setOuvert] = useState(false);
  const envois = lien.envois;
  if (!lien.icloud?.actif || !envois || !(envois.bloques > 0 || envois.journalBloque)) return null;
  const plein = envois.quotaPlein;
  const ou = traduire("Réglages Système > ton nom > iCloud");
  const seul = envois.bloques === 1 && !envois.journalBloque;
  return (
    <span className="dos-envois">
      <button
        type="button"
        className="dos-badge dos-badge-alerte"
        title={traduire("Des fichiers n'ont pas pu partir dans iCloud")}
        aria-expanded={ouvert}
        onClick={() => setOuvert((o) => !o)}
      >
        <CloudOff size={13} aria-hidden />
        {plein ? traduire("iCloud plein") : traduire("Envoi iCloud bloqué")}
      </button>
      {ouvert && (
        <div className="dos-pop" role="dialog" aria-label={traduire("Des fichiers n'ont pas pu partir dans iCloud")}>
          <p>{traduireEnNoeuds("{rien} : tout est en sécurité sur {appareil}.", { rien: <b>{traduire("Rien n'est perdu")}</b>, appareil: traduire("cet ordinateur") })}</p>
          <p>
            {plein ? traduire("Ton iCloud est plein.") : traduire("iCloud refuse l'envoi pour l'instant.")}
            {envois.bloques > 0 && (
              <>
                {" "}
                {pluriel(envois.bloques, "{n} fichier ({taille}) n'a pas pu y partir.", "{n} fichiers ({taille}) n'ont pas pu y partir.", {
                  taille: taille(envois.octetsBloques),
                })}
              </>
            )}
            {envois.journalBloque && <> {traduire("Tes dernières révisions et modifications non plus.")}</>}{" "}
            {seul ? traduire("Ton autre appareil ne les verra qu'une fois envoyé.") : traduire("Ton autre appareil ne les verra qu'une fois envoyés.")}
          </p>
          {!plein && envois.message && <p className="small">{traduire("Message d'iCloud : « {message} »", { message: envois.message })}</p>}
          {envois.exemples.length > 0 && (
            <ul className="dos-liste small">
              {envois.exemples.map((e) => (
                <li key={e}>{e.replace(/^Cours\//, "")}</li>
              ))}
            </ul>
          )}
          <p className="small">
            {plein
              ? traduire("Pour débloquer : libère de la place dans iCloud ({ou}), ou passe à un abonnement iCloud+.", { ou })
              : traduire("Vérifie que tu es connecté à Internet et à iCloud ({ou}).", { ou })}{" "}
            {traduire("L'envoi reprendra tout seul, sans rien refaire dans Verolune.")}
          </p>
          <button type="button" onClick={() => void controlerICloud(true)}>
            {traduire("Vérifier à nouveau")}
          </button>
        </div>
      )}
    </span>
  );
}
