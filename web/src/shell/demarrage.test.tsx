// @vitest-environment jsdom
import { expect, it } from "vitest";
import { installerGardeRetour } from "./demarrage";

it("Backspace outside text never sends the page back; inside text it works as usual", () => {
  installerGardeRetour();
  document.body.innerHTML = `
    <button id="bouton">OK</button>
    <input id="champ" type="text" /><input id="case" type="checkbox" />
    <textarea id="zone"></textarea><div id="edition" contenteditable="true"></div>`;
  const presser = (el: Element, init: KeyboardEventInit = {}) => {
    const e = new KeyboardEvent("keydown", { key: "Backspace", bubbles: true, cancelable: true, ...init });
    el.dispatchEvent(e);
    return e.defaultPrevented;
  };
  const $ = (id: string) => document.getElementById(id)!;
  expect(presser($("bouton"))).toBe(true);
  expect(presser(document.body, { altKey: true })).toBe(true);
  expect(presser($("champ"))).toBe(false);
  expect(presser($("case"))).toBe(false);
  expect(presser($("zone"))).toBe(false);
  // jsdom has no editing: the attribute stands for editable content.
  Object.defineProperty($("edition"), "isContentEditable", { value: true });
  expect(presser($("edition"))).toBe(false);
});
