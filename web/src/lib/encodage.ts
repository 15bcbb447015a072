// The text of a file whose encoding nobody told: what spreadsheets and text
// editors write when they save a list.

// Windows-1252's bytes 0x80 to 0x9F, which Latin-1 leaves as control
// characters; the five it leaves undefined stay as they are. Some decoders
// (Node's before version 23) give Latin-1 for this encoding: mapping these
// code points afterwards gives the same text everywhere.
const CP1252_80_9F = "€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ";

/**
 * UTF-16 when the file opens with its byte-order mark (either order); else
 * UTF-8 when every byte sequence is valid UTF-8; else Windows-1252, what a
 * French spreadsheet writes by default. Windows-1252 decodes any bytes, so a
 * file always gives a text; a leading UTF-8 or UTF-16 mark is dropped.
 */
export function decoderTexte(octets: Uint8Array): string {
  if (octets.length >= 2 && octets[0] === 0xff && octets[1] === 0xfe) return new TextDecoder("utf-16le").decode(octets);
  if (octets.length >= 2 && octets[0] === 0xfe && octets[1] === 0xff) return new TextDecoder("utf-16be").decode(octets);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(octets);
  } catch {
    return new TextDecoder("windows-1252")
      .decode(octets)
      .replace(/[\u0080-\u009f]/g, (c) => CP1252_80_9F[c.charCodeAt(0) - 0x80]);
  }
}

// Control characters other than tab, line feed, form feed and carriage return.
const CONTROLE = /[\u0000-\u0008\u000b\u000e-\u001f\u007f]/g;

/**
 * Whether a decoded text is really the content of a binary file: a NUL
 * anywhere (no text editor writes one), or more than one character in ten a
 * control character. Any bytes decode to some text, so an archive or a
 * picture chosen by mistake must be told apart after decoding.
 */
export function pasDuTexte(texte: string): boolean {
  if (texte.includes("\u0000")) return true;
  const controles = texte.match(CONTROLE)?.length ?? 0;
  return controles > 0 && controles * 10 > texte.length;
}
