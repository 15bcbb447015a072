// Names of course-tree nodes: when two names designate the same year,
// semester, subject or chapter ("egal", merged without asking), may designate
// it ("probable", only ever offered) or differ. Node creation reuses an equal
// sibling instead of making a twin; after data arrives from another device
// equal siblings are merged, and each merge is recorded in a replicated map
// so every device rewrites the references that still point at a merged node.
import { SYNC_TABLE_NAMES, estVivant, type Row } from "../localdb/catalogue";
import { estObjet } from "./journal";
import { magasinDeLaFenetre } from "./magasinFenetre";
import type { LocalStore } from "../localdb/store";

export type TableArbo = "academic_years" | "semesters" | "subjects" | "chapters";
export type TableNoeud = TableArbo | "doc_groups";
export type Niveau = "egal" | "probable";
export type Genre = "academic_years" | "semesters" | "nom";

export interface Equivalent {
  row: Row;
  niveau: Niveau;
}

export type Choix<T> = { choix: T; niveau: Niveau } | { ambigu: T[] } | null;

export interface TreeFusionReport {
  reunis: { table: TableArbo; garde: string; fondu: string }[];
  suggestions: { table: TableArbo; a: Row; b: Row }[];
}

export const META_FUSIONS = "fusionsArbo";

/** Parent and label column of each tree level. */
export const NIVEAUX_ARBRE: Readonly<Record<TableNoeud, { parent: string | null; libelle: string }>> = Object.freeze({
  academic_years: { parent: null, libelle: "label" },
  semesters: { parent: "year_id", libelle: "label" },
  subjects: { parent: "semester_id", libelle: "name" },
  chapters: { parent: "subject_id", libelle: "name" },
  doc_groups: { parent: "chapter_id", libelle: "name" },
});

const NIVEAUX_FUSIONNES: readonly TableArbo[] = ["academic_years", "semesters", "subjects", "chapters"];

export function genreDe(table: string): Genre {
  return table === "academic_years" || table === "semesters" ? table : "nom";
}

// ---- folding ----

const INVISIBLES = /[\u200B-\u200D\u2060\uFEFF\u00AD]/g;
const DIACRITIQUES = /\p{Diacritic}/gu;

