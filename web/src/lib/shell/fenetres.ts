// Windows: what this window is (the main one, a route window or a workshop
// window), opening and closing secondary windows through the host, and the
// small platform tests that other screens read.
import { hostGlobal } from "../bridge";
import { traduire } from "../i18n";
import { ecrireStockage, lireStockage } from "../stockage";

/** The target of a secondary window, carried in its address. */
export type CibleFenetre =
  | { type: "atelier"; doc: string; page?: number }
  | { type: "route"; chemin: string };

/** The target in an address query, or null for an ordinary window. */
export function lireFenetre(query?: string): CibleFenetre | null {
  const q = new URLSearchParams(query ?? globalThis.location?.search ?? "");
  const genre = q.get("fenetre");
  if (genre === "atelier") {
    const doc = q.get("doc");
    if (!doc) return null;
    const brut = q.get("page");
    const page = brut === null || brut.trim() === "" ? NaN : Number(brut);
    return Number.isFinite(page) && page > 0 ? { type: "atelier", doc, page } : { type: "atelier", doc };
  }
  if (genre === "route") {
    const chemin = q.get("chemin");
    if (!chemin || !chemin.startsWith("/") || chemin.startsWith("//")) return null;
    return { type: "route", chemin };
  }
  return null;
}

/** The address a secondary window is opened on: the site root and its target as a query. */
export function adresseDeFenetre(cible: CibleFenetre): string {
  const q = new URLSearchParams();
  if (cible.type === "atelier") {
    q.set("fenetre", "atelier");
    q.set("doc", cible.doc);
    if (cible.page !== undefined && cible.page !== 0) q.set("page", String(cible.page));
  } else {
    q.set("fenetre", "route");
    q.set("chemin", cible.chemin);
  }
  return `/?${q.toString()}`;
}

let marque = false;

/** Set by the boot in a route window, whose address then loses its target. */
export function marquerFenetreSecondaire(): void {
  marque = true;
}

export const ETIQUETTE_PRINCIPALE = "main";
const PREFIXE_ETIQUETTE = "fenetre-";

/**
 * True in any window but the main one. The host's label of the window is the
 * one fact that survives a reload (a route window loses its target from its
 * address at boot, and a language change reloads it), so it decides first;
 * the boot's mark and the address only matter outside the program.
 */
export function estFenetreSecondaire(): boolean {
  const etiquette = hostGlobal()?.label;
  if (typeof etiquette === "string" && etiquette.startsWith(PREFIXE_ETIQUETTE)) return true;
  return marque || lireFenetre() !== null;
}

let compteur = 0;

/** A new window label: the time in base 36 and a counter of this page's requests. */
export function etiquetteDeFenetre(): string {
  return `${PREFIXE_ETIQUETTE}${Date.now().toString(36)}-${compteur++}`;
}

/** How long a window creation may stay unanswered before it counts as opened. */
export const DELAI_OUVERTURE_MS = 4000;

/** Opens a secondary window on the target; false when the host refused it. */
export async function ouvrirFenetre(cible: CibleFenetre, titre: string): Promise<boolean> {
  const url = adresseDeFenetre(cible);
  const label = etiquetteDeFenetre();
  let demande: Promise<void>;
  try {
    const hote = hostGlobal();
    if (!hote) throw new Error("pont hôte absent");
    demande = hote.createWindow(label, url, {
      title: titre,
      width: 1100,
      height: 900,
      resizable: true,
      dragDropEnabled: false,
    });
  } catch (e) {
    console.error("[fenetres] ouverture impossible", e);
    return false;
  }
  let minuteur: ReturnType<typeof setTimeout> | undefined;
  const silence = new Promise<boolean>((ok) => {
    minuteur = setTimeout(() => ok(true), DELAI_OUVERTURE_MS);
  });
  const reponse = demande.then(
    () => true,
    (e: unknown) => {
      console.error("[fenetres] création refusée", e);
      return false;
    },
  );
  try {
    return await Promise.race([reponse, silence]);
  } finally {
    clearTimeout(minuteur);
  }
}

/** Closes the window that runs this page. */
export async function fermerFenetre(): Promise<void> {
  try {
    const hote = hostGlobal();
    if (!hote) throw new Error("pont hôte absent");
    await hote.closeWindow();
  } catch {
    globalThis.close?.();
  }
}

// ---- platform tests ----

function requete(media: string): boolean {
  try {
    return globalThis.matchMedia?.(media).matches ?? false;
  } catch {
    return false;
  }
}

/** The primary pointer is coarse (a finger). */
export function pointeurGrossier(): boolean {
  return requete("(pointer: coarse)");
}

/** Inside the program a fine pointer is always at hand. */
export function pointeurFin(): boolean {
  return true;
}

export function aEcranTactile(): boolean {
  const points = (globalThis.navigator as Navigator | undefined)?.maxTouchPoints ?? 0;
  return pointeurGrossier() || points > 0 || requete("(any-pointer: coarse)");
}

/** The phrase naming this device in sentences about where the data stays. */
export function nomDeLAppareil(): string {
  return traduire("cet ordinateur");
}

export const CLE_TACTILE = "tressin.tactile";

export function preferenceTactile(): boolean | null {
  const v = lireStockage(CLE_TACTILE);
  return v === "1" ? true : v === "0" ? false : null;
}

export function choisirPreferenceTactile(choix: boolean | null): void {
  ecrireStockage(CLE_TACTILE, choix === null ? null : choix ? "1" : "0");
  appliquerClassesPlateforme();
}

/**
 * Whether a navigator runs on Linux (platform text, else the user agent).
 * The style sheet then leaves out of its font list the families only other
 * systems ship: the web view looks each family up again, and misses it, for
 * every size and weight a screen draws, and the first screen after loading
 * waited for those misses.
 */
export function estLinux(nav: { platform?: string; userAgent?: string } | undefined): boolean {
  const texte = nav?.platform || nav?.userAgent || "";
  return /Linux/.test(texte);
}

/** The root classes the style sheet reads for finger use and for the system's fonts. */
export function appliquerClassesPlateforme(): void {
  if (typeof document === "undefined") return;
  const tactile = preferenceTactile() === true;
  const racine = document.documentElement.classList;
  racine.toggle("doigt", tactile || pointeurGrossier());
  racine.toggle("tactile", tactile);
  racine.toggle("linux", estLinux(globalThis.navigator));
}
