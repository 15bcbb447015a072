// English texts of the study settings, folder, storage and iCloud settings, device linking, first-run screens.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const reglages: Entrees = {
};

export default reglages;
