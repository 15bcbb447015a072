// The settings dialog's tabs, and the small rules its panels show paths and
// links by.
import { FolderOpen, Keyboard, Layers, Settings, Users, type LucideIcon } from "lucide-react";
import { traduire } from "../lib/i18n";
import type { ModuleId } from "./usage";

export type OngletReglages = "general" | "etude" | "dossier" | "raccourcis" | "communaute";

interface Onglet {
  id: OngletReglages;
  nom: string;
  icone: LucideIcon;
  flashcards: boolean;
}

export const ONGLETS: readonly Onglet[] = [
  { id: "general", nom: traduire("Général"), icone: Settings, flashcards: false },
  { id: "etude", nom: traduire("Étude"), icone: Layers, flashcards: true },
  { id: "dossier", nom: traduire("Dossier"), icone: FolderOpen, flashcards: false },
  { id: "raccourcis", nom: traduire("Raccourcis"), icone: Keyboard, flashcards: true },
  { id: "communaute", nom: traduire("Communauté"), icone: Users, flashcards: false },
];

/** The tabs listed with these modules on, in order. */
export function ongletsListes(actifs: readonly ModuleId[]): OngletReglages[] {
  const cartes = actifs.includes("flashcards");
  return ONGLETS.filter((o) => !o.flashcards || cartes).map((o) => o.id);
}

/** Only a web address may be handed to the system's browser. */
export function lienWeb(lien: string): boolean {
  try {
    const u = new URL(lien);
    return u.protocol === "https:" || u.protocol === "http:";
  } catch {
    return false;
  }
}

/** The vault path as shown: a home folder ("/Users/name", "/home/name") reads "~". */
export function cheminAffiche(chemin: string): string {
  return chemin.replace(/^\/(?:Users|home)\/[^/\\]+(?=$|\/)/, "~");
}

/** The vault folder's own name: the path's last component. */
export function nomDuDossier(chemin: string | null): string {
  if (!chemin) return "Verolune";
  const parts = chemin.split(/[/\\]/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? chemin;
}
