// Spans, navigation, titles, colours, month cells and stored preferences of the Planning page.
import { describe, expect, it } from "vitest";
import {
  CLE_J_PAGE_MIGRE,
  CLE_METHODE_J,
  CLE_PAGE,
  CLE_TYPES_MASQUES,
  actionDeTouche,
  bornesDeLecture,
  couleurDeTexte,
  deplacerCurseur,
  elementsDuJour,
  evenementsMontres,
  joursDeLaPlage,
  lirePreferences,
  pageEffective,
  plageDeVue,
  semaineIso,
  titreDeVue,
  type Stockage,
  type EvenementVu,
} from "../../../src/lib/planning/vues";
import { lireSeance } from "../../../src/lib/planning/seances";
import type { CalendarEventView } from "../../../src/lib/localdb/lecture";

const local = (a: number, m: number, j: number, h = 0, mi = 0) => new Date(a, m - 1, j, h, mi);

describe("spans of the views", () => {
  it.each([
    // a week holding the spring clock change is still Monday 00:00 to the next Monday 00:00, 167 hours
    ["week", local(2026, 3, 25, 15), local(2026, 3, 23), local(2026, 3, 30), 7],
    ["week", local(2026, 10, 25, 23, 15), local(2026, 10, 19), local(2026, 10, 26), 7],
    ["day", local(2026, 3, 29, 12), local(2026, 3, 29), local(2026, 3, 30), 1],
    // June 2026 starts on a Monday: the grid starts on that day
    ["month", local(2026, 6, 17), local(2026, 6, 1), local(2026, 7, 13), 42],
    ["month", local(2026, 3, 10), local(2026, 2, 23), local(2026, 4, 6), 42],
    ["year", local(2026, 5, 5), local(2026, 1, 1), local(2027, 1, 1), 365],
  ] as const)("%s of %s", (vue, curseur, debut, fin, jours) => {
    const p = plageDeVue(vue, curseur);
    expect(p.debut.getTime()).toBe(debut.getTime());
    expect(p.fin.getTime()).toBe(fin.getTime());
    expect(joursDeLaPlage(p)).toHaveLength(jours);
  });

  it("reads events up to the last millisecond before the excluded end", () => {
    const p = plageDeVue("week", local(2026, 3, 25));
    const [, fin] = bornesDeLecture(p);
    expect(Date.parse(fin)).toBe(local(2026, 3, 30).getTime() - 1);
  });

  it.each([
    ["day", local(2026, 3, 28, 10), 1, local(2026, 3, 29, 10)],
    ["week", local(2026, 3, 25, 10), -1, local(2026, 3, 18, 10)],
    ["month", local(2026, 1, 31, 10), 1, local(2026, 2, 1)],
    ["month", local(2026, 3, 31), -1, local(2026, 2, 1)],
    ["year", local(2026, 8, 20), 1, local(2027, 8, 1)],
  ] as const)("%s from %s by %d", (vue, curseur, sens, attendu) => {
    expect(deplacerCurseur(vue, curseur, sens).getTime()).toBe(attendu.getTime());
  });
});

describe("toolbar titles", () => {
  it.each([
    [local(2025, 12, 29), 1],
    [local(2026, 1, 1), 1],
    [local(2026, 12, 31), 53],
    [local(2027, 1, 3), 53],
    [local(2026, 3, 23), 13],
  ])("ISO week of %s is %d", (d, n) => expect(semaineIso(d)).toBe(n));

  it.each([
    ["week", local(2025, 12, 31), "déc. 2025 – janv. 2026", "Semaine 1 · du 29 au 4 janv."],
    ["week", local(2026, 3, 31), "Mars – avr. 2026", "Semaine 14 · du 30 au 5 avr."],
    ["week", local(2026, 3, 25), "Mars 2026", "Semaine 13 · du 23 au 29"],
    ["month", local(2026, 3, 25), "Mars 2026", null],
    ["year", local(2026, 3, 25), "2026", null],
    ["day", local(2026, 3, 25), "25 mars 2026", null],
  ] as const)("%s of %s", (vue, d, titre, sousTitre) => {
    expect(titreDeVue(vue, d, "fr-FR")).toEqual({ titre, sousTitre });
  });
});

