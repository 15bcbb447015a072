import { describe, expect, it, vi } from "vitest";
import { enBase, magasin, poser, preparerMagasin } from "./magasinDeTest";
import {
  ajouterJours,
  annulerDernierJ,
  annulerJDeRef,
  arreterSuivi,
  changerSequenceSuivi,
  demarrerSuivi,
  ecartSuivant,
  ecrireSequence,
  enregistrerSequenceParDefaut,
  etatDuSuivi,
  idPlanJ,
  jourCourt,
  jourDeLInstant,
  joursEntre,
  lirePassages,
  lireRefJ,
  lireSequence,
  marquerJFait,
  normaliserSequence,
  prochainsExamens,
  reconstruirePlanJ,
  sequenceParDefaut,
  suivisJ,
  suivreCible,
  texteJDuPoly,
  type PassageJ,
} from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original()));

// Monday 2 March 2026, 10:00 in Paris
const NOW = new Date(2026, 2, 2, 10, 0);
preparerMagasin(NOW);

const CLASSIQUE = [0, 1, 3, 7, 15, 30];
const p = (rang: number, jour: string, ressenti: PassageJ["ressenti"] = null): PassageJ => ({ rang, jour, ressenti });
const vivants = (table: string) => magasin.localDB.getAllSync(table).filter((r) => !r.deleted_at);
const planJ = () =>
  vivants("study_plan_items")
    .filter((r) => r.kind === "j")
    .sort((a, b) => String(a.id).localeCompare(String(b.id)));

describe("sequences", () => {
  it.each([
    ["duplicates, disorder and a day beyond a year", [0, 3, 3, 1, 400], [0, 1, 3]],
    ["an empty list", [], CLASSIQUE],
    ["J0 alone", [0], CLASSIQUE],
    ["not a list", "J0 J1", CLASSIQUE],
    ["null", null, CLASSIQUE],
    ["fractions and negatives cut or dropped", [2.9, -4, "5", "x", Infinity], [0, 2, 5]],
    ["thirteen distinct days keep J0 and the eleven smallest", [13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1], [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]],
  ])("%s", (_cas, brut, attendu) => {
    expect(normaliserSequence(brut)).toEqual(attendu);
  });

  it.each([
    ["J0 J2 J5", [0, 2, 5]],
    ["0, 2, 2, 500 et 9", [0, 2, 9]],
    ["rien du tout", CLASSIQUE],
    ["J0 J00", CLASSIQUE],
  ])("reads %j", (texte, attendu) => {
    expect(lireSequence(texte)).toEqual(attendu);
  });

  it("writes J names and keeps a default that is stored, read back normalised", async () => {
    expect(ecrireSequence([0, 1, 3])).toBe("J0 J1 J3");
    expect(sequenceParDefaut()).toEqual(CLASSIQUE);
    await enregistrerSequenceParDefaut([0, 9, 2, 9]);
    expect(sequenceParDefaut()).toEqual([0, 2, 9]);
    expect(magasin.localDB.getSync("j_reglages", "defaut")?.fusion).toBeNull();
    // A row holding something unreadable falls back to classique.
    await poser("j_reglages", [{ id: "defaut", sequence: { n: 1 }, fusion: true }]);
    expect(sequenceParDefaut()).toEqual(CLASSIQUE);
    await enregistrerSequenceParDefaut([0, 4]);
    expect(magasin.localDB.getSync("j_reglages", "defaut")?.fusion).toBe(true);
  });

  it.each([
    // position, previous feeling, gap
    [2, "difficile", 1],
    [3, "facile", 3],
    [4, "difficile", 2],
    [4, null, 4],
    [5, "inconnu", 8],
  ])("gap before position %i after %s is %i", (k, ressenti, ecart) => {
    expect(ecartSuivant(CLASSIQUE, k, ressenti)).toBe(ecart);
  });
});

describe("days", () => {
  it("counts calendar days across the daylight-saving change and reads instants locally", () => {
    expect(ajouterJours("2026-03-28", 2)).toBe("2026-03-30");
    expect(ajouterJours("2026-10-24", 2)).toBe("2026-10-26");
    expect(joursEntre("2026-03-28", "2026-03-30")).toBe(2);
    expect(joursEntre("2026-03-30", "2026-03-28")).toBe(-2);
    // 23:30 UTC on 1 March is already 2 March in Paris.
    expect(jourDeLInstant("2026-03-01T23:30:00.000Z")).toBe("2026-03-02");
    expect(jourDeLInstant("2026-03-05 mal écrit")).toBe("2026-03-05");
    expect(jourCourt("2026-02-03")).toBe("3 févr");
  });
});

