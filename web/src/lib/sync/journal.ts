// The journal engine: replicates rows and a few shared meta entries between
// devices through files each device appends in its own folder. Every
// operation carries a time; per row and per meta entry the last writer wins,
// a delete wins a tie, and equal times are settled by the greater canonical
// text, so every device reaches the same state whatever the order in which
// files arrive. There is no server and no lock: a device only ever deletes
// its own files, when it compacts them.
import type { JournalDevice } from "../bridge";
import { messageOf } from "../bridge";
import { texteIso } from "../iso";
import type { EntreeTampon, LocalWriteOp } from "../localdb/backend";
import type { Row } from "../localdb/catalogue";
import { toMillis } from "../localdb/horloge";

export type JournalOp =
  | { t: "put"; table: string; row: Row; at: number }
  | { t: "del"; table: string; id: string; at: number }
  | { t: "meta"; cle: string; entree: string; valeur: unknown; at: number };

export type GenreMeta = "carte" | "ensemble" | "entier";

/** Replicated meta keys with their merge kinds, in snapshot order. */
export const META_SYNCHRONISEES: readonly (readonly [string, GenreMeta])[] = Object.freeze([
  ["docFiles", "carte"],
  ["carnetFiles", "carte"],
  ["deckDirs", "carte"],
  ["annote.projection", "carte"],
  ["suppressions", "carte"],
  ["docsAdoptesICloud", "carte"],
  ["fusionsArbo", "carte"],
  ["deckArchivesVues", "ensemble"],
  ["postitTypes", "entier"],
  ["surlignageTypes", "entier"],
  ["remarqueTypes", "entier"],
] as const);

const GENRES = new Map<string, GenreMeta>(META_SYNCHRONISEES.map(([k, g]) => [k, g]));

export function genreMeta(cle: string): GenreMeta | undefined {
  return GENRES.get(cle);
}

export interface DeviceIdentity {
  id: string;
  nom: string;
}

export interface PresenceRecord {
  id: string;
  nom: string;
  vu: string;
}

export interface PullReport {
  appliquees: number;
  lus: number;
  enAttente: number;
  illisibles: number;
  /** Files of a later format than this version reads: skipped, read again once it is updated. */
  plusRecents?: number;
  appareils: PresenceRecord[];
}

export interface JournalTransport {
  lister(): Promise<JournalDevice[]>;
  ecrire(appareil: string, nom: string, texte: string): Promise<unknown>;
  lire(appareil: string, nom: string): Promise<string>;
  supprimer(appareil: string, noms: string[]): Promise<number>;
}

export interface JournalBase {
  tables: readonly string[];
  ligne(table: string, id: string): Row | undefined;
  lignes(table: string): Row[];
  appliquer(ecritures: LocalWriteOp[]): Promise<void>;
  getMeta(cle: string): Promise<unknown>;
  setMetaBrut(cle: string, valeur: unknown): Promise<void>;
  /**
   * Read-modify-write of a meta value in the same per-key order as local
   * writes of that key; without it the engine reads then writes.
   */
  modifierMeta?(cle: string, fn: (ancien: unknown) => unknown): Promise<void>;
  /**
   * The outbox kept in the database beside the rows, in the order of the
   * store's writes: the entries `noterEcritures` answers are stored in the
   * same transaction as their rows. Without it the outbox is a meta value.
   */
  tampon?: {
    lire(): Promise<EntreeTampon[]>;
    ecrire(ajouts: readonly EntreeTampon[], retraits?: readonly string[]): Promise<void>;
  };
}

export interface JournalOptions {
  moi: DeviceIdentity;
  transport: JournalTransport;
  base: JournalBase;
  fenetre?: string;
  maintenant?: () => number;
  presence?: boolean;
  /** Own files above which compaction rewrites them (tests lower it). */
  seuilCompaction?: number;
}

export const FICHIER_PRESENCE = "presence.zst";
/** Characters of operations per journal file. */
export const TAILLE_FICHIER = 4_000_000;
export const SEUIL_COMPACTION = 150;
const PRESENCE_MS = 600_000;
const PROGRES_TOUS = 20;
const HLC = "\u0000hlc";
const INSTANT_MAX = 8.64e15;
const EN_TELECHARGEMENT = "ICLOUD_EN_TELECHARGEMENT";

const CLE_TAMPON = "lien.tampon";
const CLE_HORLOGES = "lien.horloges";
const CLE_FENETRES = "lien.fenetres";
const CLE_LUS = "lien.lus";
const CLE_INSTANTANE = "lien.instantane";

// ---- pure helpers ----

