// Course documents keep their bytes as ordinary files of the vault, under
// "Cours", laid out like the course tree. The synced meta entry "docFiles"
// maps a document id to its file's vault path; "docFingerprints" (this
// device only) keeps the size and time last seen of each file. The files
// follow the tree: a background pass moves them, with their companions,
// whenever a title or a folder name changes.
import {
  attendreICloud,
  hostGlobal,
  openPath,
  openUrl,
  safeName,
  vaultExists,
  vaultList,
  vaultMkdir,
  vaultMove,
  vaultPath,
  vaultRemove,
  vaultScan,
  vaultWrite,
  type ScanEntry,
} from "../bridge";
import { cachedUrl, hasBlob } from "../blobs";
import { traduire } from "../i18n";
import { CHANGE_EVENT, ecouterMetaDistante, estVivant, localDB, nouvelId, writeRow } from "../localdb";
import { texte, vivant, vivants } from "../localdb/lecture";
import { docsVenusDAilleurs, iCloudActif } from "../sync/icloud";
import { oublierVignette } from "./pdf";
import {
  ANCIENNE_RACINE,
  COURSES_DIR,
  DOSSIER_SANS_MATIERE,
  baseDe,
  cheminDeCours,
  compagnonsDe,
  dossierDe,
  estFichierDeTravail,
  extensionDe,
  nomDe,
  plierNom,
} from "./chemins";
import { EXTENSIONS_COURS, typeParExtension } from "../typesParExtension";

export * from "./chemins";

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

export function mimeFromName(name: string): string {
  return typeParExtension(name, EXTENSIONS_COURS);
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

/** Every folder the course tree calls for: each live subject's, and each chapter's of a live subject. */
export function dossiersDeLArborescence(): Set<string> {
  const out = new Set<string>();
  for (const s of vivants("subjects")) out.add(`${COURSES_DIR}/${destFolder(String(s.id), null)}`);
  for (const c of vivants("chapters")) {
    if (vivant("subjects", c.subject_id)) out.add(`${COURSES_DIR}/${destFolder(null, String(c.id))}`);
  }
  return out;
}

/** Creates the folders of the tree; one that cannot be made is logged and the others still are. */
export async function poserDossiersDeLArborescence(): Promise<void> {
  for (const d of dossiersDeLArborescence()) {
    try {
      await vaultMkdir(d);
    } catch (e) {
      console.warn("[cours] dossier impossible à créer", d, e);
    }
  }
}

/** Where the document's file belongs, given where it is now. */
export function cheminAttendu(doc: Record<string, unknown>, rel: string): string {
  const dossierMatiere = `${COURSES_DIR}/${destFolder(texte(doc.subject_id) || null, null)}`;
  const nom = nomDe(rel);
  const base = baseDe(nom);
  let dossier = dossierDe(rel);
  if (dossier.endsWith(`/${base}`)) dossier = dossier.slice(0, dossier.length - base.length - 1);
  const chapitre = vivant("chapters", doc.chapter_id);
  const conteneur = chapitre
    ? `${dossierMatiere}/${safeName(texte(chapitre.name))}`
    : dossier === dossierMatiere || dossier.startsWith(`${dossierMatiere}/`)
      ? dossier
      : dossierMatiere;
  const titre = safeName(vide(doc.title) ? "document" : String(doc.title));
  const ext = extensionDe(nom);
  return `${conteneur}/${safeName(titre)}/${titre}${ext === "" ? "" : `.${ext}`}`;
}

// ---- the meta maps ----

export function commeCarte(v: unknown): Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v) ? { ...(v as Record<string, unknown>) } : {};
}

/** A recorded path as it reads today: NFC, and "Documents/" become "Cours/". */
function cheminActuel(rel: string): string {
  const n = rel.normalize("NFC");
  return n.startsWith(`${ANCIENNE_RACINE}/`) ? `${COURSES_DIR}/${n.slice(ANCIENNE_RACINE.length + 1)}` : n;
}

/** The text entries of a stored docFiles value; anything else is left out of the copy. */
function cheminsDe(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [id, rel] of Object.entries(commeCarte(v))) if (typeof rel === "string" && rel !== "") out[id] = cheminActuel(rel);
  return out;
}

// Each change reads the stored entry afresh, changes only its own keys and
// writes it whole, one change after another: keys another window wrote
// meanwhile are kept.
let fileMeta: Promise<unknown> = Promise.resolve();

