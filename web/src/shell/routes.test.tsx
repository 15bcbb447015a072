// @vitest-environment jsdom
// The route table and the layout, over the enabled modules.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { demonter, monter } from "../../tests/unit/montage";
import { titreDeVue } from "../lib/planning/vues";

vi.setConfig({ testTimeout: 30_000 });

afterEach(() => {
  demonter();
  document.documentElement.className = "";
  localStorage.clear();
  vi.unstubAllGlobals();
});

/** A page load on `chemin` with the given modules and window width. */
async function charger(chemin: string, o: { modules?: string[]; largeur?: number; doigt?: boolean; precharger?: boolean } = {}) {
  vi.resetModules();
  localStorage.setItem("verolune.langue", "fr");
  if (o.modules) {
    localStorage.setItem("verolune.usage", JSON.stringify(o.modules));
    localStorage.setItem("verolune.usage.j", "1");
  }
  const largeur = o.largeur ?? 1280;
  vi.stubGlobal("matchMedia", (q: string) => {
    const max = /max-width:\s*(\d+)px/.exec(q);
    return Object.assign(new EventTarget(), { matches: max ? largeur <= Number(max[1]) : false, media: q });
  });
  if (o.doigt) document.documentElement.classList.add("doigt");
  history.replaceState(null, "", chemin);
  const avant = history.length;
  const usage = await import("../settings/usage");
  const { RoutesApplication, prechargerEcrans } = await import("./routes");
  if (o.precharger) await prechargerEcrans();
  const { BrowserRouter } = await import("react-router-dom");
  await monter(
    <BrowserRouter future={{ v7_startTransition: false, v7_relativeSplatPath: true }}>
      <RoutesApplication />
    </BrowserRouter>,
  );
  const titre = async () => {
    // A screen's code loads on first show: on a loaded machine that can take many seconds.
    for (let i = 0; i < 2500 && !document.querySelector("h1"); i++) {
      await act(async () => {
        await new Promise((ok) => setTimeout(ok, 10));
      });
    }
    return document.querySelector("h1")?.textContent;
  };
  return { usage, titre, entreesAjoutees: () => history.length - avant };
}

const touche = (init: KeyboardEventInit) => {
  const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => void window.dispatchEvent(e));
  return e;
};

describe("routes", () => {
  it.each([
    { cas: "flashcards on: the dashboard", modules: undefined, vers: "/", titre: "Tableau de bord" },
    { cas: "only QCM: its page", modules: ["qcm"], vers: "/qcm", titre: "QCM" },
    { cas: "courses and the J-method: the library", modules: ["j", "cours"], vers: "/library", titre: "Cours" },
    // The planning page is headed by the week it shows.
    { cas: "only the J-method: the planning", modules: ["j"], vers: "/planning", titre: titreDeVue("week", new Date(), "fr-FR").titre },
  ])("home with $cas, with no entry of its own", async ({ modules, vers, titre }) => {
    const p = await charger("/", { modules });
    expect(await p.titre()).toBe(titre);
    expect(location.pathname).toBe(vers);
    expect(p.entreesAjoutees()).toBe(0);
  });

  it.each([
    { precharger: true, chargement: false },
    { precharger: false, chargement: true },
  ])("code fetched ahead: $precharger, loading screen on the way: $chargement", async ({ precharger, chargement }) => {
    let vu = false;
    const guet = new MutationObserver(() => {
      vu ||= document.body.textContent?.includes("Chargement…") ?? false;
    });
    guet.observe(document.body, { childList: true, subtree: true, characterData: true });
    try {
      const p = await charger("/", { precharger });
      expect(await p.titre()).toBe("Tableau de bord");
    } finally {
      guet.disconnect();
    }
    expect(vu).toBe(chargement);
  });

  it("a path no route holds, or a switched-off module's route, goes home", async () => {
    const p = await charger("/nope");
    expect(await p.titre()).toBe("Tableau de bord");
    expect(location.pathname).toBe("/");
    demonter();
    const q = await charger("/qcm/copie/c1", { modules: ["flashcards"] });
    expect(await q.titre()).toBe("Tableau de bord");
    expect(location.pathname).toBe("/");
  });

  it("leaves a library page at once when the courses are switched off", async () => {
    // An unknown semester leaves for the years page.
    const p = await charger("/library/semestre/s1");
    expect(await p.titre()).toBe("Cours");
    await act(async () => p.usage.choisirModules(["flashcards", "qcm"]));
    expect(await p.titre()).toBe("Tableau de bord");
    expect(location.pathname).toBe("/");
  });
});

