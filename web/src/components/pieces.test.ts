import { describe, expect, it } from "vitest";
import type { Tree } from "../lib/localdb/lecture";
import { tailleChaine } from "./Chaine";
import { couleurMatiere, couleursDesChapitres, couleursDesMatieres, listeDesMatieres, PALETTE_MATIERES } from "../lib/library/matieres";
import { renderMath } from "../lib/renderMath";
import { grouperEnSections, normaliserFiltre, SECTION_SANS, SECTION_TOUT } from "../lib/sections";

describe("tailleChaine", () => {
  it.each([
    [0, 0],
    [-5, 0],
    [1, 1],
    [4, 2],
    [36, 6],
    [400, 6],
  ])("%d days weigh %d", (n, poids) => expect(tailleChaine(n)).toBe(poids));
});

describe("subject colours", () => {
  it.each<[string | null | undefined, number, string]>([
    [null, 0, "#3f51b5"],
    ["", 9, "#8e24aa"],
    [undefined, 7, "#7986cb"],
    [null, 16, "#3f51b5"],
    ["#123456", 3, "#123456"],
  ])("couleurMatiere(%s, %d) = %s", (c, i, attendu) => expect(couleurMatiere(c, i)).toBe(attendu));

  const arbre: Tree = {
    years: [
      {
        id: "y1",
        label: "DFGSM2",
        semesters: [
          {
            id: "s1",
            label: "S1",
            subjects: [
              { id: "cardio", name: "Cardio", color: null, chapters: [{ id: "c1", name: "ECG", subjectId: "cardio", position: 0 }] },
              { id: "pneumo", name: "Pneumo", color: "#00aa00", chapters: [{ id: "c2", name: "BPCO", subjectId: "pneumo", position: 0 }] },
              { id: "neuro", name: "Neuro", color: "", chapters: [] },
            ],
          },
          { id: "s2", label: "S2", subjects: [{ id: "hemato", name: "Hémato", color: null, chapters: [] }] },
        ],
      },
    ],
  };

  it("counts the palette place within each semester, and chapters take their subject's colour", () => {
    expect(Object.fromEntries(couleursDesMatieres(arbre))).toEqual({
      cardio: PALETTE_MATIERES[0],
      pneumo: "#00aa00",
      neuro: PALETTE_MATIERES[2],
      hemato: PALETTE_MATIERES[0],
    });
    expect(Object.fromEntries(couleursDesChapitres(arbre))).toEqual({ c1: PALETTE_MATIERES[0], c2: "#00aa00" });
    expect(listeDesMatieres(arbre)).toEqual([
      { id: "cardio", name: "Cardio", group: "DFGSM2 · S1" },
      { id: "pneumo", name: "Pneumo", group: "DFGSM2 · S1" },
      { id: "neuro", name: "Neuro", group: "DFGSM2 · S1" },
      { id: "hemato", name: "Hémato", group: "DFGSM2 · S2" },
    ]);
  });

  it("a missing tree gives nothing", () => {
    expect(couleursDesMatieres(undefined).size).toBe(0);
    expect(couleursDesChapitres(null).size).toBe(0);
    expect(listeDesMatieres(undefined)).toEqual([]);
  });
});

describe("renderMath", () => {
  it.each([
    ["no dollar", "plain text < b"],
    ["an empty pair", "cost $$ here"],
    ["a lone dollar", "it costs 5$"],
    ["an unbalanced run", "a $x + 1 and"],
    ["empty single dollars", "a $$$ b"],
  ])("leaves %s as written", (_cas, texte) => expect(renderMath(texte)).toBe(texte));

  it("typesets an inline run, spaces around it included", () => {
    const html = renderMath("before $ x^2 $ after");
    expect(html.startsWith("before <span class=\"katex\">")).toBe(true);
    expect(html.endsWith("</span> after")).toBe(true);
    expect(html).not.toContain("katex-display");
    expect(html).not.toContain("$");
  });

  it("typesets a double-dollar run as a display formula, and both forms left to right", () => {
    const html = renderMath("$$\\frac{a}{b}$$ then $c$");
    expect(html.startsWith('<span class="katex-display">')).toBe(true);
    expect(html.split(" then ")[1]).not.toContain("katex-display");
    expect(html.match(/class="katex"/g)).toHaveLength(2);
    expect(html).toContain(" then ");
  });

  it("draws an error in place instead of throwing", () => {
    const html = renderMath("see $\\frac{a$ end");
    expect(html).toContain("katex-error");
    expect(html.endsWith(" end")).toBe(true);
  });

  it("reads a formula stored as HTML as it was typed, leaving the text around it alone", () => {
    const html = renderMath("x &lt; y : $a&lt;b&gt;c$ et $$a&nbsp;b$$");
    expect(html).toBe(`x &lt; y : ${renderMath("$a<b>c$")} et ${renderMath("$$a b$$")}`);
    expect(html).not.toContain("katex-error");
    expect(renderMath("$a&amp;b$")).toBe(renderMath("$a&b$"));
  });

  // A formula rendered inside an attribute value would end the attribute early and break the card's markup.
  it.each([
    ["a title", `<span title="$x^2$">a</span>`],
    ["an image's text", `<img alt="prix $5$ et $6$" src="a.png">`],
    ["a value holding a closing bracket", `<abbr title="a > $b$">c</abbr>`],
    ["a comment", `<!-- $x$ -->`],
  ])("leaves a formula in %s as written", (_cas, html) => {
    expect(renderMath(html)).toBe(html);
  });

  it("typesets the text around tags with attributes", () => {
    const html = renderMath(`$a$ <span title="$b$" class="c">$d$</span>`);
    expect(html).toBe(`${renderMath("$a$")} <span title="$b$" class="c">${renderMath("$d$")}</span>`);
    expect(html.match(/class="katex"/g)).toHaveLength(2);
  });

  it("never makes a live link out of imported text", () => {
    const html = renderMath("$\\href{javascript:alert(1)}{x}$ and $\\url{javascript:alert(2)}$");
    expect(html).not.toMatch(/<a\s/);
    expect(html).not.toContain('href="javascript');
  });
});

