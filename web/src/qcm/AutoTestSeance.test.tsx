// @vitest-environment jsdom
// The self-test session under StrictMode: one record per finished draw, and a
// record that fails says so under the mark instead of passing for saved.
import { StrictMode, act } from "react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { monter } from "../../tests/unit/montage";
import { AutoTestSeance } from "./AutoTestSeance";

vi.hoisted(() => localStorage.setItem("verolune.langue", "fr"));
const enregistrements = vi.hoisted(() => ({ appels: [] as unknown[][], echec: null as string | null }));
vi.mock("../lib/qcm/autotest", async (original) => ({
  ...(await original<typeof import("../lib/qcm/autotest")>()),
  tirerAutotest: () => [
    { cardId: "c1", noteId: "n1", noteType: "basic", templateIndex: 0, fields: { front: "R1", back: "V1" } },
    { cardId: "c2", noteId: "n2", noteType: "basic", templateIndex: 0, fields: { front: "R2", back: "V2" } },
  ],
  enregistrerAutotest: async (...a: unknown[]) => {
    enregistrements.appels.push(a);
    if (enregistrements.echec) throw new Error(enregistrements.echec);
    return "a1";
  },
}));
vi.mock("../lib/api", () => ({ api: { listDecks: async () => ({ decks: [{ id: "d1", name: "Cardio" }, { id: "d2", name: "Autre" }] }) } }));

beforeEach(() => {
  enregistrements.appels = [];
  enregistrements.echec = null;
});

const touche = (code: string) => act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { code, cancelable: true })));

async function seance() {
  await monter(
    <StrictMode>
      <MemoryRouter future={{ v7_startTransition: false, v7_relativeSplatPath: true }} initialEntries={["/flashcards/autotest/seance?decks=d1&size=2"]}>
        <Routes>
          <Route path="/flashcards/autotest/seance" element={<AutoTestSeance />} />
        </Routes>
      </MemoryRouter>
    </StrictMode>,
  );
  await act(async () => new Promise((r) => setTimeout(r, 20)));
  for (const code of ["Space", "KeyV", "Enter", "KeyF"]) await touche(code);
  await act(async () => new Promise((r) => setTimeout(r, 20)));
}

describe("the self-test session", () => {
  it("records the finished draw once, with the decks asked for", async () => {
    await seance();
    expect(document.body.textContent).toContain("1 juste sur 2");
    expect(enregistrements.appels).toHaveLength(1);
    expect(enregistrements.appels[0].slice(0, 3)).toEqual([[{ id: "d1", nom: "Cardio" }], 2, 1]);
    expect(document.body.textContent).not.toContain("Séance non enregistrée");
  });

  it("says under the mark that a failed record was not saved", async () => {
    enregistrements.echec = "disque plein";
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await seance();
    expect(document.body.textContent).toContain("Séance non enregistrée : disque plein");
    expect(warn).toHaveBeenCalled();
  });
});
