// What React and the views need of a page besides the document, taken from
// the benchmark's jsdom window.
import { dom } from "./hoteDecks";

const g = globalThis as Record<string, unknown>;
const w = dom.window as unknown as Record<string, unknown>;
for (const nom of ["navigator", "HTMLElement", "HTMLInputElement", "Element", "Node", "getComputedStyle", "MutationObserver", "KeyboardEvent", "MouseEvent", "PointerEvent"]) {
  if (!(nom in g) || nom === "navigator") Object.defineProperty(g, nom, { value: w[nom], configurable: true, writable: true });
}
g.requestAnimationFrame ??= (f: (t: number) => void) => setTimeout(() => f(performance.now()), 0);
g.cancelAnimationFrame ??= (id: number) => clearTimeout(id);
w.matchMedia ??= () => ({ matches: false, addEventListener() {}, removeEventListener() {} });
g.matchMedia = w.matchMedia;
class Observateur {
  observe() {}
  unobserve() {}
  disconnect() {}
}
g.ResizeObserver ??= Observateur;
g.IntersectionObserver ??= Observateur;
w.ResizeObserver ??= Observateur;
w.IntersectionObserver ??= Observateur;
