// The chapter page's rules: which document it shows, how its drawer sorts
// and filters the chapter's files, and the drawer's folding preferences.
import { ecrireStockage, lireStockage } from "../stockage";
import { normaliserFiltre } from "../sections";
import { trierParRangement, type Rangement } from "./rangements";

export const SANS_DOCUMENT = "__sans-document__";
export const PILE = "__sans-rangement__";
export const CLE_DEPLIES = "tressin.chapitre.deplies";
export const CLE_PILE_REPLIEE = "tressin.chapitre.pile-repliee";
export const cleDuDocumentVu = (chapitreId: string) => `verolune.groupe.${chapitreId}.doc`;

interface Doc {
  id: string;
  groupId?: string | null;
}

/**
 * The document to show: the one a navigation asked for (once, when it is in
 * the list), else the current selection when still valid, else the one last
 * shown in this chapter, else the first in the drawer's order.
 */
export function choisirDocument<T extends Doc>(o: {
  documents: readonly T[];
  rangements: readonly Rangement[];
  demande: string | null;
  selection: string | null;
  memorise: string | null;
}): string | null {
  const ids = new Set(o.documents.map((d) => d.id));
  if (o.demande && ids.has(o.demande)) return o.demande;
  if (o.selection === SANS_DOCUMENT || (o.selection && ids.has(o.selection))) return o.selection;
  if (o.memorise && ids.has(o.memorise)) return o.memorise;
  return trierParRangement(o.documents, o.rangements)[0]?.id ?? null;
}

export interface SectionDuTiroir<T> {
  /** A Rangement's id, or PILE. */
  cle: string;
  rangement: Rangement | null;
  documents: T[];
}

/** One section per Rangement in order, then the pile of the others; the filter folds accents and case. */
export function sectionsDuTiroir<T extends Doc & { title: string }>(
  documents: readonly T[],
  rangements: readonly Rangement[],
  filtre: string,
): SectionDuTiroir<T>[] {
  const f = normaliserFiltre(filtre.trim());
  const gardes = f === "" ? documents : documents.filter((d) => normaliserFiltre(d.title).includes(f));
  const connus = new Set(rangements.map((r) => r.id));
  const sections: SectionDuTiroir<T>[] = rangements.map((r) => ({ cle: r.id, rangement: r, documents: [] }));
  const pile: SectionDuTiroir<T> = { cle: PILE, rangement: null, documents: [] };
  const parCle = new Map(sections.map((s) => [s.cle, s]));
  for (const d of gardes) {
    const g = d.groupId;
    (g && connus.has(g) ? parCle.get(g)! : pile).documents.push(d);
  }
  return [...sections, pile];
}

/** A stored list of texts; anything unreadable is an empty list. */
export function lireListe(cle: string): string[] {
  try {
    const v: unknown = JSON.parse(lireStockage(cle) ?? "[]");
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

export function basculerDansListe(cle: string, valeur: string): string[] {
  const l = lireListe(cle);
  const suite = l.includes(valeur) ? l.filter((x) => x !== valeur) : [...l, valeur];
  ecrireStockage(cle, JSON.stringify(suite));
  return suite;
}

/**
 * The session date typed in the prompt: a date sets it, an empty answer or
 * any other text removes it, a cancel (undefined) keeps it.
 */
export function reponseDateSeance(reponse: string | undefined): { garder: true } | { jour: string | null } {
  if (reponse === undefined) return { garder: true };
  const t = reponse.trim();
  return { jour: /^\d{4}-\d{2}-\d{2}$/.test(t) ? t : null };
}

export const INTERVALLE_PDF_ANNOTE_MS = 3000;
export const ESSAIS_PDF_ANNOTE = 20;

/**
 * Waits for the annotated PDF of a document to carry its notebook's
 * signature: one look, then one more after each wait, at most `essais`
 * times. Answers the vault path of the file, or null when it never caught up
 * or the view went away. A failed look counts as not yet.
 */
export async function attendrePdfAnnote(o: {
  signature: string;
  lire: () => Promise<{ rel: string; sig: string } | undefined>;
  attendre: () => Promise<void>;
  vivant: () => boolean;
  essais: number;
}): Promise<string | null> {
  for (let n = 0; ; n++) {
    if (!o.vivant()) return null;
    const e = await o.lire().catch(() => undefined);
    if (e && e.sig === o.signature) return o.vivant() ? e.rel : null;
    if (n >= o.essais) return null;
    await o.attendre();
  }
}

/**
 * The steps of deleting a document from a view: `avant` (the view hides it),
 * the deletion, then `apres` (the view re-reads). When hiding or deleting
 * fails, nothing more is deleted and `echec` runs (the view shows it again);
 * once the document is deleted, a failure of `apres` is only logged: it is
 * not the deletion's. Never rejects; answers whether the document went.
 */
export async function etapesDeSuppression(o: {
  avant?: () => unknown;
  supprimer: () => Promise<unknown>;
  apres: () => unknown;
  echec?: () => unknown;
}): Promise<boolean> {
  try {
    await o.avant?.();
    await o.supprimer();
  } catch (e) {
    console.warn("[cours] suppression du document échouée", e);
    try {
      await o.echec?.();
    } catch (f) {
      console.warn("[cours] document non remis en place", f);
    }
    return false;
  }
  try {
    await o.apres();
  } catch (e) {
    console.warn("[cours] relecture après suppression échouée", e);
  }
  return true;
}
