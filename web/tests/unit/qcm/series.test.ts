// Series, questions and the exchange file over the real store.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { magasin, poser, preparerMagasin } from "../study/magasinDeTest";
import { oublierEcritures, tablesEcrites } from "./ecritures";
import {
  ajouterQuestion,
  comptesParSerie,
  creerSerie,
  dupliquerQuestion,
  dupliquerSerie,
  listerQuestions,
  listerSeries,
  modifierQuestion,
  modifierSerie,
  normaliserBareme,
  reordonnerQuestions,
  supprimerSerie,
  type PropositionQcm,
} from "../../../src/lib/qcm/series";
import {
  exporterEpreuve,
  importerEpreuve,
  lireEpreuve,
  nomFichierEpreuve,
  retrouverRangement,
} from "../../../src/lib/qcm/echange";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original()));
const hote = vi.hoisted(() => ({
  ecrits: [] as { rel: string; text: string }[],
  echecEcriture: null as string | null,
  revele: [] as string[],
}));
vi.mock("../../../src/lib/bridge", async (original) => ({
  ...(await original<typeof import("../../../src/lib/bridge")>()),
  vaultWriteText: async (rel: string, text: string) => {
    if (hote.echecEcriture) throw hote.echecEcriture;
    hote.ecrits.push({ rel, text });
    return `/coffre/${rel}`;
  },
  vaultPath: async (rel: string) => `/coffre/${rel}`,
  revealPath: async (p: string) => {
    hote.revele.push(p);
    throw "pas de gestionnaire de fichiers";
  },
}));

preparerMagasin(new Date("2026-03-02T09:00:00.000Z"));
beforeEach(() => {
  hote.ecrits = [];
  hote.echecEcriture = null;
  hote.revele = [];
});

const J = (text: string, statut?: string) => ({ text, correct: true, ...(statut ? { statut } : {}) }) as PropositionQcm;
const F = (text: string, statut?: string) => ({ text, correct: false, ...(statut ? { statut } : {}) }) as PropositionQcm;
const lignes = (table: string) => magasin.localDB.getAllSync(table);
/** Rows put in memory exactly as given, deletion marks included. */
const brut = async (table: string, rows: Record<string, unknown>[]) => {
  for (const r of rows) await magasin.localDB.put(table, r as never);
};
const fichier = (contenu: unknown, name = "annale.qcm.json") => ({
  name,
  size: 100,
  text: async () => (typeof contenu === "string" ? contenu : JSON.stringify(contenu)),
});

