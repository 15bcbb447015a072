import { afterEach, describe, expect, it, vi } from "vitest";
import { SCRIPT_PRECHAUFFAGE, prechaufferLesFormats } from "./prechauffage";

/** Runs the worker's script text against a stand-in `self`, as a worker would, and sends it `locale`. */
function executerLeScript(locale: unknown) {
  const envoyes: unknown[] = [];
  const moi = { onmessage: null as null | ((e: { data: unknown }) => void), postMessage: (m: unknown) => envoyes.push(m), close: vi.fn() };
  new Function("self", SCRIPT_PRECHAUFFAGE)(moi);
  moi.onmessage!({ data: locale });
  return { envoyes, ferme: moi.close };
}

describe("the locale data read ahead in a worker", () => {
  it.each([["fr-FR"], ["en-GB"], ["pas une langue !"]])("the script answers and ends for %j", (locale) => {
    const { envoyes, ferme } = executerLeScript(locale);
    expect(envoyes).toEqual([locale]);
    expect(ferme).toHaveBeenCalledTimes(1);
  });

  describe("starting it", () => {
    const lances: { script: string; envoye: unknown[]; termine: boolean; onmessage?: () => void; onerror?: () => void }[] = [];
    const revoquees: string[] = [];
    afterEach(() => {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
      lances.length = 0;
      revoquees.length = 0;
    });
    function bouchons(echoue = false) {
      let n = 0;
      const contenus = new Map<string, Blob>();
      vi.spyOn(URL, "createObjectURL").mockImplementation((b) => {
        const adresse = `blob:essai/${++n}`;
        contenus.set(adresse, b as Blob);
        return adresse;
      });
      vi.spyOn(URL, "revokeObjectURL").mockImplementation((a) => void revoquees.push(a));
      vi.stubGlobal(
        "Worker",
        class {
          lance: (typeof lances)[number];
          constructor(adresse: string) {
            if (echoue) throw new Error("interdit par la politique");
            this.lance = { script: adresse, envoye: [], termine: false };
            lances.push(this.lance);
          }
          set onmessage(f: () => void) { this.lance.onmessage = f; }
          set onerror(f: () => void) { this.lance.onerror = f; }
          postMessage(m: unknown) { this.lance.envoye.push(m); }
          terminate() { this.lance.termine = true; }
        },
      );
      return contenus;
    }

    it.each([["onmessage"], ["onerror"]] as const)("sends the locale, and lets the worker and its blob go on %s", async (quand) => {
      const contenus = bouchons();
      prechaufferLesFormats("fr-FR");
      expect(lances).toHaveLength(1);
      expect(await contenus.get(lances[0].script)!.text()).toBe(SCRIPT_PRECHAUFFAGE);
      expect(lances[0].envoye).toEqual(["fr-FR"]);
      expect(revoquees).toEqual([]);
      lances[0][quand]!();
      lances[0][quand]!();
      expect(revoquees).toEqual([lances[0].script]);
      expect(lances[0].termine).toBe(true);
    });

    it("does nothing, and lets the blob go, where no worker may start", () => {
      bouchons(true);
      expect(() => prechaufferLesFormats("fr-FR")).not.toThrow();
      expect(revoquees).toEqual(["blob:essai/1"]);
    });

    it("does nothing without workers (outside a page)", () => {
      vi.stubGlobal("Worker", undefined);
      const cree = vi.spyOn(URL, "createObjectURL");
      expect(() => prechaufferLesFormats("fr-FR")).not.toThrow();
      expect(cree).not.toHaveBeenCalled();
    });
  });
});
