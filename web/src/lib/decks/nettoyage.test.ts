// @vitest-environment jsdom
import createDOMPurify from "dompurify";
import { describe, expect, it } from "vitest";
import { nettoyerChampsImportes, nettoyerHtml, nettoyerHtmlImporte } from "./nettoyage";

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

// Payloads found in imported fields that reached past the card.
describe("markup that reaches past the card", () => {
  it.each([
    ["a style sheet", `<style>button { background: yellow !important }</style>texte`, `texte`],
    ["a style sheet inside simple markup", `<b>a<style>* { color: red }</style></b>`, `<b>a</b>`],
    ["a linked style sheet", `<link rel="stylesheet" href="https://exemple.fr/a.css">x`, `x`],
    ["a form, its text kept", `<form action="https://exemple.fr" method="post"><b>Nom</b> <input name="mdp"></form>y`, `<b>Nom</b> <input name="mdp">y`],
    ["a meta refresh", `<meta http-equiv="refresh" content="0;url=https://exemple.fr">z`, `z`],
    ["a base address", `<base href="https://exemple.fr/">w`, `w`],
    ["a style sheet in an SVG", `<svg><style>rect { fill: red }</style></svg>`, `<svg></svg>`],
  ])("removes %s", (_cas, sale, propre) => {
    expect(nettoyerHtml(sale)).toBe(propre);
    expect(nettoyerHtmlImporte(sale)).toBe(propre);
  });

  // The shortcut that passes simple markup unparsed must never let these through.
  it.each([
    ["a handler on a span", `<span onclick="x()">a</span>`, `<span>a</span>`],
    ["a handler on a classed span", `<span class="c" onmouseover="x()">a</span>`, `<span class="c">a</span>`],
    ["a single style attribute", `<span style="position:fixed;inset:0">a</span>`, `<span style="position:fixed;inset:0">a</span>`],
    ["a single id attribute", `<div id="app">a</div>`, `<div id="app">a</div>`],
    ["a style element alone", `<style>b{}</style>`, ``],
  ])("parses %s", (_cas, sale, propre) => {
    expect(nettoyerHtml(sale)).toBe(propre);
    expect(nettoyerHtml(sale)).toBe(createDOMPurify(window).sanitize(sale, { FORBID_TAGS: ["style"] }));
  });
});

describe("nettoyerHtmlImporte", () => {
  it.each([
    ["a host file address", `<img src="asset://localhost/%2Fhome%2Fmoi%2Fphoto.jpg">`, `<img>`],
    ["a host file address with a key", `<img data-mkey="img:a.png" src="asset://localhost/%2Fhome%2Fa.png">`, `<img data-mkey="img:a.png">`],
    ["a plain file", `<img src="file:///home/moi/photo.jpg">`, `<img>`],
    ["the app's own scheme", `<img src="verolune://localhost/x">`, `<img>`],
    ["an object address", `<img src="blob:http://localhost/1234">`, `<img>`],
    ["the web view's file route", `<img src="http://127.0.0.1:4321/__asset/%2Fhome%2Fa.png">`, `<img>`],
    ["the file route without a host", `<img src="/__asset/%2Fhome%2Fa.png">`, `<img>`],
    ["a local candidate in a source set", `<img srcset="https://exemple.fr/a.png 1x, asset://localhost/b.png 2x">`, `<img>`],
    ["a local address in a link", `<a href=" asset://localhost/%2Fhome">lien</a>`, `<a>lien</a>`],
    ["a local picture in a style", `<div style="background:url('asset://localhost/%2Fhome%2Fa.png')">x</div>`, `<div>x</div>`],
  ])("refuses %s", (_cas, sale, propre) => {
    expect(nettoyerHtmlImporte(sale)).toBe(propre);
  });

  it.each([
    ["a web picture", `<img src="https://exemple.fr/a.png">`],
    ["an inline picture", `<img src="data:image/png;base64,iVBORw0KGgo=">`],
    ["a keyed picture without an address", `<img data-mkey="img:a.png">`],
    ["a style without an address", `<p style="color: rgb(220, 38, 38);">x</p>`],
    ["simple markup", `<b>gras</b> et <span class="cloze-blank">…</span>`],
  ])("keeps %s", (_cas, html) => {
    expect(nettoyerHtmlImporte(html)).toBe(html);
  });

  it("leaves the drawing cleaner as it was: the program's own picture addresses stay", () => {
    nettoyerHtmlImporte(`<img src="asset://localhost/a">`);
    expect(nettoyerHtml(`<img src="asset://localhost/a" data-mkey="img:a">`)).toBe(`<img src="asset://localhost/a" data-mkey="img:a">`);
  });

  it("cleans every text of a note's fields and its context lines", () => {
    expect(
      nettoyerChampsImportes({
        front: `<script>alert(1)</script>Q`,
        back: `<style>*{}</style>R`,
        n: 3,
        context: [{ html: `<img src="file:///etc/x" onerror="y()">`, page: 2 }, "ligne"],
      }),
    ).toEqual({ front: "Q", back: "R", n: 3, context: [{ html: "<img>", page: 2 }, "ligne"] });
    expect(nettoyerChampsImportes(null)).toBe(null);
  });
});
