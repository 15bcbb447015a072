// How far the student is with each course: rereadings of each document,
// QCM copies and card memory of each chapter, and the work hanging on each
// document. All of it is computed from the rows held in memory.
import { pluriel, traduire } from "../i18n";
import { localDB } from "../localdb";
import { parPosition, texte, vivant, vivants } from "../localdb/lecture";
import { PASSAGES_MAX, lirePassagesParDocument, type Passage } from "../study/passages";

export interface SignalTaux {
  taux: number | null;
  n: number;
}

export interface ProgressionPoly {
  id: string;
  nom: string;
  passages: Passage[];
  vu: number;
}

export interface ProgressionGroupe {
  id: string;
  nom: string;
  polys: number;
  documents: ProgressionPoly[];
  qcm: SignalTaux;
  cartes: SignalTaux;
}

export interface TravailDocument {
  erreurs: number;
  erreursOuvertes: number;
  notes: number;
  pieces: number;
  cartes: number;
}

export interface TravauxDuChapitre {
  parDocument: Map<string, TravailDocument>;
  sansDocument: number;
}

export interface CartesDuDocument {
  total: number;
  parDeck: { deckId: string; nom: string; total: number }[];
}

const JOUR_MS = 86_400_000;

/** The probability of recalling a card now; a card never reviewed counts as forgotten. */
export function retentionActuelle(stabilite: number | null | undefined, derniere: string | number | Date | null | undefined, maintenant: number = Date.now()): number {
  if (typeof stabilite !== "number" || !Number.isFinite(stabilite) || stabilite === 0) return 0;
  if (derniere === null || derniere === undefined || derniere === "") return 0;
  const t = derniere instanceof Date ? derniere.getTime() : typeof derniere === "number" ? derniere : Date.parse(derniere);
  if (!Number.isFinite(t)) return 0;
  const jours = (maintenant - t) / JOUR_MS;
  return Math.exp(-Math.max(0, jours) / Math.max(0.5, stabilite));
}

const nombre = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The progress of every live chapter of a live subject, in tree order. */
export function progressionDesCours(maintenant: number = Date.now()): ProgressionGroupe[] {
  const passages = lirePassagesParDocument();
  const documents = vivants("documents");

  // Each card goes to its deck's chapter, else to its source document's.
  const valeurs = new Map<string, number[]>();
  for (const carte of localDB.getAllSync("cards")) {
    if (carte.deleted_at !== null && carte.deleted_at !== undefined) continue;
    const note = vivant("notes", carte.note_id);
    if (!note) continue;
    const deck = vivant("decks", note.deck_id);
    const source = vivant("documents", note.source_document_id);
    const chapitre = texte(deck?.chapter_id) || texte(source?.chapter_id);
    if (chapitre === "") continue;
    let l = valeurs.get(chapitre);
    if (!l) valeurs.set(chapitre, (l = []));
    l.push(retentionActuelle(carte.stability as number | null, carte.last_review as string | null, maintenant));
  }
  const copies = new Map<string, { score: number; max: number; n: number }>();
  for (const a of vivants("qcm_attempts")) {
    const c = texte(a.chapter_id);
    if (c === "") continue;
    const k = copies.get(c) ?? { score: 0, max: 0, n: 0 };
    k.score += nombre(a.score);
    k.max += nombre(a.max_score);
    k.n++;
    copies.set(c, k);
  }

  const out: ProgressionGroupe[] = [];
  const chapitres = vivants("chapters");
  for (const matiere of parPosition(vivants("subjects"))) {
    for (const ch of parPosition(chapitres.filter((c) => texte(c.subject_id) === String(matiere.id)))) {
      const id = String(ch.id);
      const docs = parPosition(documents.filter((d) => texte(d.chapter_id) === id)).map((d): ProgressionPoly => {
        const p = passages.get(String(d.id)) ?? [];
        return { id: String(d.id), nom: texte(d.title), passages: p, vu: Math.min(PASSAGES_MAX, p.length) };
      });
      const q = copies.get(id);
      const v = valeurs.get(id) ?? [];
      out.push({
        id,
        nom: texte(ch.name),
        polys: docs.length,
        documents: docs,
        qcm: !q || q.max <= 0 ? { taux: null, n: q?.n ?? 0 } : { taux: Math.min(1, Math.max(0, q.score / q.max)), n: q.n },
        cartes: v.length === 0 ? { taux: null, n: 0 } : { taux: v.reduce((a, b) => a + b, 0) / v.length, n: v.length },
      });
    }
  }
  return out;
}