describe("reading series and questions", () => {
  it("orders series by position then title, and reads malformed rows with their fallbacks", async () => {
    await brut("qcm_series", [
      { id: "b", title: "Écho", position: 1, bareme: "n'importe quoi", feedback: "IMMEDIATE", timer_sec: "60" },
      { id: "a", title: "", position: 1, feedback: "immediate", timer_sec: 90 },
      { id: "c", title: "zzz", position: 0, bareme: { correct: 0, wrong: "x", qrm: "toutOuRien", mode: "classique" } },
      { id: "d", title: "supprimée", position: -1, deleted_at: "2026-01-01T00:00:00.000Z" },
    ]);
    const s = listerSeries();
    expect(s.map((x) => [x.id, x.titre])).toEqual([["c", "zzz"], ["b", "Écho"], ["a", "Sans titre"]]);
    expect(s[0].bareme).toEqual({ correct: 1, wrong: 0, blank: 0, qrm: "partial" });
    expect(s[1]).toMatchObject({ bareme: null, feedback: "end", timerSec: 0, subjectId: null });
    expect(s[2]).toMatchObject({ feedback: "immediate", timerSec: 90 });
  });

  it.each([
    [null, null],
    [[1, 2], null],
    [{}, { correct: 1, wrong: 0, blank: 0, qrm: "partial" }],
    [{ correct: 2, wrong: -0.5, blank: -0.1, qrm: "allOrNothing", mode: "edn" }, { correct: 2, wrong: -0.5, blank: -0.1, qrm: "allOrNothing", mode: "edn" }],
    [{ correct: Number.NaN, wrong: Number.POSITIVE_INFINITY }, { correct: 1, wrong: 0, blank: 0, qrm: "partial" }],
  ])("scheme %j reads as %j", (brut, attendu) => {
    expect(normaliserBareme(brut)).toEqual(attendu);
  });

  it("drops blank options and stored entries past 25, and counts ready questions per series", async () => {
    const trente = Array.from({ length: 30 }, (_, i) => (i < 24 ? F(" ") : J(`o${i}`)));
    await poser("qcm_questions", [
      { id: "q1", series_id: "s", prompt: "Q", options: [J("a"), { text: "  " }, "texte", null, 3, F("b", "inacceptable")], position: 2 },
      { id: "q2", series_id: "s", prompt: "Q", options: trente, position: 1 },
      { id: "q3", series_id: "s", prompt: "  ", options: [J("a"), F("b")], position: 0 },
      { id: "q4", series_id: null, prompt: "Q", options: [J("a"), F("b")] },
      { id: "q5", series_id: "s", prompt: "Q", options: "pas une liste", format: "qrp" },
    ]);
    const q = listerQuestions("s");
    expect(q.map((x) => x.id)).toEqual(["q3", "q5", "q2", "q1"]);
    expect(q[3].options).toEqual([J("a"), F("b", "inacceptable")]);
    expect(q[2].options).toEqual([J("o24")]);
    expect(q[1]).toMatchObject({ options: [], qrp: true });
    expect(Object.fromEntries(comptesParSerie())).toEqual({ s: { total: 4, pretes: 1 }, "": { total: 1, pretes: 1 } });
  });
});

