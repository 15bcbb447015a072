// What a drop does on a subject's board: a chapter card reorders the
// chapters, a chapter's document line moves to another chapter or reorders
// its own chapter, an unclassified tile goes into a chapter or reorders the
// unclassified documents. Anything else does nothing.
import { deplacer } from "./arbre";

export type ElementGlisse =
  | { type: "chapitre"; id: string }
  | { type: "doc"; docId: string; chapterId: string }
  | { type: "docLibre"; id: string };

export type Depot =
  | { k: "rien" }
  | { k: "deplacer"; docId: string; chapitreId: string }
  | { k: "ordonnerDocs"; chapitreId: string; ids: string[] }
  | { k: "ordonnerLibres"; ids: string[] }
  | { k: "ordonnerChapitres"; ids: string[] };

export interface EtatDuTableau {
  chapitres: readonly string[];
  docsParChapitre: ReadonlyMap<string, readonly string[]>;
  libres: readonly string[];
}

const RIEN: Depot = { k: "rien" };

function reordonner(ids: readonly string[], de: string, vers: string): string[] | null {
  const i = ids.indexOf(de);
  const j = ids.indexOf(vers);
  if (i < 0 || j < 0 || i === j) return null;
  return deplacer(ids, i, j);
}

export function regleDeDepot(g: ElementGlisse, cible: ElementGlisse | null, t: EtatDuTableau): Depot {
  if (!cible) return RIEN;
  switch (g.type) {
    case "chapitre": {
      if (cible.type !== "chapitre") return RIEN;
      const ids = reordonner(t.chapitres, g.id, cible.id);
      return ids ? { k: "ordonnerChapitres", ids } : RIEN;
    }
    case "doc": {
      if (cible.type === "chapitre") return cible.id === g.chapterId ? RIEN : { k: "deplacer", docId: g.docId, chapitreId: cible.id };
      if (cible.type !== "doc" || cible.chapterId !== g.chapterId) return RIEN;
      const ids = reordonner(t.docsParChapitre.get(g.chapterId) ?? [], g.docId, cible.docId);
      return ids ? { k: "ordonnerDocs", chapitreId: g.chapterId, ids } : RIEN;
    }
    case "docLibre": {
      if (cible.type === "chapitre") return { k: "deplacer", docId: g.id, chapitreId: cible.id };
      if (cible.type !== "docLibre") return RIEN;
      const ids = reordonner(t.libres, g.id, cible.id);
      return ids ? { k: "ordonnerLibres", ids } : RIEN;
    }
  }
}

/**
 * The target of a chapter's document line, given the droppables under the
 * pointer (in their order) and whether the pointer is within its own card:
 * another chapter's card first; outside its own card nothing; else the
 * closest line of its own chapter (asked for only then).
 */
export function cibleDUneLigne(
  g: Extract<ElementGlisse, { type: "doc" }>,
  sousLePointeur: readonly ElementGlisse[],
  dansSaCarte: boolean,
  plusProcheDeSonChapitre: () => ElementGlisse | null,
): ElementGlisse | null {
  const autre = sousLePointeur.find((c) => c.type === "chapitre" && c.id !== g.chapterId);
  if (autre) return autre;
  if (!dansSaCarte) return null;
  return plusProcheDeSonChapitre();
}
