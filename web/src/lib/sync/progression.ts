// Progression archives: a student's flashcard progress (and, for all decks,
// their J-method follow-up) carried to a device without iCloud. Importing
// merges instead of copying: what is already here is updated only where the
// file is newer, nothing is doubled, and deletions travel either way only
// when the student asks.
import { zipSync } from "fflate";
import { cheminImage as cheminImageDuCoffre, IMAGES_DIR } from "../decks/cheminImage";
import { traduire } from "../i18n";
import { texteIso } from "../iso";
import { nettoyerChampsImportes } from "../decks/nettoyage";
import { cardTemplateIndices, estVivant, newCardRow, nouvelId, SYNC_TABLE_BY_NAME, type Row } from "../localdb/catalogue";
import type { DeletionEntry } from "../localdb/ecriture";
import { nextUpdatedAt, toMillis } from "../localdb/horloge";
import { AVANCE_MAX_MS, COMPTE_MAX, DATE_MIN_MS, JOURS_MAX, compteBorne, instantBorne, passeBorne } from "../bornes";
import { cleDeContenuNote, sansSrcImages } from "./equivalence";
import { lireEntree, RefusZip, repertoireZip } from "./zipBorne";
import { EXTENSIONS_MEDIAS, typeParExtension } from "../typesParExtension";

export const FORMAT_PROGRESSION = "verolune-progression";
export const VERSION_PROGRESSION = 1;
export const PAS_UNE_PROGRESSION = "ce fichier n'est pas une progression Verolune";
const RIEN_A_EXPORTER = "rien à exporter : ni carte, ni cours suivi en méthode des J";
const NOM_DANGEREUX = "archive de progression refusée : nom dangereux « {nom} »";
const TROP_GROS = "archive de progression refusée : « {nom} » est trop volumineux";

export const TAILLE_MAX_ENTREE = 512 * 1024 * 1024;
export const TAILLE_MAX_TOTALE = 2 * 1024 * 1024 * 1024;

type Ligne = Record<string, unknown>;

// Exported columns after id and updated_at, in the catalogue's order.
const COLONNES: Readonly<Record<string, readonly string[]>> = Object.freeze({
  decks: ["name", "badge", "badge_couleur", "is_dynamic", "filter", "position", "created_at"],
  notes: ["deck_id", "type", "fields", "source_document_id", "source_chunk_id", "notion_id", "ai_generated", "created_at"],
  cards: [
    "note_id", "template_index", "state", "due", "stability", "difficulty", "elapsed_days",
    "scheduled_days", "reps", "lapses", "last_review", "is_leech", "suspended", "created_at",
  ],
  review_logs: ["card_id", "rating", "state_before", "stability", "difficulty", "elapsed_days", "scheduled_days", "duration_ms", "reviewed_at"],
  study_config: [
    "deck_id", "new_per_day", "reviews_per_day", "target_retention", "bury_siblings", "leech_threshold", "leech_action", "session_order", "created_at",
  ],
  deck_deadlines: ["deck_id", "due_on", "cible_kind", "cible_id", "created_at"],
  j_reglages: ["sequence", "fusion", "created_at"],
  j_suivis: ["cible_kind", "cible_id", "label", "subject_id", "sequence", "created_at"],
  j_passages: ["suivi_id", "rank", "done_on", "ressenti", "created_at"],
});

const PLANIFICATION = ["state", "due", "stability", "difficulty", "elapsed_days", "scheduled_days", "reps", "lapses", "last_review", "is_leech"] as const;

export interface LieuDeSuivi {
  matiere: string | null;
  chapitre: string | null;
  poly: string | null;
}

export interface MethodeJExport {
  reglages: Ligne | null;
  suivis: Ligne[];
  passages: Ligne[];
  ronds: { suivi_id: string; rank: number; done_at: string; minutes: number | null }[];
  places: { suivi_id: string; rank: number; day: string; start_min: number | null; updated_at: string | null }[];
  arretes: string[];
}

export interface ProgressionFile {
  format: typeof FORMAT_PROGRESSION;
  version: number;
  exportedAt: string;
  portee: "deck" | "tout";
  decks: Ligne[];
  notes: Ligne[];
  cards: Ligne[];
  review_logs: Ligne[];
  study_config: Ligne[];
  deck_deadlines: Ligne[];
  supprimes: { decks: string[]; notes: string[]; j_suivis: string[] };
  media: Record<string, string>;
  methode_j?: MethodeJExport;
}

export interface MethodeJReport {
  suivisAjoutes: number;
  passagesAjoutes: number;
  introuvables: number;
  supprimesIci: string[];
  supprimesLaBas: string[];
}

export interface ProgressionReport {
  decksCrees: string[];
  decksFusionnes: string[];
  notesAjoutees: number;
  notesMisesAJour: number;
  cartesAjoutees: number;
  cartesAvancees: number;
  revisionsAjoutees: number;
  supprimesIci: { decks: string[]; notes: string[] };
  supprimesLaBas: { decks: string[]; notes: string[] };
  ecartees: { raison: string; nombre: number }[];
  j?: MethodeJReport;
}

export interface ProgressionImportResult {
  bilan: ProgressionReport;
  medias: number;
  restaurer?: () => Promise<ProgressionImportResult>;
  supprimerCommeLaBas?: () => Promise<ProgressionImportResult | null>;
}

export interface ProgressionExport {
  fichier: { name: string; octets: Uint8Array };
  decks: number;
  cartes: number;
  revisions: number;
  medias: number;
  manquantes: number;
  suivisJ: number;
  chemin?: string;
}

export interface ArchiveLue {
  fichier: ProgressionFile;
  medias: (nom: string) => Uint8Array | undefined;
}

// ---- small helpers ----

const txt = (v: unknown): string => (v === null || v === undefined ? "" : String(v));
const plier = (s: unknown) => txt(s).normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase().replace(/\s+/g, " ").trim();
const estObjet = (v: unknown): v is Ligne => v !== null && typeof v === "object" && !Array.isArray(v);
const estId = (v: unknown) => typeof v === "string" || (typeof v === "number" && Number.isFinite(v));
const ms = toMillis;
const plusTard = (a: unknown, b: unknown) => ms(a) > ms(b);

/** A row as the file carries it: id, updated_at, then the table's columns in order, absent as null. */
function exporter(table: string, r: Ligne): Ligne {
  const out: Ligne = { id: String(r.id), updated_at: typeof r.updated_at === "string" ? r.updated_at : null };
  for (const c of COLONNES[table]) out[c] = r[c] === undefined ? null : r[c];
  return out;
}

