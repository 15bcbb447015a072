// @vitest-environment jsdom
// The font lookup across starts, on a Linux root: each start is a fresh
// module over the same storage.
import { afterEach, beforeEach, expect, it, vi } from "vitest";

const LISTE = `Roboto, "Noto Sans", Ubuntu, sans-serif`;

async function demarrer(trouvees: string[]) {
  vi.resetModules();
  document.documentElement.className = "linux";
  document.documentElement.removeAttribute("style");
  vi.spyOn(window, "getComputedStyle").mockImplementation(
    () => ({ getPropertyValue: (p: string) => (p === "--g-font" ? ` ${LISTE}` : "") }) as CSSStyleDeclaration,
  );
  // A family the machine has makes the sample wider than its generic family alone.
  const mesures = { n: 0 };
  const contexte = {
    font: "",
    measureText() {
      mesures.n++;
      return { width: trouvees.some((f) => this.font.includes(`"${f}"`)) ? 120 : 100 } as TextMetrics;
    },
  };
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(contexte as unknown as CanvasRenderingContext2D);
  const m = await import("./polices");
  return { ...m, mesures };
}

const policeDeLaRacine = () => document.documentElement.style.getPropertyValue("--g-font");

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

it("a start draws with the last start's answer before any lookup; the lookup after it keeps up with the machine", async () => {
  // First start: nothing kept, the lookup sets and keeps its answer.
  let s = await demarrer(["Ubuntu"]);
  expect(s.reprendreLesPolicesRetenues()).toBe(false);
  expect(policeDeLaRacine()).toBe("");
  s.commencerLesPolicesALaPremiereTrouvee();
  expect(policeDeLaRacine()).toBe(`"Ubuntu", sans-serif`);
  expect(JSON.parse(localStorage.getItem(s.CLE_POLICES)!)).toEqual({ liste: LISTE, pile: `"Ubuntu", sans-serif` });

  // Next start: the answer at once, without measuring anything.
  s = await demarrer(["Roboto"]);
  expect(s.reprendreLesPolicesRetenues()).toBe(true);
  expect(policeDeLaRacine()).toBe(`"Ubuntu", sans-serif`);
  expect(s.mesures.n).toBe(0);
  // Roboto has been installed since: the lookup after the first screen goes back to the whole list.
  s.commencerLesPolicesALaPremiereTrouvee();
  expect(policeDeLaRacine()).toBe("");
  expect(JSON.parse(localStorage.getItem(s.CLE_POLICES)!)).toEqual({ liste: LISTE, pile: null });

  // And the start after that changes nothing, yet counts as answered.
  s = await demarrer(["Roboto"]);
  expect(s.reprendreLesPolicesRetenues()).toBe(true);
  expect(policeDeLaRacine()).toBe("");
});

it("outside Linux nothing is read, looked up or kept", async () => {
  const s = await demarrer([]);
  document.documentElement.className = "";
  localStorage.setItem(s.CLE_POLICES, JSON.stringify({ liste: LISTE, pile: "sans-serif" }));
  expect(s.reprendreLesPolicesRetenues()).toBe(false);
  s.commencerLesPolicesALaPremiereTrouvee();
  expect(policeDeLaRacine()).toBe("");
  expect(s.mesures.n).toBe(0);
});

it("a start before the style sheet gives the list looks it up once the sheet has come", async () => {
  const s = await demarrer(["Ubuntu"]);
  localStorage.setItem(s.CLE_POLICES, JSON.stringify({ liste: LISTE, pile: "sans-serif" }));
  const lecture = vi.mocked(window.getComputedStyle);
  const avecLaFeuille = lecture.getMockImplementation()!;
  lecture.mockImplementation(() => ({ getPropertyValue: () => "" }) as unknown as CSSStyleDeclaration);
  expect(s.reprendreLesPolicesRetenues()).toBe(false);
  lecture.mockImplementation(avecLaFeuille);
  s.commencerLesPolicesALaPremiereTrouvee();
  expect(policeDeLaRacine()).toBe(`"Ubuntu", sans-serif`);
});
