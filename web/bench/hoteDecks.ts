// The page the deck benchmark's modules expect, installed before they load:
// a document, local storage, and the host global, whose commands go to the
// stdio harness (the real host over a scratch vault) and are counted.
import { JSDOM } from "jsdom";
import { startHarness } from "../tests/support/harness";

export const harness = startHarness();
export const appels = new Map<string, number>();
/** Time spent waiting on each command, in milliseconds. */
export const durees = new Map<string, number>();
const compter = (cmd: string) => appels.set(cmd, (appels.get(cmd) ?? 0) + 1);
async function mesurer(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
  compter(cmd);
  const t = performance.now();
  try {
    return await harness.invoke(cmd, args);
  } finally {
    durees.set(cmd, (durees.get(cmd) ?? 0) + performance.now() - t);
  }
}

export const dom = new JSDOM("<!doctype html><html><body></body></html>", { url: "http://localhost/" });
const g = globalThis as Record<string, unknown>;
g.localStorage = dom.window.localStorage;
Object.assign(dom.window, {
  __VEROLUNE__: {
    invoke: mesurer,
    emit: async () => undefined,
    listen: async () => () => undefined,
    convertFileSrc: (p: string) => `asset://localhost/${encodeURIComponent(p)}`,
    label: "main",
    createWindow: async () => undefined,
    closeWindow: async () => undefined,
  },
});
g.window = dom.window;
g.document = dom.window.document;
// Events the store raises on that window must be of its own kind.
g.Event = dom.window.Event;
g.CustomEvent = dom.window.CustomEvent;
