import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { dates, fichiers, poser, remettreAZero } from "./monde";
import { localDB } from "../../../src/lib/localdb";
import {
  cheminAttendu,
  compagnonsDe,
  estFichierDeTravail,
  importDocument,
  plierNom,
  relForDoc,
  signatureDuRangement,
} from "../../../src/lib/library/fichiers";
import {
  assurerDestination,
  choisirFusions,
  findChangedCourseFiles,
  marquerDoublons,
  planDepuisSegments,
  segmentsDuChemin,
} from "../../../src/lib/library/decouverte";

vi.mock("../../../src/lib/localdb", async (o) => (await import("./monde")).magasinMock(await o()));
vi.mock("../../../src/lib/bridge", async (o) => (await import("./monde")).pontMock(await o()));

const MATIERE = "Cours/DFGSM2/S1/Physio";

beforeEach(async () => {
  await remettreAZero();
  await poser("academic_years", [{ id: "a", label: "DFGSM2" }]);
  await poser("semesters", [{ id: "s", year_id: "a", label: "S1" }]);
  await poser("subjects", [{ id: "m", semester_id: "s", name: "Physio" }]);
  await poser("chapters", [{ id: "c", subject_id: "m", name: "Cardio" }]);
});

describe("names and places of course files", () => {
  it.each([
    ["Réseaux", "reseaux", true],
    ["  Cœurs  ", "cœur", true],
    ["Cœurs", "coeur", false],
    ["Os", "o", true],
    ["Anatomie\t du  Membre", "anatomie du membre", true],
  ])("folds %j and %j equal: %s", (a, b, egaux) => {
    expect(plierNom(a) === plierNom(b)).toBe(egaux);
  });

  it.each([
    ["a chapter", { title: "TD 3: cœur/poumon", subject_id: "m", chapter_id: "c" }, "Cours/x/y.pdf", `${MATIERE}/Cardio/TD 3- cœur-poumon/TD 3- cœur-poumon.pdf`],
    ["no chapter", { title: "doc", subject_id: "m" }, "Cours/ailleurs/doc.PDF", `${MATIERE}/doc/doc.PDF`],
    ["a sub-folder the student made", { title: "doc", subject_id: "m" }, `${MATIERE}/Revisions/doc/doc.pdf`, `${MATIERE}/Revisions/doc/doc.pdf`],
    ["its own folder left behind", { title: "neuf", subject_id: "m" }, `${MATIERE}/Revisions/vieux/vieux.pdf`, `${MATIERE}/Revisions/neuf/neuf.pdf`],
    ["no subject, no title, no extension", {}, "Cours/a/.notes", "Cours/Sans matière/document/document"],
  ])("a document with %s belongs at its expected path", (_cas, doc, rel, attendu) => {
    expect(cheminAttendu(doc, rel)).toBe(attendu);
  });

  it("tells work files and companions from course files", () => {
    expect(compagnonsDe("Cours/P/cours/cours-2.pdf")).toEqual([
      "Cours/P/cours/Annoté — cours-2.pdf",
      "Cours/P/cours/cours-2 — notes et erreurs.zip",
      "Cours/P/cours/cours-2 — annoté.pdf",
    ]);
    const travail = ["Cours/P/Annoté — x.PDF", "Cours/P/x — notes et erreurs.zip", "Cours/P/x — annoté.pdf", "Cours/P/_Carnet/e.png"];
    expect(travail.filter(estFichierDeTravail)).toEqual(travail);
    expect(["Cours/P/Annoté — x.docx", "Cours/P/x.pdf", "Cours/P_a/x.pdf"].filter(estFichierDeTravail)).toEqual([]);
  });

  it("the layout signature follows titles and tree names, not document groups or other columns", async () => {
    await poser("documents", [{ id: "d", title: "TD", subject_id: "m", chapter_id: "c", group_id: null, position: 1 }]);
    const avant = signatureDuRangement();
    await poser("doc_groups", [{ id: "g", chapter_id: "c", name: "Annales" }]);
    await poser("documents", [{ id: "d", title: "TD", subject_id: "m", chapter_id: "c", group_id: "g", position: 7, page_count: 3 }]);
    expect(signatureDuRangement()).toBe(avant);
    await poser("semesters", [{ id: "s", year_id: "a", label: "S2" }]);
    expect(signatureDuRangement()).not.toBe(avant);
  });

  it.each([
    ["the type's extension after a long one", "data.backup", "application/pdf", "data/data.pdf"],
    ["the type's extension after one the host cannot take", "x.p:f", "application/pdf", "x/x.pdf"],
    ["its own short extension, lower-cased", "Scan.JPG", "", "Scan/Scan.jpg"],
    ["a name made safe", "a/b?.txt", "", "a-b-/a-b-.txt"],
  ])("an import keeps %s", async (_cas, nom, type, fin) => {
    const id = await importDocument({ name: nom, type, size: 1, arrayBuffer: async () => new Uint8Array([1]).buffer }, { subjectId: "m" });
    expect(await relForDoc(id)).toBe(`${MATIERE}/${fin}`);
  });


  it("keeps what another window wrote to the file maps meanwhile", async () => {
    const f = (name: string) => ({ name, type: "application/pdf", size: 1, arrayBuffer: async () => new Uint8Array([1]).buffer });
    const un = await importDocument(f("un.pdf"), { subjectId: "m" });
    // Another window of this device imports a document, straight into storage.
    await localDB.setMeta("docFiles", { ...((await localDB.getMeta("docFiles")) as object), ailleurs: "Cours/ailleurs.pdf" });
    await localDB.setMeta("docFingerprints", { ...((await localDB.getMeta("docFingerprints")) as object), ailleurs: { size: 9, modified: 0 } });
    const deux = await importDocument(f("deux.pdf"), { subjectId: "m" });
    expect(Object.keys((await localDB.getMeta("docFiles")) as object)).toEqual([un, "ailleurs", deux]);
    expect(Object.keys((await localDB.getMeta("docFingerprints")) as object)).toEqual([un, "ailleurs", deux]);
    expect(await relForDoc("ailleurs")).toBe("Cours/ailleurs.pdf");
  });
});

