// Builds the module that stands for "src/lib/localdb" in the engine's tests:
// the real store over the recording fake host. Each test starts a fresh one
// (`nouveauMagasin`); the module's members forward to the current store.
// Only the factory of vi.mock imports this file: it must not import the
// mocked module itself.
import type * as localdb from "../../../src/lib/localdb";
import { createBridge } from "../../../src/lib/bridge";
import { createBus, createFakeHost, type FakeHost } from "../fakeHost";

type Store = ReturnType<typeof localdb.createLocalStore>;

/** `cible` receives the change events (the window, for tests that draw views). */
export function magasinSurFauxHote(original: typeof localdb, cible: () => EventTarget = () => new EventTarget()) {
  let store!: Store;
  let hote!: FakeHost;
  const nouveauMagasin = () => {
    hote = createFakeHost();
    store = original.createLocalStore({ bridge: createBridge(hote.invoke), canal: createBus().canal(), cible: cible() });
  };
  nouveauMagasin();

  const relais: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(store)) {
    if (typeof v === "function") relais[k] = (...a: unknown[]) => (store as unknown as Record<string, (...a: unknown[]) => unknown>)[k](...a);
  }
  const localDB = Object.fromEntries(
    Object.keys(store.localDB).map((k) => [k, (...a: unknown[]) => (store.localDB as unknown as Record<string, (...a: unknown[]) => unknown>)[k](...a)]),
  );
  return {
    ...original,
    ...relais,
    localDB,
    nouveauMagasin,
    fauxHote: () => hote,
  } as unknown as typeof original & { nouveauMagasin: () => void; fauxHote: () => FakeHost };
}

export type MagasinDeTest = ReturnType<typeof magasinSurFauxHote>;
