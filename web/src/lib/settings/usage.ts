// The five usage modules the user switches on and off, and their studies
// (a study path and a step in it). Both are read from local storage once,
// when the front end loads, and kept in memory per window; a change is
// stored at once but reaches the other windows only when they reload.
import { traduire } from "../i18n";
import { ecrireStockage, lireStockage } from "../stockage";

export type ModuleId = "cours" | "flashcards" | "qcm" | "planning" | "j";

export interface ModuleUsage {
  id: ModuleId;
  label: string;
  phrase: string;
}

export const MODULES: readonly ModuleUsage[] = [
  { id: "cours", label: traduire("Cours"), phrase: traduire("Ranger et annoter ses polys") },
  { id: "flashcards", label: traduire("Flashcards"), phrase: traduire("Retenir par la répétition espacée") },
  { id: "qcm", label: traduire("QCM"), phrase: traduire("S'entraîner sur des séries de questions") },
  { id: "planning", label: traduire("Planning"), phrase: traduire("Examens, agenda et révisions à venir") },
  { id: "j", label: traduire("Méthode des J"), phrase: traduire("Revoir chaque cours à J1, J3, J7… sur une page à part") },
];

const IDS: readonly ModuleId[] = MODULES.map((m) => m.id);

export interface PresetUsage {
  id: string;
  label: string;
  modules: readonly ModuleId[];
}

export const PRESETS_USAGE: readonly PresetUsage[] = [
  { id: "tout", label: traduire("Tout"), modules: IDS },
  { id: "flashcards", label: traduire("Flashcards uniquement"), modules: ["flashcards"] },
  { id: "qcm", label: traduire("QCM uniquement"), modules: ["qcm"] },
  { id: "cours-flashcards", label: traduire("Cours et flashcards"), modules: ["cours", "flashcards"] },
];

export interface Etape {
  id: string;
  label: string;
}
export interface Filiere {
  id: string;
  label: string;
  etapes: readonly Etape[];
}

const ETAPES_SUPERIEUR = (): Etape[] => [
  { id: "licence", label: traduire("Licence") },
  { id: "master", label: traduire("Master") },
  { id: "prepa", label: traduire("Prépa ou concours") },
  { id: "doctorat", label: traduire("Doctorat") },
];

export const FILIERES: readonly Filiere[] = [
  {
    id: "medecine",
    label: traduire("Médecine"),
    etapes: [
      { id: "pass", label: traduire("PASS ou LAS") },
      { id: "dfgsm", label: traduire("2e et 3e année") },
      { id: "externat", label: traduire("Externat (EDN)") },
      { id: "internat", label: traduire("Internat") },
    ],
  },
  {
    id: "sante",
    label: traduire("Autre filière de santé"),
    etapes: [
      { id: "pass", label: traduire("PASS ou LAS") },
      { id: "cursus", label: traduire("Après la 1re année") },
    ],
  },
  { id: "droit", label: traduire("Droit"), etapes: ETAPES_SUPERIEUR() },
  { id: "sciences", label: traduire("Sciences, ingénierie"), etapes: ETAPES_SUPERIEUR() },
  { id: "lettres", label: traduire("Lettres, langues, sciences humaines"), etapes: ETAPES_SUPERIEUR() },
  {
    id: "lycee",
    label: traduire("Lycée"),
    etapes: [
      { id: "seconde", label: traduire("Seconde") },
      { id: "premiere", label: traduire("Première") },
      { id: "terminale", label: traduire("Terminale") },
    ],
  },
  { id: "autre", label: traduire("Autre"), etapes: [] },
];

export interface Parcours {
  filiere: string | null;
  etape: string | null;
}

export const CLE_USAGE = "verolune.usage";
export const CLE_USAGE_J = "verolune.usage.j";
export const CLE_PARCOURS = "verolune.parcours";

const estModule = (v: unknown): v is ModuleId => typeof v === "string" && (IDS as readonly string[]).includes(v);

