// A deck comes in from a file: our own deck.json (alone or zipped with its
// pictures), an Anki package or a card list. Every reader hands over the
// same ParsedDeck; one import turns it into a new deck with its notes,
// cards, pictures, study state and answer history, and reports what it did
// and what it refused.
import { traduire } from "../i18n";
import { AVANCE_MAX_MS, COMPTE_MAX, DATE_MIN_MS, JOURS_MAX, compteBorne, instantBorne, passeBorne } from "../bornes";
import { decoderTexte, pasDuTexte } from "../encodage";
import {
  cardTemplateIndices,
  localDB,
  newCardRow,
  notifierChangement,
  nouvelId,
  oublierEnMasse,
  removeRow,
  withBulkWrites,
  writeRow,
} from "../localdb";
import { vivants } from "../localdb/lecture";
import type { FichierAImporter } from "../library/fichiers";
import { decoderUrl, parseNativeDeck } from "./deckFile";
import { enregistrerImage, supprimerImage } from "./images";
import { nettoyerHtmlImporte } from "./nettoyage";
import { dezipperBorne, nomsZip, RefusZip } from "../sync/zipBorne";
import type { CardScheduling, ImportedReview, MediaFile, ParsedDeck, ParsedNote } from "./paquetImporte";
import { transferts, type ProgressionImportResult } from "./transferts";
import { EXTENSIONS_IMAGES, typeParExtension } from "../typesParExtension";

export type { MediaFile, ParsedDeck, ParsedNote } from "./paquetImporte";

export interface DeckImportReport {
  deckId: string;
  deckName: string;
  notes: number;
  cards: number;
  media: number;
  mediaManquants: number;
  cartesEtudiees: number;
  revisions: number;
  skipped: { reason: string; count: number }[];
}

export type Progression = (fait: number, total: number) => void;

export const IMPORT_ACCEPT = ".apkg,.zip,.json,.csv,.tsv,.txt";
export const NOM_IMPORTE_PAR_DEFAUT = "Deck importé";
export const ERREUR_AUCUNE_NOTE = "ce fichier ne contient aucune note : aucun deck n'est créé";

// ---- choosing the reader ----

export function mimeDeMedia(nom: string): string {
  return typeParExtension(nom, EXTENSIONS_IMAGES);
}

const octetsDe = async (f: FichierAImporter) => new Uint8Array(await f.arrayBuffer());

/** The text of a chosen file in whatever encoding it came; a binary file is refused as such. */
function texteDe(octets: Uint8Array, nom: string): string {
  const texte = decoderTexte(octets);
  if (pasDuTexte(texte)) throw new Error(traduire("{nom} n'est pas un fichier texte : rien n'est importé", { nom }));
  return texte;
}

/** Reads a deck of our own format: a deck.json, or a zip holding one with its pictures. */
export async function lireDeckNatif(f: FichierAImporter): Promise<ParsedDeck> {
  if (!f.name.toLowerCase().endsWith(".zip")) {
    const valeur = JSON.parse(texteDe(await octetsDe(f), f.name));
    return parseNativeDeck(valeur, async () => undefined);
  }
  let entrees: Record<string, Uint8Array>;
  try {
    entrees = dezipperBorne(await octetsDe(f));
  } catch (e) {
    // Too large or too many entries says so; only a damaged archive is "illisible".
    if (e instanceof RefusZip && e.genre !== "format") throw new Error(e.message);
    throw new Error(`archive illisible : ${e instanceof Error ? e.message : String(e)}`);
  }
  // Entry names are only looked up, never used as paths.
  const noms = Object.keys(entrees);
  const deckJson = noms.find((n) => n.endsWith("deck.json"));
  if (deckJson === undefined) {
    if (noms.some((n) => n === "progression.json" || n.endsWith("/progression.json"))) {
      throw new Error("c'est un fichier de progression : ouvre-le avec « Importer » dans les flashcards");
    }
    throw new Error("archive sans deck.json");
  }
  const prefixe = deckJson.slice(0, deckJson.length - "deck.json".length);
  const valeur = JSON.parse(texteDe(entrees[deckJson], deckJson));
  return parseNativeDeck(valeur, async (nom) => {
    const octets = Object.hasOwn(entrees, `${prefixe}media/${nom}`) ? entrees[`${prefixe}media/${nom}`] : undefined;
    return octets ? { name: nom, bytes: octets, mime: mimeDeMedia(nom) } : undefined;
  });
}

