// Reading of Anki packages: the collection (a SQLite database, compressed
// with zstd in the newest variant) is copied into the vault's ".import"
// folder and queried read-only by the host; notes become this program's note
// types, and when the collection holds any progress each card's FSRS state
// and answers are rebuilt from its review log.
import { dezipperBorne, nomsZip } from "../../sync/zipBorne";
import * as pontDeLaFenetre from "../../bridge";
import { messageOf } from "../../bridge";
import { cardTemplateIndices } from "../../localdb/catalogue";
import type { AnkiCardRow, AnkiRevlogRow, ankiVersFsrs } from "../ankiFsrs";
import { decoderUrl } from "../deckFile";
import type { MediaFile, ParsedDeck, ParsedNote } from "../paquetImporte";
import { lireCarteMediaProtobuf } from "./protobuf";
import { EXTENSIONS_MEDIAS, typeParExtension } from "../../typesParExtension";

type Ligne = Record<string, unknown>;

export interface CollectionAnki {
  /**
   * The rows of one query; a query on a table or column that this schema
   * variant lacks answers no rows. Any other failure (a file that is no
   * database, one the host refused or stopped reading) rejects with the host's text.
   */
  requete(sql: string): Promise<Ligne[]>;
  /** The host's text of the last failure of that query, if it failed. */
  echec(sql: string): string | undefined;
  /** Removes the temporary copy and the files SQLite may have left beside it; failures ignored. */
  fermer(): Promise<void>;
}

type Pont = Pick<typeof pontDeLaFenetre, "vaultWrite" | "vaultRemove" | "sqliteQueryFile" | "zstdDecode">;

export interface LecteurOptions {
  pont?: Pont;
  ankiVersFsrs: typeof ankiVersFsrs;
  maintenant?: () => number;
}

