// The language layer. Every text a view shows is written in French and goes
// through one of these functions; the French text is the dictionary key.
//
// The language in force is settled once, when this module is first loaded,
// and holds for the life of the page: tables of labels translated at load
// time stay consistent. Changing the language reloads the page.
import type { ReactNode } from "react";
import {
  CLE_LANGUE,
  langueEffective,
  languesDeLAppareil,
  localePour,
  type ChoixLangue,
  type Langue,
} from "./langue";
import { dictionnaireAnglais } from "./dictionnaire";
import { traducteur, type Valeurs } from "./traduction";
import { ecrireStockage } from "../stockage";

export {
  CLE_LANGUE,
  PAYS_FRANCOPHONES,
  choixDeLangue,
  langueDeLAppareil,
  langueEffective,
  type ChoixLangue,
  type Langue,
} from "./langue";
export { remplir, type Valeurs } from "./traduction";
export { DICTIONNAIRE_EN } from "./dictionnaire";

const LANGUE_COURANTE: Langue = langueEffective();
// A French page never builds the English dictionary.
const actif = traducteur(LANGUE_COURANTE, LANGUE_COURANTE === "en" ? dictionnaireAnglais() : new Map());

/** The language in force for this page load. */
export function langueCourante(): Langue {
  return LANGUE_COURANTE;
}

/** Locale tag to pass to date formatting and to title sorting. */
export function localeDates(): string {
  return localePour(LANGUE_COURANTE, languesDeLAppareil());
}

export function traduire(texte: string, valeurs?: Valeurs): string {
  return actif.traduire(texte, valeurs);
}

/** For a French text that needs two English renderings ("geste|Annuler"). */
export function traduireEnContexte(contexte: string, texte: string, valeurs?: Valeurs): string {
  return actif.traduireEnContexte(contexte, texte, valeurs);
}

/** Picks the singular or plural French form by the rule of the language in force; `n` is the count unless given. */
export function pluriel(n: number, singulier: string, plurielFr: string, valeurs?: Valeurs): string {
  return actif.pluriel(n, singulier, plurielFr, valeurs);
}

/**
 * Translates a text whose placeholders are shown as elements (bold, code, key
 * caps, links); a context picks another English rendering, as for traduireEnContexte.
 */
export function traduireEnNoeuds(texte: string, elements: Record<string, ReactNode>, contexte?: string): ReactNode[] {
  return actif.traduireEnNoeuds(texte, elements, contexte);
}

/** Translates a host error text by its French prefix (before " : "); the detail is left as sent. */
export function traduireMessage(message: string): string {
  return actif.traduireMessage(message);
}

function recharger(): void {
  globalThis.location?.reload();
}

/** Stores the choice ("auto" removes it) and reloads the page, even when storage refuses. */
export function changerLangue(choix: ChoixLangue): void {
  // When storage refuses, the page comes back in the language already stored, or the device's.
  ecrireStockage(CLE_LANGUE, choix === "auto" ? null : choix);
  recharger();
}

let suiviInstalle = false;

/**
 * Sets the page's lang attribute and reloads this page when another window
 * changes the choice so that the language in force would differ. A window is
 * not told of its own writes: it reloads through changerLangue.
 */
export function appliquerLangue(): void {
  if (typeof document !== "undefined") document.documentElement.lang = LANGUE_COURANTE;
  if (suiviInstalle || typeof window === "undefined") return;
  suiviInstalle = true;
  window.addEventListener("storage", (e: StorageEvent) => {
    // A null key means the whole storage was cleared.
    if (e.key !== null && e.key !== CLE_LANGUE) return;
    if (langueEffective() !== LANGUE_COURANTE) recharger();
  });
}
