// Finger mode of the document workshop: on a page, a finger either scrolls
// ("defile") or holds the current tool like a pen ("outil"). The default
// follows the device, and changes once a pen has been seen on it.
import { useEffect, useState } from "react";
import { pointeurGrossier } from "../lib/shell/fenetres";
import { ecrireStockage, lireStockage } from "../lib/stockage";

export type ModeDoigt = "outil" | "defile";

export const CLE_MODE_DOIGT = "tressin.atelier.doigt";
export const CLE_STYLET_VU = "tressin.stylet.vu";
export const EVENEMENT_DOIGT = "verolune:doigt";
export const EVENEMENT_STYLET_VU = "verolune:stylet-vu";
export const EVENEMENT_DOIGT_REFUSE = "verolune:doigt-refuse";

let vu = lireStockage(CLE_STYLET_VU) === "1";

export function styletVu(): boolean {
  return vu;
}

function modeStocke(): ModeDoigt | null {
  const v = lireStockage(CLE_MODE_DOIGT);
  return v === "outil" || v === "defile" ? v : null;
}

export function modeDoigt(): ModeDoigt {
  return modeStocke() ?? (pointeurGrossier() && !vu ? "outil" : "defile");
}

export function appliquerModeDoigt(mode: ModeDoigt = modeDoigt()): void {
  if (typeof document === "undefined") return;
  document.documentElement.classList.toggle("doigt-outil", mode === "outil");
}

function annoncer(nom: string): void {
  globalThis.dispatchEvent?.(new Event(nom));
}

export function choisirModeDoigt(mode: ModeDoigt): void {
  ecrireStockage(CLE_MODE_DOIGT, mode);
  appliquerModeDoigt(mode);
  annoncer(EVENEMENT_DOIGT);
}

export function useModeDoigt(): ModeDoigt {
  const [mode, setMode] = useState(modeDoigt);
  useEffect(() => {
    const suivre = () => setMode(modeDoigt());
    window.addEventListener(EVENEMENT_DOIGT, suivre);
    return () => window.removeEventListener(EVENEMENT_DOIGT, suivre);
  }, []);
  return mode;
}

/** A pointer other than a finger may always use a tool; a finger only in "outil". */
export function doigtAutorise(type: string, mode: ModeDoigt = modeDoigt()): boolean {
  return type !== "touch" || mode === "outil";
}

export function signalerDoigtRefuse(type: string): void {
  if (type === "touch") annoncer(EVENEMENT_DOIGT_REFUSE);
}

let dernierPointeur: string | null = null;

/** The pointer type of the latest press anywhere in this window; none before the first. */
export function dernierTypePointeur(): string | null {
  return dernierPointeur;
}

/**
 * Whether a touch point is a pen or a finger: its own kind when the system
 * gives one, else the pointer that pressed last (the pointer press comes
 * just before the touch start).
 */
export function genreDuToucher(point: { touchType?: string } | null | undefined): "pen" | "touch" {
  const genre = point?.touchType;
  if (typeof genre === "string" && genre !== "") return genre === "stylus" ? "pen" : "touch";
  return dernierPointeur === "pen" ? "pen" : "touch";
}

/** Pen or finger selection of page text; the mouse keeps the web view's own selection. */
export function selectionAutorisee(type: string, mode: ModeDoigt = modeDoigt()): boolean {
  return type !== "mouse" && doigtAutorise(type, mode);
}

/** Sees every press first: the first pen on this device changes the default mode. */
function surPression(e: PointerEvent): void {
  dernierPointeur = e.pointerType || null;
  if (e.pointerType !== "pen" || vu) return;
  vu = true;
  ecrireStockage(CLE_STYLET_VU, "1");
  annoncer(EVENEMENT_STYLET_VU);
  if (modeStocke() === null) {
    appliquerModeDoigt();
    annoncer(EVENEMENT_DOIGT);
  }
}

if (typeof window !== "undefined" && typeof window.addEventListener === "function") {
  window.addEventListener("pointerdown", surPression, { capture: true, passive: true });
}
