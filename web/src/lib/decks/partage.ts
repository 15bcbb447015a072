// The share archive: one zip a student sends to a classmate, holding a deck
// folder (deck.json and the pictures this device has), imported as it is on
// the other side.
import { zipSync, type Zippable } from "fflate";
import { revealPath, safeName, vaultWrite } from "../bridge";
import { cleDArchive, marquerArchivesVues } from "./archivesVues";
import { buildDeckFile, DECKS_DIR, texteDuDeck } from "./deckFile";
import { lireImage } from "./images";

export interface ShareResult {
  fichier: File;
  notes: number;
  medias: number;
  manquantes: string[];
  chemin?: string;
}

export const SUFFIXE_PARTAGE = ".verolune.zip";

/** The archive of a deck, built in memory. */
export async function buildDeckShareZip(deckId: string): Promise<ShareResult> {
  const construit = buildDeckFile(deckId);
  if (!construit) throw new Error("deck introuvable");
  if (construit.file.notes.length === 0) throw new Error("ce deck n'a aucune carte : il n'y a rien à partager");
  const nom = safeName(construit.file.deck.name);
  const entrees: Zippable = { [`${nom}/deck.json`]: [new Uint8Array(new TextEncoder().encode(texteDuDeck(construit.file))), { level: 6 }] };
  let medias = 0;
  const manquantes: string[] = [];
  for (const [key, fichier] of construit.media) {
    let octets: Uint8Array | undefined;
    try {
      octets = await lireImage(key);
    } catch {
      octets = undefined;
    }
    if (!octets) {
      manquantes.push(fichier);
      continue;
    }
    // Pictures are compressed already.
    entrees[`${nom}/media/${fichier}`] = [octets, { level: 0 }];
    medias++;
  }
  const zip = zipSync(entrees, { level: 6 });
  const fichier = new File([zip as BlobPart], `${nom}${SUFFIXE_PARTAGE}`, { type: "application/zip" });
  return { fichier, notes: construit.file.notes.length, medias, manquantes };
}

/**
 * Writes the archive into the vault's "Decks" folder and shows it. It is
 * remembered as seen: after the deck is renamed or deleted, the folder scan
 * must not bring it back as a new deck.
 */
export async function shareDeck(deckId: string): Promise<ShareResult> {
  const r = await buildDeckShareZip(deckId);
  const rel = `${DECKS_DIR}/${r.fichier.name}`;
  const octets = new Uint8Array(await r.fichier.arrayBuffer());
  const chemin = await vaultWrite(rel, octets);
  await marquerArchivesVues([cleDArchive(rel, octets.length)]);
  try {
    await revealPath(chemin);
  } catch {
    // no file manager to show it in: the report gives the path
  }
  return { ...r, chemin };
}
