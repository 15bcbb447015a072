// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { dansUnChamp } from "./champs";

describe("a field the user types in", () => {
  const page = document.createElement("div");
  page.innerHTML = `
    <input id="texte"><input id="recherche" type="search"><input id="case" type="CheckBox"><input id="curseur" type="range">
    <input id="fichier" type="file"><textarea id="zone"></textarea><select id="liste"></select>
    <div id="editable" contenteditable="true"><b id="gras">x</b></div><div id="fige" contenteditable="false"></div>
    <button id="bouton"></button>`;
  const el = (id: string) => page.querySelector(`#${id}`);

  it.each([
    ["texte", true], ["recherche", true], ["zone", true], ["liste", true], ["editable", true], ["gras", true],
    ["case", false], ["curseur", false], ["fichier", false], ["fige", false], ["bouton", false],
  ])("%s: %s", (id, attendu) => {
    expect(dansUnChamp(el(id))).toBe(attendu);
  });

  it("answers no for what is not an element", () => {
    expect(dansUnChamp(null)).toBe(false);
    expect(dansUnChamp(window)).toBe(false);
  });
});
