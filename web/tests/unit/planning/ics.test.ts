// The calendar reader, in two zones: local times stay local clock times,
// UTC times stay instants, and hostile values are refused by name.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ErreurIcs, lireDateIcs, lireIcs, plierTexte } from "../../../src/lib/planning/ics";
import { ICS, regles, unEvenement } from "./fixturesIcs";

const local = (iso: string) => {
  const d = new Date(iso);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()} ${d.getHours()}:${String(d.getMinutes()).padStart(2, "0")}`;
};
const HEURE = 3_600_000;

describe.each(["Europe/Paris", "America/New_York"])("reading calendar files in %s", (zone) => {
  let avant: string | undefined;
  beforeAll(() => {
    avant = process.env.TZ;
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = avant;
  });

  it("reads a TZID time as local time and a trailing Z as UTC, skipping zone blocks", () => {
    const [cm, td] = lireIcs(ICS.zones);
    expect(lireIcs(ICS.zones)).toHaveLength(2);
    expect(local(cm.startsAt)).toBe("2025-1-6 9:00");
    expect(local(cm.endsAt)).toBe("2025-1-6 11:00");
    expect(td.startsAt).toBe("2025-01-06T09:00:00.000Z");
    expect(Date.parse(td.endsAt) - Date.parse(td.startsAt)).toBe(HEURE);
    expect(cm.allDay || td.allDay).toBe(false);
  });

  it("makes all-day events from local midnights and never repeats them", () => {
    const [journee, ferie, ...reste] = lireIcs(ICS.journees);
    expect(reste).toEqual([]);
    expect([journee.allDay, ferie.allDay]).toEqual([true, true]);
    expect([local(journee.startsAt), local(journee.endsAt)]).toEqual(["2025-1-6 0:00", "2025-1-7 0:00"]);
    expect([local(ferie.startsAt), local(ferie.endsAt)]).toEqual(["2025-1-10 0:00", "2025-1-10 1:00"]);
  });

  it("unfolds lines, reads the escapes it knows and skips events without a start or a title", () => {
    const evs = lireIcs(ICS.plie);
    expect(evs.map((e) => e.title)).toEqual(["CM Anatomie", "Révisions, groupe 1 salle 3\\;x", ""]);
    expect(evs.map((e) => e.location)).toEqual(["Amphi A, bâtiment 2", undefined, undefined]);
  });

  it("keeps a weekly lecture at its local clock time across the clock change", () => {
    const evs = lireIcs(ICS.hebdo);
    expect(evs).toHaveLength(10);
    expect(evs.map((e) => local(e.startsAt))).toEqual(
      ["3-2", "3-9", "3-16", "3-23", "3-30", "4-6", "4-13", "4-20", "4-27", "5-4"].map((j) => `2026-${j} 9:00`),
    );
    for (const e of evs) expect(Date.parse(e.endsAt) - Date.parse(e.startsAt)).toBe(1.5 * HEURE);
  });

  it("steps by INTERVAL weeks up to and including UNTIL", () => {
    expect(lireIcs(ICS.intervalle).map((e) => local(e.startsAt))).toEqual(["2026-3-2 9:00", "2026-3-16 9:00", "2026-3-30 9:00"]);
  });

  it("gives no copy for COUNT 0, at most 300, and one for other rules or open ones", () => {
    const parTitre = new Map<string, number>();
    for (const e of lireIcs(ICS.comptes)) parTitre.set(e.title, (parTitre.get(e.title) ?? 0) + 1);
    expect(Object.fromEntries(parTitre)).toEqual({ "cinq cents": 300, quotidien: 1, "sans fin": 1 });
  });

  it("leaves the lines of a reminder inside an event to the reminder", () => {
    expect(lireIcs(ICS.alarme)).toEqual([
      { title: "CM Biochimie", startsAt: "2025-01-06T08:00:00.000Z", endsAt: "2025-01-06T09:00:00.000Z", allDay: false, location: "Amphi B" },
    ]);
  });
});

describe("refusing values that do not read", () => {
  it.each([
    ["DTSTART:20251306T090000", "date illisible dans DTSTART : 20251306T090000"],
    ["DTSTART:20250431T090000", "date illisible dans DTSTART : 20250431T090000"],
    ["DTSTART:20250229", "date illisible dans DTSTART : 20250229"],
    ["DTSTART:20250106T250000", "date illisible dans DTSTART : 20250106T250000"],
    ["DTSTART:2025-01-06T09:00", "date illisible dans DTSTART : 2025-01-06T09:00"],
    ["DTSTART:20250106T09", "date illisible dans DTSTART : 20250106T09"],
    ["DTSTART:20250106T090000\r\nDTEND:2025O107T100000", "date illisible dans DTEND : 2025O107T100000"],
    ["DTSTART:20250106T090000\r\nRRULE:FREQ=WEEKLY;UNTIL=20251332", "date illisible dans UNTIL : 20251332"],
    ["DTSTART:20250106T090000\r\nRRULE:FREQ=WEEKLY;INTERVAL=deux;COUNT=3", "règle de répétition illisible : INTERVAL=deux"],
    ["DTSTART:20250106T090000\r\nRRULE:FREQ=WEEKLY;COUNT=-1", "règle de répétition illisible : COUNT=-1"],
  ])("%s", (lignes, message) => {
    expect(() => lireIcs(unEvenement(...lignes.split("\r\n")))).toThrow(new ErreurIcs(message));
  });

  it("refuses a file that expands past 50,000 events, saying how many", () => {
    expect(lireIcs(regles(166, 300))).toHaveLength(49_800);
    expect(() => lireIcs(regles(168, 300))).toThrow("trop d'événements dans ce fichier (50400, 50 000 au plus)");
  }, 30_000);

  it("reads a leap day, a date on its own and a time without seconds", () => {
    expect(lireDateIcs("20240229", "")?.dateOnly).toBe(true);
    expect(lireDateIcs("20250106T090000", "VALUE=DATE")?.dateOnly).toBe(true);
    expect(lireDateIcs("20250106T090000", "VALUE=DATE-TIME")?.dateOnly).toBe(false);
    expect(lireDateIcs("20250106T0930Z", "")?.instant).toBe(Date.UTC(2025, 0, 6, 9, 30));
  });
});

it("folds accents and case but keeps spaces", () => {
  expect(plierTexte(" Épreuve KHÔLLE ")).toBe(" epreuve kholle ");
});
