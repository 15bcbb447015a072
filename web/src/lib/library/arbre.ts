// The course tree as the library pages use it: the way to a
// node, the breadcrumb, the recent documents, the name check before a node is
// created, the deletion with its confirmation, and the card states of the
// subjects page.
import { pluriel, traduire } from "../i18n";
import { estVivant, localDB, type Row } from "../localdb";
import { echeanceDe, type ChapterNode, type SemesterNode, type SubjectNode, type Tree, type YearNode } from "../localdb/lecture";
import { JOURS_MATURITE } from "../planning/statistiques";
import { ecrireStockage, lireStockage } from "../stockage";
import { equivalentExistant, libelleDe, type TableArbo } from "../sync/equivalence";
import type { DemandeConfirmation } from "../shell/dialogues";
import { modifierCache } from "../shell/requetes";

export const CLE_ARBRE = "tree";

export interface CheminArbre {
  year?: YearNode;
  sem?: SemesterNode;
  subject?: SubjectNode;
  chapter?: ChapterNode;
}

/** The nodes on the way to a year, semester, subject or chapter; an unknown id gives an empty record. */
export function cheminDansLArbre(arbre: Tree | null | undefined, id: string | null | undefined): CheminArbre {
  if (!arbre || !id) return {};
  for (const year of arbre.years) {
    if (year.id === id) return { year };
    for (const sem of year.semesters) {
      if (sem.id === id) return { year, sem };
      for (const subject of sem.subjects) {
        if (subject.id === id) return { year, sem, subject };
        for (const chapter of subject.chapters) if (chapter.id === id) return { year, sem, subject, chapter };
      }
    }
  }
  return {};
}

export interface ElementFil {
  libelle: string;
  /** None for the last item of a breadcrumb of more than one. */
  vers?: string;
  actuel?: boolean;
}

/** "Cours", then the year, semester, subject and chapter as far as the path goes. */
export function filDAriane(chemin: CheminArbre): ElementFil[] {
  const fil: ElementFil[] = [{ libelle: traduire("Cours"), vers: "/library" }];
  if (chemin.year) fil.push({ libelle: chemin.year.label, vers: `/library/annee/${chemin.year.id}` });
  if (chemin.sem) fil.push({ libelle: chemin.sem.label, vers: `/library/semestre/${chemin.sem.id}` });
  if (chemin.subject) fil.push({ libelle: chemin.subject.name, vers: `/library/matiere/${chemin.subject.id}` });
  if (chemin.chapter) fil.push({ libelle: chemin.chapter.name, vers: `/library/groupe/${chemin.chapter.id}` });
  if (fil.length > 1) fil[fil.length - 1] = { libelle: fil[fil.length - 1].libelle, actuel: true };
  return fil;
}

/** A copy of the tree without the node of that id, at whatever level it stands. */
export function sansLeNoeud(arbre: Tree | undefined, id: string): Tree | undefined {
  if (!arbre) return arbre;
  return {
    years: arbre.years
      .filter((y) => y.id !== id)
      .map((y) => ({
        ...y,
        semesters: y.semesters
          .filter((s) => s.id !== id)
          .map((s) => ({
            ...s,
            subjects: s.subjects
              .filter((m) => m.id !== id)
              .map((m) => ({ ...m, chapters: m.chapters.filter((c) => c.id !== id) })),
          })),
      })),
  };
}

// ---- recent documents ----

export const CLE_RECENTS = "verolune.cours.recents";
export const EVENEMENT_RECENTS = "verolune:recents";
export const RECENTS_MAX = 4;

export interface Recent {
  doc: string;
  groupe: string;
}

export function lireRecents(): Recent[] {
  try {
    const v: unknown = JSON.parse(lireStockage(CLE_RECENTS) ?? "[]");
    if (!Array.isArray(v)) return [];
    return v
      .filter((e): e is Recent => !!e && typeof e === "object" && typeof e.doc === "string" && typeof e.groupe === "string")
      .map((e) => ({ doc: e.doc, groupe: e.groupe }));
  } catch {
    return [];
  }
}

