// Deck files of the vault's "Decks" folder already imported or passed over,
// as "<vault path>|<size>": a file that changes size is seen as new. Shared
// between devices as a set.
import { localDB } from "../localdb";

export const CLE_ARCHIVES_VUES = "deckArchivesVues";

export const cleDArchive = (rel: string, taille: number) => `${rel}|${taille}`;

export async function lireArchivesVues(): Promise<Set<string>> {
  const v = await localDB.getMeta(CLE_ARCHIVES_VUES);
  return new Set(Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
}

let file: Promise<unknown> = Promise.resolve();

/** Adds the entries not yet present, one change after another. */
export function marquerArchivesVues(cles: readonly string[]): Promise<void> {
  const p = file.then(async () => {
    const v = await localDB.getMeta(CLE_ARCHIVES_VUES);
    const liste = Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
    const nouvelles = cles.filter((c, i) => !liste.includes(c) && cles.indexOf(c) === i);
    if (nouvelles.length > 0) await localDB.setMeta(CLE_ARCHIVES_VUES, [...liste, ...nouvelles]);
  });
  file = p.catch(() => undefined);
  return p;
}
