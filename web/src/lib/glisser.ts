// What a drag step works out for a grid of tiles, the same answers as
// dnd-kit's rectIntersection and rectSortingStrategy, worked out more
// cheaply. Each side of a droppable's measured rectangle is a getter that sums
// the scroll offsets of its scrolling ancestors again, and both run at every
// step of a drag: the collision over every droppable, the strategy once for
// every drawn tile (where dnd-kit's copies the list of all the rectangles).
import type { CollisionDescriptor, CollisionDetection } from "@dnd-kit/core";
import type { SortingStrategy } from "@dnd-kit/sortable";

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
    const commune = (droite - debut) * (bas - dessus);
    const rapport = Number((commune / (aireCible + r.width * r.height - commune)).toFixed(4));
    if (rapport > 0) collisions.push({ id: conteneur.id, data: { droppableContainer: conteneur, value: rapport } });
  }
  return collisions.sort((a, b) => (b.data!.value as number) - (a.data!.value as number));
};

/**
 * Where a tile of a sorted grid moves while another is dragged over it: to
 * the place of the tile that would be at its index once the dragged one is
 * moved to the index it is over. Reads only those two rectangles.
 */
export const rangementEnGrille: SortingStrategy = ({ rects, activeIndex, overIndex, index }) => {
  // the index, before the move, of the tile that comes to `index` after it
  let source = index;
  if (index === activeIndex) source = overIndex;
  else if (overIndex < activeIndex && index > overIndex && index < activeIndex) source = index + 1;
  else if (overIndex > activeIndex && index < overIndex && index > activeIndex) source = index - 1;
  else if (overIndex < activeIndex && index === overIndex) source = index + 1;
  else if (overIndex > activeIndex && index === overIndex) source = index - 1;
  const avant = rects[index];
  const apres = rects[source];
  if (!apres || !avant) return null;
  return { x: apres.left - avant.left, y: apres.top - avant.top, scaleX: apres.width / avant.width, scaleY: apres.height / avant.height };
};
