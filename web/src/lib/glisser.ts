// What a drag step works out for a grid of tiles. The collision answers the
// same as dnd-kit's rectIntersection, worked out more cheaply: each side of
// a droppable's measured rectangle is a getter that sums the scroll offsets
// of its scrolling ancestors again. The tiles' own places and shifts are
// worked out here from their rectangles, the same way dnd-kit's
// rectSortingStrategy moves a sortable grid.
import type { Collision, CollisionDescriptor, CollisionDetection, DroppableContainer } from "@dnd-kit/core";
import { CSS, type Transform } from "@dnd-kit/utilities";

/** A rectangle on screen. */
export interface Place {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The area two rectangles share over the area they cover together, kept to 4 decimals as dnd-kit keeps it. */
const rapport = (commune: number, aireA: number, aireB: number) => Number((commune / (aireA + aireB - commune)).toFixed(4));

/**
 * The droppables the dragged rectangle overlaps, the largest shared area
 * first. A rectangle is read by its top first, and only one that overlaps the
 * dragged one vertically is read further: a grid's other rows cost one read each.
 */
export const intersectionDesRectangles: CollisionDetection = ({ collisionRect: cible, droppableRects, droppableContainers }) => {
  const collisions: CollisionDescriptor[] = [];
  const aireCible = cible.width * cible.height;
  const basCible = cible.top + cible.height;
  const droiteCible = cible.left + cible.width;
  for (const conteneur of droppableContainers) {
    const r = droppableRects.get(conteneur.id);
    if (!r) continue;
    const haut = r.top;
    const bas = Math.min(basCible, haut + r.height);
    const dessus = Math.max(cible.top, haut);
    if (!(dessus < bas)) continue;
    const gauche = r.left;
    const droite = Math.min(droiteCible, gauche + r.width);
    const debut = Math.max(cible.left, gauche);
    if (!(debut < droite)) continue;
    const valeur = rapport((droite - debut) * (bas - dessus), aireCible, r.width * r.height);
    if (valeur > 0) collisions.push({ id: conteneur.id, data: { droppableContainer: conteneur, value: valeur } });
  }
  return collisions.sort((a, b) => (b.data!.value as number) - (a.data!.value as number));
};

/** Two answers of a collision detection that name the same droppables (the same containers) in the same order, with the same values. */
export function memesCollisions(a: readonly Collision[], b: readonly Collision[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x.id !== y.id || x.data?.value !== y.data?.value || x.data?.droppableContainer !== y.data?.droppableContainer) return false;
  }
  return true;
}

const distance = (p: { x: number; y: number }, x: number, y: number) => Math.sqrt(Math.pow(p.x - x, 2) + Math.pow(p.y - y, 2));

/**
 * The droppables under the pointer, the nearest first (by the mean distance
 * to their corners): what dnd-kit's pointerWithin answers, with fewer reads.
 * A rectangle is read by its top and bottom first, its left and right only
 * when the pointer is level with it, and its corners are made from the sides
 * already read.
 */
export const pointeurDedans: CollisionDetection = ({ droppableContainers, droppableRects, pointerCoordinates: p }) => {
  if (!p) return [];
  const collisions: CollisionDescriptor[] = [];
  for (const conteneur of droppableContainers) {
    const r = droppableRects.get(conteneur.id);
    if (!r) continue;
    const haut = r.top;
    if (!(haut <= p.y && p.y <= r.bottom)) continue;
    const gauche = r.left;
    if (!(gauche <= p.x && p.x <= r.right)) continue;
    const droite = gauche + r.width;
    const bas = haut + r.height;
    const somme = distance(p, gauche, haut) + distance(p, droite, haut) + distance(p, gauche, bas) + distance(p, droite, bas);
    collisions.push({ id: conteneur.id, data: { droppableContainer: conteneur, value: Number((somme / 4).toFixed(4)) } });
  }
  return collisions.sort((a, b) => (a.data!.value as number) - (b.data!.value as number));
};

/**
 * Of the droppables, the one whose centre is nearest the dragged rectangle's
 * centre (the first of equals), or null when none is measured: what the first
 * answer of dnd-kit's closestCenter is. A rectangle is read by its top first,
 * and by its left only when its centre is level enough with the dragged one's
 * to be nearer than the nearest so far: a list's lines away from the dragged
 * one cost one read each.
 */
export function centreLePlusProche({
  collisionRect: cible,
  droppableRects,
  droppableContainers,
}: Pick<Parameters<CollisionDetection>[0], "collisionRect" | "droppableRects" | "droppableContainers">): DroppableContainer | null {
  const cx = cible.left + cible.width * 0.5;
  const cy = cible.top + cible.height * 0.5;
  let proche: DroppableContainer | null = null;
  let meilleure = Infinity;
  for (const conteneur of droppableContainers) {
    const r = droppableRects.get(conteneur.id);
    if (!r) continue;
    const dy = r.top + r.height * 0.5 - cy;
    // its distance is at least |dy|: it cannot be nearer (the first of equals stays)
    if (Math.abs(dy) > meilleure) continue;
    const d = Math.sqrt(Math.pow(r.left + r.width * 0.5 - cx, 2) + Math.pow(dy, 2));
    if (d < meilleure) {
      meilleure = d;
      proche = conteneur;
    }
  }
  return proche;
}

