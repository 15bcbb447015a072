// English texts of the study settings, folder, storage and iCloud settings, device linking, first-run screens.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const reglages = (): Entrees => ({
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
  // Study settings panel
  "(ce deck)": "(this deck)",
  "(tous les decks)": "(every deck)",
  "Au-dessus de ton plafond de {plafond} : le retard s'accumulerait.": "Above your cap of {plafond}: the backlog would pile up.",
  "Aucun retard à étaler ici.": "No backlog to spread here.",
  "Ce deck a ses propres réglages": "This deck has settings of its own",
  "Ce deck a son propre rythme : il ne suit ni le réglage général, ni tes cours en méthode des J.": "This deck has a rhythm of its own: it follows neither the general setting nor your J-method courses.",
  "Ce qu'on en fait": "What to do with it",
  "Ces deux gestes ne touchent QUE la date : rien de ce qui a été appris n'est perdu, et les cartes jamais vues ne bougent pas.": "These two tools change ONLY the date: nothing learnt is lost, and cards never seen do not move.",
  "Changer aussi le rythme de tes cours ?": "Change the rhythm of your courses too?",
  "Changer le rythme de tes cartes et de tes cours ?": "Change the rhythm of your cards and your courses?",
  "Dans l'ordre de rédaction": "In writing order",
  "Exigence de mémorisation": "Target retention",
  "Il ne suit plus le général.": "It no longer follows the general settings.",
  "Il suit les réglages généraux (affichés ci-dessous, en lecture seule).": "It follows the general settings (shown below, read-only).",
  "La mettre de côté": "Set it aside",
  "La probabilité de te souvenir d'une carte au moment où elle revient. Monter l'exigence resserre toute la chaîne (plus de travail, moins d'oublis) ; la baisser l'étire.": "The chance of remembering a card when it comes back. Raising it tightens the whole chain (more work, fewer lapses); lowering it stretches it.",
  "La signaler seulement": "Only flag it",
  "La séance": "The session",
  "Le même que la méthode des J du planning : le changer ici le change là-bas.": "The same as the planning's J-method: changing it here changes it there.",
  "Le plafond le plus strict gagne : si un examen est daté, la matière garde son propre rythme.": "The strictest cap wins: when an exam is dated, the subject keeps its own pace.",
  "Les cartes maudites": "Leeches",
  "Les cartes servies ne changent pas, ni leur nombre : c'est l'ordonnanceur qui les choisit. Seul l'ordre dans lequel elles arrivent change.": "The cards served and their number do not change: the scheduler picks them. Only the order they come in changes.",
  "Mélangées": "Shuffled",
  "Ne s'applique pas au bachotage ni au mélange partiels — ce sont des demandes explicites.": "Does not apply to cramming or exam-term mixes: those are explicit requests.",
  "Nouvelles cartes par jour": "New cards per day",
  "Ordre de passage": "Order",
  "Oublis avant de la déclarer difficile": "Lapses before calling it hard",
  "Rattraper un retard": "Catching up a backlog",
  "Revenir aux valeurs par défaut": "Back to the defaults",
  "Rien à reporter ici.": "Nothing to postpone here.",
  "Rythme commun aux cartes et aux cours": "Rhythm shared by cards and courses",
  "Réglages d'étude": "Study settings",
  "Révisions par jour": "Reviews per day",
  "Si tu la retrouves à chaque fois. Une carte ratée retombe bien plus près.": "If you recall it every time. A missed card comes back much sooner.",
  "Tes cours en méthode des J suivent encore {sequence} : choisis un rythme pour accorder les deux.": "Your J-method courses still follow {sequence}: choose a rhythm to bring the two together.",
  "Ton plafond en autorise {plafond}.": "Your cap allows {plafond}.",
  "Tout reporter": "Postpone all",
  "Un texte à six trous fabrique six cartes. Sans ce réglage, elles tombent toutes dans la même séance : on répond six fois à la même chose et l'on croit la savoir. Les sœurs reviennent demain.": "A text with six gaps makes six cards. Without this setting they all land in the same session: you answer the same thing six times and believe you know it. The siblings come back tomorrow.",
  "Une carte oubliée tant de fois n'a pas besoin d'une répétition de plus : elle a besoin d'être réécrite.": "A card forgotten that often does not need one more repetition: it needs rewriting.",
  "Une seule carte par notion et par jour": "One card per notion and per day",
  "chaîne large": "loose chain",
  "chaîne serrée": "tight chain",
  "découverte": "first seen",
  "ensuite": "then",
  "général": "general",
  "jours": "days",
  "sans plafond": "no cap",
  "{charge} révisions par jour une fois le rythme installé, pour {nouvelles} nouvelle par jour.": "{charge} reviews per day once the rhythm is in place, for {nouvelles} new card per day.",
  "{charge} révisions par jour une fois le rythme installé, pour {nouvelles} nouvelles par jour.": "{charge} reviews per day once the rhythm is in place, for {nouvelles} new cards per day.",
  "{n} carte en retard étalée sur {duree}.": "{n} overdue card spread over {duree}.",
  "{n} carte reportée de {duree}.": "{n} card postponed by {duree}.",
  "{n} cartes en retard étalées sur {duree}.": "{n} overdue cards spread over {duree}.",
  "{n} cartes reportées de {duree}.": "{n} cards postponed by {duree}.",
  "{n} jour": "{n} day",
  "{n} jours": "{n} days",
  "Étaler le retard": "Spread the backlog",
});

export default reglages;