export function ajouterRecent(doc: string, groupe: string): void {
  const liste = [{ doc, groupe }, ...lireRecents().filter((e) => e.doc !== doc)].slice(0, RECENTS_MAX);
  ecrireStockage(CLE_RECENTS, JSON.stringify(liste));
  if (typeof window !== "undefined") window.dispatchEvent(new Event(EVENEMENT_RECENTS));
}

// ---- creating and deleting nodes ----

type Confirmer = (d: DemandeConfirmation) => Promise<boolean>;

const QUOI: Readonly<Record<TableArbo, string>> = {
  academic_years: "la même année",
  semesters: "le même semestre",
  subjects: "la même matière",
  chapters: "le même groupe",
};

/**
 * The name check before a node is created: true when it is to be created.
 * An equal sibling is always kept instead (the user is told); a probable
 * one is offered, and anything but "yes, it is that one" creates.
 */
export async function confirmerNouveauNom(
  table: TableArbo,
  parentId: string | null,
  nom: string,
  confirmer: Confirmer,
): Promise<boolean> {
  const eq = equivalentExistant(table, parentId, nom, localDB);
  if (!eq) return true;
  const existant = libelleDe(table, eq.row);
  const quoi = traduire(QUOI[table]);
  if (eq.niveau === "egal") {
    await confirmer({
      title: traduire("« {existant} » existe déjà", { existant }),
      message: traduire(
        "« {libelle} » et « {existant} » désignent {quoi}. Verolune garde « {existant} » plutôt que d'en créer un second : tes appareils parleront ainsi toujours de la même chose.",
        { libelle: nom, existant, quoi },
      ),
      okLabel: traduire("Compris"),
      cancelLabel: traduire("Fermer"),
    });
    return false;
  }
  const oui = await confirmer({
    title: traduire("Tu as déjà « {existant} »", { existant }),
    message: traduire(
      "Est-ce {quoi} que « {libelle} » ? Si oui, rien n'est créé et tu retrouves « {existant} ». Sinon, « {libelle} » est créé à côté.",
      { libelle: nom, existant, quoi },
    ),
    okLabel: traduire("Oui, c'est « {existant} »", { existant }),
    cancelLabel: traduire("Non, créer « {libelle} »", { libelle: nom }),
  });
  return !oui;
}

export type GenreNoeud = "l'année" | "le semestre" | "la matière" | "le groupe";

const TITRES_SUPPRESSION: Readonly<Record<string, string>> = {
  "l'année": "Supprimer l'année « {nom} » ?",
  "le semestre": "Supprimer le semestre « {nom} » ?",
  "la matière": "Supprimer la matière « {nom} » ?",
  "le groupe": "Supprimer le groupe « {nom} » ?",
};

export interface Suppression {
  id: string;
  kind: GenreNoeud | string;
  label: string;
  del: () => Promise<unknown>;
}

/**
 * Asks, then deletes a node: it leaves the shown tree at once, and the tree
 * is read again when the deletion ends, so a failed one brings it back.
 * Answers whether the deletion ran and succeeded.
 */
export async function confirmerSuppression(s: Suppression, confirmer: Confirmer): Promise<boolean> {
  const oui = await confirmer({
    title: traduire(TITRES_SUPPRESSION[s.kind] ?? "Supprimer « {nom} » ?", { nom: s.label }),
    // The deletion keeps documents and decks: say so rather than promise their loss.
    message: traduire("Ses documents et ses paquets ne sont pas supprimés : ils restent, détachés du cours."),
    okLabel: traduire("Supprimer définitivement"),
    danger: true,
  });
  if (!oui) return false;
  await modifierCache<Tree>(CLE_ARBRE, (t) => sansLeNoeud(t, s.id), false);
  try {
    await s.del();
    return true;
  } catch {
    return false;
  } finally {
    await modifierCache(CLE_ARBRE, (t: unknown) => t, true);
  }
}

// ---- subject card states ----

