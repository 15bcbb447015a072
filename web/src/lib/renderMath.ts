// Formulas written between dollar signs in card and note text, typeset with
// KaTeX. Imported text is not trusted: commands that could make links or
// load anything stay off, and a formula that fails never breaks the face.
// KaTeX's style sheet (and through it its fonts) comes with the page's own.
import katex from "katex";

// $$…$$ first (display), else $…$ (inline); the run between is never empty.
const FORMULE = /\$\$([^$]+)\$\$|\$([^$]+)\$/g;

// A formula typed in a rich field is stored as HTML: "a<b" arrives as
// "a&lt;b". One pass, so that "&amp;lt;" gives back "&lt;" as typed.
const ENTITES: Readonly<Record<string, string>> = { lt: "<", gt: ">", amp: "&", nbsp: " " };
const ENTITE = /&(lt|gt|amp|nbsp);/g;
const decoder = (source: string) => source.replace(ENTITE, (_e, nom: string) => ENTITES[nom]);

// A tag with attributes (quoted values may hold ">") or a comment: formulas
// are looked for only between them, so that a "$…$" in an attribute value
// stays as written and the markup around it stays whole. A bare tag such as
// "<b>" is left to the text: a formula typed as "$a<b>c$" reads as typed.
const BALISE = /<!--[\s\S]*?(?:-->|$)|<\/?[a-zA-Z][^\s>/]*[\s/](?:[^>"']|"[^"]*"|'[^']*')*>?/g;

export function renderMath(texte: string): string {
  if (!texte.includes("$")) return texte;
  if (!texte.includes("<")) return formulesDuTexte(texte);
  let sortie = "";
  let debut = 0;
  for (const m of texte.matchAll(BALISE)) {
    sortie += formulesDuTexte(texte.slice(debut, m.index)) + m[0];
    debut = m.index + m[0].length;
  }
  return sortie + formulesDuTexte(texte.slice(debut));
}

function formulesDuTexte(texte: string): string {
  if (!texte.includes("$")) return texte;
  return texte.replace(FORMULE, (tout: string, bloc: string | undefined, enLigne: string | undefined) => {
    try {
      return katex.renderToString(decoder(bloc ?? enLigne ?? ""), {
        displayMode: bloc !== undefined,
        throwOnError: false,
        trust: false,
      });
    } catch {
      return tout;
    }
  });
}
