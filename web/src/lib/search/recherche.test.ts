import { describe, expect, it } from "vitest";
import { normaliserRecherche, rechercher, scoreRecherche, type LecteurTables } from "./recherche";

describe("scoreRecherche", () => {
  it.each<[string, string, number]>([
    ["Cardiologie", "cardio", 118.625],
    ["Cardiologie", "logie", 58.625],
    ["Sémiologie cardiaque", "cardi", 87.5],
    ["Sémiologie", "SÉMIO", 100 + 20 - 10 / 8],
    ["Cœur", "coeur", 0],
    ["Cardiologie", "", 0],
    ["Cardiologie", "pneumo", 0],
    // Only the first occurrence counts, even when a later one starts a word.
    ["xcardio cardio", "cardio", 40 + 20 - 14 / 8],
    // Separators: no-break space, narrow no-break space, curly apostrophe, guillemet, slash, bracket.
    ["Cours\u00a0cardio", "cardio", 70 + 20 - 12 / 8],
    ["Cours\u202fcardio", "cardio", 70 + 20 - 12 / 8],
    ["L’artère", "artere", 70 + 20 - 8 / 8],
    ["«Rein»", "rein", 70 + 20 - 6 / 8],
    ["TD/rein", "rein", 70 + 20 - 7 / 8],
    ["[rein", "rein", 70 + 20 - 5 / 8],
    ["a—rein", "rein", 70 + 20 - 6 / 8],
    ["arein", "rein", 40 + 20 - 5 / 8],
    // Long titles get no length bonus; outside the BMP a character counts twice.
    ["x".repeat(159) + "rein", "rein", 40],
    ["𝔄rein", "rein", 40 + 20 - 6 / 8],
  ])("%j against %j scores %d", (texte, requete, score) => {
    expect(scoreRecherche(texte, requete)).toBeCloseTo(score, 10);
  });

  it("folds diacritics of every kind, not only the Latin combining range", () => {
    expect(normaliserRecherche("Ÿ É ñ")).toBe("y e n");
    expect(normaliserRecherche("œ")).toBe("œ");
  });
});

function tables(t: Record<string, Record<string, unknown>[]>): LecteurTables {
  return async (nom) => t[nom] ?? [];
}

const ARBRE = {
  academic_years: [{ id: "y1", label: "DFGSM2" }],
  semesters: [{ id: "s1", label: "S1", year_id: "y1" }, { id: "s2", label: "", year_id: "perdu" }],
  subjects: [
    { id: "m1", name: "Cardio", semester_id: "s1" },
    { id: "m2", name: "Pneumo", semester_id: "s2" },
    { id: "mx", name: "Effacée", semester_id: "s1", deleted_at: "2026-01-01T00:00:00Z" },
  ],
  chapters: [
    { id: "c1", name: "ECG", subject_id: "m1" },
    { id: "c2", name: "", subject_id: "m2" },
  ],
};

describe("rechercher", () => {
  it("gives each hit its context path and route, encoding only the document id", async () => {
    const lire = tables({
      ...ARBRE,
      documents: [
        { id: "d 1/é", title: "Cours ECG", chapter_id: "c1", subject_id: "m1" },
        { id: "d2", title: "Cours BPCO", chapter_id: "c2" },
        { id: "d3", title: "Cours souffles", subject_id: "m1" },
        { id: "d4", title: "Cours libre" },
        { id: "d5", title: "Cours orphelin", chapter_id: "inconnu" },
        { id: "d6", title: "Cours effacé", subject_id: "mx" },
        { id: "d7", title: "Cours supprimé", deleted_at: "2026-01-01T00:00:00Z" },
        { id: "d8", title: null },
      ],
    });
    const r = await rechercher("  cours ", 20, lire);
    const parId = Object.fromEntries(r.map((x) => [x.id, [x.context, x.href]]));
    expect(parId).toEqual({
      "d 1/é": ["DFGSM2 › S1 › Cardio › ECG", "/library/groupe/c1?doc=d%201%2F%C3%A9"],
      d2: ["Pneumo", "/library/groupe/c2?doc=d2"],
      d3: ["DFGSM2 › S1 › Cardio", "/library/matiere/m1"],
      d4: ["", "/library"],
      d5: ["", "/library/groupe/inconnu?doc=d5"],
      d6: ["", "/library/matiere/mx"],
    });
    expect(r.every((x) => x.kind === "document" && x.score > 0)).toBe(true);
  });

  it.each(["", " ", "c", "  c  "])("finds nothing for %j", async (q) => {
    expect(await rechercher(q, 20, tables({ documents: [{ id: "1", title: "c" }] }))).toEqual([]);
  });

  it("orders by score, breaks ties by label, and keeps at most the limit", async () => {
    const documents = [
      { id: "z", title: "Zèta rein" },
      { id: "a", title: "Alfa rein" },
      { id: "e", title: "Éclo rein" },
      { id: "best", title: "rein" },
      ...Array.from({ length: 30 }, (_, i) => ({ id: `n${i}`, title: `note ${String(i).padStart(2, "0")} sur le rein du patient` })),
    ];
    const r = await rechercher("rein", 20, tables({ documents }));
    expect(r).toHaveLength(20);
    expect(r.slice(0, 4).map((x) => x.id)).toEqual(["best", "a", "e", "z"]);
    expect(r.slice(4).map((x) => x.id)).toEqual(Array.from({ length: 16 }, (_, i) => `n${i}`));
    expect(await rechercher("rein", 3, tables({ documents }))).toHaveLength(3);
  });
});
