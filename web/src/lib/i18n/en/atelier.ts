// English texts of the document workshop: reading passes, annotations, mistakes and notes, pen and finger tools, files written beside a handout.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const atelier: Entrees = {
};

export default atelier;
