// The store's persistence on the desktop: the vault database reached through
// the host's three database commands. Creates and extends the schema, loads
// every row, writes one batch per call in one transaction, reads and writes
// _meta entries.
import { bridge as windowBridge, messageOf, type Bridge, type Stmt, type TexteDiffere } from "../bridge";
import {
  META_TABLE,
  SYNC_TABLES,
  SYNC_TABLE_BY_NAME,
  columnsOf,
  restaurerLigne,
  versSql,
  type Row,
  type SyncTableSpec,
} from "./catalogue";

/** One write of a window: the unit of the write queue, the cross-window channel and the journal link. */
export type LocalWriteOp =
  | { kind: "put"; table: string; row: Row }
  | { kind: "delete"; table: string; id: string; vu?: string };

/**
 * Rows of one reply kept as the host's text: `decoder`, called once, parses
 * and restores them; it throws when the text is not a list of rows.
 */
export interface LignesDifferees {
  readonly table: string;
  decoder(): Record<string, unknown>[];
}

/**
 * Rows of one table handed over during a load, in load order, as they come:
 * decoded, or, for a table the caller asked to defer, still as text. A
 * promise answered holds the next reply back until it settles (a window
 * lets a frame be drawn); the replies already asked for still come.
 */
export type LignesRecues = (table: string, lignes: Record<string, unknown>[] | LignesDifferees) => void | Promise<void>;

export interface OptionsDeChargement {
  /**
   * Tables whose replies are handed to `recevoir` as text, to be decoded
   * when the caller needs them (a backend that cannot keep the text hands
   * them over decoded).
   */
  differer?: ReadonlySet<string>;
}

/**
 * One entry of the journal link's outbox, kept in the database beside the
 * rows: `cle` names it (unique), `fenetre` the window that queued it (the
 * empty text for the main window), `op` the operation to send.
 */
export interface EntreeTampon {
  cle: string;
  fenetre: string;
  op: unknown;
}

export interface LocalBackend {
  kind: string;
  open(): Promise<void>;
  /**
   * Every row of every table. A backend that reads in several replies may
   * hand each one's rows to `recevoir` as they come, so the caller can take
   * them in while the next are read; rows so handed over may be left out of
   * the answer, which then holds only the others.
   */
  loadAll(recevoir?: LignesRecues, options?: OptionsDeChargement): Promise<Record<string, Record<string, unknown>[]>>;
  /**
   * Writes the operations in one transaction; the outbox entries given
   * beside them are stored in the same one, so a row and the entry that
   * sends it are both there or neither.
   */
  write(ops: LocalWriteOp[], tampon?: readonly EntreeTampon[]): Promise<void>;
  /** The outbox entries, in the order they were first stored. */
  lireTampon?(): Promise<EntreeTampon[]>;
  /** Stores outbox entries (an entry already there under its name is replaced in place), and drops others by name. */
  ecrireTampon?(ajouts: readonly EntreeTampon[], retraits?: readonly string[]): Promise<void>;
  getMeta(key: string): Promise<unknown>;
  setMeta(key: string, value: unknown): Promise<void>;
}

/** An SQL quoted identifier. */
export function quoteIdent(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}

function specOf(table: string): SyncTableSpec {
  const spec = SYNC_TABLE_BY_NAME[table];
  if (!spec) throw new Error(`table sync inconnue : ${table}`);
  return spec;
}

/** The SQL column list of a synced table. */
export function sqlColumns(table: string): string[] {
  return columnsOf(specOf(table));
}

// What a write needs of a table, worked out once per table: its column list,
// which of those columns hold JSON, and the text of its two statements.
interface TableSql {
  spec: SyncTableSpec;
  cols: readonly string[];
  json: readonly boolean[];
  upsert: string;
  suppression: string;
  /** The upsert of n rows at once, by n, made when first needed. */
  upserts: Map<number, string>;
}

const tablesSql = new Map<string, TableSql>();

function tableSql(table: string): TableSql {
  let t = tablesSql.get(table);
  if (t === undefined) {
    const spec = specOf(table);
    const cols = Object.freeze(columnsOf(spec));
    const q = cols.map(quoteIdent);
    const sets = q.slice(1).map((c) => `${c} = excluded.${c}`);
    t = {
      spec,
      cols,
      json: cols.map((c) => spec.json?.includes(c) ?? false),
      upsert:
        `INSERT INTO ${quoteIdent(spec.table)} (${q.join(", ")}) VALUES (${cols.map(() => "?").join(", ")})\n` +
        `      ON CONFLICT(${quoteIdent("id")}) DO UPDATE SET ${sets.join(", ")}`,
      suppression: `DELETE FROM ${quoteIdent(table)} WHERE ${quoteIdent("id")} = ?`,
      upserts: new Map(),
    };
    tablesSql.set(table, t);
  }
  return t;
}

