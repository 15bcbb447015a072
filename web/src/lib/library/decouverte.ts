// Files the student put into "Cours" by hand, moved, renamed or edited in
// another program, or that came from another device: found here, offered
// for adoption, re-attached to their documents, or re-read.
import { vaultScan, type ScanEntry } from "../bridge";
import { traduire } from "../i18n";
import { SYNC_TABLES, estVivant, localDB, notifierChangement, nouvelId, removeRow, writeRow } from "../localdb";
import { texte, vivant, vivants } from "../localdb/lecture";
import { adoptionPermise, docsVenusDAilleurs, iCloudActif, marquerDocsArrives } from "../sync/icloud";
import { equivalenceDeNoms } from "../sync/equivalence";
import { createChapter, createSemester, createSubject, createYear } from "./ecriture";
import { oublierVignette } from "./pdf";
import {
  CLE_DOC_FILES,
  CLE_EMPREINTES,
  COURSES_DIR,
  baseDe,
  carteDocFiles,
  changerCarte,
  cheminDeCours,
  commeCarte,
  compterLesPages,
  documentsConfies,
  dossierDe,
  dossiersPropresDe,
  estFichierDeTravail,
  extensionDe,
  kindFromMime,
  lireEmpreintes,
  mimeFromName,
  nomDe,
  plierNom,
  poserCheminDuDocument,
  poserEmpreinte,
  positionSuivante,
  reconcileCourseFiles,
  type EmpreinteFichier,
} from "./fichiers";

export const CLE_ADOPTES_ICLOUD = "docsAdoptesICloud";
export const EVENEMENT_DOCUMENTS_REPRIS = "verolune:documents-repris";

export interface Creations {
  year?: string;
  semester?: string;
  subject?: string;
  chapter?: string;
}

export interface Doublon {
  genre: "connu" | "égaré" | "copie";
  titre: string;
  rel: string;
}

export interface FichierInconnu extends ScanEntry {
  subjectId: string | null;
  chapterId: string | null;
  destLabel: string;
  create: Creations;
  doublon: Doublon | null;
}

export interface PlanDestination {
  yearId: string | null;
  semesterId: string | null;
  subjectId: string | null;
  chapterId: string | null;
  create: Creations;
  label: string;
}

export interface FichierModifie {
  docId: string;
  title: string;
  rel: string;
  size: number;
  modified: number;
  knownSize: number | null;
}

export interface DocumentSansFichier {
  docId: string;
  titre: string;
  rel: string | null;
  enRoute?: true;
}

// ---- duplicates ----

/** Same folded base name and same byte size; empty files have no key. */
export function cleDeDoublon(nom: string, taille: number): string | null {
  if (!(taille > 0)) return null;
  return `${plierNom(baseDe(nom))}\u0000${taille}`;
}

export interface FichierConnu {
  titre: string;
  rel: string;
  size: number;
  original_filename?: string | null;
  perdu?: boolean;
}

/** One duplicate mark (or null) per found file, in order. */
export function marquerDoublons(
  trouves: readonly { name: string; size: number; rel: string }[],
  connus: readonly FichierConnu[],
): (Doublon | null)[] {
  const parCle = new Map<string, FichierConnu>();
  for (const k of connus) {
    const noms = [nomDe(k.rel), k.original_filename ?? ""];
    if (k.perdu) noms.push(k.titre);
    for (const nom of noms) {
      if (nom === "") continue;
      const cle = cleDeDoublon(nom, k.size);
      if (cle !== null && !parCle.has(cle)) parCle.set(cle, k);
    }
  }
  const dejaVus = new Map<string, { name: string; rel: string }>();
  return trouves.map((f) => {
    const cle = cleDeDoublon(f.name, f.size);
    if (cle === null) return null;
    const k = parCle.get(cle);
    if (k) return { genre: k.perdu ? "égaré" : "connu", titre: k.titre, rel: k.rel };
    const autre = dejaVus.get(cle);
    if (autre) return { genre: "copie", titre: autre.name, rel: autre.rel };
    dejaVus.set(cle, f);
    return null;
  });
}