/** A row as the store keeps it: id, updated_at (now when it has none), no deletion mark, every column. */
function enLigne(table: string, r: Ligne, maintenant: string): Row {
  const spec = SYNC_TABLE_BY_NAME[table];
  const out: Row = { id: String(r.id), updated_at: typeof r.updated_at === "string" && r.updated_at !== "" ? r.updated_at : maintenant, deleted_at: null };
  for (const c of spec.cols) out[c] = r[c] === undefined ? null : r[c];
  return out;
}

// Every data-mkey attribute value of a text, and every non-empty imageKey, at any depth.
const ATTR_MKEY = /data-mkey\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/gi;

/** The image keys a note's fields refer to. */
export function clesImages(v: unknown, out: Set<string> = new Set()): Set<string> {
  if (typeof v === "string") {
    if (v.includes("data-mkey")) for (const m of v.matchAll(ATTR_MKEY)) {
      const k = m[1] ?? m[2] ?? m[3] ?? "";
      if (k !== "") out.add(k);
    }
  } else if (Array.isArray(v)) for (const x of v) clesImages(x, out);
  else if (estObjet(v)) {
    for (const [k, x] of Object.entries(v)) {
      if (k === "imageKey" && typeof x === "string" && x !== "") out.add(x);
      else clesImages(x, out);
    }
  }
  return out;
}

/** The last segment of an image key's vault path, or nothing when the key names anything but one file of the images folder. */
export function nomDeMedia(cheminImage: (k: string) => string, key: string): string | null {
  const chemin = cheminImage(key);
  if (!chemin.startsWith(`${IMAGES_DIR}/`)) return null;
  const nom = chemin.slice(IMAGES_DIR.length + 1);
  return nomSimple(nom) ? nom : null;
}

function nomSimple(nom: unknown): nom is string {
  return typeof nom === "string" && nom !== "" && nom !== "." && nom !== ".." && !/[/\\\0]/.test(nom);
}

export function typeDeMedia(nom: string): string {
  return typeParExtension(nom, EXTENSIONS_MEDIAS);
}

/** Where a tracked course lies, by names, so that another device can find it again. */
export function lieuDuSuivi(suivi: Ligne, ligne: (table: string, id: unknown) => Ligne | undefined): LieuDeSuivi {
  const kind = txt(suivi.cible_kind);
  const doc = kind === "poly" ? ligne("documents", suivi.cible_id) : undefined;
  const chapitre = kind === "chapitre" ? ligne("chapters", suivi.cible_id) : doc ? ligne("chapters", doc.chapter_id) : undefined;
  const matiere = (chapitre ? ligne("subjects", chapitre.subject_id) : undefined) ?? ligne("subjects", doc?.subject_id ?? suivi.subject_id);
  const nom = (r: Ligne | undefined, c: string) => (r && r[c] !== null && r[c] !== undefined ? String(r[c]) : null);
  return { matiere: nom(matiere, "name"), chapitre: nom(chapitre, "name"), poly: nom(doc, "title") };
}

// ---- building the file ----

/** What the export reads. */
export interface SourceExport {
  lignes: (table: string) => Row[];
  suppressions: () => Promise<Record<string, DeletionEntry>>;
  rangement: (deck: Row) => string[];
  cheminImage: (key: string) => string;
  maintenant: () => number;
}

export async function buildProgressionFile(src: SourceExport, deckId?: string | null): Promise<{ fichier: ProgressionFile; cles: Set<string> }> {
  const tout = deckId === undefined || deckId === null;
  const vivants = (t: string) => src.lignes(t).filter(estVivant);
  const decks = vivants("decks").filter((d) => d.is_dynamic !== true && (tout || String(d.id) === deckId));
  if (!tout && decks.length === 0) throw new Error(traduire("deck introuvable"));
  const idsDecks = new Set(decks.map((d) => String(d.id)));
  const notes = vivants("notes").filter((n) => idsDecks.has(txt(n.deck_id)));
  const idsNotes = new Set(notes.map((n) => String(n.id)));
  const cards = vivants("cards").filter((c) => idsNotes.has(txt(c.note_id)));
  const idsCartes = new Set(cards.map((c) => String(c.id)));
  const logs = src.lignes("review_logs").filter((l) => idsCartes.has(txt(l.card_id)));
  const sansDeck = (r: Ligne) => r.deck_id === null || r.deck_id === undefined || r.deck_id === "";
  const reglages = vivants("study_config").filter((r) => idsDecks.has(txt(r.deck_id)) || (tout && sansDeck(r)));
  const echeances = vivants("deck_deadlines").filter((r) => idsDecks.has(txt(r.deck_id)));

  const cles = new Set<string>();
  const notesSorties = notes.map((n) => {
    clesImages(n.fields, cles);
    return { ...exporter("notes", n), fields: sansSrcImages(n.fields) };
  });

  const journal = await src.suppressions();
  const supprimes = { decks: [] as string[], notes: [] as string[], j_suivis: [] as string[] };
  for (const [id, e] of Object.entries(journal)) {
    if (tout) {
      if (e.t === "decks" || e.t === "notes" || e.t === "j_suivis") supprimes[e.t].push(id);
    } else if ((e.t === "decks" && id === deckId) || (e.t === "notes" && e.deck === deckId)) supprimes[e.t].push(id);
  }

  const media: Record<string, string> = {};
  for (const k of cles) {
    const nom = nomDeMedia(src.cheminImage, k);
    if (nom !== null) media[k] = nom;
  }

  const exportedAt = texteIso(src.maintenant());
  const fichier: ProgressionFile = {
    format: FORMAT_PROGRESSION,
    version: VERSION_PROGRESSION,
    exportedAt,
    portee: tout ? "tout" : "deck",
    decks: decks.map((d) => ({ ...exporter("decks", d), rangement: src.rangement(d) })),
    notes: notesSorties,
    cards: cards.map((c) => exporter("cards", c)),
    review_logs: logs.map((l) => exporter("review_logs", l)),
    study_config: reglages.map((r) => exporter("study_config", r)),
    deck_deadlines: echeances.map((r) => exporter("deck_deadlines", r)),
    supprimes,
    media,
  };
  if (tout) fichier.methode_j = methodeJ(src, supprimes.j_suivis);
  return { fichier, cles };
}

