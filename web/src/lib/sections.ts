// Grouping of list items into subject sections and chapter sub-sections,
// and the folding of names that list filters compare.
import { traduire } from "./i18n";

export const SECTION_SANS = "__sans__";
export const SECTION_TOUT = "__tous__";

export interface SousSection<T> {
  cle: string;
  nom: string;
  items: T[];
}

export interface Section<T> extends SousSection<T> {
  sous: SousSection<T>[];
}

export interface OptionsSections<T> {
  groupe: boolean;
  matieres?: readonly { id: string; name: string }[];
  matiereDe: (item: T) => string | null | undefined;
  chapitreDe?: (item: T) => string | null | undefined;
  chapitres?: ReadonlyMap<string, string>;
  nomSansChapitre?: string;
  nomSans?: string;
  nomPlat?: string;
  toutesLesSections?: boolean;
}

function sousSections<T>(items: T[], o: OptionsSections<T>, nomSansChapitre: string): SousSection<T>[] {
  const { chapitreDe, chapitres } = o;
  if (!chapitreDe) return [{ cle: SECTION_SANS, nom: nomSansChapitre, items }];
  const parChapitre = new Map<string, T[]>();
  const sans: T[] = [];
  for (const item of items) {
    const id = chapitreDe(item);
    if (id != null && chapitres?.has(id)) {
      let liste = parChapitre.get(id);
      if (!liste) parChapitre.set(id, (liste = []));
      liste.push(item);
    } else sans.push(item);
  }
  const sous: SousSection<T>[] = [];
  for (const [id, nom] of chapitres ?? []) {
    const liste = parChapitre.get(id);
    if (liste) sous.push({ cle: id, nom, items: liste });
  }
  if (sans.length > 0) sous.push({ cle: SECTION_SANS, nom: nomSansChapitre, items: sans });
  return sous;
}

export function grouperEnSections<T>(items: readonly T[], o: OptionsSections<T>): Section<T>[] {
  const nomSansChapitre = o.nomSansChapitre ?? traduire("Sans chapitre");
  const nomSans = o.nomSans ?? traduire("Sans matière");
  const nomPlat = o.nomPlat ?? traduire("Tout");
  const matieres = o.matieres ?? [];
  if (!o.groupe || matieres.length === 0) {
    const tous = [...items];
    return [{ cle: SECTION_TOUT, nom: nomPlat, items: tous, sous: [{ cle: SECTION_SANS, nom: nomSansChapitre, items: tous }] }];
  }
  const parMatiere = new Map<string, T[]>(matieres.map((m) => [m.id, []]));
  const sans: T[] = [];
  for (const item of items) {
    const id = o.matiereDe(item);
    const liste = id != null ? parMatiere.get(id) : undefined;
    if (liste) liste.push(item);
    else sans.push(item);
  }
  const sections: Section<T>[] = [];
  for (const m of matieres) {
    const liste = parMatiere.get(m.id)!;
    // A subject listed twice gets one section, at its first place.
    if (liste.length === 0 && !o.toutesLesSections) continue;
    if (sections.some((s) => s.cle === m.id)) continue;
    sections.push({ cle: m.id, nom: m.name, items: liste, sous: sousSections(liste, o, nomSansChapitre) });
  }
  if (sans.length > 0 || o.toutesLesSections) {
    sections.push({ cle: SECTION_SANS, nom: nomSans, items: sans, sous: sousSections(sans, o, nomSansChapitre) });
  }
  return sections;
}

/** Canonical decomposition, accents dropped, lower case: "Écho" and "echo" compare equal. */
export function normaliserFiltre(texte: string): string {
  return texte.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
}
