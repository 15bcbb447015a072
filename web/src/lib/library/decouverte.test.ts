import { describe, expect, it } from "vitest";
import { adopterPuisRanger, type EtapesAdoption, type FichierInconnu } from "./decouverte";

const fichier = (rel: string) => ({ rel }) as FichierInconnu;

function etapes(panne: { adopter?: string; ranger?: boolean } = {}) {
  const journal: string[] = [];
  const e: EtapesAdoption = {
    adopter: async (f) => {
      if (f.rel === panne.adopter) throw new Error("illisible");
      journal.push(`adopter ${f.rel}`);
      return `id-${f.rel}`;
    },
    adoptes: () => void journal.push("adoptes"),
    ranger: async () => {
      journal.push("ranger");
      if (panne.ranger) throw new Error("déplacement refusé");
    },
    compter: async (id) => void journal.push(`compter ${id}`),
  };
  return { e, journal };
}

describe("adopterPuisRanger", () => {
  it("counts the pages once the files are filed, and still counts what was adopted when a later step fails", async () => {
    const cas: { panne: { adopter?: string; ranger?: boolean }; attendu: string[]; echoue: boolean }[] = [
      {
        panne: {},
        attendu: ["adopter a", "adopter b", "adoptes", "ranger", "compter id-a", "compter id-b"],
        echoue: false,
      },
      { panne: { adopter: "b" }, attendu: ["adopter a", "compter id-a"], echoue: true },
      {
        panne: { ranger: true },
        attendu: ["adopter a", "adopter b", "adoptes", "ranger", "compter id-a", "compter id-b"],
        echoue: true,
      },
    ];
    for (const { panne, attendu, echoue } of cas) {
      const { e, journal } = etapes(panne);
      const suivi: number[] = [];
      const r = adopterPuisRanger([fichier("a"), fichier("b")], (n) => suivi.push(n), e);
      if (echoue) await expect(r).rejects.toThrow();
      else expect(await r).toEqual(["id-a", "id-b"]);
      expect(journal).toEqual(attendu);
      expect(suivi).toEqual(panne.adopter ? [1] : [1, 2]);
    }
  });
});
