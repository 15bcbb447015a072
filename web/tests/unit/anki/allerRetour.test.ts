// A deck sent to Anki and read back by this program's own package reader:
// the formulas, which the export writes with Anki's delimiters, come back as
// formulas that the faces typeset.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { createExportAnki } from "../../../src/lib/decks/anki/paquet";
import { convertirNote, createLecteurApkg } from "../../../src/lib/decks/anki/lecture";
import { ankiVersFsrs } from "../../../src/lib/decks/ankiFsrs";
import { createBridge } from "../../../src/lib/bridge";
import { facesDeCarte } from "../../../src/lib/decks/faces";
import { renderMath } from "../../../src/lib/renderMath";
import { ouvrirMagasin, poser } from "../study/magasinDeTest";
import { fichier, hoteAnki, sqlJs } from "../ankiPaquets";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original()));

const MAINTENANT = Date.UTC(2026, 2, 15, 14, 30);

beforeEach(async () => {
  await ouvrirMagasin();
});

const carte = (id: string, note: string) => ({
  id,
  note_id: note,
  template_index: 0,
  state: "new",
  due: "2026-03-15T00:00:00.000Z",
  reps: 0,
  lapses: 0,
  suspended: false,
});

describe("an Anki export read back", { timeout: 30_000 }, () => {
  it("keeps every formula a formula: the faces render KaTeX and no Anki delimiter is left", async () => {
    await poser("decks", [{ id: "d", name: "Physio" }]);
    await poser("notes", [
      { id: "a", deck_id: "d", type: "basic", fields: { front: "Débit cardiaque ?", back: "$Q = VES \\times FC$", extra: "Aire $$\\pi r^2$$ et $x$" } },
      { id: "b", deck_id: "d", type: "cloze", fields: { text: "Loi de Poiseuille : {{c1::$R = \\frac{8 \\eta L}{\\pi r^4}$}}" } },
      { id: "c", deck_id: "d", type: "latex", fields: { front: "Clairance $$C = \\frac{U V}{P}$$", latex: "$C$" } },
    ]);
    await poser("cards", [carte("a0", "a"), carte("b0", "b"), carte("c0", "c")]);
    const exp = createExportAnki({
      sql: sqlJs,
      maintenant: () => MAINTENANT,
      lireImage: async () => undefined,
      pont: { vaultWrite: async (rel) => `/coffre/${rel}`, revealPath: async () => undefined },
    });
    const r = await exp.construireApkg();

    const hote = hoteAnki();
    const lecteur = createLecteurApkg({ pont: createBridge(hote.invoke), maintenant: () => MAINTENANT, ankiVersFsrs });
    const deck = await lecteur.lireApkg(fichier("Physio.apkg", r.fichier.bytes));
    expect(deck.notes.map((n) => n.type)).toEqual(["basic", "cloze", "basic"]);
    const [a, b, c] = deck.notes;
    // The export writes the extra under the back, on Anki's two-field note.
    expect(a.fields).toEqual({ front: "Débit cardiaque ?", back: "$Q = VES \\times FC$<br><br>Aire $$\\pi r^2$$ et $x$" });
    expect(b.fields.text).toBe("Loi de Poiseuille : {{c1::$R = \\frac{8 \\eta L}{\\pi r^4}$}}");
    expect(c.fields.front).toBe("Clairance $$C = \\frac{U V}{P}$$");

    for (const n of deck.notes) {
      const f = facesDeCarte(n.type, n.fields, 0);
      for (const face of [f.recto, f.verso].filter((x) => x.includes("$"))) {
        const rendu = renderMath(face);
        expect(rendu).toContain('class="katex');
        expect(rendu).not.toMatch(/\\\(|\\\[/);
      }
    }
  });

  it.each([
    ["inline and display", "\\(a\\) puis \\[b^2\\]", "$a$ puis $$b^2$$"],
    ["two inline runs kept apart", "\\(x\\) et \\(y\\)", "$x$ et $y$"],
    ["a run holding a dollar is left alone", "\\(5$\\)", "\\(5$\\)"],
    ["an empty run is left alone", "\\(\\) \\[\\]", "\\(\\) \\[\\]"],
    ["a lone opening is left alone", "\\(a + b", "\\(a + b"],
  ])("turns Anki's delimiters back into dollars in every field: %s", (_, source, attendu) => {
    expect(convertirNote(`${source}\u001f${source}\u001f${source}`, [], [])?.fields).toEqual({
      front: attendu,
      back: attendu,
      extra: attendu,
    });
  });
});
