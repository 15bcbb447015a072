import { describe, expect, it } from "vitest";
import type { AnnotationVue } from "./carnet";
import {
  actionEchap,
  annulerHistorique,
  apresAjout,
  apresEffacement,
  badge,
  bandeRetenue,
  bandeSurligneur,
  boiteChangee,
  boiteDeplacee,
  boitePostit,
  boiteRedimensionnee,
  cadreCapture,
  cibleDeGlisse,
  consigneOutil,
  decalageGlisse,
  decouperNomFichier,
  deplacerEntree,
  disposeMarge,
  extensionMemo,
  extensionPhoto,
  HISTORIQUE_VIDE,
  indexInsertion,
  libellePhoto,
  lienOuvrable,
  lireMarge,
  lireRatio,
  messageExport,
  pageSaisie,
  chiffresSeuls,
  placerCartes,
  pointRetenu,
  rangementVoisin,
  refaireHistorique,
  sectionsDeChoix,
  type Historique,
  type Operation,
} from "./atelier";

const annotation = (id: string): AnnotationVue => ({
  id,
  documentId: "d",
  page: 1,
  kind: "surlignage",
  geometrie: { rects: [{ x: 1, y: 1, l: 5, h: 2 }] },
  couleur: "#FDE68A",
  texte: null,
  intention: null,
  creeLe: "2026-01-01T00:00:00.000Z",
});

describe("undo and redo of one pane", () => {
  it("undoes additions and erasures in order and redoes them; a new addition empties redo", () => {
    const connues = new Map([["a", annotation("a")], ["b", annotation("b")]]);
    const trouver = (id: string) => connues.get(id);
    const ops: Operation[] = [];
    let h: Historique = apresAjout(apresAjout(HISTORIQUE_VIDE, "a"), "b");
    h = apresEffacement(h, annotation("a"));
    const pas = (f: (h: Historique) => [Historique, Operation]) => {
      const [n, op] = f(h);
      h = n;
      ops.push(op);
    };
    pas((x) => annulerHistorique(x, trouver)); // restores a
    pas((x) => annulerHistorique(x, trouver)); // erases b
    pas(refaireHistorique); // restores b with its fields
    pas(refaireHistorique); // erases a again
    pas(refaireHistorique); // nothing left
    expect(ops).toEqual([
      { k: "restaurer", annotation: annotation("a") },
      { k: "effacer", id: "b" },
      { k: "restaurer", annotation: annotation("b") },
      { k: "effacer", id: "a" },
      null,
    ]);
    [h] = annulerHistorique(h, trouver);
    expect(h.refaire).toHaveLength(1);
    h = apresAjout(h, "c");
    expect(h.refaire).toEqual([]);
  });

  it("drops the redo of an addition whose annotation was never known", () => {
    const [h, op] = annulerHistorique(apresAjout(HISTORIQUE_VIDE, "x"), () => undefined);
    expect(op).toEqual({ k: "effacer", id: "x" });
    const [h2, op2] = refaireHistorique(h);
    expect(op2).toBeNull();
    expect(h2).toEqual(HISTORIQUE_VIDE);
  });
});

