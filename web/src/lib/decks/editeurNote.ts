// The rules of the note editor that need no screen: gaps typed and numbered
// on (text, caret), tags, the fields a form writes, the pinned fields and the
// duplicate answers that arrive late.
import { lireStockage } from "../stockage";
import { texteBrut } from "../texte";
import { dernierNumeroDeTrou, finDeTrou, trouAuCurseur, type NoteFields } from "./faces";

export type TypeEditeur = "cloze" | "basic" | "basic_reversed" | "basic_typein";
export const TYPES_EDITEUR: readonly TypeEditeur[] = ["cloze", "basic", "basic_reversed", "basic_typein"];

export type CleChamp = "text" | "front" | "back" | "extra";

export interface ChampDeForme {
  cle: CleChamp;
  libelle: string;
  placeholder: string;
}

/** The layout of each editor type: French texts, translated where they are shown. */
export function champsDuType(type: TypeEditeur): ChampDeForme[] {
  const extra: ChampDeForme = { cle: "extra", libelle: "Extra (verso)", placeholder: "Explication, source, mnémo…" };
  if (type === "cloze") {
    return [{ cle: "text", libelle: "Texte", placeholder: "Le nerf {{c1::vague}} innerve le {{c2::cœur}}." }, extra];
  }
  return [
    { cle: "front", libelle: "Recto", placeholder: "Question" },
    { cle: "back", libelle: "Verso", placeholder: "Réponse" },
    extra,
  ];
}

export const champPrincipal = (type: TypeEditeur): CleChamp => (type === "cloze" ? "text" : "front");

/** The stored note type a form of this editor type writes. */
export const typeEcrit = (type: TypeEditeur): string => (type === "basic_typein" ? "basic" : type);

/** The editor type of a stored note (formula notes and unknown types open in the basic layout). */
export function typeEditeurDeNote(type: string, fields: NoteFields): TypeEditeur {
  if (type === "cloze") return "cloze";
  if (type === "basic_reversed") return "basic_reversed";
  if (type === "basic" && fields.typein === true) return "basic_typein";
  return "basic";
}

// ---- gaps ----

export interface Edition {
  texte: string;
  curseur: number;
}

/** Wraps the selection [debut, fin) in a gap of the number; the caret ends inside, after the answer. */
export function insererTrou(texte: string, debut: number, fin: number, numero: number): Edition {
  const a = Math.min(debut, fin);
  const b = Math.max(debut, fin);
  const pose = `{{c${numero}::${texte.slice(a, b)}}}`;
  const nouveau = texte.slice(0, a) + pose + texte.slice(b);
  let curseur = a + pose.length;
  if (nouveau.slice(curseur - 2, curseur) === "}}") curseur -= 2;
  return { texte: nouveau, curseur };
}

/**
 * Steps the current number by `pas` (never below 1). When the caret lies in a
 * gap, that gap's opening takes the new number and the caret keeps its place
 * in the text after the opening.
 */
export function changerNumero(texte: string, curseur: number, numero: number, pas: number): Edition & { numero: number } {
  const n = Math.max(1, numero + pas);
  const trou = trouAuCurseur(texte, curseur);
  if (!trou) return { texte, curseur, numero: n };
  const ouverture = `{{c${n}::`;
  const nouveau = texte.slice(0, trou.debut) + ouverture + texte.slice(trou.fin);
  return { texte: nouveau, curseur: curseur + (trou.debut + ouverture.length - trou.fin), numero: n };
}

/** Where Tab puts the caret in a gap's answer: after its "}}"; null when Tab is not for the gap. */
export const sortieDeTrou = (texte: string, curseur: number): number | null => finDeTrou(texte, curseur);

/** A second press of the gap key within this many milliseconds steps the number instead of inserting. */
export const DOUBLE_PRESSION_MS = 450;

/**
 * The double-press rule: answers what a press at `maintenant` does after a
 * previous press at `precedente` (null when none); every press restarts the window.
 */
export function effetDePression(maintenant: number, precedente: number | null): "inserer" | "suivant" {
  return precedente !== null && maintenant - precedente < DOUBLE_PRESSION_MS ? "suivant" : "inserer";
}

