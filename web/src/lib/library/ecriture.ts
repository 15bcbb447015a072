// The writes of the course tree and its documents: nodes created (an equal
// sibling reused), renamed, reordered and deleted with what hangs under
// them; documents changed, reordered, imported and deleted.
import { enUnLot, localDB, nouvelId, removeRow, removeTreeCascade, writeRow, type TableArbo } from "../localdb";
import { OK, champsDonnes, changer, reordonner, type Ok } from "../localdb/changements";
import { nextPosition, texteOuNull, type ChapterNode, type SemesterNode, type SubjectNode } from "../localdb/lecture";
import { oublierPassages } from "../study/passages";
import { equivalentExistant, libelleDe } from "../sync/equivalence";
import { forgetDocumentFile, importDocument, type FichierAImporter, type OptionsImport } from "./fichiers";

/** A tree node under a parent: an equal sibling is reused, else a new row goes at the end. */
async function noeud(
  table: TableArbo,
  parentCol: string | null,
  parentId: string | null,
  nom: string,
  ligne: Record<string, unknown>,
): Promise<{ id: string; nom: string; position: number; existant: Record<string, unknown> | null }> {
  const eq = equivalentExistant(table, parentId, nom, localDB);
  if (eq && eq.niveau === "egal") return { id: String(eq.row.id), nom: libelleDe(table, eq.row), position: 0, existant: eq.row };
  const id = nouvelId();
  const position = nextPosition(table, parentCol, parentId);
  await writeRow(table, id, { ...ligne, position });
  return { id, nom, position, existant: null };
}

/** A node of the course tree with what hangs under it; documents and decks stay, detached. */
async function supprimerNoeud(table: TableArbo, id: string): Promise<Ok> {
  await removeTreeCascade(table, id);
  return OK();
}

// ---- course tree ----

export async function createYear(label: string) {
  const n = await noeud("academic_years", null, null, label, { label });
  return { id: n.id, label: n.nom, semesters: [] as SemesterNode[] };
}

export async function createSemester(yearId: string, label: string) {
  const n = await noeud("semesters", "year_id", yearId, label, { year_id: yearId, label });
  return { id: n.id, label: n.nom, subjects: [] as SubjectNode[] };
}

export async function createSubject(semesterId: string, name: string, color?: string | null) {
  const n = await noeud("subjects", "semester_id", semesterId, name, { semester_id: semesterId, name, color: color ?? null });
  return {
    id: n.id,
    name: n.nom,
    color: n.existant ? texteOuNull(n.existant.color) : (color ?? null),
    chapters: [] as ChapterNode[],
  };
}

export async function updateSubject(id: string, fields: { name?: string; color?: string | null }): Promise<Ok> {
  return changer("subjects", id, champsDonnes(fields, { name: "name", color: "color" }));
}

export async function createChapter(subjectId: string, name: string) {
  const n = await noeud("chapters", "subject_id", subjectId, name, { subject_id: subjectId, name });
  return { id: n.id, name: n.nom, subjectId, position: n.position };
}

export const reorderChapters = (_subjectId: string | null, ids: string[]) => reordonner("chapters", ids);
export const reorderSubjects = (_semesterId: string | null, ids: string[]) => reordonner("subjects", ids);

export async function renameYear(id: string, label: string): Promise<Ok> {
  return changer("academic_years", id, { label });
}
export async function renameSemester(id: string, label: string): Promise<Ok> {
  return changer("semesters", id, { label });
}
export async function renameSubject(id: string, name: string): Promise<Ok> {
  return changer("subjects", id, { name });
}
export async function renameChapter(id: string, name: string): Promise<Ok> {
  return changer("chapters", id, { name });
}

export const deleteYear = (id: string) => supprimerNoeud("academic_years", id);
export const deleteSemester = (id: string) => supprimerNoeud("semesters", id);
export const deleteSubject = (id: string) => supprimerNoeud("subjects", id);
export const deleteChapter = (id: string) => supprimerNoeud("chapters", id);

// ---- documents ----

export async function deleteDocument(id: string): Promise<Ok> {
  await forgetDocumentFile(id);
  // The document's rows go together: none is left behind by a failing statement.
  await enUnLot(async () => {
    await oublierPassages(id);
    await removeRow("documents", id);
  });
  return OK();
}

export async function updateDocument(id: string, fields: { title?: string; chapterId?: string | null; subjectId?: string | null }): Promise<Ok> {
  return changer("documents", id, champsDonnes(fields, { title: "title", chapterId: "chapter_id", subjectId: "subject_id" }));
}

export const reorderDocuments = (ids: string[]) => reordonner("documents", ids);

export const uploadDocument = (file: FichierAImporter, options: OptionsImport = {}) => importDocument(file, options);
