// The study queue: which due cards a session shows and in which order, under
// the daily caps, sibling burying, notes buried by hand, exam pacing of new
// cards and the difficulty bands; and the report of what today's caps hold
// back.
//
// Every build takes a fresh snapshot of the store's memory and recounts
// today's answers from the review log, so caps and burying reset at local
// midnight and follow undo at once.
import { localDB, type Row } from "../localdb";
import { estVivante, lignesVivantes } from "./magasin";
import { deckStudySettings, globalStudySettings, notesEnterreesDuJour } from "./moteur";
import { estNouvelle, fsrsForRetention, previewDues, type Apercu } from "./planificateur";
import type { StudySettings } from "./reglages";
import { comptesVides, trancheDeCarte, type Tranche, type TrancheCounts } from "./tranches";
import { lireInstant, minuitLocal, MS_PAR_JOUR, iso } from "../jours";

// ---- study context ----

export interface StudyContext {
  /** Every card row of the store (live or not). */
  cards: Row[];
  notesById: ReadonlyMap<string, Row>;
  decksById: ReadonlyMap<string, Row>;
  chaptersById: ReadonlyMap<string, Row>;
  subjectOfDeck(deckId: unknown): string | undefined;
  deckOfCard(card: Row): Row | undefined;
  deckIdOfCard(card: Row): string | undefined;
  /** The live card with that id. */
  cardById(id: unknown): Row | undefined;
  /** Today's review log rows (from local midnight of `now` on), counted once per build. */
  logsOfToday(now: number): Row[];
}

function texte(v: unknown): string | undefined {
  if (v === null || v === undefined) return undefined;
  const t = String(v);
  return t === "" ? undefined : t;
}

/**
 * The live rows of a table by id, read through the store's own index: a
 * build looks up far fewer notes than a large collection holds, so no copy
 * is made unless the whole map is walked.
 */
class LignesVivantes implements ReadonlyMap<string, Row> {
  private tout?: Map<string, Row>;
  constructor(private readonly table: string) {}
  get(id: string): Row | undefined {
    const r = localDB.getSync(this.table, id);
    return estVivante(r) ? r : undefined;
  }
  has(id: string): boolean {
    return this.get(id) !== undefined;
  }
  private toutes(): Map<string, Row> {
    if (!this.tout) {
      this.tout = new Map();
      for (const r of localDB.getAllSync(this.table)) if (estVivante(r)) this.tout.set(String(r.id), r);
    }
    return this.tout;
  }
  get size(): number {
    return this.toutes().size;
  }
  forEach(fn: (value: Row, key: string, map: ReadonlyMap<string, Row>) => void): void {
    this.toutes().forEach((v, k) => fn(v, k, this));
  }
  entries(): MapIterator<[string, Row]> {
    return this.toutes().entries();
  }
  keys(): MapIterator<string> {
    return this.toutes().keys();
  }
  values(): MapIterator<Row> {
    return this.toutes().values();
  }
  [Symbol.iterator](): MapIterator<[string, Row]> {
    return this.toutes().entries();
  }
}

// Canonical stored times (24 characters, UTC) sort as text in time order,
// which spares parsing every review log row at each build.
function estIsoCanonique(s: string): boolean {
  return s.length === 24 && s.charCodeAt(10) === 84 /* T */ && s.charCodeAt(23) === 90 /* Z */;
}

function depuis(v: unknown, seuilMs: number, seuilIso: string): boolean {
  if (typeof v !== "string") return false;
  if (estIsoCanonique(v)) return v >= seuilIso;
  const t = lireInstant(v);
  return t !== null && t >= seuilMs;
}

