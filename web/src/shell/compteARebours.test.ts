import { describe, expect, it } from "vitest";
import { cleDuCompte, joursRestants, periodeDuCompte, prochainExamen, type EvenementCompte } from "./compteARebours";

// Tests run in Europe/Paris: local times below are Paris times.
const local = (s: string) => new Date(s);
const examen = (startsAt: string, title = "Anatomie"): EvenementCompte => ({ title, startsAt, isExam: true });

describe("days left until an exam", () => {
  it.each([
    // now, exam start, days left
    ["2025-03-10T10:00", "2025-03-10T00:00", 0], // today at midnight
    ["2025-03-10T10:00", "2025-03-10T14:00", 1], // later today: a part of a day counts whole
    ["2025-03-10T10:00", "2025-03-11T08:00", 2],
    ["2025-03-10T10:00", "2025-03-17T00:00", 7],
    ["2025-03-10T10:00", "2025-03-17T08:00", 8],
    // Across the autumn change the day before the exam is 25 hours long:
    // counting 24-hour periods would show a day too many.
    ["2025-10-25T09:00", "2025-10-27T00:00", 2],
    ["2025-10-25T00:00", "2025-10-27T08:00", 3],
    // Across the spring change the day is 23 hours long.
    ["2025-03-29T23:30", "2025-03-31T00:00", 2],
    ["2025-03-29T23:30", "2025-03-30T23:30", 2],
  ])("now %s, exam %s → J-%i", (maintenant, debut, jours) => {
    expect(joursRestants(local(debut), local(maintenant))).toBe(jours);
  });
});

describe("the next exam", () => {
  const maintenant = local("2025-03-10T10:00");

  it("is the first exam from today's midnight on, by start; other events and past exams are skipped", () => {
    const evenements: EvenementCompte[] = [
      { title: "Cours", startsAt: local("2025-03-11T08:00").toISOString(), isExam: false },
      examen(local("2025-03-09T08:00").toISOString(), "Hier"),
      examen(local("2025-04-02T08:00").toISOString(), "Plus tard"),
      examen(local("2025-03-17T08:00").toISOString(), "Bientôt"),
    ];
    expect(prochainExamen(evenements, maintenant)).toMatchObject({ titre: "Bientôt", jours: 8, urgent: false });
  });

  it("is urgent from seven days left", () => {
    const e = prochainExamen([examen(local("2025-03-17T00:00").toISOString())], maintenant);
    expect(e).toMatchObject({ jours: 7, urgent: true });
  });

  it("is none without an exam", () => {
    expect(prochainExamen([], maintenant)).toBeNull();
  });

  it("is asked for over 240 calendar days, with a key that changes once a day", () => {
    const { de, a } = periodeDuCompte(maintenant);
    expect(new Date(de)).toEqual(local("2025-03-10T00:00"));
    // 240 days later, in summer time: still local midnight.
    expect(new Date(a)).toEqual(local("2025-11-05T00:00"));
    expect(cleDuCompte(local("2025-03-10T23:59"))).toEqual(cleDuCompte(local("2025-03-10T00:01")));
    expect(cleDuCompte(local("2025-03-11T00:01"))).not.toEqual(cleDuCompte(local("2025-03-10T23:59")));
    expect(cleDuCompte(maintenant)[0]).toBe("countdown");
  });
});
