import { describe, expect, it } from "vitest";
import {
  ajouterTag,
  champsApresEdition,
  champsEcrits,
  changerNumero,
  effetDePression,
  insererTrou,
  lireDernierType,
  lirePins,
  lireTag,
  numeroApresAjout,
  refusDeSaisie,
  reponseAJour,
  sortieDeTrou,
  typeEditeurDeNote,
} from "./editeurNote";

// The caret is written "|" in the texts below.
const avec = (t: string) => ({ texte: t.replace("|", ""), curseur: t.indexOf("|") });
const montre = (e: { texte: string; curseur: number }) => e.texte.slice(0, e.curseur) + "|" + e.texte.slice(e.curseur);

describe("gaps on (text, caret)", () => {
  it("inserts around the selection and leaves the caret before the closing braces", () => {
    const t = "le cœur bat";
    expect(montre(insererTrou(t, 3, 7, 2))).toBe("le {{c2::cœur|}} bat");
    expect(montre(insererTrou(t, 7, 3, 1))).toBe("le {{c1::cœur|}} bat");
    expect(montre(insererTrou(t, 0, 0, 1))).toBe("{{c1::|}}le cœur bat");
  });

  it.each([
    ["Le nerf {{c1::vague|}}", 1, 1, "Le nerf {{c2::vague|}}", 2],
    ["{{c9::a|b}}", 9, 1, "{{c10::a|b}}", 10],
    ["{{c10::a|b}}", 10, -1, "{{c9::a|b}}", 9],
    ["{{c1::a}} |hors", 3, -1, "{{c1::a}} |hors", 2],
    ["{{c1::|a}}", 1, -1, "{{c1::|a}}", 1],
  ])("steps %s from %i by %i", (avant, n, pas, apres, numero) => {
    const { texte, curseur } = avec(avant);
    const r = changerNumero(texte, curseur, n, pas);
    expect(montre(r)).toBe(apres);
    expect(r.numero).toBe(numero);
  });

  it("a double press within 450 ms renumbers the gap just made; presses 600 ms apart insert twice", () => {
    const t = "le cœur";
    // First press inserts with the current number 2.
    expect(effetDePression(1000, null)).toBe("inserer");
    const un = insererTrou(t, 3, 7, 2);
    expect(effetDePression(1300, 1000)).toBe("suivant");
    const deux = changerNumero(un.texte, un.curseur, 2, 1);
    expect(montre(deux)).toBe("le {{c3::cœur|}}");
    expect(deux.numero).toBe(3);
    // A third quick press steps again.
    expect(effetDePression(1600, 1300)).toBe("suivant");
    // Apart: the second press inserts an empty gap of the same number inside the first.
    expect(effetDePression(1600, 1000)).toBe("inserer");
    expect(montre(insererTrou(un.texte, un.curseur, un.curseur, 2))).toBe("le {{c2::cœur{{c2::|}}}}");
  });

  it("Tab leaves a gap only from inside its answer", () => {
    const cas: [string, string | null][] = [
      ["{{c1::vague|}} x", "{{c1::vague}}| x"],
      ["{{c1::va|gue}} x", "{{c1::vague}}| x"],
      ["{{c1::vague}} |x", null],
      ["{{c1::a| {{c2::b}}", null],
    ];
    for (const [avant, apres] of cas) {
      const { texte, curseur } = avec(avant);
      const fin = sortieDeTrou(texte, curseur);
      expect(fin === null ? null : montre({ texte, curseur: fin })).toBe(apres);
    }
  });

  it("after an add the number restarts at 1, or at the highest of a pinned text", () => {
    expect(numeroApresAjout(null)).toBe(1);
    expect(numeroApresAjout("sans trou")).toBe(1);
    expect(numeroApresAjout("{{c2::a}} {{c4::b}}")).toBe(4);
  });
});

describe("tags", () => {
  it.each([
    ["  cardio ", "cardio"],
    ["cardio,", "cardio"],
    ["cardio ,", "cardio"],
    [" , ", null],
    ["", null],
  ])("reads %j", (texte, tag) => expect(lireTag(texte)).toBe(tag));

  it("appends a new tag only", () => {
    expect(ajouterTag(["a"], "b,")).toEqual(["a", "b"]);
    expect(ajouterTag(["a"], " a ")).toEqual(["a"]);
    expect(ajouterTag(["a"], ",")).toEqual(["a"]);
  });
});

