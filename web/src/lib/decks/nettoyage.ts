// Note HTML comes from stored rows, imported decks and shared files: what the
// page shows of it must not be able to run anything. Scripts, event-handler
// attributes, script addresses, frames and embedded objects go; every other
// piece of markup (styles, classes, data attributes such as the image keys,
// lists, tables, formulas) stays as written.
import createDOMPurify, { type DOMPurify } from "dompurify";

// The addresses a note may carry: the usual web ones, relative ones, and the
// two this program makes for pictures (object addresses of the byte cache and
// the host's local-file addresses). Anything else with a scheme
// ("javascript:", "vbscript:", ...) is removed.
const ADRESSES_PERMISES =
  /^(?:(?:(?:f|ht)tps?|mailto|tel|blob|asset|cid):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

// Removed with their contents, whatever a later configuration allows.
const BALISES_INTERDITES = ["script", "iframe", "frame", "frameset", "object", "embed", "applet"];

let purificateur: DOMPurify | null | undefined;

function instance(): DOMPurify | null {
  if (purificateur !== undefined) return purificateur;
  const fenetre = typeof window === "undefined" ? undefined : window;
  const p = fenetre ? createDOMPurify(fenetre) : null;
  purificateur = p && p.isSupported ? p : null;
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
