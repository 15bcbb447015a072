// English texts of the document workshop: reading passes, annotations, mistakes and notes, pen and finger tools, files written beside a handout.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const atelier: Entrees = {
  "Ouverture du document…": "Opening the document…",
  "page {n}…": "page {n}…",
  "image illisible": "unreadable picture",
  "document illisible": "unreadable document",
  "p. {page} / {total}": "p. {page} / {total}",
  "Zoom arrière": "Zoom out",
  "Zoom avant": "Zoom in",
  "Taille normale": "Normal size",
  "Chercher": "Search",
  "Chercher dans le document": "Search the document",
  "{n} pages à parcourir": "{n} pages to go through",
  "Lecture des pages… {faites} / {total}": "Reading the pages… {faites} / {total}",
  "Résultat précédent": "Previous result",
  "Résultat suivant": "Next result",
  "Repérage des pages scannées… {faites} / {total}": "Looking for scanned pages… {faites} / {total}",
  "Reconnaissance du texte… {faites} / {total}": "Recognising the text… {faites} / {total}",
  "Arrêter": "Stop",
  "Reconnaître cette page": "Recognise this page",
  "Reconnaître tout le document": "Recognise the whole document",
  "Reconnaissance arrêtée": "Recognition stopped",
  "Ce document ne s'ouvre pas dans l'atelier.": "This document does not open in the workshop.",
  // annotation types and mistake statuses
  "Remarque": "Remark",
  "Piège": "Trap",
  "Mémo": "Memo",
  "Important": "Important",
  "Définition": "Definition",
  "À retenir": "Key point",
  "Question": "Question",
  "À demander au prof": "Ask the teacher",
  "Surligné": "Highlighted",
  "À voir": "To review",
  "À reprendre au calme": "To go over calmly",
  "Archivé": "Archived",
  "Compris — rangé, mais toujours relisible": "Understood: put away, but still readable",
};

export default atelier;