describe("writing series and questions", () => {
  it("creates series at the end with their title cut by code points and their timer rounded", async () => {
    const a = await creerSerie("  ");
    const long = "😀".repeat(199) + "ab";
    const b = await creerSerie(long, { timerSec: 12.5, feedback: "immediate", bareme: { correct: 1, wrong: 0, blank: 0, qrm: "partial", mode: "edn" } });
    const c = await creerSerie("c", { timerSec: -3 });
    const r = (id: string) => magasin.localDB.getSync("qcm_series", id)!;
    expect(r(a)).toMatchObject({ title: "Sans titre", position: 0, feedback: "end", timer_sec: 0, bareme: null, subject_id: null });
    expect(r(b)).toMatchObject({ title: "😀".repeat(199) + "a", position: 1, timer_sec: 13, feedback: "immediate" });
    expect(r(c)).toMatchObject({ position: 2, timer_sec: 0 });
  });

  it("changes only the fields given, and never brings a deleted series back", async () => {
    const id = await creerSerie("A", { timerSec: 60, subjectId: "m" });
    const avant = magasin.localDB.getSync("qcm_series", id)!.updated_at;
    await modifierSerie(id, {});
    expect(magasin.localDB.getSync("qcm_series", id)!.updated_at).toBe(avant);
    await modifierSerie(id, { titre: " B ", chapterId: null });
    expect(magasin.localDB.getSync("qcm_series", id)).toMatchObject({ title: "B", timer_sec: 60, subject_id: "m", chapter_id: null });
    await supprimerSerie(id);
    await modifierSerie(id, { titre: "C" });
    expect(magasin.localDB.getSync("qcm_series", id)).toBeUndefined();
  });

  it("cuts edits (prompt, 25 options of 1000 characters, explanation) but stores added questions as given", async () => {
    const s = await creerSerie("S");
    const options = Array.from({ length: 27 }, (_, i) => J("x".repeat(1500) + i));
    const q = await ajouterQuestion(s, { enonce: "e".repeat(5000), options });
    expect((magasin.localDB.getSync("qcm_questions", q)!.options as unknown[]).length).toBe(27);
    await modifierQuestion(q, { enonce: "é".repeat(4001), options: [...options, F(" ")].slice(0, 26), explication: "🙂".repeat(4001), qrp: true });
    const r = magasin.localDB.getSync("qcm_questions", q)!;
    expect(Array.from(r.prompt as string).length).toBe(4000);
    expect((r.options as PropositionQcm[]).length).toBe(25);
    expect((r.options as PropositionQcm[])[0].text.length).toBe(1000);
    expect(r.explanation).toBe("🙂".repeat(4000));
    expect(r.format).toBe("qrp");
  });

  it("duplicates a question right after itself, moving the ones below, and reorders by index", async () => {
    const s = await creerSerie("S");
    const ids = [];
    for (const e of ["a", "b", "c"]) ids.push(await ajouterQuestion(s, { enonce: e, options: [J("1"), F(" ")] }));
    const copie = await dupliquerQuestion(ids[0]);
    expect(listerQuestions(s).map((q) => [q.enonce, q.position])).toEqual([["a", 0], ["a", 1], ["b", 2], ["c", 3]]);
    expect(magasin.localDB.getSync("qcm_questions", copie!)!.options).toEqual([J("1"), F(" ")]);
    expect(await dupliquerQuestion("absente")).toBeUndefined();
    await reordonnerQuestions([ids[2], ids[0]]);
    expect(listerQuestions(s).map((q) => q.enonce)).toEqual(["c", "a", "a", "b"]);
  });

  it("copies a series with its settings and questions, and deletes questions before the series", async () => {
    const s = await creerSerie("Cardio", { chapterId: "ch", timerSec: 300, feedback: "immediate" });
    await ajouterQuestion(s, { enonce: "x", options: [J("a"), F("b")], explication: "parce que", qrp: true, position: 4 });
    const c = (await dupliquerSerie(s))!;
    expect(listerSeries().find((x) => x.id === c)).toMatchObject({ titre: "Cardio (copie)", chapterId: "ch", timerSec: 300, feedback: "immediate", position: 1 });
    expect(listerQuestions(c)).toEqual([expect.objectContaining({ enonce: "x", explication: "parce que", qrp: true, position: 4 })]);
    await oublierEcritures();
    await supprimerSerie(s);
    const suppressions = await tablesEcrites("DELETE FROM");
    expect(suppressions).toEqual(["qcm_questions", "qcm_series"]);
    expect(listerQuestions(c)).toHaveLength(1);
  });
});