// ---- where a found path goes in the tree ----

/** The folder segments of a path under "Cours", its own folder left out. */
export function segmentsDuChemin(rel: string): string[] {
  const s = rel.split("/").filter((x) => x !== "");
  const nom = s.pop() ?? "";
  s.shift();
  if (s.length > 0 && plierNom(s[s.length - 1]) === plierNom(baseDe(nom))) s.pop();
  return s;
}

const egal = (genre: string, a: unknown, b: string) => equivalenceDeNoms(genre, texte(a), b) === "egal";

/** The places of the tree that folder segments name, found or to be made. */
export function planDepuisSegments(segments: readonly string[]): PlanDestination {
  const n = segments.length;
  const [annee, semestre, matiere, chapitre] =
    n === 0
      ? []
      : n === 1
        ? [undefined, undefined, segments[0]]
        : n === 2
          ? [undefined, undefined, segments[0], segments[1]]
          : n === 3
            ? [segments[0], segments[1], segments[2]]
            : [segments[0], segments[1], segments[2], segments[3]];
  const plan: PlanDestination = { yearId: null, semesterId: null, subjectId: null, chapterId: null, create: {}, label: "" };

  if (annee !== undefined) {
    const a = vivants("academic_years").find((r) => egal("academic_years", r.label, annee));
    if (a) plan.yearId = String(a.id);
    else plan.create.year = annee;
  }
  if (semestre !== undefined) {
    const s = vivants("semesters").find(
      (r) => egal("semesters", r.label, semestre) && (plan.yearId === null || texte(r.year_id) === plan.yearId),
    );
    if (s) plan.semesterId = String(s.id);
    else plan.create.semester = semestre;
  }
  let nomMatiere: string | undefined;
  if (matiere !== undefined) {
    const matieres = vivants("subjects").filter((r) => egal("nom", r.name, matiere));
    const m = (plan.semesterId !== null ? matieres.find((r) => texte(r.semester_id) === plan.semesterId) : undefined) ?? matieres[0];
    if (m) {
      plan.subjectId = String(m.id);
      nomMatiere = texte(m.name);
    } else {
      plan.create.subject = matiere;
      nomMatiere = matiere;
    }
  }
  let nomChapitre: string | undefined;
  if (chapitre !== undefined) {
    const c =
      plan.subjectId !== null
        ? vivants("chapters").find((r) => texte(r.subject_id) === plan.subjectId && egal("nom", r.name, chapitre))
        : undefined;
    if (c) {
      plan.chapterId = String(c.id);
      nomChapitre = texte(c.name);
    } else {
      plan.create.chapter = chapitre;
      nomChapitre = chapitre;
    }
  }
  plan.label =
    nomMatiere === undefined ? traduire("Sans matière") : [nomMatiere, nomChapitre].filter((x) => x !== undefined).join(" › ");
  return plan;
}

/** Makes the places that the segments name exist, reusing equivalent nodes; answers the subject and chapter. */
export async function assurerDestination(segments: readonly string[]): Promise<{ subjectId: string | null; chapterId: string | null }> {
  const plan = planDepuisSegments(segments);
  let anneeParDefaut: string | null = null;
  const annee = async () => {
    if (anneeParDefaut !== null) return anneeParDefaut;
    const premiere = vivants("academic_years")[0];
    // Written as they stand: these are the student's own folder names from now on.
    anneeParDefaut = premiere ? String(premiere.id) : (await createYear("Mes cours")).id;
    return anneeParDefaut;
  };
  let subjectId = plan.subjectId;
  let chapterId = plan.chapterId;
  if (subjectId === null && plan.create.subject !== undefined) {
    let semesterId = plan.semesterId;
    if (semesterId === null && plan.create.semester !== undefined) {
      const yearId = plan.yearId ?? (plan.create.year !== undefined ? (await createYear(plan.create.year)).id : await annee());
      semesterId = (await createSemester(yearId, plan.create.semester)).id;
    } else if (semesterId === null) {
      const premier = vivants("semesters")[0];
      semesterId = premier ? String(premier.id) : (await createSemester(await annee(), "S1")).id;
    }
    subjectId = (await createSubject(semesterId, plan.create.subject)).id;
  }
  if (chapterId === null && plan.create.chapter !== undefined && subjectId !== null) {
    chapterId = (await createChapter(subjectId, plan.create.chapter)).id;
  }
  return { subjectId, chapterId };
}

