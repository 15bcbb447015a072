import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  actionBindingsLabel,
  bindingFromEvent,
  bindingLabel,
  bindingsOf,
  DEFAULT_SHORTCUTS,
  EDITOR_ACTIONS,
  enterLabel,
  estApple,
  matchesAction,
  modLabel,
  resetAllBindings,
  resetBinding,
  REVIEW_ACTIONS,
  setBinding,
  SHORTCUT_LABELS,
  type ShortcutAction,
  type ToucheLue,
} from "./raccourcis";

const CLE = "tressin.shortcuts";
let stockage: Map<string, string>;

beforeEach(() => {
  stockage = new Map();
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => stockage.get(k) ?? null,
    setItem: (k: string, v: string) => void stockage.set(k, v),
    removeItem: (k: string) => void stockage.delete(k),
  });
});
afterEach(() => vi.unstubAllGlobals());

function touche(key: string, code: string, mods: Partial<Pick<ToucheLue, "altKey" | "metaKey" | "shiftKey" | "ctrlKey">> = {}): ToucheLue {
  return { key, code, altKey: false, metaKey: false, shiftKey: false, ctrlKey: false, ...mods };
}

describe("matching a key press to an action", () => {
  it.each<[string, ToucheLue, ShortcutAction, boolean]>([
    ["Enter reveals", touche("Enter", "Enter"), "reveal", true],
    ["keypad Enter reveals", touche("Enter", "NumpadEnter"), "reveal", true],
    ["Space reveals", touche(" ", "Space"), "reveal", true],
    ["Shift+Enter does not reveal", touche("Enter", "Enter", { shiftKey: true }), "reveal", false],
    ["Ctrl+Z undoes", touche("z", "KeyZ", { ctrlKey: true }), "undo", true],
    ["Cmd+Z undoes", touche("z", "KeyZ", { metaKey: true }), "undo", true],
    ["Ctrl+Shift+Z is no undo", touche("Z", "KeyZ", { ctrlKey: true, shiftKey: true }), "undo", false],
    ["Ctrl+Shift+Z redoes", touche("Z", "KeyZ", { ctrlKey: true, shiftKey: true }), "redo", true],
    ["Ctrl+Alt+Z is no undo", touche("z", "KeyZ", { ctrlKey: true, altKey: true }), "undo", false],
    // AZERTY: the key typing z sits where QWERTY has W.
    ["AZERTY z key undoes by its letter", touche("z", "KeyW", { ctrlKey: true }), "undo", true],
    ["AZERTY a key (physical KeyQ) is not the Q letter", touche("a", "KeyQ"), "suspend", false],
    ["AZERTY top row types & but is Digit1", touche("&", "Digit1"), "rate1", true],
    ["AZERTY top row types é but is Digit2", touche("é", "Digit2"), "rate2", true],
    ["keypad 3 rates", touche("3", "Numpad3"), "rate3", true],
    ["G is the next occlusion group", touche("g", "KeyG"), "occGroupeSuivant", true],
    ["Shift+G is the previous group", touche("G", "KeyG", { shiftKey: true }), "occGroupePrecedent", true],
    ["Shift+G is not the next group", touche("G", "KeyG", { shiftKey: true }), "occGroupeSuivant", false],
    ["Caps Lock G is still the next group", touche("G", "KeyG"), "occGroupeSuivant", true],
    ["a non-ASCII letter falls back to the code", touche("ß", "KeyS", { altKey: false }), "suspend", true],
    ["Delete alone is no deletion", touche("Delete", "Delete"), "supprimer", false],
    ["Backspace alone is no deletion", touche("Backspace", "Backspace"), "supprimer", false],
    ["Ctrl+Delete deletes", touche("Delete", "Delete", { ctrlKey: true }), "supprimer", true],
    ["Alt+2 chooses the basic type", touche("é", "Digit2", { altKey: true }), "typeBasic", true],
    ["minus buries", touche("-", "Minus"), "enterrer", true],
  ])("%s", (_cas, e, action, attendu) => {
    expect(matchesAction(e, action)).toBe(attendu);
  });

  it("a stored binding replaces every default and reads back in the row", () => {
    setBinding("reveal", { code: "KeyR" });
    expect(JSON.parse(stockage.get(CLE)!)).toEqual({ reveal: [{ code: "KeyR" }] });
    expect(matchesAction(touche("Enter", "Enter"), "reveal")).toBe(false);
    expect(matchesAction(touche(" ", "Space"), "reveal")).toBe(false);
    expect(matchesAction(touche("r", "KeyR"), "reveal")).toBe(true);
    expect(actionBindingsLabel("reveal", false)).toBe("R");
    resetBinding("reveal");
    expect(JSON.parse(stockage.get(CLE)!)).toEqual({});
    expect(actionBindingsLabel("reveal", false)).toBe("Entrée / Entrée / Espace");
    expect(actionBindingsLabel("reveal", true)).toBe("Entrée / Entrée / Espace");
  });

  it("reads storage at every call, so a change from another window applies at once", () => {
    expect(matchesAction(touche("x", "KeyX"), "suspend")).toBe(false);
    stockage.set(CLE, JSON.stringify({ suspend: [{ code: "KeyX" }] }));
    expect(matchesAction(touche("x", "KeyX"), "suspend")).toBe(true);
  });

  it("reset keeps the other actions, and resetting everything writes an empty object", () => {
    setBinding("rate1", { code: "KeyJ" });
    setBinding("rate2", { code: "KeyK", shift: true });
    resetBinding("rate1");
    expect(JSON.parse(stockage.get(CLE)!)).toEqual({ rate2: [{ code: "KeyK", shift: true }] });
    resetAllBindings();
    expect(stockage.get(CLE)).toBe("{}");
    expect(bindingsOf("rate2")).toEqual(DEFAULT_SHORTCUTS.rate2);
  });
});

