// Every ordinary deck has a mirror in the vault: "Decks/<place>/<name>/"
// holding deck.json (a readable copy of its notes) and media/ (the pictures
// those notes use). The database stays the truth; the folders are rewritten
// from it, and a background watcher rewrites the folders of decks that
// changed. The same deck.json is the content of a share archive and what the
// deck import reads back.
import { messageOf, safeName, vaultExists, vaultRemove, vaultWrite, vaultWriteText } from "../bridge";
import { traduire } from "../i18n";
import { destFolder } from "../library/fichiers";
import { CHANGE_EVENT, estVivant, localDB, type Row } from "../localdb";
import { grouper, parPosition, selonLesTables, texte, vivant, vivants } from "../localdb/lecture";
import { adoptionPermise } from "../sync/icloud";
import { lireImage } from "./images";
import type { CardScheduling, MediaFile, ParsedDeck, ParsedNote } from "./paquetImporte";
import { cleDeBalise, cleVersSrc, remplacerImages, sansSrc, srcLocale } from "./balisesImg";

export type { CardScheduling, ImportedReview } from "./paquetImporte";

export const DECKS_DIR = "Decks";
export const CLE_DECK_DIRS = "deckDirs";
export const DECK_FORMAT = "tressin-deck";
export const DECK_VERSION = 1;
export const NOM_DECK_PAR_DEFAUT = "Deck";

export type EtatCarte = "new" | "learning" | "review" | "relearning";

export interface DeckFileNote {
  type: string;
  fields: Record<string, unknown>;
  tags?: string[];
  scheduling?: CardScheduling[];
}

export interface DeckFile {
  format: typeof DECK_FORMAT;
  version: typeof DECK_VERSION;
  deck: { name: string };
  media: string[];
  notes: DeckFileNote[];
  exportedAt: string;
}

export interface DeckFolderReport {
  ecrits: number;
  medias: number;
  manquantes: string[];
}

export interface DeckFolderWrite {
  dir: string;
  medias: number;
  manquantes: string[];
}

const journal = (...a: unknown[]) => console.warn(...a);

// ---- media file names ----

/** Decodes URL escapes; a text that is not a valid escape sequence (a literal "%") stays as it is. */
export function decoderUrl(s: string): string {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
}

/** The media names of one file: image key → file name, and the names taken. */
export interface NomsDeMedias {
  parCle: Map<string, string>;
  pris: Set<string>;
}

export const nomsDeMedias = (): NomsDeMedias => ({ parCle: new Map(), pris: new Set() });

const FIN_EXTENSION = /\.[A-Za-z0-9]{2,5}$/;

function avecNumero(nom: string, n: number | string): string {
  const i = nom.lastIndexOf(".");
  return i <= 0 ? `${nom}-${n}` : `${nom.slice(0, i)}-${n}${nom.slice(i)}`;
}

/** The media file name of an image key within one file; the same key keeps its first name. */
export function mediaFileName(key: string, noms: NomsDeMedias): string {
  const deja = noms.parCle.get(key);
  if (deja !== undefined) return deja;
  const segment = key.slice(key.lastIndexOf("/") + 1);
  let nom = safeName(decoderUrl(segment).replace(/^local:/, ""));
  if (!FIN_EXTENSION.test(nom)) nom += ".png";
  let choisi = nom;
  if (noms.pris.has(choisi)) {
    choisi = "";
    for (let n = 2; n <= 499 && choisi === ""; n++) {
      const essai = avecNumero(nom, n);
      if (!noms.pris.has(essai)) choisi = essai;
    }
    if (choisi === "") choisi = `${Date.now()}-${nom}`;
  }
  noms.parCle.set(key, choisi);
  noms.pris.add(choisi);
  return choisi;
}

// ---- pictures inside note HTML ----

/**
 * The HTML with each keyed picture pointing at its media file ("media/<file>")
 * instead of carrying its key, and each keyless picture of a local file left
 * without a source (the address means nothing on another device). Web and
 * data addresses stay; a text without pictures comes back unchanged.
 */
