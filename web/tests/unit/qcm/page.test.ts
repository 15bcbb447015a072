// The QCM page's rules: the opening tab, the side list's membership, the
// title filter, where a drop goes, the positions a reorder writes, and the
// exchange dialog's states.
import { describe, expect, it } from "vitest";
import { SECTION_SANS, SECTION_TOUT, grouperEnSections } from "../../../src/lib/sections";
import type { Tentative } from "../../../src/lib/qcm/copies";
import type { ExportEpreuve, ImportEpreuve } from "../../../src/lib/qcm/echange";
import {
  ECHANGE_REPOS,
  dansLaListe,
  echangeReducer,
  entreesLaterales,
  etatsDesSeries,
  filtrerParTitre,
  issueDuDepot,
  ongletDeParametre,
  positionsApresReordre,
  type EtatEchange,
} from "../../../src/lib/qcm/page";
import type { Serie } from "../../../src/lib/qcm/series";

const serie = (id: string, extra: Partial<Serie> = {}): Serie => ({
  id,
  titre: id,
  subjectId: null,
  chapterId: null,
  bareme: null,
  feedback: "end",
  timerSec: 0,
  position: 0,
  creeLe: "",
  ...extra,
});

const copie = (serieId: string, debutLe: string, justes: number, questions: number): Tentative => ({
  id: `${serieId}-${debutLe}`,
  serieId,
  subjectId: null,
  chapterId: null,
  mode: "serie",
  titre: serieId,
  debutLe,
  finLe: debutLe,
  score: justes,
  scoreMax: questions,
  justes,
  questions,
  dureeMs: 60_000,
});

describe("the page's opening tab", () => {
  it.each([
    ["historique", "historique"],
    ["edition", "edition"],
    ["passer", "passer"],
    ["n'importe quoi", "passer"],
    [null, "passer"],
  ] as const)("onglet=%s opens %s", (v, onglet) => {
    expect(ongletDeParametre(v)).toBe(onglet);
  });
});

describe("the side list", () => {
  // "a" never taken; "b" newest paper at 49 % (an older one at 90 %);
  // "c" newest at exactly 50 %; "d" filed under a subject deleted from the tree.
  const series = [
    serie("a", { subjectId: "m1" }),
    serie("b", { subjectId: "m1" }),
    serie("c", { subjectId: "m2" }),
    serie("d", { subjectId: "effacee" }),
  ];
  const etats = etatsDesSeries([
    copie("b", "2026-03-01T10:00:00.000Z", 9, 10),
    copie("b", "2026-03-05T10:00:00.000Z", 49, 100),
    copie("c", "2026-03-02T10:00:00.000Z", 1, 2),
  ]);
  const matieres = [
    { id: "m1", name: "Cardio" },
    { id: "m2", name: "Pneumo" },
  ];
  const connues = new Set(matieres.map((m) => m.id));
  const membres = (l: Parameters<typeof dansLaListe>[1]) => series.filter((s) => dansLaListe(s, l, etats, connues)).map((s) => s.id);

  it("keeps the never-taken, the to-redo below 50 % on the newest paper, each subject and the unfiled", () => {
    expect(membres({ genre: "toutes" })).toEqual(["a", "b", "c", "d"]);
    expect(membres({ genre: "jamais" })).toEqual(["a", "d"]);
    expect(membres({ genre: "refaire" })).toEqual(["b"]);
    expect(membres({ genre: "matiere", id: "m1" })).toEqual(["a", "b"]);
    expect(membres({ genre: "sans" })).toEqual(["d"]);
  });

  it("counts each entry, and lists only the subjects of the tree that hold series, in tree order", () => {
    const e = entreesLaterales(series, etats, [{ id: "m0", name: "Vide" }, ...matieres]);
    expect(e).toEqual({
      toutes: 4,
      jamais: 2,
      refaire: 1,
      matieres: [
        { id: "m1", nom: "Cardio", n: 2 },
        { id: "m2", nom: "Pneumo", n: 1 },
      ],
      sans: 1,
    });
  });

  it("files a series whose subject is gone under 'Sans matière' in the sections too", () => {
    const sections = grouperEnSections(series, { groupe: true, matieres, matiereDe: (s) => s.subjectId });
    expect(sections.map((s) => [s.cle, s.items.map((i) => i.id)])).toEqual([
      ["m1", ["a", "b"]],
      ["m2", ["c"]],
      [SECTION_SANS, ["d"]],
    ]);
  });

  it("filters titles with accents and case folded", () => {
    const titres = [serie("1", { titre: "Échographie" }), serie("2", { titre: "Cardio" })];
    expect(filtrerParTitre(titres, "ECHO").map((s) => s.id)).toEqual(["1"]);
    expect(filtrerParTitre(titres, "").map((s) => s.id)).toEqual(["1", "2"]);
  });
});