function methodeJ(src: SourceExport, arretes: string[]): MethodeJExport {
  const vivants = (t: string) => src.lignes(t).filter(estVivant);
  const index = new Map<string, Map<string, Row>>();
  const ligne = (t: string, id: unknown) => {
    if (id === null || id === undefined) return undefined;
    let m = index.get(t);
    if (!m) index.set(t, (m = new Map(src.lignes(t).map((r) => [String(r.id), r]))));
    return m.get(String(id));
  };
  const suivis = vivants("j_suivis");
  const idsSuivis = new Set(suivis.map((s) => String(s.id)));
  const reglage = vivants("j_reglages")[0];
  const ronds: MethodeJExport["ronds"] = [];
  const passes = vivants("doc_passes");
  for (const s of suivis) {
    if (s.cible_kind !== "poly") continue;
    for (const p of passes) {
      if (txt(p.document_id) !== txt(s.cible_id) || s.cible_id === null) continue;
      ronds.push({ suivi_id: String(s.id), rank: Number(p.rank), done_at: txt(p.done_at), minutes: typeof p.minutes === "number" ? p.minutes : null });
    }
  }
  const places: MethodeJExport["places"] = [];
  for (const it of vivants("study_plan_items")) {
    if (it.kind !== "j" || it.pinned !== true) continue;
    const ref = txt(it.j_ref);
    const i = ref.lastIndexOf(":");
    if (i <= 0 || !idsSuivis.has(ref.slice(0, i))) continue;
    places.push({
      suivi_id: ref.slice(0, i),
      rank: Number(ref.slice(i + 1)),
      day: txt(it.day).slice(0, 10),
      start_min: typeof it.start_min === "number" ? it.start_min : null,
      updated_at: typeof it.updated_at === "string" ? it.updated_at : null,
    });
  }
  return {
    reglages: reglage ? exporter("j_reglages", reglage) : null,
    suivis: suivis.map((s) => ({ ...exporter("j_suivis", s), lieu: lieuDuSuivi(s, ligne) })),
    passages: vivants("j_passages").filter((p) => idsSuivis.has(txt(p.suivi_id))).map((p) => exporter("j_passages", p)),
    ronds,
    places,
    arretes,
  };
}

/** The archive's name: the deck's (or "Tous les decks"), then the export's UTC date. */
export function nomDArchive(fichier: ProgressionFile, safeName: (s: string) => string): string {
  const nom = fichier.portee === "tout" ? "Tous les decks" : safeName(txt(fichier.decks[0]?.name) || "Deck");
  return `${nom} - progression ${fichier.exportedAt.slice(0, 10)}.verolune.zip`;
}

export interface SourceArchive extends SourceExport {
  lireImage: (key: string) => Promise<Uint8Array | undefined>;
  safeName: (s: string) => string;
}

export async function buildProgressionZip(src: SourceArchive, deckId?: string | null): Promise<ProgressionExport> {
  const { fichier } = await buildProgressionFile(src, deckId);
  const suivisJ = fichier.methode_j?.suivis.length ?? 0;
  if (fichier.cards.length === 0 && suivisJ === 0) throw new Error(traduire(RIEN_A_EXPORTER));
  const entrees: Record<string, [Uint8Array, { level: 0 | 6 }]> = {};
  let manquantes = 0;
  let medias = 0;
  for (const [cle, nom] of Object.entries(fichier.media)) {
    let octets: Uint8Array | undefined;
    try {
      octets = await src.lireImage(cle);
    } catch {
      octets = undefined;
    }
    if (!octets) {
      manquantes++;
      delete fichier.media[cle];
      continue;
    }
    if (!entrees[`media/${nom}`]) medias++;
    entrees[`media/${nom}`] = [octets, { level: 0 }];
  }
  // Written after the images, so that `media` lists only those present.
  entrees["progression.json"] = [new TextEncoder().encode(JSON.stringify(fichier)), { level: 6 }];
  const octets = zipSync(entrees, { level: 6 });
  return {
    fichier: { name: nomDArchive(fichier, src.safeName), octets },
    decks: fichier.decks.length,
    cartes: fichier.cards.length,
    revisions: fichier.review_logs.length,
    medias,
    manquantes,
    suivisJ,
  };
}

// ---- reading ----

const refus = (texte: string, nom?: string) => new Error(traduire(texte, nom === undefined ? undefined : { nom }));

function nomDEntreeDangereux(nom: string): boolean {
  return nom.startsWith("/") || /^[A-Za-z]:/.test(nom) || nom.includes("\\") || nom.includes("\0") || nom.split("/").includes("..");
}

/** Whether a value is a progression file (its shape, not its version). */
export function estProgression(v: unknown): v is ProgressionFile {
  return estObjet(v) && v.format === FORMAT_PROGRESSION && Array.isArray(v.decks) && Array.isArray(v.cards);
}

const lignesValides = (v: unknown) => v === undefined || (Array.isArray(v) && v.every((r) => estObjet(r) && estId(r.id)));

/** Checks the whole file; answers it with every optional part present. */
function verifierFichier(v: unknown, cheminImage: (k: string) => string): ProgressionFile {
  if (!estProgression(v)) throw refus(PAS_UNE_PROGRESSION);
  const version = Number((v as unknown as Ligne).version);
  if (version > VERSION_PROGRESSION) {
    throw new Error(traduire("progression créée par une version plus récente de Verolune (v{version}) : mets l'app à jour", { version: String(v.version) }));
  }
  const f = v as unknown as Ligne;
  for (const t of ["decks", "notes", "cards", "review_logs", "study_config", "deck_deadlines"]) {
    if (!lignesValides(f[t])) throw refus(PAS_UNE_PROGRESSION);
  }
  const supprimes = f.supprimes === undefined ? {} : f.supprimes;
  const media = f.media === undefined ? {} : f.media;
  if (!estObjet(supprimes) || !estObjet(media)) throw refus(PAS_UNE_PROGRESSION);
  const ids = (x: unknown) => (Array.isArray(x) ? x.filter(estId).map(String) : []);
  for (const [cle, nom] of Object.entries(media)) {
    if (!nomSimple(nom)) throw refus(NOM_DANGEREUX, String(nom));
    if (nomDeMedia(cheminImage, cle) === null) throw refus(NOM_DANGEREUX, cle);
  }
  let mj: MethodeJExport | undefined;
  if (f.methode_j !== undefined && f.methode_j !== null) {
    const m = f.methode_j;
    if (!estObjet(m) || !lignesValides(m.suivis) || !lignesValides(m.passages)) throw refus(PAS_UNE_PROGRESSION);
    const objets = (x: unknown) => (Array.isArray(x) ? x.filter(estObjet) : []);
    mj = {
      reglages: estObjet(m.reglages) && estId(m.reglages.id) ? m.reglages : null,
      suivis: (m.suivis as Ligne[] | undefined) ?? [],
      passages: (m.passages as Ligne[] | undefined) ?? [],
      ronds: objets(m.ronds) as MethodeJExport["ronds"],
      places: objets(m.places) as MethodeJExport["places"],
      arretes: ids(m.arretes),
    };
  }
  const liste = (t: string) => ((f[t] as Ligne[] | undefined) ?? []);
  const out: ProgressionFile = {
    format: FORMAT_PROGRESSION,
    version,
    exportedAt: txt(f.exportedAt),
    portee: f.portee === "tout" ? "tout" : "deck",
    decks: liste("decks"),
    notes: liste("notes"),
    cards: liste("cards"),
    review_logs: liste("review_logs"),
    study_config: liste("study_config"),
    deck_deadlines: liste("deck_deadlines"),
    supprimes: { decks: ids(supprimes.decks), notes: ids(supprimes.notes), j_suivis: ids(supprimes.j_suivis) },
    media: media as Record<string, string>,
  };
  if (mj) out.methode_j = mj;
  return out;
}