/** Changes one meta map by key; `change` answers whether anything changed. Answers the stored map. */
export function changerCarte(cle: string, change: (carte: Record<string, unknown>) => boolean): Promise<Record<string, unknown>> {
  const p = fileMeta.then(async () => {
    const carte = commeCarte(await localDB.getMeta(cle));
    if (change(carte)) await localDB.setMeta(cle, carte);
    if (cle === CLE_DOC_FILES) remplacerCopie(cheminsDe(carte));
    return carte;
  });
  fileMeta = p.catch(() => undefined);
  return p;
}

// This window's copy of docFiles, refilled in place when another device's
// change arrives and at every read and change of this window: other windows
// of the device write the map too, and nothing tells this one.
const copieDocFiles: Record<string, string> = {};
let ecoute = false;

function remplacerCopie(nouvelle: Record<string, string>): void {
  for (const k of Object.keys(copieDocFiles)) delete copieDocFiles[k];
  Object.assign(copieDocFiles, nouvelle);
}

/** Rewrites old ("Documents/") and non-NFC paths in a stored map; answers whether any changed. */
function moderniser(c: Record<string, unknown>): boolean {
  let change = false;
  for (const [id, rel] of Object.entries(c)) {
    if (typeof rel !== "string") continue;
    const a = cheminActuel(rel);
    if (a !== rel) {
      c[id] = a;
      change = true;
    }
  }
  return change;
}

/** The docFiles map as stored now; paths in an older form are saved back in today's at once. */
export async function carteDocFiles(): Promise<Record<string, string>> {
  if (!ecoute) {
    ecoute = true;
    ecouterMetaDistante(CLE_DOC_FILES, (v) => remplacerCopie(cheminsDe(v)));
  }
  await changerCarte(CLE_DOC_FILES, moderniser);
  return copieDocFiles;
}

/** Points a document at a path (NFC). */
export async function poserCheminDuDocument(documentId: string, rel: string): Promise<void> {
  await changerCarte(CLE_DOC_FILES, (c) => {
    const n = rel.normalize("NFC");
    if (c[documentId] === n) return false;
    c[documentId] = n;
    return true;
  });
}

/** The vault path of the document's file, or nothing. */
export async function relForDoc(documentId: string): Promise<string | undefined> {
  const id = String(documentId);
  const carte = await carteDocFiles();
  return Object.hasOwn(carte, id) ? carte[id] : undefined;
}

export async function lireEmpreintes(): Promise<Record<string, EmpreinteFichier>> {
  const out: Record<string, EmpreinteFichier> = {};
  for (const [id, e] of Object.entries(commeCarte(await localDB.getMeta(CLE_EMPREINTES)))) {
    const r = e as Partial<EmpreinteFichier> | null;
    if (r && typeof r === "object" && typeof r.size === "number") out[id] = { size: r.size, modified: typeof r.modified === "number" ? r.modified : 0 };
  }
  return out;
}

export function poserEmpreinte(documentId: string, e: EmpreinteFichier): Promise<unknown> {
  return changerCarte(CLE_EMPREINTES, (c) => {
    c[documentId] = { size: e.size, modified: e.modified } satisfies EmpreinteFichier;
    return true;
  });
}

// ---- removal ----

/** Whether the vault path names a file (not a folder) in its parent's listing. */
async function estUnFichier(rel: string): Promise<boolean> {
  const nom = nomDe(rel);
  if (nom === "") return false;
  const entrees = await vaultList(dossierDe(rel));
  return entrees.some((e) => e.name === nom && !e.isDir);
}

/**
 * Removes one file of the course folder named by a recorded path, never a
 * folder and nothing outside "Cours": the host removes a folder with
 * everything below it, and a damaged synced entry naming a folder (say
 * "Cours") must never take the course tree along. Answers whether a file
 * was removed; every failure answers false.
 */
export async function retirerFichier(rel: unknown): Promise<boolean> {
  if (!cheminDeCours(rel)) return false;
  try {
    if (!(await estUnFichier(rel))) return false;
    return (await vaultRemove(rel)) !== false;
  } catch {
    return false;
  }
}