describe("colours and filters", () => {
  it.each([
    ["#ffffff", "#1d1d1f"],
    ["#fff", "#1d1d1f"],
    ["#FDE68A", "#1d1d1f"],
    ["#3f51b5", "#ffffff"],
    ["#d50000", "#ffffff"],
    ["#000", "#ffffff"],
    ["pas une couleur", "#ffffff"],
  ])("text on %s is %s", (c, t) => expect(couleurDeTexte(c)).toBe(t));

  const ev = (o: Partial<CalendarEventView>): CalendarEventView => ({
    id: "e",
    title: "",
    startsAt: "2026-03-25T09:00:00.000Z",
    endsAt: "2026-03-25T10:00:00.000Z",
    allDay: false,
    isExam: false,
    subjectId: null,
    typeId: null,
    color: null,
    location: null,
    notes: null,
    googleId: null,
    ...o,
  });

  it("hides by key, draws types in their colour, and keeps events of a deleted type when everything is hidden", () => {
    const types = [{ id: "cm", name: "CM", color: "#0b8043", position: 0 }];
    const events = [
      ev({ id: "exam", isExam: true, typeId: "cm" }),
      ev({ id: "typé", typeId: "cm", color: "#123456" }),
      ev({ id: "orphelin", typeId: "supprimé", color: "#abcdef" }),
      ev({ id: "nu" }),
      ev({ id: "illisible", startsAt: "n'importe quoi" }),
    ];
    const vus = evenementsMontres(events, types, new Set());
    expect(vus.map((e) => [e.id, e.couleurVue])).toEqual([
      ["exam", "#d50000"],
      ["typé", "#0b8043"],
      ["orphelin", "#abcdef"],
      ["nu", "#94a3b8"],
      ["illisible", "#94a3b8"],
    ]);
    expect(vus[4].debutMs).toBeNull();
    const tout = evenementsMontres(events, types, new Set(["__exam__", "cm"]));
    expect(tout.map((e) => e.id)).toEqual(["orphelin", "nu", "illisible"]);
  });

  it("orders a month cell: all-day events, then by start, events before items on equal keys", () => {
    const jour = "2026-03-25";
    const vu = (id: string, h: number, allDay = false): EvenementVu => {
      const t = local(2026, 3, 25, h).getTime();
      return { ...ev({ id, allDay }), couleurVue: "", debutMs: t, finMs: t + 3_600_000 };
    };
    const seance = (id: string, start: number | null) => lireSeance({ id, day: jour, start_min: start, kind: "j", title: id });
    const items = elementsDuJour(
      jour,
      [vu("e14", 14), vu("jour", 0, true), vu("e9", 9)],
      [seance("s-libre", null), seance("s9", 540), seance("s8", 480), lireSeance({ id: "ailleurs", day: "2026-03-26", kind: "j" })],
    );
    expect(items.map((x) => (x.genre === "evenement" ? x.evenement.id : x.seance.id))).toEqual(["jour", "s8", "e9", "s9", "e14", "s-libre"]);
  });
});

describe("page and preferences", () => {
  it.each([
    ["j", true, true, "j"],
    ["officiel", true, true, "officiel"],
    ["officiel", false, true, "j"],
    ["j", true, false, "officiel"],
  ] as const)("stored %s, planning %s, J %s → %s", (s, p, j, attendu) => expect(pageEffective(s, p, j)).toBe(attendu));

  const memoire = (init: Record<string, string> = {}): Stockage & { m: Map<string, string> } => {
    const m = new Map(Object.entries(init));
    return { m, getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v) };
  };

  it("hides the J items on the first visit only and remembers it", () => {
    const s = memoire({ [CLE_TYPES_MASQUES]: '["cm"]', [CLE_PAGE]: "j" });
    expect(lirePreferences(s)).toEqual({ page: "j", masques: new Set(["cm", CLE_METHODE_J]) });
    expect(s.m.get(CLE_J_PAGE_MIGRE)).toBe("1");
    expect(JSON.parse(s.m.get(CLE_TYPES_MASQUES)!)).toEqual(["cm", CLE_METHODE_J]);
    // shown again by the student: stays shown
    s.m.set(CLE_TYPES_MASQUES, "[]");
    expect(lirePreferences(s).masques.size).toBe(0);
  });

  it("gives the defaults when storage is unreadable or holds rubbish, and writes nothing then", () => {
    const refuse: Stockage = {
      getItem: () => {
        throw new Error("refusé");
      },
      setItem: () => {
        throw new Error("refusé");
      },
    };
    expect(lirePreferences(refuse)).toEqual({ page: "officiel", masques: new Set([CLE_METHODE_J]) });
    const brouille = memoire({ [CLE_TYPES_MASQUES]: "{pas du json", [CLE_PAGE]: "autre", [CLE_J_PAGE_MIGRE]: "1" });
    expect(lirePreferences(brouille)).toEqual({ page: "officiel", masques: new Set() });
  });

  it.each([
    [{ key: "s" }, "fr", "week"],
    [{ key: "S" }, "fr", "week"],
    [{ key: "w" }, "en", "week"],
    [{ key: "w" }, "fr", null],
    [{ key: "j" }, "fr", "day"],
    [{ key: "d" }, "en", "day"],
    [{ key: "a" }, "fr", "year"],
    [{ key: "y" }, "en", "year"],
    [{ key: "t" }, "en", "today"],
    [{ key: "s", ctrlKey: true }, "fr", null],
    [{ key: "m", metaKey: true }, "fr", null],
    [{ key: "t", altKey: true }, "fr", null],
    [{ key: "ArrowLeft" }, "fr", null],
  ] as const)("key %o in %s", (k, langue, attendu) => {
    expect(actionDeTouche({ metaKey: false, ctrlKey: false, altKey: false, ...k }, langue)).toBe(attendu);
  });
});
