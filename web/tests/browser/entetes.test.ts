// Every page's header against the real host, at the window's default size
// and at the smallest one, with the longest exam countdown in the title bar
// and long names in the course tree: each header button is drawn whole
// inside the window and is what a click at its centre reaches, and each
// title that does not fit ends with an ellipsis instead of being cut or
// sliding under the buttons. Then the same room kept by a document's menu,
// the all-day bands of the calendar and the subject cards.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, ouvrirSurHarnais, type Harnais } from "./harnais";
import { semer } from "./semer";

let navigateur: Browser;
let harnais: Harnais;
const fenetres: Fenetre[] = [];
let compteur = 0;
const LONG = { timeout: 180_000 };

beforeAll(async () => {
  [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
});
afterAll(async () => {
  await navigateur?.close();
  expect(await harnais?.arreter()).toBe(0);
});
afterEach(async () => {
  for (const f of fenetres.splice(0)) {
    expect(f.erreurs).toEqual([]);
    await f.contexte.close();
  }
});

// Wednesday 2 December 2026, 10:00 in Paris; the exam is 22 days away.
const AUJOURDHUI = new Date("2026-12-02T09:00:00.000Z");
const T = "2026-11-01T10:00:00.000Z";
const EXAMEN = "ECOS blanc de cardiologie et de pneumologie, session de décembre";
const MATIERE = "Cardiologie et pathologies vasculaires de l'adulte et de l'enfant";
const GROUPE = "Insuffisance cardiaque chronique à fraction d'éjection préservée et ses traitements";

const LIGNES = {
  calendar_events: [
    {
      id: "ecos",
      title: EXAMEN,
      starts_at: new Date("2026-12-24T00:00:00+01:00").toISOString(),
      ends_at: new Date("2026-12-24T04:00:00+01:00").toISOString(),
      all_day: false,
      is_exam: true,
      color: "#d50000",
      updated_at: T,
    },
    {
      id: "noel",
      title: "Vacances de Noël de la faculté",
      starts_at: new Date("2026-12-02T00:00:00+01:00").toISOString(),
      ends_at: new Date("2026-12-03T00:00:00+01:00").toISOString(),
      all_day: true,
      is_exam: false,
      color: "#0b8043",
      updated_at: T,
    },
  ],
  documents: [
    { id: "notes", title: "Notes de cours", chapter_id: "c", subject_id: "m", kind: "text", position: 0, ocr: "none", imported_at: T, updated_at: T },
  ],
  academic_years: [{ id: "y", label: "DFASM1 2026-2027 · quatrième année de médecine", position: 0, updated_at: T }],
  semesters: [{ id: "s", year_id: "y", label: "Semestre d'automne, stages hospitaliers", position: 0, updated_at: T }],
  subjects: [{ id: "m", semester_id: "s", name: MATIERE, position: 0, updated_at: T }],
  chapters: [{ id: "c", subject_id: "m", name: GROUPE, position: 0, updated_at: T }],
  decks: [{ id: "d", name: `${GROUPE} (paquet)`, chapter_id: "c", subject_id: "m", position: 0, created_at: T, updated_at: T }],
};

interface Cas {
  langue: "fr" | "en";
  theme: "light" | "dark";
  largeur: number;
  hauteur: number;
}

async function ouvrir(c: Cas): Promise<Page> {
  const dossier = join(harnais.home, `Coffre entetes ${++compteur}`);
  mkdirSync(dossier);
  const f = await ouvrirSurHarnais(navigateur, harnais, { largeur: c.largeur, hauteur: c.hauteur, colorScheme: c.theme });
  fenetres.push(f);
  const { page } = f;
  await page.clock.setFixedTime(AUJOURDHUI);
  await page.evaluate(
    (valeurs) => {
      for (const [k, v] of Object.entries(valeurs)) localStorage.setItem(k, v);
    },
    {
      "verolune.langue": c.langue,
      "tressin.vaultRoot": dossier,
      "verolune.usage": JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]),
      "verolune.usage.j": "1",
      "verolune.planning.jPageMigre": "1",
      "tressin.planning.hiddenTypes": "[]",
      "tressin.planning.typesDeBase": '["cm","tp","ed"]',
    },
  );
  await page.goto(harnais.origine + "/");
  await page.locator(".appnav").waitFor();
  await semer(page, LIGNES);
  await page.locator(".countdown").waitFor();
  return page;
}

