// Finding a course document by its title, from the rows the local store
// holds in memory: no network, no host, no index. Every keystroke scores
// every title again.
import { localeDates } from "../i18n";
import { estVivant, localDB } from "../localdb";
import { aUnModule, modulesActifs } from "../settings/usage";

export interface SearchResult {
  kind: "document";
  id: string;
  label: string;
  context: string;
  href: string;
  score: number;
}

type Ligne = Record<string, unknown>;

/** Reads every row of a table; the store's in-memory reading by default. */
export type LecteurTables = (table: string) => Promise<readonly Ligne[]>;

const DIACRITIQUES = /\p{Diacritic}/gu;

/** Decomposed, diacritics dropped, lower case: "SÉMIO" finds "Sémiologie". The œ ligature stays. */
export function normaliserRecherche(texte: string): string {
  return texte.normalize("NFD").replace(DIACRITIQUES, "").toLowerCase();
}

// Titles change rarely between keystrokes: their folded form is kept, so a
// keystroke only compares. Bounded, and emptied when it grows past it.
const PLIES_MAX = 100_000;
const plies = new Map<string, string>();

function titrePlie(titre: string): string {
  let p = plies.get(titre);
  if (p === undefined) {
    if (plies.size >= PLIES_MAX) plies.clear();
    p = normaliserRecherche(titre);
    plies.set(titre, p);
  }
  return p;
}

// White space of any kind (no-break spaces included) and the punctuation
// that starts a word inside a title.
const SEPARATEUR = /[\s'’"«»\-–—_:;,./([]/u;

function scorePlie(texte: string, requete: string): number {
  if (requete === "") return 0;
  const i = texte.indexOf(requete);
  if (i < 0) return 0;
  const base = i === 0 ? 100 : SEPARATEUR.test(texte[i - 1]) ? 70 : 40;
  return base + Math.max(0, 20 - texte.length / 8);
}

/** How well a title matches a query: 0 for none; a start beats a word start beats the middle; short titles win. */
export function scoreRecherche(texte: string, requete: string): number {
  return scorePlie(normaliserRecherche(texte), normaliserRecherche(requete));
}

const texteDe = (v: unknown): string => (typeof v === "string" ? v : v == null ? "" : String(v));

function parId(lignes: readonly Ligne[]): Map<string, Ligne> {
  const m = new Map<string, Ligne>();
  for (const r of lignes) if (estVivant(r) && r.id != null) m.set(texteDe(r.id), r);
  return m;
}

const joindre = (parts: string[]) => parts.filter((p) => p !== "").join(" › ");

const lecteurDuMagasin: LecteurTables = (table) => localDB.getAll(table);

export async function rechercher(requete: string, limite = 20, lire: LecteurTables = lecteurDuMagasin): Promise<SearchResult[]> {
  const q = requete.trim();
  if (q.length < 2) return [];
  if (!aUnModule(modulesActifs(), "cours")) return [];
  const [documents, chapitres, matieres, semestres, annees] = await Promise.all(
    ["documents", "chapters", "subjects", "semesters", "academic_years"].map((t) => lire(t)),
  );
  const plie = normaliserRecherche(q);
  const touches: { doc: Ligne; label: string; score: number }[] = [];
  for (const doc of documents) {
    if (!estVivant(doc)) continue;
    const label = texteDe(doc.title);
    const score = scorePlie(titrePlie(label), plie);
    if (score > 0) touches.push({ doc, label, score });
  }
  if (touches.length === 0) return [];

  const lesChapitres = parId(chapitres);
  const lesMatieres = parId(matieres);
  const lesSemestres = parId(semestres);
  const lesAnnees = parId(annees);
  const cheminMatiere = (id: string): string => {
    const m = lesMatieres.get(id);
    if (!m) return "";
    const s = lesSemestres.get(texteDe(m.semester_id));
    const a = s ? lesAnnees.get(texteDe(s.year_id)) : undefined;
    return joindre([texteDe(a?.label), texteDe(s?.label), texteDe(m.name)]);
  };
  const cheminChapitre = (id: string): string => {
    const c = lesChapitres.get(id);
    if (!c) return "";
    return joindre([cheminMatiere(texteDe(c.subject_id)), texteDe(c.name)]);
  };

  const ordre = new Intl.Collator(localeDates());
  touches.sort((a, b) => b.score - a.score || ordre.compare(a.label, b.label));
  return touches.slice(0, Math.max(0, limite)).map(({ doc, label, score }) => {
    const id = texteDe(doc.id);
    const chapitre = texteDe(doc.chapter_id);
    const matiere = texteDe(doc.subject_id);
    const context = chapitre ? cheminChapitre(chapitre) : matiere ? cheminMatiere(matiere) : "";
    const href = chapitre
      ? `/library/groupe/${chapitre}?doc=${encodeURIComponent(id)}`
      : matiere
        ? `/library/matiere/${matiere}`
        : "/library";
    return { kind: "document", id, label, context, href, score };
  });
}