/** The upsert of one whole row: every listed column is overwritten on conflict. */
export function upsertStatement(table: string, row: Record<string, unknown>): Stmt {
  const { cols, json, upsert } = tableSql(table);
  const params: unknown[] = new Array(cols.length);
  for (let i = 0; i < cols.length; i++) params[i] = versSql(row[cols[i]], json[i]);
  return { sql: upsert, params };
}

/**
 * A loaded row in its in-memory form. Every column is kept, also those the
 * catalogue no longer names. The reply row is the caller's own fresh object,
 * so it is restored in place rather than copied.
 */
export function rowFromSql(table: string, row: Record<string, unknown>): Record<string, unknown> {
  return restaurerLigne(specOf(table), row);
}

function deleteStatement(table: string, id: string): Stmt {
  return { sql: tableSql(table).suppression, params: [id] };
}

/** SQLite's default bound on the parameters of one statement. */
const PARAMETRES_MAX = 32_766;

/** The upsert of n whole rows of a table in one statement. */
function upsertDeLignes(table: string, rows: Record<string, unknown>[]): Stmt {
  if (rows.length === 1) return upsertStatement(table, rows[0]);
  const t = tableSql(table);
  let sql = t.upserts.get(rows.length);
  if (sql === undefined) {
    const [tete, suite] = t.upsert.split(" VALUES ", 2);
    const fin = suite.indexOf("\n");
    sql = `${tete} VALUES ${Array(rows.length).fill(suite.slice(0, fin)).join(", ")}${suite.slice(fin)}`;
    t.upserts.set(rows.length, sql);
  }
  const { cols, json } = t;
  const params: unknown[] = new Array(cols.length * rows.length);
  let k = 0;
  for (const row of rows) for (let i = 0; i < cols.length; i++) params[k++] = versSql(row[cols[i]], json[i]);
  return { sql, params };
}

/**
 * The statements of one batch. Each table's operations keep their order;
 * consecutive puts of a table go as one statement of many rows, so that a
 * bulk flush sends each statement's text a few times rather than once per
 * row. Tables are written one after the other: nothing links rows of two
 * tables inside the database, and the batch is one transaction.
 */
export function instructionsDuLot(ops: LocalWriteOp[]): Stmt[] {
  const parTable = new Map<string, LocalWriteOp[]>();
  for (const op of ops) {
    let l = parTable.get(op.table);
    if (!l) parTable.set(op.table, (l = []));
    l.push(op);
  }
  const out: Stmt[] = [];
  for (const [table, l] of parTable) {
    const max = Math.max(1, Math.floor(PARAMETRES_MAX / tableSql(table).cols.length));
    let lignes: Record<string, unknown>[] = [];
    const vider = () => {
      if (lignes.length > 0) out.push(upsertDeLignes(table, lignes));
      lignes = [];
    };
    for (const op of l) {
      if (op.kind === "put") {
        lignes.push(op.row);
        if (lignes.length === max) vider();
      } else {
        vider();
        out.push(deleteStatement(table, op.id));
      }
    }
    vider();
  }
  return out;
}

/** The table of the journal link's outbox; a row is never a synced row. */
export const TAMPON_TABLE = "_lien_tampon";
const TAMPON_COLONNES = ["id", "fenetre", "op"];
const TAMPON_PAR_INSTRUCTION = 300;

/** The statements that store and drop outbox entries, to join a batch. */
export function instructionsDuTampon(ajouts: readonly EntreeTampon[], retraits: readonly string[] = []): Stmt[] {
  const out: Stmt[] = [];
  const t = quoteIdent(TAMPON_TABLE);
  const cols = TAMPON_COLONNES.map(quoteIdent);
  for (let i = 0; i < ajouts.length; i += TAMPON_PAR_INSTRUCTION) {
    const part = ajouts.slice(i, i + TAMPON_PAR_INSTRUCTION);
    const params: unknown[] = [];
    for (const e of part) params.push(e.cle, e.fenetre, JSON.stringify(e.op) ?? "null");
    out.push({
      sql:
        `INSERT INTO ${t} (${cols.join(", ")}) VALUES ${part.map(() => "(?, ?, ?)").join(", ")}\n` +
        `      ON CONFLICT(${cols[0]}) DO UPDATE SET ${cols[1]} = excluded.${cols[1]}, ${cols[2]} = excluded.${cols[2]}`,
      params,
    });
  }
  for (const cle of retraits) out.push({ sql: `DELETE FROM ${t} WHERE ${cols[0]} = ?`, params: [cle] });
  return out;
}