/** The number after an add: 1, or the highest of the kept text when the text field is pinned. */
export function numeroApresAjout(textePinne: string | null): number {
  return textePinne === null ? 1 : Math.max(1, dernierNumeroDeTrou(textePinne));
}

// ---- tags ----

/** The tag that an input's text gives: trimmed, one trailing comma dropped; null when empty. */
export function lireTag(texte: string): string | null {
  let t = texte.trim();
  if (t.endsWith(",")) t = t.slice(0, -1).trim();
  return t === "" ? null : t;
}

export function ajouterTag(tags: readonly string[], texte: string): string[] {
  const t = lireTag(texte);
  if (t === null || tags.includes(t)) return [...tags];
  return [...tags, t];
}

// ---- pinned fields ----

export const CLE_PINS = "tressin.stickyFields";
const CLES: readonly CleChamp[] = ["text", "front", "back", "extra"];

export function lirePins(brut: string | null = lireStockage(CLE_PINS)): Set<CleChamp> {
  if (brut === null) return new Set();
  try {
    const lu: unknown = JSON.parse(brut);
    if (!Array.isArray(lu)) return new Set();
    return new Set(lu.filter((v): v is CleChamp => CLES.includes(v as CleChamp)));
  } catch {
    return new Set();
  }
}

export const CLE_DERNIER_TYPE = "tressin.lastNoteType";
export type TypeAjout = TypeEditeur | "image_occlusion";

export function lireDernierType(brut: string | null = lireStockage(CLE_DERNIER_TYPE)): TypeEditeur {
  return TYPES_EDITEUR.includes(brut as TypeEditeur) ? (brut as TypeEditeur) : "cloze";
}

// ---- what is written ----

export interface ContexteSaisi {
  label: string;
  html: string;
}

export interface FormeSaisie {
  type: TypeEditeur;
  champs: Partial<Record<CleChamp, string>>;
  tags: readonly string[];
  contexte: readonly ContexteSaisi[];
  sourceNoteId?: string | null;
}

/**
 * A field's HTML that shows nothing: no text and no picture, list, quote or
 * table. An emptied editable field keeps a "<br>" (or an empty block) that
 * would otherwise be stored as a field.
 */
export function htmlVide(html: string): boolean {
  return texteBrut(html) === "" && !/<(?:img|ul|ol|blockquote|table)\b/i.test(html);
}

/** The fields a form writes: non-empty layout fields, the type-in flag, tags, context entries, the source note. */
export function champsEcrits(f: FormeSaisie): NoteFields {
  const out: NoteFields = {};
  for (const { cle } of champsDuType(f.type)) {
    const html = f.champs[cle] ?? "";
    if (!htmlVide(html)) out[cle] = html;
  }
  if (f.type === "basic_typein") out.typein = true;
  if (f.tags.length > 0) out.tags = [...f.tags];
  const contexte = f.contexte
    .map((c) => ({ label: c.label.trim(), html: c.html }))
    .filter((c) => c.label !== "" || !htmlVide(c.html));
  if (contexte.length > 0) out.context = contexte;
  if (f.sourceNoteId) out.sourceNoteId = f.sourceNoteId;
  return out;
}

const CLES_GEREES = ["text", "front", "back", "extra", "typein", "tags", "context", "sourceNoteId"];

/** An edit replaces the keys the form manages (an emptied one is removed) and keeps every other stored key. */
export function champsApresEdition(stockes: NoteFields, ecrits: NoteFields): NoteFields {
  const out: NoteFields = {};
  for (const [k, v] of Object.entries(stockes)) if (!CLES_GEREES.includes(k)) out[k] = v;
  return { ...out, ...ecrits };
}

/** Why a form cannot be saved, or null: the main field needs text or a picture. */
export function refusDeSaisie(type: TypeEditeur, htmlPrincipal: string): string | null {
  if (texteBrut(htmlPrincipal) !== "" || /<img\b/i.test(htmlPrincipal)) return null;
  return type === "cloze" ? "Écris le texte à trouer avant d'ajouter la carte." : "Écris le recto avant d'ajouter la carte.";
}

/** A duplicate answer counts only while the main field still holds the text that was checked. */
export function reponseAJour(verifie: string, actuel: string): boolean {
  return actuel.trim() === verifie.trim();
}