// ---- files found in the folder ----

const memeTaille = (doc: Record<string, unknown>) => (typeof doc.size_bytes === "number" ? doc.size_bytes : 0);

/** Entries whose file now carries a "-n" name in the same folder point at it again. */
export async function recollerLesChemins(scan: readonly ScanEntry[]): Promise<number> {
  const carte = await carteDocFiles();
  const presents = new Set(scan.map((e) => e.rel));
  const possedes = new Set(Object.values(carte));
  let n = 0;
  for (const [id, rel] of Object.entries({ ...carte })) {
    if (presents.has(rel) || !cheminDeCours(rel)) continue;
    const dossier = dossierDe(rel);
    const base = baseDe(nomDe(rel));
    const ext = extensionDe(nomDe(rel));
    const fin = ext === "" ? "" : `.${ext}`;
    const candidats = scan.filter((e) => {
      if (possedes.has(e.rel) || dossierDe(e.rel) !== dossier) return false;
      if (!e.name.startsWith(`${base}-`) || !e.name.endsWith(fin)) return false;
      return /^\d+$/.test(e.name.slice(base.length + 1, e.name.length - fin.length));
    });
    if (candidats.length !== 1) continue;
    await poserCheminDuDocument(id, candidats[0].rel);
    possedes.add(candidats[0].rel);
    n++;
  }
  return n;
}

/** Files under "Cours" that no document owns, with their destination or their duplicate. */
export async function findUnknownCourseFiles(dejaLu?: readonly ScanEntry[]): Promise<FichierInconnu[]> {
  if (!adoptionPermise().ok) return [];
  const lu = dejaLu ?? (await vaultScan(COURSES_DIR));
  const scan = lu.filter((e) => !e.nuage);
  await recollerLesChemins(scan);
  // A document's file moved in the folder is its own, not a new one: the
  // document follows it before anything is offered for adoption. (A file
  // still in the cloud is in its place: it is looked at too.)
  if ((await suivreLesDeplacements(lu)) > 0) notifierChangement();
  const carte = await carteDocFiles();
  const parChemin = new Map(scan.map((e) => [e.rel, e]));
  const connus: FichierConnu[] = [];
  for (const [id, rel] of Object.entries(carte)) {
    const doc = vivant("documents", id);
    if (!doc) continue;
    const e = parChemin.get(rel);
    const base = { titre: texte(doc.title), rel, original_filename: texte(doc.original_filename) || null };
    if (e) connus.push({ ...base, size: e.size });
    else if (memeTaille(doc) > 0) connus.push({ ...base, size: memeTaille(doc), perdu: true });
  }
  const possedes = new Set(Object.values(carte));
  const trouves = scan.filter((e) => !possedes.has(e.rel) && !estFichierDeTravail(e.rel));
  const doublons = marquerDoublons(trouves, connus);
  const plans = new Map<string, PlanDestination>();
  return trouves.map((e, i) => {
    const doublon = doublons[i];
    if (doublon) return { ...e, subjectId: null, chapterId: null, destLabel: "", create: {}, doublon };
    const segments = segmentsDuChemin(e.rel);
    const cle = segments.join("\u0000");
    let plan = plans.get(cle);
    if (!plan) plans.set(cle, (plan = planDepuisSegments(segments)));
    return { ...e, subjectId: plan.subjectId, chapterId: plan.chapterId, destLabel: plan.label, create: { ...plan.create }, doublon: null };
  });
}

