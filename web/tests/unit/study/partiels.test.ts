import { describe, expect, it } from "vitest";
import { adresseMix, groupesDePaquets, idsDecksAvecCartes, tailleSaisie } from "../../../src/lib/study";
import type { DeckSummary, Tree } from "../../../src/lib/localdb/lecture";

const deck = (id: string, total: number, subjectId: string | null = null, chapterId: string | null = null): DeckSummary => ({
  id,
  name: `Deck ${id}`,
  chapterId,
  subjectId,
  badge: null,
  badgeCouleur: null,
  total,
  due: 0,
  fresh: 0,
});

const chapitre = (id: string, subjectId: string) => ({ id, name: id, subjectId, position: 0 });
const TREE: Tree = {
  years: [
    {
      id: "a2",
      label: "DFGSM2",
      semesters: [
        {
          id: "s1",
          label: "S1",
          subjects: [
            { id: "cardio", name: "Cardio", color: "#d9480f", chapters: [chapitre("ic", "cardio")] },
            { id: "pneumo", name: "Pneumo", color: null, chapters: [] },
          ],
        },
        { id: "s2", label: "S2", subjects: [{ id: "nephro", name: "Néphro", color: null, chapters: [chapitre("rein", "nephro")] }] },
      ],
    },
  ],
};

describe("deck groups", () => {
  it("follow the tree's order, keep list order inside a group, put 'Sans matière' last and hide empty decks", () => {
    const decks = [
      deck("orphelin", 4),
      deck("rein", 30, null, "rein"),
      deck("vide", 0, "cardio"),
      deck("ic", 12, null, "ic"),
      deck("ailleurs", 2, "matiere-disparue"),
      deck("ecg", 8, "cardio"),
    ];
    const groupes = groupesDePaquets(decks, TREE);
    expect(groupes.map((g) => [g.id, g.nom, g.couleur, g.decks.map((d) => d.id)])).toEqual([
      ["cardio", "Cardio · DFGSM2 S1", "#d9480f", ["ic", "ecg"]],
      // No colour of its own: the palette colour of its place in its semester.
      ["nephro", "Néphro · DFGSM2 S2", "#3f51b5", ["rein"]],
      [null, "", "var(--neutral-line)", ["orphelin", "ailleurs"]],
    ]);
    expect(groupesDePaquets(decks, null).map((g) => g.id)).toEqual([null]);
    expect(groupesDePaquets([deck("vide", 0)], TREE)).toEqual([]);
    expect(idsDecksAvecCartes(decks)).toEqual(["orphelin", "rein", "ic", "ailleurs", "ecg"]);
  });
});

describe("session size", () => {
  it.each([
    ["", 1],
    ["0", 1],
    ["abc", 1],
    ["37.6", 38],
    ["1000", 500],
    ["-5", 1],
    ["120", 120],
  ])("typed %j gives %i", (t, n) => {
    expect(tailleSaisie(t)).toBe(n);
  });

  it("the mixed session's address lists the chosen decks in list order", () => {
    const decks = [deck("a", 120), deck("b", 80), deck("c", 3)];
    expect(adresseMix(decks, new Set(["c", "a"]), 300)).toBe("/flashcards/mix?decks=a,c&size=300");
  });
});
