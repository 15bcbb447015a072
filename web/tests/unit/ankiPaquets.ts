// Anki packages built by the tests: collections of the older schema (JSON
// in `col`) and of the newer one (tables `fields` and `decks`, names marked
// with a collation SQLite does not know here), zstd frames of raw blocks, a
// protobuf media map, all zipped with fflate. And a fake host that answers
// the reader's commands with sql.js over the copied file and fzstd.
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { strToU8, zipSync } from "fflate";
import { decompress } from "fzstd";
import initSqlJs, { type SqlJsStatic } from "sql.js";

const require = createRequire(import.meta.url);
let sql: Promise<SqlJsStatic> | undefined;

/** sql.js with its wasm file from the installed package. */
export function sqlJs(): Promise<SqlJsStatic> {
  sql ??= initSqlJs({ locateFile: (f) => join(dirname(require.resolve("sql.js")), f) });
  return sql;
}

// ---- zstd and protobuf ----

/** A zstd frame holding the bytes as raw blocks: the simplest frame every decoder reads. */
export function zstdBrut(donnees: Uint8Array): Uint8Array {
  const BLOC = 128 * 1024;
  const morceaux: number[] = [0x28, 0xb5, 0x2f, 0xfd];
  // Frame header: single segment, 4-byte content size.
  morceaux.push(0xa0, ...[0, 8, 16, 24].map((s) => (donnees.length >>> s) & 0xff));
  let pos = 0;
  do {
    const n = Math.min(BLOC, donnees.length - pos);
    const dernier = pos + n >= donnees.length ? 1 : 0;
    const entete = (n << 3) | dernier; // block type 0: raw
    morceaux.push(entete & 0xff, (entete >> 8) & 0xff, (entete >> 16) & 0xff);
    for (let i = 0; i < n; i++) morceaux.push(donnees[pos + i]);
    pos += n;
  } while (pos < donnees.length);
  return Uint8Array.from(morceaux);
}

function varint(n: number): number[] {
  const out: number[] = [];
  do {
    let o = n & 0x7f;
    n = Math.floor(n / 128);
    if (n > 0) o |= 0x80;
    out.push(o);
  } while (n > 0);
  return out;
}

const champLong = (numero: number, octets: ArrayLike<number>) => [...varint((numero << 3) | 2), ...varint(octets.length), ...Array.from(octets)];

/** The newer media map: one entry per file, its name in field 1 (none for ""), other fields around it. */
export function carteProtobuf(noms: string[]): Uint8Array {
  const out: number[] = [];
  for (const nom of noms) {
    const entree = [...(nom === "" ? [] : champLong(1, strToU8(nom))), ...varint((2 << 3) | 0), ...varint(300), ...champLong(3, [1, 2, 3])];
    out.push(...champLong(1, entree));
  }
  return Uint8Array.from(out);
}

// ---- collections ----

export interface NoteAnki {
  id: number;
  mid: number;
  flds: string[];
  tags?: string;
}
export interface CarteAnki {
  id: number;
  nid: number;
  ord: number;
  type?: number;
  queue?: number;
  due?: number;
  ivl?: number;
  factor?: number;
  reps?: number;
  lapses?: number;
  odid?: number;
  odue?: number;
  data?: string;
}
export interface ReponseAnki {
  id: number;
  cid: number;
  ease: number;
  type: number;
  time: number;
}
export interface ContenuAnki {
  /** Note types: id → field names. */
  modeles?: Record<number, string[]>;
  /** Decks: id → name (the newer schema joins levels with U+001F). */
  decks?: Record<number, string>;
  notes?: NoteAnki[];
  cartes?: CarteAnki[];
  reponses?: ReponseAnki[];
  crt?: number;
  schedVer?: number;
}

function remplir(db: import("sql.js").Database, c: ContenuAnki) {
  for (const n of c.notes ?? []) {
    db.run("INSERT INTO notes VALUES (?, ?, ?, 0, -1, ?, ?, '', 0, 0, '')", [n.id, `g${n.id}`, n.mid, n.tags ?? "", n.flds.join("\u001f")]);
  }
  for (const k of c.cartes ?? []) {
    db.run("INSERT INTO cards VALUES (?, ?, 1, ?, 0, -1, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?)", [
      k.id, k.nid, k.ord, k.type ?? 0, k.queue ?? 0, k.due ?? 1, k.ivl ?? 0, k.factor ?? 0, k.reps ?? 0, k.lapses ?? 0,
      k.odue ?? 0, k.odid ?? 0, k.data ?? "",
    ]);
  }
  for (const r of c.reponses ?? []) {
    db.run("INSERT INTO revlog VALUES (?, ?, -1, ?, 1, 0, 2500, ?, ?)", [r.id, r.cid, r.ease, r.time, r.type]);
  }
}

