// English texts of the planner, calendar and event types, exams, study plan, J-method.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const planning: Entrees = {
  // J-method: sequences, feelings, targets
  "Classique": "Classic",
  "La plus utilisée en santé": "The most used in health studies",
  "Serrée": "Tight",
  "Beaucoup de par cœur, examen proche": "Lots to learn by heart, exam close",
  "Longue": "Long",
  "Pour garder un cours toute l'année": "To keep a course all year",
  "Légère": "Light",
  "Peu de temps, cours déjà connu": "Little time, course already known",
  "Espacée": "Spaced",
  "Le rythme par défaut des flashcards": "The flashcards' default rhythm",
  "Difficile": "Hard",
  "Le J suivant se rapproche": "The next J comes sooner",
  "Correct": "Fine",
  "La séquence telle quelle": "The sequence as it is",
  "Facile": "Easy",
  "Le J suivant s'éloigne": "The next J moves further away",
  "Poly": "Handout",
  "Chapitre": "Chapter",
  "Item": "Item",
  "Sans titre": "Untitled",
  "Méthode des J : le J0 sera ton premier rond": "J-method: your first circle will be J0",
  "Méthode des J : séquence terminée": "J-method: sequence finished",
  "en retard de {n} j": "{n} d late",
  "aujourd'hui": "today",
  "Méthode des J : {j} {quand}": "J-method: {j} {quand}",
  // Reading passes and the chronometer
  "{n} min": "{n} min",
  "{h} h": "{h} h",
  "{h} h {m}": "{h} h {m}",
  "Jamais déclaré — clique un rond quand tu l'as relu.": "Never declared: click a circle once you have reread it.",
  "{rang}. {date} — {duree}": "{rang}. {date}: {duree}",
  "{n} passage en moyenne": "{n} pass on average",
  "{n} passages en moyenne": "{n} passes on average",
};

export default planning;
