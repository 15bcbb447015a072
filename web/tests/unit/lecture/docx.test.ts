// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { zipSync } from "fflate";

// Built with this realm's byte arrays, which the zip writer tells from folders.
const strToU8 = (s: string) => Uint8Array.from(Buffer.from(s, "utf8"));
import { docxEnHtml, nettoyerDocx } from "../../../src/lib/library/docx";

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';

/** A minimal Word document: one paragraph per link target, each a hyperlink. */
function docx(liens: string[], texte = "Cours de cardiologie"): ArrayBuffer {
  const rels = liens
    .map((l, i) => `<Relationship Id="rId${i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="${l}" TargetMode="External"/>`)
    .join("");
  const corps = liens.map((_, i) => `<w:p><w:hyperlink r:id="rId${i + 1}"><w:r><w:t>lien ${i + 1}</w:t></w:r></w:hyperlink></w:p>`).join("");
  const z = zipSync({
    "[Content_Types].xml": strToU8(
      '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    ),
    "_rels/.rels": strToU8(
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    ),
    "word/_rels/document.xml.rels": strToU8(`<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels}</Relationships>`),
    "word/document.xml": strToU8(`<?xml version="1.0"?><w:document ${W}><w:body><w:p><w:r><w:t>${texte}</w:t></w:r></w:p>${corps}</w:body></w:document>`),
  });
  return z.buffer.slice(z.byteOffset, z.byteOffset + z.byteLength) as ArrayBuffer;
}

describe("a Word document shown in the page", () => {
  it("keeps its text and makes no link able to run or navigate", async () => {
    const html = await docxEnHtml(docx(["javascript:alert(1)", "https://exemple.fr/cours", "data:text/html,<script>x</script>"]));
    expect(html).toContain("Cours de cardiologie");
    expect(html).not.toMatch(/javascript:|data:text|href=/i);
    const t = document.createElement("template");
    t.innerHTML = html;
    expect([...t.content.querySelectorAll("a")].map((a) => a.getAttribute("data-lien"))).toEqual([null, "https://exemple.fr/cours", null]);
  });

  it.each([
    ['<p onclick="x()">a</p><script>alert(1)</script>', /onclick|script/i],
    ['<iframe src="https://x"></iframe><object data="x"></object><p>a</p>', /iframe|object/i],
    ['<a href="javascript:alert(1)" target="_top">a</a>', /javascript|target/i],
  ])("cleans %s", (html, interdit) => {
    expect(nettoyerDocx(html)).not.toMatch(interdit);
  });

  it("keeps pictures carried as data addresses", () => {
    const img = '<p><img src="data:image/png;base64,iVBORw0KGgo="></p>';
    expect(nettoyerDocx(img)).toContain('src="data:image/png;base64,iVBORw0KGgo="');
  });

  it("answers an empty text for a document without text, and fails on bytes that are not Word", async () => {
    expect(await docxEnHtml(docx([], ""))).toBe("");
    await expect(docxEnHtml(new TextEncoder().encode("pas un docx").buffer as ArrayBuffer)).rejects.toThrow();
  });
});
