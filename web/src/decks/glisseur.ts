// The tiles of the Decks page while one of them is dragged: which drawn
// tile the dragged one is over, from the places the tiles hold in the page's
// layout, and where each drawn tile shifts meanwhile, told to that tile
// alone. The tiles are not droppables of the drag library: its droppables are
// measured again whenever one comes or goes, and every one of its sortables
// is drawn again whenever the tile under the pointer changes, and a grid
// drawn by the rows near the view gains and loses tiles at every row the
// page scrolls by under the pointer.
import { useCallback, useSyncExternalStore } from "react";
import { decalagesEnGrille, placeLaPlusCouverte, type Place } from "../lib/glisser";

export interface Decalage {
  x: number;
  y: number;
}

export interface TuileSurvolee {
  id: string;
  section: string;
  /** How much of the dragged tile it shares (0..1). */
  valeur: number;
}

export interface Glisseur {
  /** A drawn tile's node; the answer takes it away again. */
  inscrire(id: string, section: string, noeud: HTMLElement): () => void;
  abonner(id: string, fn: () => void): () => void;
  decalage(id: string): Decalage | undefined;
  /**
   * The drawn tile the dragged rectangle shares most with, kept as the drop's target; none when it
   * shares no more than `aBattre` (what the best section shares).
   */
  survoler(cible: Place, aBattre: number): TuileSurvolee | null;
  /** The tile the dragged one was last over (null: none). */
  readonly survol: TuileSurvolee | null;
  /** Shifts the drawn tiles of `ordre` as `actif` takes the place of `survol` (null: every tile back). */
  ranger(ordre: readonly string[], actif: string, survol: string | null): void;
  /** Every tile back, no target: at the start and end of a drag. */
  remettre(): void;
}

export function creerGlisseur(): Glisseur {
  const noeuds = new Map<string, { noeud: HTMLElement; section: string }>();
  const abonnes = new Map<string, () => void>();
  let decalages = new Map<string, Decalage>();
  let places = new Map<string, Place>();
  let survol: TuileSurvolee | null = null;

  // The place a tile holds in the layout, shifts left out: from its offsets in its positioned parent,
  // which no shift moves (reading them lays the page out once per step at most, and a transition
  // under way does not move them).
  // A tile in a row drawn near the view (its positioned parent holds that row alone) keeps its place
  // in the row while the row keeps its size, for the rest of the drag: each step then reads one
  // rectangle per row rather than every tile's offsets.
  let dansLaRangee = new WeakMap<HTMLElement, { parent: HTMLElement; left: number; top: number; width: number; height: number; largeur: number; hauteur: number }>();
  const mesurer = (): Map<string, Place> => {
    const parents = new Map<Element, DOMRect>();
    const rectDe = (parent: HTMLElement) => {
      let r = parents.get(parent);
      if (!r) parents.set(parent, (r = parent.getBoundingClientRect()));
      return r;
    };
    const m = new Map<string, Place>();
    for (const [id, { noeud }] of noeuds) {
      const connue = dansLaRangee.get(noeud);
      if (connue) {
        const r = rectDe(connue.parent);
        if (r.width === connue.largeur && r.height === connue.hauteur) {
          m.set(id, { left: r.left + connue.left, top: r.top + connue.top, width: connue.width, height: connue.height });
          continue;
        }
      }
      const parent = noeud.offsetParent as HTMLElement | null;
      if (!parent) continue;
      const r = rectDe(parent);
      const place = { left: parent.clientLeft + noeud.offsetLeft, top: parent.clientTop + noeud.offsetTop, width: noeud.offsetWidth, height: noeud.offsetHeight };
      m.set(id, { left: r.left + place.left, top: r.top + place.top, width: place.width, height: place.height });
      if (parent.dataset.fenetreCle !== undefined) dansLaRangee.set(noeud, { parent, ...place, largeur: r.width, hauteur: r.height });
    }
    return m;
  };

  const changer = (suivants: Map<string, Decalage>) => {
    const avant = decalages;
    decalages = suivants;
    // (two passes rather than a set of both: a step makes no garbage here)
    for (const [id, b] of suivants) {
      const a = avant.get(id);
      if (a?.x !== b.x || a?.y !== b.y) abonnes.get(id)?.();
    }
    for (const id of avant.keys()) if (!suivants.has(id)) abonnes.get(id)?.();
  };

  return {
    inscrire(id, section, noeud) {
      noeuds.set(id, { noeud, section });
      // (a tile drawn again elsewhere may have put its new node in first)
      return () => {
        if (noeuds.get(id)?.noeud === noeud) noeuds.delete(id);
      };
    },
    abonner(id, fn) {
      abonnes.set(id, fn);
      return () => {
        if (abonnes.get(id) === fn) abonnes.delete(id);
      };
    },
    decalage: (id) => decalages.get(id),
    survoler(cible, aBattre) {
      places = mesurer();
      const t = placeLaPlusCouverte(cible, places);
      survol = t && t.valeur >= aBattre ? { id: t.cle, section: noeuds.get(t.cle)!.section, valeur: t.valeur } : null;
      return survol;
    },
    get survol() {
      return survol;
    },
    ranger(ordre, actif, cible) {
      changer(decalagesEnGrille(ordre, actif, cible, places));
    },
    remettre() {
      survol = null;
      dansLaRangee = new WeakMap();
      changer(new Map());
    },
  };
}

/** The shift of one tile: it is drawn again only when its own shift changes. */
export function useDecalage(g: Glisseur, id: string): Decalage | undefined {
  const abonner = useCallback((fn: () => void) => g.abonner(id, fn), [g, id]);
  return useSyncExternalStore(abonner, () => g.decalage(id));
}