/** Reads the entries of an unzipped archive. */
export function lireProgression(
  entrees: Record<string, Uint8Array>,
  cheminImage: (k: string) => string = cheminImageDuCoffre,
): ArchiveLue {
  const json = entrees["progression.json"];
  if (!json) throw refus(PAS_UNE_PROGRESSION);
  let v: unknown;
  try {
    v = JSON.parse(new TextDecoder().decode(json));
  } catch {
    throw refus(PAS_UNE_PROGRESSION);
  }
  const fichier = verifierFichier(v, cheminImage);
  return { fichier, medias: (nom) => (Object.hasOwn(entrees, `media/${nom}`) ? entrees[`media/${nom}`] : undefined) };
}

/** Reads an archive's bytes: names and sizes checked from its directory, then only what it needs inflated. */
export function lireArchiveProgression(octets: Uint8Array, cheminImage: (k: string) => string = cheminImageDuCoffre): ArchiveLue {
  const tropGros = (nom: string) => traduire(TROP_GROS, { nom });
  let repertoire;
  try {
    repertoire = repertoireZip(octets);
    let total = 0;
    for (const e of repertoire) {
      if (nomDEntreeDangereux(e.nom)) throw refus(NOM_DANGEREUX, e.nom);
      if (e.nom.startsWith("media/") && !e.nom.endsWith("/") && !nomSimple(e.nom.slice("media/".length))) throw refus(NOM_DANGEREUX, e.nom);
      total += e.taille;
      if (e.taille > TAILLE_MAX_ENTREE || total > TAILLE_MAX_TOTALE) throw new Error(tropGros(e.nom));
    }
    const entrees: Record<string, Uint8Array> = {};
    for (const e of repertoire) {
      if (e.nom === "progression.json" || (e.nom.startsWith("media/") && !e.nom.endsWith("/"))) entrees[e.nom] = lireEntree(octets, e, tropGros);
    }
    return lireProgression(entrees, cheminImage);
  } catch (e) {
    if (e instanceof RefusZip) throw new Error(e.genre === "taille" ? e.message : traduire(PAS_UNE_PROGRESSION));
    throw e;
  }
}

// ---- merging flashcards ----

export interface EtatLocal {
  decks: Row[];
  notes: Row[];
  cards: Row[];
  review_logs: Row[];
  study_config: Row[];
  deck_deadlines: Row[];
  supprimes: ReadonlySet<string>;
}

export interface OptionsFusion {
  restaurer?: boolean;
  /** Milliseconds. */
  maintenant: number;
  nouvelId?: () => string;
}

export interface Ecriture {
  table: string;
  row: Ligne;
}

export interface ResultatFusion {
  ecritures: Ecriture[];
  /** Cards of notes whose content the file changed, no longer among their note's cards. */
  retirees: string[];
  placements: { deckId: string; rangement: string[] }[];
  bilan: ProgressionReport;
}

// The stamp of a write that changes a local row: later than the local one
// and than now, so that other devices take it, or the file's when later
// still. A second import compares the file with that stamp and writes nothing.
function tampon(local: Ligne, duFichier: unknown, maintenant: number): string {
  const t = nextUpdatedAt(maintenant, local.updated_at);
  return plusTard(duFichier, t) ? txt(duFichier) : t;
}

/** A stamp of the file, or now when it lies ahead of this device's clock (left as it is when unreadable). */
function stampBorne(v: unknown, maintenant: number): unknown {
  return toMillis(v) > maintenant ? texteIso(maintenant) : v;
}

/**
 * The file's rows with their values brought within range: stamps and
 * reviews ahead of the clock back to now, counts and days outside their
 * range to 0, a due date outside 1990 to a hundred years ahead to now.
 */
function bornerFichier(f: ProgressionFile, maintenant: number): ProgressionFile {
  const iso = texteIso(maintenant);
  const stamps = (r: Ligne): Ligne => ({ ...r, updated_at: stampBorne(r.updated_at, maintenant) });
  const passe = (v: unknown): string | null => {
    const t = v === null || v === undefined ? null : passeBorne(v, maintenant);
    return t === null ? null : texteIso(t);
  };
  const cards = f.cards.map((r) => ({
    ...stamps(r),
    reps: compteBorne(r.reps, COMPTE_MAX),
    lapses: compteBorne(r.lapses, COMPTE_MAX),
    elapsed_days: compteBorne(r.elapsed_days, JOURS_MAX),
    scheduled_days: compteBorne(r.scheduled_days, JOURS_MAX),
    due: instantBorne(r.due, DATE_MIN_MS, maintenant + AVANCE_MAX_MS) === null ? iso : r.due,
    last_review: passe(r.last_review),
  }));
  const review_logs = f.review_logs.map((r) => ({
    ...stamps(r),
    elapsed_days: compteBorne(r.elapsed_days, JOURS_MAX),
    scheduled_days: compteBorne(r.scheduled_days, JOURS_MAX),
    reviewed_at: passe(r.reviewed_at) ?? iso,
  }));
  return { ...f, decks: f.decks.map(stamps), notes: f.notes.map(stamps), cards, review_logs, study_config: f.study_config.map(stamps), deck_deadlines: f.deck_deadlines.map(stamps) };
}

