// English texts of the card workshop: note types, editor, colours.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const studio: Entrees = {
};

export default studio;
