// What titles say, and the import and typing over the real store: the
// report, duplicates, base types once per device, refused files that
// write nothing.
import { describe, expect, it, vi } from "vitest";
import { enBase, magasin, preparerMagasin } from "../study/magasinDeTest";
import { api } from "../../../src/lib/api";
import type { EvenementImporte } from "../../../src/lib/planning/ics";
import {
  CLE_TYPES_DE_BASE,
  creerTypesDeBase,
  estEpreuve,
  importerCalendrier,
  matiereDuTitre,
  natureDuTitre,
  trierImportIcs,
  typeDeBase,
  typerSansType,
} from "../../../src/lib/planning/importCalendrier";
import { ICS, regles } from "./fixturesIcs";

vi.mock("../../../src/lib/localdb", async (original) =>
  (await import("../study/fauxMagasin")).magasinSurFauxHote(await original(), () => ((globalThis as { cibleEssai?: EventTarget }).cibleEssai ??= new EventTarget())),
);

preparerMagasin(new Date("2026-03-02T09:00:00.000Z"));

const cible = () => ((globalThis as { cibleEssai?: EventTarget }).cibleEssai ??= new EventTarget());

describe("what a title says", () => {
  it.each([
    ["Colle d'anatomie", true],
    ["DS: biochimie", true],
    ["ds physio", true],
    ["Examen blanc", true],
    ["ECN", true],
    ["Épreuve de lecture", true],
    ["KHÔLLE", true],
    ["Contrôle continu", true],
    ["Réunion collègues", true],
    ["Partiels S1", true],
    ["Révisions DS", false],
    ["Exam TP", false],
    ["CM Anatomie", false],
  ])("%s is an exam: %s", (titre, attendu) => {
    expect(estEpreuve(titre)).toBe(attendu);
  });

  it.each([
    ["CM1 Anatomie", "cm"],
    ["Cours magistraux de physio", "cm"],
    ["TD Physiologie", "ed"],
    ["ED: génétique", "ed"],
    ["Enseignements dirigés", "ed"],
    ["tp-histologie", "tp"],
    ["Travaux pratiques", "tp"],
    ["Travaux dirigés", "ed"],
    ["TP puis TD", "tp"],
    ["ED avant CM", "cm"],
    ["ACME", null],
    ["Études", null],
    ["Médecine", null],
    ["Edition", null],
  ])("%s has the nature %s", (titre, nature) => {
    expect(natureDuTitre(titre)).toBe(nature);
  });

  const matieres = [
    { id: "anat", name: "Anatomie" },
    { id: "anapath", name: "Anatomie pathologique" },
    { id: "orl", name: "ORL" },
    { id: "ue", name: "UE" },
    { id: "espace", name: "Bio " },
  ];
  it.each([
    ["CM Anatomie pathologique", "anapath"],
    ["TD anatomie", "anat"],
    ["Colle d'ORL", "orl"],
    ["UE libre", null],
    ["Biochimie", null],
    ["Bio cellulaire", "espace"],
  ])("%s is filed under %s", (titre, id) => {
    expect(matiereDuTitre(titre, matieres)).toBe(id);
  });

  it("finds the base type by name only, in any case and with spaces around", () => {
    const types = [
      { id: "t1", name: " ed ", color: "#111111" },
      { id: "t2", name: "CM", color: "#222222" },
      { id: "tp", name: "Travaux", color: "#333333" },
    ];
    expect(typeDeBase("ed", types)?.id).toBe("t1");
    expect(typeDeBase("cm", types)?.id).toBe("t2");
    expect(typeDeBase("tp", types)).toBeUndefined();
  });
});

const evenement = (title: string, startsAt: string): EvenementImporte => ({ title, startsAt, endsAt: startsAt, allDay: false });

describe("sorting an import", () => {
  it("drops copies inside the file and events the calendar holds, by folded title and start", () => {
    const bilan = trierImportIcs(
      [
        evenement("CM Anatomie", "2026-03-02T08:00:00.000Z"),
        evenement("cm anatomie", "2026-03-02T08:00:00Z"),
        evenement("CM Anatomie", "2026-03-03T08:00:00.000Z"),
        evenement("Partiel d'Anatomie", "2026-03-04T08:00:00.000Z"),
        evenement("TD Écologie", "2026-03-05T08:00:00.000Z"),
      ],
      [{ id: "anat", name: "Anatomie" }],
      [{ title: "TD ecologie", startsAt: "2026-03-05T08:00:00.000Z" }],
    );
    expect(bilan).toMatchObject({ doublons: 2, epreuves: 1, ranges: 3 });
    expect(bilan.evenements.map((e) => [e.title, e.isExam, e.subjectId, e.nature])).toEqual([
      ["CM Anatomie", false, "anat", "cm"],
      ["CM Anatomie", false, "anat", "cm"],
      ["Partiel d'Anatomie", true, "anat", null],
    ]);
  });
});

