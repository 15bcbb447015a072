// Rules of the deck screens: the card browser's rows, the Decks page's
// grouping and reorder, the workshop's preferences and captures, the
// occlusion editor's masks, the difficult cards' chain and the deadline's report.
import { describe, expect, it } from "vitest";
import type { DeckSummary, NoteSummary } from "../localdb/lecture";
import { choixApresRetrait, hautPourMontrer, ligneEnPause, ligneVoisine, plageEnVue, resumeDeNote, selectionApresClic } from "./navigateur";
import { decksVisibles, groupementPossible, jourMoisDe, reordonnerDansSection } from "./pageDecks";
import { correspond, genreDuFichier, lireRetour, lireTypeStudio, nombreStocke, regionDeCapture, splitEchange, zoomPas } from "./studio";
import {
  appliquerGeste,
  groupesDisponibles,
  lireModeOcc,
  lireNumeroDeGroupe,
  masqueDuTrace,
  nombreDeCartes,
  rectangleEntre,
  type Historique,
} from "./editeurOcclusion";
import { lignesDuRapport, maillonsDePassages } from "./difficiles";
import type { OcclusionMask } from "./occlusion";

const note = (id: string, o: Partial<NoteSummary> = {}): NoteSummary => ({
  id, type: "basic", fields: {}, aiGenerated: false, createdAt: "", cardCount: 3, suspendedCount: 0, sourceDocumentId: null, ...o,
});
const deck = (id: string, o: Partial<DeckSummary> = {}): DeckSummary => ({
  id, name: id, chapterId: null, subjectId: null, badge: null, badgeCouleur: null, total: 0, due: 0, fresh: 0, ...o,
});

describe("card browser rows", () => {
  it.each([
    ["cloze", { text: "Le {{c1::nerf}} <b>vague</b>" }, { texte: "Le nerf vague" }],
    ["basic", { front: " ", back: "<p>Réponse</p>" }, { texte: "Réponse" }],
    ["basic", { front: "<br>" }, { texte: "—" }],
    ["basic", "not json", { texte: "—" }],
    ["image_occlusion", { imageKey: "k", occlusions: [{ x: 0, y: 0, w: 1, h: 1, answer: "aorte" }, { x: 0, y: 0, w: 1, h: 1, answer: " " }, { x: 0, y: 0, w: 1, h: 1, answer: "VCS" }] }, { texte: "aorte · VCS" }],
    ["image_occlusion", { imageKey: "k", occlusions: [{ x: 0, y: 0, w: 1, h: 1 }, { x: 0, y: 0, w: 1, h: 1 }] }, { zones: 2 }],
  ])("summarises a %s note", (type, fields, attendu) => expect(resumeDeNote(type, fields)).toEqual(attendu));

  it("Shift+click toggles the range to the opposite of the clicked row", () => {
    const ids = ["a", "b", "c", "d", "e", "f"];
    let sel = selectionApresClic(ids, new Set(), null, "b", false);
    expect([...sel]).toEqual(["b"]);
    sel = selectionApresClic(ids, sel, "b", "e", true);
    expect([...sel].sort()).toEqual(["b", "c", "d", "e"]);
    // Again from e back to b: e is selected, so the range goes off.
    sel = selectionApresClic(ids, sel, "e", "b", true);
    expect([...sel]).toEqual([]);
    // An anchor that is not loaded any more: a plain toggle.
    expect([...selectionApresClic(ids, new Set(), "zz", "c", true)]).toEqual(["c"]);
  });

  it("pauses at once, picks the next selection after a removal, and moves with the arrows", () => {
    const rows = [note("a"), note("b", { suspendedCount: 2 })];
    expect(ligneEnPause(rows, "a", true).map((r) => r.suspendedCount)).toEqual([3, 2]);
    expect(ligneEnPause(rows, "b", false).map((r) => r.suspendedCount)).toEqual([0, 0]);
    expect(choixApresRetrait(rows, new Set(["a"]), "a")).toBe("b");
    expect(choixApresRetrait(rows, new Set(["a"]), "b")).toBe("b");
    expect(choixApresRetrait(rows, new Set(["a", "b"]), "b")).toBeNull();
    expect(ligneVoisine(["a", "b"], null, -1)).toBe("a");
    expect(ligneVoisine(["a", "b"], "b", 1)).toBe("b");
    expect(ligneVoisine(["a", "b"], "b", -1)).toBe("a");
    expect(ligneVoisine([], null, 1)).toBeNull();
  });

  // Rows 44 px high in a view of 440 px (ten rows).
  it.each([
    ["a row in view: no scroll", 12, 440, 440],
    ["the row just below the view: its bottom at the view's bottom", 20, 440, 21 * 44 - 440],
    ["a row cut at the bottom", 20, 440 + 20, 21 * 44 - 440],
    ["the row just above the view: its top at the view's top", 9, 440, 9 * 44],
    ["a row half cut at the top", 9, 9 * 44 + 20, 9 * 44],
    ["the first row from far below", 0, 5000, 0],
  ])("scrolls the list for a row to show: %s", (_cas, rang, haut, attendu) => {
    expect(hautPourMontrer(rang, haut, 440, 44)).toBe(attendu);
  });

  it.each([
    ["at the top", 0, { debut: 0, fin: 10 + 8 }],
    ["within a row", 20, { debut: 0, fin: 11 + 8 }],
    ["far down", 100 * 44, { debut: 92, fin: 110 + 8 }],
    ["between two rows", 100 * 44 + 1, { debut: 92, fin: 111 + 8 }],
  ])("draws the rows in view and a margin on each side: %s", (_cas, haut, attendu) => {
    expect(plageEnVue(haut, 440, 44, 8)).toEqual(attendu);
  });
});

