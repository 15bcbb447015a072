// Decks put into the vault's "Decks" folder by the user, another device or
// another program: deck folders (deck.json with media/) and deck files
// (share archives, Anki packages, card lists, lone deck.json files). Those
// that are not decks of the database yet are offered for import, or all
// imported in one pass of the folder synchronisation. A found folder becomes
// the deck's own folder; a found file is imported once and remembered.
import { messageOf, safeName, vaultRead, vaultReadText, vaultScan, type ScanEntry } from "../bridge";
import { assurerDestination, planDepuisSegments } from "../library/decouverte";
import { DOSSIER_SANS_MATIERE, mimeFromName } from "../library/fichiers";
import { vivants } from "../localdb/lecture";
import { adoptionPermise } from "../sync/icloud";
import { cleDArchive, lireArchivesVues, marquerArchivesVues } from "./archivesVues";
import { DECKS_DIR, lireDeckDirs, noterDossierDuDeck, parseNativeDeck } from "./deckFile";
import { updateDeck } from "./ecriture";
import { importParsedDeck, readDeckFile, type DeckImportReport } from "./importDeck";
import type { Destination } from "./dialogue";

export interface FoundDeck {
  rel: string;
  nom: string;
  archive: boolean;
  size: number;
  destLabel: string;
  nouvelleDest: boolean;
  subjectId: string | null;
  chapterId: string | null;
}

export interface DeckArchivePassReport {
  importes: { nom: string; notes: number; cartes: number; imagesManquantes: number }[];
  ignores: { nom: string; raison: string }[];
  erreurs: string[];
}

/** Folds a name for comparison: no accents, lower case, single spaces, trimmed. */
export function foldDeckName(nom: string): string {
  return nom
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/\s+/g, " ")
    .trim();
}

const FIN_DECK = /\.(zip|apkg|json|csv|tsv|txt)$/i;
export const estFichierDeDeck = (nom: string) => FIN_DECK.test(nom);
/** The name without its ending and without ".verolune" before it: a share archive gives its deck's name. */
export const nomDeBase = (nom: string) => nom.replace(FIN_DECK, "").replace(/\.verolune$/i, "");

const dossierDe = (rel: string) => rel.slice(0, Math.max(0, rel.lastIndexOf("/")));
const dernier = (rel: string) => rel.slice(rel.lastIndexOf("/") + 1);

/** The folder segments between "Decks" and the deck; the subject-less folder alone means no subject. */
export function segmentsDeDestination(dossier: string): string[] {
  const segs = dossier.split("/").slice(1);
  if (segs.length === 1 && foldDeckName(segs[0]) === foldDeckName(DOSSIER_SANS_MATIERE)) return [];
  return segs;
}

const nomsConnus = () => new Set(vivants("decks").map((d) => foldDeckName(safeName(String(d.name ?? "")))));

async function scanDesDecks(): Promise<ScanEntry[]> {
  return vaultScan(DECKS_DIR);
}

/** A folder holding a deck.json: never "Decks" itself, which holds every deck. */
const dossierDeDeck = (e: ScanEntry) => (e.name === "deck.json" && dossierDe(e.rel).includes("/") ? dossierDe(e.rel) : undefined);

function trouve(rel: string, nom: string, archive: boolean, size: number, dossier: string): FoundDeck {
  const plan = planDepuisSegments(segmentsDeDestination(dossier));
  return {
    rel,
    nom,
    archive,
    size,
    destLabel: plan.label,
    nouvelleDest: Object.values(plan.create).some((v) => v !== undefined),
    subjectId: plan.subjectId,
    chapterId: plan.chapterId,
  };
}

/** The deck folders and deck files of "Decks" that are not decks of the database yet. */
export async function findDeckFolders(): Promise<FoundDeck[]> {
  if (!adoptionPermise().ok) return [];
  let scan: ScanEntry[];
  try {
    scan = await scanDesDecks();
  } catch {
    scan = [];
  }
  const enregistres = new Set(Object.values(await lireDeckDirs()));
  const vues = await lireArchivesVues();
  const connus = nomsConnus();
  const avecDeck = new Set(scan.map(dossierDeDeck).filter((d): d is string => d !== undefined));
  const out: FoundDeck[] = [];
  for (const e of scan) {
    const dossier = dossierDeDeck(e);
    if (dossier !== undefined) {
      if (!enregistres.has(dossier) && !connus.has(foldDeckName(dernier(dossier)))) {
        out.push(trouve(e.rel, dernier(dossier), false, e.size, dossierDe(dossier)));
      }
      continue;
    }
    if (e.name === "deck.json" || !estFichierDeDeck(e.name) || e.rel.includes("/media/")) continue;
    // A file inside a deck folder (or below one) belongs to that deck.
    let d = dossierDe(e.rel);
    let dansUnDeck = false;
    while (d.includes("/")) {
      if (avecDeck.has(d)) dansUnDeck = true;
      d = dossierDe(d);
    }
    if (dansUnDeck || vues.has(cleDArchive(e.rel, e.size)) || connus.has(foldDeckName(nomDeBase(e.name)))) continue;
    out.push(trouve(e.rel, nomDeBase(e.name), true, e.size, dossierDe(e.rel)));
  }
  return out;
}

