import { describe, expect, it, vi } from "vitest";
import { apercuDeNote, lifeOfCard } from "../../../src/lib/study/vie";
import { heureLocaleDuJour, jourLocal, joursLocauxEntre, lireJour } from "../../../src/lib/jours";

describe("local days", () => {
  it("runs in Paris time", () => {
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe("Europe/Paris");
  });

  it("today's day without an argument", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 2, 30, 0, 30));
    try {
      expect(jourLocal()).toBe("2025-03-30");
    } finally {
      vi.useRealTimers();
    }
  });

  it("counts calendar days across the spring and autumn clock changes", () => {
    // 2025-03-30: 02:00 becomes 03:00 in Paris; 2025-10-26: 03:00 becomes 02:00.
    expect(joursLocauxEntre(new Date(2025, 2, 29, 23, 30), new Date(2025, 2, 30, 23, 30))).toBe(1);
    expect(joursLocauxEntre(new Date(2025, 2, 29, 0, 10), new Date(2025, 2, 31, 0, 5))).toBe(2);
    expect(joursLocauxEntre(new Date(2025, 9, 25, 23, 59), new Date(2025, 9, 26, 23, 59))).toBe(1);
    const quatreHeures = [0, 1, 2].map((k) => new Date(heureLocaleDuJour(new Date(2025, 2, 29, 15), k, 4)));
    expect(quatreHeures.map((d) => [jourLocal(d), d.getHours(), d.getMinutes()])).toEqual([
      ["2025-03-29", 4, 0],
      ["2025-03-30", 4, 0],
      ["2025-03-31", 4, 0],
    ]);
    // 23 hours between the two 04:00 around the spring change
    expect(quatreHeures[2].getTime() - quatreHeures[1].getTime()).toBe(24 * 3_600_000);
    expect(quatreHeures[1].getTime() - quatreHeures[0].getTime()).toBe(23 * 3_600_000);
  });

  it.each([
    ["2025-02-28", true],
    ["2025-02-29", false],
    ["2024-02-29T12:00", true],
    ["2025-13-01", false],
    ["25-01-01", false],
  ])("day %s is valid: %s", (t, ok) => {
    expect(lireJour(t) !== null).toBe(ok);
  });
});

describe("life of a card", () => {
  const revue = (jour: number, heure = 10, note: unknown = 3) => ({
    reviewed_at: new Date(2025, 0, jour, heure).toISOString(),
    rating: note,
  });

  it("keeps the last 8 of 12 reviews and measures the first gap from the 4th", () => {
    const revues = Array.from({ length: 12 }, (_, i) => revue(1 + i * 2));
    revues.push({ reviewed_at: "n'importe quoi", rating: 3 }, { reviewed_at: null as never, rating: 3 });
    const vie = lifeOfCard(revues.reverse(), new Date(2025, 1, 3, 8).toISOString(), new Date(2025, 1, 1, 20));
    expect(vie.total).toBe(12);
    expect(vie.coupes).toBe(4);
    expect(vie.passages).toHaveLength(8);
    expect(vie.passages[0].cle).toBe(`${revue(9).reviewed_at}#4`);
    expect(vie.passages.map((p) => p.ecartJours)).toEqual([2, 2, 2, 2, 2, 2, 2, 2]);
    expect(vie.prochainJours).toBe(2);
  });

  it.each([
    ["same local day", [revue(5, 8), revue(5, 21)], 0],
    ["23:50 then 00:10", [{ reviewed_at: new Date(2025, 0, 5, 23, 50).toISOString(), rating: 1 }, { reviewed_at: new Date(2025, 0, 6, 0, 10).toISOString() }], 1],
  ])("%s", (_n, revues, ecart) => {
    const vie = lifeOfCard(revues, null, new Date(2025, 0, 10));
    expect(vie.passages.map((p) => p.ecartJours)).toEqual([null, ecart]);
    expect(vie.prochainJours).toBeNull();
  });

  it("a rating that is not a number reads 0", () => {
    expect(lifeOfCard([revue(3, 10, "3"), revue(4, 10, null)], null, new Date(2025, 0, 10)).passages.map((p) => p.note)).toEqual([0, 0]);
  });

  it("an overdue card has a negative next day", () => {
    expect(lifeOfCard([], new Date(2025, 0, 7, 23).toISOString(), new Date(2025, 0, 10, 1)).prochainJours).toBe(-3);
  });
});

describe("preview text of a note", () => {
  it.each([
    [{ fields: { front: "<p>Le&nbsp;<b>cœur</b></p>\n  bat" } }, "Le cœur bat"],
    [{ fields: { front: "  ", text: "Le {{c1::ventricule gauche::cavité}} éjecte dans l'{{c2::aorte}}" } }, "Le ventricule gauche éjecte dans l'aorte"],
    [{ fields: { latex: "x^2", back: "dos" } }, "x^2"],
    [{ fields: { front: "x".repeat(200) } }, "x".repeat(140)],
    [{ fields: { front: 42, back: "<img src='a.png'>" } }, "(carte sans texte)"],
    [{ fields: null }, "(carte sans texte)"],
  ])("%j gives %s", (note, texte) => {
    expect(apercuDeNote(note)).toBe(texte);
  });
});