/** One chapter's progress, or nothing for an unknown chapter or one whose subject is gone. */
export function progressionDuGroupe(chapitreId: string, maintenant: number = Date.now()): ProgressionGroupe | undefined {
  return progressionDesCours(maintenant).find((g) => g.id === chapitreId);
}

/** The progress of every document of every chapter of the subject, by document id. */
export function progressionDeLaMatiere(matiereId: string, maintenant: number = Date.now()): Map<string, ProgressionPoly> {
  const out = new Map<string, ProgressionPoly>();
  const chapitres = new Set(vivants("chapters").filter((c) => texte(c.subject_id) === matiereId).map((c) => String(c.id)));
  for (const g of progressionDesCours(maintenant)) if (chapitres.has(g.id)) for (const d of g.documents) out.set(d.id, d);
  return out;
}

const zero = (): TravailDocument => ({ erreurs: 0, erreursOuvertes: 0, notes: 0, pieces: 0, cartes: 0 });

/** Mistakes, notes, attachments and cards hanging on each document of a chapter. */
export function travauxDuChapitre(chapitreId: string, documentIds: ReadonlySet<string>): TravauxDuChapitre {
  const parDocument = new Map<string, TravailDocument>();
  const de = (id: string) => {
    let t = parDocument.get(id);
    if (!t) parDocument.set(id, (t = zero()));
    return t;
  };
  let sansDocument = 0;
  for (const m of vivants("mistakes")) {
    if (texte(m.chapter_id) !== chapitreId) continue;
    const doc = texte(m.document_id);
    if (doc === "" || !documentIds.has(doc)) {
      sansDocument++;
      continue;
    }
    const t = de(doc);
    t.erreurs++;
    if (m.status !== "archive") t.erreursOuvertes++;
  }
  for (const a of vivants("doc_annotations")) if (a.kind === "postit" && documentIds.has(texte(a.document_id))) de(texte(a.document_id)).notes++;
  for (const p of vivants("doc_attachments")) if (documentIds.has(texte(p.document_id))) de(texte(p.document_id)).pieces++;
  for (const n of vivants("notes")) if (documentIds.has(texte(n.source_document_id))) de(texte(n.source_document_id)).cartes++;
  return { parDocument, sansDocument };
}

export const aDuTravail = (t: TravailDocument): boolean => t.erreurs > 0 || t.notes > 0 || t.pieces > 0 || t.cartes > 0;

/** The flashcard notes made from a document, per deck, largest first. */
export function cartesDuDocument(documentId: string): CartesDuDocument {
  const parDeck = new Map<string, number>();
  let total = 0;
  for (const n of vivants("notes")) {
    if (texte(n.source_document_id) !== documentId) continue;
    const deck = texte(n.deck_id);
    parDeck.set(deck, (parDeck.get(deck) ?? 0) + 1);
    total++;
  }
  // A stable sort: equal totals keep the order their first note was met in.
  const liste = [...parDeck].map(([deckId, t]) => {
    const deck = vivant("decks", deckId);
    const nom = deck ? texte(deck.name) || traduire("Paquet") : traduire("Paquet supprimé");
    return { deckId, nom, total: t };
  });
  liste.sort((a, b) => b.total - a.total);
  return { total, parDeck: liste };
}

/** "jamais relu", or how many passes. */
export function motPassages(passages: readonly unknown[]): string {
  if (passages.length === 0) return traduire("jamais relu");
  return pluriel(passages.length, "{n} passage", "{n} passages");
}

export type Ton = "bon" | "neutre" | "mauvais";

/** The shown percentage of a rate and its tone. */
export function tonDuTaux(taux: number): { pc: number; ton: Ton } {
  const pc = Math.round(taux * 100);
  return { pc, ton: pc >= 80 ? "bon" : pc >= 55 ? "neutre" : "mauvais" };
}
