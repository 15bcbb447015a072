import { describe, expect, it } from "vitest";
import { cleDeBalise, cleVersSrc, remplacerImages, srcLocale } from "./balisesImg";

describe("<img> elements of a note's HTML", () => {
  it("reads a key in any quoting, and a \">\" inside quotes does not end the element", () => {
    const html = `a<img alt="x > y" data-mkey='img:a&amp;b.png'>b<IMG data-mkey=img:c.png src="/old">c`;
    const vues: string[] = [];
    const sortie = remplacerImages(html, (balise) => {
      vues.push(balise);
      const key = cleDeBalise(balise);
      return key === null ? balise : cleVersSrc(balise, `media/${key}`);
    });
    expect(vues).toEqual([`<img alt="x > y" data-mkey='img:a&amp;b.png'>`, `<IMG data-mkey=img:c.png src="/old">`]);
    expect(sortie).toBe(`a<img alt="x > y" src="media/img:a&amp;b.png">b<IMG src="media/img:c.png">c`);
  });

  it.each([
    [`<img src="file:///tmp/a.png">`, true],
    [`<img src=" asset://localhost/a.png">`, true],
    [`<img src="http://127.0.0.1:5173/__asset/a.png">`, true],
    [`<img src="https://exemple.fr/a.png">`, false],
    [`<img src="data:image/png;base64,AA">`, false],
    [`<img alt="sans adresse">`, false],
  ])("%s is a file of this device: %s", (balise, attendu) => {
    expect(srcLocale(balise)).toBe(attendu);
  });
});
