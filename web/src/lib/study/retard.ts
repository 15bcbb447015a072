// Tools for a collection that has got out of hand: postponing or spreading
// the backlog of a deck, a subject or everything, the leech list, and
// starting a card again from zero.
import { localDB, localUpsert, newCardRow, type Row } from "../localdb";
import { traduire } from "../i18n";
import { estVivante, ligneVivante } from "./magasin";
import { instantDue, studyContext, type StudyContext } from "./file";
import { cardRow, estNouvelle } from "./planificateur";
import { arrondi, iso, MS_PAR_JOUR } from "../jours";
import { apercuDeNote, lifeOfCard, type VieDeCarte } from "./vie";

export interface PorteeRetard {
  deckId?: string | null;
  subjectId?: string | null;
}

function dansPortee(portee: PorteeRetard, ctx: StudyContext): (card: Row) => boolean {
  const deck = portee.deckId ? String(portee.deckId) : null;
  const sujet = portee.subjectId ? String(portee.subjectId) : null;
  if (deck !== null) return (card) => ctx.deckIdOfCard(card) === deck;
  if (sujet !== null)
    return (card) => {
      const d = ctx.deckOfCard(card);
      return d !== undefined && ctx.subjectOfDeck(d.id) === sujet;
    };
  return () => true;
}

/** Live, unsuspended cards in scope that have been seen, with their due instant. */
function cartesPlanifiees(portee: PorteeRetard): { card: Row; due: number }[] {
  const ctx = studyContext();
  const test = dansPortee(portee, ctx);
  const out: { card: Row; due: number }[] = [];
  for (const card of ctx.cards) {
    if (!estVivante(card) || card.suspended || estNouvelle(card) || !test(card)) continue;
    // A due that is no stored time is due since always, never a date to move.
    const due = instantDue(card);
    if (!Number.isFinite(due) || due === 0) continue;
    out.push({ card, due });
  }
  return out;
}

/** Moves every scheduled card of the scope by a whole number of days; answers how many moved. */
export async function reporterEcheances(portee: PorteeRetard, jours: number): Promise<number> {
  const decalage = Number.isFinite(jours) ? arrondi(jours) * MS_PAR_JOUR : 0;
  if (decalage === 0) return 0;
  let n = 0;
  for (const { card, due } of cartesPlanifiees(portee)) {
    // A due at the edge of the calendar (only a broken import writes one)
    // would leave it: that card stays, rather than the run stopping halfway.
    const vers = due + decalage;
    if (!Number.isFinite(new Date(vers).getTime())) continue;
    await localUpsert("cards", String(card.id), cardRow({ ...card, due: iso(vers) }));
    n++;
  }
  return n;
}

/**
 * Spreads the overdue cards of the scope over the next days, oldest first:
 * the first batch stays due now, the next falls due 24 hours later, and so on.
 */
export async function etalerLeRetard(portee: PorteeRetard, jours: number): Promise<number> {
  const nJours = Number.isFinite(jours) ? Math.max(1, arrondi(jours)) : 1;
  const now = Date.now();
  const enRetard = cartesPlanifiees(portee)
    .filter((c) => c.due > 0 && c.due <= now)
    .sort((a, b) => a.due - b.due);
  if (enRetard.length === 0) return 0;
  const parJour = Math.ceil(enRetard.length / nJours);
  for (let p = 0; p < enRetard.length; p++) {
    const { card } = enRetard[p];
    await localUpsert("cards", String(card.id), cardRow({ ...card, due: iso(now + Math.floor(p / parJour) * MS_PAR_JOUR) }));
  }
  return enRetard.length;
}

export interface CarteMaudite {
  cardId: string;
  noteId: string;
  deckId: string;
  deckNom: string;
  apercu: string;
  oublis: number;
  enPause: boolean;
  vie: VieDeCarte;
}

const collationFr = new Intl.Collator("fr");

/** Every card flagged as a leech, most lapses first. */
export async function cartesMaudites(): Promise<CarteMaudite[]> {
  const ctx = studyContext();
  const now = new Date();
  const parCarte = new Map<string, Row[]>();
  for (const log of localDB.getAllSync("review_logs")) {
    if (!estVivante(log) || log.card_id === null || log.card_id === undefined || log.card_id === "") continue;
    const k = String(log.card_id);
    const l = parCarte.get(k);
    if (l) l.push(log);
    else parCarte.set(k, [log]);
  }
  const out: CarteMaudite[] = [];
  for (const card of ctx.cards) {
    if (!estVivante(card) || !card.is_leech) continue;
    const note = ctx.notesById.get(String(card.note_id));
    if (!note) continue;
    const deck = ctx.decksById.get(String(note.deck_id));
    out.push({
      cardId: String(card.id),
      noteId: String(note.id),
      deckId: note.deck_id === null || note.deck_id === undefined ? "" : String(note.deck_id),
      deckNom: deck ? String(deck.name ?? "") : traduire("(deck supprimé)"),
      apercu: apercuDeNote(note),
      oublis: typeof card.lapses === "number" && Number.isFinite(card.lapses) ? card.lapses : 0,
      enPause: Boolean(card.suspended),
      vie: lifeOfCard(parCarte.get(String(card.id)) ?? [], card.due ?? null, now, 8),
    });
  }
  return out.sort((a, b) => b.oublis - a.oublis || collationFr.compare(a.apercu, b.apercu));
}

/** Resets a card to new, due now, out of the leech list; its review log stays. */
export async function repartirDeZero(cardId: string): Promise<boolean> {
  const card = ligneVivante("cards", cardId);
  if (!card) return false;
  await localUpsert(
    "cards",
    String(card.id),
    cardRow({ ...card, ...newCardRow(String(card.note_id), card.template_index as number, new Date()), note_id: card.note_id, template_index: card.template_index }),
  );
  return true;
}