export interface EtatMatiere {
  polys: number;
  total: number;
  neuves: number;
  apprentissage: number;
  jeunes: number;
  mures: number;
  aRevoir: number;
}

export const etatVide = (): EtatMatiere => ({ polys: 0, total: 0, neuves: 0, apprentissage: 0, jeunes: 0, mures: 0, aRevoir: 0 });

const id = (v: unknown): string | null => (v === null || v === undefined || v === "" ? null : String(v));

/** The end of the local day of that time. */
export function finDuJour(maintenant: number): number {
  const d = new Date(maintenant);
  d.setHours(23, 59, 59, 999);
  return d.getTime();
}

/** Per subject id: its documents and its cards by maturity, over the live rows of the store. */
export function etatsDesMatieres(maintenant: number = Date.now()): Map<string, EtatMatiere> {
  const vivants = (t: string): Row[] => localDB.getAllSync(t).filter(estVivant);
  const etats = new Map<string, EtatMatiere>();
  const etat = (m: string) => {
    let e = etats.get(m);
    if (!e) etats.set(m, (e = etatVide()));
    return e;
  };
  const matiereDuChapitre = new Map<string, string>();
  for (const c of vivants("chapters")) {
    const m = id(c.subject_id);
    if (m) matiereDuChapitre.set(String(c.id), m);
  }
  const deLaLigne = (r: Row): string | null => {
    const c = id(r.chapter_id);
    return id(r.subject_id) ?? (c ? (matiereDuChapitre.get(c) ?? null) : null);
  };
  for (const d of vivants("documents")) {
    const m = deLaLigne(d);
    if (m) etat(m).polys++;
  }
  const matiereDuDeck = new Map<string, string>();
  for (const d of vivants("decks")) {
    const m = deLaLigne(d);
    if (m) matiereDuDeck.set(String(d.id), m);
  }
  const matiereDeLaNote = new Map<string, string>();
  for (const n of vivants("notes")) {
    const m = matiereDuDeck.get(String(n.deck_id));
    if (m) matiereDeLaNote.set(String(n.id), m);
  }
  const fin = finDuJour(maintenant);
  for (const c of vivants("cards")) {
    if (c.suspended === true) continue;
    const m = matiereDeLaNote.get(String(c.note_id));
    if (!m) continue;
    const e = etat(m);
    e.total++;
    if (c.state === "new") {
      e.neuves++;
      continue;
    }
    if (c.state === "learning" || c.state === "relearning") e.apprentissage++;
    else if (Number(c.scheduled_days) >= JOURS_MATURITE) e.mures++;
    else e.jeunes++;
    if (echeanceDe(c) <= fin) e.aRevoir++;
  }
  return etats;
}

/** The status line of a subject card. */
export function ligneDEtat(e: EtatMatiere): string {
  if (e.total > 0) {
    if (e.aRevoir > 0) return traduire("{n} à revoir aujourd'hui", { n: e.aRevoir });
    if (e.neuves === e.total)
      return pluriel(e.total, "{n} nouvelle carte", "{n} nouvelles cartes");
    return traduire("À jour");
  }
  return e.polys > 0 ? traduire("Pas encore de cartes") : traduire("Pas encore commencée");
}

// ---- preferences of the subjects page ----

export const CLE_VUE_MATIERES = "verolune.vueMatieres";
export type VueMatieres = "blocs" | "lignes";
export const lireVueMatieres = (): VueMatieres => (lireStockage(CLE_VUE_MATIERES) === "lignes" ? "lignes" : "blocs");
export const ecrireVueMatieres = (v: VueMatieres): void => void ecrireStockage(CLE_VUE_MATIERES, v);

/** The list with the item at `de` moved to the place of the item at `vers`, the others shifted. */
export function deplacer<T>(liste: readonly T[], de: number, vers: number): T[] {
  const l = [...liste];
  if (de < 0 || de >= l.length || vers < 0 || vers >= l.length || de === vers) return l;
  const [x] = l.splice(de, 1);
  l.splice(vers, 0, x);
  return l;
}
