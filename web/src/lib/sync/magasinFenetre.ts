// The window's store, as the sync functions reach it when no store is
// given. Set once by the boot code; kept apart so that the sync code does
// not import the store module and whatever window it stands for.
import type { LocalStore } from "../localdb/store";

export type MagasinFenetre = Pick<LocalStore, "localDB" | "writeRow" | "removeRow">;

let courant: MagasinFenetre | null = null;

export function definirMagasinDeLaFenetre(s: MagasinFenetre): void {
  courant = s;
}

export function magasinDeLaFenetre(): MagasinFenetre {
  if (!courant) throw new Error("magasin de la fenêtre indisponible");
  return courant;
}
