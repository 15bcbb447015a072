// @vitest-environment jsdom
import "../../tests/unit/francais";
import { act, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { monter } from "../../tests/unit/montage";
import { ouvrirOverlay } from "../shell/echap";
import { CLE_MODE_DOIGT, EVENEMENT_DOIGT_REFUSE, genreDuToucher, selectionAutorisee } from "./doigt";
import { GardePortrait } from "./GardePortrait";
import { CLASSE_STYLET_SURVOLE, useSelectionAuDoigt, useToucherPage } from "./page";

function pointeur(type: string, nom: string, o: { id?: number; x?: number; y?: number } = {}) {
  const e = new MouseEvent(nom, { bubbles: true, cancelable: true, clientX: o.x ?? 0, clientY: o.y ?? 0 });
  Object.defineProperties(e, { pointerType: { value: type }, pointerId: { value: o.id ?? 1 } });
  return e;
}

function toucher(cible: Element, points: { touchType?: string }[]) {
  const e = new Event("touchstart", { bubbles: true, cancelable: true });
  Object.defineProperty(e, "touches", { value: points });
  cible.dispatchEvent(e);
  return e;
}

function Page({ selection = false }: { selection?: boolean }) {
  const [el, setEl] = useState<HTMLElement | null>(null);
  useToucherPage(el, !selection);
  useSelectionAuDoigt(el, selection);
  return (
    <div ref={setEl} id="vue">
      <div data-page="1">
        <p id="texte">Le cœur a quatre cavités.</p>
        <button id="bouton">outil</button>
        <div className="at-calque-outil" id="calque" />
      </div>
      <p id="dehors">hors page</p>
    </div>
  );
}

const $ = (s: string) => document.querySelector<HTMLElement>(s)!;
beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("genreDuToucher and selectionAutorisee", () => {
  it("takes the touch point's own kind, else the last pointer pressed, else a finger", () => {
    expect(genreDuToucher({ touchType: "stylus" })).toBe("pen");
    expect(genreDuToucher({ touchType: "direct" })).toBe("touch");
    expect(genreDuToucher({})).toBe("touch");
    window.dispatchEvent(pointeur("pen", "pointerdown"));
    expect(genreDuToucher({})).toBe("pen");
    expect(genreDuToucher({ touchType: "direct" })).toBe("touch");
    window.dispatchEvent(pointeur("touch", "pointerdown"));
    expect(genreDuToucher(undefined)).toBe("touch");
  });

  it.each([
    ["mouse", "outil", false],
    ["pen", "defile", true],
    ["touch", "defile", false],
    ["touch", "outil", true],
  ] as const)("%s in %s mode selects: %s", (type, mode, ok) => {
    expect(selectionAutorisee(type, mode)).toBe(ok);
  });
});

describe("useToucherPage", () => {
  it("captures one finger on the page text in tool mode; two fingers, a control or outside are left alone", async () => {
    localStorage.setItem(CLE_MODE_DOIGT, "outil");
    await monter(<Page />);
    expect(toucher($("#texte"), [{ touchType: "direct" }]).defaultPrevented).toBe(true);
    expect(toucher($("#texte"), [{ touchType: "direct" }, { touchType: "direct" }]).defaultPrevented).toBe(false);
    expect(toucher($("#bouton"), [{ touchType: "direct" }]).defaultPrevented).toBe(false);
    expect(toucher($("#dehors"), [{ touchType: "direct" }]).defaultPrevented).toBe(false);
  });

  it("in scroll mode a finger scrolls and is reported refused; a pen is captured", async () => {
    localStorage.setItem(CLE_MODE_DOIGT, "defile");
    const refus = vi.fn();
    window.addEventListener(EVENEMENT_DOIGT_REFUSE, refus);
    await monter(<Page />);
    expect(toucher($("#texte"), [{ touchType: "direct" }]).defaultPrevented).toBe(false);
    expect(refus).toHaveBeenCalledOnce();
    expect(toucher($("#texte"), [{ touchType: "stylus" }]).defaultPrevented).toBe(true);
    expect(refus).toHaveBeenCalledOnce();
    window.removeEventListener(EVENEMENT_DOIGT_REFUSE, refus);
  });

  it("marks a hovering pen until it leaves or a finger presses, and clears the mark when detached", async () => {
    const vue = await monter(<Page />);
    const el = $("#vue");
    el.dispatchEvent(pointeur("mouse", "pointerenter"));
    expect(el.classList.contains(CLASSE_STYLET_SURVOLE)).toBe(false);
    el.dispatchEvent(pointeur("pen", "pointerenter"));
    expect(el.classList.contains(CLASSE_STYLET_SURVOLE)).toBe(true);
    el.dispatchEvent(pointeur("touch", "pointerdown"));
    expect(el.classList.contains(CLASSE_STYLET_SURVOLE)).toBe(false);
    el.dispatchEvent(pointeur("pen", "pointerenter"));
    el.dispatchEvent(pointeur("pen", "pointerleave"));
    expect(el.classList.contains(CLASSE_STYLET_SURVOLE)).toBe(false);
    el.dispatchEvent(pointeur("pen", "pointerenter"));
    act(() => vue.render(<Page selection />));
    expect(el.classList.contains(CLASSE_STYLET_SURVOLE)).toBe(false);
  });
});

describe("useSelectionAuDoigt", () => {
  /** A caret lookup that maps x to an offset in the paragraph's text. */
  function stubCaret(forme: "range" | "position") {
    const texte = () => $("#texte").firstChild!;
    const doc = document as unknown as Record<string, unknown>;
    if (forme === "range") {
      doc.caretRangeFromPoint = (x: number) => {
        if (x < 0) return null;
        const r = document.createRange();
        r.setStart(texte(), x);
        return r;
      };
      doc.caretPositionFromPoint = undefined;
    } else {
      doc.caretRangeFromPoint = undefined;
      doc.caretPositionFromPoint = (x: number) => (x < 0 ? null : { offsetNode: texte(), offset: x });
    }
    return () => {
      delete doc.caretRangeFromPoint;
      delete doc.caretPositionFromPoint;
    };
  }

  it.each(["range", "position"] as const)("selects between caret positions with a pen (caret %s)", async (forme) => {
    const retirer = stubCaret(forme);
    await monter(<Page selection />);
    const t = $("#texte");
    t.dispatchEvent(pointeur("pen", "pointerdown", { x: 3 }));
    t.dispatchEvent(pointeur("pen", "pointermove", { x: 7 }));
    expect(document.getSelection()!.toString()).toBe("cœur");
    // A point with no caret leaves the selection as it was.
    t.dispatchEvent(pointeur("pen", "pointermove", { x: -1 }));
    expect(document.getSelection()!.toString()).toBe("cœur");
    t.dispatchEvent(pointeur("pen", "pointerup", { x: 7 }));
    t.dispatchEvent(pointeur("pen", "pointermove", { x: 12 }));
    expect(document.getSelection()!.toString()).toBe("cœur");
    retirer();
  });

  it("a second pointer cancels and clears; the mouse and the tool layer never start one", async () => {
    const retirer = stubCaret("range");
    localStorage.setItem(CLE_MODE_DOIGT, "defile");
    await monter(<Page selection />);
    const t = $("#texte");
    t.dispatchEvent(pointeur("pen", "pointerdown", { x: 0, id: 1 }));
    t.dispatchEvent(pointeur("pen", "pointermove", { x: 2, id: 1 }));
    expect(document.getSelection()!.toString()).toBe("Le");
    t.dispatchEvent(pointeur("touch", "pointerdown", { x: 5, id: 2 }));
    expect(document.getSelection()!.toString()).toBe("");
    t.dispatchEvent(pointeur("pen", "pointermove", { x: 8, id: 1 }));
    expect(document.getSelection()!.toString()).toBe("");
    for (const [type, cible] of [["mouse", t], ["touch", t], ["pen", $("#calque")]] as const) {
      cible.dispatchEvent(pointeur(type, "pointerdown", { x: 0, id: 3 }));
      t.dispatchEvent(pointeur(type, "pointermove", { x: 2, id: 3 }));
      expect(document.getSelection()!.toString()).toBe("");
      t.dispatchEvent(pointeur(type, "pointerup", { id: 3 }));
    }
    retirer();
  });
});

describe("GardePortrait", () => {
  function ecran(portrait: boolean, grossier: boolean) {
    const listes = new Map<string, { matches: boolean; l: Set<() => void> }>();
    const q = (media: string) => {
      let m = listes.get(media);
      if (!m) {
        m = { matches: media.includes("portrait") ? portrait : media.includes("coarse") ? grossier : false, l: new Set() };
        listes.set(media, m);
      }
      const mm = m;
      return {
        get matches() {
          return mm.matches;
        },
        media,
        addEventListener: (_: string, f: () => void) => mm.l.add(f),
        removeEventListener: (_: string, f: () => void) => mm.l.delete(f),
      };
    };
    vi.stubGlobal("matchMedia", q);
    return (media: string, v: boolean) => {
      const m = listes.get(media)!;
      m.matches = v;
      act(() => m.l.forEach((f) => f()));
    };
  }

  it("stands in for the page in portrait on a touch screen, and follows the turn and the overlays", async () => {
    const changer = ecran(true, true);
    await monter(
      <GardePortrait pourquoi="la grille">
        <p id="contenu">page</p>
      </GardePortrait>,
    );
    expect(document.querySelector("#contenu")).toBeNull();
    expect(document.querySelector(".garde-portrait h2")!.textContent).toBe("Tourne ton iPad");
    expect(document.querySelector(".garde-portrait")!.textContent).toContain("la grille");
    changer("(orientation: portrait)", false);
    expect(document.querySelector("#contenu")).not.toBeNull();
    changer("(orientation: portrait)", true);
    expect(document.querySelector("#contenu")).toBeNull();
    let fermer = () => {};
    act(() => {
      fermer = ouvrirOverlay();
    });
    expect(document.querySelector("#contenu")).not.toBeNull();
    act(() => fermer());
    expect(document.querySelector(".garde-portrait")).not.toBeNull();
  });

  it("never stands in with a fine pointer", async () => {
    ecran(true, false);
    await monter(
      <GardePortrait pourquoi="x">
        <p id="contenu">page</p>
      </GardePortrait>,
    );
    expect(document.querySelector("#contenu")).not.toBeNull();
  });
});
