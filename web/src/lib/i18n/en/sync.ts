// English texts of replication between devices: the journal link, its gate and device linking.
// Key: the French text exactly as the code writes it.
import type { Entrees } from "./entrees";

const sync: Entrees = {
  "Publication dans iCloud en échec : {erreur}": "Publishing to iCloud failed: {erreur}",
  "Envoi vers iCloud en échec : {erreur}": "Sending to iCloud failed: {erreur}",
  "Lecture d'iCloud en échec : {erreur}": "Reading iCloud failed: {erreur}",
  "{n} envoi de ton autre appareil illisible pour l'instant, réessayé au prochain passage.":
    "{n} upload from your other device unreadable for now, retried next time.",
  "{n} envois de ton autre appareil illisibles pour l'instant, réessayés au prochain passage.":
    "{n} uploads from your other device unreadable for now, retried next time.",
  "Verolune n'a pas encore lu ce que tes autres appareils ont mis dans iCloud.":
    "Verolune has not yet read what your other devices put in iCloud.",
  "Ton autre appareil n'a pas fini d'arriver ({n} envoi en route depuis iCloud).":
    "Your other device has not finished arriving ({n} upload on its way from iCloud).",
  "Ton autre appareil n'a pas fini d'arriver ({n} envois en route depuis iCloud).":
    "Your other device has not finished arriving ({n} uploads on their way from iCloud).",
  "iCloud n'a pas fini d'apporter ce que ton autre appareil y a mis ({n} envoi en route). Laisse l'application ouverte une minute, connectée à Internet, puis réessaie : relier maintenant risquerait des doublons.":
    "iCloud has not finished bringing what your other device put there ({n} upload on its way). Leave the app open for a minute, connected to the Internet, then try again: linking now could create duplicates.",
  "iCloud n'a pas fini d'apporter ce que ton autre appareil y a mis ({n} envois en route). Laisse l'application ouverte une minute, connectée à Internet, puis réessaie : relier maintenant risquerait des doublons.":
    "iCloud has not finished bringing what your other device put there ({n} uploads on their way). Leave the app open for a minute, connected to the Internet, then try again: linking now could create duplicates.",
  "l'aperçu n'écrit rien dans iCloud": "the preview writes nothing to iCloud",
  "le coffre iCloud ne s'est pas rouvert": "the iCloud vault did not reopen",
  // folder synchronisation
  "Lecture du dossier…": "Reading the folder…",
  "Ce qui a été déplacé…": "What was moved…",
  "Nouveaux fichiers…": "New files…",
  "Fichiers modifiés…": "Changed files…",
  "Rangement des fichiers…": "Filing the files…",
  "Paquets de cartes…": "Card decks…",
  "Vérification…": "Checking…",
  "doublons iCloud : {erreur}": "iCloud duplicates: {erreur}",
  "cohérence de l'arborescence : {erreur}": "tree consistency: {erreur}",
  "dossier {dossier} illisible : {erreur}": "folder {dossier} unreadable: {erreur}",
  "suivi des déplacements : {erreur}": "following moves: {erreur}",
  "lecture des nouveaux fichiers : {erreur}": "reading new files: {erreur}",
  "relecture des fichiers modifiés : {erreur}": "rereading changed files: {erreur}",
  "rangement des fichiers : {erreur}": "filing the files: {erreur}",
  "dossiers vides : {erreur}": "empty folders: {erreur}",
  "dossiers des matières : {erreur}": "subject folders: {erreur}",
  "import des paquets : {erreur}": "deck import: {erreur}",
  "écriture des paquets : {erreur}": "writing decks: {erreur}",
  "vérification finale : {erreur}": "final check: {erreur}",
  // progression archives
  "rien à exporter : ni carte, ni cours suivi en méthode des J": "nothing to export: no card and no course followed with the J method",
  "ce fichier n'est pas une progression Verolune": "this file is not a Verolune progression",
  "progression créée par une version plus récente de Verolune (v{version}) : mets l'app à jour":
    "progression made by a newer version of Verolune (v{version}): update the app",
  "archive de progression refusée : nom dangereux « {nom} »": "progression archive refused: dangerous name “{nom}”",
  "archive de progression refusée : « {nom} » est trop volumineux": "progression archive refused: “{nom}” is too large",
  "note sans deck dans le fichier": "note without a deck in the file",
};

export default sync;
