import { describe, expect, it } from "vitest";
import { closestCenter, pointerWithin, rectIntersection, type ClientRect, type DroppableContainer, type UniqueIdentifier } from "@dnd-kit/core";
import { rectSortingStrategy, verticalListSortingStrategy } from "@dnd-kit/sortable";
import {
  centreLePlusProche,
  decalageAuPas,
  decalagesEnGrille,
  intersectionDesRectangles,
  ligneAuPas,
  memesCollisions,
  placeLaPlusCouverte,
  pointeurDedans,
  transformDeTri,
  type Place,
} from "./glisser";

/** A measured rectangle as the drag layer keeps it: its sides are getters (counted here). */
function rectangleMesure(x: number, y: number, w: number, h: number, lectures: { n: number }): ClientRect {
  const r = { width: w, height: h } as ClientRect;
  for (const [cle, v] of [["top", y], ["left", x], ["bottom", y + h], ["right", x + w]] as const)
    Object.defineProperty(r, cle, { get: () => (lectures.n++, v), enumerable: true });
  return r;
}

function scene(boites: [string, number, number, number, number][]) {
  const lectures = { n: 0 };
  const droppableRects = new Map<UniqueIdentifier, ClientRect>();
  const droppableContainers = boites.map(([id, x, y, w, h]) => {
    droppableRects.set(id, rectangleMesure(x, y, w, h, lectures));
    return { id, key: id, data: { current: {} }, disabled: false, node: { current: null }, rect: { current: null } } as unknown as DroppableContainer;
  });
  return { lectures, droppableRects, droppableContainers };
}

const tuile = (x: number, y: number): ClientRect => ({ top: y, left: x, width: 240, height: 90, bottom: y + 90, right: x + 240 });

// A grid of 4 × 25 tiles (250 × 100 apart), a section around it, and an empty section below.
const GRILLE: [string, number, number, number, number][] = [
  ["section:a", 0, 0, 1000, 2500],
  ...Array.from({ length: 100 }, (_, i): [string, number, number, number, number] => [`d${i}`, (i % 4) * 250, Math.floor(i / 4) * 100, 240, 90]),
  ["section:b", 0, 2500, 1000, 40],
];

// Where the dragged rectangle can be.
const CAS: [string, ClientRect][] = [
  ["over a tile, across four", tuile(130, 1045)],
  ["exactly on a tile", tuile(250, 300)],
  ["between two rows", tuile(10, 2485)],
  ["on the empty section", tuile(0, 2495)],
  ["touching edges only", tuile(240, 90)],
  ["outside everything", tuile(2000, 5000)],
  ["a zero-size rectangle", { top: 50, left: 50, width: 0, height: 0, bottom: 50, right: 50 }],
];

describe("intersectionDesRectangles", () => {
  it.each(CAS)("answers what rectIntersection answers: %s", (_, collisionRect) => {
    const a = scene(GRILLE);
    const b = scene(GRILLE);
    const attendu = rectIntersection({ active: null as never, collisionRect, droppableRects: a.droppableRects, droppableContainers: a.droppableContainers, pointerCoordinates: null });
    const obtenu = intersectionDesRectangles({ active: null as never, collisionRect, droppableRects: b.droppableRects, droppableContainers: b.droppableContainers, pointerCoordinates: null });
    expect(obtenu.map((c) => [c.id, c.data?.value])).toEqual(attendu.map((c) => [c.id, c.data?.value]));
    expect(obtenu.map((c) => (c.data?.droppableContainer as DroppableContainer).id)).toEqual(obtenu.map((c) => c.id));
  });

  it("reads one side of the rectangles in other rows, and all of those it overlaps", () => {
    const a = scene(GRILLE);
    const b = scene(GRILLE);
    const collisionRect = tuile(130, 1045);
    rectIntersection({ active: null as never, collisionRect, droppableRects: a.droppableRects, droppableContainers: a.droppableContainers, pointerCoordinates: null });
    intersectionDesRectangles({ active: null as never, collisionRect, droppableRects: b.droppableRects, droppableContainers: b.droppableContainers, pointerCoordinates: null });
    // 102 rectangles: each read for its top, and the section and the 8 tiles of the two rows it crosses for their left too
    expect(b.lectures.n).toBe(102 + 9);
    expect(a.lectures.n).toBeGreaterThanOrEqual(4 * 102);
  });
});