describe("layout", () => {
  it("lists the entries of the enabled modules; Cours opens the last semester visited", async () => {
    const p = await charger("/planning", { modules: ["cours", "planning"] });
    await p.titre();
    const entrees = [...document.querySelectorAll(".appnav-item")];
    expect(entrees.map((a) => a.textContent)).toEqual(["Planning", "Cours"]);
    expect(entrees[0].className).toContain("active");
    localStorage.setItem("tressin.lastSemester", "s 9");
    await act(async () => (entrees[1] as HTMLElement).click());
    // The semester page opened, found no such semester, forgot it and left for the years.
    await p.titre();
    expect(localStorage.getItem("tressin.lastSemester")).toBeNull();
    expect(location.pathname).toBe("/library");
    expect(document.querySelector(".appnav-item.active")!.textContent).toBe("Cours");
  });

  it("Ctrl+K opens the search while the courses are on, and lets the key through otherwise", async () => {
    const p = await charger("/");
    await p.titre();
    expect(touche({ code: "KeyK", key: "k", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(document.querySelector(".cmdk-overlay")).not.toBeNull();
    touche({ code: "KeyK", key: "k", metaKey: true });
    expect(document.querySelector(".cmdk-overlay")).toBeNull();
    await act(async () => p.usage.choisirModules(["flashcards"]));
    expect(touche({ code: "KeyK", key: "k", ctrlKey: true }).defaultPrevented).toBe(false);
    expect(document.querySelector(".cmdk-overlay")).toBeNull();
  });

  it.each([
    { largeur: 900, doigt: true, compacte: true },
    { largeur: 901, doigt: true, compacte: false },
    { largeur: 900, doigt: false, compacte: false },
  ])("width $largeur, finger $doigt: compact $compacte", async ({ largeur, doigt, compacte }) => {
    const p = await charger("/", { largeur, doigt });
    await p.titre();
    expect(document.querySelector(".appnav-page") === null).toBe(compacte);
    expect(document.querySelector(".appnav .appnav-reglages") === null).toBe(compacte);
    expect(document.querySelector(".titlebar .titlebar-reglages") !== null).toBe(compacte);
  });
});

describe("the layout's places", () => {
  /** The layout around a page that fills the title bar's place and another that fills the navigation's; the first one's drawings recorded. */
  async function monterUnePage() {
    vi.resetModules();
    localStorage.setItem("verolune.langue", "fr");
    localStorage.setItem("verolune.usage", JSON.stringify(["flashcards", "cours"]));
    localStorage.setItem("verolune.usage.j", "1");
    vi.stubGlobal("matchMedia", (q: string) => Object.assign(new EventTarget(), { matches: false, media: q }));
    const { AppLayout, useNavSlot, useTitlebarSlot } = await import("./AppLayout");
    const { createPortal } = await import("react-dom");
    const { MemoryRouter } = await import("react-router-dom");
    const dessins: { titre: HTMLElement | null }[] = [];
    function PageTitre() {
      const titre = useTitlebarSlot();
      dessins.push({ titre });
      return titre ? createPortal(<p className="essai-entete">Entête</p>, titre) : <p className="essai-entete">Entête</p>;
    }
    function PageNav() {
      const nav = useNavSlot();
      return nav ? createPortal(<p className="essai-nav">Sommaire</p>, nav) : null;
    }
    await monter(
      <MemoryRouter future={{ v7_startTransition: false, v7_relativeSplatPath: true }}>
        <AppLayout>
          <PageTitre />
          <PageNav />
        </AppLayout>
      </MemoryRouter>,
    );
    return dessins;
  }

  it("gives the title bar's place from the page's first drawing, and draws a page that fills only it once", async () => {
    const dessins = await monterUnePage();
    expect(dessins).toHaveLength(1);
    expect(dessins[0].titre).not.toBeNull();
    const barre = document.querySelector(".titlebar")!;
    // The place leads the bar, before the layout's own buttons, and holds the header.
    expect([...barre.children].map((e) => e.className)).toEqual(["titlebar-page", "titlebar-right"]);
    expect(barre.firstElementChild).toBe(dessins[0].titre);
    expect(barre.querySelector(".titlebar-page > .essai-entete")?.textContent).toBe("Entête");
    expect(document.querySelectorAll(".essai-entete")).toHaveLength(1);
    // The navigation's place still comes, once the layout is drawn.
    expect(document.querySelector(".appnav-page > .essai-nav")?.textContent).toBe("Sommaire");
  });
});
