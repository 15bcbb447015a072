// English texts of the planner, calendar and event types, exams, study plan, J-method.
// Key: the French text exactly as the view writes it.
import type { Entrees } from "./entrees";

const planning: Entrees = {
};

export default planning;