describe("pointeurDedans", () => {
  // Cards that overlap the section around them and, for two of them, each other.
  const CARTES: [string, number, number, number, number][] = [
    ...GRILLE,
    ["chevauche:1", 200, 50, 100, 100],
    ["chevauche:2", 260, 80, 100, 100],
  ];
  it.each([
    ["inside one tile and the section", { x: 130.5, y: 1045.25 }],
    ["where two cards, a tile and the section meet", { x: 270, y: 85 }],
    ["on a tile's corner", { x: 240, y: 90 }],
    ["in the gap between two tiles", { x: 245, y: 40 }],
    ["on the empty section's bottom edge", { x: 500, y: 2540 }],
    ["outside everything", { x: -1, y: 10 }],
  ])("answers what pointerWithin answers: %s", (_, pointerCoordinates) => {
    const a = scene(CARTES);
    const b = scene(CARTES);
    const collisionRect = tuile(0, 0);
    const attendu = pointerWithin({ active: null as never, collisionRect, droppableRects: a.droppableRects, droppableContainers: a.droppableContainers, pointerCoordinates });
    const obtenu = pointeurDedans({ active: null as never, collisionRect, droppableRects: b.droppableRects, droppableContainers: b.droppableContainers, pointerCoordinates });
    expect(obtenu.map((c) => [c.id, c.data?.value])).toEqual(attendu.map((c) => [c.id, c.data?.value]));
    expect(obtenu.map((c) => (c.data?.droppableContainer as DroppableContainer).id)).toEqual(obtenu.map((c) => c.id));
    expect(b.lectures.n).toBeLessThan(a.lectures.n);
  });

  it("reads the rectangles of other rows by their top and bottom only, and answers none without a pointer", () => {
    const b = scene(GRILLE);
    pointeurDedans({ active: null as never, collisionRect: tuile(0, 0), droppableRects: b.droppableRects, droppableContainers: b.droppableContainers, pointerCoordinates: { x: 130, y: 1045 } });
    // 102 rectangles: the 40 tiles of the rows above the pointer cost a top and a bottom, the 56 below it and the empty
    // section a top; of the row level with it, the tile under the pointer four reads, the three to its right three;
    // the section around them four
    expect(b.lectures.n).toBe(40 * 2 + 56 + 1 + 4 + 3 * 3 + 4);
    const c = scene(GRILLE);
    expect(pointeurDedans({ active: null as never, collisionRect: tuile(0, 0), droppableRects: c.droppableRects, droppableContainers: c.droppableContainers, pointerCoordinates: null })).toEqual([]);
    expect(c.lectures.n).toBe(0);
  });
});

describe("centreLePlusProche", () => {
  // A card's 60 lines, 26 px apart, one column.
  const LIGNES: [string, number, number, number, number][] = Array.from({ length: 60 }, (_, i) => [`doc:${i}`, 500, 100 + i * 26, 200, 24]);
  const ligne = (x: number, y: number): ClientRect => ({ top: y, left: x, width: 200, height: 24, bottom: y + 24, right: x + 200 });
  it.each([
    ...CAS.map(([nom, r]): [string, [string, number, number, number, number][], ClientRect] => [`a grid, ${nom}`, GRILLE, r]),
    ["a list, on a line", LIGNES, ligne(500, 100 + 17 * 26)],
    ["a list, halfway between two lines (the first stays)", LIGNES, ligne(500, 100 + 17 * 26 + 13)],
    ["a list, off to its side", LIGNES, ligne(1400, 900)],
    ["a list, above it", LIGNES, ligne(480, -300)],
    ["nothing measured", [], ligne(0, 0)],
  ])("answers the first of closestCenter: %s", (_, boites, collisionRect) => {
    const a = scene(boites);
    const b = scene(boites);
    const attendu = closestCenter({ active: null as never, collisionRect, droppableRects: a.droppableRects, droppableContainers: a.droppableContainers, pointerCoordinates: null })[0];
    const obtenu = centreLePlusProche({ collisionRect, droppableRects: b.droppableRects, droppableContainers: b.droppableContainers });
    expect(obtenu?.id ?? null).toBe(attendu?.id ?? null);
  });

  it("reads the left of only the lines that could be nearer", () => {
    const b = scene(LIGNES);
    centreLePlusProche({ collisionRect: ligne(510, 100 + 30 * 26 + 3), droppableRects: b.droppableRects, droppableContainers: b.droppableContainers });
    // every top once, and the left of the lines 0 to 30 only, each nearer than those before it
    expect(b.lectures.n).toBe(60 + 31);
  });
});

