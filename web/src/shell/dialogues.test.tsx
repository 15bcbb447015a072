// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { act, useEffect } from "react";
import { monter as dessiner } from "../../tests/unit/montage";
import { traduire } from "../lib/i18n";
import { DialogProvider, useChoix, useConfirm, usePrompt } from "./dialogues";

type Service = { saisie: ReturnType<typeof usePrompt>; confirmation: ReturnType<typeof useConfirm>; choix: ReturnType<typeof useChoix> };

function Sonde({ vers }: { vers: (s: Service) => void }) {
  const saisie = usePrompt();
  const confirmation = useConfirm();
  const choix = useChoix();
  useEffect(() => {
    vers({ saisie, confirmation, choix });
  });
  return null;
}

async function monter(avecService = true): Promise<Service> {
  let service!: Service;
  const sonde = <Sonde vers={(s) => (service = s)} />;
  await dessiner(avecService ? <DialogProvider>{sonde}</DialogProvider> : sonde);
  return service;
}

function demander<T>(p: () => Promise<T>): { reponse: () => T | "attente" } {
  let r: T | "attente" = "attente";
  act(() => {
    void p().then((v) => (r = v));
  });
  return { reponse: () => r };
}

const $ = <E extends Element = HTMLElement>(s: string) => document.querySelector<E>(s);
const boutons = () => [...document.querySelectorAll<HTMLButtonElement>(".prompt-box button")];
const touche = (el: Element, key: string) =>
  el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
const cliquer = async (el: Element) => {
  await act(async () => {
    (el as HTMLElement).click();
  });
};
const surLeFond = async () => {
  await act(async () => {
    $(".prompt-overlay")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
  });
};

function saisir(champ: HTMLInputElement, texte: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(champ, texte);
    champ.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("confirmation", () => {
  it("with danger: a red confirming button that has the focus; Escape leaves it open; the backdrop answers no", async () => {
    const s = await monter();
    const d = demander(() => s.confirmation({ title: "Supprimer ?", message: "Pour de bon.", okLabel: "Supprimer", danger: true }));
    const [annuler, ok] = boutons();
    expect(annuler.textContent).toBe(traduire("Annuler"));
    expect(ok.textContent).toBe("Supprimer");
    expect(ok.className).toContain("btn-danger");
    expect(document.activeElement).toBe(ok);
    await act(async () => void touche(ok, "Escape"));
    expect($(".prompt-overlay")).not.toBeNull();
    await surLeFond();
    expect(d.reponse()).toBe(false);
    expect($(".prompt-overlay")).toBeNull();
  });

  it("answers yes from its button; a title alone is enough", async () => {
    const s = await monter();
    const d = demander(() => s.confirmation("Continuer ?"));
    expect($(".prompt-label")!.textContent).toBe("Continuer ?");
    expect(boutons()[1].textContent).toBe(traduire("Confirmer"));
    expect(boutons()[1].className).not.toContain("btn-danger");
    await cliquer(boutons()[1]);
    expect(d.reponse()).toBe(true);
  });

  it("a second request takes the box over; the first is answered no", async () => {
    const s = await monter();
    const premiere = demander(() => s.confirmation("Premier"));
    const seconde = demander(() => s.confirmation("Second"));
    await act(async () => {});
    expect(premiere.reponse()).toBe(false);
    expect($(".prompt-label")!.textContent).toBe("Second");
    await cliquer(boutons()[1]);
    expect(seconde.reponse()).toBe(true);
  });
});

describe("prompt", () => {
  it.each([
    ["  le nom  ", false, "le nom"],
    ["   ", false, undefined],
    ["   ", true, ""],
  ])("submitting %j (empty allowed: %s) answers %j", async (texte, videPermis, attendu) => {
    const s = await monter();
    const d = demander(() => s.saisie({ title: "Nom du deck", defaultValue: "x", okLabel: "Créer", videPermis }));
    const champ = $<HTMLInputElement>(".prompt-box input")!;
    expect(champ.value).toBe("x");
    expect(document.activeElement).toBe(champ);
    saisir(champ, texte);
    await cliquer(boutons().find((b) => b.textContent === "Créer")!);
    expect(d.reponse()).toBe(attendu);
    expect($(".prompt-overlay")).toBeNull();
  });

  it("Escape in the field answers nothing", async () => {
    const s = await monter();
    const d = demander(() => s.saisie("Nom"));
    await act(async () => void touche($("input")!, "Escape"));
    expect(d.reponse()).toBeUndefined();
  });
});

describe("choice", () => {
  const options = [
    { valeur: "a", libelle: "Déplacer", aide: "garde les cartes" },
    { valeur: "b", libelle: "Supprimer" },
  ];

  it("focuses the first option and answers its value", async () => {
    const s = await monter();
    const d = demander(() => s.choix({ title: "Que faire ?", options }));
    const premier = $<HTMLButtonElement>(".prompt-choix-item")!;
    expect(document.activeElement).toBe(premier);
    expect(premier.textContent).toBe("Déplacergarde les cartes");
    await cliquer(premier);
    expect(d.reponse()).toBe("a");
  });

  it("Escape anywhere in the box answers nothing", async () => {
    const s = await monter();
    const d = demander(() => s.choix({ title: "Que faire ?", options, cancelLabel: "Plus tard" }));
    expect(boutons().at(-1)!.textContent).toBe("Plus tard");
    await act(async () => void touche($(".prompt-choix-item")!, "Escape"));
    expect(d.reponse()).toBeUndefined();
  });
});

it("without the service every request is answered at once and nothing is shown", async () => {
  const s = await monter(false);
  await expect(s.confirmation("Sûr ?")).resolves.toBe(false);
  await expect(s.saisie("Nom")).resolves.toBeUndefined();
  await expect(s.choix({ title: "?", options: [{ valeur: 1, libelle: "un" }] })).resolves.toBeUndefined();
  expect($(".prompt-overlay")).toBeNull();
});