/** Known ids, once each, in the catalogue's order. */
function ordonner(ids: readonly unknown[]): ModuleId[] {
  return IDS.filter((id) => ids.includes(id));
}

/**
 * The stored modules, or null when no usable choice is stored. Runs the
 * one-time migration that gave the J-method its own switch: a device that
 * had the planning on gets the J-method too.
 */
export function lireUsage(): ModuleId[] | null {
  try {
    const brut = lireStockage(CLE_USAGE);
    if (brut === null || brut === "") return null;
    const lu: unknown = JSON.parse(brut);
    if (!Array.isArray(lu)) return null;
    const liste = lu.filter(estModule);
    if (lireStockage(CLE_USAGE_J) === null) {
      if (liste.includes("planning") && !liste.includes("j")) liste.push("j");
      ecrireStockage(CLE_USAGE, JSON.stringify(liste));
      ecrireStockage(CLE_USAGE_J, "1");
    }
    return liste.length > 0 ? liste : null;
  } catch {
    return null;
  }
}

export function usageChoisi(): boolean {
  return lireUsage() !== null;
}

let actifs: readonly ModuleId[] = lireUsage() ?? IDS;
const observateursModules = new Set<() => void>();

/** The enabled modules of this window, never empty. */
export function modulesActifs(): readonly ModuleId[] {
  return actifs;
}

/** Stores the choice in catalogue order; an empty choice means every module. */
export function choisirModules(ids: readonly string[]): void {
  const liste = ordonner(ids);
  actifs = liste.length > 0 ? liste : IDS;
  ecrireStockage(CLE_USAGE, JSON.stringify(actifs));
  ecrireStockage(CLE_USAGE_J, "1");
  for (const fn of [...observateursModules]) fn();
}

/** Calls back at each change of the enabled modules; answers the unsubscription. */
export function suivreModules(fn: () => void): () => void {
  observateursModules.add(fn);
  return () => observateursModules.delete(fn);
}

/** Whether any of the ids is in the list. */
export function aUnModule(liste: readonly string[], ids: ModuleId | readonly ModuleId[]): boolean {
  const voulus: readonly ModuleId[] = typeof ids === "string" ? [ids] : ids;
  return voulus.some((id) => liste.includes(id));
}

// ---- studies ----

const AUCUN: Parcours = { filiere: null, etape: null };

/** A known filiere with one of its own steps, or no studies. */
function valider(p: { filiere?: unknown; etape?: unknown } | null | undefined): Parcours {
  const filiere = FILIERES.find((f) => f.id === p?.filiere);
  if (!filiere) return AUCUN;
  const etape = filiere.etapes.some((e) => e.id === p?.etape) ? (p!.etape as string) : null;
  return { filiere: filiere.id, etape };
}

function lireParcours(): Parcours {
  try {
    const brut = lireStockage(CLE_PARCOURS);
    return brut === null ? AUCUN : valider(JSON.parse(brut));
  } catch {
    return AUCUN;
  }
}

let etudes: Parcours = lireParcours();
const observateursParcours = new Set<() => void>();

export function parcours(): Parcours {
  return etudes;
}

export function choisirParcours(p: Parcours): void {
  etudes = valider(p);
  ecrireStockage(CLE_PARCOURS, JSON.stringify(etudes));
  for (const fn of [...observateursParcours]) fn();
}

/** Calls back at each change of the studies; answers the unsubscription. */
export function suivreParcours(fn: () => void): () => void {
  observateursParcours.add(fn);
  return () => observateursParcours.delete(fn);
}

/** Whether a filiere turns the J-method on (true), off (false) or leaves it (null). */
export function moduleJPourFiliere(filiere: string | null): boolean | null {
  if (filiere === "medecine" || filiere === "sante" || filiere === "droit") return true;
  if (filiere === "lettres") return false;
  return null;
}

export function estExternat(p: Parcours): boolean {
  return p.filiere === "medecine" && p.etape === "externat";
}

export function libelleAjoutJ(): string {
  return estExternat(etudes) ? traduire("Ajouter des items") : traduire("Suivre un cours");
}
