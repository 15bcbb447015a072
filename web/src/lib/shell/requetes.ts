// The window's cache of the views' queries, as code outside a view changes
// it: one key replaced, or every value made stale at once (toutPerimer,
// installed by the root view). The views read it through requeteEnCache.
import type { Key, ScopedMutator } from "swr";

export type Remplacement<T> = T | undefined | ((ancien: T | undefined) => T | undefined);

// The mutator bound to this window's cache, handed over by the root view.
let mutateur: ScopedMutator | null = null;
let cacheFenetre: Map<string, { data?: unknown }> | null = null;

export function lierCache(mutate: ScopedMutator, cache: Map<string, { data?: unknown }>): void {
  mutateur = mutate;
  cacheFenetre = cache;
}

/**
 * Replaces the cached value of one key, or of every key the test accepts,
 * from outside a view; reads again unless told not to.
 */
export async function modifierCache<T = unknown>(
  cle: Key | ((cle: unknown) => boolean),
  v: Remplacement<T>,
  relire = true,
): Promise<void> {
  if (!mutateur) return;
  if (typeof cle === "function") {
    const test = cle as (k: unknown) => boolean;
    await mutateur((k) => test(k), v as T, { revalidate: relire });
  } else {
    await mutateur(cle, v as T, { revalidate: relire });
  }
}

/**
 * Drops every cached value, shown or not, and reads again every query a view
 * shows; views keep their previous value on screen until the new one comes.
 */
export async function toutPerimer(): Promise<void> {
  if (!mutateur) return;
  const enCours = mutateur(() => true, undefined, { revalidate: true });
  // Entries restored at boot that no view has asked for yet are unknown to
  // the library's key filter: drop them here.
  if (cacheFenetre) {
    for (const [k, entree] of cacheFenetre) {
      if (entree && entree.data !== undefined && !("_k" in entree)) cacheFenetre.set(k, { ...entree, data: undefined });
    }
  }
  await enCours.catch(() => {});
}