export function imagesVersMedias(html: string, nommer: (key: string) => string): string {
  return remplacerImages(html, (balise) => {
    const key = cleDeBalise(balise);
    if (key !== null) return cleVersSrc(balise, `media/${nommer(key)}`);
    return srcLocale(balise) ? sansSrc(balise) : balise;
  });
}

// ---- building and reading deck.json ----

const vide = (v: unknown) => v === null || v === undefined || v === "";
const entier = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const nombreOuNull = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

function champsDeNote(fields: unknown): Record<string, unknown> {
  return fields !== null && typeof fields === "object" && !Array.isArray(fields) ? (fields as Record<string, unknown>) : {};
}

function schedulingDe(carte: Row, maintenant: string): CardScheduling {
  return {
    state: vide(carte.state) ? "new" : String(carte.state),
    due: vide(carte.due) ? maintenant : String(carte.due),
    stability: nombreOuNull(carte.stability),
    difficulty: nombreOuNull(carte.difficulty),
    reps: entier(carte.reps),
    lapses: entier(carte.lapses),
    elapsedDays: entier(carte.elapsed_days),
    scheduledDays: entier(carte.scheduled_days),
    lastReview: vide(carte.last_review) ? null : String(carte.last_review),
  };
}

function noteDuFichier(note: Row, noms: NomsDeMedias, cartes: Row[] | undefined, maintenant: string): DeckFileNote {
  const nommer = (key: string) => mediaFileName(key, noms);
  const fields: Record<string, unknown> = {};
  for (const [cle, valeur] of Object.entries(champsDeNote(note.fields))) {
    if (cle === "tags") continue;
    if (cle === "imageKey" && typeof valeur === "string" && valeur !== "") fields.image = `media/${nommer(valeur)}`;
    else fields[cle] = typeof valeur === "string" ? imagesVersMedias(valeur, nommer) : valeur;
  }
  const out: DeckFileNote = { type: texte(note.type), fields };
  const tags = champsDeNote(note.fields).tags;
  if (Array.isArray(tags) && tags.length > 0) out.tags = tags.map(String);
  if (cartes && cartes.length > 0) out.scheduling = cartes.map((c) => schedulingDe(c, maintenant));
  return out;
}

const indexDe = (c: Row) => (typeof c.template_index === "number" ? c.template_index : 0);

// A pass over every deck builds every deck's file: each finds its notes here
// rather than in a walk over every note.
const notesVivantesParDeck = selonLesTables(["notes"], () => grouper(vivants("notes"), "deck_id"));

/** The deck's file and its media names by image key; nothing for a missing or deleted deck. */
export function buildDeckFile(
  deckId: string,
  options: { withScheduling?: boolean } = {},
): { file: DeckFile; media: Map<string, string> } | undefined {
  const deck = vivant("decks", deckId);
  if (!deck) return undefined;
  const notes = (notesVivantesParDeck().get(String(deckId)) ?? [])
    .filter((n) => n.deck_id === deckId)
    .sort((a, b) => {
      const x = texte(a.created_at);
      const y = texte(b.created_at);
      return x < y ? -1 : x > y ? 1 : 0;
    });
  let cartesParNote: Map<string, Row[]> | undefined;
  if (options.withScheduling) {
    const ids = new Set(notes.map((n) => n.id));
    cartesParNote = new Map();
    for (const c of vivants("cards")) {
      const nid = String(c.note_id);
      if (!ids.has(nid)) continue;
      const liste = cartesParNote.get(nid);
      if (liste) liste.push(c);
      else cartesParNote.set(nid, [c]);
    }
    for (const liste of cartesParNote.values()) liste.sort((a, b) => indexDe(a) - indexDe(b));
  }
  const maintenant = new Date().toISOString();
  const noms = nomsDeMedias();
  const notesDuFichier = notes.map((n) => noteDuFichier(n, noms, cartesParNote?.get(n.id), maintenant));
  const file: DeckFile = {
    format: DECK_FORMAT,
    version: DECK_VERSION,
    deck: { name: vide(deck.name) ? NOM_DECK_PAR_DEFAUT : String(deck.name) },
    media: [...noms.parCle.values()],
    notes: notesDuFichier,
    exportedAt: maintenant,
  };
  return { file, media: noms.parCle };
}

