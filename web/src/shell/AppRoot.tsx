// The view every window mounts: it follows the store's status and shows the
// loading screen, the vault setup, the store's error, the workshop alone in
// a workshop window, or the application's routes.
import { lazy, Suspense, useEffect, useMemo, useState } from "react";
import { useSWRConfig } from "swr";
import { messageOf, pickRoot, setVaultRoot } from "../lib/bridge";
import { traduire, traduireMessage } from "../lib/i18n";
import { prechaufferPdf } from "../lib/library/pdf";
import { apresImage } from "../lib/rendu";
import { CHANGE_EVENT, initLocalDB, localDbState, subscribeLocalDb, type LocalDbStatus } from "../lib/localdb";
import { VaultSetupScreen } from "../folder/VaultSetupScreen";
import { DialogProvider } from "./dialogues";
import { EcranChargement } from "./EcranChargement";
import { useEchapRetour } from "./echap";
import { estFenetreSecondaire, lireFenetre } from "../lib/shell/fenetres";
import { RenderErrorBoundary } from "./RenderErrorBoundary";
import { quandLePremierEcranEstVu } from "./marques";
import { lierCache, toutPerimer } from "./requetes";
import { RoutesApplication } from "./routes";

const FenetreAtelier = lazy(() => import("./provisoires").then((m) => ({ default: m.FenetreAtelier })));

/** Asks for the vault folder again and opens the store there; no choice changes nothing. */
export async function retrouverMonDossier(): Promise<void> {
  let dossier: string | null;
  try {
    dossier = await pickRoot();
  } catch (e) {
    console.warn("[coffre] sélecteur de dossier", messageOf(e));
    return;
  }
  if (!dossier) return;
  setVaultRoot(dossier);
  await initLocalDB();
}

function ErreurBase({ message }: { message: string }) {
  return (
    <div className="center">
      <div className="vault-card">
        <h1>{traduire("Base locale inaccessible")}</h1>
        {/* The store's own words: they name the folder and what to do. */}
        <p className="vault-error">{traduireMessage(message)}</p>
        <div className="vault-actions">
          <button type="button" className="btn-add" onClick={() => void initLocalDB()}>
            {traduire("Réessayer")}
          </button>
          <button type="button" className="btn-ghost" onClick={() => void retrouverMonDossier()}>
            {traduire("Retrouver mon dossier")}
          </button>
        </div>
        <p className="vault-hint">
          {traduire(
            "Tes cours ne sont pas dans l'application : ils sont dans ton dossier Verolune, sur le disque. Le désigner ici suffit à tout retrouver.",
          )}
        </p>
      </div>
    </div>
  );
}

/** Every change of the data makes every cached query stale at once. */
function useRevalidationSurChangement(): void {
  const { mutate, cache } = useSWRConfig();
  useEffect(() => {
    lierCache(mutate, cache as unknown as Map<string, { data?: unknown }>);
    const surChangement = () => void toutPerimer();
    window.addEventListener(CHANGE_EVENT, surChangement);
    return () => window.removeEventListener(CHANGE_EVENT, surChangement);
  }, [mutate, cache]);
}

export function AppRoot() {
  const [etat, setEtat] = useState<LocalDbStatus>(localDbState);
  const cible = useMemo(() => lireFenetre(), []);
  const secondaire = useMemo(() => estFenetreSecondaire(), []);

  useEffect(() => {
    // The store's last replies are taken in without a frame between them and
    // "ready"; the application is then drawn after one, the start's longest
    // drawing, so that what the user did meanwhile (a key, a click, the
    // window moved) is answered first. Whatever the status is by then is
    // what is drawn.
    let actif = true;
    let attente = false;
    const suivre = (s: LocalDbStatus) => {
      if (s.status !== "ready") return setEtat(s);
      if (attente) return;
      attente = true;
      void apresImage().then(() => {
        attente = false;
        if (actif) setEtat(localDbState());
      });
    };
    const desabonner = subscribeLocalDb(suivre);
    // A status announced between the first drawing and this subscription.
    setEtat(localDbState());
    return () => {
      actif = false;
      desabonner();
    };
  }, []);

  // A workshop window shows a document: pdf.js and its worker load while the store opens.
  useEffect(() => {
    if (cible?.type === "atelier") prechaufferPdf();
  }, [cible]);

  useEchapRetour(!secondaire);
  useRevalidationSurChangement();

  useEffect(() => {
    // Only the main window runs the background jobs. They follow the
    // store's statuses as announced, not as drawn: a retry that passes
    // through "loading" restarts them even when no frame showed it, and
    // leaving "ready" stops the watch that must not outlive the store.
    // They wait for the first screen to be on view: their first reads and
    // the PDF writer's code would otherwise hold it back. Their code loads
    // then too, not with the window.
    if (secondaire) return;
    let arreter: (() => void) | null = null;
    let fini = false;
    const lancer = ({ demarrerTachesDeFond }: typeof import("./taches")) => {
      if (!fini && !arreter && localDbState().status === "ready") arreter = demarrerTachesDeFond();
    };
    const suivre = (s: LocalDbStatus) => {
      if (s.status === "ready") {
        if (!arreter) {
          quandLePremierEcranEstVu()
            .then(() => import("./taches"))
            .then(lancer)
            .catch((e) => console.warn("[fond] tâches de fond non démarrées", e));
        }
      } else if (arreter) {
        arreter();
        arreter = null;
      }
    };
    suivre(localDbState());
    const desabonner = subscribeLocalDb(suivre);
    return () => {
      fini = true;
      desabonner();
      arreter?.();
    };
  }, [secondaire]);

  const pret = etat.status === "ready";

  if (cible?.type === "atelier" && pret) {
    return (
      <RenderErrorBoundary>
        <DialogProvider>
          <Suspense fallback={<EcranChargement />}>
            <FenetreAtelier cible={cible} />
          </Suspense>
        </DialogProvider>
      </RenderErrorBoundary>
    );
  }
  switch (etat.status) {
    case "needs-vault":
      return (
        <RenderErrorBoundary>
          <VaultSetupScreen onReady={() => setEtat(localDbState())} />
        </RenderErrorBoundary>
      );
    case "loading":
      return <EcranChargement />;
    case "error":
      return <ErreurBase message={etat.message} />;
    default:
      return (
        <RenderErrorBoundary>
          <DialogProvider>
            <RoutesApplication />
          </DialogProvider>
        </RenderErrorBoundary>
      );
  }
}
