// Where a picture's file lives in the vault, from its image key alone: kept
// apart from the picture store so that file readers and writers can name
// picture files without loading the store.

export const IMAGES_DIR = "_Images";

/** Where an image key's file lives in the vault. */
export function cheminImage(key: string): string {
  const nom = key.startsWith("img:")
    ? key.slice("img:".length)
    : key.replace(/^local:/, "hors-ligne-").replace(/[^A-Za-z0-9._-]+/g, "-");
  return `${IMAGES_DIR}/${nom}`;
}
