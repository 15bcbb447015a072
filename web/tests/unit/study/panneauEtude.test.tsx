// @vitest-environment jsdom
import "../francais";
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { monter } from "../montage";
import { enBase, magasin, poser, preparerMagasin } from "./magasinDeTest";
import { deck, note, vue, JOUR } from "./fixture";
import { DialogProvider } from "../../../src/shell/dialogues";
import { RhythmPreview, StudySettingsDialog } from "../../../src/settings/StudySettingsPanel";
import {
  chargeApercu,
  lireJoursRetard,
  lirePlafond,
  lireSeuilMaudite,
  remplissageExigence,
  saveStudySettings,
  simulerRythme,
} from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original(), () => window));

const NOW = new Date("2026-03-02T09:00:00.000Z");
preparerMagasin(NOW);

const $ = <E extends Element = HTMLElement>(s: string) => document.querySelector<E>(s);
const $$ = <E extends Element = HTMLElement>(s: string) => [...document.querySelectorAll<E>(s)];
const attendre = async () => {
  for (let i = 0; i < 5; i++) await act(async () => await new Promise((r) => setTimeout(r, 0)));
};
const cliquer = async (el: Element | null | undefined) => {
  if (!el) throw new Error("nothing to click");
  await act(async () => (el as HTMLElement).click());
  await attendre();
};
const saisir = async (el: HTMLInputElement, v: string) => {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(el, v);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
};
const parNom = (nom: string) => $<HTMLInputElement>(`[aria-label="${nom}"]`)!;
const bouton = (texte: string) => $$<HTMLButtonElement>("button").find((b) => b.textContent === texte);
const texte = () => document.body.textContent ?? "";

describe("input rules", () => {
  it.each([
    ["", 0],
    ["abc", 0],
    ["-3", 0],
    ["15", 15],
    ["12000", 12000],
  ])("cap typed %j saves %i", (t, n) => expect(lirePlafond(t)).toBe(n));

  it.each([
    ["", 8],
    ["0", 8],
    ["1", 2],
    ["-4", 2],
    ["45", 45],
  ])("leech threshold typed %j saves %i", (t, n) => expect(lireSeuilMaudite(t)).toBe(n));

  it.each([
    ["", 1],
    ["0", 1],
    ["90", 60],
    ["7", 7],
  ])("backlog days typed %j give %i", (t, n) => expect(lireJoursRetard(t)).toBe(n));

  it("fills the slider from 70 % to 97 %", () => {
    expect([0.7, 0.9, 0.97].map(remplissageExigence)).toEqual([0, 74, 100]);
  });
});

describe("the rhythm preview", () => {
  const charge = (nouvelles: number) => chargeApercu(simulerRythme(0.9, 5), nouvelles, null)!.charge;

  it("draws the chain from the first sight to what comes next", async () => {
    await monter(<RhythmPreview exigence={0.9} nouvelles={null} plafond={200} />);
    const r = simulerRythme(0.9, 5);
    const dessous = $$(".chn-dessous").map((e) => e.textContent);
    expect(dessous).toEqual(["découverte", ...r.paliers.map((p) => `J+${p.cumul}`), "ensuite"]);
    expect($(".etu-charge")).toBeNull();
  });

  it.each([
    // new cards, cap, sentence, bar fill
    [20, 50, "pour 20 nouvelles par jour. Au-dessus de ton plafond de 50 : le retard s'accumulerait.", "100%"],
    [1, 9999, "pour 1 nouvelle par jour. Ton plafond en autorise 9999.", null],
    [20, null, "pour 20 nouvelles par jour.", undefined],
  ])("%i new cards a day under a cap of %s", async (nouvelles, plafond, fin, barre) => {
    await monter(<RhythmPreview exigence={0.9} nouvelles={nouvelles} plafond={plafond} />);
    const bloc = $(".etu-charge")!;
    expect(bloc.textContent).toBe(`≈ ${charge(nouvelles)} révisions par jour une fois le rythme installé, ${fin}`);
    expect(bloc.classList.contains("deborde")).toBe(plafond === 50);
    const plein = $<HTMLElement>(".etu-charge-barre > div");
    if (barre === undefined) expect(plein).toBeNull();
    else if (barre !== null) expect(plein!.style.width).toBe(barre);
    else expect(plein!.style.width).toBe(`${Math.round((charge(1) / 9999) * 100)}%`);
  });
});

