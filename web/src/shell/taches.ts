// The background jobs of the main window, started each time its store
// becomes ready. Each job keeps one timer and one busy mark per window, so
// starting it again adds no second run.

import { startDeckFolderWatch } from "../lib/decks/deckFile";
import { reparerClesImages } from "../lib/decks/images";
import { startExternalEditWatch } from "../lib/library/decouverte";
import { startCourseProjection } from "../lib/library/fichiers";

type Arret = () => void;

interface Taches {
  startDeckFolderWatch: () => void;
  startCourseProjection: () => void;
  startAnnotatedProjection: () => void;
  reparerClesImages: () => Promise<number>;
  startExternalEditWatch: () => Arret;
}


export const TACHES: Taches = {
  startDeckFolderWatch,
  startCourseProjection,
  // The PDF writer loads with its first pass, not with the window.
  startAnnotatedProjection: () =>
    void import("../lib/library/annote").then((m) => m.startAnnotatedProjection()).catch((e) => console.warn("[annoté] projection non démarrée", e)),
  reparerClesImages,
  startExternalEditWatch,
};

/** Starts the jobs in their order; the answer stops the one that must end with the store. */
export function demarrerTachesDeFond(taches: Taches = TACHES): Arret {
  console.info("[fond] tâches de fond démarrées");
  taches.startDeckFolderWatch();
  taches.startCourseProjection();
  taches.startAnnotatedProjection();
  taches.reparerClesImages().catch((e) => console.warn("[images] réparation impossible", e));
  return taches.startExternalEditWatch();
}