export function studyContext(): StudyContext {
  const cards = localDB.getAllSync("cards");
  const notesById = new LignesVivantes("notes");
  const decksById = new LignesVivantes("decks");
  const chaptersById = new LignesVivantes("chapters");
  const duJour = new Map<number, Row[]>();

  const subjectOfDeck = (deckId: unknown): string | undefined => {
    const deck = decksById.get(String(deckId));
    if (!deck) return undefined;
    const propre = texte(deck.subject_id);
    if (propre) return propre;
    const chapitre = chaptersById.get(String(deck.chapter_id));
    return chapitre ? texte(chapitre.subject_id) : undefined;
  };
  const deckIdOfCard = (card: Row): string | undefined => {
    const note = notesById.get(String(card.note_id));
    return note ? texte(note.deck_id) : undefined;
  };
  return {
    cards,
    notesById,
    decksById,
    chaptersById,
    subjectOfDeck,
    deckIdOfCard,
    deckOfCard: (card) => {
      const d = deckIdOfCard(card);
      return d === undefined ? undefined : decksById.get(d);
    },
    cardById: (id) => {
      const t = texte(id);
      const c = t === undefined ? undefined : localDB.getSync("cards", t);
      return estVivante(c) ? c : undefined;
    },
    logsOfToday: (now) => {
      const minuit = minuitLocal(now);
      let rows = duJour.get(minuit);
      if (!rows) {
        const seuil = iso(minuit);
        rows = localDB.getAllSync("review_logs").filter((r) => estVivante(r) && depuis(r.reviewed_at, minuit, seuil));
        duJour.set(minuit, rows);
      }
      return rows;
    },
  };
}

// ---- scope ----

export interface Portee {
  deckId?: string | null;
  deckIds?: readonly (string | null | undefined)[] | null;
}

type TestPortee = (card: Row) => boolean;

interface PorteeLue {
  /** One deck: its settings rule the queue. */
  seul: string | null;
  /** Whether a card is in scope: its note is live and in the scope's decks. */
  test: TestPortee;
  /** The same for a live note. */
  testNote: (note: Row) => boolean;
}

function lirePortee(p: Portee, ctx: StudyContext): PorteeLue {
  const seul = texte(p.deckId) ?? null;
  const liste = (p.deckIds ?? []).map(texte).filter((d): d is string => d !== undefined);
  const decks = seul === null && liste.length > 0 ? new Set(liste) : null;
  const testNote = (note: Row) => {
    if (seul !== null) return texte(note.deck_id) === seul;
    if (decks) return decks.has(texte(note.deck_id) ?? "");
    return true;
  };
  return {
    seul,
    testNote,
    test: (card) => {
      const note = ctx.notesById.get(String(card.note_id));
      return note !== undefined && testNote(note);
    },
  };
}

/**
 * A card's due instant. Only a text is a stored time: a due that is missing,
 * unreadable or of another kind (a number, say) counts as due since always.
 */
export function instantDue(card: Row): number {
  return typeof card.due === "string" ? (lireInstant(card.due) ?? -Infinity) : -Infinity;
}

/**
 * The due time as a text that sorts in time order: the stored canonical
 * text itself (no parsing), another readable time rewritten so, and the
 * empty text (first of all) for a due that is missing or unreadable.
 */
function cleDue(card: Row): string {
  const d = card.due;
  if (typeof d !== "string") return "";
  if (estIsoCanonique(d)) return d;
  const t = lireInstant(d);
  if (t === null) return "";
  // Past year 9999 the text gains a sign and would sort first.
  return t > FIN_AN_9999 ? "~" : iso(t);
}

const FIN_AN_9999 = Date.UTC(9999, 11, 31, 23, 59, 59, 999);

// ---- caps ----

export interface RemainingDailyCaps {
  nouvelles: number | null;
  revisions: number | null;
}

export function remainingDailyCaps(
  dansPortee: TestPortee,
  settings: StudySettings,
  ctx: StudyContext,
  now: Date | number = Date.now(),
): RemainingDailyCaps {
  const n = typeof now === "number" ? now : now.getTime();
  if (settings.nouvellesParJour === null && settings.revisionsParJour === null) return { nouvelles: null, revisions: null };
  let nouvelles = 0;
  let revisions = 0;
  for (const log of ctx.logsOfToday(n)) {
    const card = ctx.cardById(log.card_id);
    if (!card || !dansPortee(card)) continue;
    if (log.state_before === "new") nouvelles++;
    else revisions++;
  }
  const reste = (cap: number | null, fait: number) => (cap === null ? null : Math.max(0, cap - fait));
  return { nouvelles: reste(settings.nouvellesParJour, nouvelles), revisions: reste(settings.revisionsParJour, revisions) };
}

export function notesReviewedToday(ctx: StudyContext, now: Date | number = Date.now()): Set<string> {
  const n = typeof now === "number" ? now : now.getTime();
  const notes = new Set<string>();
  for (const log of ctx.logsOfToday(n)) {
    const card = ctx.cardById(log.card_id);
    if (card) notes.add(String(card.note_id));
  }
  return notes;
}

