// English texts of the shared modules: usage modules and study tracks, local store and sync messages, card types, rating words.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const lib: Entrees = {
  // Rating words and difficulty bands of the study engine
  "Encore": "Again",
  "Difficile": "Hard",
  "Bien": "Good",
  "Facile": "Easy",
  "Nouvelles": "New",
  "Faciles": "Easy",
  "Moyennes": "Medium",
  "Difficiles": "Hard",
  "Très difficiles": "Very hard",
  // Card types
  "Cloze": "Cloze",
  "Basique": "Basic",
  "Inversée": "Reversed",
  "Saisie": "Type-in",
  "Occlusion": "Occlusion",
  "Formule": "Formula",
  // Local store and host bridge
  "Choisir le dossier Verolune": "Choose the Verolune folder",
  "« {nom} » n'est pas encore arrivé d'iCloud. Vérifie la connexion, puis réessaie.":
    "“{nom}” has not arrived from iCloud yet. Check the connection, then try again.",
  "Ce deck n'existe plus. Choisis un autre deck avant d'enregistrer.":
    "This deck no longer exists. Choose another deck before saving.",
  "Note introuvable.": "Note not found.",
  // Read model, request facade and maintenance of rows no screen reaches
  "Cette carte n'existe plus.": "This card no longer exists.",
  "Deck de destination inexistant.": "The destination deck does not exist.",
  "semestre sans année": "semester without a year",
  "matière sans semestre": "subject without a semester",
  "chapitre sans matière": "chapter without a subject",
  "{type} « {nom} »": "{type} “{nom}”",
  "image {cle}": "image {cle}",
  "Hors ligne": "Offline",
};

export default lib;
