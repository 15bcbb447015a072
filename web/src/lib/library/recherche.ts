// Page text, word snapping and search over a document: the folding that keeps
// positions, the occurrences of a pattern, the merge of selection rectangles
// line by line, and the indexing of a PDF's pages.

/** A rectangle in percent of the page box: left, top, width, height. */
export interface RectPage {
  x: number;
  y: number;
  l: number;
  h: number;
}

/** One search result: the page and the index of the occurrence on that page. */
export interface ResultatRecherche {
  page: number;
  rang: number;
}

/** Pages with fewer non-blank characters than this count as having no text. */
export const SEUIL_TEXTE_VIDE = 24;
/** Documents longer than this are indexed only on the user's go-ahead. */
export const PAGES_SANS_FEU_VERT = 120;

const ACCENTS = /[\u0300-\u036f]/g;
// French ligatures are typed as two letters: "coeur" must find "cœur".
const LIGATURES: Readonly<Record<string, string>> = { œ: "oe", Œ: "oe", æ: "ae", Æ: "ae" };

/** A folded text and, for each of its positions (and its end), the position it comes from. */
export interface TexteReplie {
  plie: string;
  origine: number[];
}

/**
 * Folds for matching: white space becomes spaces, the French ligatures two
 * letters, a character whose accent-free lower-case form has its own length
 * becomes that form, any other character stays as it is. `origine` maps
 * positions in the folded text back to the text.
 */
export function replierAvecOrigine(texte: string): TexteReplie {
  let plie = "";
  const origine: number[] = [];
  let i = 0;
  for (const c of texte) {
    let f: string;
    if (/\s/u.test(c)) f = " ".repeat(c.length);
    else if (LIGATURES[c]) f = LIGATURES[c];
    else {
      const d = c.normalize("NFD").replace(ACCENTS, "").toLowerCase();
      f = d.length === c.length ? d : c;
    }
    for (let k = 0; k < f.length; k++) origine.push(i + Math.min(k, c.length - 1));
    plie += f;
    i += c.length;
  }
  origine.push(i);
  return { plie, origine };
}

export function replierPourRecherche(texte: string): string {
  return replierAvecOrigine(texte).plie;
}

/** Start positions of the folded, trimmed pattern in the folded text, never overlapping. */
export function occurrences(texteReplie: string, motif: string): number[] {
  const m = replierPourRecherche(motif.trim());
  if (m === "") return [];
  const out: number[] = [];
  for (let i = texteReplie.indexOf(m); i >= 0; i = texteReplie.indexOf(m, i + m.length)) out.push(i);
  return out;
}

/** Letters, digits, combining marks, the apostrophes ' and ’ and the hyphen. */
export function estCaractereDeMot(c: string | undefined): boolean {
  return c !== undefined && c !== "" && /^[\p{L}\p{N}\p{M}'’-]$/u.test(c);
}

/** The count of characters other than white space. */
export const caracteresVisibles = (t: string) => t.replace(/\s+/g, "").length;

/** The text used for matching a page: its own, unless nearly empty and the OCR has some. */
export function textePourRecherche(indexe: string, ocr: string | undefined): string {
  return caracteresVisibles(indexe) < SEUIL_TEXTE_VIDE && ocr !== undefined ? ocr : indexe;
}

/** Every occurrence of the pattern, page after page. */
export function resultatsRecherche(textes: readonly string[], motif: string): ResultatRecherche[] {
  const out: ResultatRecherche[] = [];
  textes.forEach((t, i) => {
    occurrences(replierPourRecherche(t), motif).forEach((_, rang) => out.push({ page: i + 1, rang }));
  });
  return out;
}

/** The current result for a counter that may run past either end: it wraps. */
export function resultatCourant<T>(resultats: readonly T[], compteur: number): T | null {
  const n = resultats.length;
  return n === 0 ? null : resultats[((compteur % n) + n) % n];
}

/** Merges rectangles line by line: centres closer than half the larger height share a line; gaps up to 1.2 % join. */
export function fusionnerParLigne(rects: readonly RectPage[]): RectPage[] {
  const tries = [...rects].sort((a, b) => a.y - b.y || a.x - b.x);
  const lignes: RectPage[][] = [];
  for (const r of tries) {
    const centre = r.y + r.h / 2;
    const ligne = lignes.find((l) => Math.abs(l[0].y + l[0].h / 2 - centre) < Math.max(l[0].h, r.h) / 2);
    if (ligne) ligne.push(r);
    else lignes.push([r]);
  }
  const out: RectPage[] = [];
  for (const ligne of lignes) {
    ligne.sort((a, b) => a.x - b.x);
    let cur = { ...ligne[0] };
    for (const r of ligne.slice(1)) {
      if (r.x <= cur.x + cur.l + 1.2) {
        const droite = Math.max(cur.x + cur.l, r.x + r.l);
        const bas = Math.max(cur.y + cur.h, r.y + r.h);
        const haut = Math.min(cur.y, r.y);
        cur = { x: cur.x, y: haut, l: droite - cur.x, h: bas - haut };
      } else {
        out.push(cur);
        cur = { ...r };
      }
    }
    out.push(cur);
  }
  return out;
}

interface RectEcran {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Screen rectangles of a range as page rectangles: specks and tall figures dropped, then merged by line. */
export function rectsVersPage(rects: Iterable<RectEcran>, boite: RectEcran): RectPage[] {
  if (!(boite.width > 0) || !(boite.height > 0)) return [];
  const gardes: RectPage[] = [];
  for (const r of rects) {
    if (!(r.width > 0.5 && r.height > 0.5) || r.height > boite.height / 4) continue;
    gardes.push({
      x: ((r.left - boite.left) / boite.width) * 100,
      y: ((r.top - boite.top) / boite.height) * 100,
      l: (r.width / boite.width) * 100,
      h: (r.height / boite.height) * 100,
    });
  }
  return fusionnerParLigne(gardes);
}

/** What this code needs of a pdf.js document. */
export interface PdfTexte {
  numPages: number;
  getPage(n: number): Promise<{ getTextContent(): Promise<{ items: ReadonlyArray<object> }> }>;
}

/** The plain text of a page: its items' strings in order, a line feed after each item that ends a line. */
export async function texteDePage(pdf: PdfTexte, n: number): Promise<string> {
  const page = await pdf.getPage(n);
  const contenu = await page.getTextContent();
  let out = "";
  for (const item of contenu.items) {
    const it = item as { str?: unknown; hasEOL?: unknown };
    if (typeof it.str === "string") out += it.str;
    if (it.hasEOL === true) out += "\n";
  }
  return out;
}

/**
 * Reads the pages' texts one after the other, reporting after each page and
 * stopping between pages when `continuer` turns false (then answers null).
 */
export async function indexerDocument(
  pdf: PdfTexte,
  continuer: () => boolean,
  progression: (faites: number, total: number) => void,
): Promise<string[] | null> {
  const textes: string[] = [];
  for (let n = 1; n <= pdf.numPages; n++) {
    if (!continuer()) return null;
    textes.push(await texteDePage(pdf, n));
    progression(n, pdf.numPages);
  }
  return continuer() ? textes : null;
}