/** A plain object: not null, not a list. Remote files and rows are checked with it. */
export function estObjet(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** Sets a property even when its name is "__proto__". */
function poser(o: Record<string, unknown>, k: string, v: unknown): void {
  Object.defineProperty(o, k, { value: v, enumerable: true, writable: true, configurable: true });
}

export function jsonCanonique(v: unknown): string {
  if (v === undefined) return "null";
  if (v === null || typeof v !== "object") {
    const s = JSON.stringify(v);
    return s === undefined ? "null" : s;
  }
  if (Array.isArray(v)) return "[" + v.map(jsonCanonique).join(",") + "]";
  const o = v as Record<string, unknown>;
  const noms = Object.keys(o).filter((k) => o[k] !== undefined).sort();
  return "{" + noms.map((k) => JSON.stringify(k) + ":" + jsonCanonique(o[k])).join(",") + "}";
}

export function cleDeLigne(table: string, id: unknown): string {
  return `${table}\u0000${String(id)}`;
}

export function cleDeMeta(cle: string, entree: string): string {
  return `m\u0000${cle}\u0000${entree}`;
}

export function cleDOp(op: JournalOp): string {
  if (op.t === "meta") return cleDeMeta(op.cle, op.entree);
  return cleDeLigne(op.table, op.t === "put" ? op.row.id : op.id);
}

export interface EntreeMeta {
  entree: string;
  valeur: unknown;
}

const membres = (v: unknown): string[] => (Array.isArray(v) ? v.map((x) => String(x)) : []);

/** The entries by which a replicated meta value changed. */
export function diffMeta(genre: GenreMeta, ancien: unknown, nouveau: unknown): EntreeMeta[] {
  if (genre === "entier") {
    return JSON.stringify(ancien ?? null) === JSON.stringify(nouveau ?? null) ? [] : [{ entree: "*", valeur: nouveau ?? null }];
  }
  if (genre === "ensemble") {
    const a = new Set(membres(ancien));
    const b = new Set(membres(nouveau));
    const out: EntreeMeta[] = [];
    for (const m of b) if (!a.has(m)) out.push({ entree: m, valeur: true });
    for (const m of a) if (!b.has(m)) out.push({ entree: m, valeur: null });
    return out;
  }
  const a = estObjet(ancien) ? ancien : {};
  const b = estObjet(nouveau) ? nouveau : {};
  const out: EntreeMeta[] = [];
  for (const k of Object.keys(b)) {
    if (JSON.stringify(b[k]) !== JSON.stringify(Object.hasOwn(a, k) ? a[k] : undefined)) out.push({ entree: k, valeur: b[k] ?? null });
  }
  for (const k of Object.keys(a)) if (!Object.hasOwn(b, k)) out.push({ entree: k, valeur: null });
  return out;
}

/** The entries of a whole value, measured against nothing. */
function entreesDe(genre: GenreMeta, v: unknown): EntreeMeta[] {
  return diffMeta(genre, null, v);
}

/** What the merge sees as the current value of one entry. */
export function valeurDEntree(genre: GenreMeta, stocke: unknown, entree: string): unknown {
  if (genre === "entier") return stocke ?? null;
  if (genre === "ensemble") return membres(stocke).includes(entree) ? true : null;
  return estObjet(stocke) && Object.hasOwn(stocke, entree) ? (stocke[entree] ?? null) : null;
}

export function appliquerEntreesMeta(genre: GenreMeta, stocke: unknown, entrees: readonly EntreeMeta[]): unknown {
  if (genre === "entier") return entrees.length === 0 ? stocke : (entrees[entrees.length - 1].valeur ?? null);
  if (genre === "ensemble") {
    const s = new Set(membres(stocke));
    for (const e of entrees) {
      if (e.valeur === null || e.valeur === undefined) s.delete(e.entree);
      else s.add(e.entree);
    }
    return [...s];
  }
  const out: Record<string, unknown> = {};
  if (estObjet(stocke)) for (const k of Object.keys(stocke)) poser(out, k, stocke[k]);
  for (const e of entrees) {
    if (e.valeur === null || e.valeur === undefined) delete out[e.entree];
    else poser(out, e.entree, e.valeur);
  }
  return out;
}

export interface Recherches {
  ligne(table: string, id: string): Row | undefined;
  horloge(cle: string): number;
  valeurMeta(cle: string, entree: string): unknown;
}

export interface ResultatFusion {
  ecritures: LocalWriteOp[];
  meta: { cle: string; entree: string; valeur: unknown }[];
  horloges: Map<string, number>;
}

const versionDe = (r: Row | null | undefined): number => (r ? toMillis(r.updated_at) || 1 : 0);

/** The merge of one file's operations against the current state. */
export function fusionnerOps(ops: readonly JournalOp[], q: Recherches): ResultatFusion {
  const tri = [...ops].sort((a, b) => a.at - b.at);
  const lignes = new Map<string, Row | null>();
  const horloges = new Map<string, number>();
  const ecritures = new Map<string, LocalWriteOp>();
  const meta = new Map<string, { cle: string; entree: string; valeur: unknown }>();
  const horloge = (k: string) => horloges.get(k) ?? q.horloge(k);
  for (const op of tri) {
    const k = cleDOp(op);
    if (op.t === "meta") {
      const h = horloge(k);
      if (op.at < h) continue;
      const valeur = op.valeur === undefined ? null : op.valeur;
      if (op.at === h) {
        const cour = meta.has(k) ? meta.get(k)!.valeur : q.valeurMeta(op.cle, op.entree);
        if (!(jsonCanonique(valeur) > jsonCanonique(cour))) continue;
      }
      horloges.set(k, op.at);
      meta.set(k, { cle: op.cle, entree: op.entree, valeur });
      continue;
    }
    const id = String(op.t === "put" ? op.row.id : op.id);
    const cour = lignes.has(k) ? lignes.get(k)! : (q.ligne(op.table, id) ?? null);
    const g = versionDe(cour);
    if (op.t === "put") {
      if (op.at <= horloge(k) || op.at < g) continue;
      if (cour && op.at === g && !(jsonCanonique(op.row) > jsonCanonique(cour))) continue;
      lignes.set(k, op.row);
      ecritures.set(k, { kind: "put", table: op.table, row: op.row });
    } else {
      if (cour && op.at < g) continue;
      if (op.at > horloge(k)) horloges.set(k, op.at);
      if (cour) {
        lignes.set(k, null);
        ecritures.set(k, { kind: "delete", table: op.table, id });
      }
    }
  }
  return { ecritures: [...ecritures.values()], meta: [...meta.values()], horloges };
}

/** Of two operations on one key, whether the merge would keep the first. */
export function prefere(a: JournalOp, b: JournalOp): boolean {
  if (a.at !== b.at) return a.at > b.at;
  if (a.t !== b.t) return a.t === "del";
  if (a.t === "del") return false;
  if (a.t === "put") return jsonCanonique(a.row) > jsonCanonique((b as typeof a).row);
  return jsonCanonique(a.valeur ?? null) > jsonCanonique((b as typeof a).valeur ?? null);
}

const estId = (v: unknown) => typeof v === "string" || (typeof v === "number" && Number.isFinite(v));

/** Whether an operation read from a file can be merged at all. */
export function opValide(op: unknown, tables: ReadonlySet<string>): op is JournalOp {
  if (!estObjet(op)) return false;
  const at = op.at;
  if (typeof at !== "number" || !Number.isFinite(at) || Math.abs(at) > INSTANT_MAX) return false;
  if (op.t === "put") return typeof op.table === "string" && tables.has(op.table) && estObjet(op.row) && estId(op.row.id);
  if (op.t === "del") return typeof op.table === "string" && tables.has(op.table) && estId(op.id);
  if (op.t === "meta") return typeof op.cle === "string" && typeof op.entree === "string";
  return false;
}

/** `<time>-<random>-<n>.zst`: sorts by time of writing. */
export function nomDeFichier(ms: number, n: number): string {
  const temps = texteIso(ms).replace(/[-:.]/g, "");
  const hasard = Math.random().toString(36).slice(2, 8).padEnd(6, "0");
  return `${temps}-${hasard}-${n}.zst`;
}

/** The files of one device, each name once; a name also listed as ready counts as ready. */
function fichiersDe(d: JournalDevice | undefined): { nom: string; pret: boolean }[] {
  const par = new Map<string, { nom: string; pret: boolean }>();
  for (const f of d?.fichiers ?? []) {
    if (!f || typeof f.nom !== "string") continue;
    const e = par.get(f.nom);
    if (e) e.pret ||= f.pret === true;
    else par.set(f.nom, { nom: f.nom, pret: f.pret === true });
  }
  return [...par.values()];
}

function presenceValide(v: unknown): v is PresenceRecord {
  return estObjet(v) && typeof v.id === "string" && typeof v.nom === "string" && typeof v.vu === "string";
}

// ---- the engine ----

export type Journal = ReturnType<typeof creerJournal>;

export function creerJournal(o: JournalOptions) {
  const { moi, transport, base } = o;
  const maintenant = o.maintenant ?? Date.now;
  const suffixe = o.fenetre ? `.${o.fenetre}` : "";
  const cleTampon = CLE_TAMPON + suffixe;
  const cleHorloges = CLE_HORLOGES + suffixe;
  const tables = new Set(base.tables);

  let tampon: JournalOp[] = [];
  // Operations a push has taken but not yet written: still saved, so a
  // crash before the write does not lose them.
  let enVol: JournalOp[] = [];
  let c = 0;
  let horloges: Map<string, number> | null = null;
  const avantChargement = new Map<string, number>();
  let chargement: Promise<void> | null = null;
  const marques = new Set<JournalOp>();
  let dernierePresence: number | null = null;
  let sauvegarde: Promise<void> | null = null;
  let encore = false;
  // A clock was noted since the last save. With the outbox beside the rows,
  // a burst of puts leaves the clocks as they were: not stored again.
  let horlogesAEcrire = false;

  // The outbox in the database: each operation stored under a name of its
  // own, made of this engine's draw and a count.
  const tamponBase = base.tampon;
  const maFenetre = o.fenetre ?? "";
  const tirage = Math.random().toString(36).slice(2, 10).padEnd(8, "0");
  let compte = 0;
  const nomsEnBase = new WeakMap<JournalOp, string>();
  const entreeDe = (op: JournalOp): EntreeTampon => {
    let cle = nomsEnBase.get(op);
    if (cle === undefined) nomsEnBase.set(op, (cle = `${tirage}-${(++compte).toString(36)}`));
    return { cle, fenetre: maFenetre, op };
  };
  /** Stores entries after the writes queued so far; a failure leaves them in memory, sent all the same. */
  const stockerEntrees = (ops: readonly JournalOp[]): void => {
    if (!tamponBase || ops.length === 0) return;
    tamponBase.ecrire(ops.map(entreeDe)).catch(() => undefined);
  };
  // Asked for at once: the read sees exactly the entries stored before this engine.
  const lectureTampon: Promise<EntreeTampon[]> | null = tamponBase ? tamponBase.lire() : null;
  lectureTampon?.catch(() => undefined);

  const suivant = (): number => (c = Math.max(maintenant(), c + 1));
  const observer = (t: unknown): void => {
    if (typeof t === "number" && Number.isFinite(t) && t > c) c = t;
  };

  // ---- clocks ----

  function fusionnerMax(dans: Map<string, number>, v: unknown): void {
    if (!estObjet(v)) return;
    for (const [k, t] of Object.entries(v)) {
      if (typeof t !== "number" || !Number.isFinite(t)) continue;
      const a = dans.get(k);
      if (a === undefined || t > a) dans.set(k, t);
    }
  }

  async function lectureStockee(): Promise<Map<string, number>> {
    const m = new Map<string, number>();
    fusionnerMax(m, await base.getMeta(CLE_HORLOGES));
    if (suffixe) fusionnerMax(m, await base.getMeta(cleHorloges));
    const fen = await base.getMeta(CLE_FENETRES);
    if (Array.isArray(fen)) {
      for (const id of fen) {
        const k = `${CLE_HORLOGES}.${String(id)}`;
        if (k !== cleHorloges) fusionnerMax(m, await base.getMeta(k));
      }
    }
    return m;
  }

  function charger(): Promise<void> {
    chargement ??= (async () => {
      let m: Map<string, number>;
      try {
        m = await lectureStockee();
      } catch {
        m = new Map();
      }
      for (const [k, t] of avantChargement) if (!(m.get(k)! >= t)) m.set(k, t);
      avantChargement.clear();
      horloges = m;
      observer(m.get(HLC));
    })();
    return chargement;
  }

  async function rafraichir(): Promise<void> {
    await charger();
    const m = await lectureStockee();
    for (const [k, t] of m) if (!(horloges!.get(k)! >= t)) horloges!.set(k, t);
    observer(horloges!.get(HLC));
  }

  function objetHorloges(): Record<string, number> {
    const out: Record<string, number> = {};
    for (const [k, t] of horloges!) poser(out, k, t);
    return out;
  }

  async function sauverHorloges(): Promise<void> {
    if (!horloges) return;
    await rafraichir();
    horloges!.set(HLC, c);
    await base.setMetaBrut(cleHorloges, objetHorloges());
  }

  function noterHorloge(k: string, at: number): void {
    horlogesAEcrire = true;
    const m = horloges ?? avantChargement;
    const a = m.get(k);
    if (a === undefined || at > a) m.set(k, at);
    if (!horloges) void charger();
  }

  const horlogeDe = (k: string): number => horloges?.get(k) ?? 0;

  // ---- creation ----

  function adopter(ops: unknown[], noms?: readonly string[]): number {
    let n = 0;
    for (let i = 0; i < ops.length; i++) {
      const op = ops[i];
      if (!opValide(op, tables)) continue;
      const j = op;
      if (noms) nomsEnBase.set(j, noms[i]);
      tampon.push(j);
      observer(j.at);
      if (j.t !== "put") noterHorloge(cleDOp(j), j.at);
      n++;
    }
    return n;
  }

  /**
   * An outbox kept as a meta value by an earlier version ran ahead of the
   * database: some of its operations may never have reached this device's
   * own rows. They are merged here first, as if they came from elsewhere,
   * so that this device holds what it is about to send.
   */
  async function rattraper(ops: JournalOp[]): Promise<void> {
    try {
      await charger();
      await appliquerEntree(ops);
    } catch {
      // sent all the same; the next pull of the others' files settles the rest
    }
  }

  /**
   * A row's last entry in the outbox stands for what this device holds of
   * it. A restamped entry stored just before a crash took the row's restamp
   * is later than the row: the row takes it, so that both ends hold the
   * version that travels.
   */
  async function reprendreLesRestampees(ops: readonly unknown[]): Promise<void> {
    const derniers = new Map<string, JournalOp>();
    for (const op of ops) if (opValide(op, tables) && op.t !== "meta") derniers.set(cleDOp(op), op);
    const ecritures: LocalWriteOp[] = [];
    for (const op of derniers.values()) {
      if (op.t !== "put") continue;
      const ici = base.ligne(op.table, String(op.row.id));
      if (ici && toMillis(ici.updated_at) < op.at && toMillis(op.row.updated_at) === op.at) {
        ecritures.push({ kind: "put", table: op.table, row: op.row });
      }
    }
    try {
      if (ecritures.length > 0) await base.appliquer(ecritures);
    } catch {
      // sent all the same; the restamp reaches this device with the others' files
    }
  }

  const pretCreation: Promise<void> = (async () => {
    if (!tamponBase) {
      try {
        const t = await base.getMeta(cleTampon);
        if (Array.isArray(t) && t.length > 0) {
          const plus = tampon;
          tampon = [];
          adopter(t);
          tampon.push(...plus);
        }
      } catch {
        // an unreadable outbox is as good as none
      }
      return;
    }
    let entrees: EntreeTampon[] = [];
    let ancien: unknown;
    try {
      entrees = (await lectureTampon) ?? [];
    } catch {
      // an unreadable outbox is as good as none
    }
    try {
      ancien = await base.getMeta(cleTampon);
    } catch {
      ancien = undefined;
    }
    const plus = tampon;
    tampon = [];
    if (Array.isArray(ancien) && ancien.length > 0) {
      const valides = ancien.filter((op): op is JournalOp => opValide(op, tables));
      await rattraper(valides);
      adopter(valides);
      try {
        await tamponBase.ecrire(valides.map(entreeDe));
        await base.setMetaBrut(cleTampon, null);
      } catch {
        // kept as it was: read again at the next start, sent twice at worst
      }
    }
    const miennes = entrees.filter((e) => e.fenetre === maFenetre);
    await reprendreLesRestampees(miennes.map((e) => e.op));
    adopter(
      miennes.map((e) => e.op),
      miennes.map((e) => e.cle),
    );
    tampon.push(...plus);
  })();

  // ---- queueing ----

  /** Answers, with an outbox in the database, each operation's entry, to be stored with its row. */
  function noterEcritures(ecritures: readonly LocalWriteOp[]): EntreeTampon[] | undefined {
    if (!ecritures || ecritures.length === 0) return undefined;
    const entrees: EntreeTampon[] | undefined = tamponBase ? [] : undefined;
    let aSauver = false;
    for (const w of ecritures) {
      if (w.kind === "put") {
        const at = toMillis(w.row.updated_at) || suivant();
        observer(at);
        const op: JournalOp = { t: "put", table: w.table, row: w.row, at };
        tampon.push(op);
        entrees?.push(entreeDe(op));
        // A put may revive an id whose tombstone came from a clock running
        // ahead; the reissue gives it a later time if so.
        marques.add(op);
        aSauver = true;
      } else {
        observer(toMillis(w.vu));
        const op: JournalOp = { t: "del", table: w.table, id: String(w.id), at: suivant() };
        tampon.push(op);
        entrees?.push(entreeDe(op));
        noterHorloge(cleDOp(op), op.at);
        marques.add(op);
        aSauver = true;
      }
    }
    if (aSauver) demanderSauvegarde();
    return entrees;
  }

  function noterMeta(cle: string, ancien: unknown, nouveau: unknown): void {
    const genre = GENRES.get(cle);
    if (!genre) return;
    const entrees = diffMeta(genre, ancien, nouveau);
    const nouvelles: JournalOp[] = [];
    for (const e of entrees) {
      const k = cleDeMeta(cle, e.entree);
      observer(horlogeDe(k));
      const op: JournalOp = { t: "meta", cle, entree: e.entree, valeur: e.valeur, at: suivant() };
      tampon.push(op);
      nouvelles.push(op);
      noterHorloge(k, op.at);
      marques.add(op);
    }
    stockerEntrees(nouvelles);
    if (entrees.length > 0) demanderSauvegarde();
  }

  // ---- reissue and save ----

  async function reemettre(): Promise<void> {
    if (marques.size === 0) return;
    await charger();
    const stocke = await lectureStockee();
    const borneDe = (k: string) => Math.max(stocke.get(k) ?? 0, horloges!.get(k) ?? 0);
    // A put whose key has no clock anywhere follows no delete or meta change
    // of its key, in the outbox or stored: the walk would leave it as it is.
    // Marks of such puts alone need no walk (a burst of new rows).
    let aParcourir = false;
    for (const op of marques) {
      if (op.t !== "put" || borneDe(cleDOp(op)) > 0) {
        aParcourir = true;
        break;
      }
    }
    if (!aParcourir) {
      marques.clear();
      return;
    }
    const vus = new Map<string, number>();
    const restampees: LocalWriteOp[] = [];
    const changees: JournalOp[] = [];
    for (const op of [...enVol, ...tampon]) {
      const k = cleDOp(op);
      const borne = Math.max(borneDe(k), vus.get(k) ?? 0);
      if (op.t === "put") {
        if (marques.has(op) && op.at <= borne) {
          observer(borne);
          const avant = op.row;
          op.at = suivant();
          op.row = { ...avant, updated_at: texteIso(op.at) };
          changees.push(op);
          const ici = base.ligne(op.table, String(avant.id));
          if (ici && ici.updated_at === avant.updated_at) restampees.push({ kind: "put", table: op.table, row: op.row });
        }
        // A later put of the row must stay later than this one, restamped or
        // not: else the older version, sent with the newer time, would win
        // on every other device while this one keeps the newer.
        vus.set(k, Math.max(vus.get(k) ?? 0, op.at));
        continue;
      }
      if (marques.has(op) && op.at <= borne) {
        observer(borne);
        op.at = suivant();
        noterHorloge(k, op.at);
        changees.push(op);
      }
      vus.set(k, op.at);
    }
    marques.clear();
    // The stored entries first, each in its place: after a crash between the
    // two, the start merges the restamped entry into the row it stands for.
    stockerEntrees(changees.filter((op) => nomsEnBase.has(op)));
    // The local copy takes the stamp that travels, so this device and the
    // others hold the same version; it is not journaled a second time.
    if (restampees.length > 0) await base.appliquer(restampees);
  }

  async function boucleDeSauvegarde(): Promise<void> {
    await pretCreation;
    while (encore) {
      encore = false;
      try {
        await reemettre();
        if (!tamponBase) {
          const a = [...enVol, ...tampon];
          await base.setMetaBrut(cleTampon, a.length > 0 ? a : null);
        }
        if (horloges && (!tamponBase || horlogesAEcrire)) {
          horlogesAEcrire = false;
          horloges.set(HLC, c);
          await base.setMetaBrut(cleHorloges, objetHorloges());
        }
        if (o.fenetre) {
          const fen = await base.getMeta(CLE_FENETRES);
          const liste = Array.isArray(fen) ? fen.map(String) : [];
          if (!liste.includes(o.fenetre)) await base.setMetaBrut(CLE_FENETRES, [...liste, o.fenetre]);
        }
      } catch {
        // kept in memory; the next save stores it
      }
    }
  }

  function demanderSauvegarde(): void {
    encore = true;
    sauvegarde ??= boucleDeSauvegarde().finally(() => {
      sauvegarde = null;
    });
  }

  function sauvegarder(): Promise<void> {
    demanderSauvegarde();
    return sauvegarde ?? Promise.resolve();
  }

  // ---- the exclusive queue ----

  let file: Promise<unknown> = Promise.resolve();
  function enFile<T>(fn: () => Promise<T>): Promise<T> {
    const r = file.then(fn, fn);
    file = r.catch(() => undefined);
    return r;
  }

  // ---- files ----

  async function ecrireFichiers(ops: readonly JournalOp[]): Promise<string[]> {
    const noms: string[] = [];
    let lot: string[] = [];
    let taille = 0;
    const ecrire = async () => {
      const nom = nomDeFichier(maintenant(), noms.length);
      const entete = JSON.stringify({ v: 1, appareil: moi.id, nom: moi.nom, ecrit: texteIso(maintenant()) });
      await transport.ecrire(moi.id, nom, `${entete.slice(0, -1)},"ops":[${lot.join(",")}]}`);
      noms.push(nom);
      lot = [];
      taille = 0;
    };
    for (const op of ops) {
      const t = JSON.stringify(op);
      if (lot.length > 0 && taille + t.length > TAILLE_FICHIER) await ecrire();
      lot.push(t);
      taille += t.length;
    }
    if (lot.length > 0) await ecrire();
    return noms;
  }

  // ---- pull ----

  async function appliquerEntree(ops: JournalOp[]): Promise<number> {
    const utiles: JournalOp[] = [];
    const stocke = new Map<string, unknown>();
    for (const op of ops) {
      observer(op.at);
      if (op.t === "meta") {
        if (!GENRES.has(op.cle)) continue;
        if (!stocke.has(op.cle)) stocke.set(op.cle, await base.getMeta(op.cle));
      }
      utiles.push(op);
    }
    const res = fusionnerOps(utiles, {
      ligne: (t, id) => base.ligne(t, id),
      horloge: horlogeDe,
      valeurMeta: (cle, entree) => valeurDEntree(GENRES.get(cle)!, stocke.get(cle), entree),
    });
    if (res.ecritures.length > 0) await base.appliquer(res.ecritures);
    const parCle = new Map<string, EntreeMeta[]>();
    for (const m of res.meta) {
      let l = parCle.get(m.cle);
      if (!l) parCle.set(m.cle, (l = []));
      l.push({ entree: m.entree, valeur: m.valeur });
    }
    for (const [cle, entrees] of parCle) {
      const genre = GENRES.get(cle)!;
      if (base.modifierMeta) await base.modifierMeta(cle, (v) => appliquerEntreesMeta(genre, v, entrees));
      else await base.setMetaBrut(cle, appliquerEntreesMeta(genre, await base.getMeta(cle), entrees));
    }
    for (const [k, t] of res.horloges) if (!(horloges!.get(k)! >= t)) horloges!.set(k, t);
    return res.ecritures.length + res.meta.length;
  }

  function tirer(): Promise<PullReport> {
    return enFile(async () => {
      await pretCreation;
      const appareils = await transport.lister();
      const lusStockes = await base.getMeta(CLE_LUS);
      await rafraichir();
      const r: PullReport = { appliquees: 0, lus: 0, enAttente: 0, illisibles: 0, plusRecents: 0, appareils: [] };
      const lus: Record<string, string[]> = {};
      if (estObjet(lusStockes)) {
        for (const [k, v] of Object.entries(lusStockes)) if (Array.isArray(v)) poser(lus, k, v.filter((x) => typeof x === "string"));
      }
      const progres = async () => {
        await sauverHorloges();
        await base.setMetaBrut(CLE_LUS, lus);
      };
      for (const d of Array.isArray(appareils) ? appareils : []) {
        if (!d || typeof d.appareil !== "string" || d.appareil === moi.id) continue;
        const fichiers = fichiersDe(d);
        if (fichiers.some((f) => f.nom === FICHIER_PRESENCE && f.pret)) {
          try {
            const p = JSON.parse(await transport.lire(d.appareil, FICHIER_PRESENCE));
            if (presenceValide(p)) r.appareils.push(p);
          } catch {
            // a presence that cannot be read only leaves the device unnamed
          }
        }
        const listes = new Set(fichiers.map((f) => f.nom));
        const deja = (Object.hasOwn(lus, d.appareil) ? lus[d.appareil] : []).filter((n) => listes.has(n));
        poser(lus, d.appareil, deja);
        const vus = new Set(deja);
        for (const f of fichiers) {
          if (f.nom === FICHIER_PRESENCE || vus.has(f.nom)) continue;
          if (!f.pret) {
            r.enAttente++;
            continue;
          }
          let texte: string;
          try {
            texte = await transport.lire(d.appareil, f.nom);
          } catch (e) {
            if (messageOf(e).includes(EN_TELECHARGEMENT)) r.enAttente++;
            else r.illisibles++;
            continue;
          }
          let obj: unknown;
          try {
            obj = JSON.parse(texte);
          } catch {
            r.illisibles++;
            continue;
          }
          if (!estObjet(obj)) {
            r.illisibles++;
            continue;
          }
          if (obj.v !== 1 || !Array.isArray(obj.ops)) {
            if (typeof obj.v === "number" && obj.v > 1) r.plusRecents!++;
            continue;
          }
          const valides = obj.ops.filter((op): op is JournalOp => opValide(op, tables));
          if (obj.ops.length > 0 && valides.length === 0) {
            r.illisibles++;
            continue;
          }
          r.appliquees += await appliquerEntree(valides);
          deja.push(f.nom);
          vus.add(f.nom);
          r.lus++;
          if (r.lus % PROGRES_TOUS === 0) await progres();
        }
      }
      await progres();
      if (o.presence !== false) {
        const t = maintenant();
        if (dernierePresence === null || t - dernierePresence > PRESENCE_MS) {
          dernierePresence = t;
          try {
            await transport.ecrire(moi.id, FICHIER_PRESENCE, JSON.stringify({ id: moi.id, nom: moi.nom, vu: texteIso(t) }));
          } catch {
            // tried again in ten minutes
          }
        }
      }
      return r;
    });
  }

  // ---- push ----

  function vider(): Promise<number> {
    return enFile(async () => {
      await pretCreation;
      await charger();
      // A save that is running may be restamping rows of the outbox: they
      // are sent once this device holds them so.
      if (sauvegarde) await sauvegarde;
      if (marques.size > 0) await sauvegarder();
      if (tampon.length === 0) return 0;
      const pris = tampon;
      tampon = [];
      enVol = pris;
      try {
        await ecrireFichiers(pris);
      } catch (e) {
        tampon = [...pris, ...tampon];
        throw e;
      } finally {
        enVol = [];
      }
      if (tamponBase) {
        const noms: string[] = [];
        for (const op of pris) {
          const n = nomsEnBase.get(op);
          if (n !== undefined) noms.push(n);
        }
        try {
          await tamponBase.ecrire([], noms);
        } catch {
          // left stored: sent again after the next start, which the merge absorbs
        }
      }
      try {
        await sauverHorloges();
      } catch {
        // stored by the next save
      }
      await sauvegarder();
      return pris.length;
    });
  }

  // ---- snapshot ----

  function publierInstantane(): Promise<number> {
    return enFile(async () => {
      await pretCreation;
      if ((await base.getMeta(CLE_INSTANTANE)) === moi.id) return 0;
      await rafraichir();
      const h = horloges!;
      const ops: JournalOp[] = [];
      for (const t of base.tables) for (const row of base.lignes(t)) ops.push({ t: "put", table: t, row, at: toMillis(row.updated_at) || 1 });
      for (const [cle, genre] of META_SYNCHRONISEES) {
        const v = await base.getMeta(cle);
        if (v === undefined || v === null) continue;
        for (const e of entreesDe(genre, v)) {
          const k = cleDeMeta(cle, e.entree);
          const at = h.get(k) || 1;
          // The value this device held before the link now has a time: the
          // other device's snapshot of the same entry at that time is then
          // settled by the same tie-break on both sides, not swapped.
          if (!(h.get(k)! >= at)) h.set(k, at);
          ops.push({ t: "meta", cle, entree: e.entree, valeur: e.valeur, at });
        }
      }
      for (const [k, at] of h) {
        if (k.startsWith("m\u0000")) continue;
        const i = k.indexOf("\u0000");
        if (i <= 0 || i === k.length - 1) continue;
        const table = k.slice(0, i);
        const id = k.slice(i + 1);
        if (!tables.has(table) || base.ligne(table, id)) continue;
        ops.push({ t: "del", table, id, at });
      }
      await ecrireFichiers(ops);
      await sauverHorloges();
      await base.setMetaBrut(CLE_INSTANTANE, moi.id);
      return ops.length;
    });
  }

  // ---- compaction ----

  function compacter(): Promise<number> {
    return enFile(async () => {
      const liste = await transport.lister();
      const miens = fichiersDe(liste.find((d) => d.appareil === moi.id)).filter((f) => f.pret && f.nom !== FICHIER_PRESENCE);
      if (miens.length <= (o.seuilCompaction ?? SEUIL_COMPACTION)) return 0;
      const gardes = new Map<string, JournalOp>();
      for (const f of miens) {
        const obj = JSON.parse(await transport.lire(moi.id, f.nom));
        if (!estObjet(obj) || !Array.isArray(obj.ops)) throw new Error(`entrée illisible : ${f.nom}`);
        for (const op of obj.ops) {
          if (!opValide(op, tables)) continue;
          const k = cleDOp(op);
          const avant = gardes.get(k);
          if (!avant || prefere(op, avant)) gardes.set(k, op);
        }
      }
      await ecrireFichiers([...gardes.values()]);
      return await transport.supprimer(
        moi.id,
        miens.map((f) => f.nom),
      );
    });
  }

  // ---- secondary windows ----

  function reprendreLesAutresFenetres(): Promise<number> {
    return enFile(async () => {
      await pretCreation;
      await charger();
      const fen = await base.getMeta(CLE_FENETRES);
      const ids = (Array.isArray(fen) ? fen.map(String) : []).filter((id) => id !== o.fenetre);
      let n = 0;
      if (tamponBase) {
        // The entries other windows stored and never sent; theirs to drop once this one sends them.
        const deja = new Set(tampon.map((op) => nomsEnBase.get(op)));
        const autres = (await tamponBase.lire()).filter((e) => e.fenetre !== maFenetre && !deja.has(e.cle));
        if (autres.length > 0) {
          n += adopter(
            autres.map((e) => e.op),
            autres.map((e) => e.cle),
          );
          demanderSauvegarde();
        }
      }
      if (ids.length === 0) {
        if (n > 0) await sauvegarder();
        return n;
      }
      for (const id of ids) {
        const t = await base.getMeta(`${CLE_TAMPON}.${id}`);
        if (Array.isArray(t) && t.length > 0) {
          n += adopter(t);
          demanderSauvegarde();
        }
        const m = new Map<string, number>();
        fusionnerMax(m, await base.getMeta(`${CLE_HORLOGES}.${id}`));
        for (const [k, v] of m) if (!(horloges!.get(k)! >= v)) horloges!.set(k, v);
      }
      observer(horloges!.get(HLC));
      horloges!.set(HLC, c);
      await base.setMetaBrut(cleHorloges, objetHorloges());
      await sauvegarder();
      for (const id of ids) {
        await base.setMetaBrut(`${CLE_TAMPON}.${id}`, null);
        await base.setMetaBrut(`${CLE_HORLOGES}.${id}`, null);
      }
      await base.setMetaBrut(CLE_FENETRES, []);
      return n;
    });
  }

  return {
    noterEcritures,
    noterMeta,
    reprendreLesAutresFenetres,
    vider,
    tirer,
    publierInstantane,
    compacter,
    /** Settles when the running save (if any) has ended. */
    sauvegarder,
    /** Operations still waiting to be pushed (tests and the link state). */
    enAttente: () => tampon.length,
    horloge: () => c,
  };
}

/** A base held in memory: one map per table, meta values in a map. */
export function creerBaseEnMemoire(tablesDeBase: readonly string[]) {
  const lignes = new Map<string, Map<string, Row>>(tablesDeBase.map((t) => [t, new Map()]));
  const meta = new Map<string, unknown>();
  const base: JournalBase = {
    tables: tablesDeBase,
    ligne: (t, id) => lignes.get(t)?.get(String(id)),
    lignes: (t) => [...(lignes.get(t)?.values() ?? [])],
    async appliquer(ecritures) {
      for (const w of ecritures) {
        const m = lignes.get(w.table);
        if (!m) continue;
        if (w.kind === "put") m.set(String(w.row.id), w.row);
        else m.delete(String(w.id));
      }
    },
    getMeta: async (k) => (meta.has(k) ? structuredClone(meta.get(k)) : undefined),
    async setMetaBrut(k, v) {
      if (v === undefined) meta.delete(k);
      else meta.set(k, structuredClone(v));
    },
  };
  return { base, lignes, meta };
}
