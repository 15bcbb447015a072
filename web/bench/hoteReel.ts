// The page's host global and local storage for a benchmark that drives the
// window's own store against the real host: every command goes to the
// stdio harness handed over by `brancher`. Imported before the store.
import type { Invoke } from "../src/lib/bridge";

let invokeReel: Invoke = () => Promise.reject("hôte pas encore branché");

export function brancher(invoke: Invoke): void {
  invokeReel = invoke;
}

const stockage = new Map<string, string>();
const g = globalThis as Record<string, unknown>;
g.localStorage = {
  getItem: (k: string) => stockage.get(k) ?? null,
  setItem: (k: string, v: string) => void stockage.set(k, String(v)),
  removeItem: (k: string) => void stockage.delete(k),
};
g.window = Object.assign(new EventTarget(), {
  __VEROLUNE__: {
    invoke: (cmd: string, args?: Record<string, unknown>) => invokeReel(cmd, args),
    emit: async () => undefined,
    listen: async () => () => undefined,
    convertFileSrc: (p: string) => p,
    label: "main",
    createWindow: async () => undefined,
    closeWindow: async () => undefined,
  },
  localStorage: g.localStorage,
});
