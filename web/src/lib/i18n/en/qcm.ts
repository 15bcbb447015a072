// English texts of the QCM series, sessions, marking, exchange files.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const qcm: Entrees = {
};

export default qcm;
