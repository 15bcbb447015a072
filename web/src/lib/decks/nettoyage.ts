// Note HTML comes from stored rows, imported decks and shared files: what the
// page shows of it must not be able to run anything. Scripts, event-handler
// attributes, script addresses, frames, embedded objects and whatever reaches
// past the card (style sheets, forms, base addresses) go; every other piece of
// markup (style attributes, classes, data attributes such as the image keys,
// lists, tables, formulas) stays as written.
import createDOMPurify, { type DOMPurify } from "dompurify";

// The addresses a note may carry: the usual web ones, relative ones, and the
// two this program makes for pictures (object addresses of the byte cache and
// the host's local-file addresses). Anything else with a scheme
// ("javascript:", "vbscript:", ...) is removed.
const ADRESSES_PERMISES =
  /^(?:(?:(?:f|ht)tps?|mailto|tel|blob|asset|cid):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

// Removed with their contents, whatever a later configuration allows. Style
// sheets, links, forms, meta and base elements would reach past the card:
// a sheet restyles the whole app, a base or meta changes how the page reads
// every address, a form sends what is typed elsewhere.
const BALISES_INTERDITES = [
  "script", "iframe", "frame", "frameset", "object", "embed", "applet",
  "style", "link", "form", "meta", "base",
];

// Addresses on this computer: the host's file addresses, the web view's own
// file route, object addresses and plain files. The program writes them
// itself for the vault's pictures when a card is drawn; an imported field
// holding one would show a file of this computer that the vault never chose.
const ADRESSE_LOCALE =
  /^(?:asset:|file:|verolune:|blob:|filesystem:|\/__asset\/|(?:https?:)?\/\/(?:127(?:\.\d+){3}|localhost|\[::1\])(?::\d+)?\/__asset\/)/i;
const ATTRIBUTS_ADRESSE = ["src", "href", "srcset", "xlink:href", "action", "formaction", "poster", "background", "data"];
const URL_CSS = /url\s*\(\s*['"]?([^'")]*)/gi;

export function adresseLocale(valeur: string): boolean {
  return ADRESSE_LOCALE.test(valeur.replace(/[\s\u0000-\u0020]+/g, ""));
}

let purificateur: DOMPurify | null | undefined;
// Set for the length of one import's cleaning (the cleaner runs synchronously).
let sansAdressesLocales = false;

function instance(): DOMPurify | null {
  if (purificateur !== undefined) return purificateur;
  const fenetre = typeof window === "undefined" ? undefined : window;
  const p = fenetre ? createDOMPurify(fenetre) : null;
  purificateur = p && p.isSupported ? p : null;
  purificateur?.addHook("uponSanitizeAttribute", (_noeud, donnees) => {
    if (!sansAdressesLocales) return;
    const nom = donnees.attrName.toLowerCase();
    const v = donnees.attrValue;
    const locale =
      nom === "style"
        ? [...v.matchAll(URL_CSS)].some((m) => adresseLocale(m[1]))
        : ATTRIBUTS_ADRESSE.includes(nom) && v.split(",").some((morceau) => adresseLocale(morceau));
    if (locale) donnees.keepAttr = false;
  });
  return purificateur;
}

// Markup that holds nothing to remove and that parsing then writing out again gives back as it is:
// text, the entities a serializer writes, line breaks, and a few formatting elements (a class at most)
// closed in order. Cards are mostly made of it (their gaps are classed spans), and each card shown
// would otherwise parse a document of its own.
const ELEMENTS_SIMPLES = new Set(["b", "i", "u", "em", "strong", "sub", "sup", "span", "div"]);
const JETON = /(?:[^<>&\r\0\u00a0\ud800-\udfff]|[\ud800-\udbff][\udc00-\udfff])+|&(?:amp|lt|gt|nbsp);|<br>|<([a-z]+)(?: class="[\w -]*")?>|<\/([a-z]+)>/y;

function dejaPropre(html: string): boolean {
  const ouverts: string[] = [];
  JETON.lastIndex = 0;
  while (JETON.lastIndex < html.length) {
    const m = JETON.exec(html);
    if (!m) return false;
    if (m[1] !== undefined) {
      if (!ELEMENTS_SIMPLES.has(m[1])) return false;
      ouverts.push(m[1]);
    } else if (m[2] !== undefined && ouverts.pop() !== m[2]) return false;
  }
  return ouverts.length === 0;
}

function enTexte(html: string): string {
  return html.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/**
 * The HTML of a note field (or any stored rich text) made safe to put in the
 * page. Without a document to parse it in, the text is shown as text rather
 * than passed through unchecked.
 */
export function nettoyerHtml(html: string | null | undefined): string {
  if (typeof html !== "string" || html === "") return "";
  // Plain text needs no parsing (most fields of a collection).
  if (!/[<&]/.test(html)) return html;
  const p = instance();
  if (!p) return enTexte(html);
  if (dejaPropre(html)) return html;
  return p.sanitize(html, {
    FORBID_TAGS: BALISES_INTERDITES,
    ALLOWED_URI_REGEXP: ADRESSES_PERMISES,
  });
}

/**
 * The HTML of a field that comes from a file (a deck, a package, a list, a
 * progression or QCM file), cleaned as it is stored: on top of what
 * `nettoyerHtml` removes, no address of this computer is kept, since the
 * vault's pictures are named by their keys and given an address only when
 * drawn.
 */
export function nettoyerHtmlImporte(html: string | null | undefined): string {
  if (typeof html !== "string" || html === "") return "";
  if (!/[<&]/.test(html)) return html;
  const p = instance();
  if (!p) return enTexte(html);
  if (dejaPropre(html)) return html;
  sansAdressesLocales = true;
  try {
    return nettoyerHtml(html);
  } finally {
    sansAdressesLocales = false;
  }
}

/**
 * A note's fields as read from a file, each text cleaned as imported HTML
 * (the context lines' HTML too); anything that is not an object of fields is
 * given back as it is, for the caller's own checks.
 */
export function nettoyerChampsImportes(fields: unknown): unknown {
  if (fields === null || typeof fields !== "object" || Array.isArray(fields)) return fields;
  const out: Record<string, unknown> = {};
  for (const [cle, valeur] of Object.entries(fields as Record<string, unknown>)) {
    out[cle] = typeof valeur === "string" ? nettoyerHtmlImporte(valeur) : valeur;
  }
  if (Array.isArray(out.context)) {
    out.context = out.context.map((ligne) =>
      ligne !== null && typeof ligne === "object" && typeof (ligne as { html?: unknown }).html === "string"
        ? { ...(ligne as object), html: nettoyerHtmlImporte((ligne as { html: string }).html) }
        : ligne,
    );
  }
  return out;
}
