// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { act, useState } from "react";
import { demonter, monter as dessiner } from "../../tests/unit/montage";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import { useEchap, useEchapRetour } from "./echap";


function Feuille({ nom, fermees }: { nom: string; fermees: string[] }) {
  useEchap(() => fermees.push(nom));
  return null;
}

function Application({ feuilles = [], fermees = [] }: { feuilles?: string[]; fermees?: string[] }) {
  useEchapRetour();
  const [ouvertes] = useState(feuilles);
  return (
    <>
      <input id="champ" />
      <input id="recherche" type="search" />
      <input id="case" type="checkbox" />
      <input id="curseur" type="range" />
      <select id="liste" />
      {ouvertes.map((n) => (
        <Feuille key={n} nom={n} fermees={fermees} />
      ))}
      <Routes>
        <Route path="*" element={null} />
      </Routes>
    </>
  );
}

async function monter(chemin: string, props: Parameters<typeof Application>[0] = {}) {
  // A fresh page load: the router's first entry.
  history.replaceState(null, "", chemin);
  await dessiner(
    <BrowserRouter>
      <Application {...props} />
    </BrowserRouter>,
  );
}

/** Presses Escape; waits for the window to reach `vers`, or a while when nothing should happen. */
async function echap(cible: EventTarget = document.body, vers?: string) {
  await act(async () => {
    cible.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    for (let i = 0; i < (vers ? 200 : 5) && location.pathname !== vers; i++) {
      await new Promise((ok) => setTimeout(ok, 10));
    }
  });
}

describe("Escape going back", () => {
  it("from the first screen goes home, then back where it was; at home on the first screen it does nothing", async () => {
    await monter("/planning");
    await echap(document.body, "/");
    expect(location.pathname).toBe("/");
    await echap(document.body, "/planning");
    expect(location.pathname).toBe("/planning");
    demonter();
    await monter("/");
    await echap();
    expect(location.pathname).toBe("/");
  });

  it.each(["case", "curseur"])("goes back from a focused %s, which takes no text", async (id) => {
    await monter("/planning");
    await echap(document.getElementById(id)!, "/");
    expect(location.pathname).toBe("/");
  });

  it.each([
    ["in a text field", () => document.getElementById("champ")!, () => {}],
    ["in a search field", () => document.getElementById("recherche")!, () => {}],
    ["in a selection list", () => document.getElementById("liste")!, () => {}],
    ["while a dialog is open", () => document.body, () => document.body.insertAdjacentHTML("beforeend", '<div class="prompt-overlay"></div>')],
    ["while an open dialog element is shown", () => document.body, () => document.body.insertAdjacentHTML("beforeend", "<dialog open></dialog>")],
  ])("does nothing %s", async (_cas, cible, preparer) => {
    await monter("/planning");
    preparer();
    await echap(cible());
    expect(location.pathname).toBe("/planning");
  });
});

describe("sheets closed by Escape", () => {
  it("one press closes the most recent sheet only, and never goes back meanwhile", async () => {
    const fermees: string[] = [];
    await monter("/planning", { feuilles: ["dessous", "dessus"], fermees });
    await echap();
    expect(fermees).toEqual(["dessus"]);
    expect(location.pathname).toBe("/planning");
  });

  it("leaves the press to an open dialog of the service", async () => {
    const fermees: string[] = [];
    await monter("/planning", { feuilles: ["feuille"], fermees });
    document.body.insertAdjacentHTML("beforeend", '<div class="prompt-overlay"></div>');
    await echap();
    expect(fermees).toEqual([]);
  });
});
