// The transfers the import/export dialog runs besides the deck import and the
// share archive: progression files both ways and the Anki export, each
// loaded with its first use.
import type { FichierAImporter } from "../library/fichiers";
import type { ProgressionReport } from "../sync/progression";
import type { ExportAnki } from "./anki/paquet";

export interface Ecartee {
  raison: string;
  nombre: number;
}

/** Answer of a progression export. */
export interface ProgressionExport {
  fichier: { name: string };
  decks: number;
  cartes: number;
  revisions: number;
  medias: number;
  manquantes: number | string[];
  suivisJ: number;
  chemin?: string;
}

export type { ProgressionReport };

/** Answer of a progression import, with its two follow-up actions. */
export interface ProgressionImportResult {
  bilan: ProgressionReport;
  medias: number;
  restaurer?: () => Promise<ProgressionImportResult | null | undefined>;
  supprimerCommeLaBas?: () => Promise<ProgressionImportResult | null | undefined>;
}

/** Answer of an Anki export. */
export type { ExportAnki } from "./anki/paquet";

type Progression = (fait: number, total: number) => void;

export interface Transferts {
  exportProgression: (deckId?: string) => Promise<ProgressionExport>;
  importerProgression: (f: FichierAImporter, progression?: Progression) => Promise<ProgressionImportResult>;
  exporterApkg: (deckId?: string) => Promise<ExportAnki>;
}

export const transferts: Transferts = {
  exportProgression: async (deckId) => (await import("../sync/progressionApp")).exportProgression(deckId),
  importerProgression: async (f) => (await import("../sync/progressionApp")).importerProgressionFichier(f),
  // SQLite for the web and its wasm file load with the first export.
  exporterApkg: async (deckId) => (await import("./anki/paquet")).exporterApkg(deckId),
};
