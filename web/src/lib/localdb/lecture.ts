// What the screens read: the course tree, decks and their notes, documents,
// calendar events, statistics and the dashboard figures, all computed from
// the window's rows in memory. A view re-reads on the change notification
// and gets the current state. The few results that cost a pass over every
// card are kept under the state numbers of the tables they come from (see
// `selonLesTables`), so that they are worked out again exactly when one of
// those tables has changed, and never served stale.
import { premierVrai } from "../dichotomie";
import { traduire } from "../i18n";
import { instantIso } from "../iso";
import { jourLocalMemorise } from "../jours";
import { estVivant, localDB, toutDecoder, type Row } from "./index";

// ---- reading rules shared by every list ----

type EtatDe = (table: string) => number;

/**
 * `calcul`, kept until one of `tables` changes state. A store without state
 * numbers (a test's stand-in) gets it worked out on every call.
 */
export function selonLesTables<T>(tables: readonly string[], calcul: () => T): () => T {
  let vus: number[] | null = null;
  let valeur: T;
  return () => {
    const etatDe = (localDB as { etatDe?: EtatDe }).etatDe;
    if (typeof etatDe !== "function") return calcul();
    const etats = tables.map((t) => etatDe(t));
    if (vus !== null && etats.every((e, i) => e === vus![i])) return valeur;
    valeur = calcul();
    vus = etats;
    return valeur;
  };
}

export function vivants(table: string): Row[] {
  return localDB.getAllSync(table).filter(estVivant);
}

export function vivant(table: string, id: unknown): Row | undefined {
  if (id === null || id === undefined) return undefined;
  const r = localDB.getSync(table, String(id));
  return estVivant(r) ? r : undefined;
}

/** Missing → null, anything else its text. */
export function texteOuNull(v: unknown): string | null {
  return v === null || v === undefined ? null : String(v);
}

/** Missing → the empty text, anything else its text. */
export function texte(v: unknown): string {
  return v === null || v === undefined ? "" : String(v);
}

