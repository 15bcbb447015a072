// The study sessions of the planning: plan items read for a span of days,
// each with the flashcards of its chapter still waiting and its subject's
// colour, and the move of one item by hand.
import { estVivant, localDB, writeRow, type Row } from "../localdb";
import { modulesActifs } from "../settings/usage";
import { estJour, jourLocal } from "../jours";

export interface ChargeChapitre {
  nouvelles: number;
  dues: number;
}

export interface SeancePlan {
  id: string;
  jour: string;
  debut: number | null;
  epinglee: boolean;
  cartes: ChargeChapitre | null;
  chapterId: string | null;
  subjectId: string | null;
  titre: string;
  genre: string;
  raison: string;
  minutes: number;
  fait: boolean;
  faitLe: string | null;
  jRef: string | null;
  couleur: string | null;
}

const vivants = (table: string): Row[] => localDB.getAllSync(table).filter(estVivant);
const texteOuNull = (v: unknown): string | null => (typeof v === "string" ? v : null);
const nombre = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function parId(table: string): Map<string, Row> {
  return new Map(vivants(table).map((r) => [String(r.id), r]));
}

/** A card's chapter: its deck's when the deck has one, else that of the document its note came from. */
export function chapitreDeCarte(
  notes: readonly Row[],
  decks: readonly Row[],
  documents: readonly Row[],
): (carte: Row) => string | null {
  const n = new Map(notes.filter(estVivant).map((r) => [String(r.id), r]));
  const d = new Map(decks.filter(estVivant).map((r) => [String(r.id), r]));
  const doc = new Map(documents.filter(estVivant).map((r) => [String(r.id), r]));
  return (carte) => {
    const note = n.get(String(carte.note_id));
    if (!note) return null;
    const chapitreDeck = texteOuNull(d.get(String(note.deck_id))?.chapter_id);
    if (chapitreDeck) return chapitreDeck;
    return texteOuNull(doc.get(String(note.source_document_id))?.chapter_id) ?? null;
  };
}

/** New cards, and new plus seen due cards, per chapter, over every live card not suspended. */
export function chargeParChapitre(now: number = Date.now()): Map<string, ChargeChapitre> {
  const chapitre = chapitreDeCarte(localDB.getAllSync("notes"), localDB.getAllSync("decks"), localDB.getAllSync("documents"));
  const m = new Map<string, ChargeChapitre>();
  for (const c of vivants("cards")) {
    if (c.suspended === true) continue;
    const ch = chapitre(c);
    if (!ch) continue;
    let k = m.get(ch);
    if (!k) m.set(ch, (k = { nouvelles: 0, dues: 0 }));
    const reps = nombre(c.reps);
    if (c.state === "new" || !reps) {
      k.nouvelles++;
      k.dues++;
    } else if (typeof c.due !== "string" || Date.parse(c.due) <= now) {
      k.dues++;
    }
  }
  return m;
}

/** The day of an item: the first ten characters of a text; anything else read as a date. */
function jourDe(v: unknown): string {
  if (typeof v === "string") return v.slice(0, 10);
  const t = v instanceof Date ? v.getTime() : typeof v === "number" ? v : Number.NaN;
  // An unreadable day sorts and compares outside every span.
  return Number.isFinite(t) ? jourLocal(t) : "";
}

export function lireSeance(r: Row): SeancePlan {
  return {
    id: String(r.id),
    jour: jourDe(r.day),
    debut: nombre(r.start_min),
    epinglee: r.pinned === true,
    cartes: null,
    chapterId: texteOuNull(r.chapter_id),
    subjectId: texteOuNull(r.subject_id),
    titre: typeof r.title === "string" ? r.title : "",
    genre: typeof r.kind === "string" ? r.kind : "revision",
    raison: typeof r.reason === "string" ? r.reason : "",
    minutes: nombre(r.estimated_min) ?? 0,
    fait: r.status === "done",
    faitLe: texteOuNull(r.done_at),
    jRef: texteOuNull(r.j_ref),
    couleur: null,
  };
}

const collation = new Intl.Collator("fr");

/** The plan items from the first to the last day, both included, in day, time and title order. */
export function seancesDuPlan(premier: string, dernier: string): SeancePlan[] {
  const charges = modulesActifs().includes("flashcards") ? chargeParChapitre(Date.now()) : null;
  const subjects = parId("subjects");
  const seances = vivants("study_plan_items")
    .map(lireSeance)
    .filter((s) => estJour(s.jour) && s.jour >= premier && s.jour <= dernier);
  for (const s of seances) {
    s.cartes = (charges && s.chapterId && charges.get(s.chapterId)) || null;
    const propre = s.subjectId ? subjects.get(s.subjectId)?.color : undefined;
    s.couleur = typeof propre === "string" && propre !== "" ? propre : null;
  }
  return seances.sort(
    (a, b) =>
      (a.jour < b.jour ? -1 : a.jour > b.jour ? 1 : 0) ||
      (a.debut ?? 1440) - (b.debut ?? 1440) ||
      collation.compare(a.titre, b.titre),
  );
}

/** Moves one item to a day and a time (or none) and pins it there. */
export async function placerSeance(id: string, jour: string, debut: number | null): Promise<void> {
  await writeRow("study_plan_items", id, { day: jour, start_min: debut, pinned: true });
}
