import { describe, expect, it } from "vitest";
import {
  cardTypeKey,
  cartesDeLaNote,
  couleurDeType,
  dernierNumeroDeTrou,
  facesDeCarte,
  finDeTrou,
  libelleDeType,
  numerosDeTrous,
  texteSansTrous,
  trouAuCurseur,
} from "./faces";

const actif = (s: string) => `<span class="cloze-blank active">${s}</span>`;
const voisin = (s: string) => `<span class="cloze-blank sibling">${s}</span>`;
const reponse = (s: string) => `<span class="cloze-answer">${s}</span>`;

describe("cloze cards", () => {
  const troisTrous = "{{c1::a}} puis {{c3::b::indice}} et {{c1::c}}";

  it("gives one card per gap number, each testing its own gaps", () => {
    expect(cartesDeLaNote("cloze", { text: troisTrous })).toEqual([
      {
        index: 0,
        titre: "Trou 1",
        recto: `${actif("…")} puis ${voisin("indice")} et ${actif("…")}`,
        verso: `${reponse("a")} puis b et ${reponse("c")}`,
      },
      {
        index: 1,
        titre: "Trou 3",
        recto: `${voisin("…")} puis ${actif("indice")} et ${voisin("…")}`,
        verso: `a puis ${reponse("b")} et c`,
      },
    ]);
  });

  it("counts an unclosed opening as a card that tests the first gap", () => {
    const cartes = cartesDeLaNote("cloze", { text: "{{c1::a}} et {{c2::b" });
    expect(cartes.map((c) => [c.index, c.titre])).toEqual([
      [0, "Trou 1"],
      [1, "Trou 2"],
    ]);
    expect(cartes[1].recto).toBe(`${actif("…")} et {{c2::b`);
  });

  it.each([
    ["an empty hint shows the ellipsis", "x {{c1::a::}}", `x ${actif("…")}`, `x ${reponse("a")}`],
    ["the shortest answer and hint", "{{c1::a::h}} {{c1::b}}}", `${actif("h")} ${actif("…")}}`, `${reponse("a")} ${reponse("b")}}`],
    ["a gap never spans a line", "{{c1::a\nb}} {{c2::c}}", `{{c1::a\nb}} ${actif("…")}`, `{{c1::a\nb}} ${reponse("c")}`],
    // The inner "::" reads as the start of a hint: the shortest match wins.
    ["a nested gap ends at the first braces", "{{c1::a {{c2::b}} c}}", `${actif("b")} c}}`, `${reponse("a {{c2")} c}}`],
    ["a text without gaps", "Le cœur <b>droit</b>", "Le cœur <b>droit</b>", "Le cœur <b>droit</b>"],
    ["numbers compared as numbers", "{{c10::x}} {{c9::y}}", `${voisin("…")} ${actif("…")}`, `x ${reponse("y")}`],
  ])("%s", (_cas, text, recto, verso) => {
    expect(facesDeCarte("cloze", { text }, 0)).toEqual({ recto, verso });
  });

  it("tests the first number on a card past the gap list", () => {
    expect(facesDeCarte("cloze", { text: "{{c2::a}} {{c5::b}}" }, 7).verso).toBe(`${reponse("a")} b`);
  });

  it("reads gap numbers, answers and the last opening", () => {
    const t = "{{c3::a}} {{c1::b::h}} {{c3::c}} {{c7::ouvert";
    expect(numerosDeTrous(t)).toEqual([1, 3]);
    expect(texteSansTrous(t)).toBe("a b c {{c7::ouvert");
    expect(dernierNumeroDeTrou(t)).toBe(7);
    expect(dernierNumeroDeTrou("sans trou")).toBe(0);
  });
});

describe("gap at the caret", () => {
  // Positions inside "{{c1::a {{c2::b}} c}} {{c3::d}}"
  const t = "{{c1::a {{c2::b}} c}} {{c3::d}}";
  const apres = (s: string) => t.indexOf(s) + s.length;

  it.each([
    ["in the first answer, before the nested gap", apres("{{c1::a"), { debut: 0, fin: 6, numero: 1 }, null],
    ["in the nested answer", apres("{{c2::"), { debut: 8, fin: 14, numero: 2 }, apres("b}}")],
    ["after the nested closing", apres("b}} "), null, null],
    ["inside an opening", 3, null, null],
    ["just after an opening", apres("{{c3::"), { debut: 22, fin: 28, numero: 3 }, t.length],
    ["after the outer closing", apres("c}}"), null, null],
  ])("%s", (_cas, pos, trou, fin) => {
    expect(trouAuCurseur(t, pos)).toEqual(trou);
    expect(finDeTrou(t, pos)).toBe(fin);
  });

  it("finds no end for an unclosed gap", () => {
    expect(trouAuCurseur("{{c4::abc", 8)).toEqual({ debut: 0, fin: 6, numero: 4 });
    expect(finDeTrou("{{c4::abc", 8)).toBeNull();
  });
});

describe("faces of the other note types", () => {
  const f = { front: "Q", back: "R", latex: "\\frac{a}{b}" };

  it.each([
    ["basic", f, 0, { recto: "Q", verso: "R" }],
    ["basic_reversed", f, 0, { recto: "Q", verso: "R" }],
    ["basic_reversed", f, 1, { recto: "R", verso: "Q" }],
    ["latex", f, 0, { recto: "Q", verso: "R" }],
    ["latex", { latex: "x^2" }, 0, { recto: "x^2", verso: "x^2" }],
    ["latex", { front: "", latex: "x^2" }, 0, { recto: "", verso: "x^2" }],
    ["latex", {}, 0, { recto: "", verso: "" }],
    ["image_occlusion", f, 0, { recto: "", verso: "" }],
    ["type_inconnu", f, 0, { recto: "Q", verso: "R" }],
    ["basic", { front: 12, back: ["x"] }, 0, { recto: "", verso: "" }],
    ["basic", "pas un objet", 0, { recto: "", verso: "" }],
    ["cloze", null, 0, { recto: "", verso: "" }],
  ])("%s %j card %i", (type, fields, index, faces) => {
    expect(facesDeCarte(type, fields, index)).toEqual(faces);
  });

  it("titles the cards of each type and gives none to an unknown type", () => {
    expect(cartesDeLaNote("basic_reversed", f).map((c) => c.titre)).toEqual(["Recto → verso", "Verso → recto"]);
    expect(cartesDeLaNote("basic", f).map((c) => c.titre)).toEqual(["La carte"]);
    expect(cartesDeLaNote("type_inconnu", f)).toEqual([]);
    expect(cartesDeLaNote("cloze", [1, 2])).toEqual([{ index: 0, titre: "Trou 1", recto: "", verso: "" }]);
  });

  it("labels and colours card types, type-in notes apart", () => {
    expect(cardTypeKey("basic", { typein: true })).toBe("basic_typein");
    expect(cardTypeKey("basic", { typein: "true" })).toBe("basic");
    expect(cardTypeKey("cloze", { typein: true })).toBe("cloze");
    expect([libelleDeType("basic_typein"), couleurDeType("basic_typein")]).toEqual(["Saisie", "var(--carte-4)"]);
    expect([libelleDeType("autre"), couleurDeType("autre")]).toEqual(["Carte", "var(--carte-2)"]);
    expect(libelleDeType("toString")).toBe("Carte");
  });
});
