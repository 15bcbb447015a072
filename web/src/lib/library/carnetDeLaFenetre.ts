// The notebook of this window and the packages written from it: each
// change to a document's notebook schedules its package, and a package is
// built from that same notebook, read at call time.
import { createCarnet, type Carnet } from "./carnet";
import { createPaquets } from "./paquet";

/** The notebook of this window. */
export const carnet: Carnet = createCarnet({ planifierPaquet: (id) => planifierPaquet(id) });

const paquets = createPaquets({ carnet: () => carnet });
export const { ecrirePaquet, planifierPaquet, viderPaquetsEnAttente, paquetsEcrits } = paquets;
