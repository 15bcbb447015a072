// Subject colours. A subject without a colour of its own takes the palette
// colour of its place within its semester, so that neighbours differ and a
// subject keeps its colour when others are added after it.
import type { Tree } from "../localdb/lecture";

export const PALETTE_MATIERES: readonly string[] = [
  "#3f51b5", "#8e24aa", "#039be5", "#e67c73", "#f4511e", "#0b8043", "#d50000", "#7986cb",
];

export function couleurMatiere(couleur: string | null | undefined, index: number): string {
  if (couleur) return couleur;
  const n = PALETTE_MATIERES.length;
  const i = Number.isFinite(index) ? ((Math.trunc(index) % n) + n) % n : 0;
  return PALETTE_MATIERES[i];
}

type Arbre = Tree | null | undefined;

function* matieresDe(tree: Arbre) {
  for (const annee of tree?.years ?? []) {
    for (const semestre of annee.semesters ?? []) {
      const subjects = semestre.subjects ?? [];
      for (let i = 0; i < subjects.length; i++) yield { annee, semestre, matiere: subjects[i], index: i };
    }
  }
}

export function couleursDesMatieres(tree: Arbre): Map<string, string> {
  const m = new Map<string, string>();
  for (const { matiere, index } of matieresDe(tree)) m.set(matiere.id, couleurMatiere(matiere.color, index));
  return m;
}

export function couleursDesChapitres(tree: Arbre): Map<string, string> {
  const m = new Map<string, string>();
  for (const { matiere, index } of matieresDe(tree)) {
    const couleur = couleurMatiere(matiere.color, index);
    for (const chapitre of matiere.chapters ?? []) m.set(chapitre.id, couleur);
  }
  return m;
}

export interface MatiereListee {
  id: string;
  name: string;
  group: string;
}

export function listeDesMatieres(tree: Arbre): MatiereListee[] {
  return [...matieresDe(tree)].map(({ annee, semestre, matiere }) => ({
    id: matiere.id,
    name: matiere.name,
    group: `${annee.label} · ${semestre.label}`,
  }));
}
