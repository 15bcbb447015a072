// What each note type shows on the two sides of its cards, the cloze-gap
// helpers of the note editor and the labels and colours of card types. Pure
// computation over a note's type and fields: every screen that draws a card
// (review, self-tests, browser, editor, workshop) goes through here.
import { traduire } from "../i18n";
import { CARD_TYPE_COLORS, CARD_TYPE_LABELS, cardTemplateIndices } from "../localdb/catalogue";

export { CARD_TYPE_COLORS, CARD_TYPE_LABELS };

export type NoteFields = Record<string, unknown>;

export interface CardFaces {
  recto: string;
  verso: string;
}

export interface NoteCard extends CardFaces {
  index: number;
  titre: string;
}

/** The fields object of a note, or an empty one when the stored value is not an object. */
export function champsDe(fields: unknown): NoteFields {
  return fields !== null && typeof fields === "object" && !Array.isArray(fields) ? (fields as NoteFields) : {};
}

function texte(f: NoteFields, cle: string): string {
  const v = f[cle];
  return typeof v === "string" ? v : "";
}

// ---- cloze gaps ----

// "{{c", a number, "::", the answer, optionally "::" and a hint, then "}}".
// Answer and hint are as short as possible, and a gap never runs over a line
// break ("." does not match one).
const TROU = /\{\{c(\d+)::(.*?)(?:::(.*?))?\}\}/g;
// An opening alone, closed or not: what the card list counts.
const OUVERTURE = /\{\{c(\d+)::/g;
const OUVERTURE_ICI = /^\{\{c(\d+)::/;

interface Trou {
  debut: number;
  fin: number;
  numero: number;
  reponse: string;
  indice: string;
}

function trousDe(text: string): Trou[] {
  const trous: Trou[] = [];
  for (const m of text.matchAll(TROU)) {
    trous.push({
      debut: m.index,
      fin: m.index + m[0].length,
      numero: Number(m[1]),
      reponse: m[2],
      indice: m[3] ?? "",
    });
  }
  return trous;
}

function remplacerTrous(text: string, trous: Trou[], par: (t: Trou) => string): string {
  let sortie = "";
  let pos = 0;
  for (const t of trous) {
    sortie += text.slice(pos, t.debut) + par(t);
    pos = t.fin;
  }
  return sortie + text.slice(pos);
}

function numerosDe(trous: Trou[]): number[] {
  return [...new Set(trous.map((t) => t.numero))].sort((a, b) => a - b);
}

/** The distinct numbers of the complete gaps of a text, ascending. */
export function numerosDeTrous(text: string): number[] {
  return numerosDe(trousDe(text));
}

/** Both sides of cloze card `index`: the tested gaps blank on the question side, shown on the answer side. */
export function facesDeTrous(text: string, index: number): CardFaces {
  const trous = trousDe(text);
  if (trous.length === 0) return { recto: text, verso: text };
  const numeros = numerosDe(trous);
  const teste = numeros[index] ?? numeros[0];
  const recto = remplacerTrous(text, trous, (t) => {
    const classe = t.numero === teste ? "cloze-blank active" : "cloze-blank sibling";
    return `<span class="${classe}">${t.indice !== "" ? t.indice : "…"}</span>`;
  });
  const verso = remplacerTrous(text, trous, (t) =>
    t.numero === teste ? `<span class="cloze-answer">${t.reponse}</span>` : t.reponse,
  );
  return { recto, verso };
}

/** The text with every gap replaced by its answer. */
export function texteSansTrous(text: string): string {
  return remplacerTrous(text, trousDe(text), (t) => t.reponse);
}

/** The highest number among the gap openings, closed or not; 0 without any. */
export function dernierNumeroDeTrou(text: string): number {
  let max = 0;
  for (const m of text.matchAll(OUVERTURE)) max = Math.max(max, Number(m[1]));
  return max;
}

export interface TrouAuCurseur {
  debut: number;
  fin: number;
  numero: number;
}

/** The opening of the gap whose answer holds the caret, or null. */
export function trouAuCurseur(text: string, position: number): TrouAuCurseur | null {
  if (position < 0) return null;
  const debut = text.lastIndexOf("{{c", position);
  if (debut < 0) return null;
  const m = OUVERTURE_ICI.exec(text.slice(debut));
  if (!m) return null;
  const fin = debut + m[0].length;
  if (position < fin || text.slice(fin, position).includes("}}")) return null;
  return { debut, fin, numero: Number(m[1]) };
}

/** The position just after the closing braces of the gap at the caret, or null. */
export function finDeTrou(text: string, position: number): number | null {
  if (!trouAuCurseur(text, position)) return null;
  const fermeture = text.indexOf("}}", position);
  if (fermeture < 0 || text.slice(position, fermeture).includes("{{")) return null;
  return fermeture + 2;
}

// ---- faces of every note type ----

/** The two faces of one card of a note. */
export function facesDeCarte(type: string, fields: unknown, index: number): CardFaces {
  const f = champsDe(fields);
  switch (type) {
    case "basic_reversed":
      return index === 1
        ? { recto: texte(f, "back"), verso: texte(f, "front") }
        : { recto: texte(f, "front"), verso: texte(f, "back") };
    case "cloze":
      return facesDeTrous(texte(f, "text"), index);
    case "latex": {
      // Only an absent side falls back on the formula source: an emptied one stays empty.
      const source = texte(f, "latex");
      return {
        recto: typeof f.front === "string" ? f.front : source,
        verso: typeof f.back === "string" ? f.back : source,
      };
    }
    case "image_occlusion":
      // Drawn by the occlusion view over its picture.
      return { recto: "", verso: "" };
    default:
      return { recto: texte(f, "front"), verso: texte(f, "back") };
  }
}

function titreDeCarte(type: string, index: number, numeros: number[]): string {
  if (type === "cloze") return traduire("Trou {n}", { n: numeros[index] ?? index + 1 });
  if (type === "basic_reversed") return index === 1 ? traduire("Verso → recto") : traduire("Recto → verso");
  return traduire("La carte");
}

/** Every card of a note, in the store's order of template indices, with its title and faces. */
export function cartesDeLaNote(type: string, fields: unknown): NoteCard[] {
  const f = champsDe(fields);
  const numeros = type === "cloze" ? numerosDeTrous(texte(f, "text")) : [];
  return cardTemplateIndices(type, f).map((index) => ({
    index,
    titre: titreDeCarte(type, index, numeros),
    ...facesDeCarte(type, f, index),
  }));
}

// ---- card type labels and colours ----

/** The key of a note's card type: a type-in basic note is a kind of its own. */
export function cardTypeKey(type: string, fields: unknown): string {
  return type === "basic" && champsDe(fields).typein === true ? "basic_typein" : type;
}

/** The label of a card type key; "Carte" for one outside the table. */
export function libelleDeType(cle: string): string {
  return Object.hasOwn(CARD_TYPE_LABELS, cle) ? CARD_TYPE_LABELS[cle] : traduire("Carte");
}

/** The colour of a card type key; that of basic cards for one outside the table. */
export function couleurDeType(cle: string): string {
  return Object.hasOwn(CARD_TYPE_COLORS, cle) ? CARD_TYPE_COLORS[cle] : CARD_TYPE_COLORS.basic;
}
