// The text size of the QCM screens: one factor shared by the session and
// the graded paper, kept in local storage for every window.
import { lireStockage, ecrireStockage } from "../stockage";

export const CLE_TAILLE = "verolune.qcm.taille";
export const TAILLE_DEFAUT = 1.2;
export const TAILLE_MIN = 0.9;
export const TAILLE_MAX = 2;

export function lireTaille(): number {
  const brut = lireStockage(CLE_TAILLE);
  const n = brut === null || brut.trim() === "" ? Number.NaN : Number(brut);
  return Number.isFinite(n) && n >= TAILLE_MIN && n <= TAILLE_MAX ? n : TAILLE_DEFAUT;
}

/** One step up or down (a tenth), kept in range and to one decimal; 0 resets. */
export function tailleApres(taille: number, pas: -1 | 0 | 1): number {
  if (pas === 0) return TAILLE_DEFAUT;
  const n = Math.round((taille + pas * 0.1) * 10) / 10;
  return Math.min(TAILLE_MAX, Math.max(TAILLE_MIN, n));
}

export function ecrireTaille(taille: number): void {
  ecrireStockage(CLE_TAILLE, String(taille));
}

/** The step a key press asks for with Ctrl (Cmd on Apple systems), or nothing. */
export function pasDeTouche(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey">, apple: boolean): -1 | 0 | 1 | null {
  if ((apple ? !e.metaKey : !e.ctrlKey) || e.altKey) return null;
  if (e.key === "+" || e.key === "=") return 1;
  if (e.key === "-") return -1;
  if (e.key === "0") return 0;
  return null;
}
