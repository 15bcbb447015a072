// @vitest-environment jsdom
import "../../tests/unit/francais";
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { monter } from "../../tests/unit/montage";
import { Chaine } from "./Chaine";
import { ListeOptions, MenuVignette } from "./MenuVignette";
import { BadgeMatiere, BadgePartie, EnteteSection, useReplis } from "./Rangement";

const $ = (s: string) => document.querySelector<HTMLElement>(s);
const $$ = (s: string) => [...document.querySelectorAll<HTMLElement>(s)];
const CLE = "tressin.decks.replis";

function Replis({ sortie }: { sortie: { basculer?: (k: string) => void; replis?: ReadonlySet<string> } }) {
  const r = useReplis(CLE);
  sortie.basculer = r.basculer;
  sortie.replis = r.replis;
  return null;
}

beforeEach(() => localStorage.clear());

describe("useReplis", () => {
  it.each([
    ["nothing stored", null, []],
    ["not JSON", "{oops", []],
    ["an object", "{}", []],
    ["a number", "5", []],
    ["a text", '"a"', []],
    ["an array with non-text entries", '["a", 3, null, {"b":1}, "c"]', ["a", "c"]],
  ])("%s", async (_cas, brut, attendu) => {
    if (brut !== null) localStorage.setItem(CLE, brut);
    const sortie: Parameters<typeof Replis>[0]["sortie"] = {};
    await monter(<Replis sortie={sortie} />);
    expect([...sortie.replis!]).toEqual(attendu);
    // The next fold writes a clean array over whatever was there.
    act(() => sortie.basculer!("x"));
    expect(JSON.parse(localStorage.getItem(CLE)!)).toEqual([...attendu, "x"]);
    act(() => sortie.basculer!("x"));
    expect(JSON.parse(localStorage.getItem(CLE)!)).toEqual(attendu);
  });
});

describe("Chaine", () => {
  it("draws one bead and no link for a single link; fixed links are 14 + 17 × weight long", async () => {
    await monter(
      <>
        <Chaine maillons={[{ cle: "a", perle: 1 }]} label="seule" />
        <Chaine
          maillons={[{ cle: "a" }, { cle: "b", poids: 1, ecart: "1 j" }, { cle: "c", poids: 6, futur: true }]}
          echelle="fixe"
          label="fixe"
        />
      </>,
    );
    const [seule, fixe] = $$("ol.chn");
    expect(seule.querySelectorAll(".chn-perle")).toHaveLength(1);
    expect(seule.querySelectorAll(".chn-lien")).toHaveLength(0);
    const liens = [...fixe.querySelectorAll<HTMLElement>(".chn-lien")];
    expect(liens.map((l) => l.style.width)).toEqual(["31px", "116px"]);
    expect(liens[1].classList.contains("pointille")).toBe(true);
    expect(liens[0].textContent).toBe("1 j");
  });

  it("makes a bead with an action a pressed-state button; another tag uses list roles and a plain note", async () => {
    const choisi = vi.fn();
    await monter(
      <Chaine balise="div" note="n" maillons={[{ cle: "a", ton: "bon", actif: true, onChoisir: choisi, titre: "J1" }]} />,
    );
    const racine = $("div.chn")!;
    expect(racine.getAttribute("role")).toBe("list");
    expect($(".chn-etape")!.getAttribute("role")).toBe("listitem");
    const perle = $("button.chn-perle")!;
    expect(perle.className).toBe("chn-perle bon on");
    expect(perle.getAttribute("aria-pressed")).toBe("true");
    perle.click();
    expect(choisi).toHaveBeenCalledOnce();
    expect($("figure")).toBeNull();
    expect($(".chn-bloc .chn-note")!.textContent).toBe("n");
  });
});

