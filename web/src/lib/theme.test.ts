import { afterEach, describe, expect, it, vi } from "vitest";

// A fake window: storage, a system colour scheme that can change, the root element.
function installer(stocke?: string, { sombre = false, lecture = true, ecriture = true } = {}) {
  const stockage = new Map<string, string>();
  if (stocke !== undefined) stockage.set("tressin.theme", stocke);
  const refus = () => {
    throw new Error("SecurityError");
  };
  vi.stubGlobal("localStorage", {
    getItem: lecture ? (k: string) => stockage.get(k) ?? null : refus,
    setItem: ecriture ? (k: string, v: string) => void stockage.set(k, v) : refus,
    removeItem: ecriture ? (k: string) => void stockage.delete(k) : refus,
  });
  const systeme = Object.assign(new EventTarget(), { matches: sombre });
  vi.stubGlobal("matchMedia", () => systeme);
  const racine = { dataset: {} as Record<string, string> };
  vi.stubGlobal("document", { documentElement: racine });
  const changerSysteme = (s: boolean) => {
    systeme.matches = s;
    systeme.dispatchEvent(new Event("change"));
  };
  return { stockage, racine, changerSysteme };
}

async function charger() {
  vi.resetModules();
  return import("./theme");
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("theme choice", () => {
  it.each<[string | undefined, boolean, string, string]>([
    [undefined, true, "auto", "dark"],
    [undefined, false, "auto", "light"],
    ["dark", false, "dark", "dark"],
    ["light", true, "light", "light"],
    ["auto", true, "auto", "dark"],
    ["Dark", false, "auto", "light"],
    ["", true, "auto", "dark"],
  ])("stored %j, dark system %s → %s, %s", async (stocke, sombre, choix, effectif) => {
    installer(stocke, { sombre });
    const t = await charger();
    expect(t.choixDeTheme()).toBe(choix);
    expect(t.themeEffectif()).toBe(effectif);
    t.appliquerTheme();
    expect(document.documentElement.dataset.theme).toBe(effectif);
  });

  it("counts unreadable storage as automatic", async () => {
    installer("light", { sombre: true, lecture: false });
    const t = await charger();
    expect(t.choixDeTheme()).toBe("auto");
    expect(t.themeEffectif()).toBe("dark");
  });

  it("follows the system only while automatic", async () => {
    const env = installer(undefined, { sombre: false });
    const t = await charger();
    t.suivreThemeSysteme();
    t.suivreThemeSysteme();
    expect(env.racine.dataset.theme).toBe("light");
    env.changerSysteme(true);
    expect(env.racine.dataset.theme).toBe("dark");

    // Toggling in automatic with a dark system stores light, and it sticks.
    expect(t.basculerTheme()).toBe("light");
    expect(env.stockage.get("tressin.theme")).toBe("light");
    env.changerSysteme(false);
    env.changerSysteme(true);
    expect(env.racine.dataset.theme).toBe("light");

    t.choisirTheme("auto");
    expect(env.stockage.has("tressin.theme")).toBe(false);
    expect(env.racine.dataset.theme).toBe("dark");
  });

  it("still repaints the page when storage refuses the write", async () => {
    const env = installer("light", { sombre: false, ecriture: false });
    const t = await charger();
    t.choisirTheme("dark");
    expect(env.racine.dataset.theme).toBe("dark");
    expect(env.stockage.get("tressin.theme")).toBe("light");
    t.choisirTheme("auto");
    expect(env.racine.dataset.theme).toBe("light");
  });
});
