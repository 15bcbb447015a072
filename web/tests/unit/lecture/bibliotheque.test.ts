import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { strToU8, zipSync } from "fflate";
import { fichiers, poser, remettreAZero } from "./monde";
import { localDB } from "../../../src/lib/localdb";
import {
  ajouterRecent,
  cheminDansLArbre,
  CLE_RECENTS,
  confirmerNouveauNom,
  deplacer,
  etatsDesMatieres,
  filDAriane,
  ligneDEtat,
  lireRecents,
  lireVueMatieres,
} from "../../../src/lib/library/arbre";
import {
  importerPlan,
  MESSAGE_ARCHIVE_ABIMEE,
  pageDesDocuments,
  planDepuisArchive,
  resumeDuPlan,
  tailleLisible,
} from "../../../src/lib/library/importCours";
import { api } from "../../../src/lib/api";
import { cibleDUneLigne, regleDeDepot } from "../../../src/lib/library/tableau";
import { attendrePdfAnnote, basculerDansListe, etapesDeSuppression, choisirDocument, CLE_DEPLIES, lireListe, reponseDateSeance, sectionsDuTiroir } from "../../../src/lib/library/groupe";
import type { Tree } from "../../../src/lib/localdb/lecture";

vi.mock("../../../src/lib/localdb", async (o) => (await import("./monde")).magasinMock(await o()));
vi.mock("../../../src/lib/bridge", async (o) => (await import("./monde")).pontMock(await o()));

const T = "2026-03-01T10:00:00.000Z";

beforeEach(async () => {
  await remettreAZero();
  localStorage.clear();
  localStorage.setItem("verolune.langue", "fr");
  await poser("academic_years", [{ id: "a", label: "DFGSM2" }]);
  await poser("semesters", [{ id: "s", year_id: "a", label: "S1" }]);
  await poser("subjects", [{ id: "m", semester_id: "s", name: "Physio" }]);
  await poser("chapters", [{ id: "c", subject_id: "m", name: "Cardio" }]);
});

const arbre: Tree = {
  years: [
    {
      id: "a",
      label: "DFGSM2",
      semesters: [{ id: "s", label: "S1", subjects: [{ id: "m", name: "Physio", color: null, chapters: [{ id: "c", name: "Cardio", subjectId: "m", position: 1 }] }] }],
    },
  ],
};

describe("the way to a node and the breadcrumb", () => {
  it.each([
    ["a", ["DFGSM2"]],
    ["s", ["DFGSM2", "S1"]],
    ["m", ["DFGSM2", "S1", "Physio"]],
    ["c", ["DFGSM2", "S1", "Physio", "Cardio"]],
    ["inconnu", []],
  ])("node %s", (id, noms) => {
    const chemin = cheminDansLArbre(arbre, id);
    expect([chemin.year?.label, chemin.sem?.label, chemin.subject?.name, chemin.chapter?.name].filter(Boolean)).toEqual(noms);
    const fil = filDAriane(chemin);
    expect(fil.map((e) => e.libelle)).toEqual(["Cours", ...noms]);
    // The last item of a breadcrumb of several has no link and is marked.
    if (noms.length > 0) expect(fil[fil.length - 1]).toEqual({ libelle: noms[noms.length - 1], actuel: true });
    expect(fil.slice(0, -1).every((e) => e.vers?.startsWith("/library"))).toBe(true);
    if (noms.length === 0) expect(fil).toEqual([{ libelle: "Cours", vers: "/library" }]);
  });

  it("links each level to its page", () => {
    expect(filDAriane(cheminDansLArbre(arbre, "c")).map((e) => e.vers)).toEqual([
      "/library",
      "/library/annee/a",
      "/library/semestre/s",
      "/library/matiere/m",
      undefined,
    ]);
  });
});

