// English texts of the study settings, folder, storage and iCloud settings, device linking, first-run screens.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const reglages: Entrees = {
  // One rhythm for courses and cards
  "{n} j": "{n} d",
  "{n} mois": "{n} mo",
  "1 an": "1 yr",
  "{n} ans": "{n} yrs",
  "{n} %": "{n}%",
  "Tes cours et tes cartes partagent un seul rythme : {j}.": "Your courses and your cards share one rhythm: {j}.",
  "{n} cours suivi en méthode des J change de séquence : leurs J à venir se déplacent, les J déjà faits restent.":
    "{n} course tracked with the J-method changes sequence: its coming J's move, the J's already done stay.",
  "{n} cours suivis en méthode des J changent de séquence : leurs J à venir se déplacent, les J déjà faits restent.":
    "{n} courses tracked with the J-method change sequence: their coming J's move, the J's already done stay.",
  "Tes flashcards passent de {avant} à {apres} d'exigence : plus de révisions chaque jour, moins d'oublis. Chaque carte reste ajustée à tes réponses.":
    "Your flashcards go from {avant} to {apres} retention: more reviews each day, less forgetting. Each card stays fitted to your answers.",
  "Tes flashcards passent de {avant} à {apres} d'exigence : moins de révisions, plus espacées. Chaque carte reste ajustée à tes réponses.":
    "Your flashcards go from {avant} to {apres} retention: fewer reviews, further apart. Each card stays fitted to your answers.",
  "{n} deck a ses propres réglages et ne change pas.": "{n} deck has its own settings and does not change.",
  "{n} decks ont leurs propres réglages et ne changent pas.": "{n} decks have their own settings and do not change.",
  // First-run choices and the studies selector
  "Qu'est-ce que tu viens faire ici ?": "What brings you here?",
  "Ce que tu n'utilises pas disparaît des onglets. Rien n'est effacé : tu peux tout rallumer ici quand tu veux.":
    "What you don't use disappears from the tabs. Nothing is deleted: you can turn everything back on here whenever you like.",
  "Tes études": "Your studies",
  "Filière": "Field of study",
  "Je préfère ne pas dire": "I'd rather not say",
  "Année": "Year",
  "Non précisées": "Not given",
  "Année ?": "Year?",
  "Terminé": "Done",
  "Avec les 367 items des EDN, à chercher par numéro ou par mot.": "With the 367 EDN items, to look up by number or by word.",
  "Tes polys et tes chapitres. Les items des EDN s'ajoutent à l'externat.":
    "Your handouts and your chapters. The EDN items come in with the externship.",
  "Utile pour les auteurs et les notions. La dissertation, elle, s'entraîne en écrivant.":
    "Useful for authors and concepts. Essays, though, are practised by writing.",
  // Vault setup
  "Où ranger tes cours ?": "Where should your courses live?",
  "Verolune garde tout sur ton disque : la base de révision, tes polys et tes decks. Tu peux réviser, créer des cartes et lire tes documents sans connexion.":
    "Verolune keeps everything on your disk: the review database, your handouts and your decks. You can review, make cards and read your documents offline.",
  "Choisir le dossier": "Choose the folder",
  "Préparation…": "Preparing…",
  "dossier inutilisable": "unusable folder",
  "Le dossier contiendra {db}, {cours} et {decks}. Tu pourras le sauvegarder ou le déplacer comme n'importe quel dossier.":
    "The folder will hold {db}, {cours} and {decks}. You can back it up or move it like any other folder.",
  "Tu utilisais {ancien} ? Choisis ton dossier {dossier} existant : tout y est repris tel quel, rien n'est effacé ni renommé.":
    "Used {ancien} before? Choose your existing {dossier} folder: everything in it is taken over as is, nothing is deleted or renamed.",
};

export default reglages;
