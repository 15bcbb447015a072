// Cached queries of the views, over the query library and the window's
// persisted cache. Every change of the data makes them all stale at once
// (toutPerimer, installed by the root view).
import { useCallback } from "react";
import useSWR, { type Key } from "swr";
import type { Remplacement } from "../lib/shell/requetes";

export { lierCache, modifierCache, toutPerimer, type Remplacement } from "../lib/shell/requetes";

export interface RequeteEnCache<T> {
  /** The cached value; nothing while the first read runs, or without a key. */
  valeur: T | undefined;
  relire: () => Promise<T | undefined>;
  /** Sets the cached value, then reads again unless told not to. */
  remplacer: (v: Remplacement<T>, relire?: boolean) => Promise<T | undefined>;
}

export function requeteEnCache<T>(cle: Key, charger: () => Promise<T>): RequeteEnCache<T> {
  const { data, mutate } = useSWR<T>(cle, charger);
  const relire = useCallback(() => mutate(), [mutate]);
  const remplacer = useCallback(
    (v: Remplacement<T>, relire = true) => mutate(v as T | ((a: T | undefined) => T | undefined), { revalidate: relire }),
    [mutate],
  );
  return { valeur: data, relire, remplacer };
}
