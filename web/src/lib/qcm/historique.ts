// The history of papers: one group per series (and one per subject for the
// draws), each group's papers from oldest to newest, the gap in whole UTC
// days between two papers, and the progression from one paper to the next.
import { traduire } from "../i18n";
import { libelleIntervalle } from "../study/rythme";
import { pourcentage, tauxDeReussite, type Tentative } from "./copies";

const MS_PAR_JOUR = 86_400_000;

export interface GroupeHistorique {
  cle: string;
  titre: string;
  subjectId: string | null;
  /** Oldest first; the newest is the last. */
  copies: Tentative[];
  meilleure: number;
  /** Newest rate minus the previous one; 0 with a single paper. */
  ecart: number;
}

export const cleDeGroupe = (t: Tentative): string => (t.serieId ? t.serieId : `tirage:${t.subjectId ?? ""}`);

const ms = (iso: string): number => {
  const n = Date.parse(iso);
  return Number.isFinite(n) ? n : 0;
};

/** Whole UTC days between the starts of two papers. */
export function ecartJours(avant: string, apres: string): number {
  return Math.floor(ms(apres) / MS_PAR_JOUR) - Math.floor(ms(avant) / MS_PAR_JOUR);
}

export function libelleEcart(jours: number): string {
  return jours === 0 ? traduire("même jour") : libelleIntervalle(jours);
}

export function groupesHistorique(
  copies: readonly Tentative[],
  titresSeries: ReadonlyMap<string, string>,
  nomsMatieres: ReadonlyMap<string, string>,
): GroupeHistorique[] {
  const parCle = new Map<string, Tentative[]>();
  for (const t of copies) {
    const cle = cleDeGroupe(t);
    const liste = parCle.get(cle) ?? [];
    liste.push(t);
    parCle.set(cle, liste);
  }
  const groupes: GroupeHistorique[] = [];
  for (const [cle, liste] of parCle) {
    const triees = [...liste].sort((a, b) => (a.debutLe < b.debutLe ? -1 : a.debutLe > b.debutLe ? 1 : 0));
    const derniere = triees[triees.length - 1];
    let titre = derniere.serieId ? titresSeries.get(derniere.serieId) : undefined;
    if (!titre && cle.startsWith("tirage:")) {
      const matiere = derniere.subjectId ? nomsMatieres.get(derniere.subjectId) : undefined;
      titre = matiere ? traduire("Tirages — {matiere}", { matiere }) : traduire("Tirages");
    }
    const taux = triees.map(tauxDeReussite);
    groupes.push({
      cle,
      titre: titre || derniere.titre,
      subjectId: derniere.subjectId,
      copies: triees,
      meilleure: Math.max(...taux),
      ecart: taux.length < 2 ? 0 : taux[taux.length - 1] - taux[taux.length - 2],
    });
  }
  const debutDerniere = (g: GroupeHistorique) => g.copies[g.copies.length - 1].debutLe;
  return groupes.sort((a, b) => (debutDerniere(a) < debutDerniere(b) ? 1 : debutDerniere(a) > debutDerniere(b) ? -1 : 0));
}

/** The tone of a rate, as weak spots are toned. */
export const tonDuTaux = (pct: number): "bon" | "moyen" | "faible" => (pct >= 70 ? "bon" : pct >= 50 ? "moyen" : "faible");

export const tauxDuPoint = (p: { justes: number; posees: number }): number => pourcentage(p.justes, Math.max(1, p.posees));

/** "—" under a second or unknown, "< 1 min" under a minute, else whole minutes. */
export function dureeCopie(dureeMs: number | null): string {
  if (dureeMs === null || dureeMs < 1000) return "—";
  if (dureeMs < 60_000) return traduire("< 1 min");
  return traduire("{n} min", { n: Math.round(dureeMs / 60_000) });
}
