import { describe, expect, it } from "vitest";
import { isValidElement, type ReactElement } from "react";
import { langueDeLAppareil, localePour } from "./langue";
import { traducteur } from "./traduction";

const dico = new Map<string, string>([
  ["{n} erreur", "{n} error"],
  ["{n} erreurs", "{n} errors"],
  ["Bonjour {nom}", "Hello {nom}"],
  ["Annuler", "Cancel"],
  ["geste|Annuler", "Undo"],
  ["Ouvre {fichier} avec {touche}", "Press {touche} to open {fichier}"],
  ["copie de la base impossible", "could not copy the database"],
  ["vault non ouvert", "no vault is open"],
  ["a: b", "whole key"],
  ["{n} j d'affilée", "{n} days in a row"],
  ["un|{n} j d'affilée", "{n} day in a row"],
]);
const fr = traducteur("fr", dico);
const en = traducteur("en", dico);

describe("langueDeLAppareil", () => {
  it.each<[string[], "fr" | "en"]>([
    [["en-US", "fr-FR"], "fr"],
    [["de-CH"], "fr"],
    [["en_CA"], "fr"],
    [["EN-gb"], "en"],
    [["es-419"], "en"],
    [["zh-Hant-TW"], "en"],
    [["FR"], "fr"],
    [["ar-MA"], "fr"],
    [["en-US", "de-DE"], "en"],
    [[], "fr"],
  ])("%j → %s", (tags, attendu) => {
    expect(langueDeLAppareil(tags)).toBe(attendu);
  });
});

describe("localePour", () => {
  it.each<["fr" | "en", string[], string]>([
    ["fr", ["en-GB"], "fr-FR"],
    ["en", ["fr-FR"], "en-US"],
    ["en", ["fr-FR", "en-GB"], "en-GB"],
    ["en", ["EN-au"], "EN-au"],
    ["en", [], "en-US"],
  ])("%s %j → %s", (langue, tags, attendu) => {
    expect(localePour(langue, tags)).toBe(attendu);
  });
});

describe("pluriel", () => {
  it.each<[number, string, string]>([
    [0, "0 erreur", "0 errors"],
    [1, "1 erreur", "1 error"],
    [-1, "-1 erreur", "-1 error"],
    [1.5, "1.5 erreur", "1.5 errors"],
    [2, "2 erreurs", "2 errors"],
    [1000000, "1000000 erreurs", "1000000 errors"],
  ])("%s → %s / %s", (n, attenduFr, attenduEn) => {
    expect(fr.pluriel(n, "{n} erreur", "{n} erreurs")).toBe(attenduFr);
    expect(en.pluriel(n, "{n} erreur", "{n} erreurs")).toBe(attenduEn);
  });

  it("lets the caller's n win over the count and keeps other values", () => {
    expect(fr.pluriel(3, "{n} erreur de {nom}", "{n} erreurs de {nom}", { n: "trois", nom: "Léa" }))
      .toBe("trois erreurs de Léa");
  });
});

describe("traduire", () => {
  it.each<[string, Record<string, string | number> | undefined, string, string]>([
    ["Bonjour {nom}", { nom: "Léa" }, "Bonjour Léa", "Hello Léa"],
    ["Bonjour {nom}", {}, "Bonjour {nom}", "Hello {nom}"],
    ["Bonjour {nom}", undefined, "Bonjour {nom}", "Hello {nom}"],
    ["Bonjour {nom}", { nom: "{n}", n: 4 }, "Bonjour {n}", "Hello {n}"],
    ["Texte inconnu {x}", { x: 0.25 }, "Texte inconnu 0.25", "Texte inconnu 0.25"],
    ["{pas une marque} {é}", { "pas une marque": 1, é: 2 }, "{pas une marque} {é}", "{pas une marque} {é}"],
    ["{constructor}", {}, "{constructor}", "{constructor}"],
  ])("%s with %j", (texte, valeurs, attenduFr, attenduEn) => {
    expect(fr.traduire(texte, valeurs)).toBe(attenduFr);
    expect(en.traduire(texte, valeurs)).toBe(attenduEn);
  });

  it("does not take inherited object names for dictionary entries", () => {
    expect(en.traduire("toString")).toBe("toString");
  });
});

describe("traduireEnContexte", () => {
  it.each<[string, string, string, string]>([
    ["geste", "Annuler", "Annuler", "Undo"],
    ["onglet", "Annuler", "Annuler", "Cancel"],
    ["onglet", "Passer", "Passer", "Passer"],
  ])("%s|%s", (contexte, texte, attenduFr, attenduEn) => {
    expect(fr.traduireEnContexte(contexte, texte)).toBe(attenduFr);
    expect(en.traduireEnContexte(contexte, texte)).toBe(attenduEn);
  });
});

describe("traduireEnNoeuds", () => {
  const rendu = (pieces: unknown[]) =>
    pieces.map((p) => {
      const enfant = (p as ReactElement<{ children: unknown }>).props.children;
      return isValidElement(enfant) ? `<${String(enfant.type)}>` : enfant;
    });

  it("puts elements at their placeholders in the translated order", () => {
    const b = <b>F</b>;
    const k = <kbd>K</kbd>;
    expect(rendu(fr.traduireEnNoeuds("Ouvre {fichier} avec {touche}", { fichier: b, touche: k })))
      .toEqual(["Ouvre ", "<b>", " avec ", "<kbd>"]);
    expect(rendu(en.traduireEnNoeuds("Ouvre {fichier} avec {touche}", { fichier: b, touche: k })))
      .toEqual(["Press ", "<kbd>", " to open ", "<b>"]);
  });

  it("takes the English rendering of its context, when there is one, and the French text as it is", () => {
    const n = <b>1</b>;
    expect(rendu(en.traduireEnNoeuds("{n} j d'affilée", { n }, "un"))).toEqual(["<b>", " day in a row"]);
    expect(rendu(en.traduireEnNoeuds("{n} j d'affilée", { n }, "autre"))).toEqual(["<b>", " days in a row"]);
    expect(rendu(fr.traduireEnNoeuds("{n} j d'affilée", { n }, "un"))).toEqual(["<b>", " j d'affilée"]);
  });

  it("keeps a placeholder without element as text and keys pieces by position", () => {
    const pieces = en.traduireEnNoeuds("{a}{b} fin", { a: <i /> });
    expect(rendu(pieces)).toEqual(["<i>", "{b}", " fin"]);
    expect(pieces.map((p) => (p as ReactElement).key)).toEqual(["0", "1", "2"]);
  });
});

describe("traduireMessage", () => {
  it.each<[string, string]>([
    ["vault non ouvert", "no vault is open"],
    ["copie de la base impossible : disque plein", "could not copy the database: disque plein"],
    ["copie de la base impossible :   disque : plein", "could not copy the database: disque : plein"],
    ["copie de la base impossible: x", "could not copy the database: x"],
    ["a: b", "whole key"],
    ["a: b : c", "whole key: c"],
    ["vault non ouvert: a : b", "vault non ouvert: a : b"],
    [" : vault non ouvert", " : vault non ouvert"],
    ["ouverture de /x impossible : refus", "ouverture de /x impossible : refus"],
    ["", ""],
  ])("en: %j", (message, attendu) => {
    expect(en.traduireMessage(message)).toBe(attendu);
  });

  it("gives every message back unchanged in French", () => {
    for (const m of ["vault non ouvert", "copie de la base impossible : x", "a: b"]) {
      expect(fr.traduireMessage(m)).toBe(m);
    }
  });
});
