import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.resetModules();
});

describe("work started while the first screen is drawn", () => {
  it("runs after the layout's frame and its mark, then without waiting", async () => {
    // The page's own performance timeline stays real: it holds the marks.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const images: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => images.push(f));
    // Fresh marks: each is set once per page load.
    const { MARQUES, apresLaDisposition, marquerApresImage } = await import("./marques");
    const vu: string[] = [];
    // A view's work is asked for before the layout's mark, as child effects run first.
    void apresLaDisposition().then(() => vu.push(`travail, marque ${performance.getEntriesByName(MARQUES.disposition).length}`));
    marquerApresImage(MARQUES.disposition);
    await vi.advanceTimersByTimeAsync(50);
    expect(vu).toEqual([]);
    for (const f of images.splice(0)) f(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(vu).toEqual(["travail, marque 1"]);

    // Once the layout is on screen, no frame is waited for.
    void apresLaDisposition().then(() => vu.push("plus tard"));
    await Promise.resolve();
    await Promise.resolve();
    expect(vu).toEqual(["travail, marque 1", "plus tard"]);
    expect(images).toEqual([]);
  });

  it("a wait for the layout on view ends at its mark, or at its limit in a window without one", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { MARQUES, marquer, quandLaDispositionEstVue } = await import("./marques");
    const vu: string[] = [];
    void quandLaDispositionEstVue(3000).then(() => vu.push("avec disposition"));
    await vi.advanceTimersByTimeAsync(2000);
    expect(vu).toEqual([]);
    marquer(MARQUES.disposition);
    await vi.advanceTimersByTimeAsync(0);
    expect(vu).toEqual(["avec disposition"]);
    // Its limit no longer fires.
    await vi.advanceTimersByTimeAsync(5000);
    expect(vu).toEqual(["avec disposition"]);

    vi.resetModules();
    const page = await import("./marques");
    void page.quandLaDispositionEstVue(3000).then(() => vu.push("sans disposition"));
    await vi.advanceTimersByTimeAsync(2999);
    expect(vu).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(vu).toEqual(["avec disposition", "sans disposition"]);
  });
});
