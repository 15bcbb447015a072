// View state that outlives a reopening of the store. Moving the vault,
// changing it or putting it into iCloud reopens the store, and the frame
// redraws every screen from scratch; what these views were showing (a
// status, a note, the link dialog) is kept here until the view is left.
import { useEffect, useState } from "react";
import { localDbState } from "../lib/localdb";

const memoire = new Map<string, unknown>();
const abonnes = new Map<string, Set<(v: unknown) => void>>();

function poser(cle: string, v: unknown): void {
  memoire.set(cle, v);
  for (const f of abonnes.get(cle) ?? []) f(v);
}

/** Like useState, but kept across the redraw that follows a reopening of the store. */
export function useDurable<T>(cle: string, initial: T): [T, (v: T) => void] {
  const [v, setV] = useState<T>(() => (memoire.has(cle) ? (memoire.get(cle) as T) : initial));
  useEffect(() => {
    let s = abonnes.get(cle);
    if (!s) abonnes.set(cle, (s = new Set()));
    const f = (x: unknown) => setV(x as T);
    s.add(f);
    if (memoire.has(cle)) setV(memoire.get(cle) as T);
    return () => {
      s.delete(f);
      // Left for good, not redrawn by a reopening store.
      if (localDbState().status === "ready" && s.size === 0) memoire.delete(cle);
    };
  }, [cle]);
  return [v, (x: T) => poser(cle, x)];
}
