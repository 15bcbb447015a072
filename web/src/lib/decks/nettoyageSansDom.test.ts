// Without a document to parse in (a worker, a test under node), markup is shown as text.
import { describe, expect, it } from "vitest";
import { nettoyerHtml, nettoyerHtmlImporte } from "./nettoyage";

describe("cleaning without a DOM", () => {
  it.each([
    [`<span onclick="x()">a</span>`, `&lt;span onclick="x()"&gt;a&lt;/span&gt;`],
    [`<style>*{}</style>`, `&lt;style&gt;*{}&lt;/style&gt;`],
    [`<b>gras</b>`, `&lt;b&gt;gras&lt;/b&gt;`],
  ])("gives %s as text", (sale, texte) => {
    expect(typeof window).toBe("undefined");
    expect(nettoyerHtml(sale)).toBe(texte);
    expect(nettoyerHtmlImporte(sale)).toBe(texte);
  });

  it("keeps plain text as it is", () => {
    expect(nettoyerHtml("a > b")).toBe("a > b");
  });
});
