// @vitest-environment jsdom
import "../../tests/unit/francais";
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { monter } from "../../tests/unit/montage";
import { ShortcutEditor, ShortcutSheet } from "./ShortcutEditor";

const CLE = "tressin.shortcuts";
const $ = (s: string) => document.querySelector<HTMLElement>(s);
const bouton = (action: string) => $(`.sc-touche[data-action="${action}"]`)!;

function presser(init: KeyboardEventInit) {
  const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => void document.body.dispatchEvent(e));
  return e;
}

beforeEach(() => localStorage.clear());

describe("ShortcutEditor", () => {
  it("records a combination, waiting through a lone modifier, and reports the recording state", async () => {
    const etats: boolean[] = [];
    const ailleurs = vi.fn();
    window.addEventListener("keydown", ailleurs);
    await monter(<ShortcutEditor onEnregistre={(v) => etats.push(v)} />);
    expect(bouton("suspend").textContent).toBe("S");
    act(() => bouton("suspend").click());
    expect(bouton("suspend").className).toBe("sc-touche recording");
    expect(bouton("suspend").textContent).toBe("Appuie sur une touche…");
    expect(presser({ key: "Shift", code: "ShiftLeft", shiftKey: true }).defaultPrevented).toBe(true);
    expect(bouton("suspend").classList.contains("recording")).toBe(true);
    presser({ key: "S", code: "KeyS", shiftKey: true });
    expect(JSON.parse(localStorage.getItem(CLE)!)).toEqual({ suspend: [{ code: "KeyS", shift: true }] });
    expect(bouton("suspend").textContent).toBe("Maj+S");
    expect(etats).toEqual([true, false]);
    expect(ailleurs).not.toHaveBeenCalled();
    window.removeEventListener("keydown", ailleurs);
  });

  it("Escape ends the recording without change; undo's two rows are one action", async () => {
    await monter(<ShortcutEditor />);
    const [revision, studio] = document.querySelectorAll<HTMLElement>('.sc-touche[data-action="undo"]');
    act(() => revision.click());
    presser({ key: "Escape", code: "Escape" });
    expect(localStorage.getItem(CLE)).toBeNull();
    expect(revision.classList.contains("recording")).toBe(false);
    act(() => studio.click());
    presser({ key: "u", code: "KeyU", altKey: true });
    expect(revision.textContent).toBe("Alt+U");
    expect(studio.textContent).toBe("Alt+U");
  });

  it("a row's reset and the reset of everything bring the defaults back", async () => {
    localStorage.setItem(CLE, JSON.stringify({ reveal: [{ code: "KeyR" }], rate1: [{ code: "KeyJ" }] }));
    await monter(<ShortcutEditor />);
    expect(bouton("reveal").textContent).toBe("R");
    act(() => (bouton("reveal").nextElementSibling as HTMLElement).click());
    expect(bouton("reveal").textContent).toBe("Entrée / Entrée / Espace");
    expect(JSON.parse(localStorage.getItem(CLE)!)).toEqual({ rate1: [{ code: "KeyJ" }] });
    act(() => $(".sc-tout")!.click());
    expect(localStorage.getItem(CLE)).toBe("{}");
    expect(bouton("rate1").textContent).toBe("1 / 1");
  });
});

describe("ShortcutSheet", () => {
  it("Escape closes it, except while a row records", async () => {
    const fermer = vi.fn();
    await monter(<ShortcutSheet onClose={fermer} />);
    expect($(".sc-overlay")).not.toBeNull();
    act(() => bouton("reveal").click());
    presser({ key: "Escape", code: "Escape" });
    expect(fermer).not.toHaveBeenCalled();
    presser({ key: "Escape", code: "Escape" });
    expect(fermer).toHaveBeenCalledOnce();
  });
});