describe("MenuVignette", () => {
  it("draws nothing without items", async () => {
    await monter(<MenuVignette items={[]} />);
    expect(document.body.textContent).toBe("");
    expect($(".mvi")).toBeNull();
  });

  it("opens a drawer, goes back with Escape, closes with a second Escape or on an action", async () => {
    const action = vi.fn();
    await monter(
      <MenuVignette
        items={[
          { cle: "a", libelle: "Action", onChoisir: action },
          { cle: "t", libelle: "Tiroir", tiroir: { titre: "Le tiroir", rendu: () => <p id="dedans">contenu</p> } },
        ]}
      />,
    );
    const bouton = $(".mvi-bouton")!;
    expect(bouton.getAttribute("aria-label")).toBe("Autres actions");
    act(() => bouton.click());
    expect(bouton.getAttribute("aria-expanded")).toBe("true");
    act(() => $$(".mvi-item")[1].click());
    expect($("#dedans")).not.toBeNull();
    const echap = () => {
      const e = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
      act(() => void window.dispatchEvent(e));
      return e;
    };
    expect(echap().defaultPrevented).toBe(true);
    expect($("#dedans")).toBeNull();
    expect($$(".mvi-item")).toHaveLength(2);
    echap();
    expect($(".mvi-panneau")).toBeNull();
    act(() => bouton.click());
    act(() => $$(".mvi-item")[0].click());
    expect(action).toHaveBeenCalledOnce();
    expect($(".mvi-panneau")).toBeNull();
  });

  it("by the keyboard: the first entry takes the focus, the arrows wrap, and the focus comes back to the button", async () => {
    const action = vi.fn();
    await monter(
      <MenuVignette
        items={[
          { cle: "a", libelle: "Un", onChoisir: action },
          { cle: "b", libelle: "Deux" },
          { cle: "c", libelle: "Trois" },
        ]}
      />,
    );
    const bouton = $(".mvi-bouton")!;
    const touche = (key: string) => {
      const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
      act(() => void document.activeElement!.dispatchEvent(e));
    };
    const focus = () => document.activeElement?.textContent;
    bouton.focus();
    act(() => bouton.click());
    expect(focus()).toBe("Un");
    touche("ArrowUp");
    expect(focus()).toBe("Trois");
    touche("ArrowDown");
    expect(focus()).toBe("Un");
    touche("ArrowDown");
    touche("ArrowDown");
    expect(focus()).toBe("Trois");
    touche("Escape");
    expect($(".mvi-panneau")).toBeNull();
    expect(document.activeElement).toBe(bouton);

    act(() => bouton.click());
    act(() => (document.activeElement as HTMLElement).click());
    expect(action).toHaveBeenCalledOnce();
    expect(document.activeElement).toBe(bouton);

    act(() => bouton.click());
    expect(focus()).toBe("Un");
    act(() => void document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    (document.activeElement as HTMLElement).blur();
    await act(() => new Promise((fin) => setTimeout(fin, 0)));
    expect(document.activeElement).toBe(bouton);
  });

  it("closes on a press outside", async () => {
    await monter(<MenuVignette items={[{ cle: "a", libelle: "A" }]} />);
    act(() => $(".mvi-bouton")!.click());
    act(() => void document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect($(".mvi-panneau")).toBeNull();
  });
});

describe("ListeOptions", () => {
  const options = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `o${i}`, nom: `Option ${i}` }));

  it.each([
    [8, false],
    [9, true],
  ])("%d options: filter field %s", async (n, filtre) => {
    await monter(<ListeOptions options={options(n)} valeur={null} onChoisir={() => {}} />);
    expect($(".mvi-filtre") !== null).toBe(filtre);
  });

  it("filters without accents, keeps group headings and says when nothing matches", async () => {
    const choisir = vi.fn();
    await monter(
      <ListeOptions
        options={[
          { id: "1", nom: "Écho", groupe: "S1" },
          { id: "2", nom: "Cardio", groupe: "S1" },
          { id: "3", nom: "Echographie", groupe: "S2" },
        ]}
        valeur="2"
        vide="Aucune"
        onChoisir={choisir}
        seuilFiltre={2}
      />,
    );
    expect($$(".mvi-groupe").map((g) => g.textContent)).toEqual(["S1", "S2"]);
    expect($(".mvi-choix.on")!.textContent).toBe("Cardio");
    $(".mvi-choix.sourd")!.click();
    expect(choisir).toHaveBeenLastCalledWith(null);
    const champ = $(".mvi-filtre") as HTMLInputElement;
    const taper = (v: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(champ, v);
        champ.dispatchEvent(new Event("input", { bubbles: true }));
      });
    taper("  echo ");
    expect($$(".mvi-choix").map((c) => c.textContent)).toEqual(["Écho", "Echographie"]);
    taper("zz");
    expect($(".mvi-vide")!.textContent).toBe("Rien à ce nom.");
  });
});

describe("EnteteSection", () => {
  it("renames with a trimmed, changed name only, and clicks in the field do not fold", async () => {
    const renomme = vi.fn();
    const bascule = vi.fn();
    await monter(<EnteteSection nom="Cardio" compte={3} replie={false} onBasculer={bascule} onRenomme={renomme} />);
    expect($(".rng-plier")!.title).toBe("Replier");
    const editer = (valeur: string, touche: string) => {
      act(() => $("button.rng-nom")!.click());
      const champ = $(".rng-nom-champ") as HTMLInputElement;
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(champ, valeur);
        champ.dispatchEvent(new Event("input", { bubbles: true }));
      });
      champ.click();
      act(() => void champ.dispatchEvent(new KeyboardEvent("keydown", { key: touche, bubbles: true })));
    };
    editer("Cardio", "Enter");
    editer("   ", "Enter");
    editer("Pneumo", "Escape");
    expect(renomme).not.toHaveBeenCalled();
    editer("  Cardiologie ", "Enter");
    expect(renomme).toHaveBeenCalledExactlyOnceWith("Cardiologie");
    expect(bascule).not.toHaveBeenCalled();
    act(() => $(".rng-section-head")!.click());
    expect(bascule).toHaveBeenCalledOnce();
  });
});

describe("badges", () => {
  it("names the subject, or says it has none; a part badge without a name is nothing", async () => {
    await monter(
      <>
        <BadgeMatiere nom="Cardio" couleur="#ff0000" second="ECG" />
        <BadgeMatiere nom={null} />
        <BadgePartie nom={null} />
        <BadgePartie nom="Partie 2" />
      </>,
    );
    const [matiere, sans, partie] = $$(".vgn-tag");
    expect([matiere.title, matiere.textContent]).toEqual(["Matière : Cardio", "Cardio/ECG"]);
    expect((matiere.querySelector(".vgn-point") as HTMLElement).style.background).toBe("rgb(255, 0, 0)");
    expect([sans.className, sans.textContent, sans.title]).toEqual(["vgn-tag sans", "Sans matière", "Non rattaché à une matière"]);
    expect([partie.className, partie.title]).toEqual(["vgn-tag sousrang", "Partie : Partie 2"]);
    expect($$(".vgn-tag")).toHaveLength(3);
  });
});
