// The rules of the QCM page that do not need a screen: which tab an address
// opens, which series a side-list entry holds, the title filter, where a
// dropped tile goes, the positions a reorder rewrites, and the states of the
// exchange dialog.
import { normaliserFiltre, SECTION_SANS, SECTION_TOUT } from "../sections";
import { tauxDeReussite, type Tentative } from "./copies";
import type { ExportEpreuve, ImportEpreuve } from "./echange";
import type { Serie } from "./series";

export const SEUIL_A_REFAIRE = 50;
export const CLE_REPLIS_QCM = "tressin.qcm.replis";
export const SEUIL_BARRE_FILTRE = 3;

export type OngletQcm = "passer" | "edition" | "historique";

export function ongletDeParametre(v: string | null): OngletQcm {
  return v === "historique" || v === "edition" ? v : "passer";
}

export interface EtatSerie {
  copies: number;
  /** Rate of the newest paper, none without paper. */
  dernierTaux: number | null;
}

/** Per series, its number of papers and the rate of its newest one. */
export function etatsDesSeries(copies: readonly Tentative[]): Map<string, EtatSerie> {
  const m = new Map<string, EtatSerie & { debut: string }>();
  for (const t of copies) {
    if (!t.serieId) continue;
    const e = m.get(t.serieId);
    if (!e) m.set(t.serieId, { copies: 1, dernierTaux: tauxDeReussite(t), debut: t.debutLe });
    else {
      e.copies++;
      if (t.debutLe > e.debut) {
        e.debut = t.debutLe;
        e.dernierTaux = tauxDeReussite(t);
      }
    }
  }
  return new Map([...m].map(([id, { copies: n, dernierTaux }]) => [id, { copies: n, dernierTaux }]));
}

export const estARefaire = (e: EtatSerie | undefined): boolean =>
  !!e && e.copies > 0 && e.dernierTaux !== null && e.dernierTaux < SEUIL_A_REFAIRE;

export type ListeLaterale =
  | { genre: "toutes" }
  | { genre: "jamais" }
  | { genre: "refaire" }
  | { genre: "matiere"; id: string }
  | { genre: "sans" };

export const LISTE_TOUTES: ListeLaterale = { genre: "toutes" };

export const memeListe = (a: ListeLaterale, b: ListeLaterale): boolean =>
  a.genre === b.genre && (a.genre !== "matiere" || a.id === (b as { id: string }).id);

export function dansLaListe(
  s: Pick<Serie, "id" | "subjectId">,
  liste: ListeLaterale,
  etats: ReadonlyMap<string, EtatSerie>,
  matieres: ReadonlySet<string>,
): boolean {
  switch (liste.genre) {
    case "toutes":
      return true;
    case "jamais":
      return (etats.get(s.id)?.copies ?? 0) === 0;
    case "refaire":
      return estARefaire(etats.get(s.id));
    case "matiere":
      return s.subjectId === liste.id;
    case "sans":
      return s.subjectId === null || !matieres.has(s.subjectId);
  }
}

export interface EntreesLaterales {
  toutes: number;
  jamais: number;
  refaire: number;
  /** Subjects of the tree holding series, in tree order, with their count. */
  matieres: { id: string; nom: string; n: number }[];
  sans: number;
}

export function entreesLaterales(
  series: readonly Serie[],
  etats: ReadonlyMap<string, EtatSerie>,
  matieres: readonly { id: string; name: string }[],
): EntreesLaterales {
  const connues = new Set(matieres.map((m) => m.id));
  const compte = (l: ListeLaterale) => series.filter((s) => dansLaListe(s, l, etats, connues)).length;
  const vues = new Set<string>();
  const parMatiere: EntreesLaterales["matieres"] = [];
  for (const m of matieres) {
    if (vues.has(m.id)) continue;
    vues.add(m.id);
    const n = compte({ genre: "matiere", id: m.id });
    if (n > 0) parMatiere.push({ id: m.id, nom: m.name, n });
  }
  return {
    toutes: series.length,
    jamais: compte({ genre: "jamais" }),
    refaire: compte({ genre: "refaire" }),
    matieres: parMatiere,
    sans: compte({ genre: "sans" }),
  };
}