describe("the state of a course", () => {
  it("follows the feelings of each pass", () => {
    const e = etatDuSuivi(CLASSIQUE, [p(1, "2026-03-02", "correct"), p(2, "2026-03-03", "facile"), p(3, "2026-03-06", "difficile")], "2026-03-06", null);
    expect(e.cases.map((c) => [c.nom, c.jour, c.statut])).toEqual([
      ["J0", "2026-03-02", "fait"],
      ["J1", "2026-03-03", "fait"],
      ["J3", "2026-03-06", "fait"],
      ["J7", "2026-03-08", "prevu"],
      ["J15", "2026-03-16", "prevu"],
      ["J30", "2026-03-31", "prevu"],
    ]);
    expect(e.prochain?.nom).toBe("J7");
  });

  it("uses passes in day order, ties by rank, whatever their stored rank", () => {
    const e = etatDuSuivi(CLASSIQUE, [p(9, "2026-03-03"), p(2, "2026-03-01"), p(1, "2026-03-01")], "2026-03-03", null);
    expect(e.cases.slice(0, 3).map((c) => [c.rang, c.jour])).toEqual([
      [1, "2026-03-01"],
      [2, "2026-03-01"],
      [3, "2026-03-03"],
    ]);
  });

  it("puts a late J on today for the J's after it", () => {
    // J0 on 20 Feb: J1 due 21 Feb, 9 days late on 2 March.
    const e = etatDuSuivi(CLASSIQUE, [p(1, "2026-02-20")], "2026-03-02", null);
    expect(e.prochain).toMatchObject({ nom: "J1", statut: "retard", retard: 9, jour: "2026-02-21" });
    expect(e.cases.slice(2).map((c) => [c.jour, c.statut])).toEqual([
      ["2026-03-04", "prevu"],
      ["2026-03-08", "prevu"],
      ["2026-03-16", "prevu"],
      ["2026-03-31", "prevu"],
    ]);
  });

  it("is finished once every J is done and counts the passes beyond", () => {
    const passes = ["01", "02", "04", "08", "16", "31", "40"].map((d, i) => p(i + 1, `2026-01-${d}`));
    const e = etatDuSuivi(CLASSIQUE, passes, "2026-03-02", null);
    expect(e).toMatchObject({ demarre: true, termine: true, prochain: null, enPlus: 1 });
    expect(etatDuSuivi(CLASSIQUE, [], "2026-03-02", null)).toEqual({ cases: [], prochain: null, demarre: false, termine: false, enPlus: 0 });
  });

  describe("the exam eve", () => {
    // J0 on 2 March: J1 3 March, J3 5 March, J7 9 March...
    it.each([
      ["moved to the eve", "2026-03-08", "J7", "2026-03-07", true],
      ["due exactly on the eve: not marked", "2026-03-10", "J7", "2026-03-09", false],
      ["previous J on the eve: the J after the exam stays", "2026-03-06", "J7", "2026-03-09", false],
    ])("%s", (_cas, examen, nom, jour, veille) => {
      const e = etatDuSuivi(CLASSIQUE, [p(1, "2026-03-02")], "2026-03-02", examen);
      expect(e.cases.find((c) => c.nom === nom)).toMatchObject({ jour, veilleExamen: veille });
    });

    it("an exam today gives yesterday, so the moved J is a day late", () => {
      const e = etatDuSuivi(CLASSIQUE, [p(1, "2026-02-27")], "2026-03-02", "2026-03-02");
      expect(e.prochain).toMatchObject({ nom: "J1", statut: "retard", retard: 2 });
      // J0 27 Feb, J1 28 Feb: J3 would fall on 2 March, after the eve.
      const e2 = etatDuSuivi(CLASSIQUE, [p(1, "2026-02-27"), p(2, "2026-02-28")], "2026-03-02", "2026-03-02");
      expect(e2.prochain).toMatchObject({ nom: "J3", jour: "2026-03-01", veilleExamen: true, statut: "retard", retard: 1 });
    });
  });

  it("keeps a pinned day instead of the computed or eve day", () => {
    const e = etatDuSuivi(CLASSIQUE, [p(1, "2026-03-02")], "2026-03-02", "2026-03-08", new Map([[4, "2026-03-12"]]));
    expect(e.cases[3]).toMatchObject({ jour: "2026-03-12", veilleExamen: false });
    expect(e.cases[4].jour).toBe("2026-03-20");
  });
});

