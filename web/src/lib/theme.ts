// Light or dark: the stored choice, else the system's colour scheme. The
// root element's data-theme always holds the resolved theme, which the
// style sheet reads; views never pick colours per theme themselves.

import { ecrireStockage, lireStockage } from "./stockage";

export type Theme = "dark" | "light";
export type ChoixTheme = Theme | "auto";

export const CLE_THEME = "tressin.theme";

const REQUETE_SOMBRE = "(prefers-color-scheme: dark)";

/** The stored choice; any other value, or unreadable storage, is automatic. */
export function choixDeTheme(): ChoixTheme {
  const v = lireStockage(CLE_THEME);
  return v === "dark" || v === "light" ? v : "auto";
}

function systemeSombre(): boolean {
  try {
    return globalThis.matchMedia?.(REQUETE_SOMBRE).matches ?? false;
  } catch {
    return false;
  }
}

export function themeEffectif(): Theme {
  const choix = choixDeTheme();
  if (choix !== "auto") return choix;
  return systemeSombre() ? "dark" : "light";
}

export function appliquerTheme(): void {
  if (typeof document === "undefined") return;
  document.documentElement.dataset.theme = themeEffectif();
}

/** Stores the choice ("auto" removes it) and repaints this window at once. */
export function choisirTheme(choix: ChoixTheme): void {
  // When storage refuses, the choice is not remembered but this page still shows it.
  ecrireStockage(CLE_THEME, choix === "auto" ? null : choix);
  if (typeof document === "undefined") return;
  document.documentElement.dataset.theme = choix === "auto" ? (systemeSombre() ? "dark" : "light") : choix;
}

/** Switches to the opposite of the effective theme; automatic mode ends. */
export function basculerTheme(): Theme {
  const nouveau: Theme = themeEffectif() === "dark" ? "light" : "dark";
  choisirTheme(nouveau);
  return nouveau;
}

let suivi = false;

/** Called once at boot: applies the theme and follows the system's scheme while automatic. */
export function suivreThemeSysteme(): void {
  appliquerTheme();
  if (suivi) return;
  const requete = globalThis.matchMedia?.(REQUETE_SOMBRE);
  if (!requete) return;
  suivi = true;
  requete.addEventListener("change", () => {
    if (choixDeTheme() === "auto") appliquerTheme();
  });
}