describe("Decks page", () => {
  const matieres = new Set(["m1", "m2"]);
  const decks = [
    deck("Anatomie — Foie", { subjectId: "m1", due: 2 }),
    deck("Cardio", { subjectId: "m2" }),
    deck("Perdu", { subjectId: "gone" }),
    deck("Libre"),
  ];
  const noms = (l: DeckSummary[]) => l.map((d) => d.name);

  it("keeps the decks of the list choice whose folded name holds the filter", () => {
    expect(noms(decksVisibles(decks, { genre: "tous" }, " ANATOMIE ", matieres, {}))).toEqual(["Anatomie — Foie"]);
    expect(noms(decksVisibles(decks, { genre: "tous" }, "foié", matieres, {}))).toEqual(["Anatomie — Foie"]);
    expect(noms(decksVisibles(decks, { genre: "dues" }, "", matieres, {}))).toEqual(["Anatomie — Foie"]);
    expect(noms(decksVisibles(decks, { genre: "echeance" }, "", matieres, { Cardio: "2026-01-01" }))).toEqual(["Cardio"]);
    expect(noms(decksVisibles(decks, { genre: "matiere", id: "m2" }, "", matieres, {}))).toEqual(["Cardio"]);
    expect(noms(decksVisibles(decks, { genre: "sans" }, "", matieres, {}))).toEqual(["Perdu", "Libre"]);
  });

  it("offers grouping only when all decks fill more than one subject section", () => {
    expect(groupementPossible([deck("a", { subjectId: "m1" }), deck("b", { subjectId: "m1" })], matieres)).toBe(false);
    expect(groupementPossible([deck("a", { subjectId: "m1" }), deck("b", { subjectId: "gone" })], matieres)).toBe(true);
    expect(groupementPossible([deck("a", { subjectId: "m1" }), deck("b", { subjectId: "m2" })], matieres)).toBe(true);
    expect(groupementPossible([], matieres)).toBe(false);
  });

  it("reorders within a section and puts it back into the places its decks held", () => {
    const tous = ["a1", "b1", "a2", "b2", "a3"];
    expect(reordonnerDansSection(tous, ["a1", "a2", "a3"], "a3", "a1")).toEqual(["a3", "b1", "a1", "b2", "a2"]);
    expect(reordonnerDansSection(tous, ["a1", "a2", "a3"], "a1", "a2")).toEqual(["a2", "b1", "a1", "b2", "a3"]);
    expect(reordonnerDansSection(tous, ["a1", "a2"], "a1", "b1")).toEqual(tous);
  });

  it("reads the deadline tag's day and month", () => {
    expect(jourMoisDe("2026-03-07")).toEqual({ jour: "07", mois: "03" });
    expect(jourMoisDe("07/03")).toBeNull();
  });
});

