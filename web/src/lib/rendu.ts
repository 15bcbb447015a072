// Waiting for the page to draw: long work gives the window its frames.

/**
 * Resolves once the next frame has been painted: the callback of the next
 * animation frame runs just before that frame's painting, a task queued from
 * it runs just after. Without animation frames (no window) it resolves at
 * the next task.
 */
export function apresImage(): Promise<void> {
  return new Promise((fin) => {
    const ensuite = () => setTimeout(fin, 0);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(ensuite);
    else ensuite();
  });
}

/** Resolves at a later task: what is waiting (a frame, an event) runs first. */
export function ceder(): Promise<void> {
  return new Promise((fin) => setTimeout(fin, 0));
}
