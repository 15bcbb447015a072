// @vitest-environment jsdom
// The session screen under StrictMode: its doubled effects must neither
// double the countdown nor archive a paper twice.
import { StrictMode, act } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { demonter, monter } from "../../tests/unit/montage";
import type { QuestionDeSession } from "../lib/qcm/session";
import { QcmSession } from "./QcmSession";

vi.setConfig({ testTimeout: 30_000 });

// The texts below are the French ones: the language is settled when the i18n module loads.
vi.hoisted(() => localStorage.setItem("verolune.langue", "fr"));
const archives = vi.hoisted(() => ({ appels: [] as unknown[][], echec: null as string | null }));
vi.mock("../lib/qcm/copies", () => ({
  archiverTentative: async (...a: unknown[]) => {
    archives.appels.push(a);
    if (archives.echec) throw archives.echec;
    return "t1";
  },
}));

// The series the screen finds, set by each test.
const series = vi.hoisted(() => ({ serie: undefined as unknown, questions: [] as unknown[] }));
vi.mock("../lib/qcm/series", async (original) => ({
  ...(await original<typeof import("../lib/qcm/series")>()),
  trouverSerie: () => series.serie,
  listerQuestions: () => series.questions,
}));

const question = (prompt: string): QuestionDeSession => ({
  cardIds: [],
  noteId: "",
  format: "qcu",
  prompt,
  options: [
    { text: "oui", correct: true },
    { text: "non", correct: false },
  ],
  answerHtml: "",
});

beforeEach(() => {
  series.serie = undefined;
  series.questions = [];
  archives.appels = [];
  archives.echec = null;
  vi.useFakeTimers();
});
afterEach(() => {
  demonter();
  vi.useRealTimers();
});

async function session(etat: unknown) {
  let maintenant = 1_000_000;
  await monter(
    <StrictMode>
      <MemoryRouter future={{ v7_startTransition: false, v7_relativeSplatPath: true }} initialEntries={[{ pathname: "/qcm/session", state: etat }]}>
        <Routes>
          <Route path="/qcm/session" element={<QcmSession horloge={() => maintenant} />} />
          <Route path="/qcm" element={<h1>Page QCM</h1>} />
        </Routes>
      </MemoryRouter>
    </StrictMode>,
  );
  const secondes = async (n: number) => {
    for (let i = 0; i < n; i++) {
      maintenant += 1000;
      await act(async () => vi.advanceTimersByTime(1000));
    }
  };
  const cliquer = async (texte: string) => {
    const b = [...document.querySelectorAll("button")].find((x) => x.textContent?.trim() === texte);
    if (!b) throw new Error(`pas de bouton ${texte} dans ${document.body.innerHTML.slice(0, 300)}`);
    await act(async () => b.click());
  };
  return { secondes, cliquer, texte: () => document.body.textContent ?? "" };
}

describe("the session screen", () => {
  it("counts one second per second and archives once when time runs out", async () => {
    // A replay has no timer: the countdown is seen through a series of two questions timed at 3 s.
    series.serie = { id: "s", titre: "Minutée", subjectId: null, chapterId: null, bareme: null, feedback: "end", timerSec: 3, position: 0, creeLe: "" };
    series.questions = ["Un", "Deux"].map((enonce, i) => ({
      id: `q${i}`, serieId: "s", enonce, options: [{ text: "a", correct: true }, { text: "b", correct: false }], explication: "", qrp: false, position: i,
    }));
    const s = await session({ serieId: "s" });
    expect(document.querySelector(".qcm-minuteur")?.textContent).toBe("0:03");
    await s.cliquer("Passer");
    await s.secondes(1);
    expect(document.querySelector(".qcm-minuteur")?.textContent).toBe("0:02");
    await s.secondes(2);
    expect(document.querySelector("h1")?.textContent).toBe("Minutée");
    await s.secondes(3);
    expect(archives.appels).toHaveLength(1);
    const [copie, reponses] = archives.appels[0] as [Record<string, unknown>, unknown[]];
    expect(copie).toMatchObject({ serieId: "s", mode: "serie", titre: "Minutée", scoreMax: 1 });
    expect(reponses).toHaveLength(1);
  });

  it("'Terminer' with no answer archives nothing; a failed archive is shown under the results", async () => {
    const rejeu = { titre: "Rattrapage — X", questions: [question("Un"), question("Deux")], subjectId: "m", chapterId: null, edn: false };
    let s = await session({ rejeu });
    await s.cliquer("Terminer l'épreuve");
    expect(s.texte()).toContain("Rattrapage — X");
    expect(archives.appels).toHaveLength(0);
    demonter();

    archives.echec = "disque plein";
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    s = await session({ rejeu });
    await s.cliquer("Passer");
    await s.cliquer("Terminer l'épreuve");
    await act(async () => {});
    expect(archives.appels).toHaveLength(1);
    expect(archives.appels[0][0]).toMatchObject({ serieId: null, mode: "tirage", subjectId: "m", titre: "Rattrapage — X" });
    expect(s.texte()).toContain("Copie non enregistrée : disque plein");
    expect(warn).toHaveBeenCalledWith("[qcm] copie non archivée", "disque plein");
  });

  it("goes back to /qcm without a known series or a replay", async () => {
    const s = await session(null);
    expect(s.texte()).toBe("Page QCM");
  });
});
