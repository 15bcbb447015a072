// English texts of the host's error messages. The host sends each alone or
// followed by " : " and a detail; traduireMessage translates the part before it.
import type { Entrees } from "./entrees";

const natif = (): Entrees => ({
  "vault non ouvert": "no vault is open",
  "tes cours sont dans iCloud : ce dossier se gère depuis le réglage iCloud":
    "your courses are in iCloud: this folder is managed from the iCloud setting",
  "c'est déjà le dossier utilisé": "this is already the folder in use",
  "le nouveau dossier ne peut pas être à l'intérieur de l'actuel":
    "the new folder cannot be inside the current one",
  "le nouveau dossier ne peut pas contenir l'actuel": "the new folder cannot contain the current one",
  "il faut un nom de dossier": "a folder name is needed",
  "le coffre n'a pas de dossier parent": "the vault has no parent folder",
  "le coffre n'a pas de nom de dossier": "the vault has no folder name",
  "c'est déjà le nom et l'emplacement actuels": "that is already the current name and location",
  "le nouvel emplacement ne peut pas être à l'intérieur du dossier déplacé":
    "the new location cannot be inside the folder being moved",
  "dossier personnel introuvable": "personal folder not found",
  "dossier parent introuvable": "parent folder not found",
  "la copie de l'ancien dossier est introuvable ou incomplète":
    "the copy of the former folder is missing or incomplete",
  "la reprise d'un ancien dossier n'existe que sur Android":
    "taking over a former folder is only possible on Android",
  "impossible de trouver un nom libre": "no free name could be found",
  "décompression zstd échouée": "zstd decompression failed",
  "chemin hors du dossier scanné": "path outside the scanned folder",
  "iCloud n'est pas disponible": "iCloud is not available",
  "Le sélecteur de dossier ne s'ouvre pas sur cet appareil.":
    "The folder picker does not open on this device.",
  "copie de la base impossible": "could not copy the database",
  "dossier d'accueil introuvable": "home folder not found",
  "l'ancien dossier n'a pas pu prendre la place du coffre":
    "the former folder could not take the place of the vault",
  "la base est occupée, réessaie dans un instant": "the database is busy, try again in a moment",
  "le coffre actuel n'a pas pu être mis de côté": "the current vault could not be set aside",
  "mise de côté de l'ancienne base impossible": "could not set the former database aside",
  "reprise de la base posée dans iCloud impossible":
    "could not take over the database placed in iCloud",
  "signet refusé par le système": "bookmark refused by the system",
  "emplacement de coffre incomplet": "incomplete vault location",
  "ce coffre est déjà ouvert dans un autre programme Verolune, ferme-le là-bas avant de l'ouvrir ici":
    "this vault is already open in another Verolune program, close it there before opening it here",
  "base refusée, elle contient une vue ou un déclencheur": "database refused, it holds a view or a trigger",
  "lecture de la base arrêtée au bout du temps permis": "reading of the database stopped at the time limit",
  "lecture de la base arrêtée au-delà du nombre de lignes permis": "reading of the database stopped past the row limit",
  "lecture de la base arrêtée au-delà de la taille de réponse permise":
    "reading of the database stopped past the reply size limit",
  "lecture de la base arrêtée au-delà de la taille de réponse permise : 256 Mio":
    "reading of the database stopped past the reply size limit: 256 MiB",
});

export default natif;
