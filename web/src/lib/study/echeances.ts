// Deck deadlines: a date by which the user wants to know a deck, the decks
// of a chapter or a subject, or those of an exam's subject. Seen cards due
// after the deadline day are brought back to the days between tomorrow and
// the deadline, dealt one at a time over those days under a daily ceiling,
// at 04:00 local time. Only `due` changes: the memory state stays, so FSRS
// takes over again from the new due time.
import { localDB, nouvelId, removeRow, writeRow, type Row } from "../localdb";
import { estVivante, ligneVivante, lignesVivantes } from "./magasin";
import { deckStudySettings } from "./moteur";
import { normaliserEtat } from "./planificateur";
import { finDuJourLocal, heureLocaleDuJour, iso, jourLocal, joursJusquAuJour, lireInstant, lireJour } from "../jours";

export const PORTEES_ECHEANCE = ["deck", "chapitre", "matiere", "examen"] as const;
export type PorteeEcheance = (typeof PORTEES_ECHEANCE)[number];

export interface DeckDeadline {
  id: string;
  portee: PorteeEcheance;
  cibleId: string;
  /** YYYY-MM-DD */
  date: string;
}

export interface DeadlineSpreadReport {
  avancees: number;
  refusees: number;
  joursRestants: number;
  parJour: number;
  neuves: number;
  neuvesParJour: number;
  tenable: boolean;
}

function rapportVide(): DeadlineSpreadReport {
  return { avancees: 0, refusees: 0, joursRestants: 0, parJour: 0, neuves: 0, neuvesParJour: 0, tenable: true };
}

function texte(v: unknown): string {
  return v === null || v === undefined ? "" : String(v);
}

export function lireEcheances(): DeckDeadline[] {
  const out: DeckDeadline[] = [];
  for (const row of lignesVivantes("deck_deadlines")) {
    if (typeof row.due_on !== "string") continue;
    const kind = row.cible_kind as PorteeEcheance;
    const cible = texte(row.cible_id);
    let portee: PorteeEcheance;
    let cibleId: string;
    if ((PORTEES_ECHEANCE as readonly unknown[]).includes(kind) && cible !== "") {
      portee = kind;
      cibleId = cible;
    } else if (texte(row.deck_id) !== "") {
      // A row written before targets existed: a deadline of its deck.
      portee = "deck";
      cibleId = texte(row.deck_id);
    } else continue;
    out.push({ id: String(row.id), portee, cibleId, date: row.due_on.slice(0, 10) });
  }
  return out;
}

export function echeancesDesDecks(): Record<string, string> {
  const out: Record<string, string> = {};
  for (const e of lireEcheances()) if (e.portee === "deck") out[e.cibleId] = e.date;
  return out;
}

export async function poserEcheance(portee: PorteeEcheance, cibleId: string, date: string): Promise<void> {
  const existante = lireEcheances().find((e) => e.portee === portee && e.cibleId === cibleId);
  await writeRow("deck_deadlines", existante?.id ?? nouvelId(), {
    deck_id: portee === "deck" ? cibleId : null,
    cible_kind: portee,
    cible_id: cibleId,
    due_on: date,
  });
}

/** Deletes every deadline of the target; cards already brought forward keep their due times. */
export async function retirerEcheance(portee: PorteeEcheance, cibleId: string): Promise<void> {
  for (const e of lireEcheances()) {
    if (e.portee === portee && e.cibleId === cibleId) await removeRow("deck_deadlines", e.id);
  }
}

export function poserEcheanceDeck(deckId: string, date: string): Promise<void> {
  return poserEcheance("deck", deckId, date);
}

export function retirerEcheanceDeck(deckId: string): Promise<void> {
  return retirerEcheance("deck", deckId);
}

function decksDuChapitre(chapitreId: string, decks: Set<string>): void {
  for (const d of lignesVivantes("decks")) if (texte(d.chapter_id) === chapitreId) decks.add(String(d.id));
  const docs = new Set(
    lignesVivantes("documents")
      .filter((doc) => texte(doc.chapter_id) === chapitreId)
      .map((doc) => String(doc.id)),
  );
  if (docs.size === 0) return;
  for (const n of lignesVivantes("notes")) {
    if (texte(n.deck_id) !== "" && docs.has(texte(n.source_document_id))) decks.add(String(n.deck_id));
  }
}

function decksDeLaMatiere(sujetId: string, decks: Set<string>): void {
  for (const c of lignesVivantes("chapters")) if (texte(c.subject_id) === sujetId) decksDuChapitre(String(c.id), decks);
  for (const d of lignesVivantes("decks")) if (texte(d.subject_id) === sujetId) decks.add(String(d.id));
}

/** The ids of the decks a target covers, each once. */
export function decksDeLaCible(portee: PorteeEcheance, cibleId: string): string[] {
  const decks = new Set<string>();
  const id = texte(cibleId);
  if (id === "") return [];
  switch (portee) {
    case "deck":
      if (ligneVivante("decks", id)) decks.add(id);
      break;
    case "chapitre":
      decksDuChapitre(id, decks);
      break;
    case "matiere":
      decksDeLaMatiere(id, decks);
      break;
    case "examen": {
      const ev = ligneVivante("calendar_events", id);
      if (ev && texte(ev.subject_id) !== "") decksDeLaMatiere(texte(ev.subject_id), decks);
      break;
    }
  }
  return [...decks];
}