describe("recent documents and view preferences", () => {
  it("puts the latest first, without duplicates, and keeps four", () => {
    for (const d of ["d1", "d2", "d3", "d4", "d5", "d2"]) ajouterRecent(d, "c");
    expect(lireRecents().map((r) => r.doc)).toEqual(["d2", "d5", "d4", "d3"]);
  });

  it.each([
    ["not JSON", "{", []],
    ["not a list", '{"doc":"x"}', []],
    ["bad entries dropped", '[{"doc":"x","groupe":"c"},{"doc":3,"groupe":"c"},null,{"doc":"y"}]', [{ doc: "x", groupe: "c" }]],
  ])("an unreadable list (%s) reads as what can be kept", (_cas, stocke, attendu) => {
    localStorage.setItem(CLE_RECENTS, stocke);
    expect(lireRecents()).toEqual(attendu);
  });

  it("reads any unknown view as blocks", () => {
    expect(lireVueMatieres()).toBe("blocs");
    localStorage.setItem("verolune.vueMatieres", "lignes");
    expect(lireVueMatieres()).toBe("lignes");
    localStorage.setItem("verolune.vueMatieres", "autre");
    expect(lireVueMatieres()).toBe("blocs");
  });

  it("moves an item to the place of another", () => {
    expect(deplacer(["a", "b", "c", "d"], 0, 2)).toEqual(["b", "c", "a", "d"]);
    expect(deplacer(["a", "b", "c", "d"], 3, 1)).toEqual(["a", "d", "b", "c"]);
    expect(deplacer(["a", "b"], 1, 1)).toEqual(["a", "b"]);
  });
});

describe("the name check before creating a node", () => {
  beforeEach(async () => {
    await poser("semesters", [{ id: "s2", year_id: "a", label: "Semestre 2" }]);
  });

  it.each([
    // name, what the user clicks (true = confirm), created?, title shown
    ["S3", true, true, null],
    ["S2", true, false, "« Semestre 2 » existe déjà"],
    ["S2", false, false, "« Semestre 2 » existe déjà"],
  ])("%s with the answer %s creates: %s", async (nom, clic, cree, titre) => {
    const confirmer = vi.fn(async (_d: unknown) => clic);
    expect(await confirmerNouveauNom("semesters", "a", nom, confirmer)).toBe(cree);
    if (titre) expect(confirmer.mock.calls[0][0]).toMatchObject({ title: titre, okLabel: "Compris", cancelLabel: "Fermer" });
    else expect(confirmer).not.toHaveBeenCalled();
  });

  it("offers a probable equivalent: yes creates nothing, no (or a click beside) creates", async () => {
    await poser("subjects", [{ id: "m2", semester_id: "s", name: "Biochimie" }]);
    const oui = vi.fn(async (_d: unknown) => true);
    expect(await confirmerNouveauNom("subjects", "s", "Biochimi", oui)).toBe(false);
    expect(oui.mock.calls[0][0]).toMatchObject({
      title: "Tu as déjà « Biochimie »",
      okLabel: "Oui, c'est « Biochimie »",
      cancelLabel: "Non, créer « Biochimi »",
    });
    expect(await confirmerNouveauNom("subjects", "s", "Biochimi", async () => false)).toBe(true);
  });
});

