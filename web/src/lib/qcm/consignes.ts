// The instructions a student pastes, with the PDF of a course, into the AI
// tool of their choice. The program calls no AI service: the tool answers
// with a file that the decks or QCM import reads. Each prompt exists whole in
// both languages, because it is pasted elsewhere, not shown through the
// translation layer; the file formats it asks for are the same in both.

export type GenreFeuille = "cartes" | "qcm";

const CARTES_FR = `Tu es un enseignant qui prépare des flashcards de révision à partir du cours joint (PDF).

Objectif : couvrir tout le contenu important du cours, sans rien inventer. Chaque carte teste une seule notion.

Livraison : un fichier texte séparé par des tabulations, à télécharger, nommé d'après le titre du cours avec l'extension .tsv (exemple : « Physiologie rénale.tsv »). Ne colle pas le contenu dans la conversation.

Format exact :
- La première ligne, l'en-tête, est exactement : recto<TAB>verso<TAB>texte<TAB>remarque<TAB>tags
- Ensuite, une ligne par carte, cinq colonnes séparées par une seule tabulation, jamais par des espaces.
- Carte question/réponse : la question dans « recto », la réponse dans « verso », « texte » vide.
- Carte à trous (pour une définition, une liste, un chiffre) : « recto » et « verso » vides, la phrase dans « texte », avec ses trous écrits {{c1::mot caché}}, {{c2::autre mot}}.
- « remarque » est facultative : un détail ou un moyen mnémotechnique.
- « tags » : un ou deux mots-clés sans espace, séparés par une virgule (exemple : rein,filtration).
- Aucune tabulation ni aucun retour à la ligne dans une cellule ; écris <br> pour un retour à la ligne dans une carte.
- Pas de guillemets autour des cellules, pas de numérotation, pas de ligne vide.

Règles de contenu :
- Questions courtes et précises ; réponses complètes mais concises.
- Garde les chiffres, les unités et les termes exacts du cours.
- Réponds dans la langue du cours.`;

const CARTES_EN = `You are a teacher preparing review flashcards from the attached course (PDF).

Goal: cover all the important content of the course, inventing nothing. Each card tests a single notion.

Delivery: a downloadable tab-separated text file, named after the course title with the extension .tsv (example: "Renal physiology.tsv"). Do not paste the content into the conversation.

Exact format:
- The first line, the header, is exactly: recto<TAB>verso<TAB>texte<TAB>remarque<TAB>tags
- Then one line per card, five columns separated by a single tab, never by spaces.
- Question/answer card: the question in "recto", the answer in "verso", "texte" left empty.
- Cloze card (for a definition, a list, a figure): "recto" and "verso" left empty, the sentence in "texte", with its gaps written {{c1::hidden word}}, {{c2::another word}}.
- "remarque" is optional: a detail or a mnemonic.
- "tags": one or two keywords without spaces, separated by a comma (example: kidney,filtration).
- No tab and no line break inside a cell; write <br> for a line break within a card.
- No quotes around cells, no numbering, no empty line.

Content rules:
- Short, precise questions; complete but concise answers.
- Keep the figures, units and exact terms of the course.
- Answer in the language of the course.`;

const QCM_FR = `Tu es un enseignant qui rédige un QCM d'entraînement à partir du cours joint (PDF).

Objectif : des questions qui couvrent tout le cours, sans rien inventer, chacune avec sa correction.

Livraison : un fichier JSON à télécharger, nommé d'après le titre du cours avec l'extension .qcm.json (exemple : « Physiologie rénale.qcm.json »). Ne colle pas le contenu dans la conversation.

Format exact :
{
  "format": "tressin-qcm",
  "version": 1,
  "epreuve": {
    "titre": "Titre du cours",
    "feedback": "end"
  },
  "questions": [
    {
      "enonce": "L'énoncé de la question",
      "options": [
        { "text": "Une proposition juste", "correct": true },
        { "text": "Une proposition fausse" }
      ],
      "explication": "Pourquoi chaque proposition est juste ou fausse, d'après le cours."
    }
  ],
  "exportedAt": "2026-01-01T00:00:00.000Z"
}

Règles :
- Cinq propositions par question, dont une ou plusieurs justes.
- Marque les justes avec "correct": true et n'écris rien pour les fausses.
- Des propositions fausses plausibles, jamais absurdes.
- L'explication corrige chaque proposition.
- Garde les chiffres, les unités et les termes exacts du cours.
- Un JSON valide : guillemets droits, pas de virgule finale, rien avant ni après.
- Réponds dans la langue du cours.`;

const QCM_EN = `You are a teacher writing a practice MCQ from the attached course (PDF).

Goal: questions covering the whole course, inventing nothing, each with its correction.

Delivery: a downloadable JSON file, named after the course title with the extension .qcm.json (example: "Renal physiology.qcm.json"). Do not paste the content into the conversation.

Exact format:
{
  "format": "tressin-qcm",
  "version": 1,
  "epreuve": {
    "titre": "Course title",
    "feedback": "end"
  },
  "questions": [
    {
      "enonce": "The question",
      "options": [
        { "text": "A correct option", "correct": true },
        { "text": "A wrong option" }
      ],
      "explication": "Why each option is right or wrong, according to the course."
    }
  ],
  "exportedAt": "2026-01-01T00:00:00.000Z"
}

Rules:
- Five options per question, one or more of them correct.
- Mark the correct ones with "correct": true and write nothing for the wrong ones.
- Wrong options that are plausible, never absurd.
- The explanation corrects each option.
- Keep the figures, units and exact terms of the course.
- Valid JSON: straight quotes, no trailing comma, nothing before or after.
- Answer in the language of the course.`;

export function consigne(genre: GenreFeuille, langue: "fr" | "en"): string {
  if (genre === "cartes") return langue === "en" ? CARTES_EN : CARTES_FR;
  return langue === "en" ? QCM_EN : QCM_FR;
}
