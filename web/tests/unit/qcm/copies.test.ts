// Papers over the real store: archiving, reading, rates, weak spots, replays, deletion.
import { describe, expect, it, vi } from "vitest";
import { magasin, poser, preparerMagasin } from "../study/magasinDeTest";
import { oublierEcritures, tablesEcrites } from "./ecritures";
import {
  archiverTentative,
  listerReponses,
  listerTentatives,
  pointsFaibles,
  questionsARejouer,
  supprimerTentative,
  tauxDeReussite,
  type ReponseAArchiver,
} from "../../../src/lib/qcm/copies";
import { couperHtml } from "../../../src/lib/qcm/coupe";
import type { QuestionDeSession } from "../../../src/lib/qcm/session";
import type { PropositionQcm } from "../../../src/lib/qcm/series";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original()));

preparerMagasin(new Date("2026-03-02T09:00:00.000Z"));

const J = (text: string): PropositionQcm => ({ text, correct: true });
const F = (text: string): PropositionQcm => ({ text, correct: false });
const question = (prompt: string, options: PropositionQcm[], extra: Partial<QuestionDeSession> = {}): QuestionDeSession => ({
  cardIds: [],
  noteId: "",
  format: "qcu",
  prompt,
  options,
  answerHtml: "",
  ...extra,
});

// The shape a typesetter gives a formula: the source kept for screen
// readers, then a long drawing of it.
const formule = (tex: string) =>
  `<span class="katex"><span class="katex-mathml"><math><semantics><mrow><mi>x</mi></mrow>` +
  `<annotation encoding="application/x-tex">${tex}</annotation></semantics></math></span>` +
  `<span class="katex-html" aria-hidden="true">${'<span class="mord" style="height:0.8em">x</span>'.repeat(60)}</span></span>`;

describe("cutting shown HTML to its visible text", () => {
  const deux = `Soit ${formule("\\sqrt{x^2+y^2}")} et <b>${formule("p&lt;0{,}05")} donc</b> fin`;

  it.each([
    [5, "Soit "],
    [6, "Soit "],
    [19, `Soit ${formule("\\sqrt{x^2+y^2}")}`],
    [22, `Soit ${formule("\\sqrt{x^2+y^2}")} et`],
    [31, `Soit ${formule("\\sqrt{x^2+y^2}")} et <b>${formule("p&lt;0{,}05")}</b>`],
    [34, `Soit ${formule("\\sqrt{x^2+y^2}")} et <b>${formule("p&lt;0{,}05")} do</b>`],
  ])("to %i characters keeps each formula whole and closes what it opened", (max, attendu) => {
    expect(couperHtml(deux, max)).toBe(attendu);
  });

  it("counts entities and code points as one character, and leaves short HTML alone", () => {
    expect(couperHtml("a &lt; b &amp;&amp; 😀😀<br>c", 10)).toBe("a &lt; b &amp;&amp; 😀");
    expect(couperHtml("<i>court</i>", 100)).toBe("<i>court</i>");
    expect(couperHtml(`${formule("x")}`, 1)).toBe(formule("x"));
  });
});

describe("archiving a paper", () => {
  it("writes the paper first, then its answers in order, cut to their visible text", async () => {
    const longue = `${"é".repeat(7986)}${formule("\\sqrt{x^2+y^2}")}${formule("a+b")} suite`;
    const option = `${"😀".repeat(1995)}<i>${formule("abc")} et plus</i>`;
    const q1 = question(longue, [J(option), F("non")], { sourceQuestionId: "src1", noteId: "" });
    const q2 = question("Q2", [J("a"), F("b")], { format: "qrm", noteId: "n2" });
    const reponses: ReponseAArchiver[] = [
      { question: q1, selected: [1], correct: false, points: -0.25, ms: 4000 },
      { question: q2, selected: [], correct: false, points: 0, ms: 1200 },
    ];
    await oublierEcritures();
    const id = await archiverTentative(
      { serieId: "s", subjectId: "m", chapterId: null, mode: "serie", titre: "🙂".repeat(201), debut: Date.now() - 65_000, scoreMax: 2 },
      reponses,
    );
    const ordre = await tablesEcrites("INSERT INTO");
    expect(ordre).toEqual(["qcm_attempts", "qcm_answers", "qcm_answers"]);

    const [t] = listerTentatives();
    expect(t).toMatchObject({ id, serieId: "s", subjectId: "m", chapterId: null, mode: "serie", score: -0.25, scoreMax: 2, justes: 0, questions: 2, dureeMs: 65_000 });
    expect(t.titre).toBe("🙂".repeat(200));
    const [r1, r2] = listerReponses(id);
    expect(r1.enonce).toBe(`${"é".repeat(7986)}${formule("\\sqrt{x^2+y^2}")}`);
    expect(r1.options[0].text).toBe(`${"😀".repeat(1995)}<i>${formule("abc")} e</i>`);
    expect(r1).toMatchObject({ questionId: "src1", noteId: null, position: 0, choisies: [1], juste: false, points: -0.25, dureeMs: 4000 });
    expect(r2).toMatchObject({ questionId: null, noteId: "n2", position: 1, choisies: [] });
  });

  it("reads malformed rows with their fallbacks", async () => {
    await poser("qcm_attempts", [{ id: "t", mode: "autre", title: "", score: "3", started_at: null, created_at: "2026-01-01T00:00:00.000Z", duration_ms: "x" }]);
    await poser("qcm_answers", [{ id: "a", attempt_id: "t", options: "pas une liste", selected: [0, "1", null, 2], is_correct: 1, points: null }]);
    // Only the boolean true is a right answer; the database hands booleans back restored.
    expect(listerTentatives()[0]).toMatchObject({ mode: "serie", titre: "Sans titre", score: 0, debutLe: "2026-01-01T00:00:00.000Z", dureeMs: null, finLe: null });
    expect(listerReponses("t")[0]).toMatchObject({ options: [], choisies: [0, 2], juste: false, points: 0 });
  });
});