type DbBridge = Pick<Bridge, "dbExec" | "dbQuery" | "dbBatch"> & Partial<Pick<Bridge, "dbQueryDifferee">>;

/** The rows of a reply kept as text (or read by its `value`), restored; one that is not a list of rows fails with the table's name. */
export function lignesDuTexte(spec: SyncTableSpec, texte: string | TexteDiffere): Record<string, unknown>[] {
  let rows: unknown;
  try {
    if (typeof texte === "string") rows = JSON.parse(texte);
    else rows = texte.value ? texte.value() : JSON.parse(texte());
  } catch (e) {
    throw new Error(`lignes illisibles de la table ${spec.table} : ${messageOf(e)}`);
  }
  if (!Array.isArray(rows)) throw new Error(`lignes illisibles de la table ${spec.table} : pas une liste`);
  for (let i = 0; i < rows.length; i++) {
    const r: unknown = rows[i];
    if (r === null || typeof r !== "object" || Array.isArray(r)) throw new Error(`lignes illisibles de la table ${spec.table} : pas une liste`);
    rows[i] = restaurerLigne(spec, r as Record<string, unknown>);
  }
  return rows as Record<string, unknown>[];
}

export interface SqliteBackendOptions {
  /** About how many rows one reply of the load carries. */
  lignesParPage?: number;
}

/**
 * Rows per reply of the load (half as many for a table with a JSON column,
 * see `pagesDe`). A reply is decoded in one piece, without a
 * frame: a page of this size takes the page a few milliseconds.
 */
export const LIGNES_PAR_PAGE = 4000;
/**
 * A large table's replies of the load asked for ahead of the one being taken
 * in. They come as the host's text, read only when their turn comes: asked
 * for well ahead, they cost the page nothing meanwhile but the memory that
 * holds them (a deferred table's replies are held until after the load
 * anyway), and the host builds them while the page takes in those before,
 * several at a time where it can. A small table's reply, which costs next to
 * nothing, is not counted.
 */
const PAGES_EN_VOL = 64;
/** A table counted at this many rows or fewer is read in a reply that costs the page next to nothing to take in. */
const LIGNES_PETITE_PAGE = 64;

// The names that reach a table's own row number, unless a column has taken them.
const NOMS_ROWID = ["rowid", "_rowid_", "oid"];

interface Page {
  spec: SyncTableSpec;
  sql: string;
  params: unknown[];
  /** The table's row count, for a table read in one reply after it was counted. */
  lignes?: number;
}

