import { describe, expect, it } from "vitest";
import type { Tree } from "../localdb/lecture";
import { choixDeDestination, estOccupe, messageSuppressionIci, progressionDejaAJour, remplissage, titreDuDialogue, type EtatDialogue } from "./dialogue";
import type { ProgressionReport } from "./transferts";

describe("the dialog's states", () => {
  it.each([
    [{ k: "reading", nom: "a" }, "Import de deck", true],
    [{ k: "writing", nom: "a", fait: 1, total: 2 }, "Import de deck", true],
    [{ k: "sending", nom: "a" }, "Partage de deck", true],
    [{ k: "sent" }, "Partage de deck", false],
    [{ k: "anki-sent" }, "Export pour Anki", false],
    [{ k: "progression-sent" }, "Progression", false],
    [{ k: "progression-done" }, "Progression", false],
    [{ k: "done" }, "Import de deck", false],
    [{ k: "error", message: "x" }, "Import de deck", false],
  ])("%j is titled %j, busy: %s", (etat, titre, occupe) => {
    expect(titreDuDialogue(etat as EtatDialogue)).toBe(titre);
    expect(estOccupe(etat as EtatDialogue)).toBe(occupe);
  });

  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [5, 5, 100],
  ])("%i of %i fills %i%%", (fait, total, p) => {
    expect(remplissage(fait, total)).toBe(p);
  });
});

describe("destination choice", () => {
  const arbre: Tree = {
    years: [{ id: "y", label: "DFGSM2", semesters: [{ id: "s", label: "S1", subjects: [{ id: "m", name: "Cardio", color: null, chapters: [{ id: "c", name: "ECG", subjectId: "m", position: 0 }] }] }] }],
  };
  it.each([
    ["chemin", undefined],
    ["aucune:", { subjectId: null, chapterId: null }],
    ["subj:m", { subjectId: "m", chapterId: null }],
    ["chap:c", { subjectId: "m", chapterId: "c" }],
    ["chap:disparu", undefined],
  ])("%j", (valeur, attendu) => {
    expect(choixDeDestination(valeur, arbre)).toEqual(attendu);
  });
});

describe("progression import report", () => {
  const vide: ProgressionReport = {
    decksCrees: [], decksFusionnes: [], notesAjoutees: 0, notesMisesAJour: 0, cartesAjoutees: 0, cartesAvancees: 0, revisionsAjoutees: 0,
    supprimesIci: { decks: [], notes: [] }, supprimesLaBas: { decks: [], notes: [] }, ecartees: [],
  };
  it("is up to date only when nothing came in", () => {
    expect(progressionDejaAJour(vide)).toBe(true);
    expect(progressionDejaAJour({ ...vide, supprimesLaBas: { decks: ["d"], notes: [] } })).toBe(true);
    // The same archive again: its deck is found here, nothing else comes in.
    expect(progressionDejaAJour({ ...vide, decksFusionnes: ["Cardio"] })).toBe(true);
    expect(progressionDejaAJour({ ...vide, cartesAvancees: 1 })).toBe(false);
    expect(progressionDejaAJour({ ...vide, j: { suivisAjoutes: 0, passagesAjoutes: 2, introuvables: 0, supprimesIci: [], supprimesLaBas: [] } })).toBe(false);
  });
  it("asks before deleting, naming what and how many", () => {
    expect(messageSuppressionIci({ ...vide, supprimesLaBas: { decks: ["d"], notes: [] } })).toBe(
      "1 deck : supprimé sur l'autre appareil. Ils seront supprimés de celui-ci, avec leur progression.",
    );
    expect(messageSuppressionIci({ ...vide, supprimesLaBas: { decks: ["d"], notes: ["a", "b"] } })).toBe(
      "1 deck, 2 notes : supprimés sur l'autre appareil. Ils seront supprimés de celui-ci, avec leur progression.",
    );
  });
});
