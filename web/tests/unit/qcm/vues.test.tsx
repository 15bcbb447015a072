// @vitest-environment jsdom
import "../francais";
// The editor's first question and its option writes, and the graded
// paper's side figures, drawn over the real store.
import { StrictMode, act } from "react";
import { MemoryRouter } from "react-router-dom";
import { describe, expect, it, vi } from "vitest";
import { monter } from "../montage";
import { magasin, poser, preparerMagasin } from "../study/magasinDeTest";
import { DialogProvider } from "../../../src/shell/dialogues";
import { listerQuestions } from "../../../src/lib/qcm/series";
import type { QuestionDeSession, ReponseDeSession } from "../../../src/lib/qcm/session";
import { CopieCorrigee } from "../../../src/qcm/CopieCorrigee";
import { EditeurSerie } from "../../../src/qcm/EditeurSerie";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original()));

preparerMagasin(new Date("2026-03-02T09:00:00.000Z"));

const attendre = () => act(async () => new Promise((r) => setTimeout(r, 10)));

async function editeur(serieId: string) {
  await monter(
    <StrictMode>
      <DialogProvider>
        <EditeurSerie serieId={serieId} tree={{ years: [] }} fermer={() => undefined} composer={() => undefined} />
      </DialogProvider>
    </StrictMode>,
  );
  await attendre();
}

const bouton = (texte: string) =>
  [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === texte || b.getAttribute("aria-label") === texte)!;

describe("the series editor", () => {
  it("gives an empty series exactly one first question, even when opened twice and under StrictMode", async () => {
    await poser("qcm_series", [{ id: "s", title: "Vide", position: 0 }]);
    await editeur("s");
    await editeur("s");
    const qs = listerQuestions("s");
    expect(qs).toHaveLength(1);
    // Four empty options are shown, none stored until the list changes.
    expect(document.querySelectorAll(".ed-option")).toHaveLength(8);
    expect(magasin.localDB.getSync("qcm_questions", qs[0].id)?.options).toEqual([]);
  });

  it("stores the four options once one is ticked, and shows the announcement box past one right answer", async () => {
    await poser("qcm_series", [{ id: "s", title: "S", position: 0 }]);
    await editeur("s");
    const id = listerQuestions("s")[0].id;
    await act(async () => bouton("Marquer comme bonne réponse").click());
    expect(magasin.localDB.getSync("qcm_questions", id)?.options).toEqual([
      { text: "", correct: true },
      { text: "", correct: false },
      { text: "", correct: false },
      { text: "", correct: false },
    ]);
    expect(document.body.textContent).not.toContain("Annoncer le nombre de réponses");
    await act(async () => bouton("Marquer comme bonne réponse").click());
    expect(document.body.textContent).toContain("Annoncer le nombre de réponses");
    expect(document.querySelector(".ed-question-tete .badge")?.textContent).toBe("QRM");
  });
});

describe("the graded paper", () => {
  const q = (prompt: string): QuestionDeSession => ({
    cardIds: [],
    noteId: "",
    format: "qrm",
    prompt,
    options: [
      { text: "a", correct: true },
      { text: "b", correct: true },
      { text: "<img src=x onerror=alert(1)>c", correct: false },
    ],
    answerHtml: "",
  });
  const r = (selected: number[], correct: boolean, delta: number): ReponseDeSession => ({ selected, correct, delta, ms: 0 });

  it("shows the EDN figures, the mark out of 20 in French, and archived markup without its handlers", async () => {
    await monter(
      <MemoryRouter>
        <CopieCorrigee
          titre="Cardio"
          questions={[q("Un<script>x()</script>"), q("Deux"), q("Trois"), q("Quatre")]}
          reponses={[r([0, 1], true, 1), r([0], false, 0.5), r([], false, 0)]}
          max={3}
          dureeSec={754}
          retour={{ vers: "/qcm", libelle: "QCM" }}
          rangement={{ subjectId: null, chapterId: null }}
          edn
        />
      </MemoryRouter>,
    );
    const chiffres = [...document.querySelectorAll(".qcm-compteurs dt")].map((dt) => `${dt.textContent}=${dt.nextElementSibling?.textContent}`);
    expect(chiffres).toEqual(["Justes=1", "Partielles=1", "Fausses=0", "Passées=1", "Réussite=33 %", "Sur 20=10,00", "Durée=12:34"]);
    expect(document.querySelector(".qcm-score")?.textContent).toBe("1.50 / 3.00 pts");
    expect([...document.querySelectorAll(".qcm-verdict")].map((v) => v.textContent)).toEqual(["Juste", "Partielle", "Passée sans réponse", "Non traitée"]);
    expect(document.querySelectorAll("script")).toHaveLength(0);
    expect(document.querySelector("img")?.getAttribute("onerror")).toBeNull();
    // Only answered questions that are not right can go to the notebook.
    expect([...document.querySelectorAll(".qcm-vers-carnet")]).toHaveLength(2);
  });
});
