// English texts of the study settings, folder, storage and iCloud settings, device linking, first-run screens.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const reglages: Entrees = {
  // Vault setup
  "Où ranger tes cours ?": "Where should your courses live?",
  "Verolune garde tout sur ton disque : la base de révision, tes polys et tes decks. Tu peux réviser, créer des cartes et lire tes documents sans connexion.":
    "Verolune keeps everything on your disk: the review database, your handouts and your decks. You can review, make cards and read your documents offline.",
  "Choisir le dossier": "Choose the folder",
  "Préparation…": "Preparing…",
  "dossier inutilisable": "unusable folder",
  "Le dossier contiendra {db}, {cours} et {decks}. Tu pourras le sauvegarder ou le déplacer comme n'importe quel dossier.":
    "The folder will hold {db}, {cours} and {decks}. You can back it up or move it like any other folder.",
  "Tu utilisais {ancien} ? Choisis ton dossier {dossier} existant : tout y est repris tel quel, rien n'est effacé ni renommé.":
    "Used {ancien} before? Choose your existing {dossier} folder: everything in it is taken over as is, nothing is deleted or renamed.",
};

export default reglages;
