// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { monter } from "../../tests/unit/montage";
import { cheminAffiche, lienWeb, nomDuDossier, ongletsListes } from "./onglets";

// Each case loads the modules afresh, which takes a while on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => {
  localStorage.clear();
  vi.unstubAllGlobals();
});

/**
 * A page load with this storage: modules and studies are read once, at load.
 * Unless told otherwise, the window's first screen is already on view.
 */
async function charger(stocke: Record<string, string> = {}, premierEcranVu = true) {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem("verolune.langue", "fr");
  for (const [k, v] of Object.entries(stocke)) localStorage.setItem(k, v);
  const usage = await import("./usage");
  const choix = await import("./ChoixUsage");
  const marques = await import("../shell/marques");
  if (premierEcranVu) marques.marquer(marques.MARQUES.disposition);
  return { usage, ...choix };
}

/** The first-run screen drawn, and its opening taken in. */
async function monterChoix(m: Awaited<ReturnType<typeof charger>>) {
  await monter(<m.ChoixUsage variante="premier" />);
  await act(async () => {});
}

const $ = (s: string) => document.querySelector<HTMLElement>(s);
function choisirDans(select: HTMLSelectElement, valeur: string) {
  act(() => {
    select.value = valeur;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

describe("ChoixEtudes", () => {
  it.each([
    ["medecine turns the J-method on", ["cours"], "medecine", ["cours", "j"]],
    ["lettres turns it off", ["cours", "j"], "lettres", ["cours"]],
    ["lettres never turns off the last module", ["j"], "lettres", ["j"]],
    ["sciences leaves it", ["qcm"], "sciences", ["qcm"]],
  ])("%s", async (_cas, avant, filiere, apres) => {
    const m = await charger({ "verolune.usage": JSON.stringify(avant), "verolune.usage.j": "1" });
    await monter(<m.ChoixEtudes />);
    choisirDans(document.querySelector<HTMLSelectElement>('select[aria-label="Filière"]')!, filiere);
    expect(m.usage.modulesActifs()).toEqual(apres);
    expect(m.usage.parcours()).toEqual({ filiere, etape: null });
  });

  it("offers the steps of the chosen filiere and stores the one picked", async () => {
    const m = await charger();
    await monter(<m.ChoixEtudes />);
    expect($('select[aria-label="Année"]')).toBeNull();
    choisirDans(document.querySelector<HTMLSelectElement>('select[aria-label="Filière"]')!, "medecine");
    const annee = document.querySelector<HTMLSelectElement>('select[aria-label="Année"]')!;
    expect([...annee.options].map((o) => o.textContent)).toEqual(["Année ?", "PASS ou LAS", "2e et 3e année", "Externat (EDN)", "Internat"]);
    choisirDans(annee, "externat");
    expect(JSON.parse(localStorage.getItem("verolune.parcours")!)).toEqual({ filiere: "medecine", etape: "externat" });
  });
});

describe("ChoixUsage", () => {
  it("opens on a new profile, follows the filiere, and a backdrop click saves", async () => {
    const m = await charger();
    await monterChoix(m);
    expect($(".modal.usage")).not.toBeNull();
    // Every module at first: the "Tout" preset is the chosen one.
    expect($(".usage-preset.on")!.textContent).toBe("Tout");
    act(() => $(".usage-preset:nth-child(4)")!.click());
    choisirDans(document.querySelector<HTMLSelectElement>('select[aria-label="Filière"]')!, "medecine");
    expect($(".usage-note")!.textContent).toBe("Tes polys et tes chapitres. Les items des EDN s'ajoutent à l'externat.");
    act(() => [...document.querySelectorAll<HTMLElement>('[role="radio"]')].find((b) => b.textContent === "Externat (EDN)")!.click());
    expect($(".usage-note")!.textContent).toBe("Avec les 367 items des EDN, à chercher par numéro ou par mot.");
    act(() => void $(".modal-back")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect($(".modal.usage")).toBeNull();
    expect(JSON.parse(localStorage.getItem("verolune.usage")!)).toEqual(["cours", "flashcards", "j"]);
    expect(JSON.parse(localStorage.getItem("verolune.parcours")!)).toEqual({ filiere: "medecine", etape: "externat" });
  });

  it("takes the focus when it opens and keeps Tab inside while open", async () => {
    const m = await charger();
    const dehors = document.createElement("button");
    document.body.append(dehors);
    dehors.focus();
    await monterChoix(m);
    const boite = $(".modal.usage")!;
    const controles = [...boite.querySelectorAll<HTMLElement>("button:not([disabled]), select, input")];
    expect(document.activeElement).toBe(controles[0]);
    const tab = (shift = false) => {
      const e = new KeyboardEvent("keydown", { key: "Tab", shiftKey: shift, bubbles: true, cancelable: true });
      act(() => void document.activeElement!.dispatchEvent(e));
    };
    tab(true);
    expect(document.activeElement).toBe(controles[controles.length - 1]);
    tab();
    expect(document.activeElement).toBe(controles[0]);
    act(() => $(".usage-pied .btn-add")!.click());
    expect($(".modal.usage")).toBeNull();
    dehors.remove();
  });

  it("opens over the first screen once that screen has had its frame, not in it", async () => {
    const m = await charger({}, false);
    await monterChoix(m);
    expect($(".modal.usage")).toBeNull();
    // The longest wait for a frame is 200 ms.
    await act(() => new Promise((fin) => setTimeout(fin, 300)));
    expect($(".modal.usage")).not.toBeNull();
  });

  it("Terminé is disabled for an empty selection; a stored choice keeps the screen closed", async () => {
    let m = await charger();
    await monterChoix(m);
    for (const c of document.querySelectorAll<HTMLInputElement>(".usage-module input")) act(() => c.click());
    expect((document.querySelector(".usage-pied .btn-add") as HTMLButtonElement).disabled).toBe(true);
    m = await charger({ "verolune.usage": '["qcm"]', "verolune.usage.j": "1" });
    document.body.innerHTML = "";
    await monterChoix(m);
    expect($(".modal.usage")).toBeNull();
  });

  it("the lettres note shows whether the J-method is ticked or not", async () => {
    const m = await charger();
    await monterChoix(m);
    choisirDans(document.querySelector<HTMLSelectElement>('select[aria-label="Filière"]')!, "lettres");
    const j = [...document.querySelectorAll<HTMLInputElement>(".usage-module input")][4];
    expect(j.checked).toBe(false);
    expect($(".usage-note")!.textContent).toContain("dissertation");
  });
});

describe("settings helpers", () => {
  it.each([
    ["/Users/camille/Verolune", "~/Verolune", "Verolune"],
    ["/home/camille/Cours médecine", "~/Cours médecine", "Cours médecine"],
    ["/home/camille", "~", "camille"],
    ["/Users", "/Users", "Users"],
    ["/srv/Users/camille/x", "/srv/Users/camille/x", "x"],
    ["C:\\Users\\camille\\Verolune", "C:\\Users\\camille\\Verolune", "Verolune"],
    ["/Users/camille/Verolune/", "~/Verolune/", "Verolune"],
  ])("%s reads %s, named %s", (chemin, affiche, nom) => {
    expect(cheminAffiche(chemin)).toBe(affiche);
    expect(nomDuDossier(chemin)).toBe(nom);
  });

  it("names the folder Verolune when none is stored", () => {
    expect(nomDuDossier(null)).toBe("Verolune");
  });

  it.each([
    ["https://chat.example/invite/abc", true],
    ["http://example.org", true],
    ["", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["mailto:a@b.c", false],
    ["not a url", false],
  ])("community link %j opens: %s", (lien, ok) => {
    expect(lienWeb(lien)).toBe(ok);
  });

  it("lists the study and shortcut tabs only with the flashcards on", () => {
    expect(ongletsListes(["cours", "flashcards"])).toEqual(["general", "etude", "dossier", "raccourcis", "communaute"]);
    expect(ongletsListes(["cours", "qcm"])).toEqual(["general", "dossier", "communaute"]);
  });
});
