import { afterEach, describe, expect, it } from "vitest";
import { createBridge } from "../bridge";
import { createFakeHost, installStorage } from "../../../tests/unit/fakeHost";
import { createLocalStore } from "../localdb/store";
import {
  META_FUSIONS,
  choisirEquivalent,
  cleDeContenuNote,
  equivalenceDeNoms,
  equivalentExistant,
  normaliserNom,
  reunirDeux,
  reunirLesEquivalents,
  sansSrcImages,
  suivreLesFusions,
} from "./equivalence";

afterEach(() => {
  delete (globalThis as any).localStorage;
});

describe("names", () => {
  it.each([
    ["nom", "Cardio", "Cardiologie", "egal"],
    ["nom", "Anat", "Anatomie", "egal"],
    ["nom", "Biochimie", "Biochimie médicale", null],
    ["nom", "Hématologie", "Hépatologie", null],
    ["nom", "Nephrologie", "Néphrologie", "egal"],
    ["nom", "Physiologie rénale", "Physio rénale", "egal"],
    ["nom", "Physio respi", "Physiologie respiratoire", "probable"],
    ["nom", "Chap 1", "Chapitre 1", null],
    ["nom", "Bio cell", "Biologie cellulaire", "egal"],
    ["nom", "Immunologie", "Imunologie", "probable"],
    ["nom", "Pneumo", "Pneumologie", "egal"],
    ["nom", "Les valves", "valve", "egal"],
    ["nom", "", "", null],
    ["nom", "  ", "Cardio", null],
    ["academic_years", "PASS 2024-2025", "1ère année", "probable"],
    ["academic_years", "PASS 2024-2025", "PASS 2023-2024", null],
    ["academic_years", "PASS 2024-25", "P1 2024", "egal"],
    ["academic_years", "P1", "PACES", "egal"],
    ["academic_years", "P2", "PASS", null],
    ["academic_years", "DFGSM2", "Mes cours", null],
    ["academic_years", "Mes cours", "Mes  cours", "egal"],
    ["academic_years", "", "", null],
    ["semesters", "S1", "Semestre 1", "egal"],
    ["semesters", "S1", "1er semestre", "egal"],
    ["semesters", "S1", "premier semestre", "egal"],
    ["semesters", "S1", "S01", "egal"],
    ["semesters", "Semestre 1 2024", "1ère sem", "egal"],
    ["semesters", "S1", "S2", null],
    ["semesters", "S1", "Automne", null],
    ["semesters", "Automne", "automne", "egal"],
  ])("%s: %j and %j → %j", (genre, a, b, attendu) => {
    expect(equivalenceDeNoms(genre, a, b)).toBe(attendu);
    expect(equivalenceDeNoms(genre, b, a)).toBe(attendu);
  });

  it("folds ligatures, invisible characters, accents, apostrophes and punctuation", () => {
    expect(normaliserNom("  Œdème\u00AD de l’Œil — Æther  ß ")).toBe("oedeme de l oeil aether ss");
  });

  it("chooses one equal candidate, lists several, falls back on one probable", () => {
    const lib = (s: string) => s;
    expect(choisirEquivalent("nom", "Cardio", ["Pneumologie", "Cardiologie"], lib)).toEqual({ choix: "Cardiologie", niveau: "egal" });
    expect(choisirEquivalent("nom", "Cardio", ["Cardiologie", "CARDIOLOGIE"], lib)).toEqual({ ambigu: ["Cardiologie", "CARDIOLOGIE"] });
    expect(choisirEquivalent("nom", "Immunologie", ["Imunologie", "Anatomie"], lib)).toEqual({ choix: "Imunologie", niveau: "probable" });
    expect(choisirEquivalent("nom", "Immunologie", ["Imunologie", "Immunologies2"], lib)).toEqual({ ambigu: ["Imunologie", "Immunologies2"] });
    expect(choisirEquivalent("nom", "Anatomie", ["Anatomie générale"], lib)).toBeNull();
  });
});