/**
 * New cards allowed today so that every new card of the deck's subject is
 * seen by the subject's next exam; null when there is no such exam.
 */
export function examNewCardQuota(deckId: string, now: Date | number, ctx: StudyContext): number | null {
  const n = typeof now === "number" ? now : now.getTime();
  const sujet = ctx.subjectOfDeck(deckId);
  if (sujet === undefined) return null;
  let debut = Infinity;
  for (const ev of lignesVivantes("calendar_events")) {
    if (!ev.is_exam || texte(ev.subject_id) !== sujet || typeof ev.starts_at !== "string") continue;
    const d = lireInstant(ev.starts_at);
    if (d === null) continue;
    const fin = lireInstant(ev.ends_at) ?? d;
    if (fin >= n && d < debut) debut = d;
  }
  if (debut === Infinity) return null;
  const joursRestants = Math.max(1, Math.ceil((debut - n) / MS_PAR_JOUR));
  const duSujet = (card: Row) => {
    const deck = ctx.deckOfCard(card);
    return deck !== undefined && ctx.subjectOfDeck(deck.id) === sujet;
  };
  let neuves = 0;
  for (const card of ctx.cards) if (estVivante(card) && estNouvelle(card) && duSujet(card)) neuves++;
  let faites = 0;
  for (const log of ctx.logsOfToday(n)) {
    if (log.state_before !== "new") continue;
    const card = ctx.cardById(log.card_id);
    if (card && duSujet(card)) faites++;
  }
  return Math.max(0, Math.ceil(neuves / joursRestants) - faites);
}

// ---- the queue ----

export interface StudyQueueOptions extends Portee {
  limit?: number | null;
  cram?: boolean;
  shuffle?: boolean;
  tranches?: ReadonlySet<Tranche> | null;
  sansEnterrement?: boolean;
}

export interface StudyQueueItem {
  cardId: string;
  templateIndex: number;
  noteId: string;
  noteType: string;
  fields: Record<string, unknown>;
  preview: Apercu;
  /**
   * When the previews were computed (ms since 1970): each is worded from
   * this time, since it tells what a rating does, and the card may come up
   * minutes after the queue was built.
   */
  previewAt: number;
  badge?: string;
  badgeCouleur?: string | null;
}

export const LIMITE_PAR_DEFAUT = 50;
export const LIMITE_MAX = 500;

function lireLimite(v: unknown): number {
  if (typeof v !== "number" || Number.isNaN(v)) return LIMITE_PAR_DEFAUT;
  return Math.max(0, Math.min(LIMITE_MAX, Math.floor(v)));
}

/** Due cards under consideration, with their due keys, in the store's order. */
interface Candidates {
  cards: Row[];
  cles: string[];
}

/**
 * The first `k` positions of the list in due order (ties in list order),
 * without sorting the whole list: a queue keeps at most a few hundred cards
 * out of tens of thousands.
 */
function premiersParDue(c: Candidates, positions: number[], k: number): number[] {
  const avant = (a: number, b: number) => c.cles[a] < c.cles[b] || (c.cles[a] === c.cles[b] && a < b);
  if (k <= 0) return [];
  if (k * 8 >= positions.length) return [...positions].sort((a, b) => (avant(a, b) ? -1 : avant(b, a) ? 1 : 0)).slice(0, k);
  const top: number[] = [];
  for (const p of positions) {
    if (top.length === k && !avant(p, top[k - 1])) continue;
    let bas = 0;
    let haut = top.length;
    while (bas < haut) {
      const m = (bas + haut) >> 1;
      if (avant(p, top[m])) haut = m;
      else bas = m + 1;
    }
    top.splice(bas, 0, p);
    if (top.length > k) top.pop();
  }
  return top;
}

function plusPetit(a: number | null | undefined, b: number | null | undefined): number | null {
  if (a === null || a === undefined) return b ?? null;
  if (b === null || b === undefined) return a;
  return Math.min(a, b);
}

/** A uniformly random sample of `k` items, in random order (partial Fisher–Yates). */
function echantillon<T>(xs: readonly T[], k: number, hasard: () => number): T[] {
  const tire = [...xs];
  const n = Math.min(k, tire.length);
  for (let i = 0; i < n; i++) {
    const j = i + Math.floor(hasard() * (tire.length - i));
    [tire[i], tire[j]] = [tire[j], tire[i]];
  }
  return tire.slice(0, n);
}

