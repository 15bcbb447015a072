// Card lists as spreadsheets and editors save them: the same list in UTF-8,
// Windows-1252 (a French spreadsheet's default) and UTF-16 with its mark
// gives the same notes, accents and tags, its header row recognised.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { readDeckFile } from "../../../src/lib/decks/importDeck";
import { decoderTexte } from "../../../src/lib/encodage";

const fixture = (nom: string) => new Uint8Array(readFileSync(new URL(nom, import.meta.url)));
const fichier = (nom: string, octets: Uint8Array) => ({ name: nom, arrayBuffer: async () => octets.slice().buffer });

describe("a card list in the encodings spreadsheets write", () => {
  it.each(["cartes-utf8.csv", "cartes-windows1252.csv", "cartes-utf16le.csv", "cartes-utf16be.csv"])(
    "%s gives the two notes with their accents and tags",
    async (nom) => {
      const deck = await readDeckFile(fichier(nom, fixture(nom)));
      expect(deck.notes).toEqual([
        { type: "basic", fields: { front: "Quel nerf innerve le cœur ?", back: "Le nerf vague (X)" }, tags: ["cardio", "neuro"] },
        { type: "basic", fields: { front: "Définition de l'œdème ?", back: "Liquide « interstitiel » — 20 €" }, tags: ["physio"] },
      ]);
    },
  );

  it.each([
    ["UTF-8 with its mark", [0xef, 0xbb, 0xbf, 0x43, 0xc3, 0xa9], "Cé"],
    ["UTF-8 without a mark", [0xc5, 0x93, 0xe2, 0x82, 0xac], "œ€"],
    ["a byte UTF-8 refuses: Windows-1252", [0x43, 0xe9, 0x20, 0x80, 0x92, 0x9c], "Cé €’œ"],
    ["Windows-1252's undefined bytes stay", [0x81, 0x8d, 0x41], "\u0081\u008dA"],
    ["UTF-16 LE with its mark", [0xff, 0xfe, 0x43, 0x00, 0xe9, 0x00], "Cé"],
    ["UTF-16 BE with its mark", [0xfe, 0xff, 0x00, 0x43, 0x00, 0xe9], "Cé"],
    ["nothing", [], ""],
  ])("decoderTexte: %s", (_, octets, attendu) => {
    expect(decoderTexte(Uint8Array.from(octets))).toBe(attendu);
  });
});