describe("subject card states", () => {
  const maintenant = new Date(2026, 2, 10, 12, 0, 0).getTime();
  const aujourdhui23h = new Date(2026, 2, 10, 23, 0, 0).toISOString();
  const hier = new Date(2026, 2, 9, 12, 0, 0).toISOString();
  const demain = new Date(2026, 2, 11, 12, 0, 0).toISOString();

  async function cartes(rows: Record<string, unknown>[]) {
    await poser("decks", [{ id: "k", chapter_id: "c", name: "Cardio" }]);
    await poser("notes", [{ id: "n", deck_id: "k", type: "basic", fields: {} }]);
    await poser("cards", rows.map((r, i) => ({ id: `k${i}`, note_id: "n", template_index: 0, suspended: false, ...r })));
  }

  it.each([
    ["three new cards", [{ state: "new", due: hier }, { state: "new" }, { state: "new" }], { total: 3, neuves: 3, aRevoir: 0 }, "3 nouvelles cartes"],
    ["one reviewed card due at 23:00", [{ state: "review", scheduled_days: 3, due: aujourdhui23h }, { state: "new" }], { total: 2, jeunes: 1, aRevoir: 1 }, "1 à revoir aujourd'hui"],
    ["21 days counts as mature, 20 as young", [{ state: "review", scheduled_days: 21, due: demain }, { state: "review", scheduled_days: 20, due: demain }], { mures: 1, jeunes: 1, aRevoir: 0 }, "À jour"],
    ["learning and a suspended card", [{ state: "relearning", due: demain }, { state: "review", scheduled_days: 30, suspended: true, due: hier }], { total: 1, apprentissage: 1, mures: 0 }, "À jour"],
  ])("%s", async (_cas, rows, attendu, ligne) => {
    await cartes(rows);
    const e = etatsDesMatieres(maintenant).get("m")!;
    expect(e).toMatchObject(attendu);
    expect(ligneDEtat(e)).toBe(ligne);
  });

  it("counts documents by subject, or by their chapter's subject, and says where a subject stands without cards", async () => {
    await poser("documents", [
      { id: "d1", subject_id: "m", chapter_id: "c", title: "a" },
      { id: "d2", chapter_id: "c", title: "b" },
      { id: "d3", title: "orphelin" },
    ]);
    const e = etatsDesMatieres(maintenant).get("m")!;
    expect(e.polys).toBe(2);
    expect(ligneDEtat(e)).toBe("Pas encore de cartes");
    expect(ligneDEtat({ polys: 0, total: 0, neuves: 0, apprentissage: 0, jeunes: 0, mures: 0, aRevoir: 0 })).toBe("Pas encore commencée");
  });
});

const zip = (entrees: Record<string, string | Uint8Array>) =>
  zipSync(Object.fromEntries(Object.entries(entrees).map(([k, v]) => [k, typeof v === "string" ? strToU8(v) : v])));

describe("reading an archive of a course folder", () => {
  it.each([
    [
      "a shared root",
      "Semestre 1.zip",
      { "Cours S1/Anatomie/Membre sup/Epaule.pdf": "%PDF", "Cours S1/Physio/TD1.pdf": "%PDF" },
      "Cours S1",
      [["Anatomie", "Membre sup", ["Epaule"]], ["Physio", null, ["TD1"]]],
      "2 polys dans 2 matières et 1 groupe.",
    ],
    ["files at the top", "Neuro.zip", { "a.pdf": "x", "b.docx": "y" }, null, [["Neuro", null, ["a", "b"]]], "2 polys dans 1 matière."],
    [
      "nested chapter names",
      "x.zip",
      { "Cardio/Partie 1/Cours/x.pdf": "x", "Pneumo/y.pdf": "y" },
      null,
      [["Cardio", "Partie 1 · Cours", ["x"]], ["Pneumo", null, ["y"]]],
      "2 polys dans 2 matières et 1 groupe.",
    ],
    [
      "system files and an empty file",
      "P.zip",
      { "__MACOSX/._x.pdf": "m", ".DS_Store": "d", "vide.pdf": "", "x.pdf": "x" },
      null,
      [["P", null, ["x"]]],
      "1 poly dans 1 matière. 3 fichiers de système ignorés.",
    ],
    [
      "hostile names",
      "H.zip",
      { "../../etc/passwd.pdf": "x", "C:\\Windows\\..\\win.pdf": "y", "/abs/./z.pdf": "z", "a/b:c/d?.pdf": "w" },
      null,
      [["etc", null, ["passwd"]], ["C-", "Windows", ["win"]], ["abs", null, ["z"]], ["a", "b-c", ["d-"]]],
      "4 polys dans 4 matières et 2 groupes.",
    ],
  ])("%s", (_cas, nom, entrees, racine, groupes, resume) => {
    const plan = planDepuisArchive(zip(entrees), nom);
    expect(plan.racine).toBe(racine);
    expect(plan.rangements.map((g) => [g.matiere, g.groupe, g.fichiers.map((f) => f.titre)])).toEqual(groupes);
    expect(resumeDuPlan(plan)).toBe(resume);
    // Names never carry a separator or a parent step.
    for (const g of plan.rangements) for (const f of g.fichiers) expect(f.nom).not.toMatch(/[/\\]|^\.\.$/);
  });

  it.each([
    ["not a zip", strToU8("pas une archive")],
    ["cut short", zip({ "a/x.pdf": "x".repeat(5000) }).slice(0, 60)],
  ])("refuses an archive that is %s", (_cas, octets) => {
    expect(() => planDepuisArchive(octets, "a.zip")).toThrow(MESSAGE_ARCHIVE_ABIMEE);
  });

  it("refuses an entry that declares more than the ceiling", () => {
    const z = zip({ "a/x.pdf": "x".repeat(100) });
    // The local header's uncompressed size (offset 22) claims 600 MiB.
    new DataView(z.buffer).setUint32(22, 600 * 1024 * 1024, true);
    expect(() => planDepuisArchive(z, "a.zip")).toThrow(MESSAGE_ARCHIVE_ABIMEE);
  });
});

