// @vitest-environment jsdom
import "../../tests/unit/francais";
import { act } from "react";
import { describe, expect, it } from "vitest";
import type { DeckSummary } from "../lib/localdb/lecture";
import { demonter, monter } from "../../tests/unit/montage";
import { ChoixPaquet } from "./Studio";

const deck = (id: string, name: string): DeckSummary => ({
  id, name, chapterId: null, subjectId: null, badge: null, badgeCouleur: null, total: 0, due: 0, fresh: 0,
});
const DECKS = [deck("d1", "Cardio"), deck("d2", "Pneumo")];

async function chooser(decks: DeckSummary[]) {
  const vue = (d: DeckSummary[]) => <ChoixPaquet decks={d} tree={undefined} dernier={null} choisir={() => {}} quitter={() => {}} creer={async () => {}} />;
  const racine = await monter(vue(decks));
  return { relire: (d: DeckSummary[]) => act(async () => racine.render(vue(d))) };
}

const champNom = () => document.querySelector<HTMLInputElement>('input[aria-label="Nom du paquet"]');
const listes = () => [...document.querySelectorAll(".st-choix-nom")].map((e) => e.textContent);

function taper(el: HTMLInputElement, texte: string) {
  const poser = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  poser.call(el, texte);
  el.dispatchEvent(new Event("input", { bubbles: true }));
}

describe("the deck chooser", () => {
  it("opened on an empty list read from a stale cache, lists the decks once they are read again", async () => {
    const c = await chooser([]);
    expect(champNom()).not.toBeNull();
    await c.relire(DECKS);
    expect(champNom()).toBeNull();
    expect(listes()).toEqual(["Cardio", "Pneumo"]);
  });

  it("keeps the form when a name is being typed, or when the student asked for it", async () => {
    const c = await chooser([]);
    await act(async () => taper(champNom()!, "Néphro"));
    await c.relire(DECKS);
    expect(champNom()?.value).toBe("Néphro");

    demonter();
    const d = await chooser(DECKS);
    expect(champNom()).toBeNull();
    await act(async () => [...document.querySelectorAll("button")].find((b) => b.textContent?.includes("Nouveau"))!.click());
    expect(champNom()).not.toBeNull();
    await d.relire([...DECKS, deck("d3", "Rein")]);
    expect(champNom()).not.toBeNull();
  });
});