export function createSqliteBackend(bridge: DbBridge = windowBridge, options: SqliteBackendOptions = {}): LocalBackend {
  let schemaPret = false;
  const lignesParPage = Math.max(1, options.lignesParPage ?? LIGNES_PAR_PAGE);
  // The columns each table had at the last schema step.
  const colonnes = new Map<string, Set<string>>();
  const metaT = quoteIdent(META_TABLE);
  const k = quoteIdent("k");
  const v = quoteIdent("v");

  /** Awaits each promise in turn: the first failure in their order is the one that counts; the others are dropped. */
  async function dansLOrdre<T>(promesses: Promise<T>[]): Promise<T[]> {
    const out: T[] = [];
    try {
      for (const p of promesses) out.push(await p);
    } finally {
      for (const p of promesses) p.catch(() => undefined);
    }
    return out;
  }

  async function creerSchema(): Promise<void> {
    // The tables are created, then their columns read, each step sent for
    // every table at once, in catalogue order, rather than one reply after
    // the other: a start waits two round trips, not two per table. Every
    // table exists before any of its columns are read.
    await dansLOrdre(
      SYNC_TABLES.map((spec) =>
        bridge.dbExec(
          `CREATE TABLE IF NOT EXISTS ${quoteIdent(spec.table)} (${quoteIdent("id")} TEXT PRIMARY KEY, ${columnsOf(spec).slice(1).map(quoteIdent).join(", ")})`,
        ),
      ),
    );
    const infos = await dansLOrdre(SYNC_TABLES.map((spec) => bridge.dbQuery<{ name?: unknown }>(`PRAGMA table_info(${quoteIdent(spec.table)})`)));
    for (let i = 0; i < SYNC_TABLES.length; i++) {
      const spec = SYNC_TABLES[i];
      const presentes = new Set(infos[i].map((r) => String(r.name)));
      for (const c of columnsOf(spec)) {
        if (!presentes.has(c)) await bridge.dbExec(`ALTER TABLE ${quoteIdent(spec.table)} ADD COLUMN ${quoteIdent(c)}`);
        presentes.add(c);
      }
      colonnes.set(spec.table, presentes);
    }
    await bridge.dbExec(`CREATE TABLE IF NOT EXISTS ${metaT} (${k} TEXT PRIMARY KEY, ${v} TEXT)`);
  }

  // The outbox's table is made when the journal link first uses it: a vault
  // that never syncs has none.
  let tamponPret: Promise<unknown> | null = null;
  function tableDuTampon(): Promise<unknown> {
    tamponPret ??= bridge
      .dbExec(`CREATE TABLE IF NOT EXISTS ${quoteIdent(TAMPON_TABLE)} (${quoteIdent("id")} TEXT PRIMARY KEY, ${quoteIdent("fenetre")}, ${quoteIdent("op")})`)
      .catch((e) => {
        tamponPret = null;
        throw e;
      });
    return tamponPret;
  }

  /**
   * The queries that read a table, in the order of a plain scan (the order
   * of its row numbers). A small table is one "SELECT *"; a large one is cut
   * into ranges of row numbers, the last range open so that a row added
   * meanwhile is read too. A table whose row numbers cannot be reached, or
   * not exactly as JavaScript numbers, is read in one piece.
   */
  async function pagesDe(spec: SyncTableSpec): Promise<Page[]> {
    const t = quoteIdent(spec.table);
    const entiere: Page[] = [{ spec, sql: `SELECT * FROM ${t}`, params: [] }];
    let stats: { n?: unknown; a?: unknown; b?: unknown } | undefined;
    let nom: string | undefined;
    try {
      // Known from the schema step; read here when this backend skipped it.
      const prises =
        colonnes.get(spec.table) ??
        new Set((await bridge.dbQuery<{ name?: unknown }>(`PRAGMA table_info(${t})`)).map((r) => String(r.name)));
      nom = NOMS_ROWID.find((n) => !prises.has(n));
      if (!nom) return entiere;
      // Three queries of one each: SQLite answers a lone min() or max() of
      // the row number from the tree's ends, but both in one query (with a
      // count) by reading the whole table.
      [stats] = await bridge.dbQuery<{ n?: unknown; a?: unknown; b?: unknown }>(
        `SELECT (SELECT count(*) FROM ${t}) AS "n", (SELECT min(${nom}) FROM ${t}) AS "a", (SELECT max(${nom}) FROM ${t}) AS "b"`,
      );
    } catch {
      return entiere;
    }
    const { n, a, b } = stats ?? {};
    // A JSON column crosses as escaped text, slower to decode than plain
    // values, then is decoded again row by row: such a table's replies hold
    // fewer rows, so that taking one in still fits between two frames.
    const parPage = spec.json ? Math.max(1, Math.floor(lignesParPage / 2)) : lignesParPage;
    if (typeof n === "number" && n <= parPage) return [{ ...entiere[0], lignes: n }];
    if (typeof n !== "number" || !Number.isSafeInteger(a) || !Number.isSafeInteger(b)) return entiere;
    if (!nom) return entiere;
    const debut = a as number;
    const fin = b as number;
    const largeur = Math.max(1, Math.ceil(((fin - debut + 1) * parPage) / n));
    const pages: Page[] = [];
    for (let bas = debut; ; bas += largeur) {
      const haut = bas + largeur;
      if (haut > fin) {
        pages.push({ spec, sql: `SELECT * FROM ${t} WHERE ${nom} >= ? ORDER BY ${nom}`, params: [bas] });
        break;
      }
      pages.push({ spec, sql: `SELECT * FROM ${t} WHERE ${nom} >= ? AND ${nom} < ? ORDER BY ${nom}`, params: [bas, haut] });
    }
    return pages;
  }

  return {
    kind: "sqlite",
    async open() {
      if (schemaPret) return;
      await creerSchema();
      schemaPret = true;
    },
    async loadAll(recevoir, options) {
      // The tables in catalogue order, each in pages; the replies are asked
      // for ahead of the one being taken in. The host answers in order.
      // Every table's cut is asked for at once, first: it takes the host next
      // to nothing, and a table's pages can then be asked for as soon as
      // those before them are.
      const decoupes = SYNC_TABLES.map((spec) => pagesDe(spec));
      const out: Record<string, Record<string, unknown>[]> = {};
      for (const spec of SYNC_TABLES) out[spec.table] = [];
      // The caller decodes a deferred table's replies itself, later.
      const differer = recevoir && bridge.dbQueryDifferee ? options?.differer : undefined;
      const enVol: { spec: SyncTableSpec; rows: Promise<Record<string, unknown>[] | TexteDiffere>; petite: boolean }[] = [];
      // Large tables' replies asked for and not taken in yet.
      let grandes = 0;
      try {
        let table = 0;
        let aDemander: Page[] = [];
        const demander = async () => {
          for (;;) {
            while (aDemander.length === 0 && table < SYNC_TABLES.length) aDemander = await decoupes[table++];
            const p = aDemander[0];
            if (!p) return;
            const petite = p.lignes !== undefined && p.lignes <= LIGNES_PETITE_PAGE;
            if (!petite && grandes >= PAGES_EN_VOL) return;
            aDemander.shift();
            if (!petite) grandes++;
            const texte = !petite && bridge.dbQueryDifferee;
            const rows = texte ? bridge.dbQueryDifferee!(p.sql, p.params) : bridge.dbQuery(p.sql, p.params);
            enVol.push({ spec: p.spec, rows, petite });
          }
        };
        for (;;) {
          await demander();
          const page = enVol.shift();
          if (!page) break;
          if (!page.petite) grandes--;
          const spec = page.spec;
          const recue = await page.rows;
          let rows: Record<string, unknown>[];
          if (typeof recue === "function") {
            if (differer?.has(spec.table)) {
              const attente = recevoir!(spec.table, { table: spec.table, decoder: () => lignesDuTexte(spec, recue) });
              if (attente) await attente;
              continue;
            }
            rows = lignesDuTexte(spec, recue);
          } else {
            rows = recue;
            for (let i = 0; i < rows.length; i++) rows[i] = restaurerLigne(spec, rows[i]);
          }
          // The caller that takes the rows holds them: a second list of them
          // would only be garbage once the load is over.
          if (recevoir) {
            const attente = recevoir(spec.table, rows);
            if (attente) await attente;
          } else for (const r of rows) out[spec.table].push(r);
        }
      } finally {
        // A failure stops the load; the other replies are dropped, not left unhandled.
        for (const d of decoupes) d?.catch(() => undefined);
        for (const p of enVol) p.rows.catch(() => undefined);
      }
      return out;
    },
    async write(ops, tampon) {
      if (ops.length === 0 && (!tampon || tampon.length === 0)) return;
      // Build every statement first: a bad table fails before anything is sent.
      const stmts = instructionsDuLot(ops);
      if (tampon && tampon.length > 0) {
        stmts.push(...instructionsDuTampon(tampon));
        await tableDuTampon();
      }
      await bridge.dbBatch(stmts);
    },
    async lireTampon() {
      await tableDuTampon();
      const rows = await bridge.dbQuery<{ id?: unknown; fenetre?: unknown; op?: unknown }>(
        `SELECT * FROM ${quoteIdent(TAMPON_TABLE)} ORDER BY rowid`,
      );
      const out: EntreeTampon[] = [];
      for (const r of rows) {
        let op: unknown;
        try {
          op = JSON.parse(String(r.op));
        } catch {
          continue;
        }
        out.push({ cle: String(r.id), fenetre: typeof r.fenetre === "string" ? r.fenetre : "", op });
      }
      return out;
    },
    async ecrireTampon(ajouts, retraits = []) {
      const stmts = instructionsDuTampon(ajouts, retraits);
      if (stmts.length === 0) return;
      await tableDuTampon();
      await bridge.dbBatch(stmts);
    },
    async getMeta(key) {
      const rows = await bridge.dbQuery<{ v?: unknown }>(`SELECT ${v} FROM ${metaT} WHERE ${k} = ?`, [key]);
      const texte = rows[0]?.v;
      if (texte === null || texte === undefined) return undefined;
      try {
        return JSON.parse(String(texte));
      } catch {
        return undefined;
      }
    },
    async setMeta(key, value) {
      await bridge.dbExec(
        `INSERT INTO ${metaT} (${k}, ${v}) VALUES (?, ?) ON CONFLICT(${k}) DO UPDATE SET ${v} = excluded.${v}`,
        [key, value === undefined ? "null" : (JSON.stringify(value) ?? "null")],
      );
    },
  };
}
