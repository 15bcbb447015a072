// A recording stand-in for the host: every command is kept in `calls`, and
// the few SQL shapes the store sends are run against a small in-memory
// database, so tests can look both at what was sent and at what was stored.
import type { Invoke } from "../../src/lib/bridge";
import type { Canal } from "../../src/lib/localdb/core";
import { localEvents } from "../support/events";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

interface Table {
  cols: string[];
  rows: Map<string, Record<string, unknown>>;
}

export interface FakeDb {
  tables: Map<string, Table>;
}

export function createFakeDb(): FakeDb {
  return { tables: new Map() };
}

const IDENT = /"((?:[^"]|"")*)"/g;
const idents = (s: string) => [...s.matchAll(IDENT)].map((m) => m[1].replace(/""/g, '"'));

// How the host stores a JSON value: booleans as 1 and 0, objects as their text.
function stocker(v: unknown): unknown {
  if (v === true) return 1;
  if (v === false) return 0;
  if (v !== null && typeof v === "object") return JSON.stringify(v);
  return v === undefined ? null : v;
}

export interface FakeHostOptions {
  db?: FakeDb;
  /** Answers of vault_open by root; a text rejects with it. Missing: opened as asked. */
  vaults?: Record<string, string | { root: string }>;
  /** Answer of vault_find_existing given `precedent`. */
  findExisting?: (precedent: unknown) => string | null;
  /** A text to reject a db_batch with (checked before it is run); nothing to run it. */
  failBatch?: (stmts: { sql: string; params: unknown[] }[], index: number) => string | null | undefined;
  /** Extra command bodies. */
  commands?: Record<string, (args: Record<string, unknown>) => unknown>;
}

