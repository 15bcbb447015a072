// Reads a zip from outside with bounds: names and sizes come from the
// archive's central directory and are checked before anything is inflated,
// and an entry that inflates past the size it declares is refused instead of
// being cut short. Only the entries asked for are inflated, a piece at a
// time, and inflating stops the moment an entry passes its declared size.
import { Inflate } from "fflate";
import { traduire } from "../i18n";

/** The most one entry of an archive from outside may inflate to. */
export const ZIP_TAILLE_MAX_ENTREE = 512 * 1024 * 1024;
/** The most all the entries read from one archive may inflate to. */
export const ZIP_TAILLE_MAX_ARCHIVE = 2 * 1024 * 1024 * 1024;
/** A plain zip counts its entries on 16 bits; more needs the 64-bit format, which is not read. */
export const ZIP_ENTREES_MAX = 0xffff;
// Compressed bytes handed to the inflater at once (at most some 16 MiB once inflated): an entry past
// its size is caught within one piece.
const MORCEAU = 16 * 1024;

export const ZIP_ILLISIBLE = "archive zip illisible";
export const ZIP_TROP_GROS = "archive refusée : « {nom} » est trop volumineux";
export const ZIP_TROP_D_ENTREES = "archive refusée : plus d'entrées que le format zip n'en permet";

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
    readonly genre: "format" | "nom" | "taille" | "entrees",
    readonly nom: string,
  ) {
    super(message);
  }
}

// Code page 437, the characters of bytes 0x80 to 0xff: names written without
// the UTF-8 flag by zippers that use the system's old code page.
const CP437 =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
const UTF8_STRICT = new TextDecoder("utf-8", { fatal: true });

/** An entry's name: UTF-8 when flagged so or when its bytes are valid UTF-8, else code page 437. */
export function nomDEntree(octets: Uint8Array, drapeauUtf8: boolean): string {
  if (drapeauUtf8) return new TextDecoder().decode(octets);
  try {
    return UTF8_STRICT.decode(octets);
  } catch {
    let nom = "";
    for (const b of octets) nom += b < 0x80 ? String.fromCharCode(b) : CP437[b - 0x80];
    return nom;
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
  if (fin < 0) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", "");
  const nombre = dv.getUint16(fin + 10, true);
  // 0xffff entries (or a directory at 0xffffffff) is the mark of the 64-bit format.
  if (nombre >= ZIP_ENTREES_MAX || dv.getUint32(fin + 16, true) === 0xffffffff) {
    throw new RefusZip(traduire(ZIP_TROP_D_ENTREES), "entrees", "");
  }
  let p = dv.getUint32(fin + 16, true);
  const out: EntreeZip[] = [];
  for (let k = 0; k < nombre; k++) {
    if (p + 46 > n || dv.getUint32(p, true) !== SIG_CENTRAL) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", "");
    const drapeaux = dv.getUint16(p + 8, true);
    const methode = dv.getUint16(p + 10, true);
    const tailleCompressee = dv.getUint32(p + 20, true);
    const taille = dv.getUint32(p + 24, true);
    const lNom = dv.getUint16(p + 28, true);
    const lExtra = dv.getUint16(p + 30, true);
    const lComm = dv.getUint16(p + 32, true);
    const local = dv.getUint32(p + 42, true);
    if (p + 46 + lNom > n) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", "");
    const nom = nomDEntree(octets.subarray(p + 46, p + 46 + lNom), (drapeaux & 0x800) !== 0);
    out.push({ nom, methode, tailleCompressee, taille, local });
    p += 46 + lNom + lExtra + lComm;
  }
  return out;
}

/** The entry's bytes, inflated into at most its declared size. */
export function lireEntree(octets: Uint8Array, e: EntreeZip, tropGros: (nom: string) => string): Uint8Array {
  const dv = new DataView(octets.buffer, octets.byteOffset, octets.byteLength);
  if (e.local + 30 > octets.length || dv.getUint32(e.local, true) !== SIG_LOCAL) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", e.nom);
  // A local header that gives its sizes (no data descriptor after the data) must agree with the directory.
  const descripteur = (dv.getUint16(e.local + 6, true) & 0x8) !== 0;
  if (!descripteur && dv.getUint32(e.local + 22, true) !== e.taille) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", e.nom);
  const debut = e.local + 30 + dv.getUint16(e.local + 26, true) + dv.getUint16(e.local + 28, true);
  const donnees = octets.subarray(debut, debut + e.tailleCompressee);
  if (donnees.length < e.tailleCompressee) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", e.nom);
  if (e.methode === 0) {
    if (e.tailleCompressee !== e.taille) throw new RefusZip(tropGros(e.nom), "taille", e.nom);
    return donnees.slice();
  }
  if (e.methode !== 8) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", e.nom);
  return inflerBorne(donnees, e, tropGros);
}

// Inflates a piece at a time into a buffer of the declared size: a stream that
// would give more stops right there, whatever it would have grown to.
function inflerBorne(donnees: Uint8Array, e: EntreeZip, tropGros: (nom: string) => string): Uint8Array {
  const sortie = new Uint8Array(e.taille);
  let n = 0;
  let depasse = false;
  let fini = false;
  const inf = new Inflate((morceau, dernier) => {
    if (n + morceau.length > e.taille) {
      depasse = true;
      return;
    }
    sortie.set(morceau, n);
    n += morceau.length;
    if (dernier) fini = true;
  });
  try {
    for (let i = 0; i < donnees.length && !depasse && !fini; i += MORCEAU) {
      const fin = Math.min(donnees.length, i + MORCEAU);
      inf.push(donnees.subarray(i, fin), fin === donnees.length);
    }
    if (donnees.length === 0) inf.push(new Uint8Array(0), true);
  } catch {
    if (!depasse) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", e.nom);
  }
  if (depasse) throw new RefusZip(tropGros(e.nom), "taille", e.nom);
  if (n !== e.taille) throw new RefusZip(traduire(ZIP_ILLISIBLE), "format", e.nom);
  return sortie;
}

/**
 * The entries of an archive from outside that `garder` keeps (all when it is
 * not given), read within the ceilings: any entry or the whole past them is
 * refused before anything is inflated, and an entry that lies about its size
 * is refused as soon as it passes it. Folders are left out.
 */
export function dezipperBorne(
  octets: Uint8Array,
  garder: (nom: string) => boolean = () => true,
  tropGros: (nom: string) => string = (nom) => traduire(ZIP_TROP_GROS, { nom }),
): Record<string, Uint8Array> {
  const voulues = repertoireZip(octets).filter((e) => !e.nom.endsWith("/") && garder(e.nom));
  let total = 0;
  for (const e of voulues) {
    total += e.taille;
    if (e.taille > ZIP_TAILLE_MAX_ENTREE || total > ZIP_TAILLE_MAX_ARCHIVE) throw new RefusZip(tropGros(e.nom), "taille", e.nom);
  }
  const out: Record<string, Uint8Array> = {};
  for (const e of voulues) out[e.nom] = lireEntree(octets, e, tropGros);
  return out;
}

/** The names of an archive's entries, folders included, read from its directory alone. */
export function nomsZip(octets: Uint8Array): string[] {
  return repertoireZip(octets).map((e) => e.nom);
}

/** The message to show for a refused archive: its own when it says why, else `illisible`. */
export function messageRefusZip(e: unknown, illisible: string): string | null {
  if (!(e instanceof RefusZip)) return null;
  return e.genre === "format" ? illisible : e.message;
}