describe("files found in the folder", () => {
  it.each([
    ["Cours/x.pdf", []],
    ["Cours/Anatomie/x.pdf", ["Anatomie"]],
    ["Cours/Anatomie/Membre sup/Epaule/Epaule.pdf", ["Anatomie", "Membre sup"]],
    ["Cours/2025/S1/Physio/x.pdf", ["2025", "S1", "Physio"]],
    ["Cours/2025/S1/Physio/Cardio/x.pdf", ["2025", "S1", "Physio", "Cardio"]],
    ["Cours/2025/S1/Physio/Cardio/Extra/x.pdf", ["2025", "S1", "Physio", "Cardio", "Extra"]],
  ])("segments of %s", (rel, segments) => {
    expect(segmentsDuChemin(rel)).toEqual(segments);
  });

  it.each([
    [[], { subjectId: null, chapterId: null, create: {}, label: "Sans matière" }],
    [["Physio"], { subjectId: "m", chapterId: null, create: {}, label: "Physio" }],
    [["physio", "Rein"], { subjectId: "m", chapterId: null, create: { chapter: "Rein" }, label: "Physio › Rein" }],
    [["DFGSM2", "S1", "Neuro"], { yearId: "a", semesterId: "s", subjectId: null, create: { subject: "Neuro" }, label: "Neuro" }],
    [["DFGSM2", "S1", "Physio", "Cardio", "Extra"], { yearId: "a", semesterId: "s", subjectId: "m", chapterId: "c", create: {}, label: "Physio › Cardio" }],
    [["DFASM1", "S3", "Physio", "Cardio"], { yearId: null, semesterId: null, subjectId: "m", chapterId: "c", create: { year: "DFASM1", semester: "S3" } }],
  ])("plans %j", (segments, attendu) => {
    expect(planDepuisSegments(segments)).toMatchObject(attendu);
  });

  it("makes the missing places, with a default year and semester only when none exists", async () => {
    const r = await assurerDestination(["DFGSM2", "S1", "Physio", "Rein"]);
    expect(r.subjectId).toBe("m");
    expect(localDB.getSync("chapters", r.chapterId!)).toMatchObject({ name: "Rein", subject_id: "m" });

    const n = await assurerDestination(["Neuro"]);
    expect(localDB.getSync("subjects", n.subjectId!)).toMatchObject({ name: "Neuro", semester_id: "s" });
    expect(await assurerDestination([])).toEqual({ subjectId: null, chapterId: null });

    await remettreAZero();
    const seul = await assurerDestination(["Anatomie"]);
    const sem = localDB.getSync("semesters", String(localDB.getSync("subjects", seul.subjectId!)!.semester_id))!;
    expect(sem.label).toBe("S1");
    expect(localDB.getSync("academic_years", String(sem.year_id))!.label).toBe("Mes cours");
  });

  it("marks duplicates: known, lost, copies; empty files never", () => {
    const connus = [
      { titre: "TD1", rel: "Cours/P/TD1/TD1.pdf", size: 500 },
      { titre: "Valves", rel: "Cours/P/v/v.pdf", size: 70, perdu: true },
      { titre: "Reins", rel: "Cours/P/r.pdf", size: 9, original_filename: "néphro.pdf" },
    ];
    const trouves = [
      { name: "td1.PDF", size: 500, rel: "Cours/A/td1.PDF" },
      { name: "valves.docx", size: 70, rel: "Cours/A/valves.docx" },
      { name: "nephro.pdf", size: 9, rel: "Cours/A/nephro.pdf" },
      { name: "TD1.pdf", size: 0, rel: "Cours/Physio/TD1.pdf" },
      { name: "neuf.pdf", size: 5, rel: "Cours/A/neuf.pdf" },
      { name: "Neufs.pdf", size: 5, rel: "Cours/B/Neufs.pdf" },
      { name: "neuf.pdf", size: 6, rel: "Cours/C/neuf.pdf" },
    ];
    expect(marquerDoublons(trouves, connus)).toEqual([
      { genre: "connu", titre: "TD1", rel: "Cours/P/TD1/TD1.pdf" },
      { genre: "égaré", titre: "Valves", rel: "Cours/P/v/v.pdf" },
      { genre: "connu", titre: "Reins", rel: "Cours/P/r.pdf" },
      null,
      null,
      { genre: "copie", titre: "neuf.pdf", rel: "Cours/A/neuf.pdf" },
      null,
    ]);
  });

  it.each([
    ["one not adopted keeps the others", [["b", "p", true], ["a", "p", false], ["c", "p", true]], { b: "a", c: "a" }],
    ["all adopted: the smallest id stays", [["z", "p", true], ["k", "p", true]], { z: "k" }],
    ["two not adopted: nothing", [["a", "p", false], ["b", "p", false], ["c", "p", true]], {}],
    ["alone on its path: nothing", [["a", "p", true], ["b", "q", true]], {}],
  ])("merges: %s", (_cas, entrees, attendu) => {
    const e = (entrees as [string, string, boolean][]).map(([id, rel, adopte]) => ({ id, rel, adopte }));
    expect(Object.fromEntries(choisirFusions(e))).toEqual(attendu);
  });

  it("a first look records the baseline; a later change of size or time is reported", async () => {
    await poser("documents", [
      { id: "neuf", title: "Neuf", size_bytes: 3 },
      { id: "grossi", title: "Grossi", size_bytes: 2 },
    ]);
    await localDB.setMeta("docFiles", { neuf: "Cours/neuf.pdf", grossi: "Cours/grossi.pdf" });
    await localDB.setMeta("docFingerprints", { neuf: { size: 3, modified: 0 } });
    fichiers.set("Cours/neuf.pdf", new Uint8Array(3));
    fichiers.set("Cours/grossi.pdf", new Uint8Array(4));
    dates.set("Cours/neuf.pdf", 1000);
    dates.set("Cours/grossi.pdf", 1000);
    expect(await findChangedCourseFiles()).toEqual([{ docId: "grossi", title: "Grossi", rel: "Cours/grossi.pdf", size: 4, modified: 1000, knownSize: 2 }]);
    expect(await localDB.getMeta("docFingerprints")).toEqual({ neuf: { size: 3, modified: 1000 } });

    expect(await findChangedCourseFiles()).toHaveLength(1);
    dates.set("Cours/neuf.pdf", 1001);
    expect((await findChangedCourseFiles()).map((f) => [f.docId, f.knownSize])).toEqual([
      ["neuf", 3],
      ["grossi", 2],
    ]);
  });
});
