import { describe, expect, it } from "vitest";
import { appareilsParNom, noteDeTaille, quand, suivreVague, taille, tailleAvecPoint, VAGUE_VIDE } from "./affichage";

const GIO = 1024 ** 3;

describe("what the folder and iCloud views show", () => {
  it.each([
    [0, "0 o", "0 o"],
    [1023, "1023 o", "1023 o"],
    [1536, "1,5 Ko", "1.5 Ko"],
    [10 * 1024, "10 Ko", "10 Ko"],
    [5.5 * 1024 ** 2, "5,5 Mo", "5.5 Mo"],
    [4.6 * GIO, "4,6 Go", "4.6 Go"],
    [2048 * 1024 ** 4, "2048 To", "2048 To"],
  ])("%d bytes read %s, and %s in the folder panel", (octets, icloud, dossier) => {
    expect(taille(octets)).toBe(icloud);
    expect(tailleAvecPoint(octets)).toBe(dossier);
  });

  it.each([
    [null, "à l'instant"],
    ["pas une date", "à l'instant"],
    [20_000, "à l'instant"],
    [5 * 60_000, "il y a 5 min"],
    [3 * 3_600_000, "il y a 3 h"],
    [30 * 3_600_000, "il y a 1 jour"],
    [60 * 3_600_000, "il y a 3 jours"],
  ])("seen %s ago reads %s", (ecart, texte) => {
    const maintenant = Date.UTC(2026, 3, 1, 12);
    const vu = typeof ecart === "number" ? new Date(maintenant - ecart).toISOString() : ecart;
    expect(quand(vu, maintenant)).toBe(texte);
  });

  it("shows one device per name, the one seen last", () => {
    const l = appareilsParNom([
      { id: "a", nom: "Mac", vu: "2026-04-01T10:00:00.000Z" },
      { id: "b", nom: "iPad", vu: "2026-04-01T09:00:00.000Z" },
      { id: "c", nom: "Mac", vu: "2026-04-01T11:00:00.000Z" },
    ]);
    expect(l.map((a) => a.id)).toEqual(["c", "b"]);
  });

  it("a wave keeps its peak while the count drains and forgets it at zero", () => {
    let v = VAGUE_VIDE;
    const vus: number[][] = [];
    for (const n of [3, 5, 2, 0, 1]) {
      v = suivreVague(v, n);
      vus.push([v.fait, v.total]);
    }
    expect(vus).toEqual([[0, 3], [0, 5], [3, 5], [0, 0], [0, 1]]);
  });

  it("warns about the 5 GB above 0.9 × 5 GiB only, and says nothing of an unknown size", () => {
    expect(noteDeTaille({ octets: 4.6 * GIO, fichiers: 12 })).toContain("5 Go offerts par Apple");
    expect(noteDeTaille({ octets: 4.4 * GIO, fichiers: 12 })).not.toContain("5 Go offerts par Apple");
    expect(noteDeTaille({ octets: 1536, fichiers: 1 })).toMatch(/^Tes cours et tes decks pèsent 1,5 Ko \(1 fichier\)/);
    expect(noteDeTaille(null)).toBe("");
    expect(noteDeTaille({ octets: 0, fichiers: 0 })).toBe("");
  });
});