/** Records a found file as a new document where its folders say; the file stays where it is. */
export async function adoptCourseFile(f: FichierInconnu): Promise<string> {
  if (f.doublon) throw new Error(traduire("« {nom} » est déjà dans l'app ({chemin})", { nom: f.name, chemin: f.doublon.rel }));
  const { subjectId, chapterId } = await assurerDestination(segmentsDuChemin(f.rel));
  const id = nouvelId();
  const mime = mimeFromName(f.name);
  const kind = kindFromMime(mime);
  const titre = baseDe(f.name) || f.name;
  await poserCheminDuDocument(id, f.rel);
  if (iCloudActif()) {
    await changerCarte(CLE_ADOPTES_ICLOUD, (c) => {
      c[id] = true;
      return true;
    });
  }
  await writeRow("documents", id, {
    chapter_id: chapterId,
    subject_id: subjectId,
    title: titre,
    kind,
    mime,
    r2_key: null,
    size_bytes: f.size,
    original_filename: f.name,
    page_count: null,
    ocr: kind === "image" ? "pending" : "none",
    position: positionSuivante(chapterId, subjectId),
    course_date: null,
    imported_at: new Date().toISOString(),
  });
  await poserEmpreinte(id, { size: f.size, modified: f.modified });
  // The caller counts its pages once the file is filed (compterLesPages): it may move first.
  return id;
}

export interface EtapesAdoption {
  adopter: (f: FichierInconnu) => Promise<string>;
  /** Between the adoptions and the filing (the pages listening to the store redraw). */
  adoptes: () => void;
  ranger: () => Promise<unknown>;
  compter: (id: string) => Promise<void>;
}

const ETAPES_ADOPTION: EtapesAdoption = {
  adopter: adoptCourseFile,
  adoptes: notifierChangement,
  ranger: reconcileCourseFiles,
  compter: compterLesPages,
};

/**
 * Adopts the files, files them where the tree says, then counts the adopted
 * ones' pages: counted at adoption, a PDF about to be filed would be asked
 * for at the path it leaves. The count starts even when a later file or the
 * filing fails, so that no adopted document is left without one.
 */
export async function adopterPuisRanger(
  fichiers: readonly FichierInconnu[],
  suivi: (fait: number) => void,
  e: EtapesAdoption = ETAPES_ADOPTION,
): Promise<string[]> {
  const ids: string[] = [];
  try {
    for (const f of fichiers) {
      ids.push(await e.adopter(f));
      suivi(ids.length);
    }
    e.adoptes();
    await e.ranger();
  } finally {
    for (const id of ids) void e.compter(id);
  }
  return ids;
}

/** Re-attaches documents whose file was moved or renamed; answers how many. */
export async function suivreLesDeplacements(scan: readonly ScanEntry[]): Promise<number> {
  const carte = await carteDocFiles();
  const presents = new Set(scan.map((e) => e.rel));
  const perdus = Object.entries({ ...carte }).filter(([, rel]) => !presents.has(rel));
  if (perdus.length === 0) return 0;
  const propres = dossiersPropresDe(scan);
  const possedes = new Set(Object.values(carte));
  let candidats = scan.filter((e) => !possedes.has(e.rel) && !estFichierDeTravail(e.rel));
  let n = 0;
  for (const [id, rel] of perdus) {
    const doc = vivant("documents", id);
    const taille = doc ? memeTaille(doc) : 0;
    if (!doc || !(taille > 0)) continue;
    const bases = new Set([plierNom(baseDe(nomDe(rel))), plierNom(texte(doc.title))]);
    const pris = candidats.filter((e) => e.size === taille && bases.has(plierNom(baseDe(e.name))));
    if (pris.length !== 1) continue;
    const e = pris[0];
    await poserCheminDuDocument(id, e.rel);
    candidats = candidats.filter((c) => c !== e);
    n++;
    const dossier = dossierDe(e.rel);
    // Put inside another document's own folder: the app's tree wins.
    if (propres.has(dossier) && plierNom(nomDe(dossier)) !== plierNom(baseDe(e.name))) continue;
    const dest = await assurerDestination(segmentsDuChemin(e.rel));
    const change: Record<string, unknown> = {};
    if (dest.subjectId !== null && dest.subjectId !== (texte(doc.subject_id) || null)) change.subject_id = dest.subjectId;
    if (dest.chapterId !== (texte(doc.chapter_id) || null)) change.chapter_id = dest.chapterId;
    if (Object.keys(change).length > 0) await writeRow("documents", id, change);
  }
  return n;
}

