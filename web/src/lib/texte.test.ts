import { expect, it } from "vitest";
import { texteBrut } from "./texte";

it.each([
  ["<p>Le <b>cœur</b></p><p>droit</p>", "Le cœur droit"],
  ["a&nbsp;b &amp; c &lt;d&gt;", "a b & c <d>"],
  ["&amp;lt; reste tel quel", "&lt; reste tel quel"],
  ["  ligne\n\n  suivante\t ", "ligne suivante"],
  ["<img src=x>", ""],
])("%j → %j", (html, texte) => {
  expect(texteBrut(html)).toBe(texte);
});