export function fusionnerProgression(local: EtatLocal, fichierBrut: ProgressionFile, o: OptionsFusion): ResultatFusion {
  const fichier = bornerFichier(fichierBrut, o.maintenant);
  const maintenantIso = texteIso(o.maintenant);
  const frais = o.nouvelId ?? nouvelId;
  const supprime = (id: string) => !o.restaurer && local.supprimes.has(id);
  // A row re-created after its deletion here needs a stamp above that deletion.
  const creation = (duFichier: unknown): string =>
    o.restaurer ? nextUpdatedAt(o.maintenant, duFichier) : typeof duFichier === "string" && duFichier !== "" ? duFichier : maintenantIso;
  const ecritures: Ecriture[] = [];
  const ecrire = (table: string, row: Ligne) => ecritures.push({ table, row });
  const bilan: ProgressionReport = {
    decksCrees: [], decksFusionnes: [], notesAjoutees: 0, notesMisesAJour: 0, cartesAjoutees: 0, cartesAvancees: 0, revisionsAjoutees: 0,
    supprimesIci: { decks: [], notes: [] }, supprimesLaBas: { decks: [], notes: [] }, ecartees: [],
  };
  const ecartees = new Map<string, number>();

  // Decks.
  const candidats = local.decks.filter((d) => estVivant(d) && d.is_dynamic !== true);
  const parId = new Map(candidats.map((d) => [String(d.id), d]));
  const tousIds = new Set(local.decks.map((d) => String(d.id)));
  // A row of that id that is only a deleted leftover is no clash: the deck
  // comes back under its own id, stamped above the deleted row.
  const decksMorts = new Map(local.decks.filter((d) => !estVivant(d)).map((d) => [String(d.id), d]));
  const pris = new Set<string>();
  const deckDe = new Map<string, string>();
  const parNom = new Set<string>();
  const supprimesIciDecks = new Set<string>();
  let position = Math.max(0, ...candidats.map((d) => (typeof d.position === "number" ? d.position : 0)));
  const placements: ResultatFusion["placements"] = [];
  for (const fd of fichier.decks) {
    const id = String(fd.id);
    const loc = parId.get(id);
    if (loc) {
      pris.add(id);
      deckDe.set(id, id);
      if (plusTard(fd.updated_at, loc.updated_at)) {
        ecrire("decks", { ...loc, name: fd.name ?? loc.name, badge: fd.badge ?? null, badge_couleur: fd.badge_couleur ?? null, updated_at: tampon(loc, fd.updated_at, o.maintenant) });
      }
      bilan.decksFusionnes.push(txt(fd.name));
      continue;
    }
    if (supprime(id)) {
      bilan.supprimesIci.decks.push(id);
      supprimesIciDecks.add(id);
      continue;
    }
    const nom = plier(fd.name);
    const meme = candidats.find((d) => !pris.has(String(d.id)) && plier(d.name) === nom);
    if (meme) {
      pris.add(String(meme.id));
      deckDe.set(id, String(meme.id));
      parNom.add(id);
      bilan.decksFusionnes.push(txt(meme.name));
      continue;
    }
    const mort = decksMorts.get(id);
    decksMorts.delete(id);
    const nouvel = tousIds.has(id) && !mort ? frais() : id;
    tousIds.add(nouvel);
    position += 1;
    ecrire("decks", {
      ...fd, id: nouvel, updated_at: mort ? tampon(mort, creation(fd.updated_at), o.maintenant) : creation(fd.updated_at), subject_id: null, chapter_id: null, is_dynamic: false, position,
      created_at: fd.created_at ?? maintenantIso,
    });
    deckDe.set(id, nouvel);
    bilan.decksCrees.push(txt(fd.name));
    const rangement = Array.isArray(fd.rangement) ? fd.rangement.filter((s): s is string => typeof s === "string" && s !== "") : [];
    if (rangement.length > 0) placements.push({ deckId: nouvel, rangement });
  }

  // Notes.
  const notesVivantes = local.notes.filter(estVivant);
  const noteParId = new Map(notesVivantes.map((n) => [String(n.id), n]));
  const idsNotes = new Set(local.notes.map((n) => String(n.id)));
  const notesMortes = new Map(local.notes.filter((n) => !estVivant(n)).map((n) => [String(n.id), n]));
  const parDeck = new Map<string, { n: Row; cle: string }[]>();
  const dansLeDeck = (deck: string) => {
    let l = parDeck.get(deck);
    if (!l) parDeck.set(deck, (l = notesVivantes.filter((n) => txt(n.deck_id) === deck).map((n) => ({ n, cle: cleDeContenuNote(n.type, n.fields) }))));
    return l;
  };
  const decksDuFichier = new Set(deckDe.values());
  const notesPrises = new Set<string>();
  const noteDe = new Map<string, string>();
  const contenu = new Map<string, { type: string; fields: Record<string, unknown> | null }>();
  const changees = new Set<string>();
  const ecarter = (raison: string) => ecartees.set(raison, (ecartees.get(raison) ?? 0) + 1);
  const champs = (v: unknown) => (estObjet(v) ? v : null);
  for (const lue of fichier.notes) {
    // Fields from a file are cleaned as they are stored, like any other import.
    const fn: typeof lue = { ...lue, fields: nettoyerChampsImportes(lue.fields) };
    const deckFichier = txt(fn.deck_id);
    const deck = deckDe.get(deckFichier);
    if (!deck) {
      if (!supprimesIciDecks.has(deckFichier)) ecarter("note sans deck dans le fichier");
      continue;
    }
    const id = String(fn.id);
    // The same id in a deck the file does not carry is another note that
    // happens to share it: a new note, never a move that overwrites it.
    const meme = noteParId.get(id);
    const loc = meme && (txt(meme.deck_id) === deck || decksDuFichier.has(txt(meme.deck_id))) ? meme : undefined;
    if (loc) {
      notesPrises.add(id);
      noteDe.set(id, id);
      if (plusTard(fn.updated_at, loc.updated_at)) {
        ecrire("notes", { ...loc, deck_id: deck, type: fn.type, fields: fn.fields, updated_at: tampon(loc, fn.updated_at, o.maintenant) });
        bilan.notesMisesAJour++;
        changees.add(id);
        contenu.set(id, { type: txt(fn.type), fields: champs(fn.fields) });
      } else contenu.set(id, { type: txt(loc.type), fields: champs(loc.fields) });
      continue;
    }
    if (supprime(id)) {
      bilan.supprimesIci.notes.push(id);
      continue;
    }
    if (parNom.has(deckFichier)) {
      const cle = cleDeContenuNote(fn.type, fn.fields);
      const meme = dansLeDeck(deck).find((x) => !notesPrises.has(String(x.n.id)) && x.cle === cle);
      if (meme) {
        const lid = String(meme.n.id);
        notesPrises.add(lid);
        noteDe.set(id, lid);
        contenu.set(lid, { type: txt(meme.n.type), fields: champs(meme.n.fields) });
        continue;
      }
    }
    const morte = notesMortes.get(id);
    notesMortes.delete(id);
    const nouvelle = idsNotes.has(id) && !morte ? frais() : id;
    idsNotes.add(nouvelle);
    notesPrises.add(nouvelle);
    ecrire("notes", {
      ...fn, id: nouvelle, deck_id: deck, source_document_id: null, source_chunk_id: null,
      updated_at: morte ? tampon(morte, creation(fn.updated_at), o.maintenant) : creation(fn.updated_at),
    });
    noteDe.set(id, nouvelle);
    contenu.set(nouvelle, { type: txt(fn.type), fields: champs(fn.fields) });
    bilan.notesAjoutees++;
  }

  // Cards.
  const cartesVivantes = local.cards.filter(estVivant);
  const carteParId = new Map(cartesVivantes.map((c) => [String(c.id), c]));
  const idsCartes = new Set(local.cards.map((c) => String(c.id)));
  const cle = (note: string, index: number) => `${note}\u0000${index}`;
  const parPlace = new Map<string, Row | Ligne>();
  for (const c of cartesVivantes) parPlace.set(cle(txt(c.note_id), indexDe(c.template_index)), c);
  const indices = new Map<string, number[]>();
  const indicesDe = (note: string) => {
    let l = indices.get(note);
    if (!l) {
      const c = contenu.get(note)!;
      indices.set(note, (l = cardTemplateIndices(c.type, c.fields)));
    }
    return l;
  };
  const carteDe = new Map<string, string>();
  const vues = new Set<string>();
  for (const fc of fichier.cards) {
    const note = noteDe.get(txt(fc.note_id));
    if (!note) continue;
    const index = indexDe(fc.template_index);
    if (!indicesDe(note).includes(index)) continue;
    const place = cle(note, index);
    vues.add(place);
    const id = String(fc.id);
    // A card is known by its id only under the same note: another note's card is never overwritten.
    const parSonId = carteParId.get(id);
    const loc = (parSonId && txt(parSonId.note_id) === note ? parSonId : undefined) ?? parPlace.get(place);
    if (loc) {
      carteDe.set(id, String(loc.id));
      const avance = plusTard(fc.last_review, loc.last_review);
      const suspendue = plusTard(fc.updated_at, loc.updated_at);
      if (!avance && !suspendue) continue;
      const row: Ligne = { ...loc };
      if (avance) {
        for (const c of PLANIFICATION) row[c] = fc[c] === undefined ? null : fc[c];
        bilan.cartesAvancees++;
      }
      if (suspendue) row.suspended = fc.suspended === true;
      row.updated_at = tampon(loc, fc.updated_at, o.maintenant);
      ecrire("cards", row);
      continue;
    }
    const nouvelle = idsCartes.has(id) ? frais() : id;
    idsCartes.add(nouvelle);
    const row = { ...fc, id: nouvelle, note_id: note, template_index: index, updated_at: creation(fc.updated_at) };
    ecrire("cards", row);
    parPlace.set(place, row);
    carteDe.set(id, nouvelle);
    bilan.cartesAjoutees++;
  }
  const retirees: string[] = [];
  for (const note of new Set(noteDe.values())) {
    const liste = indicesDe(note);
    for (const index of liste) {
      const place = cle(note, index);
      if (parPlace.has(place) || vues.has(place)) continue;
      const row = { id: frais(), ...newCardRow(note, index, new Date(o.maintenant)), created_at: maintenantIso, updated_at: maintenantIso };
      ecrire("cards", row);
      parPlace.set(place, row);
      bilan.cartesAjoutees++;
    }
    if (!changees.has(note)) continue;
    for (const c of cartesVivantes) if (txt(c.note_id) === note && !liste.includes(indexDe(c.template_index))) retirees.push(String(c.id));
  }

  // Review logs: only ones never seen here.
  const idsLogs = new Set(local.review_logs.map((l) => String(l.id)));
  for (const fr of fichier.review_logs) {
    const id = String(fr.id);
    const carte = carteDe.get(txt(fr.card_id));
    if (idsLogs.has(id) || !carte) continue;
    idsLogs.add(id);
    ecrire("review_logs", { ...fr, id, card_id: carte, updated_at: creation(fr.updated_at) });
    bilan.revisionsAjoutees++;
  }

  // Study settings and deadlines: the newer row per deck.
  const parDeckVivant = (lignes: Row[]) => {
    const m = new Map<string, Ligne>();
    for (const r of lignes) if (estVivant(r) && !m.has(txt(r.deck_id))) m.set(txt(r.deck_id), r);
    return m;
  };
  const reglages = parDeckVivant(local.study_config);
  for (const fs of fichier.study_config) {
    const fdeck = txt(fs.deck_id);
    const deck = fdeck === "" ? (fichier.portee === "tout" ? "" : undefined) : deckDe.get(fdeck);
    if (deck === undefined) continue;
    const loc = reglages.get(deck);
    if (loc && !plusTard(fs.updated_at, loc.updated_at)) continue;
    const row = { ...fs, id: loc ? String(loc.id) : String(fs.id), deck_id: deck === "" ? null : deck, updated_at: loc ? tampon(loc, fs.updated_at, o.maintenant) : creation(fs.updated_at) };
    ecrire("study_config", row);
    reglages.set(deck, row);
  }
  const echeances = parDeckVivant(local.deck_deadlines);
  for (const fe of fichier.deck_deadlines) {
    const deck = deckDe.get(txt(fe.deck_id));
    if (deck === undefined) continue;
    const loc = echeances.get(deck);
    if (loc && !plusTard(fe.updated_at, loc.updated_at)) continue;
    const row = {
      ...fe, id: loc ? String(loc.id) : String(fe.id), deck_id: deck, cible_kind: "deck", cible_id: deck,
      updated_at: loc ? tampon(loc, fe.updated_at, o.maintenant) : creation(fe.updated_at),
    };
    ecrire("deck_deadlines", row);
    echeances.set(deck, row);
  }

  // Deleted over there, still here.
  bilan.supprimesLaBas.notes = fichier.supprimes.notes.filter((id) => noteParId.has(id));
  bilan.supprimesLaBas.decks = fichier.supprimes.decks.filter((id) => parId.has(id));
  bilan.ecartees = [...ecartees].map(([raison, nombre]) => ({ raison, nombre }));
  return { ecritures, retirees, placements, bilan };
}