/**
 * What is wrong with the headers on screen: a control not drawn whole inside
 * the window, or covered where a click would land; a title cut without an
 * ellipsis, or lying under a control.
 */
function fautesDesEntetes(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const fautes: string[] = [];
    const W = window.innerWidth;
    const H = window.innerHeight;
    const nom = (el: Element) =>
      (el.getAttribute("aria-label") || el.getAttribute("title") || el.textContent || el.tagName).trim().replace(/\s+/g, " ").slice(0, 50);
    const dessine = (el: Element) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
    const entetes = [...document.querySelectorAll(".titlebar, .screenhead")];
    const controles = entetes
      .flatMap((e) => [...e.querySelectorAll("button, a[href], select, input:not([type=file]):not([type=hidden])")])
      .filter(dessine);
    for (const el of controles) {
      const r = el.getBoundingClientRect();
      if (r.width < 8 || r.height < 8) {
        fautes.push(`« ${nom(el)} » : ${Math.round(r.width)} × ${Math.round(r.height)} px`);
        continue;
      }
      if (r.left < -0.5 || r.top < -0.5 || r.right > W + 0.5 || r.bottom > H + 0.5) {
        fautes.push(`« ${nom(el)} » : hors de la fenêtre (${Math.round(r.left)}, ${Math.round(r.right)})`);
        continue;
      }
      // The centre and both ends of its middle line: a click anywhere there reaches it.
      for (const x of [r.left + 3, r.left + r.width / 2, r.right - 3]) {
        const touche = document.elementFromPoint(x, r.top + r.height / 2);
        if (!touche || !(touche === el || el.contains(touche))) {
          fautes.push(`« ${nom(el)} » : couvert à x = ${Math.round(x)} par ${touche ? `${touche.tagName}.${touche.className}` : "rien"}`);
          break;
        }
      }
    }
    const titres = entetes.flatMap((e) => [...e.querySelectorAll("h1, h2, .countdown-titre, .pl-sous-titre")]).filter(dessine);
    for (const t of titres) {
      const r = t.getBoundingClientRect();
      const st = getComputedStyle(t);
      if (t.scrollWidth > t.clientWidth + 1 && st.textOverflow !== "ellipsis") fautes.push(`titre « ${nom(t)} » : coupé sans points de suspension`);
      for (let a = t.parentElement; a && a !== document.body; a = a.parentElement) {
        if (getComputedStyle(a).overflowX === "visible") continue;
        const ra = a.getBoundingClientRect();
        if (r.left < ra.left - 0.5 || r.right > ra.right + 0.5) fautes.push(`titre « ${nom(t)} » : coupé par ${a.tagName}.${a.className}`);
        break;
      }
      if (r.right > W + 0.5) fautes.push(`titre « ${nom(t)} » : sort de la fenêtre`);
      for (const c of controles) {
        if (t.contains(c) || c.contains(t)) continue;
        const rc = c.getBoundingClientRect();
        const recouvre = Math.min(r.right, rc.right) - Math.max(r.left, rc.left) > 1 && Math.min(r.bottom, rc.bottom) - Math.max(r.top, rc.top) > 1;
        if (recouvre) fautes.push(`titre « ${nom(t)} » : sous « ${nom(c)} »`);
      }
    }
    return fautes;
  });
}

/** Lets the header settle (the toolbar measures its frame after it is drawn). */
async function poser(page: Page): Promise<void> {
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  await page.waitForTimeout(100);
}

const CAS: Cas[] = [
  { langue: "fr", theme: "light", largeur: 1280, hauteur: 860 },
  { langue: "fr", theme: "light", largeur: 900, hauteur: 600 },
  { langue: "en", theme: "dark", largeur: 1280, hauteur: 860 },
  { langue: "en", theme: "dark", largeur: 900, hauteur: 600 },
];