export function normaliserNom(texte: string): string {
  return String(texte ?? "")
    .replace(INVISIBLES, "")
    .replace(/[œŒ]/g, "oe")
    .replace(/[æÆ]/g, "ae")
    .replace(/ß/g, "ss")
    .normalize("NFKD")
    .replace(DIACRITIQUES, "")
    .toLowerCase()
    .replace(/[’'`´]/g, " ")
    .replace(/[^a-z0-9]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

const MOTS_VIDES = new Set(["de", "du", "des", "la", "le", "les", "l", "d", "et", "en", "a", "au", "aux"]);

/** The meaningful words of a name, a plural "s" dropped from words longer than three letters. */
export function motsDe(nom: string): string[] {
  const n = normaliserNom(nom);
  if (n === "") return [];
  const out: string[] = [];
  for (const m of n.split(" ")) {
    if (MOTS_VIDES.has(m)) continue;
    out.push(m.length > 3 && m.endsWith("s") && !m.endsWith("ss") ? m.slice(0, -1) : m);
  }
  return out;
}

export const ABREVIATIONS_MATIERES: Readonly<Record<string, string>> = Object.freeze({
  cardio: "cardiologie",
  pneumo: "pneumologie",
  anat: "anatomie",
  anato: "anatomie",
  physio: "physiologie",
  histo: "histologie",
  embryo: "embryologie",
  bioch: "biochimie",
  biochim: "biochimie",
  genet: "genetique",
  immuno: "immunologie",
  pharmaco: "pharmacologie",
  semio: "semiologie",
  nephro: "nephrologie",
  endoc: "endocrinologie",
  endocrino: "endocrinologie",
  hemato: "hematologie",
  dermato: "dermatologie",
  rhumato: "rhumatologie",
  gyneco: "gynecologie",
  pedia: "pediatrie",
  pedo: "pediatrie",
  psy: "psychiatrie",
  psychiat: "psychiatrie",
  infectio: "infectiologie",
  ophtalmo: "ophtalmologie",
  opht: "ophtalmologie",
  uro: "urologie",
  gastro: "gastroenterologie",
  hepato: "hepatologie",
  onco: "oncologie",
  geria: "geriatrie",
  microbio: "microbiologie",
  bacterio: "bacteriologie",
  parasito: "parasitologie",
  viro: "virologie",
  biostat: "biostatistique",
  biostats: "biostatistique",
  stats: "statistique",
  anapath: "anatomopathologie",
  anapat: "anatomopathologie",
  biophy: "biophysique",
  biocell: "biologie cellulaire",
  biomol: "biologie moleculaire",
  ssh: "sciences humaines sociales",
  shs: "sciences humaines sociales",
  orl: "oto rhino laryngologie",
});

const abreviation = (mot: string): string | undefined =>
  Object.hasOwn(ABREVIATIONS_MATIERES, mot) ? ABREVIATIONS_MATIERES[mot] : undefined;

function cleDeMots(mots: string[]): string {
  const entier = abreviation(mots.join(""));
  if (entier !== undefined) return motsDe(entier).join("");
  return mots.map((m) => {
    const e = abreviation(m);
    return e === undefined ? m : motsDe(e).join("");
  }).join("");
}

/** A name with its subject abbreviations written out, without spaces. */
export function cleEtendue(nom: string): string {
  return cleDeMots(motsDe(nom));
}

const DISCIPLINES = new Set<string>(
  [
    ...Object.values(ABREVIATIONS_MATIERES),
    "neurologie", "neuroscience", "neuroanatomie", "neurophysiologie", "neurochirurgie", "chirurgie",
    "radiologie", "urgence", "reanimation", "sante publique", "medecine legale", "medecine interne",
    "anesthesie", "nutrition", "pneumologie", "cardiologie", "hepatologie", "gastroenterologie",
    "genetique", "biophysique", "biochimie", "biologie cellulaire", "biologie moleculaire", "physiologie",
    "anatomie", "anatomopathologie", "histologie", "embryologie", "pharmacologie", "immunologie",
    "microbiologie", "virologie", "bacteriologie", "parasitologie", "mycologie", "hematologie",
    "oncologie", "nephrologie", "urologie", "endocrinologie", "dermatologie", "rhumatologie",
    "gynecologie", "obstetrique", "pediatrie", "psychiatrie", "geriatrie", "infectiologie",
    "ophtalmologie", "orthopedie", "semiologie",
  ].map(cleEtendue),
);

/** Levenshtein distance; 3 without computing when the lengths differ by more than 2. */
export function distanceEdition(a: string, b: string): number {
  if (Math.abs(a.length - b.length) > 2) return 3;
  let prec = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const cour = [i];
    for (let j = 1; j <= b.length; j++) {
      cour[j] = Math.min(prec[j] + 1, cour[j - 1] + 1, prec[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    prec = cour;
  }
  return prec[b.length];
}

/** The word rule: subjects, chapters, groups, decks, titles, and labels no pattern reads. */
export function regleDesMots(a: string, b: string): Niveau | null {
  const ma = motsDe(a);
  const mb = motsDe(b);
  const ja = ma.join("");
  const jb = mb.join("");
  if (ja === "" || jb === "") return null;
  if (ja === jb) return "egal";
  const ka = cleDeMots(ma);
  const kb = cleDeMots(mb);
  if (ka === kb) return "egal";
  const kja = cleDeMots([ja]);
  const kjb = cleDeMots([jb]);
  if (kja === kb || ka === kjb || kja === kjb) return "egal";
  if (ma.length === mb.length) {
    const [court, long] = ka.length <= kb.length ? [ma, mb] : [mb, ma];
    if (court.every((m, i) => m.length >= 3 && long[i].startsWith(m))) return "probable";
  }
  if (DISCIPLINES.has(ka) && DISCIPLINES.has(kb)) return null;
  if (Math.max(ka.length, kb.length) >= 7 && distanceEdition(ka, kb) <= 1) return "probable";
  return null;
}

// ---- study years ----

const RANGS_ANNEE: readonly [string, readonly string[]][] = [
  ["A1", ["pass", "paces", "p1", "m1", "las", "las1", "l1sante", "1a", "1annee", "1ereannee", "1reannee", "1erannee", "premiereannee", "annee1"]],
  ["A2", ["dfgsm2", "p2", "m2", "2a", "2annee", "2eannee", "2emeannee", "deuxiemeannee", "secondeannee", "annee2"]],
  ["A3", ["dfgsm3", "p3", "m3", "3a", "3annee", "3eannee", "3emeannee", "troisiemeannee", "annee3"]],
  ["A4", ["dfasm1", "d1", "m4", "4a", "4annee", "4eannee", "4emeannee", "quatriemeannee", "annee4"]],
  ["A5", ["dfasm2", "d2", "m5", "5a", "5annee", "5eannee", "5emeannee", "cinquiemeannee", "annee5"]],
  ["A6", ["dfasm3", "d3", "m6", "6a", "6annee", "6eannee", "6emeannee", "sixiemeannee", "annee6"]],
  ["LAS2", ["las2"]],
  ["LAS3", ["las3"]],
];

/** A year label's rank and civil year, or null when no pattern reads it. */
export function lireAnnee(label: string): { rang: string; civile: string | null } | null {
  const n = normaliserNom(label);
  const civile = n.split(" ").find((m) => /^20\d\d$/.test(m)) ?? null;
  const compact = n
    .replace(/\b20\d\d\b/g, " ")
    .trim()
    .replace(/(^|\s)\d\d$/, "")
    .replace(/\s+/g, "");
  for (const [rang, textes] of RANGS_ANNEE) if (textes.includes(compact)) return { rang, civile };
  return null;
}

function equivalenceAnnees(a: string, b: string): Niveau | null {
  const ya = lireAnnee(a);
  const yb = lireAnnee(b);
  if (ya && yb) {
    if (ya.rang !== yb.rang) return null;
    if (ya.civile !== null && yb.civile !== null) return ya.civile === yb.civile ? "egal" : null;
    if (ya.civile !== null || yb.civile !== null) return "probable";
    return "egal";
  }
  if (ya || yb) return null;
  return regleDesMots(a, b);
}

// ---- semesters ----

const ORDINAUX: Readonly<Record<string, number>> = Object.freeze({
  premier: 1, second: 2, deuxieme: 2, troisieme: 3, quatrieme: 4, cinquieme: 5, sixieme: 6,
  septieme: 7, huitieme: 8, neuvieme: 9, dixieme: 10, onzieme: 11, douzieme: 12,
});

/** The number of a semester label, or null when it does not read as one. */
export function lireSemestre(label: string): number | null {
  const n = normaliserNom(label).replace(/\b20\d\d\b/g, " ").replace(/\s+/g, " ").trim();
  const compact = n.replace(/ /g, "");
  let m = compact.match(/^(?:s|sem|semestre)(\d{1,2})$/) ?? compact.match(/^(\d{1,2})(?:er|e|eme|re|ere)?(?:s|sem|semestre)$/);
  if (m) return Number(m[1]);
  m = n.match(/^([a-z]+) (?:semestre|sem)$/);
  if (m && Object.hasOwn(ORDINAUX, m[1])) return ORDINAUX[m[1]];
  return null;
}

function equivalenceSemestres(a: string, b: string): Niveau | null {
  const sa = lireSemestre(a);
  const sb = lireSemestre(b);
  if (sa !== null && sb !== null) return sa === sb ? "egal" : null;
  if (sa !== null || sb !== null) return null;
  return regleDesMots(a, b);
}

export function equivalenceDeNoms(genre: Genre | string, a: string, b: string): Niveau | null {
  if (genre === "academic_years") return equivalenceAnnees(a, b);
  if (genre === "semesters") return equivalenceSemestres(a, b);
  return regleDesMots(a, b);
}

export function choisirEquivalent<T>(genre: Genre | string, nom: string, candidats: readonly T[], libelle: (c: T) => string): Choix<T> {
  const egaux: T[] = [];
  const probables: T[] = [];
  for (const c of candidats) {
    const n = equivalenceDeNoms(genre, nom, libelle(c));
    if (n === "egal") egaux.push(c);
    else if (n === "probable") probables.push(c);
  }
  if (egaux.length === 1) return { choix: egaux[0], niveau: "egal" };
  if (egaux.length > 1) return { ambigu: egaux };
  if (probables.length === 1) return { choix: probables[0], niveau: "probable" };
  if (probables.length > 1) return { ambigu: probables };
  return null;
}

/** The label (years, semesters) or name (the other levels) of a node, as text. */
export function libelleDe(table: string, row: Record<string, unknown> | null | undefined): string {
  if (!row) return "";
  const v = table === "academic_years" || table === "semesters" ? row.label : row.name;
  return v === null || v === undefined ? "" : String(v);
}

const texteDe = (v: unknown): string => (v === null || v === undefined ? "" : String(v));

type Lecteur = Pick<LocalStore["localDB"], "getAllSync" | "getSync">;

/** The live sibling a new node's name designates; nothing when none or several do. */
export function equivalentExistant(
  table: TableNoeud,
  parentId: string | null,
  nom: string,
  db: Lecteur = magasinDeLaFenetre().localDB,
): Equivalent | null {
  const col = NIVEAUX_ARBRE[table].parent;
  const parent = texteDe(parentId);
  const candidats = db.getAllSync(table).filter((r) => estVivant(r) && (col === null || texteDe(r[col]) === parent));
  const c = choisirEquivalent(genreDe(table), nom, candidats, (r) => libelleDe(table, r));
  return c && "choix" in c ? { row: c.choix, niveau: c.niveau } : null;
}

// ---- note content ----

const LOCALES = ["asset:", "file:", "verolune:", "/"];
const BALISE_IMG = /<img\b[^>]*>/gi;
const ATTR_SRC = /\s+src\s*=\s*("[^"]*"|'[^']*'|[^\s>]*)/gi;

function imgSansSrc(balise: string): string {
  const locale =
    /\sdata-mkey(?=[\s=>/])/i.test(balise) ||
    [...balise.matchAll(ATTR_SRC)].some((m) => {
      const v = m[1].replace(/^["']|["']$/g, "").trim().toLowerCase();
      return LOCALES.some((p) => v.startsWith(p));
    });
  return locale ? balise.replace(ATTR_SRC, "") : balise;
}

/** Drops the sources of pictures that point at this device's files, anywhere in a value. */
export function sansSrcImages(v: unknown): unknown {
  if (typeof v === "string") return v.includes("<img") ? v.replace(BALISE_IMG, imgSansSrc) : v;
  if (Array.isArray(v)) return v.map(sansSrcImages);
  if (v !== null && typeof v === "object") {
    const out: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v)) out[k] = sansSrcImages(x);
    return out;
  }
  return v;
}

const plier = (s: string) => s.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase().replace(/\s+/g, " ").trim();

function trierEtPlier(v: unknown): unknown {
  if (typeof v === "string") return plier(v);
  if (Array.isArray(v)) return v.map(trierEtPlier);
  if (v !== null && typeof v === "object") {
    const out: Record<string, unknown> = {};
    for (const k of Object.keys(v).sort()) out[k] = trierEtPlier((v as Record<string, unknown>)[k]);
    return out;
  }
  return v;
}

/** Two notes are the same note when their type and folded fields agree. */
export function cleDeContenuNote(type: unknown, fields: unknown): string {
  let f = sansSrcImages(fields);
  if (f !== null && typeof f === "object" && !Array.isArray(f)) {
    const { tags: _tags, ...reste } = f as Record<string, unknown>;
    f = reste;
  }
  return `${texteDe(type)}|${JSON.stringify(trierEtPlier(f)) ?? "null"}`;
}

// ---- tree fusions ----

type Fusionneur = Pick<LocalStore, "writeRow" | "removeRow"> & {
  localDB: Pick<LocalStore["localDB"], "getAllSync" | "getSync" | "getMeta" | "setMeta">;
};

/** Every text equal to a key of the map, anywhere in a value, replaced; the same value when none is. */
export function remplacerDans(v: unknown, map: ReadonlyMap<string, string>): unknown {
  if (typeof v === "string") return map.get(v) ?? v;
  if (Array.isArray(v)) {
    let change = false;
    const out = v.map((x) => {
      const y = remplacerDans(x, map);
      if (y !== x) change = true;
      return y;
    });
    return change ? out : v;
  }
  if (v !== null && typeof v === "object") {
    let change = false;
    const out: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v)) {
      const y = remplacerDans(x, map);
      if (y !== x) change = true;
      Object.defineProperty(out, k, { value: y, enumerable: true, writable: true, configurable: true });
    }
    return change ? out : v;
  }
  return v;
}

/**
 * The columns of a row that name a merged id, rewritten. Rows marked deleted
 * are left alone: writing them would bring them back to life.
 */
function colonnesReecrites(row: Row, map: ReadonlyMap<string, string>): Record<string, unknown> | null {
  if (!estVivant(row)) return null;
  let change: Record<string, unknown> | null = null;
  for (const [k, v] of Object.entries(row)) {
    if (k === "id" || v === null || v === undefined) continue;
    const w = remplacerDans(v, map);
    if (w !== v) (change ??= {})[k] = w;
  }
  return change;
}

async function noterFusions(s: Fusionneur, paires: Iterable<[string, string]>): Promise<void> {
  const avant = await s.localDB.getMeta(META_FUSIONS);
  const carte: Record<string, unknown> = estObjet(avant) ? { ...avant } : {};
  let n = 0;
  for (const [fondu, garde] of paires) {
    carte[fondu] = garde;
    n++;
  }
  if (n > 0) await s.localDB.setMeta(META_FUSIONS, carte);
}

/** Rewrites every reference to a merged node, then removes the merged nodes. */
export async function remplacerPartout(map: ReadonlyMap<string, string>, table: string, s: Fusionneur = magasinDeLaFenetre()): Promise<void> {
  if (map.size === 0) return;
  for (const t of SYNC_TABLE_NAMES) {
    for (const row of s.localDB.getAllSync(t)) {
      if (t === table && map.has(String(row.id))) continue;
      const change = colonnesReecrites(row, map);
      if (change) await s.writeRow(t, String(row.id), change);
    }
  }
  for (const id of map.keys()) if (s.localDB.getSync(table, id)) await s.removeRow(table, id);
}

/** Merges one node into another: the second passes into the first. */
export async function reunirDeux(table: TableArbo, gardeId: string, fonduId: string, s: Fusionneur = magasinDeLaFenetre()): Promise<void> {
  await remplacerPartout(new Map([[fonduId, gardeId]]), table, s);
  await noterFusions(s, [[fonduId, gardeId]]);
}

function ordreDeCreation(a: Row, b: Row): number {
  const ta = typeof a.created_at === "string" ? Date.parse(a.created_at) : Number.NaN;
  const tb = typeof b.created_at === "string" ? Date.parse(b.created_at) : Number.NaN;
  const na = Number.isNaN(ta);
  const nb = Number.isNaN(tb);
  if (na !== nb) return na ? 1 : -1;
  if (!na && ta !== tb) return ta - tb;
  const ia = String(a.id);
  const ib = String(b.id);
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

/** Merges equal sibling nodes level by level, always into the older one. */
export async function reunirLesEquivalents(s: Fusionneur = magasinDeLaFenetre()): Promise<TreeFusionReport> {
  const rapport: TreeFusionReport = { reunis: [], suggestions: [] };
  for (const table of NIVEAUX_FUSIONNES) {
    const col = NIVEAUX_ARBRE[table].parent;
    const groupes = new Map<string, Row[]>();
    for (const r of s.localDB.getAllSync(table)) {
      if (!estVivant(r)) continue;
      const k = col === null ? "" : texteDe(r[col]);
      let g = groupes.get(k);
      if (!g) groupes.set(k, (g = []));
      g.push(r);
    }
    const map = new Map<string, string>();
    for (const g of groupes.values()) {
      g.sort(ordreDeCreation);
      for (let i = 0; i < g.length; i++) {
        const u = g[i];
        if (map.has(String(u.id))) continue;
        for (let j = i + 1; j < g.length; j++) {
          const p = g[j];
          if (map.has(String(p.id))) continue;
          const n = equivalenceDeNoms(genreDe(table), libelleDe(table, u), libelleDe(table, p));
          if (n === "egal") {
            map.set(String(p.id), String(u.id));
            rapport.reunis.push({ table, garde: libelleDe(table, u), fondu: libelleDe(table, p) });
          } else if (n === "probable") {
            rapport.suggestions.push({ table, a: u, b: p });
          }
        }
      }
    }
    if (map.size > 0) {
      await remplacerPartout(map, table, s);
      await noterFusions(s, map);
    }
  }
  return rapport;
}

const TABLES_ARBRE = new Set<string>(NIVEAUX_FUSIONNES);
const PAS_MAX = 32;

/**
 * The node each merged id now lives in. A chain that loops ends on the last
 * id before the repeat; the members of a loop keep their rows and their
 * references, since no one of them can be told the survivor.
 */
function finsDesChaines(carte: Record<string, unknown>): { fin: Map<string, string>; restent: Set<string> } {
  const suivant = (id: string): string | null => {
    const v = Object.hasOwn(carte, id) ? carte[id] : undefined;
    return typeof v === "string" && v !== "" ? v : null;
  };
  const fin = new Map<string, string>();
  const restent = new Set<string>();
  for (const depart of Object.keys(carte)) {
    if (suivant(depart) === null) continue;
    const vus = [depart];
    let cour = depart;
    let boucle = false;
    for (let i = 0; i < PAS_MAX; i++) {
      const n = suivant(cour);
      if (n === null) break;
      if (vus.includes(n)) {
        boucle = n === depart;
        break;
      }
      vus.push(n);
      cour = n;
    }
    restent.add(cour);
    if (!boucle && cour !== depart) fin.set(depart, cour);
  }
  for (const id of restent) fin.delete(id);
  return { fin, restent };
}

/** Makes rows follow the merges recorded on any device; answers how many rows it rewrote or removed. */
export async function suivreLesFusions(s: Fusionneur = magasinDeLaFenetre()): Promise<number> {
  const carte = await s.localDB.getMeta(META_FUSIONS);
  if (!estObjet(carte) || Object.keys(carte).length === 0) return 0;
  const { fin } = finsDesChaines(carte);
  if (fin.size === 0) return 0;
  let n = 0;
  for (const t of SYNC_TABLE_NAMES) {
    for (const row of s.localDB.getAllSync(t)) {
      const id = String(row.id);
      if (TABLES_ARBRE.has(t) && fin.has(id)) {
        await s.removeRow(t, id);
        n++;
        continue;
      }
      const change = colonnesReecrites(row, fin);
      if (change) {
        await s.writeRow(t, id, change);
        n++;
      }
    }
  }
  return n;
}
