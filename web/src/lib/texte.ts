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
