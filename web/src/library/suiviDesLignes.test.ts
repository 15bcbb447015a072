import { describe, expect, it } from "vitest";
import { creerSuiviDesLignes } from "./suiviDesLignes";

describe("the lines followed while one of them is dragged", () => {
  // Ten lines 24 px high every 26 px, the first one's top 50 px below the card's top at 1000.
  const ordre = Array.from({ length: 10 }, (_, i) => `d${i}`);
  const centre = (i: number) => 1000 + 50 + i * 26 + 12;

  function suivre() {
    const s = creerSuiviDesLignes(26, 24);
    s.commencer("c", ordre, "d2", 50);
    const dits: string[] = [];
    for (const id of ordre) s.abonner(id, () => dits.push(id));
    const aller = (i: number | null) => {
      dits.length = 0;
      if (i === null) s.quitter();
      else s.viser(centre(i) + 3, 1000);
      s.ranger();
      return [...dits].sort();
    };
    return { s, aller };
  }

  it("tells only the lines whose shift changes, and shifts them as a sortable list", () => {
    const { s, aller } = suivre();
    expect(aller(2)).toEqual([]);
    expect(aller(5)).toEqual(["d2", "d3", "d4", "d5"]);
    expect(ordre.map((id) => s.decalage(id))).toEqual([0, 0, 78, -26, -26, -26, 0, 0, 0, 0]);
    expect(aller(6)).toEqual(["d2", "d6"]);
    expect(aller(0)).toEqual(["d0", "d1", "d2", "d3", "d4", "d5", "d6"]);
    expect(ordre.map((id) => s.decalage(id))).toEqual([26, 26, -52, 0, 0, 0, 0, 0, 0, 0]);
    expect(s.cible).toBe("d0");
    expect(aller(null)).toEqual(["d0", "d1", "d2"]);
    expect(s.cible).toBeNull();
    expect(aller(null)).toEqual([]);
  });

  it("finds only drawn lines, and forgets everything once reset", () => {
    const { s, aller } = suivre();
    s.dessinees(4, 8);
    s.viser(centre(1), 1000);
    expect(s.cible).toBe("d4");
    expect(aller(9)).toEqual(["d2", "d3", "d4", "d5", "d6", "d7"]);
    s.remettre();
    expect([s.chapitre, s.actif, s.cible, s.decalage("d3")]).toEqual([null, null, null, 0]);
  });
});
