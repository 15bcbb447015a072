// English texts of the course tree and library pages: years, semesters, subjects, groups, documents, archives, files found in the folder.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const bibliotheque: Entrees = {
};

export default bibliotheque;
