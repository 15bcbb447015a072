// Placeholder language layer: French text in, French text out, with the
// "{nom}" placeholders filled. The real layer (dictionaries, plurals,
// language choice) replaces this module and keeps these signatures.
export type Valeurs = Record<string, string | number | null | undefined>;

export function remplir(texte: string, valeurs?: Valeurs): string {
  if (!valeurs) return texte;
  return texte.replace(/\{([^{}]+)\}/g, (tout, nom: string) => {
    const v = valeurs[nom];
    return v === undefined || v === null ? tout : String(v);
  });
}

export function traduire(texte: string, valeurs?: Valeurs): string {
  return remplir(texte, valeurs);
}
