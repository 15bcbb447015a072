import { describe, expect, it } from "vitest";
import { imagesVersMedias, mediaFileName, nomsDeMedias } from "./deckFile";

describe("media file names", () => {
  it.each([
    ["an image key", ["img:0f3e.png"], ["img-0f3e.png"]],
    ["a legacy key without extension", ["local:schema"], ["schema.png"]],
    ["the last path segment, decoded", ["https://x.example/m/c%C5%93ur%20droit.jpg"], ["cœur droit.jpg"]],
    ["a literal percent sign", ["local:dose 50%.png"], ["dose 50%.png"]],
    ["two keys giving one name", ["a/foie.png", "b/foie.png", "c/foie.png"], ["foie.png", "foie-2.png", "foie-3.png"]],
    ["one key met twice", ["a/rate.webp", "a/rate.webp"], ["rate.webp", "rate.webp"]],
    ["a name with no usable extension", ["local:x.verylongext"], ["x.verylongext.png"]],
  ])("%s", (_cas, cles, attendus) => {
    const noms = nomsDeMedias();
    expect(cles.map((k) => mediaFileName(k, noms))).toEqual(attendus);
  });

  it("falls back to a time stamp once 2 to 499 are all taken", () => {
    const noms = nomsDeMedias();
    for (let i = 0; i < 499; i++) mediaFileName(`k${i}/a.png`, noms);
    expect(mediaFileName("last/a.png", noms)).toMatch(/^\d{13}-a\.png$/);
  });
});

describe("pictures of note HTML in deck.json", () => {
  const nommer = (k: string) => mediaFileName(k, nomsDeMedias());
  it.each([
    ["a keyed picture", '<p><img src="asset://localhost/x" data-mkey="img:a.png" alt="A"></p>', '<p><img src="media/img-a.png" alt="A"></p>'],
    ["a keyed picture with two sources", '<img src="a" data-mkey="img:b.png" src=\'c\'>', '<img src="media/img-b.png">'],
    ["the host's local files", '<img src="asset://localhost/%2Fv%2Fa.png" alt="x">', '<img alt="x">'],
    ["a plain file address", '<img src="file:///home/a.png">', "<img>"],
    ["our own scheme", '<IMG SRC="verolune://img/a.png">', "<IMG>"],
    ["a path of the page's server", '<img src="/__asset/%2Fv%2Fa.png">', "<img>"],
    ["the test server's file route", '<img src="http://127.0.0.1:4321/__asset/%2Fa.png">', "<img>"],
    ["a web address", '<img src="https://example.org/a.png">', '<img src="https://example.org/a.png">'],
    ["a data address", '<img src="data:image/png;base64,AAAA">', '<img src="data:image/png;base64,AAAA">'],
  ])("%s", (_cas, avant, apres) => {
    expect(imagesVersMedias(avant, nommer)).toBe(apres);
  });

  it("hands back a text without pictures as the very same text", () => {
    const t = "<b>src=\"/x\"</b> data-mkey=\"img:a.png\" &amp; {{c1::foie}}";
    expect(imagesVersMedias(t, () => "jamais")).toBe(t);
  });
});