describe("placeLaPlusCouverte", () => {
  it.each(CAS)("finds the tile rectIntersection puts first: %s", (_, collisionRect) => {
    const tuiles = GRILLE.filter(([id]) => !id.startsWith("section"));
    const a = scene(tuiles);
    const attendu = rectIntersection({ active: null as never, collisionRect, droppableRects: a.droppableRects, droppableContainers: a.droppableContainers, pointerCoordinates: null })[0];
    const places = tuiles.map(([id, left, top, width, height]): [string, Place] => [id, { left, top, width, height }]);
    const obtenu = placeLaPlusCouverte(collisionRect, places);
    expect(obtenu && [obtenu.cle, obtenu.valeur]).toEqual(attendu ? [attendu.id, attendu.data?.value] : null);
  });
});

describe("decalagesEnGrille", () => {
  it("shifts every drawn tile as rectSortingStrategy does, for every dragged and hovered tile, holes included", () => {
    // 11 tiles by rows of 4 (the last one wider, one row a little lower), two of them not drawn
    const rects: ClientRect[] = Array.from({ length: 11 }, (_, i) => {
      const [x, y, w] = [(i % 4) * 250, Math.floor(i / 4) * 100 + (i >= 8 ? 7.4 : 0), i === 10 ? 490 : 240];
      return { left: x, top: y, width: w, height: 90, right: x + w, bottom: y + 90 };
    });
    delete rects[3];
    delete rects[7];
    const ordre = Array.from({ length: 11 }, (_, i) => `t${i}`);
    const places = new Map<string, Place>();
    rects.forEach((r, i) => r && places.set(`t${i}`, r));
    let comparees = 0;
    for (let activeIndex = 0; activeIndex < 11; activeIndex++)
      for (let overIndex = 0; overIndex < 11; overIndex++) {
        const obtenu = decalagesEnGrille(ordre, ordre[activeIndex], ordre[overIndex], places);
        for (let index = 0; index < 11; index++) {
          const r = rectSortingStrategy({ rects, activeNodeRect: null, activeIndex, overIndex, index });
          const attendu = r && (Math.round(r.x) !== 0 || Math.round(r.y) !== 0) ? { x: Math.round(r.x), y: Math.round(r.y) } : undefined;
          expect(obtenu.get(ordre[index]), `${activeIndex} over ${overIndex}, tile ${index}`).toEqual(attendu);
          comparees++;
        }
      }
    expect(comparees).toBe(11 ** 3);
  });

  it("shifts nothing when the dragged tile is over none, over itself, or over a tile of another grid", () => {
    const places = new Map<string, Place>([["a", { left: 0, top: 0, width: 10, height: 10 }], ["b", { left: 20, top: 0, width: 10, height: 10 }]]);
    for (const survol of [null, "a", "x"]) expect(decalagesEnGrille(["a", "b"], "a", survol, places).size).toBe(0);
  });
});

describe("transformDeTri", () => {
  const nul = { x: 0, y: 0, scaleX: 1, scaleY: 1 };
  it.each([
    ["no move, list not sorted", null, false, undefined],
    ["no move, list sorted", null, true, "translate(0px, 0px)"],
    ["a null move, list sorted: the same text as no move", nul, true, "translate(0px, 0px)"],
    ["a null move, list not sorted", nul, false, "translate3d(0px, 0px, 0) scaleX(1) scaleY(1)"],
    ["a shift, list sorted", { ...nul, y: 26 }, true, "translate3d(0px, 26px, 0) scaleX(1) scaleY(1)"],
    ["a scale alone is a move", { ...nul, scaleX: 0.5 }, true, "translate3d(0px, 0px, 0) scaleX(0.5) scaleY(1)"],
  ])("%s", (_cas, transform, enTri, attendu) => {
    expect(transformDeTri(transform, enTri)).toBe(attendu);
  });
});

