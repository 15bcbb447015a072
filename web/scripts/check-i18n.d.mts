export function verifier(racine: string): {
  problemes: string[];
  textes: number;
  entrees: number;
  cles: number;
};
