// English texts of the settings dialog's frame: tabs, appearance, language,
// windows, community.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const parametres: Entrees = {
  // Keyboard shortcuts: actions, key names, editor
  "Révéler la réponse": "Reveal the answer",
  "Révéler le contexte": "Reveal the context",
  "Note : À revoir": "Rating: Again",
  "Note : Difficile": "Rating: Hard",
  "Note : Correct": "Rating: Good",
  "Note : Facile": "Rating: Easy",
  "Annuler (la dernière note, le dernier masque)": "Undo (the last rating, the last mask)",
  "Rétablir ce qu'on vient d'annuler": "Redo what was just undone",
  "Mettre la carte de côté": "Set the card aside",
  "Enterrer la notion (revient demain)": "Bury the note (back tomorrow)",
  "Supprimer la carte définitivement": "Delete the card for good",
  "Type : Cloze": "Type: Cloze",
  "Type : Basique": "Type: Basic",
  "Type : Inversée": "Type: Reversed",
  "Type : Saisie": "Type: Type-in",
  "Type : Occlusion": "Type: Occlusion",
  "Enregistrer la carte": "Save the card",
  "Créer un trou (deux fois de suite : numéro suivant)": "Make a cloze (twice in a row: next number)",
  "Trou : numéro suivant": "Cloze: next number",
  "Trou : numéro précédent": "Cloze: previous number",
  "Occlusion : groupe de masques suivant": "Occlusion: next mask group",
  "Occlusion : groupe de masques précédent": "Occlusion: previous mask group",
  "Entrée": "Enter",
  "Espace": "Space",
  "Échap": "Esc",
  "Suppr": "Del",
  "Maj+": "Shift+",
  "Maj+Entrée": "Shift+Enter",
  "Automatique": "Automatic",
  "Clair": "Light",
  "Sombre": "Dark",
  "Passer en clair": "Switch to light",
  "Passer en sombre": "Switch to dark",
};

export default parametres;
