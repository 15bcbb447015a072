// Course documents keep their bytes as ordinary files of the vault, under
// "Cours", laid out like the course tree. The synced meta entry "docFiles"
// maps a document id to its file's vault path; "docFingerprints" (this
// device only) keeps the size and time last seen of each file.
import { safeName, vaultExists, vaultList, vaultRemove, vaultWrite } from "../bridge";
import { estVivant, localDB, nouvelId, writeRow } from "../localdb";
import { texte, vivant } from "../localdb/lecture";

export const COURSES_DIR = "Cours";
/** The former name of "Cours": paths recorded by older versions still begin with it. */
export const ANCIENNE_RACINE = "Documents";
/** Subject folder of documents without a subject; a folder name, never translated. */
export const DOSSIER_SANS_MATIERE = "Sans matière";
export const CLE_DOC_FILES = "docFiles";
export const CLE_EMPREINTES = "docFingerprints";

export interface EmpreinteFichier {
  size: number;
  modified: number;
}

/** What an import needs of a file: the page's File objects have it. */
export interface FichierAImporter {
  name: string;
  type?: string;
  size?: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface OptionsImport {
  subjectId?: string | null;
  chapterId?: string | null;
  groupId?: string | null;
  titre?: string | null;
}

const MIME_PAR_EXTENSION: Readonly<Record<string, string>> = {
  pdf: "application/pdf",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  doc: "application/msword",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  avif: "image/avif",
  heic: "image/heic",
  txt: "text/plain",
  md: "text/markdown",
  csv: "text/csv",
  rtf: "text/rtf",
};

export function mimeFromName(name: string): string {
  const i = name.lastIndexOf(".");
  const ext = i < 0 ? "" : name.slice(i + 1).toLowerCase();
  return MIME_PAR_EXTENSION[ext] ?? "application/octet-stream";
}

export function kindFromMime(mime: string): string {
  if (mime === "application/pdf") return "pdf";
  if (mime.includes("wordprocessingml") || mime === "application/msword") return "docx";
  if (mime.startsWith("image/")) return "image";
  if (mime.startsWith("text/")) return "text";
  return "other";
}

const vide = (v: unknown) => v === null || v === undefined || v === "";

/** The folder of a subject or chapter inside "Cours" (without the "Cours/" prefix). */
export function destFolder(subjectId: string | null | undefined, chapterId: string | null | undefined): string {
  const chapitre = vivant("chapters", chapterId);
  const matiere = vivant("subjects", !vide(subjectId) ? subjectId : chapitre?.subject_id);
  if (!matiere) return DOSSIER_SANS_MATIERE;
  const segments = [safeName(vide(matiere.name) ? DOSSIER_SANS_MATIERE : String(matiere.name))];
  const semestre = vivant("semesters", matiere.semester_id);
  if (semestre) {
    segments.unshift(safeName(texte(semestre.label)));
    const annee = vivant("academic_years", semestre.year_id);
    if (annee) segments.unshift(safeName(texte(annee.label)));
  }
  if (chapitre) segments.push(safeName(texte(chapitre.name)));
  return segments.join("/");
}

// ---- the two meta maps ----

function commeCarte(v: unknown): Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v) ? { ...(v as Record<string, unknown>) } : {};
}

/** A recorded path as it reads today: NFC, and "Documents/" become "Cours/". */
function cheminActuel(rel: string): string {
  const n = rel.normalize("NFC");
  return n.startsWith(`${ANCIENNE_RACINE}/`) ? `${COURSES_DIR}/${n.slice(ANCIENNE_RACINE.length + 1)}` : n;
}

async function lireDocFiles(): Promise<Record<string, string>> {
  const carte = commeCarte(await localDB.getMeta(CLE_DOC_FILES));
  const out: Record<string, string> = {};
  for (const [id, rel] of Object.entries(carte)) if (typeof rel === "string" && rel !== "") out[id] = cheminActuel(rel);
  return out;
}

// Each change reads the entry afresh and writes it whole, one change after
// another, so that entries written meanwhile by another window are kept.
let fileMeta: Promise<unknown> = Promise.resolve();

function changerCarte(cle: string, change: (carte: Record<string, unknown>) => boolean): Promise<void> {
  const p = fileMeta.then(async () => {
    const carte = commeCarte(await localDB.getMeta(cle));
    if (change(carte)) await localDB.setMeta(cle, carte);
  });
  fileMeta = p.catch(() => undefined);
  return p;
}

/** The vault path of the document's file, or nothing. */
export async function relForDoc(documentId: string): Promise<string | undefined> {
  return (await lireDocFiles())[String(documentId)];
}

