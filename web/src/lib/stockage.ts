// Preferences in the web view's local storage, shared by every window.
// Storage may refuse to be read or written (private mode, quota, policy):
// a refused read counts as "nothing stored" and a refused write is dropped.

/** The stored text, or null when absent or unreadable. */
export function lireStockage(cle: string): string | null {
  try {
    return globalThis.localStorage?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

/** Stores the text, or removes the entry for null; answers false when refused. */
export function ecrireStockage(cle: string, valeur: string | null): boolean {
  try {
    if (valeur === null) globalThis.localStorage?.removeItem(cle);
    else globalThis.localStorage?.setItem(cle, valeur);
    return true;
  } catch {
    return false;
  }
}
