// A Word document shown in the chapter page: converted to HTML in the page,
// then cleaned, since its hyperlinks may carry any address (script ones
// included). Links are kept as text marks that the preview opens in the
// system's browser: none of them can take the app's own window elsewhere.
import { nettoyerHtml } from "../decks/nettoyage";

type Mammoth = typeof import("mammoth");

let chargement: Promise<Mammoth> | null = null;

// The browser build: it reads the document from its bytes, with no file access.
function mammoth(): Promise<Mammoth> {
  chargement ??= import("mammoth/mammoth.browser.js").then((m) => ((m as { default?: Mammoth }).default ?? m) as Mammoth);
  return chargement;
}

export const ATTRIBUT_LIEN = "data-lien";

/** Only these addresses are offered to the system's browser. */
export function lienOuvrable(adresse: string | null | undefined): boolean {
  return typeof adresse === "string" && /^(?:https?:|mailto:)/i.test(adresse.trim());
}

/** The cleaned HTML with each link's address moved out of `href`. */
export function nettoyerDocx(html: string): string {
  const propre = nettoyerHtml(html);
  if (typeof document === "undefined" || !/<a\b/i.test(propre)) return propre;
  const t = document.createElement("template");
  t.innerHTML = propre;
  for (const a of t.content.querySelectorAll("a")) {
    const href = a.getAttribute("href");
    a.removeAttribute("href");
    a.removeAttribute("target");
    if (lienOuvrable(href)) a.setAttribute(ATTRIBUT_LIEN, href!.trim());
  }
  return t.innerHTML;
}

/** The document's text as safe HTML; an empty text when nothing readable came out. */
export async function docxEnHtml(octets: ArrayBuffer): Promise<string> {
  const m = await mammoth();
  const r = await m.convertToHtml({ arrayBuffer: octets }, { externalFileAccess: false });
  return nettoyerDocx(r.value ?? "").trim();
}
