// The Escape key: a dialog or sheet closes first; with none open, the main
// window goes back. Also the count of open overlays that some views read.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { useNavigate, type NavigateFunction } from "react-router-dom";
import { dansUnChamp } from "../lib/champs";

/** Marks of an open overlay: while one is present Escape never navigates. */
export const OVERLAY_SELECTORS = [
  ".modal-back",
  ".modal-overlay",
  ".prompt-overlay",
  ".sc-overlay",
  ".tp-overlay",
  ".cmdk-overlay",
  ".cb-overlay",
  ".serie-overlay",
  ".gen-modal-overlay",
  ".at-overlay",
  ".at-choix-fond",
  ".studio-memo",
  ".lightbox",
  '[role="dialog"]',
  "dialog[open]",
].join(", ");

const traitees = new WeakSet<Event>();

/** Marks a key press as handled, so that no other Escape handler acts on it. */
export function marquerTraitee(e: Event): void {
  traitees.add(e);
}

export function estTraitee(e: Event): boolean {
  return traitees.has(e) || e.defaultPrevented;
}

/**
 * Escape going back, for the main window. The decision waits for the next
 * turn of the event loop, so that a dialog's own Escape handling has run.
 */
export function installerEchapRetour(naviguer: NavigateFunction, premiere: () => boolean): () => void {
  const surTouche = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || e.repeat) return;
    if (dansUnChamp(e.target)) return;
    setTimeout(() => {
      if (estTraitee(e)) return;
      if (document.querySelector(OVERLAY_SELECTORS)) return;
      if (premiere()) {
        if (globalThis.location.pathname !== "/") naviguer("/");
      } else {
        naviguer(-1);
      }
    }, 0);
  };
  window.addEventListener("keydown", surTouche);
  return () => window.removeEventListener("keydown", surTouche);
}

/** Whether the router's current entry is the first one of this page load. */
function premiereEntree(): boolean {
  const idx = (globalThis.history?.state as { idx?: number } | null)?.idx;
  return !idx;
}

export function useEchapRetour(actif = true): void {
  const naviguer = useNavigate();
  useEffect(() => {
    if (!actif) return;
    return installerEchapRetour(naviguer, premiereEntree);
  }, [naviguer, actif]);
}

// Handlers of useEchap, most recent last: the innermost sheet acts first.
const pile: { fermer: () => void }[] = [];
let ecoute = false;

function surEchap(e: KeyboardEvent): void {
  if (e.key !== "Escape" || estTraitee(e)) return;
  if (document.querySelector(".prompt-overlay")) return;
  const haut = pile[pile.length - 1];
  if (!haut) return;
  marquerTraitee(e);
  haut.fermer();
}

/** While active, Escape closes this sheet, unless a dialog is open or the press was handled. */
export function useEchap(fermer: () => void, actif = true): void {
  const ref = useRef(fermer);
  ref.current = fermer;
  useEffect(() => {
    if (!actif) return;
    if (!ecoute) {
      ecoute = true;
      window.addEventListener("keydown", surEchap);
    }
    const entree = { fermer: () => ref.current() };
    pile.push(entree);
    return () => {
      const i = pile.indexOf(entree);
      if (i >= 0) pile.splice(i, 1);
    };
  }, [actif]);
}

// ---- open overlays ----

let compte = 0;
let ouvert = false;
const observateurs = new Set<() => void>();

function recompter(delta: number): void {
  compte = Math.max(0, compte + delta);
  const maintenant = compte > 0;
  if (maintenant === ouvert) return;
  ouvert = maintenant;
  for (const fn of [...observateurs]) fn();
}

/** Counts one more open overlay; the answer counts it off again (once). */
export function ouvrirOverlay(): () => void {
  recompter(1);
  let libere = false;
  return () => {
    if (libere) return;
    libere = true;
    recompter(-1);
  };
}

export function useOverlayOuvert(): boolean {
  return useSyncExternalStore(
    (fn) => {
      observateurs.add(fn);
      return () => observateurs.delete(fn);
    },
    () => ouvert,
  );
}
