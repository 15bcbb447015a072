// The small writes every area's logic shares: a change to a row that is
// there, the order of a list, and the columns a partial record names.
import { enUnLot, estVivant, localDB, writeRow } from "./index";

export type Ok = { ok: true };
export const OK = (): Ok => ({ ok: true });

/**
 * The change to write for the keys present in a record, each under its
 * column; a key present without a value clears its column.
 */
export function champsDonnes(rec: Record<string, unknown> | null | undefined, colonnes: Record<string, string>): Record<string, unknown> {
  const change: Record<string, unknown> = {};
  if (!rec) return change;
  for (const [cle, col] of Object.entries(colonnes)) if (Object.hasOwn(rec, cle)) change[col] = rec[cle];
  return change;
}

/**
 * Changes a row that is there. A row another window deleted meanwhile is
 * left gone: writing it would bring back a stub made of defaults.
 */
export async function changer(table: string, id: string, change: Record<string, unknown>): Promise<Ok> {
  if (estVivant(localDB.getSync(table, String(id)))) await writeRow(table, String(id), change);
  return OK();
}

export async function reordonner(table: string, ids: string[]): Promise<Ok> {
  await enUnLot(async () => {
    for (let i = 0; i < ids.length; i++) await changer(table, String(ids[i]), { position: i });
  });
  return OK();
}
