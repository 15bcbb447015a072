// Cutting shown HTML to a length of visible text. A paper keeps prompts and
// options as they were shown, typeset formulas included; a typeset formula
// is thousands of characters of markup for a few characters of source, so
// the limits count what the student reads, never the markup: cuts fall
// inside text only, a formula is kept whole or left out whole, and every
// element left open by the cut is closed again.

const VIDES = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"]);

// One tag, comment or declaration; attribute values may hold ">".
const BALISE = /<!--[\s\S]*?-->|<![^>]*>|<\/?[A-Za-z][^\s/>]*(?:[^>"']|"[^"]*"|'[^']*')*>/y;
// One visible character of text: an entity or one code point.
const CARACTERE = /&(?:#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);|[\s\S]/uy;

const nomDe = (balise: string) => /^<\/?([A-Za-z][^\s/>]*)/.exec(balise)?.[1].toLowerCase() ?? "";
const estFormule = (balise: string) => /\sclass\s*=\s*(["'])(?:[^"']*\s)?katex(?:-display)?(?:\s[^"']*)?\1/.test(balise);

/** Visible length of a text with entities counted as one character. */
function longueurTexte(t: string): number {
  let n = 0;
  CARACTERE.lastIndex = 0;
  while (CARACTERE.lastIndex < t.length && CARACTERE.exec(t)) n++;
  return n;
}

/** Where the element opened at `debut` ends (just past its closing tag), and its visible length. */
function elementEntier(html: string, debut: number, ouverture: string): { fin: number; longueur: number } {
  const nom = nomDe(ouverture);
  let profondeur = 1;
  let i = debut + ouverture.length;
  let source: string | null = null;
  let visible = 0;
  let dansSource = false;
  while (i < html.length && profondeur > 0) {
    if (html[i] === "<") {
      BALISE.lastIndex = i;
      const m = BALISE.exec(html);
      if (m) {
        const b = m[0];
        const n = nomDe(b);
        if (n === nom && !b.endsWith("/>")) profondeur += b.startsWith("</") ? -1 : 1;
        if (n === "annotation") {
          dansSource = !b.startsWith("</");
          if (dansSource) source = "";
        }
        i += b.length;
        continue;
      }
    }
    const suivant = html.indexOf("<", i + 1);
    const t = html.slice(i, suivant < 0 ? html.length : suivant);
    if (dansSource) source = (source ?? "") + t;
    else visible += longueurTexte(t);
    i += t.length;
  }
  // A typeset formula repeats its content for screen readers; what the
  // student typed is its source, when the markup keeps it.
  return { fin: i, longueur: source !== null ? longueurTexte(source) : visible };
}

/** The HTML cut to `max` characters of visible text, well formed. */
export function couperHtml(html: string, max: number): string {
  if (html.length <= max) return html;
  const ouverts: string[] = [];
  let sortie = "";
  let reste = max;
  let i = 0;
  let coupe = false;
  while (i < html.length && !coupe) {
    if (html[i] === "<") {
      BALISE.lastIndex = i;
      const m = BALISE.exec(html);
      if (m) {
        const b = m[0];
        const nom = nomDe(b);
        if (b.startsWith("<!")) {
          i += b.length;
          continue;
        }
        if (b.startsWith("</")) {
          const k = ouverts.lastIndexOf(nom);
          if (k >= 0) {
            for (let j = ouverts.length - 1; j >= k; j--) sortie += `</${ouverts[j]}>`;
            ouverts.length = k;
          }
          i += b.length;
          continue;
        }
        if (VIDES.has(nom) || b.endsWith("/>")) {
          sortie += b;
          i += b.length;
          continue;
        }
        if (estFormule(b)) {
          const { fin, longueur } = elementEntier(html, i, b);
          if (longueur > reste) {
            coupe = true;
            break;
          }
          sortie += html.slice(i, fin);
          reste -= longueur;
          i = fin;
          continue;
        }
        ouverts.push(nom);
        sortie += b;
        i += b.length;
        continue;
      }
    }
    // Text up to the next tag, one visible character at a time.
    const suivant = html.indexOf("<", i + 1);
    const fin = suivant < 0 ? html.length : suivant;
    CARACTERE.lastIndex = i;
    while (CARACTERE.lastIndex < fin) {
      if (reste === 0) {
        coupe = true;
        break;
      }
      const m = CARACTERE.exec(html)!;
      sortie += m[0];
      reste--;
    }
    i = fin;
  }
  if (!coupe) return html;
  for (let j = ouverts.length - 1; j >= 0; j--) sortie += `</${ouverts[j]}>`;
  return sortie;
}
