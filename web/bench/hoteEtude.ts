// A stand-in for the host for the study benchmark: the page's host global
// and local storage, installed before the window's store is created. It
// hands the generated rows to the store's load and answers every write at
// once without keeping it.
import { SYNC_TABLES } from "../src/lib/localdb/catalogue";
import { brancher } from "./fenetreHarnais";

export type Collection = Record<string, Record<string, unknown>[]>;

let lignes: Collection = {};

export function remplirHote(c: Collection): void {
  lignes = c;
}

const NOM = /"((?:[^"]|"")*)"/;
const tableDe = (sql: string) => (NOM.exec(sql)?.[1] ?? "").replace(/""/g, '"');

async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const sql = String(args.sql ?? "");
  switch (cmd) {
    case "vault_find_existing":
      return "/coffre-bench";
    case "vault_open":
      return { root: args.root, dbPath: `${args.root}/verolune.db`, created: false, renamedDocsToCours: false };
    case "db_exec":
      return 0;
    case "db_batch":
      return (args.stmts as unknown[]).length;
    case "db_query": {
      if (sql.startsWith("PRAGMA table_info")) {
        const spec = SYNC_TABLES.find((t) => t.table === tableDe(sql));
        return spec ? ["id", ...spec.cols, "updated_at", "deleted_at", "row_version"].map((name, cid) => ({ cid, name })) : [];
      }
      if (sql.startsWith("SELECT * FROM")) {
        return (lignes[tableDe(sql)] ?? []).map((r) => ({ updated_at: "2025-01-01T00:00:00.000Z", deleted_at: null, row_version: null, ...r }));
      }
      return [];
    }
    case "icloud_etat":
      return { disponible: false, conteneur: null, actif: false, donneesPresentes: false };
    default:
      throw `Command ${cmd} not found`;
  }
}

brancher(invoke);