describe("exams", () => {
  it("keeps each subject's earliest exam from today on, from both sources", async () => {
    await poser("calendar_events", [
      { id: "e1", is_exam: true, subject_id: "m", starts_at: "2026-03-20T08:00:00.000Z" },
      { id: "e2", is_exam: true, subject_id: "m", starts_at: "2026-03-01T08:00:00.000Z" },
      { id: "e3", is_exam: false, subject_id: "n", starts_at: "2026-03-05T08:00:00.000Z" },
      { id: "e4", is_exam: true, subject_id: null, starts_at: "2026-03-05T08:00:00.000Z" },
    ]);
    await poser("exams", [
      { id: "x1", subject_id: "m", exam_date: "2026-03-12" },
      { id: "x2", subject_id: "n", exam_date: "2026-03-02T00:00" },
    ]);
    expect(Object.fromEntries(prochainsExamens("2026-03-02"))).toEqual({ m: "2026-03-12", n: "2026-03-02" });
  });
});

async function seedCardio(): Promise<void> {
  await poser("subjects", [{ id: "m", name: "Cardio", color: "#c00" }]);
  await poser("chapters", [{ id: "ch", name: "Cardiologie", subject_id: "m" }]);
  await poser("j_suivis", [{ id: "abc", cible_kind: "chapitre", cible_id: "ch", label: null, subject_id: null, sequence: null }]);
}

describe("the tracked courses", () => {
  it("reads every kind leniently", async () => {
    await poser("subjects", [{ id: "m", name: "Cardio", color: "#c00" }]);
    await poser("chapters", [{ id: "ch", name: "Insuffisance", subject_id: "m" }]);
    await poser("documents", [{ id: "d", title: null, original_filename: "cours.pdf", subject_id: null, chapter_id: "ch" }]);
    await poser("j_suivis", [
      { id: "a", cible_kind: "poly", cible_id: "d", label: "ancien", subject_id: null, sequence: null },
      { id: "b", cible_kind: "chapitre", cible_id: "parti", label: "Perdu", subject_id: null, sequence: null },
      { id: "c", cible_kind: "bizarre", cible_id: null, label: "", subject_id: "m", sequence: [0, 1, 3, 7, 15, 30] },
      { id: "e", cible_kind: "item", cible_id: null, label: "Thème", subject_id: null, sequence: [0, 2] },
    ]);
    await poser("j_passages", [
      { id: "p1", suivi_id: "c", rank: 1, done_on: "pas un jour", ressenti: "facile" },
      { id: "p2", suivi_id: "e", rank: "x", done_on: "2026-03-01T09:00", ressenti: "bof" },
    ]);
    const s = suivisJ("2026-03-02");
    expect(s.map((x) => [x.id, x.cible, x.nom, x.sousTitre, x.subjectId, x.couleur, x.introuvable, x.sequencePropre])).toEqual([
      ["a", "poly", "cours.pdf", "Cardio · Insuffisance", "m", "#c00", false, false],
      ["b", "chapitre", "Perdu", null, null, null, true, false],
      ["c", "item", "Sans titre", "Cardio", "m", "#c00", false, false],
      ["e", "item", "Thème", null, null, null, false, true],
    ]);
    expect(s[2].etat.demarre).toBe(false);
    expect(s[3].passages).toEqual([{ rang: 0, jour: "2026-03-01", ressenti: null }]);
  });

  it("gives a poly its J's from its passes, the seventh from its own rows", async () => {
    await poser("documents", [{ id: "d", title: "Poly" }]);
    await poser("j_suivis", [{ id: "s", cible_kind: "poly", cible_id: "d", label: null, subject_id: null, sequence: null }]);
    const jours = ["2026-01-01", "2026-01-02", "2026-01-04", "2026-01-08", "2026-01-16", "2026-01-31"];
    await poser(
      "doc_passes",
      jours.map((j, i) => ({ id: `dp${i}`, document_id: "d", rank: i + 1, done_at: `${j}T11:00:00.000Z`, minutes: null })),
    );
    await poser("j_passages", [
      { id: "r2", suivi_id: "s", rank: 2, done_on: "2026-01-02", ressenti: "difficile" },
      { id: "r7", suivi_id: "s", rank: 7, done_on: "2026-02-10", ressenti: "facile" },
    ]);
    const s = suivisJ("2026-03-02")[0];
    expect(s.passages.map((x) => [x.rang, x.jour, x.ressenti])).toEqual([
      [1, "2026-01-01", null],
      [2, "2026-01-02", "difficile"],
      [3, "2026-01-04", null],
      [4, "2026-01-08", null],
      [5, "2026-01-16", null],
      [6, "2026-01-31", null],
      [7, "2026-02-10", "facile"],
    ]);
    expect(s.etat).toMatchObject({ termine: true, enPlus: 1 });
    // The document's own line counts the six passes only.
    expect(texteJDuPoly("d", lirePassages("d"), "2026-03-02")).toBe("Méthode des J : séquence terminée");

    // Seven passes: the undo takes the seventh row only.
    await annulerDernierJ(s);
    expect(lirePassages("d")).toHaveLength(6);
    expect(vivants("j_passages").map((r) => r.id)).toEqual(["r2"]);
    // Six: the sixth document pass and its row go.
    await poser("j_passages", [{ id: "r6", suivi_id: "s", rank: 6, done_on: "2026-01-31", ressenti: "facile" }]);
    await annulerDernierJ(suivisJ("2026-03-02")[0]);
    expect(lirePassages("d")).toHaveLength(5);
    expect(vivants("j_passages").map((r) => r.id)).toEqual(["r2"]);
    expect(texteJDuPoly("d", lirePassages("d"), "2026-03-02")).toBe("Méthode des J : J30 en retard de 30 j");
    expect(texteJDuPoly("autre", [], "2026-03-02")).toBeNull();
  });
});