export function filtrerParTitre<T extends { titre: string }>(series: readonly T[], texte: string): T[] {
  const plie = normaliserFiltre(texte);
  return plie === "" ? [...series] : series.filter((s) => normaliserFiltre(s.titre).includes(plie));
}

// ---- drag and drop ----

/** Where a tile lies: its section and sub-section keys. */
export interface Place {
  section: string;
  sous: string;
}

export type IssueDepot =
  | { genre: "rien" }
  | { genre: "ranger"; subjectId: string | null; chapterId: string | null }
  | { genre: "reordonner" };

/** What a drop does: refile into another sub-section, reorder within its own, or nothing. */
export function issueDuDepot(depart: Place, arrivee: Place | null, surUneAutreTuile: boolean): IssueDepot {
  if (!arrivee) return { genre: "rien" };
  const meme = depart.section === arrivee.section && depart.sous === arrivee.sous;
  if (!meme) {
    if (arrivee.section === SECTION_TOUT) return { genre: "rien" };
    return {
      genre: "ranger",
      subjectId: arrivee.section === SECTION_SANS ? null : arrivee.section,
      chapterId: arrivee.sous === SECTION_SANS ? null : arrivee.sous,
    };
  }
  return surUneAutreTuile ? { genre: "reordonner" } : { genre: "rien" };
}

/**
 * The positions to write when a tile of a sub-section takes the place of
 * another: the new order of that sub-section is laid onto the slots its
 * series hold in the whole list, and every series whose position is not its
 * index in the resulting list gets that index.
 */
export function positionsApresReordre(
  toutes: readonly Pick<Serie, "id" | "position">[],
  sousSection: readonly string[],
  glissee: string,
  cible: string,
): { id: string; position: number }[] {
  const de = sousSection.indexOf(glissee);
  const vers = sousSection.indexOf(cible);
  if (de < 0 || vers < 0 || de === vers) return [];
  const ordre = [...sousSection];
  ordre.splice(vers, 0, ...ordre.splice(de, 1));
  const membres = new Set(sousSection);
  const places = toutes.map((s, i) => (membres.has(s.id) ? i : -1)).filter((i) => i >= 0);
  const liste = toutes.map((s) => s.id);
  places.forEach((place, k) => {
    liste[place] = ordre[k];
  });
  const positions = new Map(toutes.map((s) => [s.id, s.position]));
  return liste.flatMap((id, i) => (positions.get(id) === i ? [] : [{ id, position: i }]));
}

// ---- the exchange dialog ----

export type EtatEchange =
  | { etat: "repos" }
  | { etat: "lecture"; nom: string }
  | { etat: "recue"; resultat: ImportEpreuve }
  | { etat: "envoyee"; resultat: ExportEpreuve }
  | { etat: "erreur"; message: string };

export type ActionEchange =
  | { type: "lire"; nom: string }
  | { type: "recue"; resultat: ImportEpreuve }
  | { type: "envoyee"; resultat: ExportEpreuve }
  | { type: "echec"; message: string }
  | { type: "fermer" };

export const ECHANGE_REPOS: EtatEchange = { etat: "repos" };

export function echangeReducer(e: EtatEchange, a: ActionEchange): EtatEchange {
  switch (a.type) {
    case "lire":
      return e.etat === "lecture" ? e : { etat: "lecture", nom: a.nom };
    case "recue":
      return { etat: "recue", resultat: a.resultat };
    case "envoyee":
      return e.etat === "lecture" ? e : { etat: "envoyee", resultat: a.resultat };
    case "echec":
      return { etat: "erreur", message: a.message };
    case "fermer":
      // A file being read cannot be left half done: the dialog stays.
      return e.etat === "lecture" ? e : ECHANGE_REPOS;
  }
}