// ---- files edited outside ----

function changement(doc: Record<string, unknown>, emp: EmpreinteFichier | undefined, e: ScanEntry): number | null | false {
  if (!emp || !(emp.modified > 0)) {
    const connue = emp ? emp.size : typeof doc.size_bytes === "number" ? doc.size_bytes : null;
    return connue !== null && connue !== e.size ? connue : false;
  }
  if (emp.size !== e.size || emp.modified !== e.modified) return typeof doc.size_bytes === "number" ? doc.size_bytes : null;
  return false;
}

/** Document files whose size or time differs from what was last seen; a first look records the baseline. */
export async function findChangedCourseFiles(dejaLu?: readonly ScanEntry[]): Promise<FichierModifie[]> {
  const scan = dejaLu ?? (await vaultScan(COURSES_DIR));
  const carte = await carteDocFiles();
  const parChemin = new Map<string, string>();
  for (const [id, rel] of Object.entries(carte)) if (vivant("documents", id)) parChemin.set(rel, id);
  const empreintes = await lireEmpreintes();
  const modifies: FichierModifie[] = [];
  const bases: Record<string, EmpreinteFichier> = {};
  for (const e of scan) {
    if (e.nuage || estFichierDeTravail(e.rel)) continue;
    const id = parChemin.get(e.rel);
    if (id === undefined) continue;
    const doc = vivant("documents", id)!;
    const emp = empreintes[id];
    const connue = changement(doc, emp, e);
    if (connue !== false) {
      modifies.push({ docId: id, title: texte(doc.title), rel: e.rel, size: e.size, modified: e.modified, knownSize: connue });
    } else if (!emp || !(emp.modified > 0)) {
      bases[id] = { size: e.size, modified: e.modified };
    }
  }
  if (Object.keys(bases).length > 0) {
    await changerCarte(CLE_EMPREINTES, (c) => {
      Object.assign(c, bases);
      return true;
    });
  }
  return modifies;
}

/** Takes in a file changed outside: its size, its fingerprint, its page count. */
export async function reindexChangedFile({ docId, size, modified }: { docId: string; size: number; modified: number }): Promise<void> {
  if (vivant("documents", docId)) await writeRow("documents", docId, { size_bytes: size });
  await poserEmpreinte(docId, { size, modified });
  // the first page may have changed with the file
  await oublierVignette(docId);
  void compterLesPages(docId);
}

/** Live documents (text ones aside) whose file is not in the scan. */
export async function documentsSansFichier(scan: readonly ScanEntry[]): Promise<DocumentSansFichier[]> {
  const carte = await carteDocFiles();
  const presents = new Set(scan.map((e) => e.rel));
  const icloud = iCloudActif();
  const venus = icloud ? await docsVenusDAilleurs() : new Set<string>();
  const arrives: string[] = [];
  const out: DocumentSansFichier[] = [];
  for (const d of vivants("documents")) {
    if (d.kind === "text") continue;
    const id = String(d.id);
    const rel = Object.hasOwn(carte, id) ? carte[id] : null;
    if (rel !== null && presents.has(rel)) {
      if (icloud && venus.has(id)) arrives.push(id);
      continue;
    }
    const entree: DocumentSansFichier = { docId: id, titre: texte(d.title) || traduire("sans titre"), rel };
    if (icloud && venus.has(id)) entree.enRoute = true;
    out.push(entree);
  }
  if (arrives.length > 0) await marquerDocsArrives(arrives);
  return out;
}