describe("operations", () => {
  it("tracks a poly once, an item every time", async () => {
    await poser("documents", [{ id: "d", title: "Poly" }]);
    const a = await suivreCible({ cible: "poly", cibleId: "d" });
    const ecrits = vivants("j_suivis").length;
    expect(await suivreCible({ cible: "poly", cibleId: "d", label: "x" })).toBe(a);
    expect(vivants("j_suivis")).toHaveLength(ecrits);
    const i1 = await suivreCible({ cible: "item", label: "  Item 224 · HTA  ", cibleId: "ignoré" });
    const i2 = await suivreCible({ cible: "item", label: "Item 224 · HTA" });
    expect(i1).not.toBe(i2);
    expect(magasin.localDB.getSync("j_suivis", i1)).toMatchObject({ cible_kind: "item", cible_id: null, label: "Item 224 · HTA", sequence: null });
  });

  it("starts a course once, and rewrites a J0 whose day cannot be read", async () => {
    const id = await suivreCible({ cible: "item", label: "Thème" });
    await poser("j_passages", [{ id: "casse", suivi_id: id, rank: 1, done_on: "??", ressenti: null }]);
    await demarrerSuivi(id, "2026-03-01");
    expect(vivants("j_passages").map((r) => [r.id, r.done_on])).toEqual([["casse", "2026-03-01"]]);
    await demarrerSuivi(id, "2026-02-01");
    expect(vivants("j_passages").map((r) => r.done_on)).toEqual(["2026-03-01"]);
  });

  it.each([
    ["tomorrow", "2026-03-03"],
    ["an unreadable day", "2026-02-30"],
    ["no day", ""],
  ])("never records a J0 on %s", async (_cas, jour) => {
    const id = await suivreCible({ cible: "item", label: "Thème" });
    await demarrerSuivi(id, jour);
    expect(vivants("j_passages")).toHaveLength(0);
  });

  it("starts a poly by its first pass, at noon of the day, and leaves a read poly alone", async () => {
    await poser("documents", [{ id: "d", title: "Poly" }, { id: "lu", title: "Lu" }]);
    await poser("doc_passes", [{ id: "x", document_id: "lu", rank: 1, done_at: "2026-02-10T10:00:00.000Z", minutes: 40 }]);
    const a = await suivreCible({ cible: "poly", cibleId: "d" });
    const b = await suivreCible({ cible: "poly", cibleId: "lu" });
    await demarrerSuivi(a, "2026-03-01");
    await demarrerSuivi(b, "2026-03-01");
    expect(lirePassages("d").map((x) => [x.rank, x.doneAt, x.minutes])).toEqual([[1, new Date(2026, 2, 1, 12).toISOString(), null]]);
    expect(lirePassages("lu").map((x) => x.doneAt)).toEqual(["2026-02-10T10:00:00.000Z"]);
    expect(vivants("j_passages")).toHaveLength(0);
  });

  it("marks J's done, undoes them, changes the sequence and stops", async () => {
    await poser("documents", [{ id: "d", title: "Poly" }]);
    const id = await suivreCible({ cible: "poly", cibleId: "d" });
    const s = () => suivisJ().find((x) => x.id === id)!;
    await marquerJFait(s(), null);
    await marquerJFait(s(), "facile");
    expect(lirePassages("d")).toHaveLength(2);
    expect(vivants("j_passages").map((r) => [r.rank, r.done_on, r.ressenti])).toEqual([
      [1, "2026-03-02", null],
      [2, "2026-03-02", "facile"],
    ]);
    expect(s().etat.prochain).toMatchObject({ nom: "J3", jour: "2026-03-05" });

    await changerSequenceSuivi(id, [0, 1, 10]);
    expect(s()).toMatchObject({ sequencePropre: true, sequence: [0, 1, 10] });
    expect(s().etat.prochain).toMatchObject({ nom: "J10", jour: "2026-03-16" });
    await changerSequenceSuivi(id, CLASSIQUE);
    expect(s().sequencePropre).toBe(false);
    await changerSequenceSuivi(id, null);
    expect(magasin.localDB.getSync("j_suivis", id)?.sequence).toBeNull();

    // Undo from the plan: only the last done J.
    await annulerJDeRef(`${id}:1`);
    expect(s().passages).toHaveLength(2);
    await annulerJDeRef(`${id}:2`);
    expect(s().passages).toHaveLength(1);
    expect(lirePassages("d")).toHaveLength(1);

    await arreterSuivi(id);
    expect(vivants("j_suivis")).toHaveLength(0);
    expect(vivants("j_passages")).toHaveLength(0);
    expect(lirePassages("d")).toHaveLength(1);
    expect(planJ()).toHaveLength(0);
    expect((await magasin.lireSuppressions())[id]).toMatchObject({ t: "j_suivis" });
  });
});

