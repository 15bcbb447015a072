// Which language the interface speaks: the stored choice, else the device's
// preferred languages. French is the source language of every text.

import { lireStockage } from "../stockage";

export type Langue = "fr" | "en";
export type ChoixLangue = Langue | "auto";

export const CLE_LANGUE = "verolune.langue";

// Regions whose automatic choice is French even when the device's language
// is not. The boot's safety net keeps its own copy of this list: keep both equal.
export const PAYS_FRANCOPHONES: readonly string[] = [
  "FR", "BE", "CH", "LU", "MC", "CA", "GP", "MQ", "GF", "RE", "YT", "PM", "BL",
  "MF", "NC", "PF", "WF", "TF", "HT", "VU", "SC", "KM", "DJ", "MG", "MU", "SN",
  "CI", "ML", "BF", "NE", "GN", "BJ", "TG", "CM", "GA", "CG", "CD", "CF", "TD",
  "BI", "RW", "GQ", "MA", "DZ", "TN",
];

const FRANCOPHONES = new Set(PAYS_FRANCOPHONES);

/** The automatic rule over language tags in order of preference. */
export function langueDeLAppareil(tags: readonly string[]): Langue {
  for (const tag of tags) {
    const [primaire, ...sousEtiquettes] = tag.replace("_", "-").split("-");
    if (primaire.toLowerCase() === "fr") return "fr";
    // Only the first two-letter subtag is a region; "419" or "Hant" are not.
    const region = sousEtiquettes.find((s) => /^[A-Za-z]{2}$/.test(s));
    if (region && FRANCOPHONES.has(region.toUpperCase())) return "fr";
  }
  return tags.length > 0 ? "en" : "fr";
}

/** The web view's preferred languages, empty entries dropped. */
export function languesDeLAppareil(): string[] {
  if (typeof navigator === "undefined") return [];
  const liste = Array.isArray(navigator.languages) && navigator.languages.length > 0
    ? navigator.languages
    : [navigator.language];
  return liste.filter((t): t is string => typeof t === "string" && t !== "");
}

/** The stored choice; anything but "fr" or "en", or unreadable storage, is automatic. */
export function choixDeLangue(): ChoixLangue {
  const v = lireStockage(CLE_LANGUE);
  return v === "fr" || v === "en" ? v : "auto";
}

export function langueEffective(): Langue {
  const choix = choixDeLangue();
  return choix === "auto" ? langueDeLAppareil(languesDeLAppareil()) : choix;
}

/** Locale tag for dates and sorting in the given language. */
export function localePour(langue: Langue, tags: readonly string[]): string {
  if (langue === "fr") return "fr-FR";
  return tags.find((t) => t.toLowerCase().startsWith("en")) ?? "en-US";
}
