// The <img> elements of a note's HTML, read and rewritten as text: a field
// is rewritten without being parsed, so that every other byte of it stays as
// the student wrote it.

/** One <img> element, its quoted attributes read whole (a ">" inside quotes does not end it). */
export const BALISE_IMG = /<img\b(?:"[^"]*"|'[^']*'|[^'">])*>/gi;
const A_UNE_CLE = /\sdata-mkey\s*=/i;
const ATTR_MKEY = /\s+data-mkey\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/i;
const PREMIER_SRC = /\ssrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/i;
const TOUS_LES_SRC = /\s+src\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'>]+)/gi;

/**
 * Addresses of files of this device: the host's local-file scheme, plain
 * files, our own scheme, paths of the page's own server, and the test
 * server's file route on the loopback address. They mean nothing elsewhere.
 */
export const SOURCE_LOCALE = /^(?:asset:|file:|verolune:|\/|https?:\/\/(?:127\.0\.0\.1|localhost)(?::\d+)?\/__asset\/)/i;

export const decoderAttribut = (v: string) =>
  v.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
export const echapperAttribut = (v: string) => v.replace(/&/g, "&amp;").replace(/"/g, "&quot;");

/** Each <img> element of the HTML passed through `f`; an HTML without one comes back as it is. */
export function remplacerImages(html: string, f: (balise: string) => string): string {
  return /<img/i.test(html) ? html.replace(BALISE_IMG, f) : html;
}

/** Whether the element carries a picture key at all. */
export function aUneCle(balise: string): boolean {
  return A_UNE_CLE.test(balise);
}

/** The element's picture key, its entities decoded; null without one. */
export function cleDeBalise(balise: string): string | null {
  const m = ATTR_MKEY.exec(balise);
  return m ? decoderAttribut(m[1] ?? m[2] ?? m[3] ?? "") : null;
}

/** The element's first address as written (entities not decoded); null without one. */
export function srcDeBalise(balise: string): string | null {
  const m = PREMIER_SRC.exec(balise);
  return m ? (m[1] ?? m[2] ?? m[3] ?? "") : null;
}

/** Whether the element's first address is a file of this device. */
export function srcLocale(balise: string): boolean {
  const src = srcDeBalise(balise);
  return src !== null && SOURCE_LOCALE.test(decoderAttribut(src).trim());
}

/** The element without any address. */
export function sansSrc(balise: string): string {
  return balise.replace(TOUS_LES_SRC, "");
}

/** The element with its key replaced by the address given, any former address dropped. */
export function cleVersSrc(balise: string, src: string): string {
  return sansSrc(balise).replace(ATTR_MKEY, ` src="${echapperAttribut(src)}"`);
}
