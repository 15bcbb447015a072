// English texts of the QCM series, sessions, marking, exchange files.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const qcm: Entrees = {
  // Series and the exchange file
  "Sans titre": "Untitled",
  "{titre} (copie)": "{titre} (copy)",
  "Épreuve importée": "Imported test",
  "épreuve introuvable": "test not found",
  "cette épreuve n'a aucune question prête : il n'y a rien à envoyer": "this test has no ready question: there is nothing to export",
  "question sans énoncé": "question without a prompt",
  "moins de deux propositions": "fewer than two options",
  "aucune bonne réponse indiquée": "no correct answer marked",
  "ce fichier n'est pas une épreuve Verolune": "this file is not a Verolune test",
  "épreuve créée par une version plus récente de Verolune (v{version})": "test made by a newer version of Verolune (v{version})",
  "{nom} est trop volumineux pour une épreuve (20 Mo au plus)": "{nom} is too large for a test (20 MB at most)",
  "{nom} n'est pas un fichier d'épreuve lisible (JSON attendu)": "{nom} is not a readable test file (JSON expected)",
  "aucune question exploitable dans ce fichier": "no usable question in this file",
};

export default qcm;
