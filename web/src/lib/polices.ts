// The interface's font list, started at the first family this machine has.
// The web view looks every family of the list before the one it finds up
// again, and misses it, for each size and weight a screen draws; a window's
// first screen after loading waited for those misses. The family found and
// those after it, for the characters it lacks, stay the same.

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

/** On Linux: the root's font list starts at the first family the web view has. */
export function commencerLesPolicesALaPremiereTrouvee(): void {
  if (typeof document === "undefined") return;
  const racine = document.documentElement;
  if (!racine.classList.contains("linux")) return;
  let contexte: CanvasRenderingContext2D | null = null;
  try {
    contexte = document.createElement("canvas").getContext("2d");
  } catch {
    contexte = null;
  }
  if (!contexte) return;
  const ctx = contexte;
  const pile = pileDepuisLaPremiere(famillesDe(getComputedStyle(racine).getPropertyValue("--g-font")), (f) => familleTrouvee(ctx, f));
  if (pile) racine.style.setProperty("--g-font", pile);
}
