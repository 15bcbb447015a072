// English texts of the decks and cards, deck and progression files, deck imports, leeches, deck folders, reading-time totals.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const decks: Entrees = {
  // Leech list
  "(deck supprimé)": "(deleted deck)",
  "(carte sans texte)": "(card without text)",
};

export default decks;
