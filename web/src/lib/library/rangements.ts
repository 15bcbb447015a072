// Rangements: the groups a chapter's documents are sorted into in the
// library. Only a sort: a document keeps its chapter and its file where
// they are.
import { localeDates, traduire } from "../i18n";
import { nouvelId, removeRow, writeRow } from "../localdb";
import { texte, vivants } from "../localdb/lecture";
import type { DemanderChoix, DemanderSaisie } from "../shell/dialogues";
import { uploadDocument } from "./ecriture";
import type { FichierAImporter } from "./fichiers";

export const CHOIX_NOUVEAU = "__neuf__";
export const CHOIX_AUCUN = "__aucun__";
const NOM_MAX = 140;

export interface Rangement {
  id: string;
  chapterId: string | null;
  nom: string;
  dateSeance: string | null;
  position: number;
}

function versRangement(r: Record<string, unknown>): Rangement {
  const date = texte(r.session_date).slice(0, 10);
  const p = r.position;
  return {
    id: String(r.id),
    chapterId: texte(r.chapter_id) || null,
    nom: texte(r.name),
    dateSeance: date === "" ? null : date,
    position: typeof p === "number" && Number.isFinite(p) ? p : 0,
  };
}

/** A Rangement name as stored: trimmed, at most 140 characters, never empty. */
export function nomDeRangement(nom: string): string {
  const n = nom.trim().slice(0, NOM_MAX);
  return n === "" ? "Sans nom" : n;
}

/** The chapter's live Rangements, by position, then by name. */
export function rangementsDuChapitre(chapitreId: string): Rangement[] {
  const ordre = new Intl.Collator(localeDates());
  return vivants("doc_groups")
    .filter((r) => texte(r.chapter_id) === chapitreId)
    .map(versRangement)
    .sort((a, b) => a.position - b.position || ordre.compare(a.nom, b.nom));
}

export async function creerRangement(chapitreId: string, nom: string, dateSeance: string | null = null): Promise<string> {
  const existants = rangementsDuChapitre(chapitreId);
  const id = nouvelId();
  await writeRow("doc_groups", id, {
    chapter_id: chapitreId,
    name: nomDeRangement(nom),
    session_date: dateSeance,
    position: existants.length === 0 ? 0 : Math.max(...existants.map((r) => r.position)) + 1,
    collapsed: false,
    created_at: new Date().toISOString(),
  });
  return id;
}

export async function renommerRangement(id: string, nom: string): Promise<void> {
  await writeRow("doc_groups", id, { name: nomDeRangement(nom) });
}

export async function daterRangement(id: string, jour: string | null): Promise<void> {
  await writeRow("doc_groups", id, { session_date: jour });
}

/** Deletes a Rangement; its documents stay in their chapter, without Rangement. */
export async function supprimerRangement(id: string): Promise<void> {
  for (const d of vivants("documents")) if (texte(d.group_id) === id) await writeRow("documents", String(d.id), { group_id: null });
  await removeRow("doc_groups", id);
}

export async function ordonnerRangements(ids: readonly string[]): Promise<void> {
  for (let i = 0; i < ids.length; i++) await writeRow("doc_groups", ids[i], { position: i });
}

export async function rangerDocument(documentId: string, rangementId: string | null): Promise<void> {
  await writeRow("documents", documentId, { group_id: rangementId });
}

const JOUR = /^\d{4}-\d{2}-\d{2}$/;

/** "Séance du 3 mars": always French, it is the student's own folder of notes. */
export function nomDeSeance(date: string): string {
  const jour = String(date ?? "").slice(0, 10);
  if (!JOUR.test(jour)) return "Séance";
  const [a, m, j] = jour.split("-").map(Number);
  const d = new Date(a, m - 1, j, 12);
  // "2026-02-31" is no day: the date read back must be the one written.
  if (d.getFullYear() !== a || d.getMonth() !== m - 1 || d.getDate() !== j) return "Séance";
  return `Séance du ${new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "long" }).format(d)}`;
}

/** The chapter's Rangement for a session day, made when missing. */
export async function rangementDeSeance(chapitreId: string, date: string | null | undefined): Promise<string | null> {
  if (!date) return null;
  const jour = date.slice(0, 10);
  const deja = rangementsDuChapitre(chapitreId).find((r) => r.dateSeance === jour);
  if (deja) return deja.id;
  return creerRangement(chapitreId, nomDeSeance(jour), jour);
}

/** Documents in the order of their Rangements; those without one (or with another chapter's) last. */
export function trierParRangement<T extends { groupId?: string | null }>(documents: readonly T[], rangements: readonly Rangement[]): T[] {
  const rang = new Map(rangements.map((r, i) => [r.id, i]));
  const de = (d: T) => (d.groupId != null && rang.has(d.groupId) ? rang.get(d.groupId)! : rangements.length);
  return documents
    .map((d, i) => ({ d, i }))
    .sort((a, b) => de(a.d) - de(b.d) || a.i - b.i)
    .map((x) => x.d);
}

export interface Demandes {
  choisir: DemanderChoix;
  demander: DemanderSaisie;
}

/**
 * Imports files into a chapter one after another, into the given Rangement
 * or, when none is given and the chapter has some, into the one the student
 * chooses. A failed file stops the loop and reaches the caller.
 */
export async function importerFichiers(
  chapitreId: string | null | undefined,
  fichiers: readonly FichierAImporter[],
  cible: string | null | undefined,
  demandes: Demandes,
  onDone?: () => void,
  surDebut?: () => void,
): Promise<number> {
  if (!chapitreId || fichiers.length === 0) return 0;
  let groupe = cible ?? null;
  const existants = rangementsDuChapitre(chapitreId);
  if (cible === undefined && existants.length > 0) {
    const choix = await demandes.choisir({
      title:
        fichiers.length === 1
          ? traduire("Ranger « {nom} » où ?", { nom: fichiers[0].name })
          : traduire("Ranger ces {n} fichiers où ?", { n: fichiers.length }),
      message: traduire("Un rangement n'est qu'un tri : rien ne bouge sur le disque, et un document se déplace à tout moment en le glissant."),
      options: [
        ...existants.map((r) => ({ valeur: r.id, libelle: r.nom, ...(r.dateSeance ? { aide: r.dateSeance } : {}) })),
        { valeur: CHOIX_NOUVEAU, libelle: traduire("Nouveau rangement…") },
        { valeur: CHOIX_AUCUN, libelle: traduire("Sans rangement") },
      ],
      cancelLabel: traduire("Annuler l'import"),
    });
    if (choix === undefined) return 0;
    if (choix === CHOIX_NOUVEAU) {
      const nom = await demandes.demander({ title: traduire("Nom du rangement"), placeholder: traduire("Cours magistral 3, Annales, TD…") });
      if (!nom) return 0;
      groupe = await creerRangement(chapitreId, nom);
    } else {
      groupe = choix === CHOIX_AUCUN ? null : choix;
    }
  }
  surDebut?.();
  let n = 0;
  for (const f of fichiers) {
    await uploadDocument(f, { chapterId: chapitreId, groupId: groupe });
    n++;
    onDone?.();
  }
  return n;
}

