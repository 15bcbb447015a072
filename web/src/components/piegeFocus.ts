// Keyboard focus in dialogs and menus: a dialog takes the focus when it
// opens, keeps Tab inside while open and gives the focus back when it
// closes; a menu's entries are walked with the arrow keys.
import { useEffect, type RefObject } from "react";

const FOCALISABLE =
  'button:not([disabled]), a[href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [contenteditable="true"], [tabindex]:not([tabindex="-1"])';

/** The controls of a box that Tab reaches, in document order. */
export function focalisables(boite: HTMLElement): HTMLElement[] {
  return [...boite.querySelectorAll<HTMLElement>(FOCALISABLE)].filter((el) => el.tabIndex >= 0 && !el.closest("[hidden], [inert]"));
}

/**
 * While `actif`: the first control of the box takes the focus (unless the
 * focus is already inside), Tab from the last control goes to the first and
 * Shift+Tab from the first to the last. When it ends, the focus goes back to
 * what had it before, when that is still in the page.
 */
export function usePiegeFocus(boite: RefObject<HTMLElement | null>, actif: boolean): void {
  useEffect(() => {
    const el = boite.current;
    if (!actif || !el) return;
    const avant = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!el.contains(document.activeElement)) focalisables(el)[0]?.focus();
    const tab = (e: KeyboardEvent) => {
      if (e.key !== "Tab" || e.ctrlKey || e.altKey || e.metaKey) return;
      const liste = focalisables(el);
      if (liste.length === 0) {
        e.preventDefault();
        return;
      }
      const premier = liste[0];
      const dernier = liste[liste.length - 1];
      const ici = document.activeElement;
      if (e.shiftKey && (ici === premier || !el.contains(ici))) {
        e.preventDefault();
        dernier.focus();
      } else if (!e.shiftKey && (ici === dernier || !el.contains(ici))) {
        e.preventDefault();
        premier.focus();
      }
    };
    document.addEventListener("keydown", tab, true);
    return () => {
      document.removeEventListener("keydown", tab, true);
      if (avant?.isConnected && (document.activeElement === document.body || el.contains(document.activeElement) || !document.activeElement)) {
        avant.focus();
      }
    };
  }, [boite, actif]);
}

/**
 * ArrowDown and ArrowUp move the focus to the next or previous entry of the
 * menu, wrapping at both ends; Home and End to the first and last. True
 * when the key was one of those.
 */
export function deplacerDansMenu(e: { key: string; target: EventTarget | null; preventDefault(): void }, menu: HTMLElement): boolean {
  if (!["ArrowDown", "ArrowUp", "Home", "End"].includes(e.key)) return false;
  // Home and End belong to a filter field's own caret.
  if ((e.key === "Home" || e.key === "End") && e.target instanceof HTMLInputElement) return false;
  const entrees = [...menu.querySelectorAll<HTMLElement>('[role^="menuitem"]:not([disabled])')];
  if (entrees.length === 0) return false;
  e.preventDefault();
  const i = entrees.indexOf(document.activeElement as HTMLElement);
  const n = entrees.length;
  const j = e.key === "Home" ? 0 : e.key === "End" ? n - 1 : e.key === "ArrowDown" ? (i + 1) % n : i < 0 ? n - 1 : (i - 1 + n) % n;
  entrees[j].focus();
  return true;
}
