// Rules of the rich text fields where notes are written: when a field counts
// as empty, what a typed list marker turns into, the formatting palettes and
// the recent colours, and the clearing of one formatting property.
import { lireStockage, ecrireStockage } from "../stockage";

// ---- emptiness ----

const CONTENU_SANS_TEXTE = "img, ul, ol, blockquote, table";

/** A field is empty when it shows no text and holds no picture, list, quote or table. */
export function champVide(el: HTMLElement): boolean {
  const texte = typeof el.innerText === "string" ? el.innerText : (el.textContent ?? "");
  return texte.trim() === "" && el.querySelector(CONTENU_SANS_TEXTE) === null;
}

// ---- automatic lists ----

export type Liste =
  | { commande: "insertUnorderedList" }
  | { commande: "insertOrderedList"; style: "decimal" | "lower-alpha" | "upper-alpha" };

/** The list a marker typed at the start of a line opens, or null for any other text. */
export function listeDuMarqueur(avantLeCurseur: string): Liste | null {
  const marqueur = avantLeCurseur.replace(/^\s+/, "");
  if (marqueur.length < 1 || marqueur.length > 3) return null;
  if (marqueur === "-" || marqueur === "*" || marqueur === "•") return { commande: "insertUnorderedList" };
  if (/^\d{1,2}[.)]$/.test(marqueur)) return { commande: "insertOrderedList", style: "decimal" };
  if (/^[a-z][.)]$/.test(marqueur)) return { commande: "insertOrderedList", style: "lower-alpha" };
  if (/^[A-Z][.)]$/.test(marqueur)) return { commande: "insertOrderedList", style: "upper-alpha" };
  return null;
}

// ---- palettes ----

export interface Teinte {
  nom: string;
  valeur: string;
}

export const SURLIGNAGES: readonly Teinte[] = [
  { nom: "Jaune", valeur: "#FDE68A" },
  { nom: "Vert", valeur: "#BBF7D0" },
  { nom: "Bleu", valeur: "#BFDBFE" },
  { nom: "Rose", valeur: "#FBCFE8" },
  { nom: "Orange", valeur: "#FED7AA" },
  { nom: "Violet", valeur: "#DDD6FE" },
];

export const PALETTES: readonly { nom: string; couleurs: readonly Teinte[] }[] = [
  {
    nom: "Vives",
    couleurs: [
      { nom: "Rouge", valeur: "#dc2626" },
      { nom: "Orange", valeur: "#ea580c" },
      { nom: "Ambre", valeur: "#ca8a04" },
      { nom: "Citron", valeur: "#65a30d" },
      { nom: "Vert", valeur: "#16a34a" },
      { nom: "Émeraude", valeur: "#059669" },
      { nom: "Cyan", valeur: "#0891b2" },
      { nom: "Bleu", valeur: "#2563eb" },
      { nom: "Violet", valeur: "#7c3aed" },
      { nom: "Rose", valeur: "#db2777" },
    ],
  },
  {
    nom: "Sourdes",
    couleurs: [
      { nom: "Brique", valeur: "#b45454" },
      { nom: "Terre", valeur: "#a97155" },
      { nom: "Sable", valeur: "#a08a4b" },
      { nom: "Olive", valeur: "#7d8a4f" },
      { nom: "Sauge", valeur: "#5f9070" },
      { nom: "Lagune", valeur: "#4f8f8a" },
      { nom: "Ardoise", valeur: "#5b7f9e" },
      { nom: "Lavande", valeur: "#7b7bb0" },
      { nom: "Prune", valeur: "#95679b" },
      { nom: "Gris", valeur: "#78716c" },
    ],
  },
];

export const TAILLES: readonly { nom: string; pas: number; apercu: string }[] = [
  { nom: "Petit", pas: 2, apercu: "0.85em" },
  { nom: "Normal", pas: 3, apercu: "1em" },
  { nom: "Grand", pas: 5, apercu: "1.25em" },
  { nom: "Très grand", pas: 6, apercu: "1.5em" },
];