describe("grouperEnSections", () => {
  interface Carte {
    id: string;
    m?: string | null;
    c?: string | null;
  }
  const items: Carte[] = [
    { id: "1", m: "b", c: "b1" },
    { id: "2", m: "a" },
    { id: "3", m: "zz" },
    { id: "4", m: "b", c: "b2" },
    { id: "5", m: null },
    { id: "6", m: "b", c: "inconnu" },
    { id: "7", m: "b", c: "b1" },
  ];
  const matieres = [
    { id: "a", name: "A" },
    { id: "b", name: "B" },
    { id: "vide", name: "Vide" },
  ];
  const ids = (l: Carte[]) => l.map((i) => i.id);
  const base = { matieres, matiereDe: (i: Carte) => i.m };

  it.each([
    ["not grouped", { ...base, groupe: false }],
    ["grouped with no subjects", { ...base, groupe: true, matieres: [] }],
  ])("%s gives one flat section", (_cas, o) => {
    const s = grouperEnSections(items, o);
    expect(s).toHaveLength(1);
    expect(s[0]).toMatchObject({ cle: SECTION_TOUT, nom: "Tout" });
    expect(ids(s[0].items)).toEqual(ids(items));
    expect(s[0].sous.map((x) => [x.cle, x.nom, ids(x.items)])).toEqual([[SECTION_SANS, "Sans chapitre", ids(items)]]);
  });

  it("puts items under their subjects in the subjects' order, unknown ones last", () => {
    const s = grouperEnSections(items, { ...base, groupe: true });
    expect(s.map((x) => [x.cle, x.nom, ids(x.items)])).toEqual([
      ["a", "A", ["2"]],
      ["b", "B", ["1", "4", "6", "7"]],
      [SECTION_SANS, "Sans matière", ["3", "5"]],
    ]);
  });

  it("keeps empty sections on request", () => {
    const s = grouperEnSections([{ id: "1", m: "a" }], { ...base, groupe: true, toutesLesSections: true, nomSans: "Rien" });
    expect(s.map((x) => [x.cle, x.nom, x.items.length])).toEqual([
      ["a", "A", 1],
      ["b", "B", 0],
      ["vide", "Vide", 0],
      [SECTION_SANS, "Rien", 0],
    ]);
  });

  it("splits a section by chapter in the chapters' order, unknown chapters last", () => {
    const chapitres = new Map([
      ["b2", "Deux"],
      ["b1", "Un"],
      ["a1", "Jamais"],
    ]);
    const s = grouperEnSections(items, { ...base, groupe: true, chapitreDe: (i: Carte) => i.c, chapitres });
    const b = s.find((x) => x.cle === "b")!;
    expect(b.sous.map((x) => [x.cle, x.nom, ids(x.items)])).toEqual([
      ["b2", "Deux", ["4"]],
      ["b1", "Un", ["1", "7"]],
      [SECTION_SANS, "Sans chapitre", ["6"]],
    ]);
    expect(s.find((x) => x.cle === "a")!.sous.map((x) => x.cle)).toEqual([SECTION_SANS]);
  });
});

describe("normaliserFiltre", () => {
  it.each([
    ["Écho", "echo"],
    ["Pédiatrie", "pediatrie"],
    ["ÇA", "ca"],
    ["Noël", "noel"],
  ])("%s → %s", (texte, plie) => expect(normaliserFiltre(texte)).toBe(plie));
});
