import { describe, expect, it } from "vitest";
import {
  couleurDeGroupe,
  groupesDeMasques,
  idDeMasque,
  lireOcclusion,
  nettoyerMasque,
  styleDeMasque,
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
