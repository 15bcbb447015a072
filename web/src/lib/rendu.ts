// Waiting for the page to draw: long work gives the window its frames.

/** The longest wait for a frame: a window out of view draws none. */
const ATTENTE_IMAGE_MS = 200;

/**
 * Resolves once the next frame has been painted: the callback of the next
 * animation frame runs just before that frame's painting, a task queued from
 * it runs just after. A page that is hidden, or draws nothing for a while,
 * or has no animation frames (no window), does not hold the caller back.
 */
export function apresImage(): Promise<void> {
  return new Promise((fin) => {
    let fait = false;
    const une = () => {
      if (fait) return;
      fait = true;
      clearTimeout(limite);
      fin();
    };
    const limite = setTimeout(une, ATTENTE_IMAGE_MS);
    const cachee = typeof document !== "undefined" && document.visibilityState === "hidden";
    if (typeof requestAnimationFrame === "function" && !cachee) requestAnimationFrame(() => setTimeout(une, 0));
    else setTimeout(une, 0);
  });
}

/** Resolves at a later task: what is waiting (a frame, an event) runs first. */
export function ceder(): Promise<void> {
  return new Promise((fin) => setTimeout(fin, 0));
}
