import { describe, expect, it } from "vitest";
import { clicPourLeRouteur, type ClicSurLien } from "./liens";

const simple: ClicSurLien = { button: 0, metaKey: false, altKey: false, ctrlKey: false, shiftKey: false, defaultPrevented: false };

describe("clicPourLeRouteur", () => {
  it.each<[string, Partial<ClicSurLien>, string | null | undefined, boolean]>([
    ["a plain primary click", {}, undefined, true],
    ["into its own frame", {}, "_self", true],
    ["with an empty target", {}, "", true],
    ["the middle button (a new tab)", { button: 1 }, undefined, false],
    ["Ctrl (a new tab)", { ctrlKey: true }, undefined, false],
    ["Cmd (a new tab)", { metaKey: true }, undefined, false],
    ["Shift (a new window)", { shiftKey: true }, undefined, false],
    ["Alt (a download)", { altKey: true }, undefined, false],
    ["already handled", { defaultPrevented: true }, undefined, false],
    ["into another frame", {}, "_blank", false],
  ])("%s", (_cas, ecart, cible, attendu) => {
    expect(clicPourLeRouteur({ ...simple, ...ecart }, cible)).toBe(attendu);
  });
});
