// The engine's reads of the window's store: live rows only. Writes go
// straight through the store's own functions.
import { estVivant, localDB, type Row } from "../localdb";

export { estVivant as estVivante };

/** The live rows of a table, in the store's order. */
export function lignesVivantes(table: string): Row[] {
  return localDB.getAllSync(table).filter(estVivant);
}

export function ligneVivante(table: string, id: unknown): Row | undefined {
  if (id === null || id === undefined || id === "") return undefined;
  const row = localDB.getSync(table, String(id));
  return estVivant(row) ? row : undefined;
}