/** Chooses the reader by the file name's ending. */
export async function readDeckFile(f: FichierAImporter): Promise<ParsedDeck> {
  const nom = f.name.toLowerCase();
  if (nom.endsWith(".apkg")) return (await import("./apkg")).lireApkg(f);
  if (nom.endsWith(".zip") || nom.endsWith(".json")) return lireDeckNatif(f);
  if (nom.endsWith(".csv") || nom.endsWith(".tsv") || nom.endsWith(".txt")) {
    return (await import("./texteDeck")).lireTexteDeck(texteDe(await octetsDe(f), f.name), f.name);
  }
  throw new Error(traduire("format non reconnu : {nom} (attendu .apkg, .zip, .json, .csv, .tsv ou .txt)", { nom: f.name }));
}

export async function importDeckFile(f: FichierAImporter, progression?: Progression): Promise<DeckImportReport> {
  return importParsedDeck(await readDeckFile(f), progression);
}

export type ResultatImport = { k: "progression"; resultat: ProgressionImportResult } | { k: "deck"; report: DeckImportReport };

/** A zip holding progression.json is a progression file; anything else is a deck. */
export async function importerDeckOuProgression(f: FichierAImporter, progression?: Progression): Promise<ResultatImport> {
  if (f.name.toLowerCase().endsWith(".zip")) {
    // Only the names are read: nothing is inflated before the archive's own checks.
    let noms: string[] = [];
    try {
      noms = nomsZip(await octetsDe(f));
    } catch {
      noms = [];
    }
    if (noms.includes("progression.json")) {
      return { k: "progression", resultat: await transferts.importerProgression(f, progression) };
    }
  }
  return { k: "deck", report: await importDeckFile(f, progression) };
}

// ---- validation ----

const TYPES_CONNUS = new Set(["basic", "basic_reversed", "cloze", "image_occlusion", "latex"]);
const estBlanc = (v: unknown) => typeof v !== "string" || v.trim() === "";

