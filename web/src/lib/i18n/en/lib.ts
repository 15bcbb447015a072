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
};

export default lib;
