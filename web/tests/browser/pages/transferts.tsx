// Test page: the deck import/export dialog with a gesture receiver and
// stand-ins for the progression and Anki transfers, so that every report
// can be shown. window.gestes holds the gestures; window.liberer() lets a
// held transfer finish; window.suites counts the follow-up actions run.
import { createRoot } from "react-dom/client";
import "../../../src/styles/index.css";
import { DialogProvider } from "../../../src/shell/dialogues";
import { ImportExportDecks, type GestesDecks } from "../../../src/decks/ImportExportDecks";
import { appliquerLangue } from "../../../src/lib/i18n";
import { suivreThemeSysteme } from "../../../src/lib/theme";
import { transferts, type ProgressionImportResult, type ProgressionReport } from "../../../src/lib/decks/transferts";

suivreThemeSysteme();
appliquerLangue();

declare global {
  interface Window {
    gestes: GestesDecks;
    liberer: () => void;
    suites: string[];
  }
}
window.suites = [];
let attente: Promise<void> = Promise.resolve();
const tenir = () => {
  attente = new Promise((ok) => (window.liberer = ok));
};
tenir();

const bilan: ProgressionReport = {
  decksCrees: ["Néphro"],
  decksFusionnes: ["Cardio", "Pneumo"],
  notesAjoutees: 12,
  notesMisesAJour: 1,
  cartesAjoutees: 12,
  cartesAvancees: 3,
  revisionsAjoutees: 40,
  supprimesIci: { decks: [], notes: ["n1", "n2"] },
  supprimesLaBas: { decks: ["d9"], notes: [] },
  ecartees: [{ raison: "carte sans recto", nombre: 2 }],
  j: { suivisAjoutes: 1, passagesAjoutes: 4, introuvables: 1, supprimesIci: [], supprimesLaBas: [] },
};
const resultat = (): ProgressionImportResult => ({
  bilan,
  medias: 3,
  restaurer: async () => (window.suites.push("restaurer"), null),
  supprimerCommeLaBas: async () => (window.suites.push("supprimer"), null),
});

transferts.exportProgression = async () => {
  await attente;
  return { fichier: { name: "Progression.zip" }, decks: 3, cartes: 120, revisions: 1, medias: 4, manquantes: 2, suivisJ: 2, chemin: "/home/etudiant/Verolune/Exports/Progression.zip" };
};
transferts.exporterApkg = async () => ({
  fichier: { name: "Cardio.apkg", bytes: new Uint8Array() },
  notes: 1,
  cartes: 2,
  revisions: 5,
  medias: 0,
  manquantes: 1,
  ecartees: [{ raison: "occlusion sans image", nombre: 1 }],
  chemin: "/home/etudiant/Verolune/Exports/Cardio.apkg",
});
transferts.importerProgression = async () => resultat();

createRoot(document.getElementById("root")!).render(
  <DialogProvider>
    <div className="content">
      <ImportExportDecks surGestes={(g) => (window.gestes = g)} />
    </div>
  </DialogProvider>,
);
