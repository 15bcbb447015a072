// The start-up safety net, loaded as the page loads it, in a DOM of its own.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { JSDOM } from "jsdom";
import { PAYS_FRANCOPHONES } from "../../src/lib/i18n/langue";

const SCRIPT = readFileSync(new URL("../../public/filet.js", import.meta.url), "utf8");

function page(o: { langue?: string; langues?: string[]; seule?: string; racine?: string } = {}) {
  const dom = new JSDOM(`<!doctype html><body>${o.racine ?? '<div id="root"></div>'}</body>`, {
    runScripts: "outside-only",
    url: "http://localhost/",
  });
  const w = dom.window;
  if (o.langue) w.localStorage.setItem("verolune.langue", o.langue);
  Object.defineProperty(w.navigator, "languages", { value: o.langues ?? ["fr-FR"] });
  Object.defineProperty(w.navigator, "language", { value: o.seule ?? "en-US" });
  w.eval(SCRIPT);
  const erreur = (message: string, filename = "") =>
    w.dispatchEvent(new w.ErrorEvent("error", { message, filename, lineno: 12 }));
  const racine = () => w.document.getElementById("root");
  return { w, erreur, racine };
}

describe("the safety net", () => {
  it("shows the error with its script file and line, once", () => {
    const { erreur, racine } = page();
    erreur("x is not defined", "http://localhost/assets/index-abc.js");
    erreur("une deuxième");
    const boite = racine()!;
    expect(boite.querySelector("h1")!.textContent).toBe("Verolune n'a pas pu démarrer");
    expect(boite.querySelector("p")!.textContent).toBe("Cette ligne dit pourquoi : envoie-la, elle suffit à corriger.");
    expect(boite.querySelector("pre")!.textContent).toBe("x is not defined\nindex-abc.js:12");
    expect(boite.querySelectorAll("pre")).toHaveLength(1);
  });

  it("writes the error as text, never as markup", () => {
    const { erreur, racine } = page();
    erreur('<img src="x" onerror="alert(1)"><b>gras</b>');
    expect(racine()!.querySelector("img, b")).toBeNull();
    expect(racine()!.querySelector("pre")!.textContent).toBe('<img src="x" onerror="alert(1)"><b>gras</b>');
  });

  it("shows an unhandled rejection by its stack, else its message or text", () => {
    const { w, racine } = page();
    const ev = new w.Event("unhandledrejection") as Event & { reason?: unknown };
    ev.reason = "vault non ouvert";
    w.dispatchEvent(ev);
    expect(racine()!.querySelector("pre")!.textContent).toBe("vault non ouvert");
  });

  it("stays silent once the interface has drawn", () => {
    const { erreur, racine } = page({ racine: '<div id="root"><main>Verolune</main></div>' });
    erreur("trop tard");
    expect(racine()!.textContent).toBe("Verolune");
  });

  it("says nothing without a root, and has a default text", () => {
    const sans = page({ racine: "" });
    expect(() => sans.erreur("rien")).not.toThrow();
    const { erreur, racine } = page({ langue: "en" });
    erreur("");
    expect(racine()!.querySelector("pre")!.textContent).toBe("error while loading");
  });

  it.each([
    { langue: "en", langues: ["fr-FR"], titre: "Verolune couldn't start" },
    { langue: undefined, langues: ["de-DE"], titre: "Verolune couldn't start" },
    { langue: undefined, langues: ["de-CH"], titre: "Verolune n'a pas pu démarrer" },
    { langue: undefined, langues: ["en_CA"], titre: "Verolune n'a pas pu démarrer" },
    { langue: undefined, langues: ["zh-Hant-TW", "es-419"], titre: "Verolune couldn't start" },
    { langue: undefined, langues: ["zh-Hant-TW", "fr"], titre: "Verolune n'a pas pu démarrer" },
    { langue: "de", langues: ["en-GB"], titre: "Verolune couldn't start" },
    // An empty list: the single preferred language; none at all: French.
    { langue: undefined, langues: [], seule: "en-US", titre: "Verolune couldn't start" },
    { langue: undefined, langues: [], seule: "", titre: "Verolune n'a pas pu démarrer" },
  ])("speaks by the stored choice $langue, else the device $langues $seule", ({ langue, langues, seule, titre }) => {
    const { erreur, racine } = page({ langue, langues, seule });
    erreur("e");
    expect(racine()!.querySelector("h1")!.textContent).toBe(titre);
  });

  it("carries the same French-speaking regions as the language layer", () => {
    const liste = [...SCRIPT.matchAll(/"([A-Z]{2})"/g)].map((m) => m[1]);
    expect(liste).toEqual([...PAYS_FRANCOPHONES]);
  });
});