describe("a dropped tile", () => {
  const ici = { section: "m1", sous: "ch1" };
  it.each([
    ["another subject's 'Sans chapitre'", { section: "m2", sous: SECTION_SANS }, false, { genre: "ranger", subjectId: "m2", chapterId: null }],
    ["a chapter of 'Sans matière'", { section: SECTION_SANS, sous: "ch9" }, true, { genre: "ranger", subjectId: null, chapterId: "ch9" }],
    ["another tile of its sub-section", ici, true, { genre: "reordonner" }],
    ["its own sub-section's area", ici, false, { genre: "rien" }],
    ["the flat section", { section: SECTION_TOUT, sous: SECTION_SANS }, true, { genre: "rien" }],
    ["outside any sub-section", null, false, { genre: "rien" }],
  ] as const)("on %s", (_, arrivee, surTuile, issue) => {
    expect(issueDuDepot(ici, arrivee, surTuile)).toEqual(issue);
  });
});

describe("a reorder inside a chapter", () => {
  // The whole list by position; x, y and z share a chapter, the others do not.
  const toutes = [
    serie("x", { position: 3 }),
    serie("a", { position: 5 }),
    serie("y", { position: 8 }),
    serie("b", { position: 9 }),
    serie("z", { position: 12 }),
  ];

  it("lays the new order onto the chapter's slots and renumbers every series whose position is not its index", () => {
    const ecritures = positionsApresReordre(toutes, ["x", "y", "z"], "z", "x");
    // z, x, y go into slots 0, 2, 4; a and b keep slots 1 and 3.
    expect(ecritures).toEqual([
      { id: "z", position: 0 },
      { id: "a", position: 1 },
      { id: "x", position: 2 },
      { id: "b", position: 3 },
      { id: "y", position: 4 },
    ]);
  });

  it("writes only what changed once the positions are already 0, 1, 2…", () => {
    const rangees = toutes.map((s, i) => ({ ...s, position: i }));
    expect(positionsApresReordre(rangees, ["x", "y", "z"], "x", "y")).toEqual([
      { id: "y", position: 0 },
      { id: "x", position: 2 },
    ]);
    expect(positionsApresReordre(rangees, ["x", "y", "z"], "x", "x")).toEqual([]);
  });
});

describe("the exchange dialog", () => {
  const recu: ImportEpreuve = { serieId: "s", titre: "T", questions: 2, rangee: null, ecartees: [] };
  const envoye: ExportEpreuve = { nom: "T.qcm.json", questions: 2, ecartees: 0, chemin: "/c/QCM/T.qcm.json" };
  const suite = (actions: Parameters<typeof echangeReducer>[1][]): EtatEchange => actions.reduce(echangeReducer, ECHANGE_REPOS);

  it("goes from reading to received or to the error, and cannot be closed while reading", () => {
    expect(suite([{ type: "lire", nom: "a.json" }])).toEqual({ etat: "lecture", nom: "a.json" });
    expect(suite([{ type: "lire", nom: "a.json" }, { type: "fermer" }])).toEqual({ etat: "lecture", nom: "a.json" });
    expect(suite([{ type: "lire", nom: "a.json" }, { type: "lire", nom: "b.json" }])).toEqual({ etat: "lecture", nom: "a.json" });
    expect(suite([{ type: "lire", nom: "a.json" }, { type: "recue", resultat: recu }])).toEqual({ etat: "recue", resultat: recu });
    expect(suite([{ type: "lire", nom: "a.json" }, { type: "echec", message: "x" }])).toEqual({ etat: "erreur", message: "x" });
  });

  it("shows an export, and every state but reading closes back to idle", () => {
    expect(suite([{ type: "envoyee", resultat: envoye }])).toEqual({ etat: "envoyee", resultat: envoye });
    for (const a of [{ type: "recue", resultat: recu }, { type: "envoyee", resultat: envoye }, { type: "echec", message: "x" }] as const) {
      expect(suite([a, { type: "fermer" }])).toEqual(ECHANGE_REPOS);
    }
  });
});
