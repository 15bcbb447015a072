// Drawing views in the jsdom tests: each view is unmounted and the page
// emptied after its test.
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach } from "vitest";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const montees: Root[] = [];

/** Unmounts every view drawn so far and empties the page. */
export function demonter(): void {
  for (const r of montees.splice(0)) act(() => r.unmount());
  document.body.innerHTML = "";
}

afterEach(demonter);

/** Draws the view into a new element of the page, effects included. */
export async function monter(vue: ReactNode): Promise<Root> {
  const el = document.createElement("div");
  document.body.appendChild(el);
  const r = createRoot(el);
  montees.push(r);
  await act(async () => r.render(vue));
  return r;
}