/** The local day (YYYY-MM-DD) on which a calendar event starts. */
export function dateDeLExamen(eventId: string): string | undefined {
  const ev = ligneVivante("calendar_events", eventId);
  if (!ev || typeof ev.starts_at !== "string") return undefined;
  const t = lireInstant(ev.starts_at);
  return t === null ? undefined : jourLocal(t);
}

/**
 * Deals n cards over d days, one at a time to each day in turn, no day
 * going over the ceiling: the counts differ by at most one, the extra cards
 * on the earliest days; what finds no room is not placed.
 */
export function repartirEnTourniquet(n: number, jours: number, plafond: number | null): number[] {
  const d = Math.max(0, Math.floor(jours));
  const cartes = Math.max(0, Math.floor(n));
  if (d === 0) return [];
  const c = plafond === null || plafond === undefined ? Infinity : Math.max(0, Math.floor(plafond));
  const placees = Math.min(cartes, c * d);
  const base = Math.floor(placees / d);
  const reste = placees - base * d;
  return Array.from({ length: d }, (_, k) => base + (k < reste ? 1 : 0));
}

function plusPetitPlafond(valeurs: (number | null)[]): number | null {
  const caps = valeurs.filter((v): v is number => v !== null);
  return caps.length ? Math.min(...caps) : null;
}

export async function ramenerAvantEcheance(
  deckIds: readonly string[],
  date: string,
  now: Date | number = Date.now(),
): Promise<DeadlineSpreadReport> {
  const decks = new Set(deckIds.map(texte).filter((d) => d !== ""));
  if (decks.size === 0) return rapportVide();
  const jour = lireJour(date);
  if (!jour) return rapportVide();
  const joursRestants = joursJusquAuJour(now, jour);
  if (joursRestants <= 0) return rapportVide();

  const reglages = [...decks].map((d) => deckStudySettings(d));
  const plafond = plusPetitPlafond(reglages.map((r) => r.revisionsParJour));
  const capNeuves = plusPetitPlafond(reglages.map((r) => r.nouvellesParJour));
  const fin = finDuJourLocal(jour);

  const notes = new Map<string, Row>();
  for (const n of lignesVivantes("notes")) if (decks.has(texte(n.deck_id))) notes.set(String(n.id), n);
  let neuves = 0;
  const aDeplacer: { card: Row; due: number }[] = [];
  for (const card of localDB.getAllSync("cards")) {
    if (!estVivante(card) || card.suspended || !notes.has(texte(card.note_id))) continue;
    const reps = card.reps;
    if (normaliserEtat(card.state) === "new" || typeof reps !== "number" || !reps) {
      neuves++;
      continue;
    }
    if (typeof card.due !== "string") continue;
    const due = lireInstant(card.due);
    if (due !== null && due > fin) aDeplacer.push({ card, due });
  }
  // Latest first: tomorrow takes the cards that were due latest, and those
  // left without room are the ones due soonest after the deadline.
  aDeplacer.sort((a, b) => b.due - a.due);

  const comptes = repartirEnTourniquet(aDeplacer.length, joursRestants, plafond);
  let p = 0;
  for (let k = 1; k <= joursRestants; k++) {
    const due = iso(heureLocaleDuJour(now, k, 4));
    for (let i = 0; i < comptes[k - 1]; i++, p++) {
      await writeRow("cards", String(aDeplacer[p].card.id), { due });
    }
  }
  const avancees = p;
  const refusees = aDeplacer.length - avancees;
  const neuvesParJour = neuves ? Math.ceil(neuves / joursRestants) : 0;
  return {
    avancees,
    refusees,
    joursRestants,
    parJour: Math.ceil(avancees / joursRestants),
    neuves,
    neuvesParJour,
    tenable: refusees === 0 && (capNeuves === null || neuvesParJour <= capNeuves),
  };
}

export async function ramenerCibleAvantEcheance(
  portee: PorteeEcheance,
  cibleId: string,
  date: string,
  now: Date | number = Date.now(),
): Promise<DeadlineSpreadReport> {
  const decks = decksDeLaCible(portee, cibleId);
  return decks.length ? ramenerAvantEcheance(decks, date, now) : rapportVide();
}

/** Applies every deadline still to come, one date after the other. */
export async function appliquerLesEcheances(now: Date | number = Date.now()): Promise<void> {
  const echeances = lireEcheances();
  if (echeances.length === 0) return;
  const aujourdhui = jourLocal(now);
  const parDate = new Map<string, Set<string>>();
  for (const e of echeances) {
    const date = (e.portee === "examen" ? dateDeLExamen(e.cibleId) : undefined) ?? e.date;
    if (date < aujourdhui) continue;
    let decks = parDate.get(date);
    if (!decks) parDate.set(date, (decks = new Set()));
    for (const d of decksDeLaCible(e.portee, e.cibleId)) decks.add(d);
  }
  for (const [date, decks] of parDate) {
    if (decks.size) await ramenerAvantEcheance([...decks], date, now);
  }
}