describe("card workshop", () => {
  it.each([
    ["/library/groupe/c1?doc=d", "/library/groupe/c1?doc=d"],
    ["//evil.example", "/flashcards"],
    ["https://x", "/flashcards"],
    ["", "/flashcards"],
    [null, "/flashcards"],
  ])("return path %j", (r, attendu) => expect(lireRetour(r)).toBe(attendu));

  it("reads stored numbers only within their range", () => {
    const cas: [string | null, number][] = [["0.5", 0.5], ["0.9", 0.62], ["0.2", 0.62], ["abc", 0.62], ["", 0.62], [null, 0.62], ["0.85", 0.85]];
    for (const [brut, attendu] of cas) expect(nombreStocke(brut, 0.3, 0.85, 0.62)).toBe(attendu);
    expect(nombreStocke("3", 0.7, 2, 1)).toBe(1);
    expect(lireTypeStudio("image_occlusion")).toBe("image_occlusion");
    expect(lireTypeStudio("latex")).toBe("cloze");
  });

  it("swaps keeping the document's width and steps zooms within limits", () => {
    expect(splitEchange(0.62)).toBeCloseTo(0.38);
    expect(splitEchange(0.1)).toBe(0.85);
    expect(zoomPas(1, 1, 0.7, 2)).toBe(1.15);
    expect(zoomPas(0.8, -1, 0.7, 2)).toBe(0.7);
    expect(zoomPas(1.95, 1, 0.7, 2)).toBe(2);
  });

  it("captures only rectangles of 8 screen pixels and 4 canvas pixels", () => {
    const affiche = { w: 800, h: 1131 };
    const canvas = { w: 1600, h: 2262 };
    expect(regionDeCapture({ x: 10, y: 10, w: 6, h: 50 }, affiche, canvas)).toBeNull();
    expect(regionDeCapture({ x: 10.2, y: 10, w: 20, h: 8 }, affiche, canvas)).toEqual({ x: 20, y: 20, w: 40, h: 16 });
    // A page drawn much larger than its canvas: 8 screen pixels are under 4 canvas pixels.
    expect(regionDeCapture({ x: 0, y: 0, w: 8, h: 8 }, { w: 4000, h: 4000 }, { w: 1600, h: 1600 })).toBeNull();
  });

  it("searches every word and tells the kind of a chosen file", () => {
    expect(correspond("card foie", "Foie gras Cardiologie · Chap")).toBe(true);
    expect(correspond("card rein", "Foie Cardiologie")).toBe(false);
    expect(correspond("  ", "x")).toBe(true);
    expect(genreDuFichier({ type: "", name: "Cours.PDF" })).toBe("pdf");
    expect(genreDuFichier({ type: "image/png", name: "x.png" })).toBe("image");
  });
});

describe("occlusion editor", () => {
  it("keeps the outline to the picture and ignores taps", () => {
    expect(rectangleEntre({ x: 0.5, y: 0.6 }, { x: 0.2, y: 0.1 })).toEqual({ x: 0.2, y: 0.1, w: 0.3, h: 0.5 });
    expect(masqueDuTrace({ x: -0.2, y: 0.9, w: 0.5, h: 0.4 }, "hideAll", 1, "m")).toEqual({ id: "m", x: 0, y: 0.9, w: 0.3, h: expect.closeTo(0.1) });
    expect(masqueDuTrace({ x: 0.3, y: 0.3, w: 0.005, h: 0.2 }, "hideAll", 1)).toBeNull();
    // Past the right edge: what is left inside is under 0.01.
    expect(masqueDuTrace({ x: 0.995, y: 0.2, w: 0.3, h: 0.2 }, "hideAll", 1)).toBeNull();
    expect(masqueDuTrace({ x: 0.1, y: 0.1, w: 0.2, h: 0.2 }, "group", 2, "m")?.g).toBe(2);
    expect(masqueDuTrace({ x: 0.1, y: 0.1, w: 0.2, h: 0.2 }, "hideOne", 2, "m")?.g).toBeUndefined();
  });

  it("counts cards per mask, or per distinct group, and lists the groups", () => {
    const m = (id: string, g?: number): OcclusionMask => ({ id, x: 0, y: 0, w: 0.1, h: 0.1, ...(g ? { g } : {}) });
    const trois = [m("a"), m("b"), m("c")];
    expect(nombreDeCartes(trois, "hideAll")).toBe(3);
    expect(nombreDeCartes(trois, "group")).toBe(3);
    const cinq = [...trois, m("d", 2), m("e", 2)];
    expect(nombreDeCartes(cinq, "group")).toBe(4);
    expect(nombreDeCartes(cinq, "hideOne")).toBe(5);
    expect(groupesDisponibles(cinq, 1)).toEqual([1, 2]);
    expect(groupesDisponibles([m("x", 5)], 3)).toEqual([3, 5]);
    expect([["2.7", 2], ["0", 1], ["-3", 1], ["abc", 1], ["4", 4]].map(([t]) => lireNumeroDeGroupe(t as string))).toEqual([2, 1, 1, 1, 4]);
  });

  it("undoes, redoes, and a new mask ends redo", () => {
    const m = (id: string): OcclusionMask => ({ id, x: 0, y: 0, w: 0.1, h: 0.1 });
    let h: Historique = { masques: [], refaire: [] };
    for (const id of ["a", "b", "c"]) h = appliquerGeste(h, { genre: "ajouter", masque: m(id) });
    h = appliquerGeste(appliquerGeste(h, { genre: "annuler" }), { genre: "annuler" });
    expect(h.masques.map((x) => x.id)).toEqual(["a"]);
    h = appliquerGeste(h, { genre: "retablir" });
    expect(h.masques.map((x) => x.id)).toEqual(["a", "b"]);
    h = appliquerGeste(h, { genre: "ajouter", masque: m("d") });
    expect(h.refaire).toEqual([]);
    expect(appliquerGeste(h, { genre: "retablir" })).toBe(h);
    expect(appliquerGeste({ masques: [], refaire: [] }, { genre: "annuler" }).masques).toEqual([]);
    expect([lireModeOcc("group"), lireModeOcc("x"), lireModeOcc(null)]).toEqual(["group", "hideAll", "hideAll"]);
  });
});

