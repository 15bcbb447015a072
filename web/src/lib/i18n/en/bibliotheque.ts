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
};

export default bibliotheque;
