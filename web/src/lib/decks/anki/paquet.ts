// The Anki package of one deck or of every deck: the collection, then the
// pictures (stored as they are), the media map and the package metadata,
// zipped; written into the vault's "Exports" folder and shown there.
import { strToU8, Zip, ZipDeflate, ZipPassThrough } from "fflate";
import type { SqlJsStatic } from "sql.js";
import * as pontDeLaFenetre from "../../bridge";
import { safeName } from "../../bridge";
import { destFolder, DOSSIER_SANS_MATIERE } from "../../library/fichiers";
import { parPosition, vivants } from "../../localdb/lecture";
import { cheminImage, lireImage as lireImageDuCoffre } from "../images";
import { convertirPourAnki, ecrireCollection, type ConversionAnki } from "./export";

export interface ExportAnki {
  fichier: { name: string; bytes: Uint8Array };
  notes: number;
  cartes: number;
  revisions: number;
  medias: number;
  manquantes: number;
  ecartees: { raison: string; nombre: number }[];
  /** The package's absolute path, once written into the vault. */
  chemin?: string;
}

export const ERREUR_DECK_INTROUVABLE = "deck introuvable";
export const ERREUR_AUCUNE_CARTE = "aucune carte à exporter";
export const DOSSIER_EXPORTS = "Exports";
const LECTURES_EN_MEME_TEMPS = 8;

/** The picture's file name in the package: the last segment of its vault path. */
export function nomImage(key: string): string {
  const chemin = cheminImage(key);
  return chemin.slice(chemin.lastIndexOf("/") + 1);
}

let sqlJs: Promise<SqlJsStatic> | undefined;

/** SQLite for the web, loaded with its wasm file the first time an export needs it. */
export function chargerSqlJs(): Promise<SqlJsStatic> {
  if (!sqlJs) {
    sqlJs = (async () => {
      const [{ default: initSqlJs }, { default: adresseWasm }] = await Promise.all([
        import("sql.js"),
        import("sql.js/dist/sql-wasm.wasm?url"),
      ]);
      return initSqlJs({ locateFile: () => adresseWasm });
    })();
    // A failed load (a missing wasm file) is tried again by the next export.
    sqlJs.catch(() => (sqlJs = undefined));
  }
  return sqlJs;
}

export interface PaquetOptions {
  sql?: () => Promise<SqlJsStatic>;
  lireImage?: (key: string) => Promise<Uint8Array | undefined>;
  pont?: Pick<typeof pontDeLaFenetre, "vaultWrite" | "revealPath">;
  maintenant?: () => number;
}

/** Zips the package: entries in the order Anki writes them, pictures without compression. */
export function zipperPaquet(collection: Uint8Array, pictures: { nom: string; octets: Uint8Array }[]): Uint8Array {
  const morceaux: Uint8Array[] = [];
  let erreur: Error | null = null;
  const zip = new Zip((e, d) => {
    if (e) erreur = e;
    else morceaux.push(d);
  });
  const ajouter = (nom: string, octets: Uint8Array, stocker: boolean) => {
    const f = stocker ? new ZipPassThrough(nom) : new ZipDeflate(nom, { level: 6 });
    zip.add(f);
    f.push(octets, true);
  };
  ajouter("collection.anki21", collection, false);
  const carte: Record<string, string> = {};
  pictures.forEach((p, i) => {
    ajouter(String(i), p.octets, true);
    carte[String(i)] = p.nom;
  });
  ajouter("media", strToU8(JSON.stringify(carte)), false);
  ajouter("meta", Uint8Array.of(0x08, 0x02), false);
  zip.end();
  if (erreur) throw erreur;
  const total = morceaux.reduce((n, m) => n + m.length, 0);
  const out = new Uint8Array(total);
  let pos = 0;
  for (const m of morceaux) {
    out.set(m, pos);
    pos += m.length;
  }
  return out;
}

export function createExportAnki(o: PaquetOptions = {}) {
  const sql = o.sql ?? chargerSqlJs;
  const lireImage = o.lireImage ?? lireImageDuCoffre;
  const pont = o.pont ?? pontDeLaFenetre;
  const maintenant = o.maintenant ?? Date.now;

  async function construireApkg(deckId?: string | null): Promise<ExportAnki> {
    const tous = parPosition(vivants("decks").filter((d) => d.is_dynamic !== true));
    const decks = deckId ? tous.filter((d) => d.id === deckId) : tous;
    if (decks.length === 0) throw new Error(ERREUR_DECK_INTROUVABLE);
    const idsDecks = new Set(decks.map((d) => d.id));
    const notes = vivants("notes").filter((n) => idsDecks.has(String(n.deck_id)));
    const idsNotes = new Set(notes.map((n) => n.id));
    const cards = vivants("cards").filter((c) => idsNotes.has(String(c.note_id)));
    if (cards.length === 0) throw new Error(ERREUR_AUCUNE_CARTE);
    const idsCartes = new Set(cards.map((c) => c.id));
    const review_logs = vivants("review_logs").filter((r) => idsCartes.has(String(r.card_id)));

    const conversion: ConversionAnki = await convertirPourAnki(
      {
        decks: decks.map((d) => {
          const dossier = destFolder(d.subject_id as string | null, d.chapter_id as string | null);
          return {
            id: d.id,
            nom: typeof d.name === "string" ? d.name : "",
            chemin: dossier === DOSSIER_SANS_MATIERE ? "" : dossier,
          };
        }),
        notes,
        cards,
        review_logs,
        nomImage,
      },
      { maintenant: maintenant() },
    );
    const collection = ecrireCollection(conversion, await sql());

    // Read a few at a time: each read is a round trip to the host.
    const keys = [...conversion.images];
    const lus: (Uint8Array | undefined)[] = new Array(keys.length);
    let suivante = 0;
    const lecteur = async () => {
      while (suivante < keys.length) {
        const i = suivante++;
        lus[i] = await lireImage(keys[i]).catch(() => undefined);
      }
    };
    await Promise.all(Array.from({ length: Math.min(LECTURES_EN_MEME_TEMPS, keys.length) }, lecteur));
    const pictures: { nom: string; octets: Uint8Array }[] = [];
    let manquantes = 0;
    keys.forEach((key, i) => {
      const octets = lus[i];
      if (!octets) manquantes++;
      else pictures.push({ nom: nomImage(key), octets });
    });
    const nom = `${decks.length === 1 && deckId ? safeName(String(decks[0].name ?? "")) : "Verolune"}.apkg`;
    return {
      fichier: { name: nom, bytes: zipperPaquet(collection, pictures) },
      notes: conversion.notes.length,
      cartes: conversion.cartes.length,
      revisions: conversion.revlog.length,
      medias: pictures.length,
      manquantes,
      ecartees: conversion.ecartees,
    };
  }

  async function exporterApkg(deckId?: string | null): Promise<ExportAnki & { chemin: string }> {
    const r = await construireApkg(deckId);
    const chemin = await pont.vaultWrite(`${DOSSIER_EXPORTS}/${r.fichier.name}`, r.fichier.bytes);
    await pont.revealPath(chemin).catch(() => undefined);
    return { ...r, chemin };
  }

  return { construireApkg, exporterApkg };
}

export const { construireApkg, exporterApkg } = createExportAnki();
