// The interface's font list, started at the first family this machine has.
// The web view looks every family of the list before the one it finds up
// again, and misses it, for each size and weight a screen draws; a window's
// first screen after loading waited for those misses. The family found and
// those after it, for the characters it lacks, stay the same. The answer is
// kept, so that a later start draws with it from its first frame.
import { ecrireStockage, lireStockage } from "./stockage";

const GENERIQUES = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "ui-sans-serif", "ui-serif", "ui-monospace", "ui-rounded"]);

/** The families of a font list, in order, without their quotes. */
export function famillesDe(liste: string): string[] {
  return liste
    .split(",")
    .map((f) => f.trim().replace(/^(["'])(.*)\1$/, "$2").trim())
    .filter((f) => f !== "");
}

/**
 * The list from its first family that `presente` finds (a generic family
 * always counts as found), as a font list; null when that is its first
 * family already, or when none is found, so that nothing changes.
 */
export function pileDepuisLaPremiere(familles: readonly string[], presente: (famille: string) => boolean): string | null {
  const i = familles.findIndex((f) => GENERIQUES.has(f.toLowerCase()) || presente(f));
  if (i <= 0) return null;
  return familles
    .slice(i)
    .map((f) => (GENERIQUES.has(f.toLowerCase()) ? f : `"${f.replace(/["\\]/g, "")}"`))
    .join(", ");
}

const ECHANTILLON = "mmmmmmmmmmlliiWW@#0";

/**
 * Whether the web view has a family: a text set in it, each generic family
 * behind, is as wide as in that generic family alone only when the web view
 * did not find it.
 */
export function familleTrouvee(contexte: Pick<CanvasRenderingContext2D, "font" | "measureText">, famille: string): boolean {
  for (const generique of ["monospace", "serif"]) {
    contexte.font = `16px ${generique}`;
    const seule = contexte.measureText(ECHANTILLON).width;
    contexte.font = `16px "${famille.replace(/["\\]/g, "")}", ${generique}`;
    if (contexte.measureText(ECHANTILLON).width !== seule) return true;
  }
  return false;
}

/** Where the last lookup is kept: the list it was made for, and its answer. */
export const CLE_POLICES = "verolune.polices";

interface Retenue {
  liste: string;
  pile: string | null;
}

/** The kept lookup when it was made for this list, else null. */
export function retenuePour(texte: string | null, liste: string): Retenue | null {
  if (!texte || !liste) return null;
  try {
    const r: unknown = JSON.parse(texte);
    if (!r || typeof r !== "object") return null;
    const { liste: l, pile } = r as { liste?: unknown; pile?: unknown };
    if (l !== liste || !(pile === null || typeof pile === "string")) return null;
    return { liste: l, pile };
  } catch {
    return null;
  }
}

// The root's own list, read before this module changes it; read again while
// the style sheet has not given one yet.
let listeDeBase = "";

function racineLinux(): HTMLElement | null {
  if (typeof document === "undefined") return null;
  const racine = document.documentElement;
  return racine.classList.contains("linux") ? racine : null;
}

function lireListeDeBase(racine: HTMLElement): string {
  if (!listeDeBase) listeDeBase = getComputedStyle(racine).getPropertyValue("--g-font").trim();
  return listeDeBase;
}

/**
 * On Linux, before the first frame: the list as the last lookup on this
 * machine left it, so that the first screens draw without the misses and
 * without the lookup's time. Answers whether a kept lookup was found; the
 * lookup is then done again once the first screen is on view, since fonts
 * may have been installed or removed meanwhile.
 */
export function reprendreLesPolicesRetenues(): boolean {
  const racine = racineLinux();
  if (!racine) return false;
  const retenue = retenuePour(lireStockage(CLE_POLICES), lireListeDeBase(racine));
  if (!retenue) return false;
  if (retenue.pile) racine.style.setProperty("--g-font", retenue.pile);
  return true;
}

/** On Linux: the root's font list starts at the first family the web view has; the answer is kept for the next start. */
export function commencerLesPolicesALaPremiereTrouvee(): void {
  const racine = racineLinux();
  if (!racine) return;
  let contexte: CanvasRenderingContext2D | null = null;
  try {
    contexte = document.createElement("canvas").getContext("2d");
  } catch {
    contexte = null;
  }
  if (!contexte) return;
  const ctx = contexte;
  const liste = lireListeDeBase(racine);
  const pile = pileDepuisLaPremiere(famillesDe(liste), (f) => familleTrouvee(ctx, f));
  // Set only when it changes: the whole page's style would be worked out again.
  if ((pile ?? "") !== racine.style.getPropertyValue("--g-font")) {
    if (pile) racine.style.setProperty("--g-font", pile);
    else racine.style.removeProperty("--g-font");
  }
  if (liste) ecrireStockage(CLE_POLICES, JSON.stringify({ liste, pile } satisfies Retenue));
}
