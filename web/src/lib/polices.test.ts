import { describe, expect, it } from "vitest";
import { famillesDe, familleTrouvee, pileDepuisLaPremiere, retenuePour } from "./polices";

const LISTE = `Roboto, "Noto Sans", Ubuntu, Cantarell, sans-serif`;

describe("the font list from its first family found", () => {
  it.each([
    { cas: "the first family is there: nothing changes", trouvees: ["Roboto", "Ubuntu"], pile: null, cherchees: ["Roboto"] },
    {
      cas: "a later one: the list from it, the families after it kept",
      trouvees: ["Ubuntu"],
      pile: `"Ubuntu", "Cantarell", sans-serif`,
      cherchees: ["Roboto", "Noto Sans", "Ubuntu"],
    },
    { cas: "none: the generic family", trouvees: [], pile: "sans-serif", cherchees: ["Roboto", "Noto Sans", "Ubuntu", "Cantarell"] },
  ])("$cas", ({ trouvees, pile, cherchees }) => {
    const demandees: string[] = [];
    expect(pileDepuisLaPremiere(famillesDe(LISTE), (f) => (demandees.push(f), trouvees.includes(f)))).toBe(pile);
    expect(demandees).toEqual(cherchees);
  });

  it("reads a list's families; one without a generic family where none is found changes nothing", () => {
    expect(famillesDe(` 'A B' , "C",, `)).toEqual(["A B", "C"]);
    expect(famillesDe("")).toEqual([]);
    expect(pileDepuisLaPremiere(famillesDe(`"A B", C`), () => false)).toBeNull();
  });

  it("a family counts as found when a text set in it is not as wide as in the generic family behind it", () => {
    const largeurs: Record<string, number> = {
      "16px monospace": 100,
      "16px serif": 80,
      '16px "Presente", monospace': 90,
      '16px "Absente", monospace': 100,
      '16px "Absente", serif': 80,
    };
    const contexte = { font: "", measureText() { return { width: largeurs[this.font] } as TextMetrics; } };
    expect(familleTrouvee(contexte, "Presente")).toBe(true);
    expect(familleTrouvee(contexte, "Absente")).toBe(false);
  });
});

describe("the lookup kept from one start to the next", () => {
  it.each([
    { cas: "made for this list", texte: JSON.stringify({ liste: LISTE, pile: '"Ubuntu", sans-serif' }), attendu: '"Ubuntu", sans-serif' },
    { cas: "made for this list, its first family found", texte: JSON.stringify({ liste: LISTE, pile: null }), attendu: null },
    { cas: "made for another list", texte: JSON.stringify({ liste: "Roboto, sans-serif", pile: "sans-serif" }), attendu: undefined },
    { cas: "an answer of the wrong kind", texte: JSON.stringify({ liste: LISTE, pile: 3 }), attendu: undefined },
    { cas: "not JSON", texte: "{", attendu: undefined },
    { cas: "nothing kept", texte: null, attendu: undefined },
  ])("$cas", ({ texte, attendu }) => {
    const r = retenuePour(texte, LISTE);
    if (attendu === undefined) expect(r).toBeNull();
    else expect(r).toEqual({ liste: LISTE, pile: attendu });
  });
});
