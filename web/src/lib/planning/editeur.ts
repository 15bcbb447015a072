// The event editor's values and what saving them writes: the draft filled
// from an event or a place on the grid, the type guessed from the title,
// the duration buttons, the payload of one Day and the weekly copies.
//
// An event's stored end is kept where the draft cannot show it: an all-day
// event of several days keeps its length (moved with its first day), and a
// timed event ending on a later day keeps that day offset, so that opening
// an event only to change its type never shortens it or ends it before it starts.
import { PALETTE_MATIERES } from "../library/matieres";
import type { EventInput } from "./ecriture";
import type { CalendarEventView, EventTypeEntry } from "../localdb/lecture";
import { ajouterJours, estJour, joursEntre, jourLocal, lireInstant } from "../jours";
import { hhmm, instantDuJour, lireHhmm, minutesLocales } from "./grille";
import { COULEUR_EXAMEN, COULEUR_SANS_TYPE, estEpreuve, typeDuTitre } from "./importCalendrier";

export interface BrouillonEvenement {
  id?: string;
  title: string;
  day: string;
  allDay: boolean;
  isExam: boolean;
  typeId: string | null;
  subjectId: string | null;
  start: string;
  end: string;
  color: string;
  location: string;
  notes: string;
  repeat: "none" | "weekly";
  until: string;
  /** Calendar days from the Day to the end of a timed event (0 within one day). */
  finDecalee: number;
  /** The stored end of an all-day event longer than one day, and the Day it was stored on. */
  finJournees: { endsAt: string; jour: string } | null;
}

export const REPETITIONS_MAX = 300;
export const CLE_TYPE_EXAMEN = "__exam__";
export const CLE_SANS_TYPE = "__none__";

const base = (jour: string): BrouillonEvenement => ({
  title: "",
  day: jour,
  allDay: false,
  isExam: false,
  typeId: null,
  subjectId: null,
  start: "08:00",
  end: "09:00",
  color: PALETTE_MATIERES[0],
  location: "",
  notes: "",
  repeat: "none",
  until: "",
  finDecalee: 0,
  finJournees: null,
});

export function brouillonHoraire(jour: string, debut: number, fin: number): BrouillonEvenement {
  // 1440 cannot be typed in a time field: a proposal ending at midnight shows 23:59.
  return { ...base(jour), start: hhmm(Math.min(debut, 1439)), end: hhmm(Math.min(fin, 1439)) };
}

export function brouillonJournee(jour: string): BrouillonEvenement {
  return { ...base(jour), allDay: true };
}

export function brouillonDeLEvenement(e: CalendarEventView): BrouillonEvenement {
  const debutMs = lireInstant(e.startsAt) ?? Date.now();
  const finMs = lireInstant(e.endsAt);
  const jour = jourLocal(debutMs);
  const b: BrouillonEvenement = {
    ...base(jour),
    id: e.id,
    title: e.title,
    allDay: e.allDay,
    isExam: e.isExam,
    typeId: e.isExam ? null : e.typeId,
    subjectId: e.subjectId,
    start: hhmm(minutesLocales(debutMs)),
    end: hhmm(minutesLocales(finMs ?? debutMs)),
    color: e.color || PALETTE_MATIERES[0],
    location: e.location ?? "",
    notes: e.notes ?? "",
  };
  if (finMs !== null && finMs > debutMs) {
    const decalage = joursEntre(jour, jourLocal(finMs));
    if (e.allDay) {
      // One day stored as 00:00 to 23:59 or to the next midnight is one day; a longer span keeps its end.
      const lendemain = instantDuJour(ajouterJours(jour, 1), 0).getTime();
      if (finMs > lendemain) b.finJournees = { endsAt: e.endsAt, jour };
    } else if (decalage > 0) b.finDecalee = decalage;
  }
  return b;
}

// ---- type from the title, picker ----

type TypeNomme = Pick<EventTypeEntry, "id" | "name" | "color">;

/** A new title; while no type was chosen it decides whether the event is an exam and which type it has. */
export function changerTitre(b: BrouillonEvenement, titre: string, typeChoisi: boolean, types: readonly TypeNomme[]): BrouillonEvenement {
  if (typeChoisi) return { ...b, title: titre };
  const isExam = estEpreuve(titre);
  return { ...b, title: titre, isExam, typeId: isExam ? null : (typeDuTitre(titre, types)?.id ?? null) };
}

