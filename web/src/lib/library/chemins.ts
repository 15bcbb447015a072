// The naming rules of course files, with no store behind them, so that the
// device link and the library apply the same ones.

export const COURSES_DIR = "Cours";
/** The former name of "Cours": paths recorded by older versions still begin with it. */
export const ANCIENNE_RACINE = "Documents";
/** Subject folder of documents without a subject; a folder name, never translated. */
export const DOSSIER_SANS_MATIERE = "Sans matière";
export const SUFFIXE_PAQUET = " — notes et erreurs.zip";
export const PREFIXE_ANNOTE = "Annoté — ";
/** The older name of the annotated PDF, still recognised and moved along. */
export const SUFFIXE_ANNOTE_ANCIEN = " — annoté.pdf";

/** The fold under which two names count as the same: no accents, no case, no final "s". */
export function plierNom(nom: string): string {
  return nom
    .normalize("NFD")
    .replace(/\p{Diacritic}/gu, "")
    .toLowerCase()
    .replace(/\s+/g, " ")
    .trim()
    .replace(/s$/, "");
}

/** The folder part of a vault path ("" for a top-level name). */
export function dossierDe(rel: string): string {
  const i = rel.lastIndexOf("/");
  return i < 0 ? "" : rel.slice(0, i);
}

/** The last segment of a vault path. */
export function nomDe(rel: string): string {
  return rel.slice(rel.lastIndexOf("/") + 1);
}

/** A file name without its last extension; a leading dot is no extension. */
export function baseDe(nom: string): string {
  const i = nom.lastIndexOf(".");
  return i > 0 ? nom.slice(0, i) : nom;
}

/** The extension of a file name (letter case kept), or "" when it has none. */
export function extensionDe(nom: string): string {
  const i = nom.lastIndexOf(".");
  return i > 0 ? nom.slice(i + 1) : "";
}

/** Files the app writes beside a document (packages, annotated PDFs, anything under "_"). */
export function estFichierDeTravail(rel: string): boolean {
  const n = rel.normalize("NFC");
  const segments = n.split("/");
  const dernier = segments[segments.length - 1] ?? "";
  if (n.endsWith(SUFFIXE_PAQUET)) return true;
  if (dernier.startsWith(PREFIXE_ANNOTE) && dernier.toLowerCase().endsWith(".pdf")) return true;
  if (dernier.endsWith(SUFFIXE_ANNOTE_ANCIEN)) return true;
  return segments.some((s) => s.startsWith("_"));
}

/**
 * The companion files of a document file: its package, its annotated PDF and
 * the older name of that PDF, named after the base of the file's own name so
 * that two documents of one folder never share one.
 */
export function compagnonsDe(rel: string): string[] {
  const dossier = dossierDe(rel);
  const base = baseDe(nomDe(rel));
  const devant = dossier === "" ? "" : `${dossier}/`;
  return [`${devant}${PREFIXE_ANNOTE}${base}.pdf`, `${devant}${base}${SUFFIXE_PAQUET}`, `${devant}${base}${SUFFIXE_ANNOTE_ANCIEN}`];
}

/**
 * Whether a recorded path may be touched: a text, relative, without "..",
 * naming something inside "Cours". Synced meta can carry anything.
 */
export function cheminDeCours(rel: unknown): rel is string {
  if (typeof rel !== "string" || rel === "") return false;
  if (rel.startsWith("/") || rel.startsWith("\\") || /^[A-Za-z]:/.test(rel)) return false;
  const segments = rel.split(/[\\/]/);
  if (segments.some((s) => s === ".." || s === "." || s === "")) return false;
  return segments.length >= 2 && segments[0] === COURSES_DIR;
}