describe("gesture thresholds", () => {
  it.each([
    [{ x: 10, y: 10 }, { x: 40, y: 11 }, { x: 10, y: 10, l: 30, h: 2.2 }, true],
    [{ x: 40, y: 30 }, { x: 10, y: 5 }, { x: 10, y: 5, l: 30, h: 12 }, true],
    [{ x: 10, y: 10 }, { x: 11.5, y: 15 }, { x: 10, y: 10, l: 1.5, h: 5 }, false],
  ])("a band from %j to %j", (d, p, bande, retenue) => {
    const b = bandeSurligneur(d, p);
    expect(b).toEqual(bande);
    expect(bandeRetenue(b)).toBe(retenue);
  });

  it.each([
    [undefined, { x: 1, y: 1 }, true],
    [{ x: 1, y: 1 }, { x: 1.1, y: 1.1 }, false],
    [{ x: 1, y: 1 }, { x: 1.15, y: 1 }, true],
    [{ x: 1, y: 1 }, { x: 1, y: 0.8 }, true],
  ])("a pencil point after %j at %j is kept: %s", (d, p, garde) => {
    expect(pointRetenu(d, p)).toBe(garde);
  });

  it("places, moves and resizes post-its within the page", () => {
    expect(boitePostit(95, 98)).toEqual({ x: 78, y: 92, l: 22, h: 8 });
    expect(boitePostit(10, 20)).toEqual({ x: 10, y: 20, l: 22, h: 8 });
    const b = { x: 70, y: 90, l: 22, h: 8 };
    expect(boiteDeplacee(b, 20, 20)).toEqual({ x: 78, y: 92, l: 22, h: 8 });
    expect(boiteDeplacee(b, -90, -95)).toEqual({ x: 0, y: 0, l: 22, h: 8 });
    expect(boiteRedimensionnee(b, 50, 50)).toEqual({ x: 70, y: 90, l: 30, h: 10 });
    expect(boiteRedimensionnee(b, -30, -30)).toEqual({ x: 70, y: 90, l: 8, h: 4 });
    expect(boiteChangee(b, { ...b, x: 70.2 })).toBe(false);
    expect(boiteChangee(b, { ...b, h: 8.25 })).toBe(true);
  });

  it.each([
    [{ x: 5, y: 5, l: 9, h: 40 }, null],
    [{ x: 5, y: 5, l: 20, h: 20 }, { x: 10, y: 10, l: 40, h: 40 }],
    [{ x: 0, y: 0, l: 12, h: 12 }, null],
  ])("a capture of %j on a page shown at half its bitmap size", (r, cut) => {
    const affiche = r.l === 12 ? { l: 800, h: 1000 } : { l: 400, h: 500 };
    const bitmap = r.l === 12 ? { l: 400, h: 500 } : { l: 800, h: 1000 };
    expect(cadreCapture(r, affiche, bitmap)).toEqual(cut);
  });
});

describe("margin cards", () => {
  it("keeps each card at its wanted top or 8 pixels under the previous one", () => {
    const { tops, hauteur } = placerCartes([
      { id: "b", haut: 100, hauteur: 50 },
      { id: "a", haut: 100 },
      { id: "c", haut: 400, hauteur: 30 },
    ]);
    expect([...tops]).toEqual([["b", 100], ["a", 158], ["c", 400]]);
    expect(hauteur).toBe(430);
    expect(placerCartes([]).hauteur).toBe(0);
  });

  it("stacks the cards from the top, in passage order, when they stand under the page", () => {
    const { tops, hauteur } = placerCartes(
      [
        { id: "bas", haut: 600, hauteur: 40 },
        { id: "haut", haut: 100, hauteur: 50 },
        { id: "milieu", haut: 300 },
      ],
      true,
    );
    expect([...tops]).toEqual([["haut", 0], ["milieu", 58], ["bas", 142]]);
    expect(hauteur).toBe(182);
  });

  it.each([
    [0, -400, 1000, -40],
    [-80, -400, 1000, -100],
    [10, 33.333, 1000, 13.33],
  ])("offset %s dragged %s px on a %s px page gives %s", (depart, dy, h, attendu) => {
    expect(decalageGlisse(depart, dy, h)).toBe(attendu);
  });

  it.each([
    [1280, false, { largeur: 236, ecart: 14, dessous: false }],
    [1280, true, { largeur: 186, ecart: 14, dessous: false }],
    [900, true, { largeur: 176, ecart: 10, dessous: false }],
    [700, false, { largeur: 0, ecart: 0, dessous: true }],
  ])("a %s px window (two panes: %s)", (l, duo, attendu) => {
    expect(disposeMarge(l, duo)).toEqual(attendu);
  });
});

describe("instruction line", () => {
  it.each([
    ["crayon", false, false, "Trace à la souris ou au stylet (le doigt fait défiler)"],
    ["crayon", true, false, "Trace au doigt — deux doigts pour déplacer ou zoomer"],
    ["erreur", true, false, "Tire un rectangle au doigt sur ce que tu as raté"],
    ["surligneur", false, false, null],
    ["surligneur", false, true, "En attendant, tire une bande pour surligner"],
    ["lecture", true, true, null],
  ] as const)("%s, finger holds %s, page without text %s", (outil, doigt, vide, texte) => {
    expect(consigneOutil(outil, doigt, vide)).toBe(texte);
  });
  it.each([[0, ""], [7, "7"], [99, "99"], [100, "99+"], [150, "99+"]])("badge %s", (n, t) => expect(badge(n)).toBe(t));
});

