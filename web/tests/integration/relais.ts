// The deck tests' stand-ins for the window's bridge and store: every
// function relayed to the ones standing on the harness. Imports nothing, so
// that the module mocks may load it.
export interface Hote {
  bridge: any;
  store: any;
  cible: EventTarget;
  adoption: { ok: boolean; raison?: string };
}

export const nouvelHote = (): Hote => ({ bridge: null, store: null, cible: new EventTarget(), adoption: { ok: true } });

/** Every function of the bridge relayed to the harness's bridge. */
export function relaisBridge(o: Record<string, unknown>, hote: Hote): Record<string, unknown> {
  const out: Record<string, unknown> = { ...o };
  for (const k of Object.keys(o.bridge as object)) out[k] = (...a: unknown[]) => hote.bridge[k](...a);
  return out;
}

/** Every function of the store relayed to the harness's store. */
export function relaisStore(o: Record<string, unknown>, hote: Hote): Record<string, unknown> {
  const s = o.store as Record<string, unknown>;
  const out: Record<string, unknown> = { ...o };
  for (const k of Object.keys(s)) if (typeof s[k] === "function") out[k] = (...a: unknown[]) => hote.store[k](...a);
  out.localDB = new Proxy({}, { get: (_, k) => (...a: unknown[]) => hote.store.localDB[k](...a) });
  return out;
}
