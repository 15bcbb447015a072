// @vitest-environment jsdom
import createDOMPurify from "dompurify";
import { describe, expect, it } from "vitest";
import { nettoyerHtml } from "./nettoyage";

describe("nettoyerHtml", () => {
  it.each([
    ["a script", `a<script>alert(1)</script>b`, `ab`],
    ["an event handler", `<img src="x.png" onerror="alert(1)">`, `<img src="x.png">`],
    ["a handler on any element", `<b onclick="x()" onmouseover="y()">gras</b>`, `<b>gras</b>`],
    ["a script address", `<a href="javascript:alert(1)">lien</a>`, `<a>lien</a>`],
    ["a script address in disguise", `<a href=" JaVaScRiPt:alert(1)">lien</a>`, `<a>lien</a>`],
    ["a frame", `x<iframe src="https://exemple.fr"></iframe>y`, `xy`],
    ["an object and an embed", `<object data="a.swf"></object><embed src="b.swf">z`, `z`],
    ["an SVG script", `<svg><script>alert(1)</script><circle r="2"></circle></svg>`, `<svg><circle r="2"></circle></svg>`],
  ])("removes %s", (_cas, sale, propre) => {
    expect(nettoyerHtml(sale)).toBe(propre);
  });

  it.each([
    ["styles, classes and nesting", `<p style="color: rgb(220, 38, 38);"><span class="cloze-blank active"><b>…</b></span></p>`],
    ["a note picture with its key", `<img src="asset://localhost/%2Fv%2F_Images%2Fa.png" data-mkey="img:a.png" style="max-width:100%">`],
    ["a cached picture address", `<img src="blob:http://localhost/1234" data-mkey="img:b.jpg">`],
    ["an inline picture", `<img src="data:image/png;base64,iVBORw0KGgo=">`],
    ["ordinary links", `<a href="https://exemple.fr/a?b=1">web</a> <a href="mailto:x@y.fr">mail</a> <a href="#ancre">ici</a>`],
    ["lists and tables", `<ol style="list-style-type: lower-alpha;"><li>un</li></ol><table><tbody><tr><td>1</td></tr></tbody></table>`],
    ["font elements", `<font face="Georgia, serif" size="5">texte</font>`],
    ["entities and formulas", `a &lt; b &amp;&amp; $x^2$ &nbsp;fin`],
  ])("keeps %s", (_cas, html) => {
    expect(nettoyerHtml(html)).toBe(html);
  });

  // Simple markup is passed without being parsed: it must come out exactly as a full cleaning gives it,
  // and whatever is near it but not that simple must still be cleaned.
  it.each([
    ["a card's gaps", `Le <span class="cloze-blank active">…</span> 12 éjecte le <span class="cloze-blank sibling">…</span>`],
    ["nested formatting and breaks", `<div><b>gras <i>et <u>souligné</u></i></b><br>H<sub>2</sub>O x<sup>2</sup> <em>a</em><strong>b</strong></div>`],
    ["the written entities and a pair of surrogates", `a &lt; b &amp;&amp; c &gt; d&nbsp;😀 "guillemets" 'apostrophes'`],
    ["an element left open", `<b>gras`],
    ["elements closed out of order", `<b><i>x</b></i>`],
    ["a closing tag alone", `x</span>y`],
    ["a bare ampersand and a non-breaking space", `a & b\u00a0c <b>d</b>`],
    ["an entity a serializer writes otherwise", `<i>&quot;x&quot; &eacute;</i>`],
    ["a carriage return", `<b>a\r\nb</b>`],
    ["a self-closed break and capitals", `a<br/>b<B>c</B>`],
    ["an attribute other than a class", `<span class="x" onclick="y()">z</span>`],
    ["a class with a quote in it", `<span class="a&quot;b">z</span>`],
    ["a paragraph within a paragraph", `<p>un<p>deux</p></p>`],
    ["a script inside simple markup", `<b>a<script>alert(1)</script></b>`],
  ])("gives %s as a full cleaning does", (_cas, html) => {
    expect(nettoyerHtml(html)).toBe(createDOMPurify(window).sanitize(html));
  });

  it("answers the empty text for nothing", () => {
    expect(nettoyerHtml("")).toBe("");
    expect(nettoyerHtml(null)).toBe("");
    expect(nettoyerHtml(undefined)).toBe("");
  });
});