describe("the exchange file", () => {
  it.each([
    ["Cardio: QCM 1/2", "Cardio- QCM 1-2.qcm.json"],
    ["   ", "Épreuve.qcm.json"],
    ["a".repeat(100), "a".repeat(80) + ".qcm.json"],
    ["..Néphro\t \n<x>", "..Néphro -x-.qcm.json"],
    ["𝔸".repeat(81), "𝔸".repeat(80) + ".qcm.json"],
  ])("%j is written as %j", (titre, nom) => {
    expect(nomFichierEpreuve(titre)).toBe(nom);
  });

  async function serieRangee() {
    await poser("subjects", [{ id: "m1", name: "Cardiologie" }]);
    await poser("chapters", [{ id: "c1", subject_id: "m1", name: "Insuffisance cardiaque" }]);
    const s = await creerSerie("Cardio: QCM 1/2", { chapterId: "c1", timerSec: 0 });
    await ajouterQuestion(s, { enonce: "Q1 ?", options: [J("oui", "indispensable"), F("non")], explication: "  " });
    await ajouterQuestion(s, { enonce: "à finir", options: [J("seule")] });
    await ajouterQuestion(s, { enonce: "Q2", options: [J("a"), J("b"), F("c", "inacceptable")], explication: " car\n", qrp: true });
    return s;
  }

  it("writes the ready questions with keys in order and only the keys that apply", async () => {
    const s = await serieRangee();
    const r = await exporterEpreuve(s, new Date("2026-03-02T09:00:00.000Z"));
    expect(r).toEqual({ nom: "Cardio- QCM 1-2.qcm.json", questions: 2, ecartees: 1, chemin: "/coffre/QCM/Cardio- QCM 1-2.qcm.json" });
    expect(hote.ecrits.map((e) => e.rel)).toEqual(["QCM/Cardio- QCM 1-2.qcm.json"]);
    expect(hote.ecrits[0].text).toBe(`{
  "format": "tressin-qcm",
  "version": 1,
  "epreuve": {
    "titre": "Cardio: QCM 1/2",
    "matiere": "Cardiologie",
    "chapitre": "Insuffisance cardiaque",
    "feedback": "end"
  },
  "questions": [
    {
      "enonce": "Q1 ?",
      "options": [
        {
          "text": "oui",
          "correct": true,
          "statut": "indispensable"
        },
        {
          "text": "non"
        }
      ]
    },
    {
      "enonce": "Q2",
      "options": [
        {
          "text": "a",
          "correct": true
        },
        {
          "text": "b",
          "correct": true
        },
        {
          "text": "c",
          "statut": "inacceptable"
        }
      ],
      "explication": " car\\n",
      "qrp": true
    }
  ],
  "exportedAt": "2026-03-02T09:00:00.000Z"
}`);
    // The file manager's refusal changes nothing.
    expect(hote.revele).toEqual(["/coffre/QCM/Cardio- QCM 1-2.qcm.json"]);
  });

  it("writes a stored scheme and a timer, and refuses a missing or empty series without writing", async () => {
    const s = await creerSerie("T", { timerSec: 90, bareme: { correct: 2, wrong: -1, blank: 0, qrm: "allOrNothing", mode: "edn" } });
    await ajouterQuestion(s, { enonce: "q", options: [J("a"), F("b")] });
    await exporterEpreuve(s);
    const e = JSON.parse(hote.ecrits[0].text).epreuve;
    expect(Object.keys(e)).toEqual(["titre", "bareme", "feedback", "timerSec"]);
    expect(e.bareme).toEqual({ correct: 2, wrong: -1, blank: 0, qrm: "allOrNothing", mode: "edn" });
    const vide = await creerSerie("vide");
    await ajouterQuestion(vide, { enonce: "q", options: [F("a"), F("b")] });
    await expect(exporterEpreuve(vide)).rejects.toThrow("cette épreuve n'a aucune question prête : il n'y a rien à envoyer");
    await expect(exporterEpreuve("absente")).rejects.toThrow("épreuve introuvable");
    hote.echecEcriture = "écriture impossible : disque plein";
    await expect(exporterEpreuve(s)).rejects.toBe("écriture impossible : disque plein");
    expect(hote.ecrits).toHaveLength(1);
  });

  it("imports its own export as a second series, filed again by name", async () => {
    const s = await serieRangee();
    await exporterEpreuve(s);
    const r = await importerEpreuve(fichier(hote.ecrits[0].text));
    expect(r).toMatchObject({ titre: "Cardio: QCM 1/2", questions: 2, rangee: "Cardiologie › Insuffisance cardiaque", ecartees: [] });
    expect(listerSeries().map((x) => x.titre)).toEqual(["Cardio: QCM 1/2", "Cardio: QCM 1/2"]);
    const copie = listerSeries().find((x) => x.id === r.serieId)!;
    expect(copie).toMatchObject({ subjectId: "m1", chapterId: "c1", position: 1, bareme: null, timerSec: 0 });
    expect(listerQuestions(r.serieId).map((q) => [q.enonce, q.position, q.qrp, q.explication])).toEqual([
      ["Q1 ?", 0, false, ""],
      ["Q2", 1, true, "car"],
    ]);
    expect(listerQuestions(r.serieId)[1].options).toEqual([J("a"), J("b"), F("c", "inacceptable")]);
  });

  it("skips bad questions with their reasons in order of first occurrence, and reads every field defensively", async () => {
    const vingtCinqVides = [...Array.from({ length: 25 }, () => ({ text: " " })), { text: "a", correct: true }, { text: "b" }];
    const r = lireEpreuve({
      format: "tressin-qcm",
      version: "2",
      epreuve: { titre: 42, bareme: { correct: 0, qrm: "autre", mode: "x" }, feedback: "immediate", timerSec: 12.6 },
      questions: [
        { enonce: "ok", options: [{ text: " a ", correct: true, statut: "inacceptable" }, { text: "b", correct: "true", statut: "indispensable" }], qrp: "true" },
        null,
        { enonce: "q", options: vingtCinqVides },
        { enonce: "q", options: [{ text: "a" }, { text: "b" }] },
        "texte",
        [1, 2],
        { enonce: ["liste"], options: [{ text: "a", correct: true }, { text: "b" }] },
        { enonce: "q", options: { text: "a" } },
        { enonce: " garde ", options: [null, 7, "x", { text: "a", correct: true }, { text: 5 }, { text: "b" }], explication: 3 },
      ],
    });
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.epreuve).toMatchObject({
      titre: "Épreuve importée",
      bareme: { correct: 1, wrong: 0, blank: 0, qrm: "partial" },
      feedback: "immediate",
      timerSec: 13,
      matiere: "",
    });
    expect(r.epreuve.questions).toEqual([
      { enonce: "ok", options: [J("a"), F("b")], explication: "", qrp: false },
      { enonce: "garde", options: [J("a"), F("b")], explication: "", qrp: false },
    ]);
    expect(r.epreuve.ecartees).toEqual([
      { raison: "question sans énoncé", combien: 4 },
      { raison: "moins de deux propositions", combien: 2 },
      { raison: "aucune bonne réponse indiquée", combien: 1 },
    ]);
  });

  it("keeps a late correct option within the 25, cuts long texts, and counts what the limits took", async () => {
    const dixMille = Array.from({ length: 10_000 }, (_, i) => ({ text: `option ${i}`, ...(i === 9_000 ? { correct: true } : {}) }));
    const r = await importerEpreuve(
      fichier({
        format: "tressin-qcm",
        version: 1,
        epreuve: { titre: "Longue" },
        questions: [
          { enonce: "Laquelle ?", options: dixMille },
          { enonce: "é".repeat(4_100), options: [{ text: "x".repeat(1_500), correct: true }, { text: "b" }], explication: "e".repeat(4_001) },
          // A skipped question's losses are not counted twice: the question itself is reported.
          { enonce: "", options: [{ text: "y".repeat(2_000), correct: true }, { text: "b" }] },
        ],
      }),
    );
    expect(r.questions).toBe(2);
    expect(r.reduites).toEqual({ propositions: 9_975, textes: 3 });
    const [longue, coupee] = listerQuestions(r.serieId);
    expect(longue.options.map((o) => o.text)).toEqual([...Array.from({ length: 24 }, (_, i) => `option ${i}`), "option 9000"]);
    expect(longue.options[24].correct).toBe(true);
    expect([coupee.enonce.length, coupee.options[0].text.length, coupee.explication.length]).toEqual([4_000, 1_000, 4_000]);
  });

  it("puts back to its default each point of a file's scheme beyond 100", () => {
    const r = lireEpreuve({
      format: "tressin-qcm",
      epreuve: { titre: "T", bareme: { correct: 1e308, wrong: -1e308, blank: -0.5, qrm: "allOrNothing" } },
      questions: [{ enonce: "q", options: [{ text: "a", correct: true }, { text: "b" }] }],
    });
    expect(r.ok && r.epreuve.bareme).toEqual({ correct: 1, wrong: 0, blank: -0.5, qrm: "allOrNothing" });
  });

  it.each([
    ["{pas du json", "annale.qcm.json n'est pas un fichier d'épreuve lisible (JSON attendu)"],
    [[], "ce fichier n'est pas une épreuve Verolune"],
    [{ format: "tressin-qcm", epreuve: {}, questions: {} }, "ce fichier n'est pas une épreuve Verolune"],
    [{ format: "autre", epreuve: { titre: "x" }, questions: [] }, "ce fichier n'est pas une épreuve Verolune"],
    [{ format: "tressin-qcm", epreuve: null, questions: [] }, "ce fichier n'est pas une épreuve Verolune"],
    [{ format: "tressin-qcm", version: 2, epreuve: { titre: "x" }, questions: [] }, "épreuve créée par une version plus récente de Verolune (v2)"],
    [{ format: "tressin-qcm", version: 1, epreuve: { titre: "x" }, questions: [{ enonce: "q", options: [] }] }, "aucune question exploitable dans ce fichier"],
  ])("refuses %j and writes nothing", async (contenu, message) => {
    const avant = lignes("qcm_series").length;
    await expect(importerEpreuve(fichier(contenu))).rejects.toThrow(message);
    expect(lignes("qcm_series").length).toBe(avant);
    expect(lignes("qcm_questions")).toHaveLength(0);
  });

  it("refuses a file over 20 MB before reading it, and an unreadable one as not JSON", async () => {
    const lire = vi.fn(async () => "{}");
    await expect(importerEpreuve({ name: "gros.qcm.json", size: 20 * 1024 * 1024 + 1, text: lire })).rejects.toThrow(
      "gros.qcm.json est trop volumineux pour une épreuve (20 Mo au plus)",
    );
    expect(lire).not.toHaveBeenCalled();
    await expect(importerEpreuve({ name: "x.json", text: () => Promise.reject(new Error("E/S")) })).rejects.toThrow(
      "x.json n'est pas un fichier d'épreuve lisible (JSON attendu)",
    );
  });

  it("matches subject and chapter by folded name, a chapter only under its subject", async () => {
    await brut("subjects", [
      { id: "m0", name: "Pneumologie", deleted_at: "2026-01-01T00:00:00.000Z" },
      { id: "m1", name: "Pneumologie" },
      { id: "m2", name: "Neurologie" },
    ]);
    await poser("chapters", [
      { id: "c2", subject_id: "m2", name: "Asthme" },
      { id: "c1", subject_id: "m1", name: "Asthme aigu" },
    ]);
    expect(retrouverRangement("  PNEUMOLOGIE ", "asthme   AIGU")).toEqual({ subjectId: "m1", chapterId: "c1", rangee: "Pneumologie › Asthme aigu" });
    expect(retrouverRangement("Pneumologié", "Asthme")).toEqual({ subjectId: "m1", chapterId: null, rangee: "Pneumologie" });
    expect(retrouverRangement("", "Asthme")).toEqual({ subjectId: null, chapterId: null, rangee: null });
  });
});

describe("the AI prompt sheets", async () => {
  const { consigne } = await import("../../../src/lib/qcm/consignes");
  const { formatDeQuestion } = await import("../../../src/lib/qcm/notation");

  it.each(["fr", "en"] as const)("the %s QCM prompt's skeleton imports as one new series of QCU", async (langue) => {
    const texte = consigne("qcm", langue);
    const squelette = texte.slice(texte.indexOf("{\n"), texte.indexOf("\n}\n") + 2);
    const r = await importerEpreuve(fichier(squelette));
    expect(r).toMatchObject({ questions: 1, ecartees: [], rangee: null });
    const [q] = listerQuestions(r.serieId);
    expect(formatDeQuestion(q.options, q.qrp)).toBe("qcu");
    expect(listerSeries().find((s) => s.id === r.serieId)).toMatchObject({ bareme: null, feedback: "end", timerSec: 0 });
  });

  it("keeps the card list header and field names in English", () => {
    for (const langue of ["fr", "en"] as const) {
      expect(consigne("cartes", langue)).toContain("recto<TAB>verso<TAB>texte<TAB>remarque<TAB>tags");
    }
    expect(consigne("cartes", "en")).toContain("{{c1::hidden word}}");
  });
});
