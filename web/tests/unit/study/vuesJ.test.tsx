// @vitest-environment jsdom
import "../francais";
import { act, useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { monter } from "../montage";
import { magasin, ouvrirMagasin, poser } from "./magasinDeTest";
import { DialogProvider } from "../../../src/shell/dialogues";
import { PassesWidget, type ChangementPassages } from "../../../src/components/PassesWidget";
import { useChrono, type Chrono } from "../../../src/components/Chrono";
import { EditeurSequence } from "../../../src/study/EditeurSequence";
import { BulleJ } from "../../../src/study/BulleJ";
import { lirePassages, type Sequence } from "../../../src/lib/study";

vi.mock("../../../src/lib/localdb", async (original) => (await import("./fauxMagasin")).magasinSurFauxHote(await original(), () => window));

const $ = <E extends Element = HTMLElement>(s: string) => document.querySelector<E>(s);
const $$ = <E extends Element = HTMLElement>(s: string) => [...document.querySelectorAll<E>(s)];
const cliquer = async (el: Element | null) => {
  await act(async () => {
    (el as HTMLElement).click();
  });
};
const attendre = async () => {
  for (let i = 0; i < 5; i++) await act(async () => await new Promise((r) => setTimeout(r, 0)));
};
const saisir = async (el: HTMLInputElement, v: string) => {
  await act(async () => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    set.call(el, v);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
};
const touche = async (el: Element | Window, key: string) => {
  await act(async () => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
};

describe("the pass circles", () => {
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-02T09:00:00.000Z"));
    await ouvrirMagasin();
  });
  afterEach(() => vi.useRealTimers());

  async function avec(n: number, minutesMesurees?: number) {
    await poser("doc_passes", Array.from({ length: n }, (_, i) => ({ id: `p${i}`, document_id: "d", rank: i + 1, done_at: "2026-03-01T10:00:00.000Z" })));
    const changes: ChangementPassages[] = [];
    await monter(
      <DialogProvider>
        <PassesWidget documentId="d" passages={lirePassages("d")} onChange={(c) => changes.push(c)} minutesMesurees={minutesMesurees} />
      </DialogProvider>,
    );
    return changes;
  }
  const rond = (m: number) => $$<HTMLButtonElement>("button.rond")[m - 1];
  const rangs = () => lirePassages("d").map((p) => p.rank);

  it.each([
    [3, [1, 2]],
    [2, [1, 2]],
    [1, [1]],
  ])("with three passes, circle %i leaves %j", async (m, restent) => {
    const changes = await avec(3);
    expect(rond(3).getAttribute("aria-label")).toBe("Passage 3 sur 6 — cliquer pour revenir à 2");
    expect(rond(2).getAttribute("aria-pressed")).toBe("true");
    await cliquer(rond(m));
    expect(rangs()).toEqual(restent);
    expect(changes).toEqual([{ declare: false, minutes: null }]);
  });

  it("asks before declaring several passes at once", async () => {
    const changes = await avec(2);
    expect(rond(5).getAttribute("aria-label")).toBe("Déclarer 5 passages");
    await cliquer(rond(5));
    expect($(".prompt-box")?.textContent).toContain("Déclarer 3 passages d'un coup ?");
    expect($(".prompt-box .btn-add")?.textContent).toBe("Oui, 5 au total");
    await cliquer($(".prompt-box .link"));
    await attendre();
    expect(rangs()).toEqual([1, 2]);
    expect(changes).toEqual([]);

    await cliquer(rond(5));
    await cliquer($(".prompt-box .btn-add"));
    await attendre();
    const passes = lirePassages("d");
    expect(passes.map((p) => [p.rank, p.minutes])).toEqual([
      [1, null],
      [2, null],
      [3, null],
      [4, null],
      [5, null],
    ]);
    expect(new Set(passes.slice(2).map((p) => p.doneAt)).size).toBe(1);
    expect(changes).toEqual([{ declare: true, minutes: null }]);
  });

  it.each([
    [12.4, 12],
    [0.6, null],
  ])("beside the chronometer, %s measured minutes give %s", async (mesurees, minutes) => {
    const changes = await avec(1, mesurees);
    await cliquer(rond(2));
    await attendre();
    expect($(".prompt-box")).toBeNull();
    expect(lirePassages("d").map((p) => p.minutes)).toEqual([null, minutes]);
    expect(changes).toEqual([{ declare: true, minutes }]);
  });

  it.each([
    ["45", 45],
    ["", null],
    ["0", null],
    ["abc", null],
    [null, null],
  ])("the duration prompt answered %j gives %s and still declares the pass", async (reponse, minutes) => {
    const changes = await avec(0);
    await cliquer(rond(1));
    expect($(".prompt-box")?.textContent).toContain("Combien de temps y as-tu passé ?");
    if (reponse === null) await cliquer($(".prompt-box .link"));
    else {
      await saisir($<HTMLInputElement>(".prompt-box input")!, reponse);
      await act(async () => {
        $<HTMLFormElement>(".prompt-box")!.closest("form")?.requestSubmit() ?? $<HTMLButtonElement>(".prompt-box .btn-add")!.click();
      });
    }
    await attendre();
    expect(lirePassages("d").map((p) => p.minutes)).toEqual([minutes]);
    expect(changes).toEqual([{ declare: true, minutes }]);
  });
});

describe("the sequence editor in free mode", () => {
  it("starts free for a sequence of one's own, reads any text, and leaves only for a preset", async () => {
    const choix: (Sequence | null)[] = [];
    const dessiner = (valeur: number[]) => <EditeurSequence valeur={valeur} onChoisir={(s) => choix.push(s)} />;
    const racine = await monter(dessiner([0, 2, 9]));
    const champ = () => $<HTMLInputElement>('input[aria-label="Ma séquence"]');
    expect(champ()?.value).toBe("J0 J2 J9");
    expect($('[role="radio"][aria-checked="true"]')?.textContent).toContain("Personnalisée");

    await saisir(champ()!, "0, 2, 2, 500 et 9");
    await touche(champ()!, "Enter");
    await saisir(champ()!, "J0 rien");
    await cliquer($$("button").find((b) => b.textContent === "Appliquer")!);
    expect(choix).toEqual([
      [0, 2, 9],
      [0, 1, 3, 7, 15, 30],
    ]);

    // A new value resets the text; free mode stays on.
    await act(async () => racine.render(dessiner([0, 4, 18, 62, 187])));
    expect(champ()?.value).toBe("J0 J4 J18 J62 J187");
    await cliquer($$('[role="radio"]').find((b) => b.textContent?.startsWith("Légère"))!);
    expect(choix.at(-1)).toEqual([0, 1, 7, 30]);
    expect(champ()).toBeNull();
  });

  it("in the drop-down, the default option stands for a course that follows it and passes null", async () => {
    await ouvrirMagasin();
    const choix: (Sequence | null)[] = [];
    await monter(<EditeurSequence menu avecDefaut propre={false} valeur={[0, 1, 3, 7, 15, 30]} onChoisir={(s) => choix.push(s)} />);
    const select = $<HTMLSelectElement>('select[aria-label="Séquence de ce cours"]')!;
    expect(select.selectedOptions[0].textContent).toBe("Comme les autres (J1 J3 J7 J15 J30)");
    await act(async () => {
      select.value = "libre";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect($('input[aria-label="Ma séquence"]')).not.toBeNull();
    await act(async () => {
      select.value = "defaut";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(choix).toEqual([null]);
    expect($('input[aria-label="Ma séquence"]')).toBeNull();
  });
});

describe("the bubble", () => {
  beforeEach(async () => {
    await ouvrirMagasin();
    await poser("j_suivis", [{ id: "s", cible_kind: "item", label: "Thème", sequence: null }]);
  });

  async function ouvrir(x: number, y: number) {
    const fermee = vi.fn();
    await monter(
      <DialogProvider>
        <BulleJ suiviId="s" x={x} y={y} onClose={fermee} onChange={() => undefined} />
      </DialogProvider>,
    );
    return fermee;
  }

  // jsdom's window is 1024 × 768.
  it.each([
    ["right", 1020, 300, 696, 312],
    ["left", 5, 300, 8, 312],
    ["bottom", 500, 760, 340, 518],
    ["top", 500, -30, 340, 8],
  ])("held in at the %s edge", async (_bord, x, y, left, top) => {
    await ouvrir(x, y);
    const bulle = $('[role="dialog"]')!;
    expect([parseFloat(bulle.style.left), parseFloat(bulle.style.top)]).toEqual([left, top]);
    expect(bulle.getAttribute("aria-label")).toBe("Thème");
  });

  it("leaves more room under it once its settings are open", async () => {
    await ouvrir(500, 760);
    await cliquer($$("button").find((b) => b.textContent?.startsWith("Réglages"))!);
    expect(parseFloat($('[role="dialog"]')!.style.top)).toBe(348);
  });

  it("closes on Escape and on a press outside, not on a press in a modal window", async () => {
    const fermee = await ouvrir(300, 300);
    const modal = document.createElement("div");
    modal.className = "modal";
    const dedans = document.createElement("span");
    modal.appendChild(dedans);
    document.body.appendChild(modal);
    await act(async () => {
      dedans.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
      $('[role="dialog"]')!.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
    });
    expect(fermee).not.toHaveBeenCalled();
    await act(async () => {
      document.body.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
    });
    expect(fermee).toHaveBeenCalledTimes(1);
    await touche(window, "Escape");
    expect(fermee).toHaveBeenCalledTimes(2);
  });
});

describe("the chronometer", () => {
  let chrono!: Chrono;
  function Sonde({ doc }: { doc: string }) {
    const c = useChrono(doc);
    useEffect(() => {
      chrono = c;
    });
    return null;
  }
  let cache = false;
  const montrer = async (visible: boolean) => {
    cache = !visible;
    await act(async () => {
      document.dispatchEvent(new Event("visibilitychange"));
    });
  };
  const passer = async (s: number) => {
    await act(async () => {
      vi.advanceTimersByTime(s * 1000);
    });
  };

  beforeEach(() => {
    vi.useFakeTimers();
    cache = false;
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (cache ? "hidden" : "visible") });
    localStorage.clear();
  });
  afterEach(() => vi.useRealTimers());

  it("counts only while shown and not paused, and restarts for each document", async () => {
    const racine = await monter(<Sonde doc="a" />);
    await passer(5);
    expect(chrono.secondes).toBe(5);
    await montrer(false);
    await passer(10);
    expect(chrono.secondes).toBe(5);
    await montrer(true);
    await passer(3);
    expect(chrono.secondes).toBe(8);

    await act(async () => chrono.basculerPause());
    await passer(4);
    await montrer(false);
    await montrer(true);
    await passer(4);
    expect([chrono.secondes, chrono.enPause]).toEqual([8, true]);
    await act(async () => chrono.basculerPause());
    await passer(62);
    expect([chrono.secondes, chrono.minutes]).toEqual([70, 1]);

    await act(async () => chrono.remettreAZero());
    expect(chrono.secondes).toBe(0);
    await passer(2);
    await act(async () => racine.render(<Sonde doc="b" />));
    expect(chrono.secondes).toBe(0);
  });

  it("remembers being reduced, and keeps counting", async () => {
    await monter(<Sonde doc="a" />);
    expect(chrono.visible).toBe(true);
    await act(async () => chrono.masquerOuMontrer());
    expect([chrono.visible, localStorage.getItem("tressin.chronoVisible")]).toEqual([false, "non"]);
    await passer(3);
    expect(chrono.secondes).toBe(3);
    await act(async () => chrono.masquerOuMontrer());
    expect(localStorage.getItem("tressin.chronoVisible")).toBe("oui");
  });
});

void magasin;
