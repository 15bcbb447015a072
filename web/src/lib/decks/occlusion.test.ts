import { describe, expect, it } from "vitest";
import {
  borneZoom,
  couleurDeGroupe,
  groupesDeMasques,
  idDeMasque,
  lireOcclusion,
  masquesTestes,
  nettoyerMasque,
  PAS_BOUTON,
  styleDeMasque,
  tailleDuCadre,
  ZOOM_MAX,
  ZOOM_MIN,
  zoomApresMolette,
  type ModeOcclusion,
  type OcclusionMask,
} from "./occlusion";

const masque = (id: string, g?: number): OcclusionMask => ({ id, x: 0.1, y: 0.2, w: 0.3, h: 0.25, answer: id, g });

describe("occlusion masks", () => {
  it("groups masks by their number, ungrouped ones alone, with the group colours", () => {
    const groupes = groupesDeMasques([masque("a", 2), masque("b"), masque("c", 2), masque("d", 1)]);
    expect(groupes).toEqual([2, -2, 1]);
    expect(groupes.map(couleurDeGroupe)).toEqual(["#15803D", undefined, "#DC2626"]);
    expect([6, 10, 0, Number.NaN].map(couleurDeGroupe)).toEqual(["#DC2626", "#7E22CE", undefined, undefined]);
  });

  it.each([
    ["fields that are not an object", "texte"],
    ["no picture key", { imageKey: "", occlusions: [masque("a")] }],
    ["masks that are not a list", { imageKey: "img:a.png", occlusions: { a: 1 } }],
    ["no mask", { imageKey: "img:a.png", occlusions: [] }],
    ["a mask without a finite position", { imageKey: "img:a.png", occlusions: [masque("a"), { ...masque("b"), x: "0.1" }] }],
    ["a mask of infinite size", { imageKey: "img:a.png", occlusions: [{ ...masque("a"), w: Infinity }] }],
    ["a mask that is not an object", { imageKey: "img:a.png", occlusions: [null] }],
  ])("cannot read %s", (_cas, fields) => {
    expect(lireOcclusion(fields)).toBeNull();
  });

  it("reads the mode, unknown modes as hiding all", () => {
    const lire = (mode: unknown) => lireOcclusion({ imageKey: "img:a.png", occlusions: [masque("a")], mode })?.mode;
    expect([lire("group"), lire("hideOne"), lire("hideAll"), lire("autre"), lire(undefined)]).toEqual([
      "group",
      "hideOne",
      "hideAll",
      "hideAll",
      "hideAll",
    ]);
  });

  it("stores only the mask's own keys and places it in percent", () => {
    const brut = { ...masque("a", 3), hint: "h", selection: true, extra: 1 } as OcclusionMask;
    expect(nettoyerMasque(brut)).toEqual({ id: "a", x: 0.1, y: 0.2, w: 0.3, h: 0.25, answer: "a", hint: "h", g: 3 });
    expect(styleDeMasque({ x: 0.5, y: 0, w: 0.25, h: 1 })).toEqual({ left: "50%", top: "0%", width: "25%", height: "100%" });
    expect(idDeMasque()).toMatch(/^[0-9a-z]{7}$/);
  });
});

describe("framing", () => {
  it("keeps the zoom between 1 and 6, the ninth press of zoom in reaching 6", () => {
    let z = 1;
    const suite: number[] = [];
    for (let i = 0; i < 9; i++) suite.push((z = borneZoom(z * PAS_BOUTON)));
    expect(suite[7]).toBeCloseTo(1.25 ** 8);
    expect(suite[8]).toBe(ZOOM_MAX);
    expect([borneZoom(0.5), borneZoom(Number.NaN), borneZoom(9)]).toEqual([ZOOM_MIN, ZOOM_MIN, ZOOM_MAX]);
    expect([zoomApresMolette(2, -100), zoomApresMolette(2, 100), zoomApresMolette(1, 3)]).toEqual([2.24, 2 / 1.12, 1]);
  });

  it("fits the picture into its box, then zooms it", () => {
    expect(tailleDuCadre({ w: 1000, h: 500 }, { w: 400, h: 400 }, 1)).toEqual({ w: 400, h: 200 });
    expect(tailleDuCadre({ w: 1000, h: 500 }, { w: 400, h: 100 }, 1.5)).toEqual({ w: 300, h: 150 });
    expect(tailleDuCadre(null, { w: 400, h: 400 }, 1)).toBeNull();
    expect(tailleDuCadre({ w: 0, h: 0 }, { w: 400, h: 400 }, 1)).toBeNull();
  });

  it("tests a group in mode group, else the mask at the index, and nothing past both", () => {
    const occ = (mode: ModeOcclusion) => lireOcclusion({ imageKey: "img:a.png", mode, occlusions: [masque("a", 2), masque("b"), masque("c", 2)] })!;
    expect(masquesTestes(occ("group"), 0)).toEqual([true, false, true]);
    expect(masquesTestes(occ("group"), 1)).toEqual([false, true, false]);
    expect(masquesTestes(occ("hideAll"), 2)).toEqual([false, false, true]);
    expect(masquesTestes(occ("group"), 5)).toEqual([false, false, false]);
  });
});
