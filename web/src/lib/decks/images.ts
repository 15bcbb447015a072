// Image files of notes: bytes in the byte cache under the image key, and a
// file in the vault folder "_Images".
import { vaultRemove } from "../bridge";
import { oublierBlob } from "../blobs";

export const DOSSIER_IMAGES = "_Images";

/** Where an image key's file lives in the vault. */
export function cheminImage(key: string): string {
  const nom = key.startsWith("img:")
    ? key.slice("img:".length)
    : key.replace(/^local:/, "hors-ligne-").replace(/[^A-Za-z0-9._-]+/g, "-");
  return `${DOSSIER_IMAGES}/${nom}`;
}

/**
 * True when the path names something inside the images folder. A key such as
 * "img:" or "img:./" would name the folder itself, and removing a folder in
 * the vault removes everything under it.
 */
function nommeUnFichier(chemin: string): boolean {
  return chemin
    .slice(DOSSIER_IMAGES.length + 1)
    .split(/[\\/]/)
    .some((p) => p !== "" && p !== ".");
}

/** Forgets an image: its cached bytes and its vault file, each failure ignored. */
export async function supprimerImage(key: string): Promise<void> {
  try {
    await oublierBlob(key);
  } catch {
    // nothing cached, or the cache is unavailable
  }
  const chemin = cheminImage(key);
  if (!nommeUnFichier(chemin)) return;
  try {
    await vaultRemove(chemin);
  } catch {
    // the file is already gone or was never written here
  }
}