/** The text of deck.json: two-space indentation. */
export const texteDuDeck = (file: DeckFile) => JSON.stringify(file, null, 2);

/** A media name that would climb out of the deck's media folder, or name it, is never read. */
export function nomDeMediaSur(nom: unknown): nom is string {
  return typeof nom === "string" && nom !== "" && !nom.includes("/") && !nom.includes("\\") && nom !== "." && nom !== "..";
}

export const PAS_UN_DECK = "ce fichier n'est pas un deck Verolune";

/** Reads a deck.json value; the loader answers a listed media file or nothing. */
export async function parseNativeDeck(
  valeur: unknown,
  charger: (nom: string) => Promise<MediaFile | null | undefined>,
): Promise<ParsedDeck> {
  if (valeur === null || typeof valeur !== "object" || Array.isArray(valeur)) throw new Error(PAS_UN_DECK);
  const v = valeur as Record<string, unknown>;
  if (v.format !== DECK_FORMAT || !Array.isArray(v.notes)) throw new Error(PAS_UN_DECK);
  if (typeof v.version === "number" && v.version > DECK_VERSION) {
    throw new Error(traduire("deck créé par une version plus récente de Verolune (v{version})", { version: v.version }));
  }
  const media = new Map<string, MediaFile>();
  let mediaManquants = 0;
  for (const nom of Array.isArray(v.media) ? v.media : []) {
    let fichier: MediaFile | null | undefined;
    if (nomDeMediaSur(nom)) {
      try {
        fichier = await charger(nom);
      } catch {
        fichier = undefined;
      }
    }
    if (fichier && typeof nom === "string") media.set(nom, fichier);
    else mediaManquants++;
  }
  const notes: ParsedNote[] = (v.notes as unknown[]).map((n) => {
    const note = n !== null && typeof n === "object" ? (n as Record<string, unknown>) : {};
    return {
      type: texte(note.type),
      fields: { ...champsDeNote(note.fields) },
      tags: Array.isArray(note.tags) ? note.tags.map(String) : undefined,
      scheduling: Array.isArray(note.scheduling) ? (note.scheduling as ParsedNote["scheduling"]) : undefined,
    };
  });
  const deck = v.deck !== null && typeof v.deck === "object" ? (v.deck as Record<string, unknown>) : {};
  const name = typeof deck.name === "string" && deck.name !== "" ? deck.name : "Deck importé";
  return { name, notes, media, mediaManquants, source: "native" };
}

// ---- where each deck's folder lies ----

/** "Decks/<place in the course tree>/<safe name>" of a deck row. */
export function deckFolderPath(deck: Row): string {
  const nom = vide(deck.name) ? NOM_DECK_PAR_DEFAUT : String(deck.name);
  return `${DECKS_DIR}/${destFolder(deck.subject_id as string | null, deck.chapter_id as string | null)}/${safeName(nom)}`;
}

/** The decks that get a folder: live and not dynamic, in deck order. */
export function decksAvecDossier(): Row[] {
  return parPosition(vivants("decks").filter((d) => d.is_dynamic !== true));
}

const cleDeChemin = (p: string) => p.normalize("NFC").toLowerCase();

/**
 * The folder of every deck that gets one. Two decks whose names give one safe
 * name in one place would share a folder and overwrite each other's mirror:
 * the one recorded there keeps it (else the first in deck order), the others
 * get " (2)", " (3)", ….
 */
export function dossiersDesDecks(dirs: Record<string, string>, decks?: Row[]): ReadonlyMap<string, string> {
  if (decks !== undefined) return calculerDossiers(dirs, decks).dossiers;
  // A pass writes every deck in turn and each asks for every deck's folder:
  // the answer is kept while the decks and the course tree stay as they were
  // and the record says the same of the decks that share a place, the only
  // ones whose folder it decides.
  const cache = dossiersEnCache();
  if (cache.calcul === null || cache.cle !== cleDesPartages(cache.calcul.partages, dirs)) {
    cache.calcul = calculerDossiers(dirs, decksAvecDossier());
    cache.cle = cleDesPartages(cache.calcul.partages, dirs);
  }
  return cache.calcul.dossiers;
}

