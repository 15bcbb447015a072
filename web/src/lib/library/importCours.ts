// Bringing a whole course folder in from a zip: the archive is read into a
// plan (subjects, chapters, files), then the plan is imported into one
// semester, reusing the subjects and chapters that are already there.
import { dezipperBorne, RefusZip } from "../sync/zipBorne";
import { pluriel, localeDates, traduire } from "../i18n";
import { estVivant, localDB } from "../localdb";
import { readTree } from "../localdb/lecture";
import { safeName } from "../bridge";
import { createChapter, createSubject, uploadDocument } from "./ecriture";
import { mimeFromName } from "./fichiers";

export interface FichierDuPlan {
  titre: string;
  nom: string;
  octets: Uint8Array;
}

export interface GroupeDuPlan {
  matiere: string;
  groupe: string | null;
  fichiers: FichierDuPlan[];
}

export interface PlanArchive {
  racine: string | null;
  rangements: GroupeDuPlan[];
  ignores: number;
}

export const MESSAGE_ARCHIVE_ABIMEE = "Cette archive n'a pas pu être ouverte. Elle est peut-être abîmée.";
export const MESSAGE_ARCHIVE_VIDE = "Cette archive ne contient aucun document lisible.";

/** An archive that cannot be read: damaged, empty, or past the reader's ceilings. */
export class ErreurArchive extends Error {}

// What one entry, and the whole archive, may inflate to: past that the
// archive is refused rather than left to fill the memory.
export { ZIP_TAILLE_MAX_ENTREE as PLAFOND_ENTREE, ZIP_TAILLE_MAX_ARCHIVE as PLAFOND_ARCHIVE } from "../sync/zipBorne";

/**
 * The segments of an entry's name: "\" read as "/", and empty, "." and ".."
 * segments dropped, so that a name is only ever a list of names.
 */
export function segmentsDeLEntree(nom: string): string[] {
  return nom
    .replace(/\\/g, "/")
    .split("/")
    .filter((s) => s !== "" && s !== "." && s !== "..");
}

/** Files an operating system leaves in folders, never course documents. */
export function estFichierSysteme(segments: readonly string[]): boolean {
  if (segments.some((s) => s === "__MACOSX" || s === ".DS_Store" || s === "Thumbs.db")) return true;
  const dernier = segments[segments.length - 1] ?? "";
  return dernier.startsWith(".");
}

/** The first folder shared by every path, when the first path has one. */
export function racineCommune(chemins: readonly (readonly string[])[]): string | null {
  const premier = chemins[0];
  if (!premier || premier.length < 2) return null;
  const r = premier[0];
  return chemins.every((c) => c.length >= 2 && c[0] === r) ? r : null;
}

const sansExtension = (nom: string): string => {
  const i = nom.lastIndexOf(".");
  return i > 0 ? nom.slice(0, i) : nom;
};

interface Entree {
  segments: string[];
  octets: Uint8Array;
}

function finDeRepertoire(zip: Uint8Array): boolean {
  const bas = Math.max(0, zip.length - 22 - 0xffff);
  for (let i = zip.length - 22; i >= bas; i--) {
    if (zip[i] === 0x50 && zip[i + 1] === 0x4b && zip[i + 2] === 0x05 && zip[i + 3] === 0x06) return true;
  }
  return false;
}

/** Inflates every entry in turn, within the ceilings; a damaged archive throws ErreurArchive. */
function lireEntrees(zip: Uint8Array): Entree[] {
  const abimee = () => new ErreurArchive(MESSAGE_ARCHIVE_ABIMEE);
  // A zip starts with a local header, or is the empty directory end alone.
  const sig = zip.length >= 4 ? (zip[0] | (zip[1] << 8) | (zip[2] << 16) | (zip[3] << 24)) >>> 0 : 0;
  if (sig !== 0x04034b50 && sig !== 0x06054b50) throw abimee();
  // Its directory ends the file: an archive cut short has lost it.
  if (!finDeRepertoire(zip)) throw abimee();
  let lues: Record<string, Uint8Array>;
  try {
    lues = dezipperBorne(zip);
  } catch (e) {
    // Too large is said as such; only a damaged archive is "abîmée".
    if (e instanceof RefusZip && e.genre !== "format") throw new ErreurArchive(e.message);
    throw abimee();
  }
  return Object.entries(lues)
    .filter(([nom]) => !nom.endsWith("\\"))
    .map(([nom, octets]) => ({ segments: segmentsDeLEntree(nom), octets }));
}

/** The plan of an archive of a course folder: its subjects, chapters and files. */
export function planDepuisArchive(zip: Uint8Array, nomArchive: string): PlanArchive {
  let ignores = 0;
  const gardees: Entree[] = [];
  for (const e of lireEntrees(zip)) {
    if (e.segments.length === 0) continue;
    if (estFichierSysteme(e.segments) || e.octets.length === 0) {
      ignores++;
      continue;
    }
    gardees.push(e);
  }
  const racine = racineCommune(gardees.map((e) => e.segments));
  const matiereParDefaut = safeName(racine ?? sansExtension(nomArchive.replace(/\\/g, "/").split("/").pop() ?? ""));
  const groupes = new Map<string, GroupeDuPlan>();
  for (const e of gardees) {
    const s = racine === null ? e.segments : e.segments.slice(1);
    const nom = safeName(s[s.length - 1]);
    const dossiers = s.slice(0, -1).map(safeName);
    const matiere = dossiers[0] ?? matiereParDefaut;
    const groupe = dossiers.length > 1 ? dossiers.slice(1).join(" · ") : null;
    const cle = JSON.stringify([matiere, groupe]);
    let g = groupes.get(cle);
    if (!g) groupes.set(cle, (g = { matiere, groupe, fichiers: [] }));
    g.fichiers.push({ titre: sansExtension(nom), nom, octets: e.octets });
  }
  return { racine, rangements: [...groupes.values()], ignores };
}

