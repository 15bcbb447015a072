// English texts of the decks and cards, deck and progression files, deck imports, leeches, deck folders, reading-time totals.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const decks: Entrees = {
  // Leech list
  "(deck supprimé)": "(deleted deck)",
  "(carte sans texte)": "(card without text)",
  // Card faces
  "Trou {n}": "Gap {n}",
  "Recto → verso": "Front → back",
  "Verso → recto": "Back → front",
  "La carte": "The card",
  "Carte": "Card",
};

export default decks;