describe("keys and fields of a pane", () => {
  it.each([
    [{ outil: "crayon", recherche: true, panneau: true }, "lecture"],
    [{ outil: "lecture", recherche: true, panneau: true }, "recherche"],
    [{ outil: "lecture", recherche: false, panneau: true }, "panneau"],
    [{ outil: "lecture", recherche: false, panneau: false }, "fermer"],
  ] as const)("Escape with %j", (e, a) => expect(actionEchap(e)).toBe(a));

  it.each([
    ["12a", 9, "12", 9],
    ["0", 9, "0", 1],
    ["4", 9, "4", 4],
    ["", 9, "", null],
    ["x", 9, "", null],
  ])("typing %s on a %s-page PDF", (t, n, montre, page) => {
    expect(chiffresSeuls(t)).toBe(montre);
    expect(pageSaisie(t, n)).toBe(page);
  });

  it.each([[null, 0.5], ["", 0.5], ["abc", 0.5], ["-1", 0.5], ["Infinity", 0.5], ["0.9", 0.75], ["0.1", 0.25], ["0.6", 0.6]])(
    "split stored as %s",
    (t, r) => expect(lireRatio(t)).toBe(r),
  );
  it.each([[null, true], ["1", true], ["0", false], ["x", true]])("margin flag %s", (t, m) => expect(lireMarge(t)).toBe(m));
});

describe("the document bar", () => {
  const barre = { gauche: 0, haut: 50, droite: 600, bas: 80 };
  const fenetre = { gauche: 0, haut: 0, droite: 1280, bas: 860 };
  it.each([
    [{ x: 100, y: 45 }, true, "barre"],
    [{ x: 100, y: 86 }, true, "barre"],
    [{ x: 100, y: 87 }, true, "cote"],
    [{ x: 700, y: 60 }, true, "cote"],
    [{ x: -5, y: 60 }, true, "fenetre"],
    [{ x: 100, y: 900 }, false, "cote"],
  ] as const)("a drop at %j (windows: %s)", (p, possibles, cible) => {
    expect(cibleDeGlisse(p, barre, fenetre, possibles)).toBe(cible);
  });

  it("moves an entry to the insertion index and gives it its new neighbour's Rangement", () => {
    const entrees = [
      { id: "A1", groupId: "A" },
      { id: "A2", groupId: "A" },
      { id: "B1", groupId: "B" },
      { id: "B2", groupId: "B" },
    ];
    const milieux = [50, 150, 250, 350];
    const index = indexInsertion(milieux, 100);
    expect(index).toBe(1);
    const ordre = deplacerEntree(entrees, 2, index);
    expect(ordre.map((e) => e.id)).toEqual(["A1", "B1", "A2", "B2"]);
    expect(rangementVoisin(ordre, "B1")).toBe("A");
    // Past its own place counts one less: dropped on itself, nothing moves.
    expect(deplacerEntree(entrees, 1, 2).map((e) => e.id)).toEqual(["A1", "A2", "B1", "B2"]);
    const enTete = deplacerEntree(entrees, 2, 0);
    expect(rangementVoisin(enTete, "B1")).toBe("A");
    expect(rangementVoisin([{ id: "seul", groupId: "R" }], "seul")).toBe("R");
    expect(deplacerEntree(entrees, 0, 4).map((e) => e.id)).toEqual(["A2", "B1", "B2", "A1"]);
  });
});