describe("difficult cards and deadline", () => {
  const passages = Array.from({ length: 8 }, (_, i) => ({ cle: `p${i}`, le: `2026-03-${String(i + 1).padStart(2, "0")}T10:00:00.000Z`, note: i % 2 ? 3 : 1, ecartJours: i === 0 ? null : i === 1 ? 0 : 2 }));

  it("draws older passages as one bead, eight beads, the first without a gap, then the hollow next return", () => {
    const m = maillonsDePassages({ passages, coupes: 4, prochainJours: 3, total: 12 }, false);
    expect(m.map((x) => x.perle ?? null)[0]).toBe("…");
    expect(m[0].titre).toBe("4 passages plus anciens");
    expect(m).toHaveLength(10);
    expect(m[1].ecart).toBeUndefined();
    expect(m[1].ton).toBe("faible");
    expect(m[2].ecart).toBe("même jour");
    expect(m[2].ton).toBe("bon");
    expect(m[2].titre).toBe("Bien — le 2 mars");
    expect(m[9]).toMatchObject({ futur: true, ecart: "3 j", titre: "Revient dans 3 j" });
  });

  it.each([
    [-2, "due", "Revient en retard de 2 j"],
    [0, "due", "Revient aujourd'hui"],
    [1, "1 j", "Revient demain"],
  ])("next return in %i days", (j, ecart, titre) => {
    const m = maillonsDePassages({ passages: passages.slice(0, 1), coupes: 0, prochainJours: j, total: 1 }, false);
    expect(m.at(-1)).toMatchObject({ ecart, titre });
  });

  it("a paused card has no next-return bead", () => {
    expect(maillonsDePassages({ passages: passages.slice(0, 2), coupes: 0, prochainJours: 2, total: 2 }, true)).toHaveLength(2);
  });

  it("reports the spread and what does not fit", () => {
    const base = { avancees: 0, refusees: 0, joursRestants: 3, parJour: 0, neuves: 0, neuvesParJour: 0, tenable: true };
    expect(lignesDuRapport({ ...base, avancees: 5 }, "2026-03-10")).toEqual(["5 cartes ramenées avant le 10 mars, étalées sur 3 jours."]);
    expect(lignesDuRapport({ ...base, avancees: 1, joursRestants: 1 }, "2026-03-10")).toEqual(["1 carte ramenée avant le 10 mars, étalée sur 1 jour."]);
    expect(lignesDuRapport(base, "2026-03-10")).toEqual(["Date posée : rien ne tombait après le 10 mars."]);
    expect(lignesDuRapport({ ...base, tenable: false, neuves: 12, neuvesParJour: 4 }, "2026-03-10")[1]).toBe(
      "Il reste 12 cartes jamais vues : il faudrait en entamer 4 par jour. Monte ta limite de nouvelles, ou recule la date.",
    );
    expect(lignesDuRapport({ ...base, tenable: false, refusees: 1 }, "2026-03-10")[1]).toBe(
      "1 carte n'a pas trouvé de place sans faire exploser tes journées. Recule la date, ou monte ta limite de révisions.",
    );
  });
});