/** Of the places, the one the dragged rectangle shares most with (the first of equals), or null when it meets none. */
export function placeLaPlusCouverte<K>(cible: Place, places: Iterable<readonly [K, Place]>): { cle: K; valeur: number } | null {
  let meilleure: { cle: K; valeur: number } | null = null;
  const aireCible = cible.width * cible.height;
  for (const [cle, p] of places) {
    const largeur = Math.min(cible.left + cible.width, p.left + p.width) - Math.max(cible.left, p.left);
    const hauteur = Math.min(cible.top + cible.height, p.top + p.height) - Math.max(cible.top, p.top);
    if (!(largeur > 0 && hauteur > 0)) continue;
    const valeur = rapport(largeur * hauteur, aireCible, p.width * p.height);
    if (valeur > 0 && (meilleure === null || valeur > meilleure.valeur)) meilleure = { cle, valeur };
  }
  return meilleure;
}

/** The index, before the move, of the item that comes to `index` once the dragged one (at `actif`) takes the place of `survol`. */
export function indexVenantA(index: number, actif: number, survol: number): number {
  if (index === actif) return survol;
  if (survol < actif && index >= survol && index < actif) return index + 1;
  if (survol > actif && index <= survol && index > actif) return index - 1;
  return index;
}

/**
 * Where each drawn tile of a grid shifts while the tile `actif` is dragged
 * over the tile `survol` (both in `ordre`): to the place of the tile that
 * comes to its index. Only the tiles that move are answered; a tile whose
 * place, or the place it goes to, is not drawn stays.
 */
export function decalagesEnGrille(
  ordre: readonly string[],
  actif: string,
  survol: string | null,
  places: ReadonlyMap<string, Place>,
): Map<string, { x: number; y: number }> {
  const decalages = new Map<string, { x: number; y: number }>();
  const a = ordre.indexOf(actif);
  const s = survol === null ? -1 : ordre.indexOf(survol);
  if (a < 0 || s < 0 || a === s) return decalages;
  // only the tiles between the two indexes move
  const rangs = new Map<string, number>();
  for (let i = Math.min(a, s); i <= Math.max(a, s); i++) rangs.set(ordre[i], i);
  for (const [id, avant] of places) {
    const index = rangs.get(id);
    if (index === undefined) continue;
    const apres = places.get(ordre[indexVenantA(index, a, s)]);
    if (!apres) continue;
    const x = Math.round(apres.left - avant.left);
    const y = Math.round(apres.top - avant.top);
    if (x !== 0 || y !== 0) decalages.set(id, { x, y });
  }
  return decalages;
}

const EN_PLACE = "translate(0px, 0px)";
const immobile = (t: Transform) => t.x === 0 && t.y === 0 && t.scaleX === 1 && t.scaleY === 1;

/**
 * A sortable's transform while its list is being sorted: at its place it
 * keeps a zero shift rather than none, so that coming back to its place only
 * moves it. Losing its transform would lay it out again, and paint again the
 * whole scrolled content it sits in. The zero shift is written one way whether
 * the strategy answered none or a null move: written as another function list,
 * the same place would start a transition on every sortable of the list each
 * time the pointer enters or leaves it (a layer each while it runs, and an
 * event each at its end).
 */
export const transformDeTri = (transform: Transform | null, enTri: boolean): string | undefined =>
  enTri && (transform === null || immobile(transform)) ? EN_PLACE : CSS.Transform.toString(transform);

/**
 * Of a list's lines laid at a fixed step (`pas`) from `haut` (the top of its
 * first line), of which [debut, fin) are drawn, the one whose centre is
 * nearest the height `y`, the upper one of two as near; null when none is
 * drawn. It is what centreLePlusProche answers among those lines (they share
 * one left and width), worked out from the step instead of from each one.
 */
export function ligneAuPas(y: number, haut: number, pas: number, hauteur: number, debut: number, fin: number): number | null {
  if (fin <= debut) return null;
  const ecart = (i: number) => Math.abs(haut + i * pas + hauteur * 0.5 - y);
  const bornee = (i: number) => Math.min(fin - 1, Math.max(debut, i));
  const dessus = bornee(Math.floor((y - haut - hauteur * 0.5) / pas));
  const dessous = bornee(dessus + 1);
  return ecart(dessous) < ecart(dessus) ? dessous : dessus;
}

/**
 * The vertical shift of the line `index` of a list at a fixed step while the
 * line `actif` is dragged over the line `survol` (null: over none of the
 * list): the place it makes or takes, as dnd-kit's verticalListSortingStrategy
 * moves it.
 */
export function decalageAuPas(index: number, actif: number, survol: number | null, pas: number): number {
  if (survol === null || actif < 0) return 0;
  if (index === actif) return (survol - actif) * pas;
  if (index > actif && index <= survol) return -pas;
  if (index < actif && index >= survol) return pas;
  return 0;
}