describe("the course picker", () => {
  const chapitres = [
    { id: "c1", nom: "Insuffisance cardiaque", matiere: "Cardiologie" },
    { id: "c2", nom: "Valvulopathies", matiere: "Cardiologie" },
    { id: "c3", nom: "Asthme", matiere: "Pneumologie" },
  ];
  const doc = (id: string, title: string, chapterId: string | null, kind = "pdf") => ({ id, title, chapterId, kind });
  const docs = [
    doc("d1", "Cardio en bref", null),
    doc("d2", "Spiro", "c3"),
    doc("d3", "IC aiguë", "c1"),
    doc("d4", "Rétrécissement aortique", "c2"),
    doc("d5", "Notes.docx", "c1", "docx"),
    doc("d6", "Perdu", "ailleurs"),
  ];
  const estGenre = (k: string) => k === "pdf" || k === "image";

  it("groups by chapter in tree order, subjects together, the unfiled last", () => {
    const s = sectionsDeChoix(docs, chapitres, "", "d3", estGenre);
    expect(s.map((x) => [x.matiere, x.total, x.groupes.map((g) => [g.chapitre, g.docs.map((d) => d.id)])])).toEqual([
      ["Cardiologie", 1, [["Valvulopathies", ["d4"]]]],
      ["Pneumologie", 1, [["Asthme", ["d2"]]]],
      ["Sans matière", 2, [["Non classés", ["d1", "d6"]]]],
    ]);
  });

  it("finds a course by its title or its subject and chapter, folded", () => {
    const ids = (q: string) => sectionsDeChoix(docs, chapitres, q, null, estGenre).flatMap((s) => s.groupes.flatMap((g) => g.docs.map((d) => d.id)));
    expect(ids("  CARDIO ")).toEqual(["d3", "d4", "d1"]);
    expect(ids("aigue")).toEqual(["d3"]);
    expect(ids("pneumologie asthme")).toEqual(["d2"]);
    expect(ids("rien")).toEqual([]);
  });

  it("keeps at most 300 courses", () => {
    const beaucoup = Array.from({ length: 320 }, (_, i) => doc(`x${i}`, `Poly ${i}`, "c1"));
    expect(sectionsDeChoix(beaucoup, chapitres, "", null, estGenre)[0].total).toBe(300);
  });
});

describe("attachments", () => {
  it.each([
    ["notes.TXT", "notes", "txt"],
    ["cours.v2.pdf", "cours.v2", "pdf"],
    [".profile", ".profile", "bin"],
    ["LISEZMOI", "LISEZMOI", "bin"],
  ])("file %s", (nom, libelle, ext) => expect(decouperNomFichier(nom)).toEqual({ libelle, ext }));

  it.each([["image/jpeg", "jpg"], ["image/JPG", "jpg"], ["image/gif", "gif"], ["image/webp", "webp"], ["image/heic", "heic"], ["image/png", "png"], ["", "png"]])(
    "photo of type %s",
    (m, e) => expect(extensionPhoto(m)).toBe(e),
  );
  it.each([["audio/mp4", "m4a"], ["audio/aac", "m4a"], ["audio/ogg;codecs=opus", "ogg"], ["audio/wav", "wav"], ["audio/webm", "webm"], ["", "webm"]])(
    "memo of type %s",
    (m, e) => expect(extensionMemo(m)).toBe(e),
  );
  it("names a pasted photo after its day and time", () => {
    expect(libellePhoto(new Date(2026, 11, 14, 9, 5))).toBe("Photo du 14/12 09:05");
  });
  it.each([
    ["https://exemple.fr/cours", true],
    ["  http://x.org ", true],
    ["mailto:prof@fac.fr", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["vscode://ouvrir", false],
    ["pas une adresse", false],
  ])("link %s opens: %s", (u, ok) => expect(lienOuvrable(u)).toBe(ok));
});

describe("export message", () => {
  it.each([
    [3, 0, "« Annoté — Cardio.pdf » écrit à côté du poly (3 annotations)."],
    [1, 2, "« Annoté — Cardio.pdf » écrit à côté du poly (1 annotation · 2 erreurs)."],
    [0, 1, "« Annoté — Cardio.pdf » écrit à côté du poly (1 erreur)."],
    [0, 0, "« Annoté — Cardio.pdf » écrit à côté du poly."],
  ])("%s annotations and %s mistakes", (a, e, m) => expect(messageExport("Annoté — Cardio.pdf", a, e)).toBe(m));
});