const dossiersEnCache = selonLesTables(["decks", "chapters", "subjects", "semesters", "academic_years"], () => ({
  cle: "",
  calcul: null as ReturnType<typeof calculerDossiers> | null,
}));

const cleDesPartages = (ids: readonly string[], dirs: Record<string, string>) => JSON.stringify(ids.map((id) => dirs[id] ?? null));

/** The folders, and the decks that share a place with another (the record settles which keeps it). */
function calculerDossiers(dirs: Record<string, string>, decks: Row[]): { dossiers: Map<string, string>; partages: string[] } {
  const parChemin = new Map<string, Row[]>();
  for (const d of decks) {
    const cle = cleDeChemin(deckFolderPath(d));
    const g = parChemin.get(cle);
    if (g) g.push(d);
    else parChemin.set(cle, [d]);
  }
  const partages: string[] = [];
  for (const groupe of parChemin.values()) if (groupe.length > 1) for (const d of groupe) partages.push(String(d.id));
  const out = new Map<string, string>();
  const pris = new Set(parChemin.keys());
  for (const groupe of parChemin.values()) {
    const base = deckFolderPath(groupe[0]);
    const titulaire = groupe.find((d) => dirs[d.id] !== undefined && cleDeChemin(dirs[d.id]) === cleDeChemin(base)) ?? groupe[0];
    out.set(titulaire.id, base);
    let n = 2;
    for (const d of groupe) {
      if (d === titulaire) continue;
      let chemin = `${base} (${n})`;
      while (pris.has(cleDeChemin(chemin))) chemin = `${base} (${++n})`;
      n++;
      pris.add(cleDeChemin(chemin));
      out.set(d.id, chemin);
    }
  }
  return { dossiers: out, partages };
}

// ---- the deckDirs record ----

function commeCarte(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (v === null || typeof v !== "object" || Array.isArray(v)) return out;
  for (const [k, d] of Object.entries(v as Record<string, unknown>)) if (typeof d === "string" && d !== "") out[k] = d;
  return out;
}

export async function lireDeckDirs(): Promise<Record<string, string>> {
  return commeCarte(await localDB.getMeta(CLE_DECK_DIRS));
}

// Each change reads the entry afresh and writes it whole, one after another,
// and only when it really changes.
let fileDirs: Promise<unknown> = Promise.resolve();

export function changerDeckDirs(change: (dirs: Record<string, string>) => boolean): Promise<void> {
  const p = fileDirs.then(async () => {
    const brut = await localDB.getMeta(CLE_DECK_DIRS);
    const dirs = commeCarte(brut);
    if (change(dirs)) await localDB.setMeta(CLE_DECK_DIRS, dirs);
  });
  fileDirs = p.catch(() => undefined);
  return p;
}

export const noterDossierDuDeck = (deckId: string, dir: string) =>
  changerDeckDirs((d) => {
    if (d[deckId] === dir) return false;
    d[deckId] = dir;
    return true;
  });

/**
 * Removes a deck folder that is no longer any deck's. The record comes from
 * other devices too and the host removes whole trees, so only a path below
 * "Decks" with plain segments, holding a deck.json, and under which no other
 * deck lives, is removed; anything else is kept and logged.
 */
export async function retirerDossierDeDeck(dir: string, gardes: Iterable<string>): Promise<boolean> {
  const segments = dir.split("/");
  const sur =
    segments.length >= 2 && segments[0] === DECKS_DIR && segments.every((s) => s !== "" && s !== "." && s !== "..") && !dir.includes("\\");
  const cle = cleDeChemin(dir);
  let occupe = false;
  for (const g of gardes) {
    const k = cleDeChemin(g);
    if (k === cle || k.startsWith(`${cle}/`)) occupe = true;
  }
  let aUnDeck = false;
  if (sur && !occupe) {
    try {
      aUnDeck = await vaultExists(`${dir}/deck.json`);
    } catch {
      aUnDeck = false;
    }
  }
  if (!sur || occupe || !aUnDeck) {
    journal("[deckFiles] dossier gardé", dir);
    return false;
  }
  try {
    await vaultRemove(dir);
    return true;
  } catch {
    return false;
  }
}