export const ERREUR_SANS_COLLECTION = "archive .apkg invalide : aucune collection Anki trouvée";
// SQLite's own words follow these, after " : ".
export const ERREUR_COLLECTION_ABIMEE = "paquet Anki illisible, sa collection est abîmée ou n'est pas une base de données";
export const ERREUR_COLLECTION_SANS_TABLES = "paquet Anki illisible, sa collection n'a pas les tables d'Anki";
const COLLECTIONS = ["collection.anki21b", "collection.anki21", "collection.anki2"] as const;
const OUVERTURE_DE_TROU = /\{\{c(\d+)::/g;
const SEPARATEUR = "\u001f";
// What SQLite answers for a table or column that the schema lacks, and for
// a file that is no database or a damaged one.
const MANQUE_DU_SCHEMA = /^no such (table|column): /;
const BASE_ABIMEE = /^(file is not a database|database disk image is malformed)/;

export function typeMedia(nom: string): string {
  return typeParExtension(nom, EXTENSIONS_MEDIAS);
}

export function estZstd(b: Uint8Array): boolean {
  return b.length >= 4 && b[0] === 0x28 && b[1] === 0xb5 && b[2] === 0x2f && b[3] === 0xfd;
}

// ---- values of rows: a value of the wrong type counts as absent ----

const nombre = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const texte = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

function objetJson(v: unknown): Record<string, unknown> | undefined {
  if (typeof v !== "string") return undefined;
  try {
    const o = JSON.parse(v);
    return o && typeof o === "object" && !Array.isArray(o) ? o : undefined;
  } catch {
    return undefined;
  }
}

function enCarte(r: Ligne): AnkiCardRow {
  const n = (k: string) => nombre(r[k]) ?? 0;
  return {
    id: n("id"),
    nid: n("nid"),
    ord: n("ord"),
    type: n("type"),
    queue: n("queue"),
    due: n("due"),
    ivl: n("ivl"),
    factor: n("factor"),
    reps: n("reps"),
    lapses: n("lapses"),
    odid: n("odid"),
    odue: n("odue"),
    data: texte(r.data) ?? "",
  };
}

function enReponse(r: Ligne): AnkiRevlogRow {
  return {
    id: nombre(r.id) ?? NaN,
    cid: nombre(r.cid) ?? NaN,
    ease: nombre(r.ease) ?? 0,
    type: nombre(r.type) ?? 0,
    time: nombre(r.time) ?? 0,
  };
}

// ---- the collection ----

export function createLecteurApkg(o: LecteurOptions) {
  const pont: Pont = o.pont ?? pontDeLaFenetre;
  const maintenant = o.maintenant ?? Date.now;

  async function decompresserZstd(b: Uint8Array): Promise<Uint8Array> {
    return pont.zstdDecode(b);
  }

  async function requeteCollection(octets: Uint8Array): Promise<CollectionAnki> {
    const rel = `.import/collection-${maintenant()}.sqlite`;
    await pont.vaultWrite(rel, octets);
    const echecs = new Map<string, string>();
    return {
      async requete(sql) {
        try {
          const lignes = await pont.sqliteQueryFile(rel, sql, []);
          echecs.delete(sql);
          return Array.isArray(lignes) ? lignes : [];
        } catch (e) {
          const message = messageOf(e);
          if (BASE_ABIMEE.test(message)) throw new Error(`${ERREUR_COLLECTION_ABIMEE} : ${message}`);
          if (!MANQUE_DU_SCHEMA.test(message)) throw new Error(message);
          echecs.set(sql, message);
          return [];
        }
      },
      echec: (sql) => echecs.get(sql),
      async fermer() {
        // A collection marked for a write-ahead log leaves "-wal" and "-shm" beside the copy.
        for (const f of [rel, `${rel}-wal`, `${rel}-shm`]) await pont.vaultRemove(f).catch(() => undefined);
      },
    };
  }

  async function lireMedia(zip: Uint8Array, carteBrute: Uint8Array | undefined) {
    const media = new Map<string, MediaFile>();
    if (!carteBrute) return { media, manquants: 0 };
    const carte = estZstd(carteBrute) ? await decompresserZstd(carteBrute) : carteBrute;
    const json = objetJson(new TextDecoder().decode(carte));
    const paires: [string, string][] = json
      ? Object.entries(json).map(([k, v]) => [k, typeof v === "string" ? v : ""])
      : lireCarteMediaProtobuf(carte).map((nom, i) => [String(i), nom]);
    const voulues = new Set(paires.filter(([, nom]) => nom !== "").map(([position]) => position));
    if (voulues.size === 0) return { media, manquants: 0 };
    const entrees = dezipperBorne(zip, (nom) => voulues.has(nom));
    // A picture the map names but the package lacks is counted, so that the report says so.
    let manquants = 0;
    for (const [position, nom] of paires) {
      let b = nom !== "" ? entrees[position] : undefined;
      if (!b) {
        if (nom !== "") manquants++;
        continue;
      }
      if (estZstd(b)) b = await decompresserZstd(b);
      media.set(nom, { name: nom, bytes: b, mime: typeMedia(nom) });
    }
    return { media, manquants };
  }

  /** An Anki package read into a deck; fails before anything is imported. */
  async function lireApkg(fichier: { name: string; arrayBuffer(): Promise<ArrayBuffer> }): Promise<ParsedDeck> {
    const zip = new Uint8Array(await fichier.arrayBuffer());
    // Entry names are only looked up; only the entries used are decompressed.
    const noms = new Set(nomsZip(zip));
    const nomCollection = COLLECTIONS.find((c) => noms.has(c));
    if (!nomCollection) throw new Error(ERREUR_SANS_COLLECTION);
    const premiers = dezipperBorne(zip, (nom) => nom === nomCollection || nom === "media");
    let octets = premiers[nomCollection];
    if (nomCollection === "collection.anki21b") octets = await decompresserZstd(octets);

    const collection = await requeteCollection(octets);
    try {
      const lu = await lireCollection(collection, fichier.name);
      const { media, manquants } = await lireMedia(zip, premiers.media);
      return { ...lu, media, mediaManquants: manquants, source: "apkg" };
    } finally {
      await collection.fermer();
    }
  }

  async function lireCollection(c: CollectionAnki, nomDeFichier: string) {
    const Q_COL = "SELECT ver, models, decks FROM col LIMIT 1";
    const Q_NOTES = "SELECT id, mid, flds, tags FROM notes";
    const col = (await c.requete(Q_COL))[0] ?? {};
    const conf = (await c.requete("SELECT crt, conf FROM col LIMIT 1"))[0] ?? {};
    const modeles = objetJson(col.models);
    let champsParType = nomsDeChampsDesModeles(modeles);
    if (champsParType.size === 0) {
      champsParType = new Map();
      for (const r of await c.requete("SELECT ntid, ord, name FROM fields ORDER BY ntid, ord")) {
        const ntid = nombre(r.ntid);
        const ord = nombre(r.ord);
        if (ntid === undefined || ord === undefined) continue;
        const liste = champsParType.get(String(ntid)) ?? [];
        liste[ord] = texte(r.name) ?? "";
        champsParType.set(String(ntid), liste);
      }
    }
    const lignesNotes = await c.requete(Q_NOTES);
    // A database without Anki's tables answers no rows to anything: that
    // is a broken package, not an empty deck.
    const echecCol = c.echec(Q_COL);
    if (echecCol !== undefined && c.echec(Q_NOTES) !== undefined) throw new Error(`${ERREUR_COLLECTION_SANS_TABLES} : ${echecCol}`);
    const cartes = (
      await c.requete("SELECT id, nid, ord, type, queue, due, ivl, factor, reps, lapses, odid, odue, data FROM cards")
    ).map(enCarte);
    const reponses = (await c.requete("SELECT id, cid, ease, type, time FROM revlog")).map(enReponse);

    const cartesParNote = new Map<number, AnkiCardRow[]>();
    for (const k of cartes) cartesParNote.set(k.nid, [...(cartesParNote.get(k.nid) ?? []), k]);
    const reponsesParCarte = new Map<number, AnkiRevlogRow[]>();
    for (const r of reponses) {
      const l = reponsesParCarte.get(r.cid);
      if (l) l.push(r);
      else reponsesParCarte.set(r.cid, [r]);
    }
    const progression = reponses.length > 0 || cartes.some((k) => k.type !== 0 || k.queue === -1);
    const crt = nombre(conf.crt) ?? 0;
    const ordonnanceurV1 = objetJson(conf.conf)?.schedVer === 1;
    const options = { ordonnanceurV1, maintenant: new Date(maintenant()) };

    const notes: ParsedNote[] = [];
    for (const r of lignesNotes) {
      const flds = texte(r.flds);
      if (flds === undefined) continue;
      const mid = nombre(r.mid);
      const tags = (texte(r.tags) ?? "").split(/\s+/).filter((t) => t !== "");
      const note = convertirNote(flds, (mid !== undefined && champsParType.get(String(mid))) || [], tags);
      if (!note) continue;
      const sesCartes = cartesParNote.get(nombre(r.id) ?? NaN) ?? [];
      if (note.type === "basic" && sesCartes.some((k) => k.ord === 1)) note.type = "basic_reversed";
      if (progression) {
        note.scheduling = apparier(note, sesCartes).map((k) => {
          if (!k) return null;
          const { reviews, scheduling } = o.ankiVersFsrs(k, reponsesParCarte.get(k.id) ?? [], crt, options);
          return { ...scheduling, reviews };
        });
      }
      notes.push(note);
    }
    return { name: await nomDuDeck(c, objetJson(col.decks), nomDeFichier), notes };
  }

  return { lireApkg, requeteCollection, decompresserZstd };
}

function nomsDeChampsDesModeles(modeles: Record<string, unknown> | undefined): Map<string, string[]> {
  const m = new Map<string, string[]>();
  if (!modeles) return m;
  for (const [id, modele] of Object.entries(modeles)) {
    const flds = (modele as { flds?: unknown })?.flds;
    if (!Array.isArray(flds)) continue;
    const tries = flds
      .filter((f) => f && typeof f === "object")
      .map((f) => ({ ord: nombre(f.ord) ?? 0, name: texte(f.name) ?? "" }))
      .sort((a, b) => a.ord - b.ord);
    m.set(id, tries.map((f) => f.name));
  }
  return m;
}

async function nomDuDeck(c: CollectionAnki, decks: Record<string, unknown> | undefined, nomDeFichier: string) {
  let nom: string | undefined;
  for (const [id, d] of Object.entries(decks ?? {})) {
    const n = texte((d as { name?: unknown })?.name);
    if (id !== "1" && n) {
      nom = n;
      break;
    }
  }
  if (!nom) {
    // The newer schema marks this column with a collation SQLite does not
    // know here: the query neither sorts nor compares on it.
    const n = texte((await c.requete("SELECT name FROM decks WHERE id != 1 ORDER BY id LIMIT 1"))[0]?.name);
    if (n) nom = n;
  }
  if (nom) {
    const propre = nom.split(SEPARATEUR)[0].replace(/::/g, " / ").trim();
    if (propre) return propre;
  }
  const base = nomDeFichier.slice(nomDeFichier.lastIndexOf("/") + 1).replace(/\.apkg$/i, "");
  return base || "Deck Anki";
}

// ---- notes ----

const vide = (s: string) => s.trim() === "";

/**
 * Anki's own formula delimiters, \[…\] and \(…\), as the dollars this
 * program typesets: the inverse of what the export writes, so that a deck
 * sent to Anki and back keeps its formulas. Only runs without a dollar are
 * turned, as the export only writes those.
 */
function formulesEnDollars(html: string): string {
  if (!html.includes("\\")) return html;
  return html.replace(/\\\[([^$]+?)\\\]/g, "$$$$$1$$$$").replace(/\\\(([^$]+?)\\\)/g, "$$$1$$");
}

const aUnTrou = (s: string) => /\{\{c\d+::/.test(s);

function numerosDesTrous(text: string): number[] {
  return [...new Set([...text.matchAll(OUVERTURE_DE_TROU)].map((m) => Number(m[1])))].sort((a, b) => a - b);
}

/** One Anki note as a note of this program, or nothing when every field is blank. */
export function convertirNote(flds: string, nomsDeChamps: readonly string[], tags: string[]): ParsedNote | null {
  const champs = flds.split(SEPARATEUR).map(formulesEnDollars);
  if (champs.every(vide)) return null;
  let note: ParsedNote;
  const occlusion = champs.findIndex((c) => c.includes("image-occlusion:"));
  if (occlusion >= 0) {
    note = { type: "image_occlusion", fields: convertirOcclusion(champs, occlusion) };
  } else if (champs.some(aUnTrou)) {
    const i = champs.findIndex(aUnTrou);
    const extra = champs.filter((c, j) => j !== i && !vide(c)).join("<br>");
    note = { type: "cloze", fields: { text: champs[i], ...(extra ? { extra } : {}) } };
  } else {
    const pleins = champs.map((valeur, i) => ({ valeur, nom: nomsDeChamps[i] ?? "" })).filter((c) => !vide(c.valeur));
    const extra = pleins
      .slice(2)
      .map((c) => (c.nom ? `<b>${c.nom}</b> : ${c.valeur}` : c.valeur))
      .join("<br>");
    note = {
      type: "basic",
      fields: { front: pleins[0].valeur, back: pleins[1]?.valeur ?? "", ...(extra ? { extra } : {}) },
    };
  }
  if (tags.length > 0) note.tags = tags;
  return note;
}

interface MasqueLu {
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
  g: number;
}

const MASQUE = /\{\{c(\d+)::image-occlusion:([a-z]+)((?::[A-Za-z]+=[^:}]*)*)\}\}/g;

function formeDuMasque(forme: string, p: Record<string, string>): { x: number; y: number; w: number; h: number } | null {
  const n = (k: string) => (p[k] === undefined ? NaN : Number(p[k]));
  if (forme === "rect") return { x: n("left"), y: n("top"), w: n("width"), h: n("height") };
  if (forme === "ellipse") return { x: n("left"), y: n("top"), w: 2 * n("rx"), h: 2 * n("ry") };
  if (forme === "polygon") {
    const points = (p.points ?? "")
      .trim()
      .split(/\s+/)
      .filter((s) => s !== "")
      .map((s) => s.split(",").map(Number));
    if (points.length === 0) return null;
    const xs = points.map((q) => q[0]);
    const ys = points.map((q) => q[1]);
    const x = Math.min(...xs);
    const y = Math.min(...ys);
    return { x, y, w: Math.max(...xs) - x, h: Math.max(...ys) - y };
  }
  return null;
}

function convertirOcclusion(champs: string[], iOcclusion: number): Record<string, unknown> {
  const texteOcc = champs[iOcclusion];
  const lus: { n: number; x: number; y: number; w: number; h: number }[] = [];
  for (const m of texteOcc.matchAll(MASQUE)) {
    const proprietes: Record<string, string> = {};
    for (const q of m[3].matchAll(/:([A-Za-z]+)=([^:}]*)/g)) proprietes[q[1]] = q[2];
    const f = formeDuMasque(m[2], proprietes);
    if (!f || ![f.x, f.y, f.w, f.h].every(Number.isFinite)) continue;
    lus.push({ n: Number(m[1]), ...f });
  }
  lus.sort((a, b) => a.n - b.n);
  const occlusions: MasqueLu[] = lus.map((m, i) => ({ id: `a${i + 1}`, x: m.x, y: m.y, w: m.w, h: m.h, g: m.n }));

  const fields: Record<string, unknown> = {};
  const avecImage = champs.map((c) => /<img\b/i.test(c));
  for (const c of champs) {
    const src = c.match(/<img\b[^>]*?\ssrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/i);
    if (src) {
      fields.image = decoderUrl(src[1] ?? src[2] ?? src[3] ?? "");
      break;
    }
  }
  const extra = champs
    .filter((_, i) => i !== iOcclusion && !avecImage[i])
    .slice(0, 2)
    .filter((c) => !vide(c))
    .join("<br>");
  if (extra) fields.extra = extra;
  const numeros = occlusions.map((m) => m.g);
  fields.mode =
    new Set(numeros).size < numeros.length ? "group" : texteOcc.includes(":oi=1") ? "hideAll" : "hideOne";
  fields.occlusions = occlusions;
  if (occlusions.some((m) => m.x > 1 || m.y > 1 || m.w > 1 || m.h > 1)) fields.occlusionsEnPixels = true;
  return fields;
}

/** The Anki card of each template index of the note, or null where none matches. */
function apparier(note: ParsedNote, cartes: AnkiCardRow[]): (AnkiCardRow | null)[] {
  const indices = cardTemplateIndices(note.type, note.fields);
  let numeros: number[] | undefined;
  if (note.type === "cloze") numeros = numerosDesTrous(String(note.fields.text ?? ""));
  else if (note.type === "image_occlusion") {
    numeros = [...new Set((note.fields.occlusions as MasqueLu[]).map((m) => m.g))].sort((a, b) => a - b);
  }
  return indices.map((r) => {
    const voulu = numeros ? (numeros[r] === undefined ? undefined : numeros[r] - 1) : r;
    return cartes.find((k) => k.ord === voulu) ?? null;
  });
}
