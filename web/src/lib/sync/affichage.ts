// What the folder and iCloud views compute before they draw: byte sizes,
// how long ago a device was seen, progress that rises then drains, one line
// per device name, and whether a folder pass changed anything.
import { pluriel, traduire } from "../i18n";
import type { PresenceRecord } from "./journal";
import type { FolderSyncReport } from "./dossier";

const UNITES = ["Ko", "Mo", "Go", "To"];

/** "{n} o" below 1024, else the unit that keeps the figure below 1024, one decimal below 10. */
export function taille(octets: number, separateur = traduire(",")): string {
  if (!(octets >= 1024)) return `${Math.max(0, Math.round(octets || 0))} o`;
  let v = octets;
  let u = -1;
  while (v >= 1024 && u < UNITES.length - 1) {
    v /= 1024;
    u++;
  }
  const chiffre = v < 10 ? v.toFixed(1).replace(".", separateur) : String(Math.round(v));
  return `${chiffre} ${UNITES[u]}`;
}

/** The folder panel's copy size: always with a decimal point. */
export const tailleAvecPoint = (octets: number) => taille(octets, ".");

/** How long ago, from an ISO time. */
export function quand(vu: string | null | undefined, maintenant = Date.now()): string {
  const t = vu ? Date.parse(vu) : NaN;
  const minutes = Number.isNaN(t) ? 0 : Math.round((maintenant - t) / 60_000);
  if (!(minutes >= 1)) return traduire("à l'instant");
  if (minutes < 60) return traduire("il y a {n} min", { n: minutes });
  const heures = Math.round(minutes / 60);
  if (heures < 24) return traduire("il y a {n} h", { n: heures });
  const jours = Math.round(heures / 24);
  return pluriel(jours, "il y a {n} jour", "il y a {n} jours");
}

/** One record per device name: the one seen last. */
export function appareilsParNom(appareils: readonly PresenceRecord[]): PresenceRecord[] {
  const m = new Map<string, PresenceRecord>();
  for (const a of appareils) {
    const deja = m.get(a.nom);
    if (!deja || Date.parse(a.vu) > Date.parse(deja.vu)) m.set(a.nom, a);
  }
  return [...m.values()];
}

export interface Vague {
  pic: number;
  total: number;
  fait: number;
}

export const VAGUE_VIDE: Vague = Object.freeze({ pic: 0, total: 0, fait: 0 });

/** The next state of a wave watching a count that rises, then drains to zero. */
export function suivreVague(v: Vague, compte: number): Vague {
  if (!(compte > 0)) return VAGUE_VIDE;
  const pic = Math.max(v.pic, compte);
  return { pic, total: pic, fait: pic - compte };
}

/** Whether a pass changed nothing and left nothing to tell. */
export function toutEstDAccord(r: FolderSyncReport): boolean {
  const change = r.suivis + r.adoptes + r.relus + r.ranges + r.dossiersVides + r.decksImportes.length > 0;
  return !change && !r.dossierVide && r.enRoute.length === 0 && r.adoptionReportee === null && r.suggestions.length === 0 && r.equivalents.length === 0;
}

const CINQ_GIO = 5 * 1024 ** 3;

/** The size note of the activation message, ending with a space; empty when the size is unknown or there is no file. */
export function noteDeTaille(t: { octets: number; fichiers: number } | null): string {
  if (!t || !(t.fichiers > 0)) return "";
  let s =
    pluriel(
      t.fichiers,
      "Tes cours et tes decks pèsent {poids} ({n} fichier) : il faut au moins autant de place libre dans ton iCloud.",
      "Tes cours et tes decks pèsent {poids} ({n} fichiers) : il faut au moins autant de place libre dans ton iCloud.",
      { poids: taille(t.octets) },
    ) + " ";
  if (t.octets > 0.9 * CINQ_GIO) s += traduire("C'est plus que les 5 Go offerts par Apple : il te faudra probablement un abonnement iCloud+.") + " ";
  s +=
    traduire(
      "Si la place manque, rien n'est perdu : tout reste sur cet appareil, Verolune te dit ce qui n'a pas pu partir, et l'envoi reprend tout seul quand la place revient.",
    ) + " ";
  return s;
}

/** A folder's last path segment; "/" and "\" both separate. */
export function dernierSegment(chemin: string): string {
  const parts = chemin.split(/[\\/]/).filter((p) => p !== "");
  return parts.at(-1) ?? chemin;
}
