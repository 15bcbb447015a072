// Stored QCM text (plain text with line breaks and formulas between dollar
// signs) turned into the HTML a session shows. The text is split at the
// formula delimiters before anything is escaped, so that a formula reaches
// the typesetter as it was typed ("p<0{,}05", not "p&lt;0{,}05"); a formula
// that cannot be typeset shows as its escaped source, never as markup.
import { renderMath } from "../renderMath";
import { nettoyerHtml } from "../decks/nettoyage";
import { formatDeQuestion } from "./notation";
import type { QuestionDeSerie } from "./series";
import type { QuestionDeSession } from "./session";

// The delimiters of the typesetter: $$…$$ before $…$.
const FORMULE = /\$\$([^$]+)\$\$|\$([^$]+)\$/g;

const echapper = (t: string) =>
  t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
const texteVisible = (t: string) => echapper(t).replace(/\r\n|\r|\n/g, "<br>");

export function texteEnHtml(texte: string): string {
  let html = "";
  let fin = 0;
  for (const m of texte.matchAll(FORMULE)) {
    html += texteVisible(texte.slice(fin, m.index));
    const rendu = renderMath(m[0]);
    html += rendu === m[0] ? texteVisible(m[0]) : rendu;
    fin = m.index + m[0].length;
  }
  return html + texteVisible(texte.slice(fin));
}

/** HTML of a question as the page may show it: archived papers can come from another device. */
export const htmlAffichable = nettoyerHtml;

/** A series question as a session shows it: its texts turned into HTML. */
export function questionEnSession(q: QuestionDeSerie): QuestionDeSession {
  return {
    cardIds: [],
    noteId: "",
    sourceQuestionId: q.id,
    format: formatDeQuestion(q.options, q.qrp),
    prompt: texteEnHtml(q.enonce),
    options: q.options.map((o) => ({ ...o, text: texteEnHtml(o.text) })),
    answerHtml: q.explication.trim() === "" ? "" : texteEnHtml(q.explication),
  };
}