// ---- documents two devices adopted from one file ----

/** Which documents sharing one path merge into which: the one not adopted, else the smallest id. */
export function choisirFusions(entrees: readonly { id: string; rel: string; adopte: boolean }[]): Map<string, string> {
  const parChemin = new Map<string, { id: string; adopte: boolean }[]>();
  for (const e of entrees) {
    let g = parChemin.get(e.rel);
    if (!g) parChemin.set(e.rel, (g = []));
    g.push(e);
  }
  const out = new Map<string, string>();
  for (const g of parChemin.values()) {
    if (g.length < 2) continue;
    const propres = g.filter((e) => !e.adopte);
    if (propres.length > 1) continue;
    const garde = propres.length === 1 ? propres[0].id : g.map((e) => e.id).reduce((a, b) => (b < a ? b : a));
    for (const e of g) if (e.id !== garde) out.set(e.id, garde);
  }
  return out;
}

/** Merges documents that two devices adopted from the same file; answers how many went. */
export async function fusionnerDoublonsICloud(): Promise<number> {
  if (!iCloudActif()) return 0;
  const carte = await carteDocFiles();
  const adoptes = commeCarte(await localDB.getMeta(CLE_ADOPTES_ICLOUD));
  const entrees = vivants("documents")
    .filter((d) => Object.hasOwn(carte, String(d.id)))
    .map((d) => ({ id: String(d.id), rel: carte[String(d.id)], adopte: adoptes[String(d.id)] === true }));
  const fusions = choisirFusions(entrees);
  if (fusions.size === 0) return 0;
  for (const { table } of SYNC_TABLES) {
    if (table === "documents") continue;
    for (const r of localDB.getAllSync(table)) {
      // A deleted row stays deleted: writing it would bring it back.
      if (!estVivant(r)) continue;
      const change: Record<string, unknown> = {};
      for (const [col, v] of Object.entries(r)) {
        if (col !== "id" && typeof v === "string" && fusions.has(v)) change[col] = fusions.get(v);
      }
      if (Object.keys(change).length > 0) await writeRow(table, String(r.id), change);
    }
  }
  const partis = [...fusions.keys()];
  await changerCarte(CLE_DOC_FILES, (c) => partis.map((id) => delete c[id]).length > 0);
  await changerCarte(CLE_EMPREINTES, (c) => partis.map((id) => delete c[id]).length > 0);
  for (const id of partis) await removeRow("documents", id);
  await changerCarte(CLE_ADOPTES_ICLOUD, (c) => partis.map((id) => delete c[id]).length > 0);
  return partis.length;
}

// ---- documents opened in another program ----

let reprise = false;

/** Re-reads the documents this window opened outside; answers those that changed. */
export async function reprendreLesConfies(): Promise<{ docId: string; titre: string }[]> {
  const out: { docId: string; titre: string }[] = [];
  if (documentsConfies.size === 0) return out;
  const carte = await carteDocFiles();
  const empreintes = await lireEmpreintes();
  for (const id of [...documentsConfies]) {
    const doc = vivant("documents", id);
    const rel = Object.hasOwn(carte, id) ? carte[id] : undefined;
    if (!doc || rel === undefined) {
      documentsConfies.delete(id);
      continue;
    }
    let e: ScanEntry | undefined;
    try {
      e = (await vaultScan(dossierDe(rel))).find((x) => x.rel === rel);
    } catch {
      continue;
    }
    if (!e || e.nuage) continue;
    if (changement(doc, empreintes[id], e) === false) continue;
    await reindexChangedFile({ docId: id, size: e.size, modified: e.modified });
    out.push({ docId: id, titre: texte(doc.title) });
  }
  return out;
}