/** A paper with its answers: each answer [prompt, options, right]. */
async function copie(id: string, debut: string, reponses: [string, PropositionQcm[], boolean][], filing: Record<string, unknown> = {}) {
  await poser("qcm_attempts", [
    { id, started_at: debut, question_count: reponses.length, correct_count: reponses.filter((r) => r[2]).length, ...filing },
  ]);
  await poser(
    "qcm_answers",
    reponses.map(([prompt, options, juste], i) => ({ id: `${id}-${i}`, attempt_id: id, position: reponses.length - i, prompt, options, is_correct: juste, question_id: `q-${prompt}` })),
  );
}

describe("rates and weak spots", () => {
  it.each([
    [57, 200, 29],
    [1, 8, 13],
    [1, 3, 33],
    [0, 0, 0],
    [7, 7, 100],
  ])("%i right of %i is %i %", (justes, questions, pct) => {
    expect(tauxDeReussite({ justes, questions })).toBe(pct);
  });

  it("adds papers up per filing, weakest first, equal rates in the order of their newest papers", async () => {
    await poser("qcm_attempts", [
      { id: "a", series_id: "s", chapter_id: "c1", subject_id: "m1", started_at: "2026-01-01T10:00:00Z", question_count: 10, correct_count: 3 },
      { id: "b", series_id: "s", chapter_id: "c1", subject_id: "m1", started_at: "2026-01-02T10:00:00Z", question_count: 10, correct_count: 9 },
      { id: "c", mode: "tirage", started_at: "2026-01-05T10:00:00Z", question_count: 4, correct_count: 2 },
      { id: "d", series_id: "z", started_at: "2026-01-03T10:00:00Z", question_count: 2, correct_count: 0 },
      { id: "e", chapter_id: "c2", started_at: "2026-01-04T10:00:00Z", question_count: 2, correct_count: 1 },
      { id: "f", chapter_id: "c9", started_at: "2026-01-06T10:00:00Z", question_count: 0, correct_count: 0 },
    ]);
    expect(pointsFaibles()).toEqual([
      { chapterId: null, subjectId: null, posees: 6, justes: 2 },
      { chapterId: "c2", subjectId: null, posees: 2, justes: 1 },
      { chapterId: "c1", subjectId: "m1", posees: 20, justes: 12 },
    ]);
  });
});

describe("replays and deletion", () => {
  it("lists the missed questions of a series, newest paper first, each prompt once, lost QRP as QRM", async () => {
    await poser("qcm_questions", [
      { id: "q-vivante", series_id: "s", format: "qrp", prompt: "x" },
    ]);
    await copie("ancienne", "2026-01-01T10:00:00Z", [
      ["perdue", [J("a"), J("b"), F("c")], false],
      ["commune", [J("a"), F("b")], false],
    ], { series_id: "s" });
    await copie("recente", "2026-02-01T10:00:00Z", [
      ["juste", [J("a"), F("b")], true],
      ["commune", [J("a"), F("b")], false],
      ["  ", [J("a"), F("b")], false],
      ["sans bonne", [F("a"), F("b")], false],
      ["une seule", [J("a"), F("  ")], false],
      ["vivante", [J("a"), J("b"), F("c")], false],
    ], { series_id: "s" });
    await poser("qcm_answers", [{ id: "x", attempt_id: "recente", position: 0, prompt: "vivante", options: [J("a"), J("b"), F("c")], question_id: "q-vivante" }]);
    await copie("autre", "2026-03-01T10:00:00Z", [["ailleurs", [J("a"), F("b")], false]], { series_id: "t" });

    const liste = questionsARejouer({ serieId: "s" });
    expect(liste.map((q) => [q.prompt, q.format])).toEqual([
      ["vivante", "qrp"],
      ["commune", "qcu"],
      ["perdue", "qrm"],
    ]);
    expect(liste[1]).toEqual({ cardIds: [], noteId: "", sourceQuestionId: "q-commune", format: "qcu", prompt: "commune", options: [J("a"), F("b")], answerHtml: "" });
    expect(questionsARejouer({ tentativeId: "ancienne" }).map((q) => q.prompt)).toEqual(["commune", "perdue"]);
    expect(questionsARejouer({ tentativeId: "absente" })).toEqual([]);
  });

  it("deletes a paper's answers before the paper and leaves the others", async () => {
    await copie("a", "2026-01-01T10:00:00Z", [["p", [J("a"), F("b")], false], ["q", [J("a"), F("b")], true]]);
    await copie("b", "2026-01-02T10:00:00Z", [["p", [J("a"), F("b")], false]]);
    await oublierEcritures();
    await supprimerTentative("a");
    const ordre = await tablesEcrites("DELETE FROM");
    expect(ordre).toEqual(["qcm_answers", "qcm_answers", "qcm_attempts"]);
    expect(listerTentatives().map((t) => t.id)).toEqual(["b"]);
    expect(listerReponses("b")).toHaveLength(1);
  });
});