// ---- writing ----

async function existe(rel: string): Promise<boolean> {
  try {
    return await vaultExists(rel);
  } catch {
    return false;
  }
}

async function octetsDe(key: string): Promise<Uint8Array | undefined> {
  try {
    return await lireImage(key);
  } catch {
    return undefined;
  }
}

/** Writes one deck's folder; nothing for a missing or deleted deck. */
export async function writeDeckFolder(
  deckId: string,
  options: { withScheduling?: boolean } = {},
): Promise<DeckFolderWrite | undefined> {
  const construit = buildDeckFile(deckId, options);
  if (!construit) return undefined;
  const deck = vivant("decks", deckId);
  if (!deck) return undefined;
  const dirs = await lireDeckDirs();
  const dossiers = dossiersDesDecks(dirs);
  const dir = dossiers.get(deckId) ?? deckFolderPath(deck);
  await vaultWriteText(`${dir}/deck.json`, texteDuDeck(construit.file));
  let medias = 0;
  const manquantes: string[] = [];
  for (const [key, nom] of construit.media) {
    const rel = `${dir}/media/${nom}`;
    if (await existe(rel)) {
      medias++;
      continue;
    }
    const octets = await octetsDe(key);
    if (!octets) {
      manquantes.push(nom);
      continue;
    }
    try {
      await vaultWrite(rel, octets);
      medias++;
    } catch (e) {
      manquantes.push(nom);
      journal("[deckFiles] média non écrit", rel, messageOf(e));
    }
  }
  const ancien = dirs[deckId];
  if (ancien !== undefined && ancien !== dir) {
    const gardes = [...dossiers.values(), ...Object.entries(dirs).filter(([id]) => id !== deckId).map(([, d]) => d)];
    await retirerDossierDeDeck(ancien, gardes);
  }
  await noterDossierDuDeck(deckId, dir);
  return { dir, medias, manquantes };
}

export const exportDeckWithScheduling = (deckId: string) => writeDeckFolder(deckId, { withScheduling: true });

/** Writes every deck's folder, then removes the folders of decks that are gone when adoption allows. */
export async function writeAllDeckFolders(): Promise<DeckFolderReport> {
  const decks = decksAvecDossier();
  const rapport: DeckFolderReport = { ecrits: 0, medias: 0, manquantes: [] };
  for (const d of decks) {
    try {
      const r = await writeDeckFolder(d.id);
      if (!r) continue;
      rapport.ecrits++;
      rapport.medias += r.medias;
      const nom = vide(d.name) ? NOM_DECK_PAR_DEFAUT : String(d.name);
      for (const m of r.manquantes) rapport.manquantes.push(`${nom} › ${m}`);
    } catch (e) {
      journal("[deckFiles] projection échouée", d.id, messageOf(e));
    }
  }
  if (adoptionPermise().ok) await retirerDossiersOrphelins(new Set(decks.map((d) => d.id)));
  return rapport;
}

/** Removes the folders and records of the recorded decks that are not among the given ones. */
async function retirerDossiersOrphelins(gardes: Set<string>, seulement?: Set<string>): Promise<void> {
  const dirs = await lireDeckDirs();
  const partis = Object.keys(dirs).filter((id) => !gardes.has(id) && (!seulement || seulement.has(id)));
  if (partis.length === 0) return;
  const vivantsDirs = [...dossiersDesDecks(dirs).values(), ...Object.entries(dirs).filter(([id]) => gardes.has(id)).map(([, d]) => d)];
  for (const id of partis) await retirerDossierDeDeck(dirs[id], vivantsDirs);
  await changerDeckDirs((d) => {
    let change = false;
    for (const id of partis) if (Object.hasOwn(d, id)) change = delete d[id];
    return change;
  });
}