function numeroDeModele(card: Row): number {
  return typeof card.template_index === "number" && Number.isFinite(card.template_index) ? card.template_index : 0;
}

/** Orders a session: in writing order ("redaction") or shuffled. */
export function orderSession(cards: Row[], ordre: string, ctx: StudyContext, hasard: () => number = Math.random): Row[] {
  if (ordre === "redaction") {
    const cle = (c: Row) => {
      const note = ctx.notesById.get(String(c.note_id));
      return { cree: String(note?.created_at ?? c.created_at ?? ""), note: String(c.note_id ?? ""), modele: numeroDeModele(c) };
    };
    const cles = new Map(cards.map((c) => [c, cle(c)]));
    return [...cards].sort((a, b) => {
      const x = cles.get(a)!;
      const y = cles.get(b)!;
      if (x.cree !== y.cree) return x.cree < y.cree ? -1 : 1;
      if (x.note !== y.note) return x.note < y.note ? -1 : 1;
      return x.modele - y.modele;
    });
  }
  const out = [...cards];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(hasard() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export async function buildStudyQueue(options: StudyQueueOptions = {}): Promise<StudyQueueItem[]> {
  const now = Date.now();
  const limit = lireLimite(options.limit);
  // The one read from the database comes first, so that the rest of the
  // build runs on one snapshot of memory without yielding.
  const enterrees = options.sansEnterrement ? new Set<string>() : await notesEnterreesDuJour(now);
  const ctx = studyContext();
  const portee = lirePortee(options, ctx);
  const reglages = portee.seul !== null ? deckStudySettings(portee.seul) : globalStudySettings();
  const nowIso = iso(now);

  // Due cards in scope (every card with cram), less the buried notes, and
  // with sibling burying only the first card of each note: the earliest
  // due, at equal times the first in the store's order. One pass, since a
  // build goes over every card of the collection; notes are told apart by
  // their row, which is cheaper to look up than their id.
  const soeurs = !options.sansEnterrement && reglages.enterrerLesSoeurs;
  const exclues = new Set<Row>();
  for (const id of [...enterrees, ...(soeurs ? notesReviewedToday(ctx, now) : [])]) {
    const n = ctx.notesById.get(id);
    if (n) exclues.add(n);
  }
  const lus: Candidates = { cards: [], cles: [] };
  const retenue: boolean[] = [];
  const premiere = new Map<Row, number>();
  for (const card of ctx.cards) {
    if (!estVivante(card) || card.suspended) continue;
    const cle = cleDue(card);
    if (!options.cram && cle > nowIso) continue;
    const note = ctx.notesById.get(String(card.note_id));
    if (note === undefined || !portee.testNote(note)) continue;
    if (options.tranches && !options.tranches.has(trancheDeCarte(card))) continue;
    if (exclues.size && exclues.has(note)) continue;
    const i = lus.cards.length;
    if (soeurs) {
      const p = premiere.get(note);
      if (p !== undefined && lus.cles[p] <= cle) continue;
      if (p !== undefined) retenue[p] = false;
      premiere.set(note, i);
    }
    lus.cards.push(card);
    lus.cles.push(cle);
    retenue.push(true);
  }
  const candidats: Candidates = { cards: [], cles: [] };
  for (let i = 0; i < lus.cards.length; i++) {
    if (!retenue[i]) continue;
    candidats.cards.push(lus.cards[i]);
    candidats.cles.push(lus.cles[i]);
  }

  let choisies: Row[];
  if (options.shuffle) {
    choisies = echantillon(candidats.cards, limit, Math.random);
  } else {
    let capNouvelles: number | null = null;
    let capRevisions: number | null = null;
    if (!options.cram) {
      const quota = portee.seul !== null ? examNewCardQuota(portee.seul, now, ctx) : null;
      const restes = remainingDailyCaps(portee.test, reglages, ctx, now);
      capNouvelles = plusPetit(quota, restes.nouvelles);
      capRevisions = restes.revisions;
    }
    const autres: number[] = [];
    const neuves: number[] = [];
    candidats.cards.forEach((card, i) => (estNouvelle(card) ? neuves : autres).push(i));
    const prendre = (xs: number[], cap: number | null) => premiersParDue(candidats, xs, Math.min(limit, cap ?? Infinity));
    // A stable sort of the joined lists: at equal due times other cards come before new ones.
    const ensemble = [...prendre(autres, capRevisions), ...prendre(neuves, capNouvelles)]
      .sort((a, b) => (candidats.cles[a] < candidats.cles[b] ? -1 : candidats.cles[a] > candidats.cles[b] ? 1 : 0))
      .slice(0, limit);
    choisies = orderSession(
      ensemble.map((i) => candidats.cards[i]),
      reglages.ordreSeance,
      ctx,
    );
  }

  const schedulers = new Map<string, ReturnType<typeof fsrsForRetention>>();
  const schedulerDe = (card: Row) => {
    const deck = ctx.deckIdOfCard(card);
    if (deck === undefined) return fsrsForRetention(reglages.exigence);
    let f = schedulers.get(deck);
    if (!f) {
      f = fsrsForRetention(deckStudySettings(deck).exigence);
      schedulers.set(deck, f);
    }
    return f;
  };

  return choisies.map((card) => {
    const note = ctx.notesById.get(String(card.note_id))!;
    const f = schedulerDe(card);
    let preview: Apercu;
    try {
      preview = previewDues(card, now, f);
    } catch {
      // One unreadable card must not take the whole queue down with it.
      preview = previewDues({ state: "new" }, now, f);
    }
    const item: StudyQueueItem = {
      cardId: String(card.id),
      templateIndex: numeroDeModele(card),
      noteId: String(note.id),
      noteType: String(note.type ?? ""),
      fields: note.fields && typeof note.fields === "object" ? (note.fields as Record<string, unknown>) : {},
      preview,
      previewAt: now,
    };
    const deck = ctx.deckOfCard(card);
    const badge = typeof deck?.badge === "string" ? deck.badge.trim() : "";
    if (deck && badge !== "") {
      item.badge = badge;
      item.badgeCouleur = deck.badge_couleur === null || deck.badge_couleur === undefined ? null : String(deck.badge_couleur);
    }
    return item;
  });
}

// ---- counts and report ----

export async function comptesParTranche(portee: Portee = {}): Promise<TrancheCounts> {
  const now = Date.now();
  const ctx = studyContext();
  const { test } = lirePortee(portee, ctx);
  const comptes = comptesVides();
  for (const card of ctx.cards) {
    if (!estVivante(card) || card.suspended || !test(card)) continue;
    const t = trancheDeCarte(card);
    comptes.parTranche[t]++;
    if (instantDue(card) <= now) comptes.parTrancheDues[t]++;
  }
  return comptes;
}

export interface DailyCapsReport {
  atteint: boolean;
  nouvellesRetenues: number;
  revisionsRetenues: number;
  soeursEnterrees: number;
  reglages: StudySettings;
}

/** What today's caps and sibling burying hold back: the review screen's explanation at the end of a session. */
export async function plafondsDuJour(deckId?: string | null, now: Date | number = Date.now()): Promise<DailyCapsReport> {
  const n = typeof now === "number" ? now : now.getTime();
  const ctx = studyContext();
  const portee = lirePortee({ deckId }, ctx);
  const reglages = portee.seul !== null ? deckStudySettings(portee.seul) : globalStudySettings();
  const dues: Row[] = [];
  let neuves = 0;
  for (const card of ctx.cards) {
    if (!estVivante(card) || card.suspended || instantDue(card) > n || !portee.test(card)) continue;
    dues.push(card);
    if (estNouvelle(card)) neuves++;
  }
  const restes = remainingDailyCaps(portee.test, reglages, ctx, n);
  const retenues = (reste: number | null, combien: number) => (reste === null ? 0 : Math.max(0, combien - reste));
  const nouvellesRetenues = retenues(restes.nouvelles, neuves);
  const revisionsRetenues = retenues(restes.revisions, dues.length - neuves);
  let soeursEnterrees = 0;
  if (reglages.enterrerLesSoeurs) {
    const vues = notesReviewedToday(ctx, n);
    const parNote = new Map<string, number>();
    for (const c of dues) parNote.set(String(c.note_id), (parNote.get(String(c.note_id)) ?? 0) + 1);
    for (const [note, combien] of parNote) soeursEnterrees += vues.has(note) ? combien : combien - 1;
  }
  return {
    atteint: nouvellesRetenues + revisionsRetenues > 0,
    nouvellesRetenues,
    revisionsRetenues,
    soeursEnterrees,
    reglages,
  };
}
