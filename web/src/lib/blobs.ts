// Bytes kept in the web view's IndexedDB, per device, by key: note images,
// captures and attachments of the mistakes notebook, document bytes. Pages
// display them through object addresses made once per key and page.
//
// Keys beginning with "local:" or "img:" name bytes that only one of the
// user's devices can have: they are never downloaded.

import { ouvrirBaseIdb, requete, transactionFinie } from "./idb";

export const NOM_BASE_BLOBS = "tressin-blobs";
export const MAGASIN_BLOBS = "blobs";
const TYPE_PAR_DEFAUT = "application/octet-stream";

/** The value stored under a key. */
export interface BlobRecord {
  b: ArrayBuffer;
  t: string;
}

export interface BlobCacheOptions {
  /** The IndexedDB factory; the page's own by default (looked up at the first opening). */
  indexedDB?: () => IDBFactory | undefined;
  /** Downloads a file; the page's fetch by default. */
  fetch?: typeof fetch;
  createObjectURL?: (b: Blob) => string;
  revokeObjectURL?: (url: string) => void;
}

export function estCleLocale(key: string): boolean {
  return key.startsWith("local:") || key.startsWith("img:");
}

export function createBlobCache(opts: BlobCacheOptions = {}) {
  const fabrique = opts.indexedDB ?? (() => (globalThis as { indexedDB?: IDBFactory }).indexedDB);
  const telecharger: typeof fetch = opts.fetch ?? ((...a) => globalThis.fetch(...a));
  const creerUrl = opts.createObjectURL ?? ((b: Blob) => URL.createObjectURL(b));
  const revoquerUrl = opts.revokeObjectURL ?? ((u: string) => URL.revokeObjectURL(u));

  // The first opening's outcome stands for the whole page, failure included.
  let ouverture: Promise<IDBDatabase> | null = null;
  // Addresses made in this page (or being made), by key.
  const adresses = new Map<string, Promise<string>>();
  const faites = new Map<string, string>();
  // How many times each key was forgotten in this page: a download still on
  // its way when its key is forgotten must not store the bytes back.
  const oublis = new Map<string, number>();

  function ouvrir(): Promise<IDBDatabase> {
    if (ouverture) return ouverture;
    ouverture = ouvrirBaseIdb(fabrique, NOM_BASE_BLOBS, MAGASIN_BLOBS);
    // Callers that swallow failures must not leave an unhandled rejection behind.
    ouverture.catch(() => undefined);
    return ouverture;
  }

  async function lire(key: string): Promise<BlobRecord | undefined> {
    const db = await ouvrir();
    const tx = db.transaction(MAGASIN_BLOBS, "readonly");
    const v = await requete(tx.objectStore(MAGASIN_BLOBS).get(key));
    if (!v || typeof v !== "object" || (v as BlobRecord).b === null || (v as BlobRecord).b === undefined) return undefined;
    return v as BlobRecord;
  }

  async function ecrire(key: string, rec: BlobRecord): Promise<void> {
    const db = await ouvrir();
    const tx = db.transaction(MAGASIN_BLOBS, "readwrite");
    tx.objectStore(MAGASIN_BLOBS).put(rec, key);
    await transactionFinie(tx);
  }

  async function enregistrement(blob: Blob): Promise<BlobRecord> {
    return { b: await blob.arrayBuffer(), t: blob.type || TYPE_PAR_DEFAUT };
  }

  const versBlob = (rec: BlobRecord) => new Blob([rec.b], { type: rec.t || TYPE_PAR_DEFAUT });

  async function hasBlob(key: string): Promise<boolean> {
    try {
      const db = await ouvrir();
      const tx = db.transaction(MAGASIN_BLOBS, "readonly");
      return (await requete(tx.objectStore(MAGASIN_BLOBS).count(key))) > 0;
    } catch {
      return false;
    }
  }

  async function readBlob(key: string): Promise<Blob | undefined> {
    try {
      const rec = await lire(key);
      return rec ? versBlob(rec) : undefined;
    } catch {
      return undefined;
    }
  }

  async function cacheBlob(key: string, blob: Blob): Promise<void> {
    try {
      await ecrire(key, await enregistrement(blob));
    } catch {
      // the cache is a convenience: the bytes stay where they came from
    }
  }

  async function fabriquerAdresse(key: string, adresseDeTelechargement: () => Promise<string> | string): Promise<string> {
    const oubliAuDepart = oublis.get(key) ?? 0;
    const oublieeDepuis = () => (oublis.get(key) ?? 0) !== oubliAuDepart;
    let rec: BlobRecord | undefined;
    try {
      rec = await lire(key);
    } catch {
      rec = undefined;
    }
    let blob: Blob;
    if (rec) {
      blob = versBlob(rec);
    } else {
      if (estCleLocale(key)) throw new Error(`octets absents de cette machine : ${key}`);
      const url = await adresseDeTelechargement();
      const rep = await telecharger(url);
      if (!rep.ok) throw new Error(`téléchargement blob échoué: ${rep.status}`);
      const recu = await rep.blob();
      const nouveau = await enregistrement(recu);
      if (!oublieeDepuis()) {
        try {
          await ecrire(key, nouveau);
        } catch {
          // shown all the same; downloaded again on a later page
        }
      }
      blob = versBlob(nouveau);
    }
    const adresse = creerUrl(blob);
    // Forgotten meanwhile: the caller gets its address, the page keeps nothing.
    if (!oublieeDepuis()) faites.set(key, adresse);
    return adresse;
  }

  /** An object address for the key's bytes, made once per key and page. */
  function cachedUrl(key: string, adresseDeTelechargement: () => Promise<string> | string): Promise<string> {
    const deja = adresses.get(key);
    if (deja) return deja;
    const p = fabriquerAdresse(key, adresseDeTelechargement);
    adresses.set(key, p);
    // A failure is not remembered: the next call tries again.
    p.catch(() => {
      if (adresses.get(key) === p) adresses.delete(key);
    });
    return p;
  }

  /** Revokes this page's address for the key and deletes its bytes; a failure to open or delete rejects. */
  async function oublierBlob(key: string): Promise<void> {
    oublis.set(key, (oublis.get(key) ?? 0) + 1);
    const adresse = faites.get(key);
    if (adresse !== undefined) {
      faites.delete(key);
      try {
        revoquerUrl(adresse);
      } catch {
        // an address the page no longer knows
      }
    }
    adresses.delete(key);
    const db = await ouvrir();
    const tx = db.transaction(MAGASIN_BLOBS, "readwrite");
    tx.objectStore(MAGASIN_BLOBS).delete(key);
    await transactionFinie(tx);
  }

  return { hasBlob, readBlob, cacheBlob, cachedUrl, oublierBlob };
}

export type BlobCache = ReturnType<typeof createBlobCache>;

/** The byte cache of this page. */
export const blobs: BlobCache = createBlobCache();
export const { hasBlob, readBlob, cacheBlob, cachedUrl, oublierBlob } = blobs;