describe("importing a plan", () => {
  it("reuses subjects and chapters by folded name and creates the others once", async () => {
    await poser("subjects", [{ id: "anat", semester_id: "s", name: "anatomie" }]);
    const plan = planDepuisArchive(
      zip({ "R/Anatomie/Os/a.pdf": "1", "R/Anatomie/Os/b.pdf": "2", "R/Physio/Cardio/c.pdf": "3", "R/Neuro/d.pdf": "4" }),
      "R.zip",
    );
    const progres: string[] = [];
    await importerPlan(plan, "s", (f, t) => progres.push(`${f}/${t}`));
    expect(progres).toEqual(["1/4", "2/4", "3/4", "4/4"]);
    const t = await api.tree();
    const s = t.years[0].semesters[0];
    expect(s.subjects.map((m) => [m.name, m.chapters.map((c) => c.name)])).toEqual([
      ["Physio", ["Cardio"]],
      ["anatomie", ["Os"]],
      ["Neuro", []],
    ]);
    const docs = localDB.getAllSync("documents");
    expect(docs.map((d) => [d.title, d.subject_id, d.chapter_id === "c"])).toEqual([
      ["a", "anat", false],
      ["b", "anat", false],
      ["c", "m", true],
      ["d", expect.any(String), false],
    ]);
    expect(fichiers.size).toBeGreaterThanOrEqual(4);
  });

  it("fails when the semester is gone", async () => {
    const plan = planDepuisArchive(zip({ "x.pdf": "1" }), "x.zip");
    await expect(importerPlan(plan, "parti")).rejects.toThrow("Ce semestre n'existe plus.");
  });
});

describe("the page that shows new documents, and sizes", () => {
  it("is their chapter, else their subject, else none", async () => {
    await poser("chapters", [{ id: "c2", subject_id: "m", name: "Pneumo" }]);
    await poser("documents", [
      { id: "d1", subject_id: "m", chapter_id: "c", title: "a", updated_at: T },
      { id: "d2", subject_id: "m", chapter_id: "c", title: "b", updated_at: T },
      { id: "d3", subject_id: "m", chapter_id: "c2", title: "c", updated_at: T },
      { id: "d4", title: "d", updated_at: T },
    ]);
    expect(pageDesDocuments(["d1", "d2"])).toBe("/library/groupe/c");
    expect(pageDesDocuments(["d1", "d3"])).toBe("/library/matiere/m");
    expect(pageDesDocuments(["d1", "d4"])).toBeNull();
    expect(pageDesDocuments([])).toBeNull();
  });

  it.each([
    [0, "0 o"],
    [1023, "1023 o"],
    [1024, "1,0 Ko"],
    [1536, "1,5 Ko"],
    [10 * 1024, "10 Ko"],
    [5 * 1024 * 1024 + 1, "5,0 Mo"],
    [3 * 1024 ** 3, "3,0 Go"],
  ])("%i bytes read %s", (n, texte) => {
    expect(tailleLisible(n)).toBe(texte);
  });
});

