// The English dictionary: the area modules merged once per page load, on
// an English page only. Order matters only for a key found in several
// modules (the later wins); such keys carry the same English text
// everywhere, which the translation check enforces.
import atelier from "./en/atelier";
import bibliotheque from "./en/bibliotheque";
import decks from "./en/decks";
import lib from "./en/lib";
import natif from "./en/natif";
import parametres from "./en/parametres";
import planning from "./en/planning";
import qcm from "./en/qcm";
import reglages from "./en/reglages";
import studio from "./en/studio";
import sync from "./en/sync";

export const MODULES_EN = {
  atelier, bibliotheque, decks, lib, natif, parametres, planning, qcm, reglages, studio, sync,
} as const;

let dictionnaire: ReadonlyMap<string, string> | null = null;

/** Built at the first call: the entries are most of the script a page starts with. */
export function dictionnaireAnglais(): ReadonlyMap<string, string> {
  dictionnaire ??= new Map(Object.values(MODULES_EN).flatMap((module) => Object.entries(module())));
  return dictionnaire;
}

/**
 * The English dictionary as a map, keyed by the French text. It stands for
 * `dictionnaireAnglais()` and builds nothing until first read, so a French
 * page that imports it still never merges the English entries.
 */
export const DICTIONNAIRE_EN: ReadonlyMap<string, string> = Object.freeze({
  get size() {
    return dictionnaireAnglais().size;
  },
  get: (cle: string) => dictionnaireAnglais().get(cle),
  has: (cle: string) => dictionnaireAnglais().has(cle),
  forEach(rappel: (valeur: string, cle: string, carte: ReadonlyMap<string, string>) => void, contexte?: unknown) {
    for (const [cle, valeur] of dictionnaireAnglais()) rappel.call(contexte, valeur, cle, DICTIONNAIRE_EN);
  },
  entries: () => dictionnaireAnglais().entries(),
  keys: () => dictionnaireAnglais().keys(),
  values: () => dictionnaireAnglais().values(),
  [Symbol.iterator]: () => dictionnaireAnglais()[Symbol.iterator](),
});
