import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fichiers, hote, pannes, poser, remettreAZero } from "./monde";
import { cacheBlob, hasBlob } from "../../../src/lib/blobs";
import { cheminImage, supprimerImage } from "../../../src/lib/decks/images";
import { forgetDocumentFile, importDocument, relForDoc } from "../../../src/lib/library/fichiers";
import { oublierPassages } from "../../../src/lib/study/passages";
import { localDB } from "../../../src/lib/localdb";

vi.mock("../../../src/lib/localdb", async (o) => (await import("./monde")).magasinMock(await o()));
vi.mock("../../../src/lib/bridge", async (o) => (await import("./monde")).pontMock(await o()));

const NOW = new Date("2026-03-15T09:00:00.000Z");

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  await remettreAZero();
  return () => vi.useRealTimers();
});

const fichier = (name: string, type = "", contenu = [1, 2, 3]) => new File([new Uint8Array(contenu)], name, { type });

describe("document files", () => {
  beforeEach(async () => {
    await poser("academic_years", [{ id: "a", label: "DFGSM2" }]);
    await poser("semesters", [{ id: "s", year_id: "a", label: "S1" }]);
    await poser("subjects", [{ id: "m", semester_id: "s", name: "Physio" }]);
    await poser("chapters", [{ id: "c", subject_id: "m", name: "Cardio" }]);
  });

  it("an import lays the file out like the course tree and records it at the end of its chapter", async () => {
    const id = await importDocument(fichier("td3.pdf", "application/pdf"), { chapterId: "c", titre: "  TD 3: cœur/poumon " });
    const rel = "Cours/DFGSM2/S1/Physio/Cardio/TD 3- cœur-poumon/TD 3- cœur-poumon.pdf";
    expect([...fichiers.get(rel)!]).toEqual([1, 2, 3]);
    expect(await relForDoc(id)).toBe(rel);
    expect(await localDB.getMeta("docFingerprints")).toEqual({ [id]: { size: 3, modified: 0 } });
    expect(localDB.getSync("documents", id)).toMatchObject({
      chapter_id: "c",
      subject_id: "m",
      group_id: null,
      title: "TD 3: cœur/poumon",
      kind: "pdf",
      mime: "application/pdf",
      r2_key: null,
      size_bytes: 3,
      original_filename: "td3.pdf",
      page_count: null,
      ocr: "none",
      position: 1,
      course_date: null,
      imported_at: NOW.toISOString(),
    });

    const deux = await importDocument(fichier("td3.pdf", "application/pdf"), { chapterId: "c", titre: "TD 3: cœur/poumon", groupId: "g" });
    expect(await relForDoc(deux)).toBe("Cours/DFGSM2/S1/Physio/Cardio/TD 3- cœur-poumon/TD 3- cœur-poumon-2.pdf");
    expect(localDB.getSync("documents", deux)).toMatchObject({ position: 2, group_id: "g" });
    expect(Object.keys((await localDB.getMeta("docFiles")) as object)).toEqual([id, deux]);
  });

  it.each([
    ["a long extension gives way to the type's", "data.backup", "application/pdf", {}, "Cours/Sans matière/data/data.pdf", "pdf"],
    ["an image without its own type", "Photo.JPEG", "", { subjectId: "m" }, "Cours/DFGSM2/S1/Physio/Photo/Photo.jpeg", "image"],
    ["an unknown file", "notes", "", {}, "Cours/Sans matière/notes/notes.bin", "other"],
  ])("import: %s", async (_cas, nom, type, options, rel, kind) => {
    const id = await importDocument(fichier(nom, type), options);
    expect(await relForDoc(id)).toBe(rel);
    expect(localDB.getSync("documents", id)).toMatchObject({ kind, ocr: kind === "image" ? "pending" : "none", position: 1 });
  });

  it("a failed write fails the import before any row or entry exists", async () => {
    pannes.set("vault_write", "Permission denied (os error 13)");
    await expect(importDocument(fichier("x.pdf", "application/pdf"))).rejects.toBe("Permission denied (os error 13)");
    expect(localDB.getAllSync("documents")).toEqual([]);
    expect(await localDB.getMeta("docFiles")).toBeUndefined();
  });

  it("forgetting removes the file and both entries, an old Documents/ path included", async () => {
    fichiers.set("Cours/S1/x.pdf", new Uint8Array([1]));
    await localDB.setMeta("docFiles", { d1: "Documents/S1/x.pdf", d2: "Cours/y.pdf", d3: "../hors.pdf" });
    await localDB.setMeta("docFingerprints", { d1: { size: 1, modified: 0 }, d2: { size: 2, modified: 0 }, d4: { size: 4, modified: 0 } });
    expect(await relForDoc("d1")).toBe("Cours/S1/x.pdf");

    await forgetDocumentFile("d1");
    expect(fichiers.has("Cours/S1/x.pdf")).toBe(false);
    // A removal the host refuses is ignored; the entry goes all the same.
    await forgetDocumentFile("d3");
    await forgetDocumentFile("d4");
    expect(await localDB.getMeta("docFiles")).toEqual({ d2: "Cours/y.pdf" });
    expect(await localDB.getMeta("docFingerprints")).toEqual({ d2: { size: 2, modified: 0 } });
  });

  it("an entry naming a folder never removes that folder", async () => {
    fichiers.set("Cours/S1/x.pdf", new Uint8Array([1]));
    await localDB.setMeta("docFiles", { d1: "Cours", d2: "Cours/S1" });
    await forgetDocumentFile("d1");
    await forgetDocumentFile("d2");
    expect(fichiers.has("Cours/S1/x.pdf")).toBe(true);
    expect(await localDB.getMeta("docFiles")).toEqual({});
  });
});

describe("reading passes and note images", () => {
  it("forgets the document's passes of rank above 0 only", async () => {
    await poser("doc_passes", [
      { id: "p0", document_id: "d", rank: 0 },
      { id: "p1", document_id: "d", rank: 1 },
      { id: "p6", document_id: "d", rank: 6 },
      { id: "q1", document_id: "autre", rank: 1 },
    ]);
    await oublierPassages("d");
    expect(localDB.getAllSync("doc_passes").map((p) => p.id)).toEqual(["p0", "q1"]);
  });

  it.each([
    ["img:2026/coeur.png", "_Images/2026/coeur.png"],
    ["local:1712 photo (1).png", "_Images/hors-ligne-1712-photo-1-.png"],
    ["users/ab/c.jpg", "_Images/users-ab-c.jpg"],
  ])("the file of %s is %s", (cle, rel) => {
    expect(cheminImage(cle)).toBe(rel);
  });

  it("removing an image forgets its bytes and its file, never the whole folder", async () => {
    fichiers.set("_Images/a.png", new Uint8Array([1]));
    fichiers.set("_Images/b.png", new Uint8Array([2]));
    await cacheBlob("img:a.png", new Blob(["x"]));
    await supprimerImage("img:a.png");
    expect(await hasBlob("img:a.png")).toBe(false);
    expect([...fichiers.keys()]).toEqual(["_Images/b.png"]);

    for (const cle of ["img:", "img:./", "img:/", "."]) await supprimerImage(cle);
    expect([...fichiers.keys()]).toEqual(["_Images/b.png"]);
    expect(hote.of("vault_remove").map((c) => c.args.rel)).toEqual(["_Images/a.png"]);
  });
});