export const POLICES: readonly { nom: string; famille: string }[] = [
  { nom: "Arial", famille: "Arial, Helvetica, sans-serif" },
  { nom: "Verdana", famille: "Verdana, Geneva, sans-serif" },
  { nom: "Tahoma", famille: "Tahoma, Geneva, sans-serif" },
  { nom: "Trebuchet", famille: "Trebuchet MS, Helvetica, sans-serif" },
  { nom: "Georgia", famille: "Georgia, serif" },
  { nom: "Times New Roman", famille: "Times New Roman, Times, serif" },
  { nom: "Palatino", famille: "Palatino Linotype, Palatino, Book Antiqua, serif" },
  { nom: "Courier", famille: "Courier New, Courier, monospace" },
];

/** The palette name of a text colour, if it is one of the palettes'. */
export function nomDeCouleur(valeur: string): string | undefined {
  const v = valeur.toLowerCase();
  for (const p of PALETTES) for (const c of p.couleurs) if (c.valeur === v) return c.nom;
  return undefined;
}

// ---- recent colours ----

export const CLE_COULEURS_RECENTES = "tressin.studioCouleurs";
const RECENTES_MAX = 6;

/** The recent text colours, most recent first: palette values only, six at most; anything unreadable is left out. */
export function lireCouleursRecentes(): string[] {
  let lu: unknown;
  try {
    lu = JSON.parse(lireStockage(CLE_COULEURS_RECENTES) ?? "[]");
  } catch {
    return [];
  }
  if (!Array.isArray(lu)) return [];
  const vues: string[] = [];
  for (const v of lu) {
    if (typeof v !== "string" || nomDeCouleur(v) === undefined) continue;
    const c = v.toLowerCase();
    if (!vues.includes(c)) vues.push(c);
    if (vues.length === RECENTES_MAX) break;
  }
  return vues;
}

/** Puts a colour first in the recent list and stores it (a refused write is ignored); answers the new list. */
export function noterCouleurRecente(valeur: string): string[] {
  const c = valeur.toLowerCase();
  const liste = [c, ...lireCouleursRecentes().filter((v) => v !== c)].slice(0, RECENTES_MAX);
  ecrireStockage(CLE_COULEURS_RECENTES, JSON.stringify(liste));
  return liste;
}

// ---- clearing one property ----

/** Applied to the selection, then removed wherever it landed: the selection loses that one property. */
export const COULEUR_SENTINELLE = "#010203";
export const POLICE_SENTINELLE = "VeroluneSansPolice";

export type ProprieteEffacee = "couleurs" | "police";

const sansEspaces = (s: string) => s.replace(/\s+/g, "");

/**
 * Removes the sentinel from every element of the field: the colour sentinel
 * from the background and text colours, or the font sentinel from the font
 * family and face; spans and font elements left without any attribute are
 * unwrapped. A font element's face stays when a colour is cleared: the text
 * keeps every property but the one cleared.
 */
export function retirerSentinelle(racine: HTMLElement, propriete: ProprieteEffacee): void {
  const elements = [...racine.querySelectorAll<HTMLElement>("[style], font")];
  for (const el of elements) {
    let touche = false;
    if (propriete === "police") {
      const face = el.getAttribute("face") ?? "";
      if (el.style.fontFamily.includes(POLICE_SENTINELLE) || face.includes(POLICE_SENTINELLE)) {
        el.style.removeProperty("font-family");
        el.removeAttribute("face");
        touche = true;
      }
    } else {
      for (const css of ["background-color", "color"]) {
        if (sansEspaces(el.style.getPropertyValue(css)) === "rgb(1,2,3)") {
          el.style.removeProperty(css);
          touche = true;
        }
      }
    }
    if (!touche) continue;
    if (el.getAttribute("style")?.trim() === "") el.removeAttribute("style");
    const nom = el.tagName.toLowerCase();
    if ((nom === "span" || nom === "font") && el.attributes.length === 0) el.replaceWith(...el.childNodes);
  }
}
