// English texts of the course tree and library pages: years, semesters, subjects, groups, documents, archives, files found in the folder.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const bibliotheque: Entrees = {
  "« {nom} » est dans ton iCloud mais n'a pas encore été téléchargé sur cet appareil. Vérifie ta connexion, puis réessaie.":
    "“{nom}” is in your iCloud but has not been downloaded to this device yet. Check your connection, then try again.",
  "Ce poly vient de ton autre appareil et son fichier n'est pas encore arrivé par iCloud. Il apparaîtra tout seul dès qu'il sera envoyé : si ça dure, l'espace iCloud est peut-être plein (Verolune te le signale sur l'autre appareil).":
    "This handout comes from your other device and its file has not arrived through iCloud yet. It will show up by itself once it is sent; if this lasts, your iCloud storage may be full (Verolune tells you on the other device).",
  "Ce document n'est pas sur cet ordinateur.": "This document is not on this computer.",
  "« {nom} » est déjà dans l'app ({chemin})": "“{nom}” is already in the app ({chemin})",
  "sans titre": "untitled",
  "Paquet": "Deck",
  "Paquet supprimé": "Deleted deck",
  "jamais relu": "never reread",
  "{n} passage": "{n} pass",
  "{n} passages": "{n} passes",
  "Ranger « {nom} » où ?": "Where should “{nom}” go?",
  "Ranger ces {n} fichiers où ?": "Where should these {n} files go?",
  "Un rangement n'est qu'un tri : rien ne bouge sur le disque, et un document se déplace à tout moment en le glissant.":
    "A group is only a way of sorting: nothing moves on disk, and a document can be moved at any time by dragging it.",
  "Nouveau rangement…": "New group…",
  "Sans rangement": "No group",
  "Annuler l'import": "Cancel the import",
  "Nom du rangement": "Group name",
  "Cours magistral 3, Annales, TD…": "Lecture 3, Past papers, Tutorials…",
  "Aucune {unite} enregistrée à ce niveau": "No {unite} recorded at this level",
  "{pc} % sur {n} {unite}": "{pc}% over {n} {unite}",
  "{pc} % sur {n} {unite}s": "{pc}% over {n} {unite}s",
  "Où j'en suis": "Where I stand",
  "aucun poly": "no handout",
  "choisis un poly pour compter tes passages": "choose a handout to count your passes",
  "copie": "paper",
  "Cartes": "Cards",
  "carte": "card",
  "« {titre} » a été modifié hors de l'app — c'est pris en compte.": "“{titre}” was changed outside the app; the change is taken in.",
  "{n} documents modifiés hors de l'app — c'est pris en compte.": "{n} documents changed outside the app; the changes are taken in.",
};

export default bibliotheque;