describe("what a form writes", () => {
  it("writes non-empty fields, the type-in flag, tags and kept context entries", () => {
    expect(
      champsEcrits({
        type: "basic_typein",
        champs: { front: "Q", back: "  ", extra: "<b>x</b>", text: "ignored" },
        tags: ["t"],
        contexte: [
          { label: " Source ", html: "" },
          { label: "  ", html: " " },
          { label: "", html: "<i>m</i>" },
        ],
        sourceNoteId: "n0",
      }),
    ).toEqual({
      front: "Q",
      extra: "<b>x</b>",
      typein: true,
      tags: ["t"],
      context: [
        { label: "Source", html: "" },
        { label: "", html: "<i>m</i>" },
      ],
      sourceNoteId: "n0",
    });
    expect(champsEcrits({ type: "cloze", champs: { text: "{{c1::a}}" }, tags: [], contexte: [] })).toEqual({ text: "{{c1::a}}" });
  });

  it.each([
    ["a line break", "<br>"],
    ["breaks, spaces and non-breaking spaces", " <br> &nbsp;<br/>\u00a0"],
    ["empty blocks", "<div><br></div><p> </p>"],
  ])("counts a field of %s as empty: it is not written, and an edit removes it", (_, vide) => {
    const ecrits = champsEcrits({
      type: "basic",
      champs: { front: "Q", back: vide, extra: vide },
      tags: [],
      contexte: [{ label: "", html: vide }],
    });
    expect(ecrits).toEqual({ front: "Q" });
    expect(champsApresEdition({ front: "Q", back: "R", latex: "$x$" }, ecrits)).toEqual({ front: "Q", latex: "$x$" });
  });

  it("keeps a field that shows a picture, a list, a table or a formula", () => {
    for (const html of ['<img data-mkey="img:a.png">', "<ul><li></li></ul>", "<table></table>", "$x$"]) {
      expect(champsEcrits({ type: "basic", champs: { front: "Q", back: html }, tags: [], contexte: [] }).back).toBe(html);
    }
  });

  it("an edit removes an emptied field and keeps the keys it does not manage", () => {
    const stockes = { front: "E=mc²", back: "énergie", latex: "E=mc^2", tags: ["old"], typein: true };
    const ecrits = champsEcrits({ type: "basic", champs: { front: "E=mc²", back: "" }, tags: [], contexte: [] });
    expect(champsApresEdition(stockes, ecrits)).toEqual({ front: "E=mc²", latex: "E=mc^2" });
  });

  it("opens each stored note in its editor type", () => {
    expect(typeEditeurDeNote("basic", { typein: true })).toBe("basic_typein");
    expect(typeEditeurDeNote("basic", {})).toBe("basic");
    expect(typeEditeurDeNote("latex", { latex: "x" })).toBe("basic");
    expect(typeEditeurDeNote("basic_reversed", {})).toBe("basic_reversed");
    expect(typeEditeurDeNote("cloze", {})).toBe("cloze");
  });

  it("refuses a main field without text or picture", () => {
    expect(refusDeSaisie("basic", " &nbsp; <br>")).toBe("Écris le recto avant d'ajouter la carte.");
    expect(refusDeSaisie("cloze", "")).toBe("Écris le texte à trouer avant d'ajouter la carte.");
    expect(refusDeSaisie("basic", '<img src="x" data-mkey="k">')).toBeNull();
    expect(refusDeSaisie("cloze", "sans trou")).toBeNull();
  });

  it("drops a duplicate answer once the main field changed", () => {
    expect(reponseAJour("cœur", " cœur ")).toBe(true);
    expect(reponseAJour("cœur", "cœurs")).toBe(false);
  });

  it("reads pins and the last type, ignoring what cannot be read", () => {
    expect([...lirePins('["extra","front","zz",3]')]).toEqual(["extra", "front"]);
    for (const brut of [null, "{", '{"a":1}']) expect(lirePins(brut).size).toBe(0);
    expect(lireDernierType("basic_reversed")).toBe("basic_reversed");
    expect(lireDernierType("image_occlusion")).toBe("cloze");
    expect(lireDernierType(null)).toBe("cloze");
  });
});