function indexDe(v: unknown): number {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : 0;
  return Number.isFinite(n) ? n : 0;
}

// ---- merging the J-method part ----

export interface EtatLocalJ {
  subjects: Row[];
  chapters: Row[];
  documents: Row[];
  j_suivis: Row[];
  j_passages: Row[];
  j_reglages: Row[];
  doc_passes: Row[];
  /** Study plan items of kind "j". */
  plan: Row[];
  /** Tracked courses stopped here. */
  supprimes: ReadonlySet<string>;
}

export function fusionnerMethodeJ(
  local: EtatLocalJ,
  mj: MethodeJExport,
  o: OptionsFusion,
): { ecritures: Ecriture[]; bilan: MethodeJReport } {
  const maintenantIso = texteIso(o.maintenant);
  const frais = o.nouvelId ?? nouvelId;
  const creation = (duFichier: unknown): string =>
    o.restaurer ? nextUpdatedAt(o.maintenant, duFichier) : typeof duFichier === "string" && duFichier !== "" ? duFichier : maintenantIso;
  const ecritures: Ecriture[] = [];
  const ecrire = (table: string, row: Ligne) => ecritures.push({ table, row });
  const bilan: MethodeJReport = { suivisAjoutes: 0, passagesAjoutes: 0, introuvables: 0, supprimesIci: [], supprimesLaBas: [] };
  const vivants = (l: Row[]) => l.filter(estVivant);
  const matieres = vivants(local.subjects);
  const chapitres = vivants(local.chapters);
  const documents = vivants(local.documents);

  const trouver = (lieu: unknown) => {
    const l = estObjet(lieu) ? lieu : {};
    const matiere = l.matiere ? matieres.find((s) => plier(s.name) === plier(l.matiere)) : undefined;
    let chapitre: Row | undefined;
    if (l.chapitre) {
      const memes = chapitres.filter((c) => plier(c.name) === plier(l.chapitre));
      chapitre = (matiere && memes.find((c) => txt(c.subject_id) === String(matiere.id))) || (memes.length === 1 ? memes[0] : undefined);
    }
    let doc: Row | undefined;
    if (l.poly) {
      const memes = documents.filter((d) => plier(d.title) === plier(l.poly));
      doc = (chapitre && memes.find((d) => txt(d.chapter_id) === String(chapitre.id))) || (memes.length === 1 ? memes[0] : undefined);
    }
    return { matiere, chapitre, doc };
  };

  const suivisIci = vivants(local.j_suivis);
  const suiviParId = new Map(suivisIci.map((s) => [String(s.id), s]));
  const suivisPris = new Set<string>();
  const suiviDe = new Map<string, string>();
  const genre = new Map<string, { kind: string; cible: string | null }>();
  for (const fs of mj.suivis) {
    const id = String(fs.id);
    const loc = suiviParId.get(id);
    if (loc) {
      suivisPris.add(id);
      suiviDe.set(id, id);
      genre.set(id, { kind: txt(loc.cible_kind), cible: loc.cible_id === null || loc.cible_id === undefined ? null : String(loc.cible_id) });
      if (plusTard(fs.updated_at, loc.updated_at)) {
        ecrire("j_suivis", { ...loc, sequence: fs.sequence, label: fs.label ?? null, updated_at: tampon(loc, fs.updated_at, o.maintenant) });
      }
      continue;
    }
    if (!o.restaurer && local.supprimes.has(id)) {
      bilan.supprimesIci.push(id);
      continue;
    }
    const kind = txt(fs.cible_kind);
    const lieu = trouver(fs.lieu);
    let cible: string | null = null;
    if (kind === "poly" || kind === "chapitre") {
      const t = kind === "poly" ? lieu.doc : lieu.chapitre;
      if (!t) {
        bilan.introuvables++;
        continue;
      }
      cible = String(t.id);
    }
    const matiere = kind === "poly" || kind === "chapitre" ? null : lieu.matiere ? String(lieu.matiere.id) : null;
    const meme = suivisIci.find((s) => {
      if (suivisPris.has(String(s.id)) || txt(s.cible_kind) !== kind) return false;
      if (cible !== null) return txt(s.cible_id) === cible;
      if (txt(s.subject_id) !== txt(matiere)) return false;
      return kind !== "item" || plier(s.label) === plier(fs.label);
    });
    if (meme) {
      const lid = String(meme.id);
      suivisPris.add(lid);
      suiviDe.set(id, lid);
      genre.set(lid, { kind, cible });
      continue;
    }
    ecrire("j_suivis", {
      id, updated_at: creation(fs.updated_at), cible_kind: kind, cible_id: cible, label: fs.label ?? null, subject_id: matiere,
      sequence: fs.sequence ?? null, created_at: fs.created_at ?? maintenantIso,
    });
    suivisPris.add(id);
    suiviDe.set(id, id);
    genre.set(id, { kind, cible });
    bilan.suivisAjoutes++;
  }

  // J done.
  const passagesVivants = vivants(local.j_passages);
  const idsPassages = new Set(local.j_passages.map((p) => String(p.id)));
  const passageDe = new Map(passagesVivants.map((p) => [`${txt(p.suivi_id)}\u0000${txt(p.rank)}`, p as Ligne]));
  for (const fp of mj.passages) {
    const suivi = suiviDe.get(txt(fp.suivi_id));
    if (!suivi) continue;
    const place = `${suivi}\u0000${txt(fp.rank)}`;
    const loc = passageDe.get(place);
    if (loc) {
      if (plusTard(fp.updated_at, loc.updated_at)) {
        const row = { ...loc, done_on: fp.done_on ?? null, ressenti: fp.ressenti ?? null, updated_at: tampon(loc, fp.updated_at, o.maintenant) };
        ecrire("j_passages", row);
        passageDe.set(place, row);
      }
      continue;
    }
    const id = idsPassages.has(String(fp.id)) ? frais() : String(fp.id);
    idsPassages.add(id);
    const row = { ...fp, id, suivi_id: suivi, updated_at: creation(fp.updated_at), created_at: fp.created_at ?? maintenantIso };
    ecrire("j_passages", row);
    passageDe.set(place, row);
    if (genre.get(suivi)?.kind !== "poly") bilan.passagesAjoutes++;
  }

  // Reading rounds of tracked documents: only rounds beyond what this device has.
  const rangMax = new Map<string, number>();
  for (const p of vivants(local.doc_passes)) {
    const d = txt(p.document_id);
    rangMax.set(d, Math.max(rangMax.get(d) ?? 0, Number(p.rank) || 0));
  }
  for (const r of [...mj.ronds].sort((a, b) => Number(a.rank) - Number(b.rank))) {
    const suivi = suiviDe.get(txt(r.suivi_id));
    const g = suivi ? genre.get(suivi) : undefined;
    if (!g || g.kind !== "poly" || g.cible === null) continue;
    const haut = rangMax.get(g.cible) ?? 0;
    if (!(Number(r.rank) > haut)) continue;
    rangMax.set(g.cible, haut + 1);
    ecrire("doc_passes", {
      id: frais(), document_id: g.cible, rank: haut + 1, done_at: r.done_at ?? null, minutes: typeof r.minutes === "number" ? r.minutes : null,
      created_at: maintenantIso, updated_at: maintenantIso,
    });
    bilan.passagesAjoutes++;
  }

  // Placed J.
  const planParRef = new Map(vivants(local.plan).filter((p) => p.kind === "j").map((p) => [txt(p.j_ref), p as Ligne]));
  for (const pl of mj.places) {
    const suivi = suiviDe.get(txt(pl.suivi_id));
    if (!suivi) continue;
    const ref = `${suivi}:${pl.rank}`;
    const ex = planParRef.get(ref);
    if (ex && ex.pinned === true && !plusTard(pl.updated_at, ex.updated_at)) continue;
    const row: Ligne = {
      ...ex,
      id: ex ? String(ex.id) : `j:${ref}`,
      updated_at: ex ? tampon(ex, pl.updated_at, o.maintenant) : creation(pl.updated_at),
      kind: "j", j_ref: ref, day: pl.day, start_min: typeof pl.start_min === "number" ? pl.start_min : null, pinned: true,
      status: ex?.status ?? "todo", title: ex?.title ?? `J · ${ref}`, estimated_min: ex?.estimated_min ?? 30, priority: ex?.priority ?? 1,
      created_at: ex?.created_at ?? maintenantIso,
    };
    ecrire("study_plan_items", row);
    planParRef.set(ref, row);
  }

  // Settings.
  if (mj.reglages) {
    const loc = vivants(local.j_reglages)[0];
    if (!loc || plusTard(mj.reglages.updated_at, loc.updated_at)) {
      ecrire("j_reglages", {
        ...mj.reglages, id: loc ? String(loc.id) : String(mj.reglages.id),
        updated_at: loc ? tampon(loc, mj.reglages.updated_at, o.maintenant) : creation(mj.reglages.updated_at),
      });
    }
  }

  bilan.supprimesLaBas = mj.arretes.filter((id) => suiviParId.has(id));
  return { ecritures, bilan };
}

