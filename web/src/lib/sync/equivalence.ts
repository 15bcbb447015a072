// Names of course-tree nodes, and the search for an equivalent node that
// avoids creating the same year, semester, subject or chapter twice.
import type { Row } from "../localdb/catalogue";

export type TableArbo = "academic_years" | "semesters" | "subjects" | "chapters";

export interface Equivalent {
  row: Row;
  niveau: "egal" | "probable";
}

/** The label (years, semesters) or name (subjects, chapters) of a node, as text. */
export function libelleDe(table: string, row: Record<string, unknown> | null | undefined): string {
  if (!row) return "";
  const v = table === "academic_years" || table === "semesters" ? row.label : row.name;
  return v === null || v === undefined ? "" : String(v);
}

/**
 * The live sibling equivalent to a name. The matching rules come with the
 * device-linking work; until then no equivalent is ever found, so callers
 * always create a new node.
 */
export function equivalentExistant(_table: TableArbo, _parentId: string | null, _nom: string): Equivalent | null {
  return null;
}
