// @vitest-environment jsdom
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

  it("a wait for the first screen ends at the layout's mark, or after a screen without it is drawn", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const images: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => images.push(f));
    const { MARQUES, marquer, quandLePremierEcranEstVu } = await import("./marques");
    const vu: string[] = [];
    void quandLePremierEcranEstVu().then(() => vu.push("disposition"));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(vu).toEqual([]);
    marquer(MARQUES.disposition);
    await vi.advanceTimersByTimeAsync(0);
    expect(vu).toEqual(["disposition"]);

    vi.resetModules();
    const page = await import("./marques");
    void page.quandLePremierEcranEstVu().then(() => vu.push("écran seul"));
    page.marquerEcranVu();
    await vi.advanceTimersByTimeAsync(50);
    expect(vu).toHaveLength(1);
    for (const f of images.splice(0)) f(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(vu).toEqual(["disposition", "écran seul"]);
  });

  it("counts a hidden window's screen as seen without a frame, and a screen replaced by the error card as seen", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const cas: { nom: string; image: (f: FrameRequestCallback) => number; voir: (m: typeof import("./marques")) => Promise<void> }[] = [
      {
        // A hidden window draws no frame at all.
        nom: "fenêtre cachée",
        image: () => 0,
        voir: async (m) => {
          vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
          m.marquerEcranVu();
        },
      },
      {
        // Frames come, but no routed screen is drawn: only the error card.
        nom: "écran en erreur",
        image: (f) => (f(0), 0),
        voir: async () => {
          const { RenderErrorBoundary } = await import("./RenderErrorBoundary");
          const { createElement } = await import("react");
          const { createRoot } = await import("react-dom/client");
          const { act } = await import("react");
          const Casse = (): null => {
            throw new Error("écran cassé");
          };
          vi.spyOn(console, "error").mockImplementation(() => {});
          // React reports the throw to the window as well: kept out of the test's output.
          const taire = (e: ErrorEvent) => e.preventDefault();
          window.addEventListener("error", taire);
          const racine = createRoot(document.createElement("div"));
          await act(async () => racine.render(createElement(RenderErrorBoundary, null, createElement(Casse))));
          racine.unmount();
          window.removeEventListener("error", taire);
        },
      },
    ];
    for (const { nom, image, voir } of cas) {
      vi.resetModules();
      vi.stubGlobal("requestAnimationFrame", image);
      const m = await import("./marques");
      const vu: string[] = [];
      void m.quandLePremierEcranEstVu().then(() => vu.push(nom));
      await voir(m);
      await vi.advanceTimersByTimeAsync(5);
      expect(vu).toEqual([nom]);
      vi.restoreAllMocks();
    }
  });

  it("work waiting for a mark runs once it is set, and at once after", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const images: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => images.push(f));
    const { MARQUES, marquerApresImage, quandMarque } = await import("./marques");
    const vu: string[] = [];
    void quandMarque(MARQUES.chargement).then(() => vu.push("écrans"));
    void quandMarque(MARQUES.pret).then(() => vu.push("autre marque"));
    marquerApresImage(MARQUES.chargement);
    await vi.advanceTimersByTimeAsync(50);
    // Not before the loading screen's frame.
    expect(vu).toEqual([]);
    for (const f of images.splice(0)) f(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(vu).toEqual(["écrans"]);
    void quandMarque(MARQUES.chargement).then(() => vu.push("déjà posée"));
    await Promise.resolve();
    expect(vu).toEqual(["écrans", "déjà posée"]);
  });
});