describe("base types", () => {
  it("creates the missing ones once per device, and not those a type of that name stands for", async () => {
    await api.createEventType({ name: "ed", color: "#000000" });
    const recharger = vi.fn();
    expect(await creerTypesDeBase((await api.listEventTypes()).types, recharger)).toBe(2);
    expect(recharger).toHaveBeenCalledOnce();
    expect((await api.listEventTypes()).types.map((t) => [t.name, t.color, t.position])).toEqual([
      ["CM", "#3f51b5", 0],
      ["TP", "#039be5", 2],
      ["ed", "#000000", 9999],
    ]);
    expect(JSON.parse(localStorage.getItem(CLE_TYPES_DE_BASE)!)).toEqual(["cm", "ed", "tp"]);

    // The user deletes CM: this device does not bring it back; fresh storage does.
    const cm = (await api.listEventTypes()).types.find((t) => t.name === "CM")!;
    await api.deleteEventType(cm.id);
    expect(await creerTypesDeBase((await api.listEventTypes()).types)).toBe(0);
    localStorage.setItem(CLE_TYPES_DE_BASE, "pas du json");
    expect(await creerTypesDeBase((await api.listEventTypes()).types)).toBe(1);
  });
});

const fichier = (texte: string | Uint8Array<ArrayBuffer>) => new Blob([texte]);

async function importer(f: Blob): Promise<string[]> {
  const messages: string[] = [];
  await importerCalendrier(f, (m) => messages.push(m));
  return messages;
}

describe("importing a calendar file", () => {
  const cal = (...lignes: string[]) => ["BEGIN:VCALENDAR", ...lignes, "END:VCALENDAR"].join("\r\n");
  const ev = (titre: string, debut: string) => `BEGIN:VEVENT\r\nDTSTART:${debut}\r\nSUMMARY:${titre}\r\nEND:VEVENT`;

  it("writes the kept events in one run and reports each count that is not zero", async () => {
    await magasin.writeRow("subjects", "anat", { name: "Anatomie" });
    await magasin.writeRow("semesters", "s1", { label: "S1", year_id: "a1" });
    await magasin.writeRow("academic_years", "a1", { label: "P2" });
    await magasin.writeRow("subjects", "anat", { semester_id: "s1" });
    await magasin.writeRow("subjects", "physio", { name: "Physiologie", semester_id: "s1" });
    await creerTypesDeBase([]);
    await api.createEvent({ title: "CM Cardiologie", startsAt: "2026-03-10T08:00:00.000Z" });
    await api.createEvent({ title: "Tutorat", startsAt: "2026-03-11T08:00:00.000Z" });
    const texte = cal(
      ev("CM Anatomie", "20260309T080000Z"),
      ev("CM Anatomie 2", "20260309T100000Z"),
      ev("TD Physiologie", "20260310T080000Z"),
      ev("TD Physiologie", "20260310T080000Z"),
      ev("TP Chimie", "20260310T100000Z"),
      ev("CM Cardiologie", "20260310T080000Z"),
      ev("TD Biochimie", "20260311T080000Z"),
      ev("CM Génétique", "20260311T100000Z"),
      ev("TP Histologie", "20260312T080000Z"),
      ev("ED Génomique", "20260312T100000Z"),
      ev("Partiel d'anatomie", "20260313T080000Z"),
      ev("Examen TP physiologie", "20260313T100000Z"),
      ev("Tutorat", "20260311T080000Z"),
      ev("Réunion d'information", "20260314T080000Z"),
      ev("Sortie", "20260314T100000Z"),
    );
    let changements = 0;
    const compter = () => changements++;
    cible().addEventListener("verolune:change", compter);
    const messages = await importer(fichier(texte));
    cible().removeEventListener("verolune:change", compter);

    expect(messages).toEqual([
      [
        "12 événements importés.",
        "2 marqués comme épreuves.",
        "8 typés automatiquement d'après leur intitulé.",
        "5 rattachés à une matière.",
        "3 déjà présents, ignorés.",
      ].join("\n"),
    ]);
    expect(changements).toBe(1);
    const rangs = (await enBase("calendar_events")).filter((r) => r.title !== "Tutorat" && r.title !== "CM Cardiologie");
    expect(rangs).toHaveLength(12);
    const types = new Map((await api.listEventTypes()).types.map((t) => [t.id, t.name]));
    const vus = (await api.listEvents("2026-03-09T00:00:00Z", "2026-03-15T00:00:00Z")).events.filter((e) => e.title.startsWith("Partiel") || e.title.startsWith("TD Bio") || e.title.startsWith("Sortie"));
    expect(vus.map((e) => [e.title, e.isExam, e.typeId && types.get(e.typeId), e.color, e.subjectId])).toEqual([
      ["TD Biochimie", false, "ED", "#8e24aa", null],
      ["Partiel d'anatomie", true, null, "#d50000", "anat"],
      ["Sortie", false, null, "#039be5", null],
    ]);

    // The same file again writes nothing.
    expect(await importer(fichier(texte))).toEqual(["Rien de nouveau : les 15 événements de ce fichier sont déjà au calendrier."]);
    expect(await importer(fichier(cal(ev("Tutorat", "20260311T080000Z"))))).toEqual(["Rien de nouveau : l'événement de ce fichier est déjà au calendrier."]);
  });

  it("does not compare with events more than 400 days back", async () => {
    const vieux = cal(ev("CM Ancien", "20241201T080000Z"));
    await importer(fichier(vieux));
    expect(await importer(fichier(vieux))).toEqual(["1 événement importé."]);
  });

  const tropGros = new Uint8Array(20 * 1024 * 1024 + 1).fill(32);
  it.each([
    ["an empty file", fichier(""), "Aucun événement trouvé dans ce fichier .ics."],
    ["only a zone block", fichier(ICS.vide), "Aucun événement trouvé dans ce fichier .ics."],
    ["a file of zero bytes", fichier(new Uint8Array(64)), "Aucun événement trouvé dans ce fichier .ics."],
    ["a file over 20 MB", fichier(tropGros), "Import impossible : fichier trop volumineux (20 Mo au plus)"],
    ["Latin-1 text", fichier(new Uint8Array([0x42, 0x45, 0x47, 0x49, 0x4e, 0x3a, 0xe9, 0x0a])), "Import impossible : ce fichier n'est pas un texte UTF-8"],
    ["month 13", fichier(cal(ev("CM", "20261301T080000Z"), ev("TD", "20260301T080000Z"))), "Import impossible : date illisible dans DTSTART : 20261301T080000Z"],
    ["a count in words", fichier(cal(ev("TD", "20260301T080000Z").replace("END:VEVENT", "RRULE:FREQ=WEEKLY;COUNT=dix\r\nEND:VEVENT"))), "Import impossible : règle de répétition illisible : COUNT=dix"],
    ["too many copies", fichier(regles(168, 300)), "Import impossible : trop d'événements dans ce fichier (50400, 50 000 au plus)"],
  ])(
    "refuses %s with its message and writes nothing",
    async (_, f, message) => {
      expect(await importer(f)).toEqual([message]);
      expect(await enBase("calendar_events")).toEqual([]);
    },
    // Fifty thousand copies take their time on a busy machine.
    30_000,
  );

  it("says how many occurrences a repeat past the limit of 300 left out", async () => {
    const repete = (titre: string, regle: string) =>
      ev(titre, "20260302T080000Z").replace("END:VEVENT", `RRULE:FREQ=WEEKLY;${regle}\r\nEND:VEVENT`);
    const messages = await importer(
      fichier(cal(repete("CM Mille", "COUNT=1000"), repete("CM Dix ans", "UNTIL=20360101T000000Z"), repete("CM Juste", "COUNT=300"))),
    );
    expect(messages).toEqual([
      ["900 événements importés.", "914 occurrences non importées : un événement répété en donne 300 au plus."].join("\n"),
    ]);
    expect(await enBase("calendar_events")).toHaveLength(900);
  });

  it("reads a file that starts with a byte-order mark", async () => {
    const texte = new TextEncoder().encode("\ufeff" + ICS.alarme);
    expect(await importer(fichier(texte))).toEqual(["1 événement importé."]);
    expect((await enBase("calendar_events")).map((r) => r.title)).toEqual(["CM Biochimie"]);
  });
});