/** Removes the document's file (a failure is ignored) and its entries of both maps. */
/** Whether the vault path names a file (not a folder) in its parent's listing. */
async function estUnFichier(rel: string): Promise<boolean> {
  const morceaux = rel.split(/[\\/]+/).filter((m) => m !== "" && m !== ".");
  const nom = morceaux.pop();
  if (!nom) return false;
  const entrees = await vaultList(morceaux.join("/"));
  return entrees.some((e) => e.name === nom && !e.isDir);
}

export async function forgetDocumentFile(documentId: string): Promise<void> {
  const id = String(documentId);
  const rel = await relForDoc(id);
  if (rel !== undefined) {
    try {
      // The host removes a folder with everything below it: a damaged entry
      // naming a folder (say "Cours") must never take the course tree along.
      if (await estUnFichier(rel)) await vaultRemove(rel);
    } catch {
      // already gone, or out of reach: the entry goes all the same
    }
    await changerCarte(CLE_DOC_FILES, (c) => delete c[id]);
  }
  await changerCarte(CLE_EMPREINTES, (c) => Object.hasOwn(c, id) && delete c[id]);
}

// ---- import ----

function extensionDImport(nom: string, mime: string): string {
  const i = nom.lastIndexOf(".");
  const ext = i < 0 ? "" : nom.slice(i + 1);
  if (ext !== "" && ext.length <= 5) return ext.toLowerCase();
  if (mime === "application/pdf") return "pdf";
  if (mime.startsWith("image/")) return mime.slice("image/".length) || "img";
  return "bin";
}

const ESSAIS_NOM_LIBRE = 499;

/** The first free name among base.ext, base-2.ext … base-499.ext, else one made from the time. */
async function cheminLibre(dossier: string, base: string, ext: string): Promise<string> {
  for (let n = 1; n <= ESSAIS_NOM_LIBRE; n++) {
    const rel = `${dossier}/${n === 1 ? base : `${base}-${n}`}.${ext}`;
    if (!(await vaultExists(rel))) return rel;
  }
  return `${dossier}/${base}-${Date.now()}.${ext}`;
}

function positionSuivante(chapterId: string | null, subjectId: string | null): number {
  let haut = 0;
  for (const d of localDB.getAllSync("documents")) {
    if (!estVivant(d)) continue;
    const memeParent =
      chapterId !== null
        ? texte(d.chapter_id) === chapterId
        : vide(d.chapter_id) && (subjectId === null ? vide(d.subject_id) : texte(d.subject_id) === subjectId);
    if (memeParent && typeof d.position === "number" && d.position > haut) haut = d.position;
  }
  return haut + 1;
}

/** Writes the file into the course folders and records it as a new document; answers its id. */
export async function importDocument(fichier: FichierAImporter, options: OptionsImport = {}): Promise<string> {
  const id = nouvelId();
  const mime = fichier.type || mimeFromName(fichier.name);
  const kind = kindFromMime(mime);
  const chapterId = vide(options.chapterId) ? null : String(options.chapterId);
  const subjectId = !vide(options.subjectId)
    ? String(options.subjectId)
    : chapterId !== null && !vide(localDB.getSync("chapters", chapterId)?.subject_id)
      ? String(localDB.getSync("chapters", chapterId)!.subject_id)
      : null;

  const point = fichier.name.lastIndexOf(".");
  const titre =
    (options.titre ?? "").trim() || (point > 0 ? fichier.name.slice(0, point) : "") || fichier.name;
  const base = safeName(titre);
  const dossier = `${COURSES_DIR}/${destFolder(subjectId, chapterId)}/${base}`;
  const rel = await cheminLibre(dossier, base, extensionDImport(fichier.name, mime));

  const octets = new Uint8Array(await fichier.arrayBuffer());
  const taille = typeof fichier.size === "number" ? fichier.size : octets.byteLength;
  await vaultWrite(rel, octets);
  await changerCarte(CLE_DOC_FILES, (c) => {
    c[id] = rel.normalize("NFC");
    return true;
  });

  await writeRow("documents", id, {
    chapter_id: chapterId,
    subject_id: subjectId,
    group_id: vide(options.groupId) ? null : String(options.groupId),
    title: titre,
    kind,
    mime,
    r2_key: null,
    size_bytes: taille,
    original_filename: fichier.name,
    page_count: null,
    ocr: kind === "image" ? "pending" : "none",
    position: positionSuivante(chapterId, subjectId),
    course_date: null,
    imported_at: new Date().toISOString(),
  });
  await changerCarte(CLE_EMPREINTES, (c) => {
    c[id] = { size: taille, modified: 0 } satisfies EmpreinteFichier;
    return true;
  });
  return id;
}
