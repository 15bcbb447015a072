// The front end's start, once per page load, in this order: what kind of
// window this is, theme, language, root classes, finger mode, on-screen
// keyboard, the Backspace guard; then the saved query cache (waited for at
// most 2.5 s), the store started without waiting, and the interface drawn;
// the font list is set from the last start's lookup at once, or once the
// first frame is on screen, and looked up again after; the screens'
// code is then fetched while the store loads, once the loading screen is on
// view: its evaluation would otherwise hold that frame back; the library
// pages' code comes once the first screen is on view.
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import { SWRConfig } from "swr";
import { appliquerLangue, localeDates } from "../lib/i18n";
import { prechaufferLesFormats } from "../lib/i18n/prechauffage";
import { brancherCompteurDePages } from "../lib/library/fichiers";
import { compterPages } from "../lib/library/pdf";
import { brancherLeDemarrage, initLocalDB, store, subscribeLocalDb } from "../lib/localdb";
import { commencerLesPolicesALaPremiereTrouvee, reprendreLesPolicesRetenues } from "../lib/polices";
import { apresImage } from "../lib/rendu";
import { brancherFusionDesDoublons, demarrerICloud } from "../lib/sync/icloud";
import { definirMagasinDeLaFenetre } from "../lib/sync/magasinFenetre";
import { suivreThemeSysteme } from "../lib/theme";
import { controlerClavierVirtuel } from "../input/clavier";
import { appliquerModeDoigt } from "../input/doigt";
import { AppRoot } from "./AppRoot";
import { creerCachePersistant, restaurerDansLeDelai } from "./cache";
import { appliquerClassesPlateforme, lireFenetre, marquerFenetreSecondaire } from "../lib/shell/fenetres";
import { MARQUES, lecturesApresLaDisposition, marquer, marquerApresImage, quandLePremierEcranEstVu, quandMarque } from "./marques";
import { prechargerBibliotheque, prechargerEcrans } from "./routes";

function estChampDeTexte(cible: EventTarget | null): boolean {
  if (!(cible instanceof HTMLElement)) return false;
  return cible instanceof HTMLInputElement || cible instanceof HTMLTextAreaElement || cible.isContentEditable;
}

/** Backspace outside text never sends the page back. */
export function installerGardeRetour(): void {
  window.addEventListener("keydown", (e) => {
    if (e.key === "Backspace" && !estChampDeTexte(e.target)) e.preventDefault();
  });
}

export async function demarrer(): Promise<void> {
  // The store stands below the shell and the sync: what it runs at its
  // opening is handed to it here.
  brancherLeDemarrage({ demarrerICloud, attendreDecodage: quandLePremierEcranEstVu });
  definirMagasinDeLaFenetre(store);
  // Loaded when first needed: the library's module is not needed before.
  brancherFusionDesDoublons(() => import("../lib/library/decouverte").then((m) => m.fusionnerDoublonsICloud()));
  marquerApresImage(MARQUES.premiereImage);
  // The locale data, read on another core while this page starts.
  prechaufferLesFormats(localeDates());
  subscribeLocalDb((s) => {
    if (s.status === "ready") marquer(MARQUES.pret);
  });
  const cible = lireFenetre();
  if (cible?.type === "route") {
    marquerFenetreSecondaire();
    history.replaceState(null, "", cible.chemin);
  }
  suivreThemeSysteme();
  appliquerLangue();
  appliquerClassesPlateforme();
  // The fonts as this machine's last start found them, at once; the looking
  // up waits for the first frame, or for the first screen when a kept answer
  // already draws it: it would hold either back.
  if (reprendreLesPolicesRetenues()) void quandLePremierEcranEstVu().then(commencerLesPolicesALaPremiereTrouvee);
  else void apresImage().then(commencerLesPolicesALaPremiereTrouvee);
  appliquerModeDoigt();
  controlerClavierVirtuel();
  installerGardeRetour();
  // Imported PDFs get their page count from the viewer's reader, in every window.
  brancherCompteurDePages(compterPages);

  const entrees = await restaurerDansLeDelai();
  const fournisseur = creerCachePersistant(entrees);

  void initLocalDB();

  createRoot(document.getElementById("root")!).render(
    <SWRConfig
      value={{
        provider: fournisseur,
        revalidateOnFocus: false,
        keepPreviousData: true,
        dedupingInterval: 2000,
        use: [lecturesApresLaDisposition],
      }}
    >
      <BrowserRouter future={{ v7_startTransition: false, v7_relativeSplatPath: true }}>
        <AppRoot />
      </BrowserRouter>
    </SWRConfig>,
  );
  void quandMarque(MARQUES.chargement).then(prechargerEcrans);
  void quandLePremierEcranEstVu().then(prechargerBibliotheque);
}
