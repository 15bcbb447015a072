import { describe, expect, it } from "vitest";
import { lireTexteDeck } from "./texteDeck";

const notes = (texte: string, nom = "liste.csv") => lireTexteDeck(texte, nom).notes;

describe("lireTexteDeck", () => {
  it.each([
    ["two tabs and three commas: commas win", "a\tb,c,d,e\n", [{ front: "a\tb", back: "c", extra: "d" }]],
    ["a tie goes to the tab", "a;b\tc\n", [{ front: "a;b", back: "c" }]],
    ["a tie between ; and , goes to ;", "a,b;c\n", [{ front: "a,b", back: "c" }]],
    ["no separator at all: tab (then one column is a cloze)", "Le {{c1::cœur}}\n", "cloze"],
    [
      "quoted cell with ;, line feed and doubled quotes",
      '"Un ""mot""; et\nla suite";Verso\r\nQ2;"R2"x\n',
      [{ front: "Un &quot;mot&quot;; et<br>la suite".replace(/&quot;/g, '"'), back: "Verso" }, { front: "Q2", back: "R2x" }],
    ],
    ["quoted on commas", '"a, b",c\n', [{ front: "a, b", back: "c" }]],
    ["quotes with tabs are stripped after the split", '"a ""b"""\t"c\td"\n', [{ front: 'a "b"', back: '"c' , extra: 'd"' }]],
    ["escaping against HTML", "1 < 2 & 3 > 2;<b>gras</b>\n", [{ front: "1 &lt; 2 &amp; 3 &gt; 2", back: "<b>gras</b>" }]],
    ["a lone tag-like word stays text", "<bold>;<img src=x.png>\n", [{ front: "&lt;bold&gt;", back: "<img src=x.png>" }]],
    [
      "five cells: extra, tags, the fifth to extra",
      "R;V;E;t1 t2;F\n",
      [{ front: "R", back: "V", extra: "E<br>F" }],
    ],
  ] as const)("%s", (_, texte, attendu) => {
    const n = notes(texte);
    if (attendu === "cloze") expect(n).toEqual([{ type: "cloze", fields: { text: "Le {{c1::cœur}}" } }]);
    else expect(n.map((x) => x.fields)).toEqual(attendu);
  });

  it("reads header rows in either language, and only when two different columns are named", () => {
    // Cells beyond the header's columns go to the extra.
    expect(notes("Question;Réponse;Étiquettes\nQ;R;a;b\n")).toEqual([
      { type: "basic", fields: { front: "Q", back: "R", extra: "b" }, tags: ["a"] },
    ]);
    expect(notes("Question;Réponse;Étiquettes\nQ;R;\"a; b,c  d\"\n")[0].tags).toEqual(["a", "b", "c", "d"]);
    // Both cells name one column: it is a card.
    expect(notes("Recto;Recto\nA;B\n").map((n) => n.fields)).toEqual([
      { front: "Recto", back: "Recto" },
      { front: "A", back: "B" },
    ]);
    // An unknown header cell drops its column; "text" alone fills the front.
    expect(notes("texte\tverso\tdivers\nEnoncé\tSolution\tignoré\n").map((n) => n.fields)).toEqual([
      { front: "Enoncé", back: "Solution" },
    ]);
    expect(notes("Text;Extra\nLe {{c2::foie}} filtre;pas gardé\n")).toEqual([
      { type: "cloze", fields: { text: "Le {{c2::foie}} filtre" } },
    ]);
  });

  it("makes a cloze of a gap written in the first column, the row's other values as its extra", () => {
    expect(notes("Le {{c1::digoxine}} ralentit;Inotrope +;Surdosage : troubles digestifs;cardio\nQ;R\n")).toEqual([
      { type: "cloze", fields: { text: "Le {{c1::digoxine}} ralentit", extra: "Inotrope +<br>Surdosage : troubles digestifs" }, tags: ["cardio"] },
      { type: "basic", fields: { front: "Q", back: "R" } },
    ]);
    expect(notes("Recto;Verso;Extra\n{{c2::Foie}} et {{c1::rate}};;\n")).toEqual([{ type: "cloze", fields: { text: "{{c2::Foie}} et {{c1::rate}}" } }]);
  });

  it("names the deck after the file and counts the pictures it cannot carry", () => {
    const d = lireTexteDeck("\uFEFFA;<img src=a.png> et <IMG src=b.png>\nB;<img/>\n", "dossier/Mes cartes.CSV");
    expect(d).toMatchObject({ name: "Mes cartes", mediaManquants: 3, source: "texte" });
    expect(d.media.size).toBe(0);
    expect(lireTexteDeck("a;b", " .txt").name).toBe("Deck importé");
    // A line of one cell without a gap is a card with only a front, beside others that have two.
    expect(notes("Seul;\nA;B").map((n) => n.fields)).toEqual([{ front: "Seul" }, { front: "A", back: "B" }]);
  });

  it.each([
    ["", "fichier vide : aucune ligne à importer"],
    [" ;\n\t\n", "fichier vide : aucune ligne à importer"],
    ["Recto;Verso\n;\n", "le fichier n'a qu'une ligne d'en-tête"],
    ["un\ndeux\n", "aucune ligne n'a deux colonnes : vérifiez le séparateur (tabulation, point-virgule ou virgule)"],
    ["\ufffd\ufffd\n", "aucune ligne n'a deux colonnes : vérifiez le séparateur (tabulation, point-virgule ou virgule)"],
  ])("fails on %j", (texte, erreur) => {
    expect(() => lireTexteDeck(texte, "x.csv")).toThrow(erreur);
  });
});