describe("note content key", () => {
  it.each([
    // same note: case, accents, spacing, property order, tags, local picture sources
    [{ front: "Cœur  Gauche", back: "é" }, { back: "E", front: " cœur gauche", tags: ["x"] }, true],
    [{ text: '<img data-mkey="k1" src="asset://localhost/a.png">' }, { text: '<img data-mkey="k1" src="verolune://x/b.png">' }, true],
    [{ text: '<img src="file:///C:/a.png" alt="x">' }, { text: '<img alt="x">' }, true],
    [{ text: '<img src="/media/a.png">' }, { text: "<img>" }, true],
    // a picture from the web is content
    [{ text: '<img src="https://ex.org/a.png">' }, { text: "<img>" }, false],
    [{ front: "a" }, { front: "b" }, false],
  ])("%j vs %j → same: %s", (a, b, same) => {
    expect(cleDeContenuNote("basic", a) === cleDeContenuNote("basic", b)).toBe(same);
  });

  it("keeps the type in the key and accepts fields that are not an object", () => {
    expect(cleDeContenuNote("cloze", { text: "x" })).not.toBe(cleDeContenuNote("basic", { text: "x" }));
    expect(cleDeContenuNote("basic", null)).toBe("basic|null");
    expect(cleDeContenuNote("basic", "Texte")).toBe('basic|"texte"');
  });

  it("walks arrays and objects and leaves other tags alone", () => {
    expect(sansSrcImages({ a: ['<p>x</p><img  src="asset:1" data-mkey="k">'], n: 2 })).toEqual({ a: ['<p>x</p><img data-mkey="k">'], n: 2 });
  });
});

const T0 = Date.parse("2026-03-01T10:00:00.000Z");

async function magasin() {
  installStorage({ "tressin.vaultRoot": "/v" });
  const host = createFakeHost();
  let now = T0;
  const store = createLocalStore({ bridge: createBridge(host.invoke), cible: new EventTarget(), maintenant: () => now++ });
  await store.initLocalDB();
  return store;
}

const vivants = (s: Awaited<ReturnType<typeof magasin>>, t: string) => s.localDB.getAllSync(t).filter((r) => !r.deleted_at);