describe("drops on a subject's board", () => {
  const t = {
    chapitres: ["c1", "c2", "c3"],
    docsParChapitre: new Map([["c1", ["d1", "d2", "d3"]], ["c2", ["d4"]]]),
    libres: ["l1", "l2"],
  };
  const chap = (id: string) => ({ type: "chapitre" as const, id });
  const ligne = (docId: string, chapterId: string) => ({ type: "doc" as const, docId, chapterId });
  const tuile = (id: string) => ({ type: "docLibre" as const, id });
  it.each([
    ["a card on another card", chap("c3"), chap("c1"), { k: "ordonnerChapitres", ids: ["c3", "c1", "c2"] }],
    ["a card on itself", chap("c1"), chap("c1"), { k: "rien" }],
    ["a card on a line", chap("c1"), ligne("d4", "c2"), { k: "rien" }],
    ["a line on another chapter", ligne("d1", "c1"), chap("c2"), { k: "deplacer", docId: "d1", chapitreId: "c2" }],
    ["a line on its own chapter", ligne("d1", "c1"), chap("c1"), { k: "rien" }],
    ["a line on a line of its chapter", ligne("d1", "c1"), ligne("d3", "c1"), { k: "ordonnerDocs", chapitreId: "c1", ids: ["d2", "d3", "d1"] }],
    ["a line back on its place", ligne("d2", "c1"), ligne("d2", "c1"), { k: "rien" }],
    ["a line on another chapter's line", ligne("d1", "c1"), ligne("d4", "c2"), { k: "rien" }],
    ["a tile on a chapter", tuile("l2"), chap("c3"), { k: "deplacer", docId: "l2", chapitreId: "c3" }],
    ["a tile on a tile", tuile("l2"), tuile("l1"), { k: "ordonnerLibres", ids: ["l2", "l1"] }],
    ["a tile on a line", tuile("l2"), ligne("d1", "c1"), { k: "rien" }],
    ["anything on nothing", tuile("l2"), null, { k: "rien" }],
  ])("%s", (_cas, g, c, attendu) => {
    expect(regleDeDepot(g, c, t)).toEqual(attendu);
  });

  it("targets a line's drop: another card first, nothing outside its card, else the closest line", () => {
    const g = ligne("d1", "c1");
    expect(cibleDUneLigne(g, [chap("c1"), chap("c2")], true, () => ligne("d2", "c1"))).toEqual(chap("c2"));
    expect(cibleDUneLigne(g, [], false, () => ligne("d2", "c1"))).toBeNull();
    expect(cibleDUneLigne(g, [chap("c1")], true, () => ligne("d3", "c1"))).toEqual(ligne("d3", "c1"));
  });
});

