// Plain text of a rich text: for titles, previews and searches.

/** Every tag becomes a space, the common entities are decoded, white space is collapsed. */
export function texteBrut(html: string): string {
  return html
    .replace(/<[^>]*>/g, " ")
    .replace(/&nbsp;/g, " ")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&amp;/g, "&")
    .replace(/\s+/g, " ")
    .trim();
}

/**
 * The first `max` code points of a text: a cut never leaves half of a
 * surrogate pair, which the host and the store would refuse or mangle.
 */
export function couperPoints(s: string, max: number): string {
  if (s.length <= max) return s;
  let fin = 0;
  let n = 0;
  while (fin < s.length && n < max) {
    const c = s.charCodeAt(fin);
    const d = s.charCodeAt(fin + 1);
    fin += c >= 0xd800 && c <= 0xdbff && d >= 0xdc00 && d <= 0xdfff ? 2 : 1;
    n++;
  }
  return s.slice(0, fin);
}