describe("typing untyped events", () => {
  it("counts per type name in order of first appearance, asks, then types only what has no type", async () => {
    const cm = await api.createEventType({ name: "CM", color: "#3f51b5" });
    const ed = await api.createEventType({ name: "ED", color: "#8e24aa" });
    const autre = await api.createEventType({ name: "Autre", color: "#000000" });
    for (const [title, extra] of [
      ["TD Physio", {}],
      ["CM Anat", {}],
      ["ED Génétique", {}],
      ["CM Histo", { typeId: autre.id }],
      ["Examen CM", { isExam: true }],
      ["Tutorat", {}],
      ["TP Chimie", {}],
    ] as const) {
      await api.createEvent({ title, startsAt: "2026-03-10T08:00:00.000Z", ...extra });
    }
    const types = (await api.listEventTypes()).types;
    const confirmer = vi.fn(async () => false);
    expect(await typerSansType(types, confirmer)).toBeNull();
    expect(confirmer).toHaveBeenCalledWith(
      "Typer 3 événements ?",
      "D'après leur intitulé : 2 en ED, 1 en CM. Seuls les événements sans type sont concernés.",
      "Typer",
    );
    expect(await typerSansType(types, async () => true)).toBe("3 événements typés.");
    const parTitre = Object.fromEntries((await api.listEvents("2026-03-01T00:00:00Z", "2026-04-01T00:00:00Z")).events.map((e) => [e.title, [e.typeId, e.color]]));
    expect(parTitre["TD Physio"]).toEqual([ed.id, "#8e24aa"]);
    expect(parTitre["CM Anat"]).toEqual([cm.id, "#3f51b5"]);
    expect(parTitre["CM Histo"]).toEqual([autre.id, null]);
    expect(parTitre["TP Chimie"]).toEqual([null, null]);
    expect(await typerSansType(types, confirmer)).toBe("Rien à ranger : tout ce qui porte un sigle a déjà un type.");
  });
});
