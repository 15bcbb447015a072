// English texts of the settings dialog's frame: tabs, appearance, language,
// windows, community.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const parametres: Entrees = {
  "Automatique": "Automatic",
  "Clair": "Light",
  "Sombre": "Dark",
  "Passer en clair": "Switch to light",
  "Passer en sombre": "Switch to dark",
};

export default parametres;