describe("the chapter page's document and drawer", () => {
  const r = (id: string, position: number) => ({ id, chapterId: "c", nom: id.toUpperCase(), dateSeance: null, position });
  const rangements = [r("r1", 0), r("r2", 1)];
  const docs = [
    { id: "a", title: "Épaule", groupId: null },
    { id: "b", title: "Coude", groupId: "r2" },
    { id: "c", title: "Poignet", groupId: "r1" },
    { id: "d", title: "Main", groupId: "r-d-un-autre-chapitre" },
  ];
  it.each([
    ["the asked document wins over the stored one", { demande: "b", selection: null, memorise: "a" }, "b"],
    ["an asked document not in the chapter falls back to the stored one", { demande: "zz", selection: null, memorise: "a" }, "a"],
    ["then to the first in the drawer's order", { demande: "zz", selection: null, memorise: "zz" }, "c"],
    ["a valid selection stays", { demande: null, selection: "d", memorise: "a" }, "d"],
    ["the mistakes outside documents stay selected", { demande: null, selection: "__sans-document__", memorise: "a" }, "__sans-document__"],
  ])("%s", (_cas, o, attendu) => {
    expect(choisirDocument({ documents: docs, rangements, ...o })).toBe(attendu);
    expect(choisirDocument({ documents: [], rangements, demande: null, selection: null, memorise: null })).toBeNull();
  });

  it("sorts into Rangements then the pile, a foreign group in the pile, and filters without accents or case", () => {
    const vue = (f: string) => sectionsDuTiroir(docs, rangements, f).map((s) => [s.cle, s.documents.map((d) => d.id)]);
    expect(vue("")).toEqual([["r1", ["c"]], ["r2", ["b"]], ["__sans-rangement__", ["a", "d"]]]);
    expect(vue("  EPAU ")).toEqual([["r1", []], ["r2", []], ["__sans-rangement__", ["a"]]]);
    expect(sectionsDuTiroir(docs, [], "").map((s) => s.documents.length)).toEqual([4]);
  });

  it.each([
    [undefined, { garder: true }],
    ["", { jour: null }],
    ["2026-3-05", { jour: null }],
    [" 2026-03-05 ", { jour: "2026-03-05" }],
  ])("a session date answered %j gives %j", (rep, attendu) => {
    expect(reponseDateSeance(rep)).toEqual(attendu);
  });

  it.each([
    ["up to date at once", [{ rel: "a/Annoté — A.pdf", sig: "s2" }], 0, "a/Annoté — A.pdf"],
    ["caught up after two waits, a failed look counting as not yet", [undefined, "échec", { rel: "a/x.pdf", sig: "s2" }], 2, "a/x.pdf"],
    ["never up to date: one look and 20 more", [{ rel: "a/x.pdf", sig: "s1" }], 20, null],
  ] as const)("the annotated PDF entry: %s", async (_cas, reponses, attentes, attendu) => {
    let lu = 0;
    let attendu_ = 0;
    const rel = await attendrePdfAnnote({
      signature: "s2",
      lire: async () => {
        const r = reponses[Math.min(lu++, reponses.length - 1)];
        if (r === "échec") throw new Error("meta illisible");
        return r;
      },
      attendre: async () => void attendu_++,
      vivant: () => true,
      essais: 20,
    });
    expect([rel, attendu_]).toEqual([attendu, attentes]);
  });

  it("stops looking for the annotated PDF once the view has gone", async () => {
    let vivant = true;
    const lectures: number[] = [];
    const rel = await attendrePdfAnnote({
      signature: "s",
      lire: async () => (lectures.push(1), undefined),
      attendre: async () => void (lectures.length === 2 && (vivant = false)),
      vivant: () => vivant,
      essais: 20,
    });
    expect([rel, lectures.length]).toEqual([null, 2]);
  });

  it.each([
    // which step fails, whether the document went, the steps that ran
    ["none", true, ["avant", "supprimer", "apres"]],
    ["supprimer", false, ["avant", "supprimer", "echec"]],
    ["avant", false, ["avant", "echec"]],
    // deleted: a failed re-read is not the deletion's failure, and the view does not bring the document back
    ["apres", true, ["avant", "supprimer", "apres"]],
    ["echec", false, ["avant", "supprimer", "echec"]],
  ] as const)("deleting a document when %s fails", async (rate, parti, etapes) => {
    const vu: string[] = [];
    const etape = (nom: string) => async () => {
      vu.push(nom);
      if (nom === rate || (rate === "echec" && nom === "supprimer")) throw new Error(`${nom} échoué`);
    };
    const avertir = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      await expect(etapesDeSuppression({ avant: etape("avant"), supprimer: etape("supprimer"), apres: etape("apres"), echec: etape("echec") })).resolves.toBe(parti);
      expect(vu).toEqual(etapes);
      expect(avertir).toHaveBeenCalledTimes(rate === "none" ? 0 : rate === "echec" ? 2 : 1);
    } finally {
      avertir.mockRestore();
    }
  });

  it("reads folding lists, unreadable ones as empty, and toggles a key", () => {
    localStorage.setItem(CLE_DEPLIES, "{oops");
    expect(lireListe(CLE_DEPLIES)).toEqual([]);
    expect(basculerDansListe(CLE_DEPLIES, "r1")).toEqual(["r1"]);
    expect(basculerDansListe(CLE_DEPLIES, "r2")).toEqual(["r1", "r2"]);
    expect(basculerDansListe(CLE_DEPLIES, "r1")).toEqual(["r2"]);
  });
});
