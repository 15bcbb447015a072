// The last semester visited in the library: the navigation's "Cours" entry
// opens its page directly.
import { ecrireStockage, lireStockage } from "../lib/stockage";

export const CLE_DERNIER_SEMESTRE = "tressin.lastSemester";

export function lastSemesterId(): string | null {
  return lireStockage(CLE_DERNIER_SEMESTRE);
}

/** An empty id is ignored: it would send "Cours" to a page that cannot exist. */
export function setLastSemesterId(id: string): void {
  if (!id) return;
  ecrireStockage(CLE_DERNIER_SEMESTRE, id);
}

export function clearLastSemesterId(): void {
  ecrireStockage(CLE_DERNIER_SEMESTRE, null);
}
