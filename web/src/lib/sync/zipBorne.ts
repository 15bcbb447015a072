// Reads a zip from outside with bounds: names and sizes come from the
// archive's central directory and are checked before anything is inflated,
// and an entry that inflates past the size it declares is refused instead of
// being cut short. Only the entries asked for are inflated.
import { inflateSync } from "fflate";

export interface EntreeZip {
  nom: string;
  methode: number;
  tailleCompressee: number;
  taille: number;
  /** Offset of the entry's local header. */
  local: number;
}

export class RefusZip extends Error {
  constructor(
    message: string,
    readonly genre: "format" | "nom" | "taille",
    readonly nom: string,
  ) {
    super(message);
  }
}

const SIG_FIN = 0x06054b50;
const SIG_CENTRAL = 0x02014b50;
const SIG_LOCAL = 0x04034b50;

/** The central directory's entries; fails on anything that is not a plain zip. */
export function repertoireZip(octets: Uint8Array): EntreeZip[] {
  const dv = new DataView(octets.buffer, octets.byteOffset, octets.byteLength);
  const n = octets.length;
  let fin = -1;
  for (let i = n - 22; i >= Math.max(0, n - 22 - 0xffff); i--) {
    if (dv.getUint32(i, true) === SIG_FIN) {
      fin = i;
      break;
    }
  }
  if (fin < 0) throw new RefusZip("archive zip illisible", "format", "");
  const nombre = dv.getUint16(fin + 10, true);
  let p = dv.getUint32(fin + 16, true);
  const decodeur = new TextDecoder();
  const out: EntreeZip[] = [];
  for (let k = 0; k < nombre; k++) {
    if (p + 46 > n || dv.getUint32(p, true) !== SIG_CENTRAL) throw new RefusZip("archive zip illisible", "format", "");
    const methode = dv.getUint16(p + 10, true);
    const tailleCompressee = dv.getUint32(p + 20, true);
    const taille = dv.getUint32(p + 24, true);
    const lNom = dv.getUint16(p + 28, true);
    const lExtra = dv.getUint16(p + 30, true);
    const lComm = dv.getUint16(p + 32, true);
    const local = dv.getUint32(p + 42, true);
    if (p + 46 + lNom > n) throw new RefusZip("archive zip illisible", "format", "");
    const nom = decodeur.decode(octets.subarray(p + 46, p + 46 + lNom));
    out.push({ nom, methode, tailleCompressee, taille, local });
    p += 46 + lNom + lExtra + lComm;
  }
  return out;
}

/** The entry's bytes, inflated into at most its declared size. */
export function lireEntree(octets: Uint8Array, e: EntreeZip, tropGros: (nom: string) => string): Uint8Array {
  const dv = new DataView(octets.buffer, octets.byteOffset, octets.byteLength);
  if (e.local + 30 > octets.length || dv.getUint32(e.local, true) !== SIG_LOCAL) throw new RefusZip("archive zip illisible", "format", e.nom);
  const debut = e.local + 30 + dv.getUint16(e.local + 26, true) + dv.getUint16(e.local + 28, true);
  const donnees = octets.subarray(debut, debut + e.tailleCompressee);
  if (donnees.length < e.tailleCompressee) throw new RefusZip("archive zip illisible", "format", e.nom);
  if (e.methode === 0) {
    if (e.tailleCompressee !== e.taille) throw new RefusZip(tropGros(e.nom), "taille", e.nom);
    return donnees.slice();
  }
  if (e.methode !== 8) throw new RefusZip("archive zip illisible", "format", e.nom);
  // One byte of room past the declared size tells a lying entry from an honest one.
  let sortie: Uint8Array;
  try {
    sortie = inflateSync(donnees, { out: new Uint8Array(e.taille + 1) });
  } catch {
    throw new RefusZip("archive zip illisible", "format", e.nom);
  }
  if (sortie.length > e.taille) throw new RefusZip(tropGros(e.nom), "taille", e.nom);
  return sortie.length === e.taille ? sortie : sortie.slice(0, sortie.length);
}
