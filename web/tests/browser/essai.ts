// What most browser test files share: one headless browser and one host for
// the whole file, and the windows each test opens. After each test every
// window it opened is closed, and must have met no page error; at the end
// the browser closes and the host must exit cleanly.
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import type { Browser } from "playwright-core";
import { lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, type Harnais, type OptionsHarnais } from "./harnais";

export interface Essai {
  /** Set before the file's first test. */
  navigateur: Browser;
  /** Set before the file's first test. */
  harnais: Harnais;
  /** Windows to check and close after the current test. */
  readonly fenetres: Fenetre[];
}

export interface OptionsEssai extends OptionsHarnais {
  /** A page error that a file's tests may meet (none by default). */
  erreurAdmise?: (erreur: string) => boolean;
}

/** Installs the file's hooks; call it once at the top of a test file. */
export function essaiSurHarnais({ erreurAdmise, ...options }: OptionsEssai = {}): Essai {
  const essai = { fenetres: [] as Fenetre[] } as Essai;
  beforeAll(async () => {
    [essai.navigateur, essai.harnais] = await Promise.all([lancerNavigateur(), lancerHarnais(options)]);
  });
  afterAll(async () => {
    await essai.navigateur?.close();
    expect(await essai.harnais?.arreter()).toBe(0);
  });
  afterEach(async () => {
    for (const f of essai.fenetres.splice(0)) {
      expect(erreurAdmise ? f.erreurs.filter((e) => !erreurAdmise(e)) : f.erreurs).toEqual([]);
      await f.contexte.close();
    }
  });
  return essai;
}