/** On each focus or return to the front, takes in the documents edited outside and says so. */
export function startExternalEditWatch(): () => void {
  if (typeof window === "undefined") return () => {};
  const verifier = async () => {
    if (reprise) return;
    reprise = true;
    try {
      const repris = await reprendreLesConfies();
      if (repris.length > 0) window.dispatchEvent(new CustomEvent(EVENEMENT_DOCUMENTS_REPRIS, { detail: repris }));
    } catch (e) {
      console.warn("[cours] reprise des documents ouverts ailleurs", e);
    } finally {
      reprise = false;
    }
  };
  const auFocus = () => void verifier();
  const aLaVue = () => {
    if (document.visibilityState === "visible") void verifier();
  };
  window.addEventListener("focus", auFocus);
  document.addEventListener("visibilitychange", aLaVue);
  return () => {
    window.removeEventListener("focus", auFocus);
    document.removeEventListener("visibilitychange", aLaVue);
  };
}

// ---- the discovery state of the window ----

export interface Trouvaille {
  nouveaux: FichierInconnu[];
  doublons: FichierInconnu[];
  modifies: FichierModifie[];
}

export interface EtatDecouverte {
  trouvaille: Trouvaille;
  sommeil: boolean;
}

let etat: EtatDecouverte = { trouvaille: { nouveaux: [], doublons: [], modifies: [] }, sommeil: false };
const ecouteurs = new Set<(e: EtatDecouverte) => void>();
let rafraichissement: Promise<Trouvaille> | null = null;
let decouverteDemarree = false;

function publier(suite: Partial<EtatDecouverte>): void {
  etat = { ...etat, ...suite };
  for (const f of [...ecouteurs]) f(etat);
}

export const lireDecouverte = (): EtatDecouverte => etat;

export function ecouterDecouverte(f: (e: EtatDecouverte) => void): () => void {
  ecouteurs.add(f);
  return () => {
    ecouteurs.delete(f);
  };
}

/** Looks for new and changed files; callers during a run share it. */
export function rafraichirDecouverte(): Promise<Trouvaille> {
  rafraichissement ??= (async () => {
    try {
      // One scan of the folder serves both looks.
      const scan = await vaultScan(COURSES_DIR);
      // In turn: a file the documents follow is then looked at as theirs.
      const inconnus = await findUnknownCourseFiles(scan);
      const modifies = await findChangedCourseFiles(scan);
      const trouvaille: Trouvaille = {
        nouveaux: inconnus.filter((f) => !f.doublon),
        doublons: inconnus.filter((f) => f.doublon),
        modifies,
      };
      publier({ trouvaille });
      return trouvaille;
    } finally {
      rafraichissement = null;
    }
  })();
  return rafraichissement;
}

export function reveillerDecouverte(): void {
  if (etat.sommeil) publier({ sommeil: false });
}

export function endormirDecouverte(): void {
  publier({ sommeil: true });
}

/** Starts looking, once per window: now and on every focus. */
export function demarrerDecouverte(): void {
  if (decouverteDemarree) return;
  decouverteDemarree = true;
  const chercher = () => rafraichirDecouverte().catch((e) => console.warn("[cours] découverte", e));
  void chercher();
  if (typeof window !== "undefined") {
    window.addEventListener("focus", () => {
      reveillerDecouverte();
      void chercher();
    });
  }
}

export const aDecouvert = (t: Trouvaille): boolean => t.nouveaux.length + t.modifies.length > 0;

export function oublierAdoptes(chemins: readonly string[]): void {
  const partis = new Set(chemins);
  publier({ trouvaille: { ...etat.trouvaille, nouveaux: etat.trouvaille.nouveaux.filter((f) => !partis.has(f.rel)) } });
}

export function oublierModifies(): void {
  publier({ trouvaille: { ...etat.trouvaille, modifies: [] } });
}
