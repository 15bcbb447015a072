// The page's host global and local storage for the benchmarks, installed
// before the window's store module loads (import this first); the host
// behind it (the harness or a stand-in) is plugged in later.
import type { Invoke } from "../src/lib/bridge";

let relais: Invoke | null = null;
const stockage = new Map<string, string>();

/** Points the window at a host, and at a vault when one is given. */
export function brancher(invoke: Invoke, racine?: string): void {
  relais = invoke;
  if (racine !== undefined) stockage.set("tressin.vaultRoot", racine);
}

const g = globalThis as Record<string, unknown>;
g.localStorage = {
  getItem: (k: string) => stockage.get(k) ?? null,
  setItem: (k: string, v: string) => void stockage.set(k, String(v)),
  removeItem: (k: string) => void stockage.delete(k),
};
g.window = Object.assign(new EventTarget(), {
  __VEROLUNE__: {
    invoke: (cmd: string, args?: Record<string, unknown>) => (relais ? relais(cmd, args) : Promise.reject("hôte absent")),
    emit: async () => undefined,
    listen: async () => () => undefined,
    convertFileSrc: (p: string) => p,
    label: "main",
    createWindow: async () => undefined,
    closeWindow: async () => undefined,
  },
  localStorage: g.localStorage,
});
