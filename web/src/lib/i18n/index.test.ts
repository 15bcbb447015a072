// The language in force is settled when the layer is first loaded, so each
// case loads a fresh copy of the module over its own fake window.
import { afterEach, describe, expect, it, vi } from "vitest";

interface FauxEnvironnement {
  stockage: Map<string, string>;
  recharge: ReturnType<typeof vi.fn>;
  fenetre: EventTarget;
  racine: { lang: string };
}

function installer(langues: string[], stocke?: string, illisible = false): FauxEnvironnement {
  const stockage = new Map<string, string>();
  if (stocke !== undefined) stockage.set("verolune.langue", stocke);
  const refus = () => {
    throw new Error("SecurityError");
  };
  vi.stubGlobal("localStorage", {
    getItem: illisible ? refus : (k: string) => stockage.get(k) ?? null,
    setItem: illisible ? refus : (k: string, v: string) => void stockage.set(k, v),
    removeItem: illisible ? refus : (k: string) => void stockage.delete(k),
  });
  vi.stubGlobal("navigator", { languages: langues, language: langues[0] ?? "" });
  const recharge = vi.fn();
  vi.stubGlobal("location", { reload: recharge });
  const fenetre = new EventTarget();
  vi.stubGlobal("window", fenetre);
  // A language the page never has, so that setting it shows.
  const racine = { lang: "xx" };
  vi.stubGlobal("document", { documentElement: racine });
  return { stockage, recharge, fenetre, racine };
}

async function charger() {
  vi.resetModules();
  return import("./index");
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("language in force", () => {
  it.each<[string[], string | undefined, "fr" | "en", string]>([
    [["fr-FR"], "en", "en", "en-US"],
    [["fr-FR", "en-GB"], "en", "en", "en-GB"],
    [["en-GB"], "fr", "fr", "fr-FR"],
    [["en-GB"], "", "en", "en-GB"],
    [["en-GB"], "EN", "en", "en-GB"],
    [["en-GB"], "auto", "en", "en-GB"],
    [["de-CH"], undefined, "fr", "fr-FR"],
    [[], undefined, "fr", "fr-FR"],
  ])("device %j, stored %j → %s, dates %s", async (langues, stocke, langue, locale) => {
    installer(langues, stocke);
    const i18n = await charger();
    expect(i18n.langueCourante()).toBe(langue);
    expect(i18n.localeDates()).toBe(locale);
  });

  it("counts unreadable storage as automatic", async () => {
    installer(["en-US"], "fr", true);
    const i18n = await charger();
    expect(i18n.choixDeLangue()).toBe("auto");
    expect(i18n.langueCourante()).toBe("en");
  });

  it("stays fixed for the page after the choice changes", async () => {
    const env = installer(["en-US"]);
    const i18n = await charger();
    env.stockage.set("verolune.langue", "fr");
    expect(i18n.langueEffective()).toBe("fr");
    expect(i18n.langueCourante()).toBe("en");
    expect(i18n.traduire("Sombre")).toBe("Dark");
  });

  it("translates host errors with the real dictionary", async () => {
    installer(["en-US"]);
    const i18n = await charger();
    expect(i18n.traduireMessage("copie de la base impossible : No space left on device"))
      .toBe("could not copy the database: No space left on device");
    expect(i18n.traduireMessage("vault non ouvert")).toBe("no vault is open");
  });

  it("gives the English dictionary as a map, on a French page too", async () => {
    installer(["fr-FR"]);
    const i18n = await charger();
    const { dictionnaireAnglais } = await import("./dictionnaire");
    expect(i18n.DICTIONNAIRE_EN.get("Sombre")).toBe("Dark");
    expect(i18n.DICTIONNAIRE_EN.has("un texte que personne n'a écrit")).toBe(false);
    expect(new Map(i18n.DICTIONNAIRE_EN)).toEqual(dictionnaireAnglais());
    expect(i18n.DICTIONNAIRE_EN.size).toBe(dictionnaireAnglais().size);
  });
});

describe("changing the language", () => {
  it.each<[ "fr" | "en" | "auto", string | undefined]>([
    ["en", "en"],
    ["fr", "fr"],
    ["auto", undefined],
  ])("changerLangue(%s) stores %j and reloads", async (choix, attendu) => {
    const env = installer(["fr-FR"], "en");
    const i18n = await charger();
    i18n.changerLangue(choix);
    expect(env.stockage.get("verolune.langue")).toBe(attendu);
    expect(env.recharge).toHaveBeenCalledTimes(1);
  });

  it("reloads even when storage refuses the write", async () => {
    const env = installer(["fr-FR"], undefined, true);
    const i18n = await charger();
    expect(() => i18n.changerLangue("en")).not.toThrow();
    expect(env.recharge).toHaveBeenCalledTimes(1);
  });

  it.each([
    [["fr-FR"], "fr"],
    [["en-GB"], "en"],
  ])("sets the page language of a device in %j to %s", async (langues, attendu) => {
    const env = installer(langues);
    const i18n = await charger();
    i18n.appliquerLangue();
    expect(env.racine.lang).toBe(attendu);
  });

  it("follows other windows only when the result differs", async () => {
    const env = installer(["fr-FR"]);
    const i18n = await charger();
    i18n.appliquerLangue();
    i18n.appliquerLangue();
    expect(env.racine.lang).toBe("fr");

    const annoncer = (key: string | null) =>
      env.fenetre.dispatchEvent(Object.assign(new Event("storage"), { key }));

    env.stockage.set("verolune.langue", "fr");
    annoncer("verolune.langue");
    env.stockage.set("tressin.theme", "dark");
    annoncer("tressin.theme");
    expect(env.recharge).not.toHaveBeenCalled();

    env.stockage.set("verolune.langue", "en");
    annoncer("tressin.theme");
    expect(env.recharge).not.toHaveBeenCalled();
    annoncer("verolune.langue");
    expect(env.recharge).toHaveBeenCalledTimes(1);
  });
});
