// The store's persistence on the desktop: the vault database reached through
// the host's three database commands. Creates and extends the schema, loads
// every row, writes one batch per call in one transaction, reads and writes
// _meta entries.
import { bridge as windowBridge, type Bridge, type Stmt } from "../bridge";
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

export interface LocalBackend {
  kind: string;
  open(): Promise<void>;
  loadAll(): Promise<Record<string, Record<string, unknown>[]>>;
  write(ops: LocalWriteOp[]): Promise<void>;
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

type DbBridge = Pick<Bridge, "dbExec" | "dbQuery" | "dbBatch">;

export function createSqliteBackend(bridge: DbBridge = windowBridge): LocalBackend {
  let schemaPret = false;
  const metaT = quoteIdent(META_TABLE);
  const k = quoteIdent("k");
  const v = quoteIdent("v");

  async function creerSchema(): Promise<void> {
    for (const spec of SYNC_TABLES) {
      const t = quoteIdent(spec.table);
      const cols = columnsOf(spec);
      await bridge.dbExec(
        `CREATE TABLE IF NOT EXISTS ${t} (${quoteIdent("id")} TEXT PRIMARY KEY, ${cols.slice(1).map(quoteIdent).join(", ")})`,
      );
      const info = await bridge.dbQuery<{ name?: unknown }>(`PRAGMA table_info(${t})`);
      const presentes = new Set(info.map((r) => String(r.name)));
      for (const c of cols) {
        if (!presentes.has(c)) await bridge.dbExec(`ALTER TABLE ${t} ADD COLUMN ${quoteIdent(c)}`);
      }
    }
    await bridge.dbExec(`CREATE TABLE IF NOT EXISTS ${metaT} (${k} TEXT PRIMARY KEY, ${v} TEXT)`);
  }

  return {
    kind: "sqlite",
    async open() {
      if (schemaPret) return;
      await creerSchema();
      schemaPret = true;
    },
    async loadAll() {
      // All queries are sent at once: the host answers them in order, and
      // each reply is decoded here while the host builds the next ones.
      const reponses = SYNC_TABLES.map((spec) => bridge.dbQuery(`SELECT * FROM ${quoteIdent(spec.table)}`));
      const out: Record<string, Record<string, unknown>[]> = {};
      try {
        for (let i = 0; i < SYNC_TABLES.length; i++) {
          const spec = SYNC_TABLES[i];
          const rows = await reponses[i];
          for (const r of rows) restaurerLigne(spec, r);
          out[spec.table] = rows;
        }
      } finally {
        // A failure stops the load; the other replies are dropped, not left unhandled.
        for (const r of reponses) r.catch(() => undefined);
      }
      return out;
    },
    async write(ops) {
      if (ops.length === 0) return;
      // Build every statement first: a bad table fails before anything is sent.
      const stmts = ops.map((op) =>
        op.kind === "put" ? upsertStatement(op.table, op.row) : deleteStatement(op.table, op.id),
      );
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
