import { afterEach, describe, expect, it, vi } from "vitest";
import { apresImage } from "./rendu";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("waiting for a frame", () => {
  it("resolves after the next frame, or after a while when no frame comes", async () => {
    vi.useFakeTimers();
    const images: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => images.push(f));
    let fini = false;
    void apresImage().then(() => (fini = true));
    await vi.advanceTimersByTimeAsync(50);
    expect(fini).toBe(false);
    images.shift()!(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(fini).toBe(true);

    // A window out of view draws nothing: the wait ends anyway.
    fini = false;
    void apresImage().then(() => (fini = true));
    await vi.advanceTimersByTimeAsync(199);
    expect(fini).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(fini).toBe(true);
  });
});
