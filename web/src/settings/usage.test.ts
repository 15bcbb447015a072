import { afterEach, describe, expect, it, vi } from "vitest";

// The modules and studies are read once per page load: each case loads the module afresh.
async function charger(stocke: Record<string, string> = {}) {
  vi.resetModules();
  const stockage = new Map(Object.entries(stocke));
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => stockage.get(k) ?? null,
    setItem: (k: string, v: string) => void stockage.set(k, v),
    removeItem: (k: string) => void stockage.delete(k),
  });
  return { u: await import("./usage"), stockage };
}

afterEach(() => vi.unstubAllGlobals());

const TOUS = ["cours", "flashcards", "qcm", "planning", "j"];

describe("reading the enabled modules", () => {
  it.each([
    { cas: "nothing stored", stocke: {}, actifs: TOUS, choisi: false },
    { cas: "an empty list", stocke: { "verolune.usage": "[]", "verolune.usage.j": "1" }, actifs: TOUS, choisi: false },
    { cas: "unknown ids only", stocke: { "verolune.usage": '["x","y"]', "verolune.usage.j": "1" }, actifs: TOUS, choisi: false },
    { cas: "not JSON", stocke: { "verolune.usage": "cours" }, actifs: TOUS, choisi: false },
    { cas: "not a list", stocke: { "verolune.usage": '{"cours":1}' }, actifs: TOUS, choisi: false },
    { cas: "planning before the J switch existed", stocke: { "verolune.usage": '["planning"]' }, actifs: ["planning", "j"], choisi: true },
    { cas: "planning after it", stocke: { "verolune.usage": '["planning"]', "verolune.usage.j": "1" }, actifs: ["planning"], choisi: true },
  ])("$cas", async ({ stocke, actifs, choisi }) => {
    const { u } = await charger(stocke as Record<string, string>);
    expect(u.modulesActifs()).toEqual(actifs);
    expect(u.usageChoisi()).toBe(choisi);
  });

  it("migrates once: the list is written back without unknown ids and the flag is set", async () => {
    const { stockage } = await charger({ "verolune.usage": '["planning","vieux","qcm"]' });
    expect(stockage.get("verolune.usage")).toBe('["planning","qcm","j"]');
    expect(stockage.get("verolune.usage.j")).toBe("1");
  });

  it("stores a choice in catalogue order, and every module for an empty one", async () => {
    const { u, stockage } = await charger();
    u.choisirModules(["j", "cours", "cours", "rien"]);
    expect(stockage.get("verolune.usage")).toBe('["cours","j"]');
    expect(u.modulesActifs()).toEqual(["cours", "j"]);
    u.choisirModules([]);
    expect(u.modulesActifs()).toEqual(TOUS);
  });

  it("tells whether any of the ids is on", async () => {
    const { u } = await charger();
    expect(u.aUnModule(["qcm"], ["planning", "j"])).toBe(false);
    expect(u.aUnModule(["qcm", "j"], ["planning", "j"])).toBe(true);
    expect(u.aUnModule(["qcm"], "qcm")).toBe(true);
  });
});

describe("studies", () => {
  it.each([
    [{ filiere: "droit", etape: "externat" }, { filiere: "droit", etape: null }],
    [{ filiere: "medecine", etape: "externat" }, { filiere: "medecine", etape: "externat" }],
    [{ filiere: "astrologie", etape: "licence" }, { filiere: null, etape: null }],
    ["pas un objet", { filiere: null, etape: null }],
  ])("stored %j reads as %j", async (stocke, attendu) => {
    const { u } = await charger({ "verolune.parcours": JSON.stringify(stocke) });
    expect(u.parcours()).toEqual(attendu);
  });

  it("validates what it stores and names the J-method's adding action by it", async () => {
    const { u, stockage } = await charger({ "verolune.parcours": "{pas du json" });
    expect(u.parcours()).toEqual({ filiere: null, etape: null });
    expect(u.libelleAjoutJ()).toBe("Suivre un cours");
    u.choisirParcours({ filiere: "medecine", etape: "externat" });
    expect(u.libelleAjoutJ()).toBe("Ajouter des items");
    u.choisirParcours({ filiere: "lycee", etape: "master" });
    expect(JSON.parse(stockage.get("verolune.parcours")!)).toEqual({ filiere: "lycee", etape: null });
    expect(u.libelleAjoutJ()).toBe("Suivre un cours");
  });

  it.each([
    ["medecine", true],
    ["sante", true],
    ["droit", true],
    ["lettres", false],
    ["sciences", null],
    ["autre", null],
    [null, null],
  ])("%s turns the J-method %s", async (filiere, attendu) => {
    const { u } = await charger();
    expect(u.moduleJPourFiliere(filiere)).toBe(attendu);
  });
});