export function createFakeHost(o: FakeHostOptions = {}) {
  const db = o.db ?? createFakeDb();
  const calls: Call[] = [];
  let batchCount = 0;

  function table(name: string): Table {
    const t = db.tables.get(name);
    if (!t) throw `no such table: ${name}`;
    return t;
  }

  function exec(sql: string, params: unknown[]): number {
    let m: RegExpMatchArray | null;
    if ((m = sql.match(/^CREATE TABLE IF NOT EXISTS (.*)$/s))) {
      const [name, ...cols] = idents(m[1]);
      if (!db.tables.has(name)) db.tables.set(name, { cols, rows: new Map() });
      return 0;
    }
    if ((m = sql.match(/^ALTER TABLE (".*") ADD COLUMN (".*")$/s))) {
      const [name] = idents(m[1]);
      const [col] = idents(m[2]);
      const t = table(name);
      if (t.cols.includes(col)) throw `duplicate column name: ${col}`;
      t.cols.push(col);
      return 0;
    }
    if ((m = sql.match(/^INSERT INTO ("(?:[^"]|"")*") \(([^)]*)\) VALUES/s))) {
      const [name] = idents(m[1]);
      const cols = idents(m[2]);
      const t = table(name);
      for (const c of cols) if (!t.cols.includes(c)) throw `table ${name} has no column named ${c}`;
      // One row per group of parameters: a statement may carry many rows.
      const n = Math.max(1, Math.floor(params.length / cols.length));
      for (let r = 0; r < n; r++) {
        const valeurs = params.slice(r * cols.length, (r + 1) * cols.length);
        const id = String(valeurs[0]);
        const row: Record<string, unknown> = { ...(t.rows.get(id) ?? {}) };
        cols.forEach((c, i) => {
          row[c] = stocker(valeurs[i]);
        });
        t.rows.set(id, row);
      }
      return n;
    }
    if ((m = sql.match(/^DELETE FROM (".*") WHERE "id" = \?$/s))) {
      const [name] = idents(m[1]);
      return table(name).rows.delete(String(params[0])) ? 1 : 0;
    }
    throw `fake host: unsupported statement: ${sql}`;
  }

  function query(sql: string, params: unknown[]): Record<string, unknown>[] {
    let m: RegExpMatchArray | null;
    if ((m = sql.match(/^PRAGMA table_info\((.*)\)$/))) {
      const t = db.tables.get(idents(m[1])[0]);
      return t ? t.cols.map((name, cid) => ({ cid, name })) : [];
    }
    // Row numbers are positions in insertion order, from 1.
    if ((m = sql.match(/^SELECT \(SELECT count\(\*\) FROM (".*?")\) AS "n", \(SELECT min\(rowid\) FROM \1\) AS "a", \(SELECT max\(rowid\) FROM \1\) AS "b"$/))) {
      const n = table(idents(m[1])[0]).rows.size;
      return [{ n, a: n ? 1 : null, b: n ? n : null }];
    }
    if ((m = sql.match(/^SELECT \* FROM (".*?") WHERE rowid >= \?(?: AND rowid < \?)? ORDER BY rowid$/))) {
      const t = table(idents(m[1])[0]);
      const fin = params.length > 1 ? Number(params[1]) - 1 : undefined;
      return [...t.rows.values()].slice(Number(params[0]) - 1, fin).map((r) => Object.fromEntries(t.cols.map((c) => [c, r[c] ?? null])));
    }
    if ((m = sql.match(/^SELECT \* FROM (.*)$/))) {
      const t = table(idents(m[1])[0]);
      return [...t.rows.values()].map((r) => Object.fromEntries(t.cols.map((c) => [c, r[c] ?? null])));
    }
    if ((m = sql.match(/^SELECT "v" FROM "_meta" WHERE "k" = \?$/))) {
      const r = table("_meta").rows.get(String(params[0]));
      return r ? [{ v: r.v ?? null }] : [];
    }
    throw `fake host: unsupported query: ${sql}`;
  }

  function snapshot(): Map<string, Table> {
    return new Map([...db.tables].map(([k, t]) => [k, { cols: [...t.cols], rows: new Map(t.rows) }]));
  }

  const bodies: Record<string, (a: Record<string, unknown>) => unknown> = {
    vault_open: (a) => {
      const root = String(a.root);
      const v = o.vaults?.[root];
      if (typeof v === "string") throw v;
      return { root: v?.root ?? root, dbPath: `${v?.root ?? root}/verolune.db`, created: false, renamedDocsToCours: false };
    },
    vault_find_existing: (a) => (o.findExisting ? o.findExisting(a.precedent) : null),
    db_exec: (a) => exec(String(a.sql), (a.params as unknown[]) ?? []),
    db_query: (a) => query(String(a.sql), (a.params as unknown[]) ?? []),
    db_batch: (a) => {
      const stmts = a.stmts as { sql: string; params: unknown[] }[];
      const fail = o.failBatch?.(stmts, batchCount++);
      if (fail) throw fail;
      const avant = snapshot();
      let total = 0;
      try {
        for (const s of stmts) total += exec(s.sql, s.params ?? []);
      } catch (e) {
        db.tables = avant;
        throw e;
      }
      return total;
    },
    icloud_etat: () => ({ disponible: false, conteneur: null, actif: false, donneesPresentes: false }),
    ...o.commands,
  };

  const invoke: Invoke = async (cmd, args = {}) => {
    // Answer later, like the real host: callers never get a reply in the same tick.
    await Promise.resolve();
    calls.push({ cmd, args: structuredClone(args) });
    const body = bodies[cmd];
    if (!body) throw `Command ${cmd} not found`;
    return body(args);
  };

  return {
    db,
    calls,
    invoke,
    /** The calls of one command. */
    of: (cmd: string) => calls.filter((c) => c.cmd === cmd),
    /** Statements of every db_batch, one list per batch. */
    batches: () => calls.filter((c) => c.cmd === "db_batch").map((c) => c.args.stmts as { sql: string; params: unknown[] }[]),
    /** The ids each db_batch wrote or deleted, in order: one per row of every statement. */
    operations: () =>
      calls
        .filter((c) => c.cmd === "db_batch")
        .map((c) =>
          (c.args.stmts as { sql: string; params: unknown[] }[]).flatMap((st) => {
            const cols = st.sql.match(/^INSERT INTO "(?:[^"]|"")*" \(([^)]*)\) VALUES/s)?.[1].split(",").length ?? 1;
            return st.params.filter((_, i) => i % cols === 0).map(String);
          }),
        ),
    clear: () => {
      calls.length = 0;
    },
  };
}

export type FakeHost = ReturnType<typeof createFakeHost>;

/** Events of one process, with every message sent kept in `sent`. */
export function createBus() {
  const events = localEvents();
  const sent: { event: string; payload: any }[] = [];
  const canal = (): Canal => ({
    emit(event, payload) {
      sent.push({ event, payload });
      return events.emit(event, payload);
    },
    listen: (event, handler) => events.listen(event, handler),
  });
  return { canal, sent };
}

/** A local storage of plain strings, shared like the real one between windows of a device. */
export function installStorage(initial: Record<string, string> = {}): Map<string, string> {
  const m = new Map(Object.entries(initial));
  (globalThis as any).localStorage = {
    getItem: (k: string) => (m.has(k) ? m.get(k)! : null),
    setItem: (k: string, v: string) => void m.set(k, String(v)),
    removeItem: (k: string) => void m.delete(k),
    clear: () => m.clear(),
    key: (i: number) => [...m.keys()][i] ?? null,
    get length() {
      return m.size;
    },
  };
  return m;
}

/** Lets every pending promise and queued host answer run. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
}