describe("the per-deck dialog", () => {
  async function ouvrir(deckId = "D") {
    const fermer = vi.fn();
    await monter(
      <DialogProvider>
        <StudySettingsDialog deckId={deckId} deckNom="Cardio" onClose={fermer} />
      </DialogProvider>,
    );
    await attendre();
    return fermer;
  }
  const lignesDuDeck = async (d: string) => (await enBase("study_config")).filter((r) => r.deck_id === d && r.deleted_at == null);

  it("a deck that follows the global settings is shown disabled, and its backlog tools act on it alone", async () => {
    await saveStudySettings(null, { nouvellesParJour: 35 });
    await poser("decks", [deck("D"), deck("E")]);
    await poser("notes", [note("nd", "D"), note("ne", "E")]);
    const hier = new Date(NOW.getTime() - JOUR).toISOString();
    await poser("cards", [vue("cd", "nd", hier), vue("ce", "ne", hier)]);
    await ouvrir();
    expect($(".etu-dialogue h2")!.textContent).toBe("Réglages d'étude — Cardio");
    expect(parNom("Nouvelles cartes par jour").value).toBe("35");
    expect(parNom("Nouvelles cartes par jour").disabled).toBe(true);
    expect($<HTMLFieldSetElement>("fieldset.etu-bloc")!.disabled).toBe(true);
    expect(texte()).toContain("Il suit les réglages généraux (affichés ci-dessous, en lecture seule).");
    expect(texte()).not.toContain("Rythme commun aux cartes et aux cours");
    expect(texte()).not.toContain("Ce deck a son propre rythme");
    expect(texte()).toContain("Rattraper un retard (ce deck)");

    await cliquer(bouton("Tout reporter"));
    expect($(".etu-message")!.textContent).toBe("1 carte reportée de 3 jours.");
    expect(magasin.localDB.getSync("cards", "cd")?.due).toBe(new Date(NOW.getTime() + 2 * JOUR).toISOString());
    expect(magasin.localDB.getSync("cards", "ce")?.due).toBe(hier);
    await saisir(parNom("jours"), "1");
    await cliquer(bouton("Étaler le retard"));
    expect($(".etu-message")!.textContent).toBe("Aucun retard à étaler ici.");
    expect(await lignesDuDeck("D")).toEqual([]);
  });

  it("the own-settings switch creates one row from the global settings, and switching it off drops the deck's rows", async () => {
    await saveStudySettings(null, { revisionsParJour: 150 });
    await poser("decks", [deck("D")]);
    await ouvrir();
    const interrupteur = $$<HTMLInputElement>(".etu-propre input")[0];
    await cliquer(interrupteur);
    let rows = await lignesDuDeck("D");
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ new_per_day: 20, reviews_per_day: 150, target_retention: 0.9 });
    expect(parNom("Révisions par jour").disabled).toBe(false);
    expect(texte()).toContain("Ce deck a son propre rythme");

    // Ticking "sans plafond" saves no cap; unticking gives the default back; an emptied field is a cap of 0.
    const sans = () => $$<HTMLInputElement>(".etu-case input")[0];
    await cliquer(sans());
    expect((await lignesDuDeck("D"))[0].new_per_day).toBeNull();
    expect(parNom("Nouvelles cartes par jour").disabled).toBe(true);
    await cliquer(sans());
    expect((await lignesDuDeck("D"))[0].new_per_day).toBe(20);
    await saisir(parNom("Nouvelles cartes par jour"), "");
    expect((await lignesDuDeck("D"))[0].new_per_day).toBe(0);
    await saisir(parNom("Oublis avant de la déclarer difficile"), "1");
    expect((await lignesDuDeck("D"))[0].leech_threshold).toBe(2);

    // A second row of the same deck, as another device may have written it: both go.
    await poser("study_config", [{ id: "autre", deck_id: "D", new_per_day: 3, bury_siblings: true, leech_threshold: 8, leech_action: "suspendre" }]);
    await cliquer(interrupteur);
    rows = await lignesDuDeck("D");
    expect(rows).toEqual([]);
    expect(parNom("Révisions par jour").value).toBe("150");
    expect(parNom("Révisions par jour").disabled).toBe(true);
  });

  it("Escape closes the dialog from inside a field", async () => {
    await poser("decks", [deck("D")]);
    const fermer = await ouvrir();
    const champ = parNom("jours");
    champ.focus();
    await act(async () => {
      champ.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
    });
    expect(fermer).toHaveBeenCalledTimes(1);
  });
});