/** Removes the document's file (a failure is ignored) and its entries of both maps. */
export async function forgetDocumentFile(documentId: string): Promise<void> {
  const id = String(documentId);
  const rel = await relForDoc(id);
  if (rel !== undefined) {
    await retirerFichier(rel);
    await changerCarte(CLE_DOC_FILES, (c) => delete c[id]);
  }
  await changerCarte(CLE_EMPREINTES, (c) => Object.hasOwn(c, id) && delete c[id]);
  await oublierVignette(id);
}

// ---- import ----

function extensionDImport(nom: string, mime: string): string {
  const i = nom.lastIndexOf(".");
  const ext = i < 0 ? "" : nom.slice(i + 1);
  // An extension is used only when it is short and a name the host accepts as it is.
  if (ext !== "" && ext.length <= 5 && safeName(ext) === ext) return ext.toLowerCase();
  if (mime === "application/pdf") return "pdf";
  if (mime.startsWith("image/")) return safeName(mime.slice("image/".length)).slice(0, 5) || "img";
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

/** One more than the largest position among the documents of that chapter, or of that subject without chapter. */
export function positionSuivante(chapterId: string | null, subjectId: string | null): number {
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
  await poserCheminDuDocument(id, rel);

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
  await poserEmpreinte(id, { size: taille, modified: 0 });
  void compterLesPages(id);
  return id;
}

// ---- page count ----

/** Counts the pages of a PDF at a displayable address; null when it cannot be read. */
export type CompteurDePages = (adresse: string) => Promise<number | null>;

// The document viewer brings the PDF reader; until it plugs its counter in, nothing is counted.
let compteurDePages: CompteurDePages | null = null;

export function brancherCompteurDePages(f: CompteurDePages | null): void {
  compteurDePages = f;
}

/** Counts the pages of a PDF document and writes page_count; every failure is quiet. */
export async function compterLesPages(documentId: string): Promise<void> {
  try {
    const doc = vivant("documents", documentId);
    if (!doc || doc.kind !== "pdf" || !compteurDePages) return;
    const n = await compteurDePages(await documentUrl({ id: documentId }));
    if (typeof n === "number" && vivant("documents", documentId)) await writeRow("documents", documentId, { page_count: n });
  } catch {
    // no address, or an unreadable PDF: the count stays unknown
  }
}

// ---- moving files where the tree says ----

/**
 * A file a neighbour's move pushed into its own folder: same size, same
 * folded base (of the lost path or of the title), not owned, not a work
 * file, sitting in another document's own folder. Exactly one, or none.
 */
export function raccrocherLeFichier(
  doc: Record<string, unknown>,
  perdu: string,
  scan: readonly ScanEntry[],
  connus: ReadonlySet<string>,
): string | null {
  const taille = typeof doc.size_bytes === "number" ? doc.size_bytes : 0;
  if (!(taille > 0)) return null;
  const dossiersPropres = dossiersPropresDe(scan);
  const bases = new Set([plierNom(baseDe(nomDe(perdu))), plierNom(texte(doc.title))]);
  const candidats = scan.filter((e) => {
    if (e.size !== taille || connus.has(e.rel) || estFichierDeTravail(e.rel)) return false;
    const base = plierNom(baseDe(e.name));
    if (!bases.has(base)) return false;
    const dossier = dossierDe(e.rel);
    return dossiersPropres.has(dossier) && plierNom(nomDe(dossier)) !== base;
  });
  return candidats.length === 1 ? candidats[0].rel : null;
}

/** The folders that are some file's own folder: named (folded) like that file's base. */
export function dossiersPropresDe(scan: readonly ScanEntry[]): Set<string> {
  const out = new Set<string>();
  for (const e of scan) {
    const dossier = dossierDe(e.rel);
    if (dossier !== "" && plierNom(nomDe(dossier)) === plierNom(baseDe(e.name))) out.add(dossier);
  }
  return out;
}

/**
 * Moves what goes with a document file from its old place to its new one.
 * A folder is the document's own only when it is named after the file and no
 * other live document's file lies in it: then everything in it moves;
 * otherwise only the three companion names of this file do.
 */
export async function deplacerLesCompagnons(ancien: string, nouveau: string, autres: Iterable<string> = []): Promise<void> {
  const vieuxDossier = dossierDe(ancien);
  const neufDossier = dossierDe(nouveau);
  const vieilleBase = baseDe(nomDe(ancien));
  const neuveBase = baseDe(nomDe(nouveau));
  if (vieuxDossier === "" || (vieuxDossier === neufDossier && vieilleBase === neuveBase)) return;
  let partage = vieuxDossier === neufDossier;
  if (!partage) for (const r of autres) if (r.startsWith(`${vieuxDossier}/`)) partage = true;
  const propre = !partage && vieilleBase !== "" && plierNom(nomDe(vieuxDossier)) === plierNom(vieilleBase);
  const siens = new Set(compagnonsDe(ancien).map((r) => nomDe(r).normalize("NFC")));

  let entrees: { name: string; isDir: boolean }[];
  try {
    entrees = await vaultList(vieuxDossier);
  } catch {
    entrees = [];
  }
  for (const e of entrees) {
    if (e.isDir || e.name === nomDe(ancien) || e.name === nomDe(nouveau)) continue;
    if (!propre && !siens.has(e.name.normalize("NFC"))) continue;
    const nom = vieilleBase !== "" && e.name.includes(vieilleBase) ? e.name.split(vieilleBase).join(neuveBase) : e.name;
    try {
      await vaultMove(`${vieuxDossier}/${e.name}`, `${neufDossier}/${nom}`);
    } catch (err) {
      console.warn("[cours] compagnon non déplacé", e.name, err);
    }
  }
}

/** Every other live document's recorded path. */
function cheminsDesAutres(carte: Record<string, string>, id: string): string[] {
  const out: string[] = [];
  for (const [autre, rel] of Object.entries(carte)) if (autre !== id && vivant("documents", autre)) out.push(rel);
  return out;
}

const ECRITURES_PAR_LOT = 25;

/** Moves every document file (and its companions) to where the tree says; answers how many moved. */
export async function reconcileCourseFiles(): Promise<number> {
  const carte = { ...(await carteDocFiles()) };
  // New paths are written to the map in small batches (and whatever happens, at the end):
  // a whole-map write per moved file would make a subject's rename slow.
  let enAttente: Record<string, string> = {};
  const poser = (id: string, rel: string) => {
    carte[id] = rel.normalize("NFC");
    enAttente[id] = carte[id];
  };
  const ecrire = async () => {
    const lot = enAttente;
    enAttente = {};
    if (Object.keys(lot).length === 0) return;
    await changerCarte(CLE_DOC_FILES, (c) => {
      Object.assign(c, lot);
      return true;
    });
  };
  const connus = new Set(Object.values(carte));
  let scan: ScanEntry[] | null = null;
  let deplaces = 0;
  try {
    for (const [id, rel0] of Object.entries({ ...carte })) {
      const doc = vivant("documents", id);
      if (!doc || !cheminDeCours(rel0)) continue;
      try {
        let rel = rel0;
        let attendu = cheminAttendu(doc, rel);
        if (attendu === rel) continue;
        let utilise: string;
        try {
          utilise = await vaultMove(rel, attendu);
        } catch (e) {
          if (scan === null) {
            try {
              scan = await vaultScan(COURSES_DIR);
            } catch {
              scan = [];
            }
          }
          const trouve = raccrocherLeFichier(doc, rel, scan, connus);
          if (trouve === null) {
            console.warn("[cours] fichier non déplacé", rel, e);
            continue;
          }
          poser(id, trouve);
          connus.add(trouve);
          rel = trouve;
          attendu = cheminAttendu(doc, trouve);
          if (attendu === trouve) continue;
          utilise = await vaultMove(trouve, attendu);
        }
        poser(id, utilise);
        connus.add(utilise);
        await deplacerLesCompagnons(rel, utilise, cheminsDesAutres(carte, id));
        deplaces++;
        if (Object.keys(enAttente).length >= ECRITURES_PAR_LOT) await ecrire();
      } catch (e) {
        console.warn("[cours] document non rangé", id, e);
      }
    }
  } finally {
    await ecrire();
  }
  return deplaces;
}

/** What the folder layout depends on: titles and places of documents, names of tree nodes. */
export function signatureDuRangement(): string {
  const docs = vivants("documents")
    .map((d) => [d.id, d.title, d.subject_id, d.chapter_id].map((v) => (vide(v) ? "" : String(v))).join(":"))
    .sort();
  const noeuds: string[] = [];
  for (const [table, col] of [
    ["subjects", "name"],
    ["chapters", "name"],
    ["semesters", "label"],
    ["academic_years", "label"],
  ] as const) {
    for (const r of vivants(table)) noeuds.push(`${r.id}:${vide(r[col]) ? "" : String(r[col])}`);
  }
  noeuds.sort();
  return `${docs.join("|")}##${noeuds.join("|")}`;
}

export const DELAI_PROJECTION_MS = 1200;

let projectionDemarree = false;

/** Keeps the folder in step with the tree, 1.2 s after the last change; once per window. */
export function startCourseProjection(): void {
  if (projectionDemarree || typeof window === "undefined") return;
  projectionDemarree = true;
  let derniere: string | null = null;
  let enCours = false;
  let minuteur: ReturnType<typeof setTimeout> | null = null;

  async function passe(): Promise<void> {
    minuteur = null;
    if (enCours) return;
    enCours = true;
    try {
      const sig = signatureDuRangement();
      if (sig === derniere) return;
      await reconcileCourseFiles();
      await poserDossiersDeLArborescence();
      derniere = sig;
    } catch (e) {
      console.warn("[cours] projection échouée", e);
    } finally {
      enCours = false;
    }
  }
  const armer = () => {
    if (minuteur !== null) clearTimeout(minuteur);
    minuteur = setTimeout(() => void passe(), DELAI_PROJECTION_MS);
  };
  window.addEventListener(CHANGE_EVENT, armer);
  armer();
}

// ---- getting at the bytes ----

/** Ids of documents this window opened in another application. */
export const documentsConfies = new Set<string>();

function adresseLocale(chemin: string): string {
  const h = hostGlobal();
  if (!h) throw new Error(`pont hôte absent : ${chemin}`);
  return h.convertFileSrc(chemin);
}

async function existe(rel: string): Promise<boolean> {
  try {
    return (await vaultExists(rel)) === true;
  } catch {
    return false;
  }
}

/** Waits for iCloud to bring a file that is there; a failed wait counts as downloaded. */
async function attendreSiICloud(rel: string): Promise<void> {
  if (!iCloudActif()) return;
  let arrive = true;
  try {
    arrive = (await attendreICloud(rel, 120)) !== false;
  } catch {
    arrive = true;
  }
  if (!arrive) {
    throw new Error(
      traduire(
        "« {nom} » est dans ton iCloud mais n'a pas encore été téléchargé sur cet appareil. Vérifie ta connexion, puis réessaie.",
        { nom: nomDe(rel) },
      ),
    );
  }
}

const pasIci = () => new Error(traduire("Ce document n'est pas sur cet ordinateur."));

/** A displayable address of the document's bytes: its file, else the byte cache. */
export async function documentUrl({ id }: { id: string }): Promise<string> {
  const doc = String(id);
  const rel = await relForDoc(doc);
  const icloud = iCloudActif();
  if (rel !== undefined) {
    if (await existe(rel)) {
      await attendreSiICloud(rel);
      return adresseLocale(await vaultPath(rel));
    }
    if (icloud) {
      let arrive = false;
      try {
        arrive = (await attendreICloud(rel, 120)) === true;
      } catch {
        arrive = false;
      }
      if (arrive) return adresseLocale(await vaultPath(rel));
    }
  }
  if (icloud && (await docsVenusDAilleurs()).has(doc)) {
    throw new Error(
      traduire(
        "Ce poly vient de ton autre appareil et son fichier n'est pas encore arrivé par iCloud. Il apparaîtra tout seul dès qu'il sera envoyé : si ça dure, l'espace iCloud est peut-être plein (Verolune te le signale sur l'autre appareil).",
      ),
    );
  }
  const cle = `doc:${doc}`;
  if (!(await hasBlob(cle))) throw pasIci();
  return cachedUrl(cle, () => {
    throw pasIci();
  });
}

/** Opens the document with the system's application for it. */
export async function openDocument({ id }: { id: string }): Promise<void> {
  const doc = String(id);
  const rel = await relForDoc(doc);
  if (rel !== undefined && (await existe(rel))) {
    await attendreSiICloud(rel);
    documentsConfies.add(doc);
    await openPath(await vaultPath(rel));
    return;
  }
  await openUrl(await documentUrl({ id: doc }));
}

/** Whether the document's bytes are on this device. */
export async function documentAvailableOffline(documentId: string): Promise<boolean> {
  const id = String(documentId);
  const rel = await relForDoc(id);
  if (rel !== undefined && (await existe(rel))) return true;
  if (iCloudActif() && (await docsVenusDAilleurs()).has(id)) return false;
  return hasBlob(`doc:${id}`);
}