const TABLES_COMMUNES = [
  "CREATE TABLE notes (id integer PRIMARY KEY, guid text, mid integer, mod integer, usn integer, tags text, flds text, sfld integer, csum integer, flags integer, data text)",
  "CREATE TABLE cards (id integer PRIMARY KEY, nid integer, did integer, ord integer, mod integer, usn integer, type integer, queue integer, due integer, ivl integer, factor integer, reps integer, lapses integer, left integer, odue integer, odid integer, flags integer, data text)",
  "CREATE TABLE revlog (id integer PRIMARY KEY, cid integer, usn integer, ease integer, ivl integer, lastIvl integer, factor integer, time integer, type integer)",
];

/** A collection of the older schema: note types and decks as JSON in `col`. */
export async function collection11(c: ContenuAnki): Promise<Uint8Array> {
  const SQL = await sqlJs();
  const db = new SQL.Database();
  db.run("CREATE TABLE col (id integer PRIMARY KEY, crt integer, mod integer, scm integer, ver integer, dty integer, usn integer, ls integer, conf text, models text, decks text, dconf text, tags text)");
  for (const t of TABLES_COMMUNES) db.run(t);
  const models = Object.fromEntries(
    Object.entries(c.modeles ?? {}).map(([id, noms]) => [id, { id: Number(id), flds: noms.map((name, ord) => ({ name, ord })).reverse() }]),
  );
  const decks = { "1": { id: 1, name: "Default" }, ...Object.fromEntries(Object.entries(c.decks ?? {}).map(([id, name]) => [id, { id: Number(id), name }])) };
  db.run("INSERT INTO col VALUES (1, ?, 0, 0, 11, 0, 0, 0, ?, ?, ?, '{}', '{}')", [
    c.crt ?? 1_600_000_000,
    JSON.stringify({ schedVer: c.schedVer ?? 2 }),
    JSON.stringify(models),
    JSON.stringify(decks),
  ]);
  remplir(db, c);
  const b = db.export();
  db.close();
  return b;
}

/** A collection of the newer schema: `fields` and `decks` tables whose names use the unicase collation. */
export async function collection18(c: ContenuAnki, o: { wal?: boolean } = {}): Promise<Uint8Array> {
  const SQL = await sqlJs();
  const db = new SQL.Database();
  db.run("CREATE TABLE col (id integer PRIMARY KEY, crt integer, mod integer, scm integer, ver integer, dty integer, usn integer, ls integer, conf text, models text, decks text, dconf text, tags text)");
  for (const t of TABLES_COMMUNES) db.run(t);
  db.run("CREATE TABLE fields (ntid integer NOT NULL, ord integer NOT NULL, name text NOT NULL, config blob NOT NULL, PRIMARY KEY (ntid, ord))");
  db.run("CREATE TABLE decks (id integer PRIMARY KEY NOT NULL, name text NOT NULL, mtime_secs integer, usn integer, common blob, kind blob)");
  db.run("INSERT INTO col VALUES (1, ?, 0, 0, 18, 0, 0, 0, '', '', '', '', '')", [c.crt ?? 1_600_000_000]);
  for (const [ntid, noms] of Object.entries(c.modeles ?? {})) {
    noms.forEach((name, ord) => db.run("INSERT INTO fields VALUES (?, ?, ?, x'')", [Number(ntid), ord, name]));
  }
  db.run("INSERT INTO decks VALUES (1, 'Default', 0, 0, x'', x'')");
  for (const [id, name] of Object.entries(c.decks ?? {})) db.run("INSERT INTO decks VALUES (?, ?, 0, 0, x'', x'')", [Number(id), name]);
  remplir(db, c);
  // Anki marks these names with a collation of its own, unknown to SQLite here.
  db.run("PRAGMA writable_schema = ON");
  db.run("UPDATE sqlite_master SET sql = replace(sql, 'name text NOT NULL', 'name text NOT NULL COLLATE unicase') WHERE name IN ('fields', 'decks')");
  db.run("PRAGMA writable_schema = OFF");
  let b = db.export();
  db.close();
  if (o.wal) {
    // Bytes 18 and 19 of the header: file format versions 2 mark a write-ahead log.
    b = Uint8Array.from(b);
    b[18] = 2;
    b[19] = 2;
  }
  return b;
}