function nombreOuNull(v: unknown): number | null {
  if (typeof v === "number") return Number.isFinite(v) ? v : null;
  if (typeof v === "string" && v.trim() !== "") {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/** A row's position: a missing or non-numeric value counts as 0. */
export function positionDe(r: Record<string, unknown>): number {
  const p = r.position;
  return typeof p === "number" && Number.isFinite(p) ? p : 0;
}

/** Ascending by position; equal positions keep memory order (the sort is stable). */
export function parPosition<T extends Record<string, unknown>>(rows: T[]): T[] {
  return [...rows].sort((a, b) => positionDe(a) - positionDe(b));
}

export function memeId(a: unknown, b: unknown): boolean {
  return a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);
}

function absent(v: unknown): boolean {
  return v === null || v === undefined || v === "";
}

/** Groups rows by the text of one reference column; rows without it join no group. */
export function grouper(rows: Row[], col: string): Map<string, Row[]> {
  const m = new Map<string, Row[]>();
  for (const r of rows) {
    const k = r[col];
    if (k === null || k === undefined) continue;
    const cle = String(k);
    let g = m.get(cle);
    if (!g) m.set(cle, (g = []));
    g.push(r);
  }
  return m;
}

/**
 * When a card is due, in milliseconds: a card whose `due` is not a text is
 * always due (time 0); a text that does not parse is never due.
 */
export function echeanceDe(card: Record<string, unknown>): number {
  const d = card.due;
  if (typeof d !== "string") return 0;
  const t = Date.parse(d);
  return Number.isNaN(t) ? Number.POSITIVE_INFINITY : t;
}

// ---- reply records ----

export interface ChapterNode {
  id: string;
  name: string;
  subjectId: string | null;
  position: number;
}
export interface SubjectNode {
  id: string;
  name: string;
  color: string | null;
  chapters: ChapterNode[];
}
export interface SemesterNode {
  id: string;
  label: string;
  subjects: SubjectNode[];
}
export interface YearNode {
  id: string;
  label: string;
  semesters: SemesterNode[];
}
export interface Tree {
  years: YearNode[];
}

export interface DeckSummary {
  id: string;
  name: string;
  chapterId: string | null;
  subjectId: string | null;
  badge: string | null;
  badgeCouleur: string | null;
  total: number;
  due: number;
  fresh: number;
}

export interface NoteSummary {
  id: string;
  type: string;
  fields: Record<string, unknown>;
  aiGenerated: boolean;
  createdAt: string;
  cardCount: number;
  suspendedCount: number;
  sourceDocumentId: string | null;
}

export interface DocumentEntry {
  id: string;
  title: string;
  kind: string;
  chapterId: string | null;
  groupId: string | null;
  courseDate: string | null;
  pageCount: number | null;
  sizeBytes: number | null;
  importedAt: string;
  ocr: string;
}

export interface CalendarEventView {
  id: string;
  title: string;
  startsAt: string;
  endsAt: string;
  allDay: boolean;
  isExam: boolean;
  subjectId: string | null;
  typeId: string | null;
  color: string | null;
  location: string | null;
  notes: string | null;
  googleId: string | null;
}

export interface EventTypeEntry {
  id: string;
  name: string;
  color: string;
  position: number;
}

export interface Stats {
  total: number;
  due: number;
  fresh: number;
  leeches: number;
}

export interface Dashboard {
  counts: { total: number; due: number; fresh: number };
  retention: number | null;
  reviews: { d7: number };
  streak: number;
  nextExam: { title: string; examDate: string } | null;
  content: { docs: number };
}

export interface DeckNotesOptions {
  q?: string | null;
  onlySuspended?: boolean | null;
  offset?: number | null;
  limit?: number | null;
}

export interface DocumentFilter {
  chapterId?: string | null;
  subjectId?: string | null;
}

export const COULEUR_TYPE_EVENEMENT = "#3f51b5";

// ---- row → record ----

function chapitreVu(c: Row): ChapterNode {
  return { id: String(c.id), name: texte(c.name), subjectId: texteOuNull(c.subject_id), position: positionDe(c) };
}

export function noteVue(n: Row, cartes: readonly Row[]): NoteSummary {
  const fields = n.fields;
  return {
    id: String(n.id),
    type: texte(n.type),
    fields: fields !== null && typeof fields === "object" && !Array.isArray(fields) ? (fields as Record<string, unknown>) : {},
    aiGenerated: n.ai_generated === true,
    createdAt: texte(n.created_at),
    cardCount: cartes.length,
    suspendedCount: cartes.filter((c) => c.suspended === true).length,
    sourceDocumentId: texteOuNull(n.source_document_id),
  };
}

function documentVu(d: Row): DocumentEntry {
  return {
    id: String(d.id),
    title: texte(d.title),
    kind: texte(d.kind),
    chapterId: texteOuNull(d.chapter_id),
    groupId: texteOuNull(d.group_id),
    courseDate: texteOuNull(d.course_date),
    pageCount: nombreOuNull(d.page_count),
    sizeBytes: nombreOuNull(d.size_bytes),
    importedAt: texteOuNull(d.imported_at) ?? texteOuNull(d.created_at) ?? "",
    ocr: texteOuNull(d.ocr) ?? "none",
  };
}

export function evenementVu(e: Row): CalendarEventView {
  return {
    id: String(e.id),
    title: texte(e.title),
    startsAt: texte(e.starts_at),
    endsAt: texte(e.ends_at),
    allDay: e.all_day === true,
    isExam: e.is_exam === true,
    subjectId: texteOuNull(e.subject_id),
    typeId: texteOuNull(e.type_id),
    color: texteOuNull(e.color),
    location: texteOuNull(e.location),
    notes: texteOuNull(e.notes),
    googleId: texteOuNull(e.google_id),
  };
}

function typeEvenementVu(t: Row): EventTypeEntry {
  return {
    id: String(t.id),
    name: texte(t.name),
    color: texteOuNull(t.color) ?? COULEUR_TYPE_EVENEMENT,
    position: positionDe(t),
  };
}

/** Live cards grouped by the text of their note id. Shared between callers: read it, never change it. */
export const cartesParNote: () => ReadonlyMap<string, readonly Row[]> = selonLesTables(["cards"], () => grouper(vivants("cards"), "note_id"));

interface ComptesDeck {
  total: number;
  fresh: number;
  leeches: number;
  /** When each card not paused is due, ascending: the cards due at a time are a prefix. */
  echeances: Float64Array;
}

/** The cards of each deck id with a live note, counted once per state of the cards and notes. */
const comptesParDeck = selonLesTables(["cards", "notes"], () => {
  const brut = new Map<string, { total: number; fresh: number; leeches: number; echeances: number[] }>();
  for (const c of vivants("cards")) {
    const n = vivant("notes", c.note_id);
    if (!n || n.deck_id === null || n.deck_id === undefined) continue;
    const cle = String(n.deck_id);
    let k = brut.get(cle);
    if (!k) brut.set(cle, (k = { total: 0, fresh: 0, leeches: 0, echeances: [] }));
    k.total++;
    if (c.suspended !== true) k.echeances.push(echeanceDe(c));
    if (c.state === "new") k.fresh++;
    if (c.is_leech === true) k.leeches++;
  }
  const comptes = new Map<string, ComptesDeck>();
  for (const [cle, k] of brut) comptes.set(cle, { ...k, echeances: Float64Array.from(k.echeances).sort() });
  return comptes;
});

/** How many of the ascending times are at or before `now`. */
function combienAvant(echeances: Float64Array, now: number): number {
  return premierVrai(echeances.length, (i) => echeances[i] > now);
}

// ---- the read functions ----

export async function readTree(): Promise<Tree> {
  const semestres = grouper(vivants("semesters"), "year_id");
  const matieres = grouper(vivants("subjects"), "semester_id");
  const chapitres = grouper(vivants("chapters"), "subject_id");
  const sous = (g: Map<string, Row[]>, id: string) => parPosition(g.get(id) ?? []);
  return {
    years: parPosition(vivants("academic_years")).map((a) => ({
      id: String(a.id),
      label: texte(a.label),
      semesters: sous(semestres, String(a.id)).map((s) => ({
        id: String(s.id),
        label: texte(s.label),
        subjects: sous(matieres, String(s.id)).map((m) => ({
          id: String(m.id),
          name: texte(m.name),
          color: texteOuNull(m.color),
          chapters: sous(chapitres, String(m.id)).map(chapitreVu),
        })),
      })),
    })),
  };
}

export async function readDeckSummaries(): Promise<{ decks: DeckSummary[] }> {
  const now = Date.now();
  const comptes = comptesParDeck();
  return {
    decks: parPosition(vivants("decks")).map((d) => {
      const chapitre = vivant("chapters", d.chapter_id);
      const c = comptes.get(String(d.id));
      const k = c ? { total: c.total, due: combienAvant(c.echeances, now), fresh: c.fresh } : { total: 0, due: 0, fresh: 0 };
      return {
        id: String(d.id),
        name: texte(d.name),
        chapterId: texteOuNull(d.chapter_id),
        subjectId: texteOuNull(d.subject_id) ?? texteOuNull(chapitre?.subject_id),
        badge: texteOuNull(d.badge),
        badgeCouleur: texteOuNull(d.badge_couleur),
        ...k,
      };
    }),
  };
}

// Each deck's notes as the card browser lists them, worked out on the first
// page and sliced for the next ones while the notes and cards stay as they were.
const notesParDeck = selonLesTables(["notes", "cards"], () => new Map<string, NoteSummary[]>());

/** A deck's live notes, newest first; equal stamps keep memory order. Shared: never change it. */
function notesDuDeck(deckId: string): readonly NoteSummary[] {
  const parDeck = notesParDeck();
  const cle = String(deckId);
  let notes = parDeck.get(cle);
  if (!notes) {
    const cartes = cartesParNote();
    notes = vivants("notes")
      .filter((n) => memeId(n.deck_id, deckId))
      .map((n) => noteVue(n, cartes.get(String(n.id)) ?? []));
    notes.sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
    parDeck.set(cle, notes);
  }
  return notes;
}

// What a search looks through: a note's fields as one lower-case text, made once per fields object.
const textesCherches = new WeakMap<object, string>();
function texteCherche(n: NoteSummary): string {
  let t = textesCherches.get(n.fields);
  if (t === undefined) textesCherches.set(n.fields, (t = JSON.stringify(n.fields).toLowerCase()));
  return t;
}

export async function readDeckNotes(
  deckId: string,
  opts?: DeckNotesOptions | null,
): Promise<{ total: number; suspended: number; notes: NoteSummary[] }> {
  const options = opts ?? {};
  // The order is set on the whole deck: a filter keeps it.
  let notes = notesDuDeck(deckId);
  if (options.q !== undefined && options.q !== null) {
    // Plain lower-casing: no accent or ligature folding, field names included.
    const q = String(options.q).toLowerCase();
    notes = notes.filter((n) => texteCherche(n).includes(q));
  }
  let suspended = 0;
  for (const n of notes) if (n.suspendedCount > 0) suspended++;
  if (options.onlySuspended) notes = notes.filter((n) => n.suspendedCount > 0);
  const offset = Math.max(0, Math.trunc(options.offset ?? 0) || 0);
  const limit = options.limit === undefined || options.limit === null ? undefined : Math.max(0, Math.trunc(options.limit) || 0);
  return {
    total: notes.length,
    suspended,
    notes: limit === undefined ? notes.slice(offset) : notes.slice(offset, offset + limit),
  };
}

export async function readDocuments(filtre?: DocumentFilter | null): Promise<{ documents: DocumentEntry[] }> {
  const filter = filtre ?? {};
  let docs = vivants("documents");
  if (!absent(filter.chapterId)) {
    docs = docs.filter((d) => memeId(d.chapter_id, filter.chapterId));
  } else if (!absent(filter.subjectId)) {
    docs = docs.filter((d) => memeId(d.subject_id, filter.subjectId) && absent(d.chapter_id));
  }
  return { documents: parPosition(docs).map(documentVu) };
}

export async function readEvents(from: string, to: string): Promise<{ events: CalendarEventView[] }> {
  const debut = Date.parse(from);
  const fin = Date.parse(to);
  return {
    events: vivants("calendar_events")
      .filter((e) => {
        const t = Date.parse(texte(e.starts_at));
        return t >= debut && t <= fin;
      })
      .map(evenementVu),
  };
}

export async function readEventTypes(): Promise<{ types: EventTypeEntry[] }> {
  return { types: parPosition(vivants("event_types")).map(typeEvenementVu) };
}

export async function readStats(): Promise<Stats> {
  const now = Date.now();
  const s: Stats = { total: 0, due: 0, fresh: 0, leeches: 0 };
  for (const [deckId, k] of comptesParDeck()) {
    if (!vivant("decks", deckId)) continue;
    s.total += k.total;
    s.due += combienAvant(k.echeances, now);
    s.fresh += k.fresh;
    s.leeches += k.leeches;
  }
  return s;
}

const JOUR_MS = 86_400_000;

export async function readDashboard(): Promise<Dashboard> {
  // The whole log is read below: its rows kept as text at the start are
  // decoded in the background first, rather than in one long step here.
  await toutDecoder();
  const now = Date.now();
  const { total, due, fresh } = await readStats();

  const jours = new Set<string>();
  let d7 = 0;
  let enRevue = 0;
  let reussies = 0;
  // The whole log, once: the dead rows are skipped here rather than copied out first.
  for (const log of localDB.getAllSync("review_logs")) {
    if (!estVivant(log)) continue;
    const t = instantIso(texte(log.reviewed_at));
    if (Number.isNaN(t)) continue;
    jours.add(jourLocalMemorise(t));
    if (t >= now - 7 * JOUR_MS) d7++;
    if (log.state_before === "review") {
      enRevue++;
      if (Number(log.rating) >= 3) reussies++;
    }
  }

  // Calendar days, not 24-hour steps: a day across a clock change still counts once.
  const aujourdhui = new Date(now);
  const jourAvant = (n: number) =>
    jourLocalMemorise(new Date(aujourdhui.getFullYear(), aujourdhui.getMonth(), aujourdhui.getDate() - n).getTime());
  const depart = jours.has(jourAvant(0)) ? 0 : 1;
  let streak = 0;
  while (jours.has(jourAvant(depart + streak))) streak++;

  let examen: Row | undefined;
  for (const e of vivants("calendar_events")) {
    if (e.is_exam !== true) continue;
    const debut = texte(e.starts_at);
    const t = Date.parse(debut);
    if (Number.isNaN(t) || t < now) continue;
    if (!examen || debut < texte(examen.starts_at)) examen = e;
  }

  return {
    counts: { total, due, fresh },
    retention: enRevue === 0 ? null : reussies / enRevue,
    reviews: { d7 },
    streak,
    nextExam: examen ? { title: texte(examen.title), examDate: texte(examen.starts_at).slice(0, 10) } : null,
    content: { docs: vivants("documents").length },
  };
}

export async function readNote(noteId: string): Promise<{ note: NoteSummary }> {
  const n = vivant("notes", noteId);
  if (!n) throw new Error(traduire("Cette carte n'existe plus."));
  return { note: noteVue(n, cartesParNote().get(String(n.id)) ?? []) };
}

/** A front as compared for duplicates: markup and &nbsp; as spaces, spaces collapsed, lower case. */
export function normaliserRecto(v: string): string {
  return v
    .replace(/<[^>]*>/g, " ")
    .replace(/&nbsp;/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .toLowerCase();
}

export async function findDuplicateFront(text: string, skipNoteId?: string | null): Promise<{ duplicate: boolean }> {
  const cible = normaliserRecto(texte(text));
  if (cible === "") return { duplicate: false };
  for (const n of vivants("notes")) {
    if (memeId(n.id, skipNoteId)) continue;
    const f = (n.fields ?? {}) as Record<string, unknown>;
    const recto = typeof f.front === "string" ? f.front : typeof f.text === "string" ? f.text : "";
    if (normaliserRecto(recto) === cible) return { duplicate: true };
  }
  return { duplicate: false };
}

/** 1 + the highest position among the live rows (of one parent, when a parent column is given). */
export function nextPosition(table: string, parentCol?: string | null, parentId?: unknown): number {
  let rows = vivants(table);
  if (parentCol) rows = rows.filter((r) => texteOuNull(r[parentCol]) === texteOuNull(parentId));
  if (rows.length === 0) return 1;
  let haut = Number.NEGATIVE_INFINITY;
  for (const r of rows) haut = Math.max(haut, positionDe(r));
  return 1 + haut;
}
