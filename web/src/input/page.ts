// What the workshop's page view attaches to its page element: capturing or
// refusing a finger on the page, the pen's hover mark, and text selection
// with a pen (or a finger in tool mode) between caret positions.
import { useEffect } from "react";
import { doigtAutorise, genreDuToucher, modeDoigt, selectionAutorisee, signalerDoigtRefuse } from "./doigt";

const CONTROLES = "button, a, input, textarea, select, [contenteditable]";
export const CLASSE_STYLET_SURVOLE = "stylet-survole";

function surUnePage(cible: EventTarget | null): cible is Element {
  return cible instanceof Element && cible.closest("[data-page]") !== null;
}

/**
 * While active: a one-finger touch on the page text, not on a control, is
 * captured for the tool when the finger mode allows it, and otherwise left to
 * scroll. Pinches, two-finger scrolls and touches on controls stay with the
 * web view.
 */
export function useToucherPage(el: HTMLElement | null, actif: boolean): void {
  useEffect(() => {
    if (!el || !actif) return;
    const surDebut = (e: TouchEvent) => {
      if (e.touches.length !== 1) return;
      const cible = e.target;
      if (!surUnePage(cible) || cible.closest(CONTROLES)) return;
      const genre = genreDuToucher(e.touches[0] as Touch & { touchType?: string });
      if (!doigtAutorise(genre)) {
        signalerDoigtRefuse(genre);
        return;
      }
      e.preventDefault();
    };
    const entree = (e: PointerEvent) => {
      if (e.pointerType === "pen") el.classList.add(CLASSE_STYLET_SURVOLE);
    };
    const sortie = (e: PointerEvent) => {
      if (e.pointerType === "pen") el.classList.remove(CLASSE_STYLET_SURVOLE);
    };
    const pression = (e: PointerEvent) => {
      if (e.pointerType === "touch") el.classList.remove(CLASSE_STYLET_SURVOLE);
    };
    // Not passive: suppressing the touch start is what keeps the page still.
    el.addEventListener("touchstart", surDebut, { passive: false });
    el.addEventListener("pointerenter", entree);
    el.addEventListener("pointerleave", sortie);
    el.addEventListener("pointerdown", pression);
    return () => {
      el.removeEventListener("touchstart", surDebut);
      el.removeEventListener("pointerenter", entree);
      el.removeEventListener("pointerleave", sortie);
      el.removeEventListener("pointerdown", pression);
      el.classList.remove(CLASSE_STYLET_SURVOLE);
    };
  }, [el, actif]);
}

interface Caret {
  node: Node;
  offset: number;
}

type DocumentCaret = Document & {
  caretRangeFromPoint?: (x: number, y: number) => Range | null;
  caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
};

/** The caret position under a point: from a caret range, else a caret position; null when neither finds one. */
export function caretSous(doc: Document, x: number, y: number): Caret | null {
  const d = doc as DocumentCaret;
  try {
    const r = d.caretRangeFromPoint?.(x, y);
    if (r) return { node: r.startContainer, offset: r.startOffset };
  } catch {
    // a refusal counts as no position
  }
  try {
    const p = d.caretPositionFromPoint?.(x, y);
    if (p) return { node: p.offsetNode, offset: p.offset };
  } catch {
    // idem
  }
  return null;
}

export function useSelectionAuDoigt(el: HTMLElement | null, actif: boolean): void {
  useEffect(() => {
    if (!el || !actif) return;
    const doc = el.ownerDocument;
    let suivi: { id: number; debut: Caret } | null = null;
    const effacer = () => {
      try {
        doc.getSelection()?.removeAllRanges();
      } catch {
        // ignored
      }
    };
    const pression = (e: PointerEvent) => {
      if (suivi) {
        // A second pointer cancels the selection under way.
        suivi = null;
        effacer();
        return;
      }
      if (!selectionAutorisee(e.pointerType, modeDoigt())) return;
      const cible = e.target;
      if (!surUnePage(cible) || cible.closest(".at-calque-outil")) return;
      const debut = caretSous(doc, e.clientX, e.clientY);
      if (!debut) return;
      suivi = { id: e.pointerId, debut };
      effacer();
    };
    const mouvement = (e: PointerEvent) => {
      if (!suivi || e.pointerId !== suivi.id) return;
      const fin = caretSous(doc, e.clientX, e.clientY);
      if (!fin) return;
      try {
        doc.getSelection()?.setBaseAndExtent(suivi.debut.node, suivi.debut.offset, fin.node, fin.offset);
      } catch {
        // the web view refused: the selection stays as it was
      }
    };
    const fin = (e: PointerEvent) => {
      if (suivi && e.pointerId === suivi.id) suivi = null;
    };
    el.addEventListener("pointerdown", pression);
    el.addEventListener("pointermove", mouvement);
    el.addEventListener("pointerup", fin);
    el.addEventListener("pointercancel", fin);
    return () => {
      el.removeEventListener("pointerdown", pression);
      el.removeEventListener("pointermove", mouvement);
      el.removeEventListener("pointerup", fin);
      el.removeEventListener("pointercancel", fin);
    };
  }, [el, actif]);
}