/**
 * A collection of a few pages whose `notes` is the view given (one that never
 * ends, one that makes hundreds of megabytes of text): a package made to hold
 * the host up.
 */
export async function collectionPiegee(vue: string): Promise<Uint8Array> {
  const SQL = await sqlJs();
  const db = new SQL.Database();
  db.run("CREATE TABLE col (id integer PRIMARY KEY, crt integer, ver integer, conf text, models text, decks text)");
  db.run("INSERT INTO col VALUES (1, 1600000000, 11, '{}', '{}', '{}')");
  db.run("CREATE TABLE cards (id integer PRIMARY KEY, nid integer, ord integer)");
  db.run("CREATE TABLE revlog (id integer PRIMARY KEY, cid integer)");
  db.run(vue);
  const b = db.export();
  db.close();
  return b;
}

export const VUE_SANS_FIN =
  "CREATE VIEW notes AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n AS id, 1 AS mid, 'a' AS flds, '' AS tags FROM r";
export const VUE_ENORME = "CREATE VIEW notes AS SELECT 1 AS id, 1 AS mid, printf('%.*c', 400000000, 'x') AS flds, '' AS tags";

// ---- packages ----

export interface EntreesPaquet {
  [nom: string]: Uint8Array;
}

export function paquet(entrees: EntreesPaquet): Uint8Array {
  // Copied into this realm's arrays: fflate takes any other object for a folder.
  return zipSync(Object.fromEntries(Object.entries(entrees).map(([k, v]) => [k, [Uint8Array.from(v), { level: 0 }]])) as never);
}

export const fichier = (name: string, octets: Uint8Array) => ({
  name,
  arrayBuffer: async () => octets.slice().buffer as ArrayBuffer,
});

// ---- the host's commands the reader uses ----

/** The vault's files in memory and the reader's host commands over them; bytes go through JSON as over the bridge. */
export function hoteAnki() {
  const fichiers = new Map<string, Uint8Array>();
  // Typed arrays as the window's bridge writes them: lists of numbers.
  const enListes = (_: string, v: unknown) => (ArrayBuffer.isView(v) && !(v instanceof DataView) ? Array.from(v as Uint8Array) : v);
  const parJson = <T>(v: T): T => JSON.parse(JSON.stringify(v, enListes));
  const octets = (v: unknown) => Uint8Array.from(parJson(Array.from(v as ArrayLike<number>)));
  const commandes: Record<string, (a: Record<string, unknown>) => unknown> = {
    vault_write: (a) => {
      fichiers.set(String(a.rel), octets(a.bytes));
      return `/coffre/${a.rel}`;
    },
    vault_remove: (a) => fichiers.delete(String(a.rel)),
    sqlite_query_file: async (a) => {
      const b = fichiers.get(String(a.rel));
      if (!b) throw `ouverture de /coffre/${a.rel} impossible : unable to open database file`;
      const SQL = await sqlJs();
      // Opening the copy read-only, as the host does, may leave SQLite's side files of a WAL-marked copy.
      if (b[18] === 2) {
        fichiers.set(`${a.rel}-wal`, new Uint8Array());
        fichiers.set(`${a.rel}-shm`, new Uint8Array());
      }
      const copie = Uint8Array.from(b);
      copie[18] = copie[19] = 1;
      const db = new SQL.Database(copie);
      try {
        const r = db.exec(String(a.sql));
        if (r.length === 0) return [];
        return parJson(r[0].values.map((v) => Object.fromEntries(r[0].columns.map((c, i) => [c, v[i] instanceof Uint8Array ? Array.from(v[i] as Uint8Array) : v[i]]))));
      } catch (e) {
        throw (e as Error).message;
      } finally {
        db.close();
      }
    },
    zstd_decode: (a) => {
      try {
        return Array.from(decompress(octets(a.bytes)));
      } catch (e) {
        throw `décompression zstd échouée : ${(e as Error).message}`;
      }
    },
  };
  const invoke = async (cmd: string, args: Record<string, unknown> = {}) => {
    await Promise.resolve();
    const f = commandes[cmd];
    if (!f) throw `Command ${cmd} not found`;
    return f(parJson(args));
  };
  return { fichiers, invoke, commandes };
}
