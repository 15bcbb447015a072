// The event editor's draft and what saving writes.
import { describe, expect, it } from "vitest";
import {
  avecDuree,
  brouillonDeLEvenement,
  brouillonHoraire,
  brouillonJournee,
  changerTitre,
  choisirType,
  contenuDuJour,
  dureeMinutes,
  enregistrable,
  joursRepetes,
  suiteEcheance,
} from "../../../src/lib/planning/editeur";
import type { CalendarEventView } from "../../../src/lib/localdb/lecture";

const iso = (a: number, m: number, j: number, h = 0, mi = 0) => new Date(a, m - 1, j, h, mi).toISOString();
const TYPES = [
  { id: "cm", name: "CM", color: "#0b8043" },
  { id: "ed", name: "ED", color: "#e67c73" },
];
const ev = (o: Partial<CalendarEventView>): CalendarEventView => ({
  id: "e1",
  title: "Cours",
  startsAt: iso(2026, 3, 25, 10),
  endsAt: iso(2026, 3, 25, 11),
  allDay: false,
  isExam: false,
  subjectId: null,
  typeId: null,
  color: "#123456",
  location: null,
  notes: null,
  googleId: null,
  ...o,
});

describe("title, type and colour", () => {
  it("guesses exam and type from the title until a type is picked", () => {
    let b = brouillonHoraire("2026-03-25", 600, 660);
    b = changerTitre(b, "Partiel de biochimie", false, TYPES);
    expect([b.isExam, b.typeId]).toEqual([true, null]);
    b = changerTitre(b, "TD cardio", false, TYPES);
    expect([b.isExam, b.typeId]).toEqual([false, "ed"]);
    b = choisirType(b, "__none__");
    b = changerTitre(b, "CM", true, TYPES);
    expect([b.isExam, b.typeId, b.title]).toEqual([false, null, "CM"]);
    expect(contenuDuJour(b, b.day, TYPES).color).toBe("#94a3b8");
    expect(contenuDuJour(choisirType(b, "cm"), b.day, TYPES).color).toBe("#0b8043");
    expect(contenuDuJour(choisirType(b, "__exam__"), b.day, TYPES)).toMatchObject({ isExam: true, typeId: null, color: "#d50000" });
  });
});

describe("payloads", () => {
  it("writes a timed event on its Day, trimmed, with empty optional texts as null", () => {
    const b = { ...brouillonHoraire("2026-03-29", 600, 690), title: "  CM Anatomie ", location: " ", notes: "à lire" };
    expect(contenuDuJour(b, b.day, TYPES)).toEqual({
      title: "CM Anatomie",
      startsAt: iso(2026, 3, 29, 10),
      endsAt: iso(2026, 3, 29, 11, 30),
      allDay: false,
      isExam: false,
      typeId: null,
      color: "#94a3b8",
      subjectId: null,
      location: null,
      notes: "à lire",
    });
  });

  it("writes a one-day all-day event from 00:00 to 23:59, whichever way its day was stored", () => {
    const attendu = { startsAt: iso(2026, 3, 29), endsAt: iso(2026, 3, 29, 23, 59), allDay: true };
    expect(contenuDuJour({ ...brouillonJournee("2026-03-29"), title: "x" }, "2026-03-29", [])).toMatchObject(attendu);
    for (const endsAt of [iso(2026, 3, 29, 23, 59), iso(2026, 3, 30)]) {
      const b = brouillonDeLEvenement(ev({ allDay: true, startsAt: iso(2026, 3, 29), endsAt }));
      expect(contenuDuJour(b, b.day, [])).toMatchObject(attendu);
    }
  });

  it("keeps the length of an all-day event of several days, moved with its first day", () => {
    const b = brouillonDeLEvenement(ev({ allDay: true, startsAt: iso(2026, 3, 27), endsAt: iso(2026, 3, 30) }));
    expect(contenuDuJour(b, b.day, [])).toMatchObject({ startsAt: iso(2026, 3, 27), endsAt: iso(2026, 3, 30) });
    expect(contenuDuJour(b, "2026-04-03", [])).toMatchObject({ startsAt: iso(2026, 4, 3), endsAt: iso(2026, 4, 6) });
  });

  it("keeps the day offset of a timed event ending after midnight, and a duration button brings it back to one day", () => {
    const b = brouillonDeLEvenement(ev({ startsAt: iso(2026, 10, 25, 23, 15), endsAt: iso(2026, 10, 26, 0, 30) }));
    expect([b.day, b.start, b.end, dureeMinutes(b)]).toEqual(["2026-10-25", "23:15", "00:30", 75]);
    expect(contenuDuJour(b, b.day, [])).toMatchObject({ startsAt: iso(2026, 10, 25, 23, 15), endsAt: iso(2026, 10, 26, 0, 30) });
    const c = avecDuree(b, 15);
    expect(contenuDuJour(c, c.day, [])).toMatchObject({ endsAt: iso(2026, 10, 25, 23, 30) });
  });

  it("saves an end typed before the start as typed, and sets 23:59 for one hour from 23:30", () => {
    const b = { ...brouillonHoraire("2026-03-25", 600, 660), end: "09:00" };
    expect(dureeMinutes(b)).toBe(0);
    expect(contenuDuJour(b, b.day, [])).toMatchObject({ endsAt: iso(2026, 3, 25, 9) });
    expect(avecDuree(brouillonHoraire("2026-03-25", 1410, 1425), 60).end).toBe("23:59");
  });
});

describe("weekly repeats and saving", () => {
  it.each([
    ["2025-01-06", "2025-01-27", ["2025-01-06", "2025-01-13", "2025-01-20", "2025-01-27"]],
    ["2026-03-16", "2026-04-06", ["2026-03-16", "2026-03-23", "2026-03-30", "2026-04-06"]],
    ["2025-01-06", "2025-01-05", []],
  ])("from %s to %s", (a, b, jours) => expect(joursRepetes(a, b)).toEqual(jours));

  it("stops at 300 copies and keeps 09:00 local across the clock change", () => {
    expect(joursRepetes("2025-01-06", "2031-01-06")).toHaveLength(300);
    const b = { ...brouillonHoraire("2026-03-16", 540, 600), title: "TD" };
    const heures = joursRepetes("2026-03-16", "2026-04-06").map((j) => new Date(contenuDuJour(b, j, []).startsAt!).getHours());
    expect(heures).toEqual([9, 9, 9, 9]);
  });

  it.each([
    ["an empty title", { title: "  " }, false],
    ["a weekly repeat without a last day", { repeat: "weekly", until: "" }, false],
    ["a weekly repeat ending before its first day", { repeat: "weekly", until: "2026-03-24" }, false],
    ["a weekly repeat ending on its first day", { repeat: "weekly", until: "2026-03-25" }, true],
    ["a plain event", {}, true],
  ] as const)("%s", (_cas, changes, ok) => {
    expect(enregistrable({ ...brouillonHoraire("2026-03-25", 600, 660), title: "TD", ...changes }, false)).toBe(ok);
  });

  it.each([
    [{ isExam: true, subjectId: "m" }, true, false, "poser"],
    [{ isExam: true, subjectId: "m" }, false, true, "retirer"],
    [{ isExam: false, subjectId: "m" }, true, true, "retirer"],
    [{ isExam: true, subjectId: null }, true, false, null],
  ] as const)("deadline after saving %o (wanted %s, had one %s)", (b, voulue, avait, attendu) => {
    expect(suiteEcheance(b, voulue, avait)).toBe(attendu);
  });
});