describe.each(CAS)("at $largeur × $hauteur in $langue, $theme", (c) => {
  it("every header button of every page is visible and clickable, every title ends with an ellipsis when it does not fit", LONG, async () => {
    const page = await ouvrir(c);
    const nomCapture = (quoi: string) => `entetes-${quoi}-${c.largeur}x${c.hauteur}-${c.langue}-${c.theme}`;
    const fautes: Record<string, string[]> = {};
    const examiner = async (quoi: string, capture = false) => {
      await poser(page);
      const f = await fautesDesEntetes(page);
      if (f.length > 0) fautes[quoi] = f;
      if (capture) await capturer(page, nomCapture(quoi));
    };
    const aller = async (chemin: string, attente: string) => {
      await page.evaluate((ch) => {
        window.history.pushState({ usr: null, key: `essai${Date.now()}`, idx: window.history.length }, "", ch);
        window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
      }, chemin);
      await page.locator(attente).first().waitFor();
    };

    await examiner("tableau");
    await aller("/planning", ".barre-planning");
    await page.locator(".countdown").waitFor();
    const touches = c.langue === "en" ? { day: "d", week: "w", month: "m", year: "y" } : { day: "j", week: "s", month: "m", year: "a" };
    for (const vue of ["week", "month", "day", "year"] as const) {
      await page.locator("body").press(touches[vue]);
      await page.locator(`.planning-page.vue-${vue}`).waitFor();
      await examiner(`planning-${vue}`, vue === "week" || vue === "month");
    }
    // The J page: its own buttons in the same bar.
    await page.locator(".appnav-page .onglets-planning [role=tab]").nth(1).click();
    await page.locator(".planning-page.page-j").waitFor();
    await examiner("planning-j");

    await aller("/flashcards", ".screenhead");
    await examiner("paquets");
    await aller("/flashcards/partiels", ".screenhead");
    await examiner("partiels");
    await aller("/flashcards/autotest", ".screenhead");
    await examiner("autotest");
    await aller("/qcm", ".screenhead");
    await examiner("qcm");
    await aller("/library", ".lib-entete");
    await examiner("cours");
    await aller("/library/annee/y", ".lib-entete");
    await examiner("annee");
    await aller("/library/semestre/s", ".lib-matiere");
    await examiner("semestre");
    await aller("/library/matiere/m", ".lib-entete h1");
    await examiner("matiere", true);
    await aller("/library/groupe/c", ".lib-entete h1");
    await examiner("groupe");

    // The settings dialog's own head.
    await page.locator(".appnav-reglages, .titlebar-reglages").first().click();
    const dialogue = page.getByRole("dialog");
    await dialogue.waitFor();
    await poser(page);
    await capturer(page, nomCapture("reglages"));
    const dansLeDialogue = await dialogue.evaluate((d) => {
      const fautes: string[] = [];
      // Its head: what scrolls with the body is reached by scrolling.
      const defile = (el: Element) => {
        for (let a = el.parentElement; a && a !== d.parentElement; a = a.parentElement) {
          if (/auto|scroll/.test(getComputedStyle(a).overflowY)) return true;
        }
        return false;
      };
      for (const el of d.querySelectorAll("button, a[href], select")) {
        if (el.getClientRects().length === 0 || defile(el)) continue;
        const r = el.getBoundingClientRect();
        const touche = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        if (r.left < 0 || r.top < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight || !touche || !(touche === el || el.contains(touche))) fautes.push((el.textContent || el.getAttribute("aria-label") || "").trim());
      }
      return fautes;
    });
    if (dansLeDialogue.length > 0) fautes["réglages"] = dansLeDialogue;

    expect(fautes).toEqual({});
  });

  it("a document's menu opens inside the window, all-day titles read from their start, subject names wrap clear of the card's tools", LONG, async () => {
    const page = await ouvrir(c);
    const aller = async (chemin: string, attente: string) => {
      await page.evaluate((ch) => {
        window.history.pushState({ usr: null, key: `essai${Date.now()}`, idx: window.history.length }, "", ch);
        window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
      }, chemin);
      await page.locator(attente).first().waitFor();
    };
    const fautes: Record<string, string[]> = {};
    const noter = (quoi: string, f: string[]) => {
      if (f.length > 0) fautes[quoi] = f;
    };

    // The chapter page: the preview's menu, its last entry included.
    await aller("/library/groupe/c?doc=notes", "[data-testid=apercu-document] .mvi-bouton");
    await page.locator("[data-testid=apercu-document] .mvi-bouton").click();
    await page.locator(".mvi-panneau [role=menuitem]").first().waitFor();
    await poser(page);
    noter(
      "menu",
      await page.evaluate(() => {
        const f: string[] = [];
        const panneau = document.querySelector(".mvi-panneau")!.getBoundingClientRect();
        if (panneau.left < 0 || panneau.top < 0 || panneau.right > innerWidth || panneau.bottom > innerHeight) f.push("le menu sort de la fenêtre");
        for (const item of document.querySelectorAll(".mvi-panneau [role=menuitem]")) {
          const r = item.getBoundingClientRect();
          for (const x of [r.left + 2, r.left + r.width / 2, r.right - 2]) {
            const touche = document.elementFromPoint(x, r.top + r.height / 2);
            if (!touche || !item.contains(touche)) {
              f.push(`« ${item.textContent} » couvert à x = ${Math.round(x)}`);
              break;
            }
          }
        }
        return f;
      }),
    );
    await capturer(page, `dispositions-menu-${c.largeur}x${c.hauteur}-${c.langue}-${c.theme}`);
    await page.keyboard.press("Escape");

    // The all-day band of the month and of the week: its text starts inside it.
    const debutDuTitre = () =>
      page.evaluate(() => {
        const f: string[] = [];
        const bandes = [...document.querySelectorAll("button")].filter((b) => b.textContent?.includes("Vacances de Noël"));
        if (bandes.length === 0) f.push("aucune bande");
        for (const b of bandes) {
          const r = b.getBoundingClientRect();
          const texte = document.createTreeWalker(b, NodeFilter.SHOW_TEXT).nextNode()!;
          const lettre = document.createRange();
          lettre.setStart(texte, 0);
          lettre.setEnd(texte, 1);
          const l = lettre.getBoundingClientRect();
          if (l.left < r.left) f.push(`la première lettre est coupée (${Math.round(l.left)} < ${Math.round(r.left)})`);
          const bloc = texte.parentElement!;
          if (bloc.scrollWidth > bloc.clientWidth + 1 && getComputedStyle(bloc).textOverflow !== "ellipsis") f.push("coupé sans points de suspension");
        }
        return f;
      });
    await aller("/planning", ".barre-planning");
    await page.locator("body").press("m");
    await page.locator(".planning-page.vue-month").waitFor();
    await poser(page);
    noter("bande du mois", await debutDuTitre());
    await page.locator("body").press(c.langue === "en" ? "w" : "s");
    await page.locator(".planning-page.vue-week").waitFor();
    await poser(page);
    noter("bande de la semaine", await debutDuTitre());

    // The subject card: its symbol whole, its name's lines clear of its tools.
    await aller("/library/semestre/s", ".lib-matiere");
    await poser(page);
    noter(
      "carte de matière",
      await page.evaluate(() => {
        const f: string[] = [];
        const carte = document.querySelector(".lib-matiere")!;
        const symbole = carte.querySelector(".lib-carte-lien svg")!.getBoundingClientRect();
        if (symbole.width < 15) f.push(`symbole réduit à ${symbole.width.toFixed(1)} px`);
        const outils = carte.querySelector(".lib-carte-outils")!.getBoundingClientRect();
        const nom = [...carte.querySelector(".lib-carte-lien")!.querySelectorAll("*")].find((e) => e.textContent?.trim().startsWith("Cardiologie"))!;
        const lignes = document.createRange();
        lignes.selectNodeContents(nom);
        for (const l of lignes.getClientRects()) {
          if (l.width === 0) continue;
          const recouvre = Math.min(l.right, outils.right) - Math.max(l.left, outils.left) > 0.5 && Math.min(l.bottom, outils.bottom) - Math.max(l.top, outils.top) > 0.5;
          if (recouvre) f.push(`une ligne du nom passe sous les outils (${Math.round(l.left)}–${Math.round(l.right)})`);
          if (l.right > carte.getBoundingClientRect().right) f.push("une ligne du nom sort de la carte");
        }
        return f;
      }),
    );

    expect(fautes).toEqual({});
  });
});
