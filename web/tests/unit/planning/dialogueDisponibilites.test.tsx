// @vitest-environment jsdom
// The availability dialog: what each button writes, over the real store.
import "../francais";
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { demonter, monter } from "../montage";
import { enBase, poser, preparerMagasin } from "../study/magasinDeTest";
import { DialogueDisponibilites } from "../../../src/planning/DialogueDisponibilites";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original(), () => window));

preparerMagasin(new Date("2026-03-02T09:00:00.000Z"));

const LUNDI = "2026-03-09";
const bouton = (texte: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === texte) as HTMLButtonElement | undefined;
const champs = () => [...document.querySelectorAll<HTMLInputElement>("input[type=time]")];

async function saisir(el: HTMLInputElement, v: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(el, v);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function ouvrir() {
  const onClose = vi.fn();
  const onChange = vi.fn();
  await monter(<DialogueDisponibilites jour={LUNDI} semaine={1} onClose={onClose} onChange={onChange} />);
  return { onClose, onChange };
}

async function cliquer(texte: string) {
  await act(async () => bouton(texte)!.click());
}

const lignes = async () =>
  (await enBase("revision_windows")).map((r) => ({ dow: r.dow, day: r.day, start: r.start_min, end: r.end_min, closed: r.closed }));

describe("the availability dialog", () => {
  it("proposes 18-21 on a day without windows and writes the day or the weekday", async () => {
    const { onClose, onChange } = await ouvrir();
    expect(document.querySelector(".dispo-jour")?.textContent).toBe("lundi 9 mars");
    expect(champs().map((c) => c.value)).toEqual(["18:00", "21:00"]);
    expect(document.querySelector(".dispo-capacite")?.textContent).toBe("≈ 2 séances de révision");
    expect(bouton("Comme d'habitude")).toBeUndefined();
    expect(bouton("Oublier la règle des lundis")).toBeUndefined();

    await saisir(champs()[1], "19:30");
    expect(document.querySelector(".dispo-capacite")?.textContent).toBe("≈ 1 séance de révision");
    await cliquer("Ce jour-là");
    expect(onChange).toHaveBeenCalledOnce();
    expect(onClose).toHaveBeenCalledOnce();
    expect(await lignes()).toEqual([{ dow: null, day: LUNDI, start: 1080, end: 1170, closed: 0 }]);
  });

  it("writes the weekday rule and refuses an end before the start", async () => {
    await ouvrir();
    await saisir(champs()[0], "21:00");
    expect(document.querySelector(".dispo-capacite")?.textContent).toBe("L'heure de fin doit être après le début.");
    expect(bouton("Ce jour-là")!.disabled).toBe(true);
    expect(bouton("Tous les lundis")!.disabled).toBe(true);
    await saisir(champs()[0], "17:00");
    await cliquer("Tous les lundis");
    expect(await lignes()).toEqual([{ dow: 1, day: null, start: 1020, end: 1260, closed: 0 }]);
  });

  it("closes a day, keeping the times shown", async () => {
    await ouvrir();
    await cliquer("Je ne peux pas ce jour-là");
    expect(await lignes()).toEqual([{ dow: null, day: LUNDI, start: 1080, end: 1260, closed: 1 }]);
  });

  it("brings the rule back over an exception, and forgets a rule when there is no exception", async () => {
    await poser("revision_windows", [
      { id: "r", dow: 1, day: null, start_min: 600, end_min: 720, closed: false },
      { id: "x", dow: null, day: LUNDI, start_min: 1200, end_min: 1260, closed: true },
    ]);
    await ouvrir();
    expect(document.querySelector(".dispo-jour")?.textContent).toBe("lundi 9 mars · exception posée");
    expect(champs().map((c) => c.value)).toEqual(["20:00", "21:00"]);
    expect(bouton("Oublier la règle des lundis")).toBeUndefined();
    await cliquer("Comme d'habitude");
    expect(await lignes()).toEqual([{ dow: 1, day: null, start: 600, end: 720, closed: 0 }]);

    demonter();
    await ouvrir();
    expect(champs().map((c) => c.value)).toEqual(["10:00", "12:00"]);
    await cliquer("Oublier la règle des lundis");
    expect(await lignes()).toEqual([]);
  });

  it("closes without writing on Escape, the close button and a click outside", async () => {
    for (const fermer of [
      () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })),
      () => (document.querySelector('button[aria-label="Fermer"]') as HTMLButtonElement).click(),
      () => document.querySelector(".modal-overlay")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })),
    ]) {
      const { onClose, onChange } = await ouvrir();
      await act(async () => fermer());
      expect(onClose).toHaveBeenCalled();
      expect(onChange).not.toHaveBeenCalled();
      demonter();
    }
    expect(await lignes()).toEqual([]);
  });
});