export const nombreDeFichiers = (plan: PlanArchive): number => plan.rangements.reduce((n, g) => n + g.fichiers.length, 0);

/** "2 polys dans 2 matières et 1 groupe." and the system files left out. */
export function resumeDuPlan(plan: PlanArchive): string {
  const polys = pluriel(nombreDeFichiers(plan), "{n} poly", "{n} polys");
  const matieres = pluriel(new Set(plan.rangements.map((g) => g.matiere)).size, "{n} matière", "{n} matières");
  const nGroupes = plan.rangements.filter((g) => g.groupe !== null).length;
  let texte =
    nGroupes > 0
      ? traduire("{polys} dans {matieres} et {groupes}.", { polys, matieres, groupes: pluriel(nGroupes, "{n} groupe", "{n} groupes") })
      : traduire("{polys} dans {matieres}.", { polys, matieres });
  if (plan.ignores > 0)
    texte += " " + pluriel(plan.ignores, "{n} fichier de système ignoré.", "{n} fichiers de système ignorés.");
  return texte;
}

const cle = (nom: string) => nom.trim().toLocaleLowerCase("fr");

/** Imports the plan's files into the semester, creating only the subjects and chapters it lacks. */
export async function importerPlan(
  plan: PlanArchive,
  semestreId: string,
  progres: (faits: number, total: number) => void = () => {},
): Promise<void> {
  const arbre = await readTree();
  const sem = arbre.years.flatMap((y) => y.semesters).find((s) => s.id === semestreId);
  if (!sem) throw new Error(traduire("Ce semestre n'existe plus."));
  const matieres = new Map<string, string>();
  const chapitres = new Map<string, string>();
  for (const m of sem.subjects) {
    if (!matieres.has(cle(m.name))) matieres.set(cle(m.name), m.id);
    for (const c of m.chapters) {
      const k = `${m.id}/${cle(c.name)}`;
      if (!chapitres.has(k)) chapitres.set(k, c.id);
    }
  }
  const total = nombreDeFichiers(plan);
  let faits = 0;
  for (const g of plan.rangements) {
    let matiereId = matieres.get(cle(g.matiere));
    if (!matiereId) {
      matiereId = (await createSubject(semestreId, g.matiere.trim())).id;
      matieres.set(cle(g.matiere), matiereId);
    }
    let chapitreId: string | null = null;
    if (g.groupe !== null) {
      const k = `${matiereId}/${cle(g.groupe)}`;
      chapitreId = chapitres.get(k) ?? null;
      if (!chapitreId) {
        chapitreId = (await createChapter(matiereId, g.groupe.trim())).id;
        chapitres.set(k, chapitreId);
      }
    }
    for (const f of g.fichiers) {
      const octets = f.octets;
      await uploadDocument(
        {
          name: f.nom,
          type: mimeFromName(f.nom),
          size: octets.byteLength,
          arrayBuffer: async () => octets.buffer.slice(octets.byteOffset, octets.byteOffset + octets.byteLength) as ArrayBuffer,
        },
        { subjectId: matiereId, chapterId: chapitreId, titre: f.titre },
      );
      progres(++faits, total);
    }
  }
}

/** The library page that shows all these documents: their chapter, else their subject, else none. */
export function pageDesDocuments(ids: readonly string[]): string | null {
  const docs = ids.map((id) => localDB.getSync("documents", id)).filter((d): d is NonNullable<typeof d> => estVivant(d));
  if (docs.length === 0) return null;
  const une = (col: string): string | null => {
    const v = new Set(docs.map((d) => (d[col] === null || d[col] === undefined || d[col] === "" ? "" : String(d[col]))));
    return v.size === 1 && !v.has("") ? [...v][0] : null;
  };
  const chapitre = une("chapter_id");
  if (chapitre) return `/library/groupe/${chapitre}`;
  const matiere = une("subject_id");
  return matiere ? `/library/matiere/${matiere}` : null;
}

/** "512 o", "1,5 Ko", "12 Mo": base 1024, one decimal under 10. */
export function tailleLisible(octets: number): string {
  const n = Math.max(0, Number(octets) || 0);
  if (n < 1024) return traduire("{n} o", { n });
  const unites = ["{n} Ko", "{n} Mo", "{n} Go"];
  let v = n / 1024;
  let u = 0;
  while (v >= 1024 && u < unites.length - 1) {
    v /= 1024;
    u++;
  }
  const chiffres = v < 10 ? 1 : 0;
  const texte = new Intl.NumberFormat(localeDates(), { minimumFractionDigits: chiffres, maximumFractionDigits: chiffres }).format(
    chiffres ? Math.floor(v * 10) / 10 : Math.round(v),
  );
  return traduire(unites[u], { n: texte });
}
