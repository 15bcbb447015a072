// The journal link between devices, started after every load of a window's
// store. Until the journal engine exists this only stops any previous link
// and reads the iCloud state; no operation leaves or enters the device.
import type { IcloudState } from "../bridge";
import type { LocalStore } from "../localdb/store";

type Lien = Pick<LocalStore, "bridge" | "observerLesEcritures" | "observerLaMeta">;

let dernierEtat: IcloudState | null = null;

/** The iCloud state read at the last start of the link; null when unknown. */
export function etatICloudConnu(): IcloudState | null {
  return dernierEtat;
}

export async function demarrerICloud(store: Lien): Promise<void> {
  store.observerLesEcritures(null);
  store.observerLaMeta(null, null);
  try {
    dernierEtat = await store.bridge.etatICloud();
  } catch {
    dernierEtat = null;
    return;
  }
  if (!dernierEtat?.actif) return;
}
