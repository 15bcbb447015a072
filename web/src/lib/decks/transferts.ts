// The transfers the import/export dialog runs besides the deck import and the
// share archive: progression files both ways and the Anki export. Their own
// parts of the application put their operations here; until then each
// answers that it is not available, and the dialog shows that as an error.
import type { FichierAImporter } from "../library/fichiers";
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

export interface ProgressionReport {
  decksCrees: string[];
  decksFusionnes: string[];
  notesAjoutees: number;
  notesMisesAJour: number;
  cartesAjoutees: number;
  cartesAvancees: number;
  revisionsAjoutees: number;
  supprimesIci: { decks: string[]; notes: string[] };
  supprimesLaBas: { decks: string[]; notes: string[] };
  ecartees: Ecartee[];
  j?: { suivisAjoutes: number; passagesAjoutes: number; introuvables: number; supprimesIci: string[]; supprimesLaBas: string[] };
}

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

const indisponible = (quoi: string) => async (): Promise<never> => {
  throw new Error(`${quoi} indisponible dans cette version`);
};

export const transferts: Transferts = {
  exportProgression: indisponible("export de progression"),
  importerProgression: indisponible("import de progression"),
  // SQLite for the web and its wasm file load with the first export.
  exporterApkg: async (deckId) => (await import("./anki/paquet")).exporterApkg(deckId),
};