/** Why a note cannot be imported, or nothing. */
export function noteRejectReason(note: { type: string; fields: Record<string, unknown> }): string | undefined {
  const f = note.fields;
  if (!TYPES_CONNUS.has(note.type)) return `type de carte inconnu (${note.type})`;
  if (note.type === "cloze") {
    if (estBlanc(f.text)) return "cloze sans texte";
    if (!/\{\{c\d+::/.test(String(f.text))) return "cloze sans aucun trou {{c1::…}}";
    return undefined;
  }
  if (note.type === "image_occlusion") {
    if (f.occlusionsEnPixels === true) return "occlusion d'Anki 23.10 en pixels (réenregistre-la dans un Anki récent)";
    if (!Array.isArray(f.occlusions) || f.occlusions.length === 0) return "occlusion sans masque";
    if (typeof f.imageKey !== "string" || f.imageKey === "") return "occlusion sans image";
    return undefined;
  }
  if (estBlanc(f.front)) return "carte sans recto";
  return undefined;
}

// ---- names and positions ----

/** The name trimmed (or the default), followed by " (2)", " (3)"… when a live deck already bears it. */
export function uniqueDeckName(nom: string): string {
  const base = nom.trim() === "" ? NOM_IMPORTE_PAR_DEFAUT : nom.trim();
  const pris = new Set(vivants("decks").map((d) => String(d.name ?? "")));
  if (!pris.has(base)) return base;
  for (let n = 2; n <= 499; n++) if (!pris.has(`${base} (${n})`)) return `${base} (${n})`;
  return `${base} (${Date.now()})`;
}

function positionSuivante(): number {
  let max = -1;
  for (const d of localDB.getAllSync("decks")) {
    const p = typeof d.position === "number" && Number.isFinite(d.position) ? d.position : 0;
    if (p > max) max = p;
  }
  return max + 1;
}

// ---- the study state as files carry it ----

const ETATS = new Set(["new", "learning", "review", "relearning"]);
const fini = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const jours = (v: unknown) => compteBorne(v, JOURS_MAX);
/** An answer that took more than an hour was left open, not thought over. */
const DUREE_MAX_MS = 3_600_000;

/** A past date (an answer, a last review): none when unreadable or before 1990, now when ahead of the clock. */
function dateIso(v: unknown): string | null {
  const t = passeBorne(v, Date.now());
  return t === null ? null : new Date(t).toISOString();
}

/** A due date: none when unreadable or outside 1990 to a hundred years ahead. */
function echeanceIso(v: unknown): string | null {
  const t = instantBorne(v, DATE_MIN_MS, Date.now() + AVANCE_MAX_MS);
  return t === null ? null : new Date(t).toISOString();
}

/** One card's imported state with every unreadable value put back to its default; nothing for a new card. */
export function lireScheduling(s: unknown, t: string): Required<CardScheduling> | undefined {
  if (s === null || typeof s !== "object" || Array.isArray(s)) return undefined;
  const e = s as Record<string, unknown>;
  const reviews: ImportedReview[] = [];
  for (const r of Array.isArray(e.reviews) ? e.reviews : []) {
    if (r === null || typeof r !== "object") continue;
    const v = r as Record<string, unknown>;
    const quand = dateIso(v.reviewedAt);
    if (!fini(v.rating) || !Number.isInteger(v.rating) || v.rating < 1 || v.rating > 4 || quand === null) continue;
    reviews.push({
      rating: v.rating,
      stateBefore: typeof v.stateBefore === "string" && ETATS.has(v.stateBefore) ? v.stateBefore : "new",
      stability: fini(v.stability) ? v.stability : null,
      difficulty: fini(v.difficulty) ? v.difficulty : null,
      elapsedDays: jours(v.elapsedDays),
      scheduledDays: jours(v.scheduledDays),
      durationMs: fini(v.durationMs) && v.durationMs >= 0 && v.durationMs <= DUREE_MAX_MS ? Math.trunc(v.durationMs) : null,
      reviewedAt: quand,
    });
  }
  return {
    state: typeof e.state === "string" && ETATS.has(e.state) ? e.state : "new",
    due: echeanceIso(e.due) ?? t,
    stability: fini(e.stability) ? e.stability : null,
    difficulty: fini(e.difficulty) ? e.difficulty : null,
    reps: compteBorne(e.reps, COMPTE_MAX),
    lapses: compteBorne(e.lapses, COMPTE_MAX),
    elapsedDays: jours(e.elapsedDays),
    scheduledDays: jours(e.scheduledDays),
    lastReview: dateIso(e.lastReview),
    suspended: e.suspended === true,
    reviews,
  };
}

// ---- pictures and markup of the fields ----

const ADRESSE_GARDEE = /^(?:data:|https?:)/i;

/** The media file an address names: its last segment, decoded when that succeeds; the raw segment as a second try. */
function trouverMedia(media: Map<string, MediaFile>, src: string): MediaFile | undefined {
  const brut = src.slice(src.lastIndexOf("/") + 1);
  return media.get(decoderUrl(brut)) ?? media.get(brut);
}

/** Stores each media file once, whatever the number of notes that use it. */
function stockeur(media: Map<string, MediaFile>) {
  const cles = new Map<string, Promise<string>>();
  return {
    stocker(m: MediaFile): Promise<string> {
      let p = cles.get(m.name);
      if (!p) {
        p = enregistrerImage(m.bytes, m.mime);
        cles.set(m.name, p);
      }
      return p;
    },
    trouver: (src: string) => trouverMedia(media, src),
    get nombre() {
      return cles.size;
    },
    /** Removes every picture stored so far (each one's key is new, so nothing else names it). */
    async retirer(): Promise<void> {
      const stockees = await Promise.allSettled(cles.values());
      await Promise.all(stockees.map((r) => (r.status === "fulfilled" ? supprimerImage(r.value) : undefined)));
    },
  };
}

async function imagesVersCles(html: string, s: ReturnType<typeof stockeur>): Promise<string> {
  if (!html.includes("<img") && !html.includes("<IMG")) return html;
  const modele = document.createElement("template");
  modele.innerHTML = html;
  for (const img of modele.content.querySelectorAll("img")) {
    const src = img.getAttribute("src");
    if (src === null || ADRESSE_GARDEE.test(src.trim())) continue;
    const m = s.trouver(src);
    if (!m) continue;
    img.setAttribute("data-mkey", await s.stocker(m));
    img.removeAttribute("src");
  }
  return modele.innerHTML;
}

// Text whose only markup is bare formatting tags (and pictures carrying only
// their key) has nothing to clean; everything else goes through the cleaner.
const BALISAGE_NU =
  /^(?:[^<]|<\/?(?:b|i|u|s|em|strong|small|mark|sub|sup|br|hr|p|div|span|ul|ol|li|code|pre|blockquote|h[1-6]|table|thead|tbody|tr|td|th)\s*\/?>|<img data-mkey="[A-Za-z0-9:._-]*"\s*\/?>)*$/i;

export const nettoyerChamp = (html: string) => (BALISAGE_NU.test(html) ? html : nettoyerHtmlImporte(html));

async function convertirChamps(fields: Record<string, unknown>, s: ReturnType<typeof stockeur>): Promise<Record<string, unknown>> {
  const out: Record<string, unknown> = {};
  for (const [cle, valeur] of Object.entries(fields)) {
    if (cle === "image" && typeof valeur === "string") continue;
    // A NUL never belongs in a field: stored, it cuts the text short in every copy written out.
    out[cle] = typeof valeur === "string" ? nettoyerChamp(await imagesVersCles(valeur.replaceAll("\u0000", ""), s)) : valeur;
  }
  if (typeof fields.image === "string") {
    const m = s.trouver(fields.image);
    if (m) out.imageKey = await s.stocker(m);
  }
  if (Array.isArray(out.context)) {
    out.context = out.context.map((ligne) =>
      ligne !== null && typeof ligne === "object" && typeof (ligne as { html?: unknown }).html === "string"
        ? { ...(ligne as object), html: nettoyerChamp((ligne as { html: string }).html) }
        : ligne,
    );
  }
  return out;
}

const pause = () => new Promise<void>((r) => setTimeout(r, 0));

// ---- the import ----

/** Turns a read deck into a new deck of the database. */
export async function importParsedDeck(p: ParsedDeck, progression?: Progression): Promise<DeckImportReport> {
  // An empty deck reported as imported would hide that the file held nothing.
  if (p.notes.length === 0) throw new Error(traduire(ERREUR_AUCUNE_NOTE));
  const s = stockeur(p.media);
  const rapport: DeckImportReport = {
    deckId: nouvelId(),
    deckName: uniqueDeckName(p.name),
    notes: 0,
    cards: 0,
    media: 0,
    mediaManquants: p.mediaManquants ?? 0,
    cartesEtudiees: 0,
    revisions: 0,
    skipped: [],
  };
  const refus = new Map<string, number>();
  // Every row this import creates, so that a failure can take them all back.
  const crees: { table: string; id: string }[] = [];
  const creer = (table: string, id: string, ligne: Record<string, unknown>) => {
    crees.push({ table, id });
    return writeRow(table, id, ligne);
  };
  let oubliees = false;
  try {
    await withBulkWrites(async () => {
      try {
        await ecrireLeDeck();
      } catch (e) {
        // Nothing has left the bulk buffer yet: the rows are dropped unwritten.
        oublierEnMasse(crees);
        oubliees = true;
        throw e;
      }
    }, { echecSignale: true });
  } catch (e) {
    // The flush failed part way: what reached the database is deleted.
    if (!oubliees) await effacer(crees);
    await s.retirer();
    throw e;
  } finally {
    rapport.media = s.nombre;
    rapport.skipped = [...refus].map(([reason, count]) => ({ reason, count }));
    notifierChangement();
  }
  return rapport;

  async function ecrireLeDeck(): Promise<void> {
    await creer("decks", rapport.deckId, { name: rapport.deckName, position: positionSuivante() });
    const t = new Date().toISOString();
    const total = p.notes.length;
    let fait = 0;
    for (const n of p.notes) {
      const brut = n.fields !== null && typeof n.fields === "object" && !Array.isArray(n.fields) ? n.fields : {};
      const fields = await convertirChamps(brut, s);
      const tags = Array.isArray(n.tags) ? n.tags.filter((x) => typeof x === "string" && x !== "") : [];
      if (tags.length > 0) fields.tags = tags;
      const type = typeof n.type === "string" ? n.type : String(n.type);
      const raison = noteRejectReason({ type, fields });
      if (raison !== undefined) {
        refus.set(raison, (refus.get(raison) ?? 0) + 1);
      } else {
        const noteId = nouvelId();
        await creer("notes", noteId, {
          deck_id: rapport.deckId,
          type,
          fields,
          source_document_id: null,
          source_chunk_id: null,
          notion_id: null,
          ai_generated: false,
          created_at: t,
        });
        const etats = Array.isArray(n.scheduling) ? n.scheduling : [];
        const indices = cardTemplateIndices(type, fields);
        for (let k = 0; k < indices.length; k++) {
          const e = lireScheduling(etats[k], t);
          const carteId = nouvelId();
          await creer("cards", carteId, {
            note_id: noteId,
            template_index: indices[k],
            state: e?.state ?? "new",
            due: e?.due ?? t,
            stability: e?.stability ?? null,
            difficulty: e?.difficulty ?? null,
            elapsed_days: e?.elapsedDays ?? 0,
            scheduled_days: e?.scheduledDays ?? 0,
            reps: e?.reps ?? 0,
            lapses: e?.lapses ?? 0,
            last_review: e?.lastReview ?? null,
            is_leech: false,
            suspended: e?.suspended ?? false,
            created_at: t,
          });
          rapport.cards++;
          if (e && e.state !== "new") rapport.cartesEtudiees++;
          for (const r of e?.reviews ?? []) {
            await creer("review_logs", nouvelId(), {
              card_id: carteId,
              rating: r.rating,
              state_before: r.stateBefore,
              stability: r.stability,
              difficulty: r.difficulty,
              elapsed_days: r.elapsedDays,
              scheduled_days: r.scheduledDays,
              duration_ms: r.durationMs,
              reviewed_at: r.reviewedAt,
            });
            rapport.revisions++;
          }
        }
        rapport.notes++;
      }
      fait++;
      progression?.(fait, total);
      // Let the page show the progress of a long import.
      if (fait % 250 === 0) await pause();
    }
  }
}

/** Deletes rows, memory and database, in one bulk run; a failure is the store's to record. */
async function effacer(lignes: { table: string; id: string }[]): Promise<void> {
  await withBulkWrites(async () => {
    for (const { table, id } of lignes) if (localDB.getSync(table, id)) await removeRow(table, id);
  });
}

/** Every card of the deck back to new, and its answer history deleted. */
export async function resetDeckProgress(deckId: string): Promise<void> {
  const notes = new Set(
    localDB
      .getAllSync("notes")
      .filter((n) => n.deck_id === deckId)
      .map((n) => n.id),
  );
  const cartes = localDB.getAllSync("cards").filter((c) => notes.has(String(c.note_id)));
  const ids = new Set(cartes.map((c) => c.id));
  // One time for all: the deck's cards come back due together.
  const { note_id: _n, template_index: _i, ...neuve } = newCardRow("", 0);
  try {
    await withBulkWrites(async () => {
      for (const c of cartes) await writeRow("cards", c.id, neuve);
      for (const r of localDB.getAllSync("review_logs")) {
        if (ids.has(String(r.card_id))) await removeRow("review_logs", r.id);
      }
    });
  } finally {
    notifierChangement();
  }
}

