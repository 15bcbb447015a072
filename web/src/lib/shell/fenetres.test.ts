import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// Each case loads the module afresh, as a page load does.
async function charger(o: { label?: string; search?: string; host?: Partial<Record<string, unknown>> | null } = {}) {
  vi.resetModules();
  vi.stubGlobal("location", { search: o.search ?? "" });
  const host = o.host === null ? undefined : { label: o.label ?? "main", ...o.host };
  vi.stubGlobal("window", { __VEROLUNE__: host });
  return import("./fenetres");
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("reading a window's target", () => {
  it.each([
    ["?fenetre=atelier&doc=d1&page=3", { type: "atelier", doc: "d1", page: 3 }],
    ["?fenetre=atelier&doc=d1&page=0", { type: "atelier", doc: "d1" }],
    ["?fenetre=atelier&doc=d1&page=x", { type: "atelier", doc: "d1" }],
    ["?fenetre=atelier&doc=d1&page=", { type: "atelier", doc: "d1" }],
    ["?fenetre=atelier&doc=d1", { type: "atelier", doc: "d1" }],
    ["?fenetre=atelier", null],
    ["?fenetre=atelier&doc=", null],
    ["?fenetre=route&chemin=%2Fqcm", { type: "route", chemin: "/qcm" }],
    ["?fenetre=route&chemin=%2F%2Fevil.example", null],
    ["?fenetre=route&chemin=qcm", null],
    ["?fenetre=route&chemin=", null],
    ["?fenetre=autre&chemin=%2Fqcm", null],
    ["", null],
  ])("%s", async (query, attendu) => {
    const { lireFenetre } = await charger();
    expect(lireFenetre(query)).toEqual(attendu);
  });

  it("gives back a route whose path carries its own query", async () => {
    const { adresseDeFenetre, lireFenetre } = await charger();
    const cible = { type: "route" as const, chemin: "/flashcards/studio?deck=a b&x=1" };
    const adresse = adresseDeFenetre(cible);
    expect(adresse.startsWith("/?fenetre=route&chemin=%2Fflashcards%2Fstudio%3Fdeck%3D")).toBe(true);
    expect(lireFenetre(adresse.slice(1))).toEqual(cible);
    expect(adresseDeFenetre({ type: "atelier", doc: "d1", page: 0 })).toBe("/?fenetre=atelier&doc=d1");
    expect(adresseDeFenetre({ type: "atelier", doc: "d1", page: 2 })).toBe("/?fenetre=atelier&doc=d1&page=2");
  });
});

describe("which window this is", () => {
  it("a route window reloaded without its target still knows it is secondary, from the host's label", async () => {
    // After the boot the address reads "/planning": no target, and a reload forgets the mark.
    const { estFenetreSecondaire } = await charger({ label: "fenetre-lx3k-0", search: "" });
    expect(estFenetreSecondaire()).toBe(true);
  });

  it.each([
    { cas: "the main window", label: "main", search: "", marque: false, attendu: false },
    { cas: "marked by the boot", label: "main", search: "", marque: true, attendu: true },
    { cas: "a workshop window's address", label: "main", search: "?fenetre=atelier&doc=d1", marque: false, attendu: true },
  ])("$cas", async ({ label, search, marque, attendu }) => {
    const f = await charger({ label, search });
    if (marque) f.marquerFenetreSecondaire();
    expect(f.estFenetreSecondaire()).toBe(attendu);
  });

  it("labels count this page's requests", async () => {
    const { etiquetteDeFenetre } = await charger();
    expect(etiquetteDeFenetre()).toMatch(/^fenetre-[0-9a-z]+-0$/);
    expect(etiquetteDeFenetre()).toMatch(/^fenetre-[0-9a-z]+-1$/);
  });
});

describe("opening a window", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
  });

  it("asks the host for a 1100 × 900 resizable window on the target's address", async () => {
    const createWindow = vi.fn(async () => {});
    const { ouvrirFenetre } = await charger({ host: { createWindow } });
    expect(await ouvrirFenetre({ type: "route", chemin: "/planning" }, "Verolune")).toBe(true);
    expect(createWindow).toHaveBeenCalledWith(expect.stringMatching(/^fenetre-/), "/?fenetre=route&chemin=%2Fplanning", {
      title: "Verolune",
      width: 1100,
      height: 900,
      resizable: true,
      dragDropEnabled: false,
    });
  });

  it("answers false when the host refuses, and logs why", async () => {
    const { ouvrirFenetre } = await charger({ host: { createWindow: () => Promise.reject("une fenêtre existe déjà") } });
    expect(await ouvrirFenetre({ type: "route", chemin: "/" }, "Verolune")).toBe(false);
    expect(console.error).toHaveBeenCalledWith("[fenetres] création refusée", "une fenêtre existe déjà");
  });

  it("counts a window as opened when the host stays silent for 4 s", async () => {
    vi.useFakeTimers();
    const { ouvrirFenetre } = await charger({ host: { createWindow: () => new Promise(() => {}) } });
    const reponse = ouvrirFenetre({ type: "atelier", doc: "d1" }, "Poly");
    await vi.advanceTimersByTimeAsync(3999);
    let fini = false;
    void reponse.then(() => (fini = true));
    await Promise.resolve();
    expect(fini).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await reponse).toBe(true);
  });

  it("answers false without the host's window facility", async () => {
    const { ouvrirFenetre } = await charger({ host: null });
    expect(await ouvrirFenetre({ type: "route", chemin: "/" }, "Verolune")).toBe(false);
    expect(console.error).toHaveBeenCalledWith("[fenetres] ouverture impossible", expect.anything());
  });
});

describe("the system's fonts", () => {
  it.each([
    { cas: "a Linux desktop", nav: { platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" }, attendu: true },
    { cas: "no platform text, the user agent says Linux", nav: { platform: "", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" }, attendu: true },
    { cas: "a Mac", nav: { platform: "MacIntel", userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)" }, attendu: false },
    { cas: "Windows", nav: { platform: "Win32", userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64)" }, attendu: false },
    { cas: "no navigator", nav: undefined, attendu: false },
  ])("$cas", async ({ nav, attendu }) => {
    const { estLinux } = await charger();
    expect(estLinux(nav)).toBe(attendu);
  });
});