describe("lines at a fixed step", () => {
  // A card's list: lines 24 px high every 26 px, the first one's top at 100.5, the lines [3, 9) of 12 drawn.
  const HAUT = 100.5;
  const lignes = (debut: number, fin: number) =>
    scene(Array.from({ length: fin - debut }, (_, k): [string, number, number, number, number] => [`l${debut + k}`, 40, HAUT + (debut + k) * 26, 200, 24]));

  it.each([
    ["on a line's centre", HAUT + 5 * 26 + 12, 5],
    ["just above the middle between two lines", HAUT + 5 * 26 + 24.9, 5],
    ["at the middle between two lines: the upper one", HAUT + 5 * 26 + 25, 5],
    ["just below the middle", HAUT + 5 * 26 + 25.1, 6],
    ["above the lines drawn (the card's head)", HAUT - 40, 3],
    ["below the lines drawn", HAUT + 30 * 26, 8],
    ["on the first line drawn", HAUT + 3 * 26 + 1, 3],
  ])("%s", (_cas, y, attendu) => {
    expect(ligneAuPas(y, HAUT, 26, 24, 3, 9)).toBe(attendu);
  });

  it("answers the line the nearest centre among the drawn lines finds, for every height of the dragged line", () => {
    for (const [debut, fin] of [[3, 9], [0, 12], [5, 6]]) {
      const { droppableRects, droppableContainers } = lignes(debut, fin);
      for (let y = HAUT - 80; y < HAUT + 14 * 26; y += 0.25) {
        // the dragged line is a little narrower and to the right: only the height tells the lines apart
        const collisionRect = { top: y - 12, left: 55, width: 190, height: 24, bottom: y + 12, right: 245 };
        const attendu = centreLePlusProche({ collisionRect, droppableRects, droppableContainers })!.id;
        expect(`l${ligneAuPas(y, HAUT, 26, 24, debut, fin)}`, `y ${y}, lines [${debut}, ${fin})`).toBe(attendu);
      }
    }
    expect(ligneAuPas(200, HAUT, 26, 24, 4, 4)).toBeNull();
  });

  it("shifts each line as the sortable list strategy does", () => {
    const rects = Array.from({ length: 7 }, (_, i) => ({ top: HAUT + i * 26, left: 40, width: 200, height: 24, bottom: HAUT + i * 26 + 24, right: 240 }));
    for (let actif = 0; actif < 7; actif++)
      for (let survol = 0; survol < 7; survol++)
        for (let index = 0; index < 7; index++) {
          const attendu = verticalListSortingStrategy({ rects, activeNodeRect: rects[actif], activeIndex: actif, overIndex: survol, index })?.y ?? 0;
          expect(decalageAuPas(index, actif, survol, 26), `${actif} over ${survol}, line ${index}`).toBe(attendu);
        }
    // over no line of the list, or no dragged line in it: nothing moves
    expect([decalageAuPas(2, 4, null, 26), decalageAuPas(4, 4, null, 26), decalageAuPas(2, -1, 5, 26)]).toEqual([0, 0, 0]);
  });
});

describe("memesCollisions", () => {
  const conteneur = { id: "section:a" } as unknown as DroppableContainer;
  const autre = { id: "section:a" } as unknown as DroppableContainer;
  const c = (id: string, value: number, droppableContainer: DroppableContainer | undefined = conteneur) => ({ id, data: { droppableContainer, value } });
  it.each([
    ["the same droppables and values", [c("a", 0.5), c("b", 0.25)], [c("a", 0.5), c("b", 0.25)], true],
    ["both empty", [], [], true],
    ["another value", [c("a", 0.5)], [c("a", 0.4)], false],
    ["another order", [c("a", 0.5), c("b", 0.5)], [c("b", 0.5), c("a", 0.5)], false],
    ["one more", [c("a", 0.5)], [c("a", 0.5), c("b", 0.1)], false],
    ["the same id from another container (measured again)", [c("a", 0.5)], [c("a", 0.5, autre)], false],
    ["an answer without data against one with", [{ id: "a" }], [c("a", 0.5)], false],
  ])("%s", (_cas, a, b, attendu) => {
    expect(memesCollisions(a, b)).toBe(attendu);
    expect(memesCollisions(b, a)).toBe(attendu);
  });
});