describe("equal siblings", () => {
  it("finds the live sibling under the same parent, and nothing for an ambiguity", async () => {
    const s = await magasin();
    await s.writeRow("subjects", "a", { semester_id: "s1", name: "Cardiologie" });
    await s.writeRow("subjects", "b", { semester_id: "s2", name: "Cardiologie" });
    await s.writeRow("academic_years", "y1", { label: "PASS" });
    expect(equivalentExistant("subjects", "s1", "Cardio", s.localDB)).toMatchObject({ row: { id: "a" }, niveau: "egal" });
    expect(equivalentExistant("subjects", "s3", "Cardio", s.localDB)).toBeNull();
    expect(equivalentExistant("academic_years", null, "P1", s.localDB)).toMatchObject({ row: { id: "y1" } });
    await s.writeRow("subjects", "c", { semester_id: "s1", name: "CARDIOLOGIE" });
    expect(equivalentExistant("subjects", "s1", "Cardio", s.localDB)).toBeNull();
  });

  it("merges younger equal siblings into the oldest, level by level, and records each merge", async () => {
    const s = await magasin();
    await s.writeRow("academic_years", "y1", { label: "P1", created_at: "2025-01-01T00:00:00.000Z" });
    await s.writeRow("academic_years", "y2", { label: "PACES", created_at: "2025-02-01T00:00:00.000Z" });
    await s.writeRow("semesters", "sA", { year_id: "y1", label: "S1" });
    await s.writeRow("semesters", "sB", { year_id: "y2", label: "Semestre 1" });
    await s.writeRow("subjects", "m1", { semester_id: "sA", name: "Cardio" });
    await s.writeRow("subjects", "m2", { semester_id: "sB", name: "Cardiologie" });
    await s.writeRow("subjects", "m3", { semester_id: "sB", name: "CARDIOLOGIE" });
    await s.writeRow("subjects", "m4", { semester_id: "sB", name: "Imunologie" });
    await s.writeRow("subjects", "m5", { semester_id: "sA", name: "Immunologie" });
    await s.writeRow("decks", "d1", { subject_id: "m3", name: "Valves", filter: { subjects: ["m2", "autre"] } });
    const r = await reunirLesEquivalents(s);
    expect(r.reunis).toEqual([
      { table: "academic_years", garde: "P1", fondu: "PACES" },
      { table: "semesters", garde: "S1", fondu: "Semestre 1" },
      { table: "subjects", garde: "Cardio", fondu: "Cardiologie" },
      { table: "subjects", garde: "Cardio", fondu: "CARDIOLOGIE" },
    ]);
    expect(r.suggestions.map((x) => [x.table, x.a.id, x.b.id])).toEqual([["subjects", "m4", "m5"]]);
    expect(vivants(s, "subjects").map((x) => x.id).sort()).toEqual(["m1", "m4", "m5"]);
    expect(s.localDB.getSync("decks", "d1")).toMatchObject({ subject_id: "m1", filter: { subjects: ["m1", "autre"] } });
    expect(await s.localDB.getMeta(META_FUSIONS)).toEqual({ y2: "y1", sB: "sA", m2: "m1", m3: "m1" });
  });

  it("merges one node into another on request", async () => {
    const s = await magasin();
    await s.writeRow("chapters", "c1", { subject_id: "m", name: "Valves" });
    await s.writeRow("chapters", "c2", { subject_id: "m", name: "Rythme" });
    await s.writeRow("documents", "doc", { chapter_id: "c2", title: "Poly" });
    await reunirDeux("chapters", "c1", "c2", s);
    expect(s.localDB.getSync("chapters", "c2")).toBeUndefined();
    expect(s.localDB.getSync("documents", "doc")?.chapter_id).toBe("c1");
    expect(await s.localDB.getMeta(META_FUSIONS)).toEqual({ c2: "c1" });
  });
});

describe("following merges made elsewhere", () => {
  it("follows a chain to its end and removes the merged rows wherever they arrive", async () => {
    const s = await magasin();
    await s.localDB.setMeta(META_FUSIONS, { A: "B", B: "C" });
    await s.writeRow("subjects", "A", { name: "x" });
    await s.writeRow("subjects", "B", { name: "x" });
    await s.writeRow("subjects", "C", { name: "x" });
    await s.writeRow("chapters", "ch", { subject_id: "A", name: "y" });
    await s.writeRow("chapters", "ch2", { subject_id: "C", name: "z" });
    expect(await suivreLesFusions(s)).toBe(3);
    expect(vivants(s, "subjects").map((r) => r.id)).toEqual(["C"]);
    expect(s.localDB.getSync("chapters", "ch")?.subject_id).toBe("C");
    expect(await suivreLesFusions(s)).toBe(0);
  });

  it("never removes a deck a bad entry names, nor the end of a loop", async () => {
    const s = await magasin();
    // X → A → B → A: X ends on B; A and B, members of the loop, both stay.
    await s.localDB.setMeta(META_FUSIONS, { d1: "d2", X: "A", A: "B", B: "A" });
    await s.writeRow("decks", "d1", { name: "Valves" });
    for (const id of ["X", "A", "B"]) await s.writeRow("subjects", id, { name: id });
    await s.writeRow("chapters", "c1", { subject_id: "X", name: "a" });
    await s.writeRow("chapters", "c2", { subject_id: "A", name: "b" });
    await suivreLesFusions(s);
    expect(s.localDB.getSync("decks", "d1")?.deleted_at).toBeNull();
    expect(vivants(s, "subjects").map((r) => r.id)).toEqual(["A", "B"]);
    expect(s.localDB.getSync("chapters", "c1")?.subject_id).toBe("B");
    expect(s.localDB.getSync("chapters", "c2")?.subject_id).toBe("A");
  });
});