export function choisirType(b: BrouillonEvenement, cle: string): BrouillonEvenement {
  if (cle === CLE_TYPE_EXAMEN) return { ...b, isExam: true, typeId: null };
  if (cle === CLE_SANS_TYPE) return { ...b, isExam: false, typeId: null };
  return { ...b, isExam: false, typeId: cle };
}

export function cleDuType(b: Pick<BrouillonEvenement, "isExam" | "typeId">): string {
  return b.isExam ? CLE_TYPE_EXAMEN : (b.typeId ?? CLE_SANS_TYPE);
}

export function couleurResolue(b: Pick<BrouillonEvenement, "isExam" | "typeId">, types: readonly TypeNomme[]): string {
  if (b.isExam) return COULEUR_EXAMEN;
  return types.find((t) => t.id === b.typeId)?.color ?? COULEUR_SANS_TYPE;
}

// ---- duration ----

export const DUREES_PROPOSEES = [15, 30, 60] as const;

export function dureeMinutes(b: Pick<BrouillonEvenement, "start" | "end" | "finDecalee">): number {
  const debut = lireHhmm(b.start) ?? 0;
  const fin = b.end === "" ? debut : (lireHhmm(b.end) ?? debut);
  return Math.max(0, fin + b.finDecalee * 1440 - debut);
}

/** The end a duration button sets: start plus n minutes, on the same day, 23:59 at the latest. */
export function avecDuree(b: BrouillonEvenement, n: number): BrouillonEvenement {
  const debut = lireHhmm(b.start) ?? 0;
  return { ...b, end: hhmm(Math.min(debut + n, 1439)), finDecalee: 0 };
}

// ---- saving ----

export function enregistrable(b: BrouillonEvenement, enCours: boolean): boolean {
  if (enCours || b.title.trim() === "") return false;
  if (b.id === undefined && b.repeat === "weekly") return estJour(b.until) && estJour(b.day) && b.until >= b.day;
  return true;
}

/** What is written for the draft on one Day. */
export function contenuDuJour(b: BrouillonEvenement, jour: string, types: readonly TypeNomme[]): EventInput {
  let startsAt: Date;
  let endsAt: string;
  if (b.allDay) {
    startsAt = instantDuJour(jour, 0);
    const longue = b.finJournees;
    if (longue) {
      // Moved by as many calendar days as its first day moved, at its stored clock time.
      const finMs = lireInstant(longue.endsAt) ?? startsAt.getTime();
      const jourFin = ajouterJours(jourLocal(finMs), joursEntre(longue.jour, jour));
      endsAt = instantDuJour(jourFin, minutesLocales(finMs)).toISOString();
    } else endsAt = instantDuJour(jour, 23 * 60 + 59).toISOString();
  } else {
    const debut = lireHhmm(b.start) ?? 0;
    const fin = b.end === "" ? debut : (lireHhmm(b.end) ?? debut);
    startsAt = instantDuJour(jour, debut);
    endsAt = instantDuJour(ajouterJours(jour, b.finDecalee), fin).toISOString();
  }
  return {
    title: b.title.trim(),
    startsAt: startsAt.toISOString(),
    endsAt,
    allDay: b.allDay,
    isExam: b.isExam,
    typeId: b.isExam ? null : b.typeId,
    color: couleurResolue(b, types),
    subjectId: b.subjectId,
    location: b.location.trim() === "" ? null : b.location,
    notes: b.notes.trim() === "" ? null : b.notes,
  };
}

/** The Days of a weekly repeat: every 7 calendar days from the first up to the last, 300 at most. */
export function joursRepetes(premier: string, dernier: string): string[] {
  const jours: string[] = [];
  if (!estJour(premier) || !estJour(dernier)) return jours;
  for (let j = premier; j <= dernier && jours.length < REPETITIONS_MAX; j = ajouterJours(j, 7)) jours.push(j);
  return jours;
}

export type SuiteEcheance = "poser" | "retirer" | null;

/** After saving one event: an exam with a subject gets its deadline when wanted; one that had a deadline loses it otherwise. */
export function suiteEcheance(b: Pick<BrouillonEvenement, "isExam" | "subjectId">, voulue: boolean, avaitEcheance: boolean): SuiteEcheance {
  if (b.isExam && b.subjectId !== null && voulue) return "poser";
  return avaitEcheance ? "retirer" : null;
}
