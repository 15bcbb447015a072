// Files that are not what their name says, or that hold nothing: each one is
// refused in words before a deck is created, never imported as junk notes or
// as an empty deck reported as imported.
import { strToU8, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { importParsedDeck, readDeckFile } from "../../../src/lib/decks/importDeck";
import { DECK_FORMAT } from "../../../src/lib/decks/deckFile";
import { pasDuTexte } from "../../../src/lib/encodage";

const fichier = (nom: string, octets: Uint8Array) => ({ name: nom, arrayBuffer: async () => octets.slice().buffer });

/** Bytes of a seeded generator: the same "random" file on every run. */
function octetsAuHasard(n: number, graine: number): Uint8Array {
  const o = new Uint8Array(n);
  let x = graine;
  for (let i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    o[i] = x >>> 24;
  }
  return o;
}

const utf16le = (texte: string) => {
  const o = new Uint8Array(2 + texte.length * 2);
  o[0] = 0xff;
  o[1] = 0xfe;
  for (let i = 0; i < texte.length; i++) {
    o[2 + 2 * i] = texte.charCodeAt(i) & 0xff;
    o[3 + 2 * i] = texte.charCodeAt(i) >> 8;
  }
  return o;
};

const DECK = {
  format: DECK_FORMAT,
  version: 1,
  deck: { name: "Cardio" },
  notes: [{ type: "basic", fields: { front: "Onde P ?", back: "Dépolarisation auriculaire" } }],
};

describe("a chosen file that is not a card list or a deck", () => {
  it.each([
    ["random bytes named .csv", "hasard.csv", octetsAuHasard(4096, 53)],
    ["random bytes named .txt", "hasard.txt", octetsAuHasard(300, 7)],
    ["a text with NUL bytes in it", "nuls.tsv", strToU8("recto\u0000\tverso\u0000\nr2\tv2\n")],
    ["a zip named .csv", "archive.csv", zipSync({ "a.txt": strToU8("recto;verso\n".repeat(50)) }, { level: 0 })],
  ])("%s is refused as not text", async (_, nom, octets) => {
    await expect(readDeckFile(fichier(nom, octets))).rejects.toThrow(`${nom} n'est pas un fichier texte : rien n'est importé`);
  });

  it.each([
    ["plain text", "recto;verso\nré;vé\n", false],
    ["tabs and line ends", "a\tb\r\nc\td\f", false],
    ["one stray control character in a long text", `${"é".repeat(40)}\u0001`, false],
    ["a NUL", "abc\u0000", true],
    ["mostly control characters", "\u0001\u0002\u0003ab", true],
  ])("pasDuTexte: %s", (_, texte, attendu) => {
    expect(pasDuTexte(texte)).toBe(attendu);
  });

  it("reads a deck.json saved in UTF-16, alone and inside a zip", async () => {
    const octets = utf16le(JSON.stringify(DECK));
    for (const f of [fichier("Cardio.json", octets), fichier("Cardio.zip", zipSync({ "deck.json": octets }))]) {
      const deck = await readDeckFile(f);
      expect(deck.name).toBe("Cardio");
      expect(deck.notes.map((n) => n.fields)).toEqual([{ front: "Onde P ?", back: "Dépolarisation auriculaire" }]);
    }
  });
});

describe("a file that holds no note", () => {
  it.each([
    ["a deck.json without notes", "vide.json", strToU8(JSON.stringify({ ...DECK, notes: [] }))],
    ["a deck zip without notes", "vide.zip", zipSync({ "deck.json": strToU8(JSON.stringify({ ...DECK, notes: [] })) })],
  ])("%s creates no deck", async (_, nom, octets) => {
    const deck = await readDeckFile(fichier(nom, octets));
    await expect(importParsedDeck(deck)).rejects.toThrow("ce fichier ne contient aucune note : aucun deck n'est créé");
  });
});
