// The writes of the calendar: events, one by one or many in one bulk run,
// and event types.
import { localDB, notifierChangement, nouvelId, removeRow, withBulkWrites, writeRow } from "../localdb";
import { OK, champsDonnes, changer, type Ok } from "../localdb/changements";
import { COULEUR_TYPE_EVENEMENT, evenementVu, type CalendarEventView } from "../localdb/lecture";

export interface EventInput {
  title?: string | null;
  startsAt?: string | null;
  endsAt?: string | null;
  allDay?: boolean | null;
  isExam?: boolean | null;
  subjectId?: string | null;
  typeId?: string | null;
  color?: string | null;
  location?: string | null;
  notes?: string | null;
}

const COLONNES_EVENEMENT = {
  title: "title",
  startsAt: "starts_at",
  endsAt: "ends_at",
  allDay: "all_day",
  isExam: "is_exam",
  subjectId: "subject_id",
  typeId: "type_id",
  color: "color",
  location: "location",
  notes: "notes",
} as const;

async function creerEvenement(e: EventInput): Promise<CalendarEventView> {
  const id = nouvelId();
  const change: Record<string, unknown> = {
    starts_at: e.startsAt ?? null,
    ends_at: e.endsAt ?? null,
    all_day: e.allDay ?? false,
    is_exam: e.isExam ?? false,
    subject_id: e.subjectId ?? null,
    type_id: e.typeId ?? null,
    color: e.color ?? null,
    location: e.location ?? null,
    notes: e.notes ?? null,
  };
  if (e.title !== undefined && e.title !== null) change.title = e.title;
  await writeRow("calendar_events", id, change);
  return { ...evenementVu(localDB.getSync("calendar_events", id)!), googleId: null };
}

export const createEvent = (e: EventInput) => creerEvenement(e);

/** In order, in one bulk run: views re-read once, not once per event. */
export async function createEventsBulk(list: EventInput[]): Promise<{ created: number }> {
  try {
    await withBulkWrites(async () => {
      for (const e of list) await creerEvenement(e);
    });
  } finally {
    notifierChangement();
  }
  return { created: list.length };
}

export async function updateEvent(id: string, fields: EventInput): Promise<Ok> {
  return changer("calendar_events", id, champsDonnes(fields as Record<string, unknown>, COLONNES_EVENEMENT));
}

export async function deleteEvent(id: string): Promise<Ok> {
  await removeRow("calendar_events", id);
  return OK();
}

export async function createEventType(t?: { name?: string; color?: string | null; position?: number | null } | null) {
  const id = nouvelId();
  const name = t?.name ?? "";
  const color = t?.color ?? COULEUR_TYPE_EVENEMENT;
  const position = t?.position ?? 9999;
  await writeRow("event_types", id, { name, color, position });
  return { id, name, color, position };
}

export async function updateEventType(id: string, fields: { name?: string; color?: string | null; position?: number | null }): Promise<Ok> {
  return changer("event_types", id, champsDonnes(fields, { name: "name", color: "color", position: "position" }));
}

export async function deleteEventType(id: string): Promise<Ok> {
  await removeRow("event_types", id);
  return OK();
}