async function placer(deckId: string, f: Pick<FoundDeck, "rel" | "archive">, destination?: Destination): Promise<void> {
  if (destination) {
    await updateDeck(deckId, { subjectId: destination.subjectId, chapterId: destination.chapterId });
    return;
  }
  const segs = segmentsDeDestination(f.archive ? dossierDe(f.rel) : dossierDe(dossierDe(f.rel)));
  if (segs.length === 0) return;
  const d = await assurerDestination(segs);
  const change: { subjectId?: string; chapterId?: string } = {};
  if (d.subjectId !== null) change.subjectId = d.subjectId;
  if (d.chapterId !== null) change.chapterId = d.chapterId;
  if (Object.keys(change).length > 0) await updateDeck(deckId, change);
}

const resume = (r: DeckImportReport) => ({ nom: r.deckName, notes: r.notes, cartes: r.cards, imagesManquantes: r.mediaManquants });

/** Imports one found deck, placed at the destination given or planned from its folder. */
export async function importFoundDeck(
  f: Pick<FoundDeck, "rel" | "archive" | "size">,
  destination?: Destination,
): Promise<{ nom: string; notes: number; cartes: number; imagesManquantes: number }> {
  if (!f.archive) {
    const dossier = dossierDe(f.rel);
    const valeur = JSON.parse(await vaultReadText(f.rel));
    const lu = await parseNativeDeck(valeur, async (nom) => ({ name: nom, bytes: await vaultRead(`${dossier}/media/${nom}`), mime: mimeFromName(nom) }));
    const r = await importParsedDeck(lu);
    await noterDossierDuDeck(r.deckId, dossier);
    await placer(r.deckId, f, destination);
    return resume(r);
  }
  try {
    const octets = await vaultRead(f.rel);
    const lu = await readDeckFile({ name: dernier(f.rel), size: octets.length, arrayBuffer: async () => octets.slice().buffer });
    const r = await importParsedDeck(lu);
    await placer(r.deckId, f, destination);
    return resume(r);
  } finally {
    await marquerArchivesVues([cleDArchive(f.rel, f.size)]);
  }
}

/** Imports every new deck folder, then every new deck file, of "Decks". */
export async function importNewDeckFolders(): Promise<DeckArchivePassReport> {
  const rapport: DeckArchivePassReport = { importes: [], ignores: [], erreurs: [] };
  if (!adoptionPermise().ok) return rapport;
  let scan: ScanEntry[];
  try {
    scan = await scanDesDecks();
  } catch (e) {
    rapport.erreurs.push(`dossier ${DECKS_DIR} illisible : ${messageOf(e)}`);
    return rapport;
  }
  const enregistres = new Set(Object.values(await lireDeckDirs()));
  const vues = await lireArchivesVues();
  const connus = nomsConnus();
  for (const e of scan) {
    const dossier = dossierDeDeck(e);
    if (dossier === undefined || enregistres.has(dossier)) continue;
    const nom = dernier(dossier);
    if (connus.has(foldDeckName(nom))) {
      rapport.ignores.push({ nom, raison: "un paquet porte déjà ce nom" });
      continue;
    }
    try {
      const r = await importFoundDeck({ rel: e.rel, archive: false, size: e.size });
      connus.add(foldDeckName(safeName(r.nom)));
      rapport.importes.push(r);
    } catch (err) {
      rapport.erreurs.push(`${nom} : ${messageOf(err)}`);
    }
  }
  for (const e of scan) {
    if (e.name === "deck.json" || !estFichierDeDeck(e.name) || vues.has(cleDArchive(e.rel, e.size))) continue;
    if (connus.has(foldDeckName(nomDeBase(e.name)))) {
      await marquerArchivesVues([cleDArchive(e.rel, e.size)]);
      continue;
    }
    try {
      const r = await importFoundDeck({ rel: e.rel, archive: true, size: e.size });
      connus.add(foldDeckName(safeName(r.nom)));
      rapport.importes.push(r);
    } catch (err) {
      rapport.erreurs.push(`${e.name} : ${messageOf(err)}`);
    }
  }
  return rapport;
}