// ---- the watcher ----

/** The signature of every deck that gets a folder: what, when it changes, needs the folder rewritten. */
export function deckSignatures(dirs: Record<string, string> = {}): Map<string, string> {
  const decks = decksAvecDossier();
  const ids = new Set(decks.map((d) => d.id));
  const parDeck = new Map<string, { n: number; max: string }>();
  for (const n of localDB.getAllSync("notes")) {
    if (!estVivant(n)) continue;
    const id = String(n.deck_id);
    if (!ids.has(id)) continue;
    const e = parDeck.get(id) ?? { n: 0, max: "" };
    e.n++;
    const u = texte(n.updated_at);
    if (u > e.max) e.max = u;
    parDeck.set(id, e);
  }
  const dossiers = dossiersDesDecks(dirs, decks);
  const out = new Map<string, string>();
  for (const d of decks) {
    const e = parDeck.get(d.id) ?? { n: 0, max: "" };
    out.set(d.id, [texte(d.name), e.n, e.max, texte(d.updated_at), dossiers.get(d.id) ?? deckFolderPath(d)].join("|"));
  }
  return out;
}

export const DELAI_SURVEILLANCE_MS = 1500;

export function creerSurveillanceDesDecks() {
  let ecrites = new Map<string, string>();
  let enCours = false;
  let minuteur: ReturnType<typeof setTimeout> | undefined;
  let demarree = false;
  let derniere: Promise<void> = Promise.resolve();

  /** Rewrites the folders of decks whose signature changed and removes those of decks recorded before and gone. */
  async function rewriteChangedDeckFolders(): Promise<void> {
    if (enCours) return;
    enCours = true;
    try {
      const signatures = deckSignatures(await lireDeckDirs());
      for (const [id, sig] of signatures) {
        if (ecrites.get(id) === sig) continue;
        try {
          await writeDeckFolder(id);
        } catch (e) {
          journal("[deckFiles] projection échouée", id, messageOf(e));
        }
      }
      const partis = new Set([...ecrites.keys()].filter((id) => !signatures.has(id)));
      if (partis.size > 0) await retirerDossiersOrphelins(new Set(signatures.keys()), partis);
      ecrites = signatures;
    } finally {
      enCours = false;
    }
  }

  function planifier(): void {
    if (minuteur !== undefined) clearTimeout(minuteur);
    minuteur = setTimeout(() => {
      minuteur = undefined;
      derniere = rewriteChangedDeckFolders().catch((e) => journal("[deckFiles] passe échouée", messageOf(e)));
    }, DELAI_SURVEILLANCE_MS);
  }

  /** Starts the watcher once: decks whose folder already holds a deck.json are not rewritten at start. */
  async function startDeckFolderWatch(cible: EventTarget = window): Promise<void> {
    if (demarree) return;
    demarree = true;
    cible.addEventListener(CHANGE_EVENT, planifier);
    try {
      const dirs = await lireDeckDirs();
      const signatures = deckSignatures(dirs);
      const dossiers = dossiersDesDecks(dirs);
      for (const [id, sig] of signatures) if (await existe(`${dossiers.get(id)}/deck.json`)) ecrites.set(id, sig);
    } catch (e) {
      journal("[deckFiles] départ de la surveillance", messageOf(e));
    }
    planifier();
  }

  /** Stops listening; a pass already under way finishes. */
  function arreter(cible: EventTarget = window): void {
    cible.removeEventListener(CHANGE_EVENT, planifier);
    if (minuteur !== undefined) clearTimeout(minuteur);
    minuteur = undefined;
    demarree = false;
  }

  return { startDeckFolderWatch, rewriteChangedDeckFolders, arreter, passeLancee: () => derniere };
}

const surveillance = creerSurveillanceDesDecks();
export const rewriteChangedDeckFolders = surveillance.rewriteChangedDeckFolders;
export const startDeckFolderWatch = (): void => {
  void surveillance.startDeckFolderWatch();
};
