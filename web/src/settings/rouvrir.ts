// Actions of the folder tab reopen the store, and the frame redraws every
// screen: the settings dialog then comes back on that tab.
let rouvrir = false;

export function rouvrirSurLeDossier(): void {
  rouvrir = true;
}

/** Whether the dialog should open at once on the folder tab; asked once. */
export function aRouvrirSurLeDossier(): boolean {
  const r = rouvrir;
  rouvrir = false;
  return r;
}
