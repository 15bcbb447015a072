// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import {
  champVide,
  CLE_COULEURS_RECENTES,
  lireCouleursRecentes,
  listeDuMarqueur,
  noterCouleurRecente,
  retirerSentinelle,
} from "./champRiche";

const champ = (html: string) => {
  const el = document.createElement("div");
  el.innerHTML = html;
  return el;
};

describe("list markers", () => {
  it.each([
    ["-", "insertUnorderedList", undefined],
    ["  *", "insertUnorderedList", undefined],
    ["•", "insertUnorderedList", undefined],
    ["1.", "insertOrderedList", "decimal"],
    ["12)", "insertOrderedList", "decimal"],
    ["3.", "insertOrderedList", "decimal"],
    ["b)", "insertOrderedList", "lower-alpha"],
    ["C.", "insertOrderedList", "upper-alpha"],
  ])("%j opens a list", (marqueur, commande, style) => {
    expect(listeDuMarqueur(marqueur)).toEqual(style ? { commande, style } : { commande });
  });

  it.each(["123)", "", "  ", "ab)", "1", "é)", "--", "texte -"])("%j is typed as is", (marqueur) => {
    expect(listeDuMarqueur(marqueur)).toBeNull();
  });
});

describe("emptiness", () => {
  it.each([
    ["", true],
    ["<br>", true],
    ["  <div> </div>", true],
    ["x", false],
    [`<img src="a.png">`, false],
    ["<ul><li></li></ul>", false],
    ["<table><tbody><tr><td></td></tr></tbody></table>", false],
    ["<blockquote></blockquote>", false],
  ])("%j is empty: %s", (html, vide) => {
    expect(champVide(champ(html))).toBe(vide);
  });
});

describe("recent colours", () => {
  afterEach(() => localStorage.clear());

  it.each([
    ["not JSON", "{", []],
    ["not a list", `{"a":"#dc2626"}`, []],
    ["values outside the palettes, entry by entry", `["#000000", "#DC2626", 3, "#5b7f9e", "#dc2626"]`, ["#dc2626", "#5b7f9e"]],
    ["more than six", JSON.stringify(["#dc2626", "#ea580c", "#ca8a04", "#65a30d", "#16a34a", "#059669", "#0891b2"]), ["#dc2626", "#ea580c", "#ca8a04", "#65a30d", "#16a34a", "#059669"]],
  ])("reads %s", (_cas, stocke, lu) => {
    localStorage.setItem(CLE_COULEURS_RECENTES, stocke);
    expect(lireCouleursRecentes()).toEqual(lu);
  });

  it("puts the chosen colour first, once, and drops the oldest after six", () => {
    for (const c of ["#dc2626", "#ea580c", "#ca8a04", "#65a30d", "#16a34a", "#059669"]) noterCouleurRecente(c);
    expect(noterCouleurRecente("#ca8a04")).toEqual(["#ca8a04", "#059669", "#16a34a", "#65a30d", "#ea580c", "#dc2626"]);
    noterCouleurRecente("#0891b2");
    expect(JSON.parse(localStorage.getItem(CLE_COULEURS_RECENTES)!)).toEqual([
      "#0891b2", "#ca8a04", "#059669", "#16a34a", "#65a30d", "#ea580c",
    ]);
  });
});

describe("clearing one property", () => {
  it.each([
    [
      "a highlight over two spans, bold kept",
      "couleurs",
      `<span style="background-color: rgb(1, 2, 3);"><b>a</b></span><span style="background-color: rgb(1,2,3); font-weight: bold;">b</span>`,
      `<b>a</b><span style="font-weight: bold;">b</span>`,
    ],
    ["a text colour inside a font element", "couleurs", `<font face="Georgia" style="color: rgb(1, 2, 3);">x</font>`, `<font face="Georgia">x</font>`],
    ["a font given by face", "police", `<font face="VeroluneSansPolice">x</font>y`, `xy`],
    ["a font given by style, colour kept", "police", `<span style="font-family: VeroluneSansPolice; color: rgb(220, 38, 38);">x</span>`, `<span style="color: rgb(220, 38, 38);">x</span>`],
    ["other colours left alone", "couleurs", `<span style="color: rgb(1, 2, 4);">x</span>`, `<span style="color: rgb(1, 2, 4);">x</span>`],
    ["a span with a class kept", "couleurs", `<span class="k" style="background-color: rgb(1, 2, 3);">x</span>`, `<span class="k">x</span>`],
  ] as const)("%s", (_cas, propriete, avant, apres) => {
    const el = champ(avant);
    retirerSentinelle(el, propriete);
    expect(el.innerHTML).toBe(apres);
  });
});
