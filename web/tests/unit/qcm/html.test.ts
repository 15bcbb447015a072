import { describe, expect, it, vi } from "vitest";
import { texteEnHtml } from "../../../src/lib/qcm/html";
import { renderMath } from "../../../src/lib/renderMath";

// A formula whose source holds "ÉCHEC" fails the way the typesetter fails
// when it throws: its source comes back as it was given.
vi.mock("../../../src/lib/renderMath", async (original) => {
  const vrai = await original<typeof import("../../../src/lib/renderMath")>();
  return { renderMath: (t: string) => (t.includes("ÉCHEC") ? t : vrai.renderMath(t)) };
});

describe("stored QCM text as HTML", () => {
  it("typesets a formula from its raw source: '<' reaches the typesetter unescaped", () => {
    const html = texteEnHtml("Seuil $p<0{,}05$ retenu");
    expect(html).toBe(`Seuil ${renderMath("$p<0{,}05$")} retenu`);
    expect(html).not.toContain("katex-error");
    expect(html).toContain('class="katex"');
  });

  it("escapes tags and quotes and turns line breaks into <br> outside formulas only", () => {
    expect(texteEnHtml('a <b onclick="x">gras</b> & "c"\r\nd\ne')).toBe(
      "a &lt;b onclick=&quot;x&quot;&gt;gras&lt;/b&gt; &amp; &quot;c&quot;<br>d<br>e",
    );
    const bloc = texteEnHtml("$$\\frac{a}{b}$$ puis $x$");
    expect(bloc).toBe(`${renderMath("$$\\frac{a}{b}$$")} puis ${renderMath("$x$")}`);
    expect(bloc).toContain("katex-display");
  });

  it("draws a formula the typesetter refuses, and shows one that fails as escaped source with its dollars", () => {
    const refusee = texteEnHtml("$\\frac{1}{$");
    expect(refusee).toContain("katex-error");
    expect(texteEnHtml("avant $<i>ÉCHEC</i>$ après")).toBe("avant $&lt;i&gt;ÉCHEC&lt;/i&gt;$ après");
    expect(texteEnHtml("$<script>alert(1)</script>$")).not.toMatch(/<script/i);
  });

  it("leaves a lone dollar as text", () => {
    expect(texteEnHtml("5 $ le café")).toBe("5 $ le café");
  });
});