describe("malformed storage falls back to the defaults", () => {
  it.each([
    ["not JSON", "{reveal:"],
    ["a list", "[1,2]"],
    ["a number", "5"],
    ["null", "null"],
    ["a text", '"KeyR"'],
    ["an entry that is not a list", JSON.stringify({ reveal: { code: "KeyR" } })],
    ["an entry of a text", JSON.stringify({ reveal: "KeyR" })],
    ["combinations without a text code", JSON.stringify({ reveal: [{ key: "r" }, { code: 5 }, null, "KeyR"] })],
    ["an empty list", JSON.stringify({ reveal: [] })],
  ])("%s", (_cas, brut) => {
    stockage.set(CLE, brut);
    expect(() => matchesAction(touche("Enter", "Enter"), "reveal")).not.toThrow();
    expect(bindingsOf("reveal")).toEqual(DEFAULT_SHORTCUTS.reveal);
    expect(matchesAction(touche("Enter", "Enter"), "reveal")).toBe(true);
  });

  it("keeps the usable combinations of a list and ignores the rest", () => {
    stockage.set(CLE, JSON.stringify({ reveal: [{ shift: true }, { code: "KeyR", shift: "yes", alt: true }] }));
    expect(bindingsOf("reveal")).toEqual([{ code: "KeyR", alt: true }]);
  });

  it("writing over a non-object storage starts from an empty object", () => {
    stockage.set(CLE, "[1]");
    setBinding("save", { code: "KeyS", ctrl: true });
    expect(JSON.parse(stockage.get(CLE)!)).toEqual({ save: [{ code: "KeyS", ctrl: true }] });
  });

  it("a storage that refuses to be read or written leaves the defaults", () => {
    vi.stubGlobal("localStorage", {
      getItem: () => {
        throw new Error("refused");
      },
      setItem: () => {
        throw new Error("refused");
      },
      removeItem: () => {
        throw new Error("refused");
      },
    });
    expect(() => setBinding("reveal", { code: "KeyR" })).not.toThrow();
    expect(matchesAction(touche("Enter", "Enter"), "reveal")).toBe(true);
  });
});

