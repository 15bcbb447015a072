// Geometry of the day and week grid: clock positions across clock changes, snapping, limits, overlap layout.
import { describe, expect, it } from "vitest";
import {
  colonnesDeChevauchement,
  debutDeSeanceGlissee,
  defilementInitial,
  fantome,
  finirSelection,
  glisserEvenement,
  instantDuJour,
  libelleFuseau,
  minutesDuPointeur,
  placeDEvenement,
  pxDeMinutes,
} from "../../../src/lib/planning/grille";

const local = (a: number, m: number, j: number, h = 0, mi = 0) => new Date(a, m - 1, j, h, mi).getTime();

describe("clock positions", () => {
  it.each([
    // the Sundays of the Paris clock changes: 10:00 is on the 10:00 line
    ["10:00 on 29 March 2026", local(2026, 3, 29, 10), local(2026, 3, 29, 11), 600, 660],
    ["10:00 on 25 October 2026", local(2026, 10, 25, 10), local(2026, 10, 25, 11), 600, 660],
    ["an end on the next day", local(2026, 10, 25, 23, 15), local(2026, 10, 26, 0, 30), 1395, 1440],
    // an end before the start, or none, is drawn 15 minutes long
    ["an end before the start", local(2026, 3, 25, 10), local(2026, 3, 25, 9), 600, 615],
    ["no end", local(2026, 3, 25, 10), null, 600, 615],
  ])("%s", (_cas, debut, fin, attenduDebut, attenduFin) => {
    expect(placeDEvenement(debut, fin)).toEqual({ debut: attenduDebut, fin: attenduFin });
  });

  it.each([
    ["2026-03-29", 1440, local(2026, 3, 30)],
    ["2026-10-25", 1440, local(2026, 10, 26)],
    ["2026-03-29", 600, local(2026, 3, 29, 10)],
    ["2026-10-25", 150, local(2026, 10, 25, 2, 30)],
  ])("%s at minute %d", (jour, m, attendu) => expect(instantDuJour(jour, m).getTime()).toBe(attendu));

  it.each([
    [new Date(2026, 0, 15), "GMT+01"],
    [new Date(2026, 6, 15), "GMT+02"],
  ])("offset label of %s", (d, l) => expect(libelleFuseau(d)).toBe(l));
});

describe("gestures", () => {
  const y = (h: number, m: number) => pxDeMinutes(h * 60 + m);

  it("creates one hour from a click, and snaps a drag to the nearest quarter", () => {
    // a click at 10:07
    const a = minutesDuPointeur(y(10, 7), "bas");
    expect(finirSelection(a, a)).toEqual({ debut: 600, fin: 660 });
    // a drag 10:07 → 10:20 is under 30 minutes
    expect(finirSelection(a, minutesDuPointeur(y(10, 20), "proche"))).toEqual({ debut: 600, fin: 660 });
    // a drag 10:00 → 11:40
    expect(finirSelection(minutesDuPointeur(y(10, 0), "bas"), minutesDuPointeur(y(11, 40), "proche"))).toEqual({ debut: 600, fin: 705 });
    // upwards, and near midnight
    expect(finirSelection(720, 600)).toEqual({ debut: 600, fin: 720 });
    expect(finirSelection(1410, 1410)).toEqual({ debut: 1410, fin: 1440 });
    expect(minutesDuPointeur(-40, "bas")).toBe(0);
    expect(minutesDuPointeur(y(30, 0), "proche")).toBe(1440);
    expect(fantome(1425)).toEqual({ debut: 1380, fin: 1440 });
  });

  it.each([
    ["deplacer", 600, 660, 37, { debut: 630, fin: 690 }],
    ["deplacer", 600, 660, 2000, { debut: 1380, fin: 1440 }],
    ["deplacer", 600, 660, -2000, { debut: 0, fin: 60 }],
    // from 23:00 down: stops at 24:00
    ["bas", 1380, 1410, 300, { debut: 1380, fin: 1440 }],
    ["bas", 600, 660, -300, { debut: 600, fin: 615 }],
    ["haut", 600, 660, 300, { debut: 645, fin: 660 }],
    ["haut", 60, 120, -300, { debut: 0, fin: 120 }],
  ] as const)("%s %d–%d by %d", (mode, debut, fin, decalage, attendu) => {
    expect(glisserEvenement(mode, debut, fin, decalage)).toEqual(attendu);
  });

  it("keeps a dragged plan item's grab offset and keeps it inside the day", () => {
    expect(debutDeSeanceGlissee(845, 0, 30)).toBe(840);
    expect(debutDeSeanceGlissee(860, 20, 30)).toBe(840);
    expect(debutDeSeanceGlissee(1439, 0, 30)).toBe(1410);
    expect(debutDeSeanceGlissee(-5, 10, 30)).toBe(0);
  });

  it("opens on the earliest timed start, else now on today, else 08:00", () => {
    expect(defilementInitial([600, 540], 900, 500)).toBe(pxDeMinutes(510));
    expect(defilementInitial([], 900, 500)).toBe(pxDeMinutes(900) - 175);
    expect(defilementInitial([], null, 500)).toBe(pxDeMinutes(480));
  });
});

describe("side by side", () => {
  // Items written in minutes of one day, handed over as the instants they stand for.
  const minuit = new Date(2026, 2, 10).getTime();
  const lay = (items: [string, number, number][]) => {
    const m = colonnesDeChevauchement(items.map(([id, debut, fin]) => ({ id, debutMs: minuit + debut * 60_000, finMs: minuit + fin * 60_000 })));
    return Object.fromEntries([...m].map(([id, v]) => [id, [v.colonne, v.colonnes]]));
  };

  it("puts two 10–11 events and one 10:30–12 in three columns, and a 12–13 after them full width", () => {
    expect(lay([["a", 600, 660], ["b", 600, 660], ["c", 630, 720], ["d", 720, 780]])).toEqual({ a: [0, 3], b: [1, 3], c: [2, 3], d: [0, 1] });
  });

  it("counts every item at least 33 minutes and reuses a column freed before a start", () => {
    // 10:00–10:10 still holds its column until 10:33
    expect(lay([["a", 600, 610], ["b", 620, 640]])).toEqual({ a: [0, 2], b: [1, 2] });
    expect(lay([["a", 600, 610], ["b", 633, 640]])).toEqual({ a: [0, 1], b: [0, 1] });
    expect(lay([["a", 600, 720], ["b", 600, 630], ["c", 640, 700]])).toEqual({ b: [0, 2], a: [1, 2], c: [0, 2] });
  });

  it("takes start and end instants and holds each for 33 minutes, not 33 ms", () => {
    const a = new Date(2026, 2, 10, 10, 0).getTime();
    const places = colonnesDeChevauchement([
      { id: "a", debutMs: a, finMs: a + 60_000 },
      { id: "b", debutMs: a + 20 * 60_000, finMs: a + 25 * 60_000 },
      { id: "c", debutMs: a + 33 * 60_000, finMs: a + 40 * 60_000 },
    ]);
    expect(Object.fromEntries([...places].map(([id, v]) => [id, [v.colonne, v.colonnes]]))).toEqual({ a: [0, 2], b: [1, 2], c: [0, 2] });
  });
});