describe("plan references", () => {
  it.each([
    ["abc:3", { suiviId: "abc", rang: 3 }],
    ["a:b:12", { suiviId: "a:b", rang: 12 }],
    [":3", null],
    ["abc:0", null],
    ["abc:", null],
    ["abc:x", null],
    [42, null],
  ])("%j", (ref, attendu) => {
    expect(lireRefJ(ref)).toEqual(attendu);
  });
});

describe("rebuilding the plan", () => {
  it("writes one item per coming J, then nothing", async () => {
    await seedCardio();
    await poser("j_passages", [{ id: "p0", suivi_id: "abc", rank: 1, done_on: "2026-03-02", ressenti: null }]);
    expect(await reconstruirePlanJ("2026-03-02")).toBe(5);
    expect(planJ().map((r) => [r.id, r.title, r.day, r.status, r.reason, r.estimated_min, r.priority, r.j_ref, r.pinned, r.subject_id, r.chapter_id])).toEqual([
      ["j:abc:2", "J1 · Cardiologie", "2026-03-03", "todo", "", 30, 1, "abc:2", false, "m", "ch"],
      ["j:abc:3", "J3 · Cardiologie", "2026-03-05", "todo", "", 30, 1, "abc:3", false, "m", "ch"],
      ["j:abc:4", "J7 · Cardiologie", "2026-03-09", "todo", "", 30, 1, "abc:4", false, "m", "ch"],
      ["j:abc:5", "J15 · Cardiologie", "2026-03-17", "todo", "", 30, 1, "abc:5", false, "m", "ch"],
      ["j:abc:6", "J30 · Cardiologie", "2026-04-01", "todo", "", 30, 1, "abc:6", false, "m", "ch"],
    ]);
    expect(idPlanJ("abc", 3)).toBe("j:abc:3");
    expect(await reconstruirePlanJ("2026-03-02")).toBe(0);
  });

  it("moves nothing across the daylight-saving change", async () => {
    await seedCardio();
    await changerSequenceSuivi("abc", [0, 5, 10]);
    await poser("j_passages", [{ id: "p0", suivi_id: "abc", rank: 1, done_on: "2026-03-27", ressenti: null }]);
    expect(await reconstruirePlanJ("2026-03-28")).toBe(2);
    // Summer time starts on 29 March.
    vi.setSystemTime(new Date(2026, 2, 31, 23, 30));
    expect(await reconstruirePlanJ()).toBe(0);
    expect(planJ().map((r) => r.day)).toEqual(["2026-04-01", "2026-04-06"]);
  });

  it("moves late J's to today, turns done ones done, leaves vanished courses out", async () => {
    await seedCardio();
    await poser("j_passages", [{ id: "p0", suivi_id: "abc", rank: 1, done_on: "2026-02-25", ressenti: null }]);
    await poser("study_plan_items", [{ id: "j:gone:2", kind: "j", j_ref: "gone:2", day: "2026-03-04", title: "J1 · Parti" }]);
    await poser("study_plan_items", [{ id: "j:abc:2", kind: "j", j_ref: "abc:2", day: "2026-02-26", start_min: 600, title: "J1 · Cardiologie", done_at: null }]);
    await reconstruirePlanJ("2026-03-02");
    expect(planJ().find((r) => r.id === "j:abc:2")).toMatchObject({ day: "2026-03-02", reason: "en retard", start_min: null });
    expect(planJ().some((r) => r.id === "j:gone:2")).toBe(false);

    await poser("j_passages", [{ id: "p1", suivi_id: "abc", rank: 2, done_on: "2026-03-02", ressenti: null }]);
    await reconstruirePlanJ("2026-03-02");
    expect(planJ().find((r) => r.id === "j:abc:2")).toMatchObject({ status: "done", day: "2026-03-02", done_at: "2026-03-02T12:00:00", reason: "" });

    await magasin.removeRow("chapters", "ch");
    await reconstruirePlanJ("2026-03-02");
    expect(planJ()).toHaveLength(0);
  });

  it("keeps a pinned J inside the horizon, loses one beyond it, and unpins it once late", async () => {
    await seedCardio();
    await poser("j_passages", [{ id: "p0", suivi_id: "abc", rank: 1, done_on: "2026-03-02", ressenti: null }]);
    await reconstruirePlanJ("2026-03-02");
    await magasin.writeRow("study_plan_items", "j:abc:2", { day: "2026-03-04", start_min: 480, pinned: true });
    await reconstruirePlanJ("2026-03-02");
    expect(planJ().find((r) => r.id === "j:abc:2")).toMatchObject({ day: "2026-03-04", start_min: 480, pinned: true });
    // The J's after a pinned one count from the pinned day.
    expect(planJ().find((r) => r.id === "j:abc:3")?.day).toBe("2026-03-06");
    expect(await reconstruirePlanJ("2026-03-02")).toBe(0);

    await magasin.writeRow("study_plan_items", "j:abc:5", { day: "2026-06-01", pinned: true });
    await reconstruirePlanJ("2026-03-02");
    expect(planJ().map((r) => r.id)).toEqual(["j:abc:2", "j:abc:3", "j:abc:4"]);

    await reconstruirePlanJ("2026-03-06");
    expect(planJ().find((r) => r.id === "j:abc:2")).toMatchObject({ day: "2026-03-06", pinned: false, reason: "en retard", start_min: null });
  });

  it("marks a J moved to the exam eve", async () => {
    await seedCardio();
    await poser("exams", [{ id: "x", subject_id: "m", exam_date: "2026-03-08" }]);
    await poser("j_passages", [{ id: "p0", suivi_id: "abc", rank: 1, done_on: "2026-03-02", ressenti: null }]);
    await changerSequenceSuivi("abc", [0, 1, 3, 7, 90]);
    expect(planJ().map((r) => [r.id, r.day, r.reason])).toEqual([
      ["j:abc:2", "2026-03-03", ""],
      ["j:abc:3", "2026-03-05", ""],
      ["j:abc:4", "2026-03-07", "veille d'examen"],
    ]);
  });

  it("adds a J once it comes within sixty days", async () => {
    await seedCardio();
    await changerSequenceSuivi("abc", [0, 61]);
    await poser("j_passages", [{ id: "p0", suivi_id: "abc", rank: 1, done_on: "2026-03-02", ressenti: null }]);
    expect(await reconstruirePlanJ("2026-03-02")).toBe(0);
    expect(await reconstruirePlanJ("2026-03-03")).toBe(1);
    expect(planJ().map((r) => r.day)).toEqual(["2026-05-02"]);
  });

  it("shares one run between simultaneous calls", async () => {
    await seedCardio();
    await poser("j_passages", [{ id: "p0", suivi_id: "abc", rank: 1, done_on: "2026-03-02", ressenti: null }]);
    const a = reconstruirePlanJ("2026-03-02");
    const b = reconstruirePlanJ("2026-04-30");
    expect(b).toBe(a);
    expect(await Promise.all([a, b])).toEqual([5, 5]);
    expect(await reconstruirePlanJ("2026-03-02")).toBe(0);
    const base = (await enBase("study_plan_items")).filter((r) => r.kind === "j");
    expect(base).toHaveLength(5);
  });
});