describe("labels", () => {
  it.each<[string, Parameters<typeof bindingLabel>[0], string, string]>([
    ["Cmd+Z", { code: "KeyZ", meta: true }, "⌘Z", "Ctrl+Z"],
    ["Ctrl+Z", { code: "KeyZ", ctrl: true }, "⌃Z", "Ctrl+Z"],
    ["Cmd+Shift+C", { code: "KeyC", meta: true, shift: true }, "⌘⇧C", "Ctrl+Maj+C"],
    ["Ctrl+Shift+C", { code: "KeyC", shift: true, ctrl: true }, "⌃⇧C", "Ctrl+Maj+C"],
    ["Alt+1", { code: "Digit1", alt: true }, "⌥1", "Alt+1"],
    ["keypad 4", { code: "Numpad4" }, "4", "4"],
    ["keypad 7 keeps its code", { code: "Numpad7" }, "Numpad7", "Numpad7"],
    ["digit 7", { code: "Digit7" }, "7", "7"],
    ["Enter", { code: "NumpadEnter" }, "Entrée", "Entrée"],
    ["Space", { code: "Space" }, "Espace", "Espace"],
    ["arrows", { code: "ArrowLeft" }, "←", "←"],
    ["Escape", { code: "Escape" }, "Échap", "Échap"],
    ["Backspace", { code: "Backspace", meta: true }, "⌘⌫", "Ctrl+⌫"],
    ["Delete", { code: "Delete", ctrl: true }, "⌃Suppr", "Ctrl+Suppr"],
    ["punctuation", { code: "Minus" }, "Minus", "Minus"],
    ["function key", { code: "F2" }, "F2", "F2"],
    ["every modifier, in order", { code: "KeyA", alt: true, meta: true, shift: true, ctrl: true }, "⌘⌃⌥⇧A", "Ctrl+Ctrl+Alt+Maj+A"],
  ])("%s", (_cas, b, apple, autre) => {
    expect(bindingLabel(b, true)).toBe(apple);
    expect(bindingLabel(b, false)).toBe(autre);
  });

  it("lists every combination of an action, meta ones reading like ctrl elsewhere", () => {
    expect(actionBindingsLabel("undo", false)).toBe("Ctrl+Z / Ctrl+Z");
    expect(actionBindingsLabel("undo", true)).toBe("⌘Z / ⌃Z");
    expect(actionBindingsLabel("redo", true)).toBe("⌘Y / ⌃Y / ⌘⇧Z / ⌃⇧Z");
  });

  it("labels fixed combinations and the Enter key", () => {
    expect([modLabel(",", true), modLabel(",", false)]).toEqual(["⌘,", "Ctrl+,"]);
    expect([enterLabel(false, true), enterLabel(true, true)]).toEqual(["⏎", "⇧⏎"]);
    expect([enterLabel(false, false), enterLabel(true, false)]).toEqual(["Entrée", "Maj+Entrée"]);
  });

  it.each([
    [{ platform: "MacIntel", userAgent: "" }, true],
    [{ platform: "iPhone", userAgent: "" }, true],
    [{ platform: "", userAgent: "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)" }, true],
    [{ platform: "Win32", userAgent: "Mozilla/5.0 (Macintosh)" }, false],
    [{ platform: "Linux x86_64", userAgent: "" }, false],
    [undefined, false],
  ])("Apple system from %o: %s", (nav, attendu) => {
    expect(estApple(nav)).toBe(attendu);
  });

  it("decides the system once, when the module loads", async () => {
    vi.resetModules();
    vi.stubGlobal("navigator", { platform: "MacIntel", userAgent: "", language: "fr-FR", languages: ["fr-FR"] });
    const mac = await import("./raccourcis");
    vi.stubGlobal("navigator", { platform: "Win32", userAgent: "", language: "fr-FR", languages: ["fr-FR"] });
    expect(mac.actionBindingsLabel("save")).toBe("⌘Entrée / ⌃Entrée");
    expect(mac.modLabel(",")).toBe("⌘,");
    vi.resetModules();
    const win = await import("./raccourcis");
    expect(win.bindingLabel({ code: "KeyZ", meta: true })).toBe("Ctrl+Z");
    expect(win.enterLabel(true)).toBe("Maj+Entrée");
  });
});

describe("recording a key press", () => {
  it.each<[string, ToucheLue, ReturnType<typeof bindingFromEvent>]>([
    ["Shift alone", touche("Shift", "ShiftLeft", { shiftKey: true }), null],
    ["Ctrl alone", touche("Control", "ControlRight", { ctrlKey: true }), null],
    ["Meta alone", touche("Meta", "MetaLeft", { metaKey: true }), null],
    ["Alt alone", touche("Alt", "AltRight", { altKey: true }), null],
    ["Shift+S", touche("S", "KeyS", { shiftKey: true }), { code: "KeyS", shift: true }],
    ["AZERTY a (physical KeyQ) records the letter", touche("a", "KeyQ"), { code: "KeyA" }],
    ["AZERTY & records the digit key", touche("&", "Digit1"), { code: "Digit1" }],
    ["an accented letter records the key", touche("é", "Digit2"), { code: "Digit2" }],
    [
      "flags in order, only those held",
      touche("k", "KeyK", { ctrlKey: true, altKey: true, metaKey: true, shiftKey: true }),
      { code: "KeyK", alt: true, meta: true, shift: true, ctrl: true },
    ],
  ])("%s", (_cas, e, attendu) => {
    const b = bindingFromEvent(e);
    expect(b).toEqual(attendu);
    if (b) expect(Object.keys(b)).toEqual(Object.keys(attendu!));
  });
});

describe("the action table", () => {
  it("every action in a group has a label and defaults; undo stands in both groups, redo only in the editor's", () => {
    for (const a of [...REVIEW_ACTIONS, ...EDITOR_ACTIONS]) {
      expect(SHORTCUT_LABELS[a]).toBeTruthy();
      expect(DEFAULT_SHORTCUTS[a].length).toBeGreaterThan(0);
    }
    expect(REVIEW_ACTIONS).toContain("undo");
    expect(EDITOR_ACTIONS).toContain("undo");
    expect(REVIEW_ACTIONS).not.toContain("redo");
    expect(Object.keys(SHORTCUT_LABELS)).toEqual(Object.keys(DEFAULT_SHORTCUTS));
  });

  it("an empty stored object gives exactly the defaults", () => {
    stockage.set(CLE, "{}");
    for (const a of Object.keys(DEFAULT_SHORTCUTS) as ShortcutAction[]) expect(bindingsOf(a)).toEqual(DEFAULT_SHORTCUTS[a]);
  });
});
