import { describe, expect, it } from "vitest";
import { diffSaisie, libelleEcheance, lireDemandeSeance, tailleDeSession } from "../../../src/lib/study";

const NOW = Date.parse("2025-03-10T09:00:00.000Z");
const dans = (s: number) => new Date(NOW + s * 1000).toISOString();
const J = 86_400;

describe("libelleEcheance", () => {
  it.each([
    [-3600, "1 min"],
    [0, "1 min"],
    [30, "1 min"],
    [89, "1 min"],
    [90, "2 min"],
    [59 * 60 + 29, "59 min"],
    [59 * 60 + 40, "1 h"],
    [23 * 3600 + 29 * 60, "23 h"],
    [23 * 3600 + 40 * 60, "1 j"],
    [29 * J, "29 j"],
    [30 * J, "1 mois"],
    [344 * J, "11 mois"],
    [345 * J, "0.9 an"],
    [347 * J, "1.0 an"],
    [400 * J, "1.1 an"],
    [913 * J, "2.5 an"],
  ])("%i s ahead reads %s", (s, attendu) => {
    expect(libelleEcheance(dans(s), NOW)).toBe(attendu);
  });
});

describe("diffSaisie", () => {
  const lettres = (html: string) =>
    [...html.matchAll(/<span class="d-(ok|bad|miss)">(.*?)<\/span>/g)].map((m) => `${m[1]}:${m[2]}`).join(" ");

  it.each([
    ["heparine", "hepar", "ok:h ok:e ok:p ok:a ok:r miss:i miss:n miss:e"],
    ["heparine", "heparinne", "ok:h ok:e ok:p ok:a ok:r ok:i ok:n bad:n ok:e"],
    // A tie: the typed character is marked before the expected one.
    ["ab", "ba", "bad:b ok:a miss:b"],
    ["", "x", "bad:x"],
    ["é", "e", "bad:e miss:é"],
    ["a<b&c>", "a<b", "ok:a ok:&lt; ok:b miss:&amp; miss:c miss:&gt;"],
  ])("%j typed as %j", (attendu, tape, spans) => {
    expect(lettres(diffSaisie(attendu, tape))).toBe(spans);
  });

  it("never lets typed markup through", () => {
    const html = diffSaisie("x", "<img src=x onerror=alert(1)>");
    expect(html).not.toMatch(/<img/);
    expect(html.replace(/<\/?span[^>]*>/g, "")).toBe("&lt;img src=x onerror=alert(1)&gt;");
  });

  it("counts a character outside the basic plane as one", () => {
    expect(lettres(diffSaisie("a😀", "a😀"))).toBe("ok:a ok:😀");
  });
});

describe("the session asked for by the address", () => {
  it.each([
    [null, 300],
    ["", 300],
    ["0", 300],
    ["abc", 300],
    ["37.6", 38],
    ["1000", 500],
    ["-4", 1],
    ["0.2", 1],
  ])("size %j gives %i", (v, n) => {
    expect(tailleDeSession(v)).toBe(n);
  });

  it("reads the three kinds, drops empty and repeated decks and unknown bands", () => {
    expect(lireDemandeSeance("A", new URLSearchParams("decks=B&tranches=difficile,bidon"))).toEqual({
      genre: { type: "deck", deckId: "A" },
      tranches: new Set(["difficile"]),
    });
    expect(lireDemandeSeance(undefined, new URLSearchParams("decks=,,"))).toEqual({ genre: { type: "tous" }, tranches: null });
    expect(lireDemandeSeance(undefined, new URLSearchParams("decks=B,,C,B&size=120"))).toEqual({
      genre: { type: "mix", deckIds: ["B", "C"], size: 120 },
      tranches: null,
    });
  });
});
