// English texts of the shared modules: usage modules and study tracks, local store and sync messages, card types, rating words.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const lib: Entrees = {
};

export default lib;
