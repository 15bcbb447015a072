// The persisted query cache: the last values of the views' cached queries,
// kept in IndexedDB so that after a restart the first screens show their
// last known contents at once, before the store has answered again.
import type { Cache, State } from "swr";
import { ouvrirBaseIdb, requete, transactionFinie } from "../lib/idb";

export const BASE_CACHE = "tressin-swr";
const MAGASIN = "kv";
const CLE_ENREGISTREMENT = "cache";
export const DELAI_SAUVEGARDE_MS = 1500;

type Entree = State<unknown, unknown>;

/** The cache store handed to the query library; it saves itself after changes. */
export class PersistentQueryCache extends Map<string, Entree> implements Cache<unknown> {
  timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    entrees: Iterable<[string, Entree]> = [],
    private readonly sauver: (texte: string) => Promise<void> = ecrireCache,
  ) {
    super();
    for (const [k, v] of entrees) super.set(k, v);
  }

  override set(cle: string, entree: Entree): this {
    super.set(cle, entree);
    this.schedule();
    return this;
  }

  override delete(cle: string): boolean {
    const retire = super.delete(cle);
    this.schedule();
    return retire;
  }

  schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flush();
    }, DELAI_SAUVEGARDE_MS);
  }

  /** Saves at once; a failed save is dropped. */
  flush(): void {
    let texte: string;
    try {
      texte = serialiserCache(this);
    } catch {
      return;
    }
    this.sauver(texte).catch(() => {});
  }
}

/**
 * The cache as one JSON text of [key, {data}] pairs. The card workshop's open
 * note is never saved, nor an entry without a value or whose value cannot be
 * written as JSON.
 */
export function serialiserCache(cache: Iterable<[unknown, Entree | undefined]>): string {
  const paires: [string, { data: unknown }][] = [];
  for (const [cle, entree] of cache) {
    if (typeof cle !== "string" || cle.includes('"note"')) continue;
    if (!entree || !("data" in entree) || entree.data === undefined) continue;
    let texte: string | undefined;
    try {
      texte = JSON.stringify(entree.data);
    } catch {
      continue;
    }
    if (texte === undefined) continue;
    paires.push([cle, { data: JSON.parse(texte) }]);
  }
  return JSON.stringify(paires);
}

let ouverture: Promise<IDBDatabase> | null = null;

/** Opens the cache database once per page; every later call shares that opening. */
export function ouvrirBaseCache(): Promise<IDBDatabase> {
  ouverture ??= ouvrirBaseIdb(() => globalThis.indexedDB, BASE_CACHE, MAGASIN);
  return ouverture;
}

/** For tests: the next call opens the database anew. */
export function oublierBaseCache(): void {
  ouverture = null;
}

export async function lireCache(): Promise<string | undefined> {
  const base = await ouvrirBaseCache();
  const v = await requete(base.transaction(MAGASIN, "readonly").objectStore(MAGASIN).get(CLE_ENREGISTREMENT));
  return typeof v === "string" ? v : undefined;
}

export async function ecrireCache(texte: string): Promise<void> {
  const base = await ouvrirBaseCache();
  const tx = base.transaction(MAGASIN, "readwrite");
  tx.objectStore(MAGASIN).put(texte, CLE_ENREGISTREMENT);
  await transactionFinie(tx);
}

/** The saved entries in their order; never fails, giving what was read before a failure. */
export async function restaurerCache(lire: () => Promise<string | undefined> = lireCache): Promise<Map<string, Entree>> {
  const entrees = new Map<string, Entree>();
  try {
    const texte = await lire();
    if (texte === undefined) return entrees;
    const paires: unknown = JSON.parse(texte);
    if (!Array.isArray(paires)) return entrees;
    for (const paire of paires) {
      if (!Array.isArray(paire) || typeof paire[0] !== "string") break;
      const entree = paire[1] as { data?: unknown } | null;
      if (!entree || typeof entree !== "object" || !("data" in entree)) break;
      entrees.set(paire[0], { data: entree.data });
    }
  } catch {
    // a missing database, a refused read or a record that is not JSON: what was read so far
  }
  return entrees;
}

/** How long the boot waits for the saved cache before it goes on without it. */
export const ATTENTE_CACHE_MS = 2500;

/** The restored entries, or an empty map when the restore is slower than the wait. */
export function restaurerDansLeDelai(
  restaurer: () => Promise<Map<string, Entree>> = restaurerCache,
  delai = ATTENTE_CACHE_MS,
): Promise<Map<string, Entree>> {
  return new Promise((ok) => {
    const minuteur = setTimeout(() => ok(new Map()), delai);
    restaurer().then(
      (m) => {
        clearTimeout(minuteur);
        ok(m);
      },
      () => {
        clearTimeout(minuteur);
        ok(new Map());
      },
    );
  });
}

/** Builds the window's cache from the restored entries; it saves itself on hide and unload too. */
export function creerCachePersistant(
  entrees: Iterable<[string, Entree]>,
  sauver?: (texte: string) => Promise<void>,
): () => PersistentQueryCache {
  const cache = new PersistentQueryCache(entrees, sauver);
  if (typeof document !== "undefined") {
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") cache.flush();
    });
  }
  if (typeof window !== "undefined") window.addEventListener("beforeunload", () => cache.flush());
  return () => cache;
}
