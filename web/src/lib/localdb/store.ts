// One store: the core and the write layer over it. A window has exactly one
// (see index.ts); tests and benches build as many as they need.
import { createStoreCore, type StoreOptions } from "./core";
import { createWriteLayer } from "./ecriture";

export function createLocalStore(opts: StoreOptions = {}) {
  const core = createStoreCore(opts);
  const ecriture = createWriteLayer(core, opts.maintenant ?? Date.now);
  return { ...core, ...ecriture };
}

export type LocalStore = ReturnType<typeof createLocalStore>;