// ---- import ----

/** What the import writes to. */
export interface CibleImport {
  lignes: (table: string) => Row[];
  put: (table: string, row: Row) => Promise<void>;
  supprimer: (table: string, id: string) => Promise<void>;
  enMasse: <T>(f: () => Promise<T>) => Promise<T>;
  suppressions: () => Promise<Record<string, DeletionEntry>>;
  oublierSuppressions: (ids: Iterable<string>) => Promise<void>;
  poserImage: (key: string, octets: Uint8Array, type: string) => Promise<void>;
  placer: (segments: readonly string[]) => Promise<{ subjectId: string | null; chapterId: string | null }>;
  ecrireDeck: (deckId: string, change: { subject_id: string | null; chapter_id: string | null }) => Promise<void>;
  reconstruirePlanJ: () => Promise<unknown>;
  notifierChangement: () => void;
  removeDeckCascade: (id: string) => Promise<void>;
  removeFlashNote: (id: string) => Promise<void>;
  arreterSuivi: (id: string) => Promise<void>;
  maintenant: () => number;
}

export async function importerProgression(c: CibleImport, lu: ArchiveLue, options: { restaurer?: boolean } = {}): Promise<ProgressionImportResult> {
  const { fichier } = lu;
  const mj = fichier.methode_j;
  let medias = 0;
  let bilan!: ProgressionReport;
  await c.enMasse(async () => {
    for (const [cle, nom] of Object.entries(fichier.media)) {
      const octets = lu.medias(nom);
      if (!octets) continue;
      await c.poserImage(cle, octets, typeDeMedia(nom));
      medias++;
    }
    const maintenant = c.maintenant();
    const iso = texteIso(maintenant);
    const journal = await c.suppressions();
    const local: EtatLocal = {
      decks: c.lignes("decks"), notes: c.lignes("notes"), cards: c.lignes("cards"), review_logs: c.lignes("review_logs"),
      study_config: c.lignes("study_config"), deck_deadlines: c.lignes("deck_deadlines"), supprimes: new Set(Object.keys(journal)),
    };
    const f = fusionnerProgression(local, fichier, { restaurer: options.restaurer, maintenant });
    for (const e of f.ecritures) await c.put(e.table, enLigne(e.table, e.row, iso));
    bilan = f.bilan;
    if (mj) {
      const planJ = c.lignes("study_plan_items").filter((p) => p.kind === "j");
      const arretes = new Set(Object.entries(journal).filter(([, e]) => e.t === "j_suivis").map(([id]) => id));
      const j = fusionnerMethodeJ(
        {
          subjects: c.lignes("subjects"), chapters: c.lignes("chapters"), documents: c.lignes("documents"), j_suivis: c.lignes("j_suivis"),
          j_passages: c.lignes("j_passages"), j_reglages: c.lignes("j_reglages"), doc_passes: c.lignes("doc_passes"), plan: planJ, supprimes: arretes,
        },
        mj,
        { restaurer: options.restaurer, maintenant },
      );
      for (const e of j.ecritures) await c.put(e.table, enLigne(e.table, e.row, iso));
      bilan.j = j.bilan;
    }
    for (const id of f.retirees) await c.supprimer("cards", id);
    for (const p of f.placements) {
      const { subjectId, chapterId } = await c.placer(p.rangement);
      await c.ecrireDeck(p.deckId, { subject_id: subjectId, chapter_id: chapterId });
    }
    if (options.restaurer) {
      await c.oublierSuppressions([...fichier.decks, ...fichier.notes, ...(mj?.suivis ?? [])].map((r) => String(r.id)));
    }
  });
  if (mj) await c.reconstruirePlanJ().catch(() => undefined);
  c.notifierChangement();
  const resultat: ProgressionImportResult = {
    bilan,
    medias,
    restaurer: () => importerProgression(c, lu, { restaurer: true }),
    supprimerCommeLaBas: async () => {
      await supprimerCommeLaBas(c, bilan);
      return null;
    },
  };
  return resultat;
}

/** Deletes here what the file says was deleted over there. */
export async function supprimerCommeLaBas(c: CibleImport, bilan: ProgressionReport): Promise<void> {
  await c.enMasse(async () => {
    for (const id of bilan.supprimesLaBas.decks) await c.removeDeckCascade(id);
    const restantes = new Set(c.lignes("notes").filter(estVivant).map((n) => String(n.id)));
    for (const id of bilan.supprimesLaBas.notes) if (restantes.has(id)) await c.removeFlashNote(id);
  });
  for (const id of bilan.j?.supprimesLaBas ?? []) await c.arreterSuivi(id);
  c.notifierChangement();
}
