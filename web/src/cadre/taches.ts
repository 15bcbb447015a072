// The background jobs of the main window, started each time its store
// becomes ready. Each job keeps one timer and one busy mark per window, so
// starting it again adds no second run. The deck, library and image jobs
// come with their own parts of the application; until then their places
// here do nothing.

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

const rien = () => {};

export const TACHES: Taches = {
  startDeckFolderWatch,
  startCourseProjection,
  startAnnotatedProjection: rien,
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
