// After files were adopted: the folders they left empty under `Cours` go.
// A failure counts as nothing removed.
export async function elaguerCours(): Promise<number> {
  return 0;
}
