import { describe, expect, it } from "vitest";
import { ecrireTranches, lireTranches, TRANCHE_LABELS, trancheDeCarte, TRANCHES } from "../../../src/lib/study/tranches";

describe("bands", () => {
  it.each([
    [{ state: "new", reps: 4, difficulty: 9 }, "nouvelle"],
    [{ state: "review", reps: 0, difficulty: 9 }, "nouvelle"],
    [{ state: "review", difficulty: 9 }, "nouvelle"],
    [{ state: "review", reps: "3", difficulty: 9 }, "nouvelle"],
    [{ state: "review", reps: 3, difficulty: 9 }, "tres_difficile"],
    [{ state: "review", reps: 3, difficulty: 8 }, "tres_difficile"],
    [{ state: "review", reps: 3, difficulty: 6 }, "difficile"],
    [{ state: "learning", reps: 3, difficulty: 4 }, "moyenne"],
    [{ state: "review", reps: 3, difficulty: 3.99 }, "facile"],
    [{ state: "review", reps: 3, difficulty: null }, "facile"],
  ])("%j is %s", (card, tranche) => {
    expect(trancheDeCarte(card)).toBe(tranche);
  });

  it("reads and writes a selection", () => {
    expect(lireTranches("facile,inconnue")).toEqual(new Set(["facile"]));
    expect(lireTranches(["difficile", "nouvelle"])).toEqual(new Set(["nouvelle", "difficile"]));
    expect(lireTranches(TRANCHES.join(","))).toBeNull();
    expect(lireTranches("")).toBeNull();
    expect(lireTranches(undefined)).toBeNull();
    expect(ecrireTranches(lireTranches("tres_difficile,facile"))).toBe("facile,tres_difficile");
    expect(ecrireTranches(null)).toBe("");
  });

  it("has French labels", () => {
    expect(TRANCHES.map((t) => TRANCHE_LABELS[t])).toEqual(["Nouvelles", "Faciles", "Moyennes", "Difficiles", "Très difficiles"]);
  });
});
