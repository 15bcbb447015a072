// Small calendar files, each showing one thing a faculty export does.
// Lines are joined with CR LF, as exports write them.
const fichier = (...lignes: string[]) => lignes.join("\r\n") + "\r\n";
const cal = (...evenements: string[][]) =>
  fichier("BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Faculte//Emploi du temps//FR", ...evenements.flat(), "END:VCALENDAR");
const ev = (...lignes: string[]) => ["BEGIN:VEVENT", ...lignes, "END:VEVENT"];

export const ICS = {
  // A zone block, a TZID that is not this device's zone, and a UTC time.
  zones: cal(
    ["BEGIN:VTIMEZONE", "TZID:Europe/Paris", "BEGIN:STANDARD", "DTSTART:19701025T030000", "TZOFFSETFROM:+0200", "TZOFFSETTO:+0100", "END:STANDARD", "END:VTIMEZONE"],
    ev("UID:1", "DTSTART;TZID=Europe/Paris:20250106T090000", "DTEND;TZID=Europe/Paris:20250106T110000", "SUMMARY:CM Anatomie"),
    ev("UID:2", "DTSTART:20250106T090000Z", "SUMMARY:TD Physiologie"),
  ),
  // All-day events, with and without an end; a repeat on a day is not expanded.
  journees: cal(
    ev("DTSTART;VALUE=DATE:20250106", "DTEND;VALUE=DATE:20250107", "SUMMARY:Journée portes ouvertes"),
    ev("DTSTART;VALUE=DATE:20250110", "SUMMARY:Férié", "RRULE:FREQ=WEEKLY;COUNT=4"),
  ),
  // Folded lines (a space and a tab), escapes in the title and the place.
  plie: cal(
    ev("DTSTART:20250106T080000Z", "SUMMARY:CM Anat", " omie", "LOCATION:Amphi A\\, bâti", "\tment 2", "DESCRIPTION:ignoré"),
    ev("DTSTART:20250107T080000Z", "SUMMARY:Révisions\\, groupe 1\\nsalle 3\\;x  ", "LOCATION:   "),
    ev("DTSTART:20250108T080000Z", "LOCATION:sans titre"),
    ev("SUMMARY:sans début"),
    ev("DTSTART:20250109T080000Z", "SUMMARY:"),
  ),
  // Every Monday at 09:00 local, across the spring clock changes of both sides of the Atlantic.
  hebdo: cal(ev("DTSTART:20260302T090000", "DTEND:20260302T103000", "SUMMARY:CM Cardio", "RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO")),
  // Every second week up to and including the UNTIL instant.
  intervalle: cal(ev("DTSTART:20260302T090000", "SUMMARY:TP Histologie", "RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20260330T090000")),
  // What COUNT, FREQ and their absence give.
  comptes: cal(
    ev("DTSTART:20260302T090000", "SUMMARY:zéro", "RRULE:FREQ=WEEKLY;COUNT=0"),
    ev("DTSTART:20260302T100000", "SUMMARY:cinq cents", "RRULE:FREQ=WEEKLY;COUNT=500"),
    ev("DTSTART:20260302T110000", "SUMMARY:quotidien", "RRULE:FREQ=DAILY;COUNT=5"),
    ev("DTSTART:20260302T120000", "SUMMARY:sans fin", "RRULE:FREQ=WEEKLY"),
  ),
  // An e-mail reminder inside the event carries its own SUMMARY.
  alarme: cal(
    ev("DTSTART:20250106T080000Z", "SUMMARY:CM Biochimie", "BEGIN:VALARM", "ACTION:EMAIL", "SUMMARY:Rappel de cours", "DTSTART:20991231T000000Z", "END:VALARM", "LOCATION:Amphi B"),
  ),
  // Only a zone block: nothing to import.
  vide: cal(["BEGIN:VTIMEZONE", "TZID:Europe/Paris", "END:VTIMEZONE"]),
} as const;

/** One timed event with the given date lines and rule. */
export function unEvenement(...lignes: string[]): string {
  return cal(ev("SUMMARY:Cours", ...lignes));
}

/** `n` weekly rules of `copies` copies each. */
export function regles(n: number, copies: number): string {
  return cal(...Array.from({ length: n }, (_, i) => ev(`DTSTART:20260302T${String(8 + (i % 10)).padStart(2, "0")}0000`, `SUMMARY:Cours ${i}`, `RRULE:FREQ=WEEKLY;COUNT=${copies}`)));
}
