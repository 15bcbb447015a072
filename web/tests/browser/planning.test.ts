// The Planning page against the real host, in Paris time with the page's
// clock fixed: the week grid's gestures and the clock changes, the month
// and year views, keys, the event editor, the type panel, the import and
// the J page.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { CDPSession, Page } from "playwright-core";
import { capturer } from "./navigateur";
import { ouvrirSurHarnais } from "./harnais";
import { semer, type Lignes } from "./semer";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;

// Wednesday 25 March 2026, 10:00 in Paris; the clock goes forward on Sunday the 29th.
const MERCREDI = new Date("2026-03-25T09:00:00.000Z");
const PX_HEURE = 48;
// Room for a busy machine: each test opens its own vault and page.
const LONG = { timeout: 90_000 };
let compteur = 0;

interface Options {
  langue?: "fr" | "en";
  maintenant?: Date;
  stocke?: Record<string, string>;
  largeur?: number;
  toucher?: boolean;
}

/** A vault of its own with the rows, the J items shown in the official views, open on /planning. */
async function planning(lignes: Lignes = {}, o: Options = {}): Promise<Page> {
  const dossier = join(essai.harnais.home, `Coffre planning ${++compteur}`);
  mkdirSync(dossier);
  const f = await ouvrirSurHarnais(essai.navigateur, essai.harnais, { largeur: o.largeur, toucher: o.toucher });
  fenetres.push(f);
  const { page } = f;
  await page.clock.setFixedTime(o.maintenant ?? MERCREDI);
  await page.evaluate(
    (valeurs) => {
      for (const [k, v] of Object.entries(valeurs)) localStorage.setItem(k, v);
    },
    {
      "verolune.langue": o.langue ?? "fr",
      "tressin.vaultRoot": dossier,
      "verolune.usage": JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]),
      "verolune.usage.j": "1",
      "verolune.planning.jPageMigre": "1",
      "tressin.planning.hiddenTypes": "[]",
      // No base types created behind the test's back.
      "tressin.planning.typesDeBase": '["cm","tp","ed"]',
      ...o.stocke,
    },
  );
  await page.goto(essai.harnais.origine + "/");
  await page.locator(".appnav").waitFor();
  if (Object.keys(lignes).length > 0) {
    await semer(page, lignes);
    await page.locator(".appnav").waitFor();
  }
  await page.goto(essai.harnais.origine + "/planning");
  await page.locator(".planning-page").waitFor();
  return page;
}

async function sql<T = Record<string, unknown>>(page: Page, requete: string): Promise<T[]> {
  return (await page.evaluate((s) => window.__VEROLUNE__!.invoke("db_query", { sql: s, params: [] }), requete)) as T[];
}

/** Polls the database until the query answers what is expected (writes reach it a moment later). */
async function attendreSql(page: Page, requete: string, attendu: unknown): Promise<void> {
  await expect.poll(() => sql(page, requete), { timeout: 10_000 }).toEqual(attendu);
}

/** The page's point of a Day's column at a time of day (minutes). */
async function point(page: Page, jour: string, minutes: number): Promise<{ x: number; y: number }> {
  const b = (await page.locator(`.grille-colonne[data-jour="${jour}"]`).boundingBox())!;
  return { x: b.x + b.width / 2, y: b.y + (minutes / 60) * PX_HEURE };
}

async function glisser(page: Page, de: { x: number; y: number }, a: { x: number; y: number }): Promise<void> {
  await page.mouse.move(de.x, de.y);
  await page.mouse.down();
  await page.mouse.move(de.x, de.y + 4, { steps: 2 });
  await page.mouse.move(a.x, a.y, { steps: 6 });
  await page.mouse.up();
}

async function horaires(page: Page): Promise<string[]> {
  const editeur = page.getByRole("dialog", { name: /Nouvel événement|New event|Modifier|Edit/ });
  await editeur.waitFor();
  return editeur.locator('input[type="time"]').evaluateAll((l) => l.map((i) => (i as HTMLInputElement).value));
}

const ev = (id: string, debut: string, fin: string, o: Record<string, unknown> = {}) => ({
  id,
  title: id,
  starts_at: new Date(debut).toISOString(),
  ends_at: new Date(fin).toISOString(),
  all_day: false,
  is_exam: false,
  color: "#039be5",
  updated_at: "2026-03-01T00:00:00.000Z",
  ...o,
});
const LE_1ER_MARS = "2026-03-01T00:00:00.000Z";
/** Tracked courses whose first pass was done on the given Day: the J plan rebuild gives each its J1 the next day, its J3 two days later. */
const suivis = (cours: [id: string, nom: string, j0: string | null][]): Lignes => ({
  j_suivis: cours.map(([id, label]) => ({ id, cible_kind: "item", label, sequence: null, updated_at: LE_1ER_MARS })),
  j_passages: cours.flatMap(([id, , j0]) => (j0 ? [{ id: `p-${id}`, suivi_id: id, rank: 1, done_on: j0, updated_at: LE_1ER_MARS }] : [])),
});

describe("week grid", () => {
  it("proposes 10:00–11:00 for a click at 10:07 and 10:00–11:45 for a drag to 11:40", LONG, async () => {
    const page = await planning();
    await capturer(page, "planning-semaine");
    const clic = await point(page, "2026-03-25", 607);
    await page.mouse.click(clic.x, clic.y);
    expect(await horaires(page)).toEqual(["10:00", "11:00"]);
    await capturer(page, "planning-editeur");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await glisser(page, await point(page, "2026-03-25", 601), await point(page, "2026-03-25", 700));
    expect(await horaires(page)).toEqual(["10:00", "11:45"]);
  });

  it("moves and resizes events, up to 24:00 on the day the clock goes forward, and lays out overlaps", LONG, async () => {
    const page = await planning({
      calendar_events: [
        ev("a", "2026-03-24T10:00+01:00", "2026-03-24T11:00+01:00"),
        ev("b", "2026-03-24T10:00+01:00", "2026-03-24T11:00+01:00"),
        ev("c", "2026-03-24T10:30+01:00", "2026-03-24T12:00+01:00"),
        ev("d", "2026-03-24T12:00+01:00", "2026-03-24T13:00+01:00"),
        ev("dimanche", "2026-03-29T10:00+02:00", "2026-03-29T11:00+02:00"),
        ev("soir", "2026-03-29T23:00+02:00", "2026-03-29T23:30+02:00"),
        ev("lundi-suivant", "2026-03-30T00:30+02:00", "2026-03-30T01:00+02:00"),
      ],
    });
    const bloc = (id: string) => page.locator(`.grille-evenement[data-id="${id}"]`);
    await bloc("a").waitFor();
    // On the Sunday the clock changes, 10:00 is on the 10:00 line.
    expect(await bloc("dimanche").evaluate((e) => (e as HTMLElement).style.top)).toBe(`${10 * PX_HEURE}px`);
    expect(await bloc("lundi-suivant").count()).toBe(0);
    const largeurs = await Promise.all(["a", "b", "c", "d"].map(async (id) => (await bloc(id).boundingBox())!));
    const colonne = (await page.locator('.grille-colonne[data-jour="2026-03-24"]').boundingBox())!;
    expect(largeurs.slice(0, 3).map((b) => Math.round((b.width + 4) / (colonne.width / 3)))).toEqual([1, 1, 1]);
    expect(new Set(largeurs.slice(0, 3).map((b) => Math.round(b.x))).size).toBe(3);
    expect(Math.abs(largeurs[3].width - (colonne.width - 4))).toBeLessThan(1.5);
    await capturer(page, "planning-chevauchement");

    // Bottom edge from 23:30 far down: stops at 24:00, the next local midnight.
    const soir = (await bloc("soir").boundingBox())!;
    await glisser(page, { x: soir.x + soir.width / 2, y: soir.y + soir.height - 2 }, { x: soir.x + soir.width / 2, y: soir.y + 300 });
    await attendreSql(page, "SELECT ends_at FROM calendar_events WHERE id = 'soir'", [{ ends_at: "2026-03-29T22:00:00.000Z" }]);

    // The body dragged one hour down and one day right.
    const a = (await bloc("a").boundingBox())!;
    await glisser(page, { x: a.x + a.width / 2, y: a.y + 10 }, { x: a.x + a.width / 2 + colonne.width, y: a.y + 10 + PX_HEURE });
    await attendreSql(page, "SELECT starts_at, ends_at FROM calendar_events WHERE id = 'a'", [
      { starts_at: "2026-03-25T10:00:00.000Z", ends_at: "2026-03-25T11:00:00.000Z" },
    ]);
  });

  it("places a J chip dragged from the all-day row at 14:00 and pins it", LONG, async () => {
    const page = await planning(suivis([["c", "Cardio", "2026-03-24"]]));
    const puce = page.locator('.grille-puce[data-id="j:c:2"]');
    await puce.waitFor();
    const b = (await puce.boundingBox())!;
    await glisser(page, { x: b.x + b.width - 10, y: b.y + b.height / 2 }, await point(page, "2026-03-26", 842));
    await attendreSql(page, "SELECT day, start_min, pinned FROM study_plan_items WHERE id = 'j:c:2'", [{ day: "2026-03-26", start_min: 840, pinned: 1 }]);
  });

  it("keeps 10:00 on its line in the week of the autumn change, and shows 23:15 on its Sunday", LONG, async () => {
    const page = await planning(
      { calendar_events: [ev("dix", "2026-10-25T10:00+01:00", "2026-10-25T11:00+01:00"), ev("tard", "2026-10-25T23:15+01:00", "2026-10-25T23:45+01:00")] },
      { maintenant: new Date("2026-10-21T08:00:00.000Z") },
    );
    const dix = page.locator('.grille-evenement[data-id="dix"]');
    await dix.waitFor();
    expect(await dix.evaluate((e) => (e as HTMLElement).style.top)).toBe(`${10 * PX_HEURE}px`);
    expect(await page.locator('.grille-colonne[data-jour="2026-10-25"] .grille-evenement[data-id="tard"]').count()).toBe(1);
  });
});

describe("touch", () => {
  async function toucher(cdp: CDPSession, type: "touchStart" | "touchMove" | "touchEnd", x: number, y: number) {
    await cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
  }

  it("creates one hour from a tap, and nothing from a slide of 10 px", LONG, async () => {
    const page = await planning({}, { toucher: true });
    const p = await point(page, "2026-03-25", 607);
    await page.touchscreen.tap(p.x, p.y);
    expect(await horaires(page)).toEqual(["10:00", "11:00"]);
    await page.getByRole("dialog").getByRole("button", { name: "Fermer" }).tap();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    const cdp = await page.context().newCDPSession(page);
    await toucher(cdp, "touchStart", p.x, p.y);
    await toucher(cdp, "touchMove", p.x, p.y + 10);
    await toucher(cdp, "touchEnd", p.x, p.y + 10);
    await page.waitForTimeout(450);
    expect(await page.getByRole("dialog").count()).toBe(0);
  });
});

describe("month and year views, keys", () => {
  it("shows four items then “2 autres”, moves a plan item to another day, and switches views by key", LONG, async () => {
    const six = Array.from({ length: 6 }, (_, i) => ev(`m${i}`, `2026-03-12T0${i + 1}:00+01:00`, `2026-03-12T0${i + 1}:30+01:00`));
    const page = await planning({ calendar_events: six, ...suivis([["r", "Rein", "2026-03-24"]]) });
    await page.keyboard.press("m");
    const cellule = page.locator('.vue-mois-cellule[data-cellule="2026-03-12"]');
    await cellule.getByText("2 autres").waitFor();
    await capturer(page, "planning-mois");
    const puce = page.locator('.vue-mois-puce[data-id="j:r:3"]');
    const de = (await puce.boundingBox())!;
    const vers = (await page.locator('.vue-mois-cellule[data-cellule="2026-03-26"]').boundingBox())!;
    await glisser(page, { x: de.x + 10, y: de.y + de.height / 2 }, { x: vers.x + vers.width / 2, y: vers.y + vers.height - 8 });
    await attendreSql(page, "SELECT day, pinned FROM study_plan_items WHERE id = 'j:r:3'", [{ day: "2026-03-26", pinned: 1 }]);

    await page.keyboard.press("a");
    await page.locator(".vue-annee").waitFor();
    await capturer(page, "planning-annee");
    await page.keyboard.press("s");
    await page.locator(".grille").waitFor();
    // Typed in a text field, the keys do nothing.
    await page.keyboard.press("n");
    await page.getByRole("button", { name: "Nouvel événement" }).click();
    await page.getByPlaceholder("Titre (ex. CM Anatomie)").pressSequentially("ma");
    await page.keyboard.press("Escape");
    expect(await page.locator(".grille").count()).toBe(1);
  });

  it("takes the English keys and shows the drop-down at 860 px", LONG, async () => {
    const page = await planning({}, { langue: "en", largeur: 1000 });
    await page.keyboard.press("d");
    await expect.poll(() => page.locator(".grille").getAttribute("data-jours")).toBe("1");
    await page.keyboard.press("w");
    await expect.poll(() => page.locator(".grille").getAttribute("data-jours")).toBe("7");
    await page.keyboard.press("Control+m");
    expect(await page.locator(".vue-mois").count()).toBe(0);
    await page.setViewportSize({ width: 860, height: 700 });
    const liste = page.getByRole("combobox", { name: "View" });
    await liste.waitFor();
    await liste.selectOption("year");
    await page.locator(".vue-annee").waitFor();
    await capturer(page, "planning-etroit-en");
  });
});

describe("event editor and type panel", () => {
  const ARBRE = {
    academic_years: [{ id: "y", label: "DFGSM2", position: 0, updated_at: "2026-03-01T00:00:00.000Z" }],
    semesters: [{ id: "s", year_id: "y", label: "S1", position: 0, updated_at: "2026-03-01T00:00:00.000Z" }],
    subjects: [{ id: "bio", semester_id: "s", name: "Biochimie", position: 0, updated_at: "2026-03-01T00:00:00.000Z" }],
  };

  it("links an exam to the cards, repeats weekly across the clock change, and deletes after the confirmation", LONG, async () => {
    const page = await planning(ARBRE, { maintenant: new Date("2026-03-16T08:00:00.000Z") });
    await page.getByRole("button", { name: "Nouvel événement" }).click();
    const editeur = page.getByRole("dialog", { name: "Nouvel événement" });
    await editeur.getByPlaceholder("Titre (ex. CM Anatomie)").fill("Partiel de biochimie");
    await editeur.getByRole("combobox").first().selectOption("bio");
    await editeur.getByRole("checkbox", { name: "Réviser mes cartes avant l'épreuve" }).waitFor();
    await capturer(page, "planning-editeur-examen");
    await editeur.getByRole("button", { name: "Enregistrer" }).click();
    await editeur.waitFor({ state: "detached" });
    const [examen] = await sql<{ id: string; is_exam: number; subject_id: string }>(page, "SELECT id, is_exam, subject_id FROM calendar_events");
    expect(examen).toMatchObject({ is_exam: 1, subject_id: "bio" });
    await attendreSql(page, "SELECT cible_kind, cible_id, due_on FROM deck_deadlines", [{ cible_kind: "examen", cible_id: examen.id, due_on: "2026-03-16" }]);

    await page.getByRole("button", { name: "Nouvel événement" }).click();
    await editeur.getByPlaceholder("Titre (ex. CM Anatomie)").fill("TD hebdo");
    await editeur.locator('input[type="time"]').first().fill("09:00");
    await editeur.locator('input[type="time"]').nth(1).fill("10:00");
    await editeur.getByRole("combobox", { name: "Répétition" }).selectOption("weekly");
    const enregistrer = editeur.getByRole("button", { name: "Enregistrer" });
    expect(await enregistrer.isDisabled()).toBe(true);
    await editeur.locator('input[type="date"]').nth(1).fill("2026-03-15");
    expect(await enregistrer.isDisabled()).toBe(true);
    await editeur.locator('input[type="date"]').nth(1).fill("2026-04-06");
    await enregistrer.click();
    await editeur.waitFor({ state: "detached" });
    await attendreSql(page, "SELECT starts_at FROM calendar_events WHERE title = 'TD hebdo' ORDER BY starts_at", [
      { starts_at: "2026-03-16T08:00:00.000Z" },
      { starts_at: "2026-03-23T08:00:00.000Z" },
      { starts_at: "2026-03-30T07:00:00.000Z" },
      { starts_at: "2026-04-06T07:00:00.000Z" },
    ]);

    await page.locator(".grille-evenement", { hasText: "TD hebdo" }).click();
    await page.getByRole("dialog", { name: "Modifier" }).getByRole("button", { name: "Supprimer" }).click();
    await page.locator(".prompt-box").getByRole("button", { name: "Supprimer" }).click();
    await attendreSql(page, "SELECT COUNT(*) AS n FROM calendar_events WHERE title = 'TD hebdo' AND deleted_at IS NULL", [{ n: 3 }]);
  });

  it("hides every type, renames and deletes one, its events keeping their colour", LONG, async () => {
    const page = await planning({
      event_types: [{ id: "cm", name: "CM", color: "#0b8043", position: 0, updated_at: "2026-03-01T00:00:00.000Z" }],
      calendar_events: [ev("cours", "2026-03-25T14:00+01:00", "2026-03-25T15:00+01:00", { type_id: "cm", color: "#0b8043" })],
    });
    await page.getByRole("button", { name: "Types d'événements" }).click();
    const panneau = page.locator(".panneau-types");
    await panneau.getByRole("button", { name: "Tout masquer" }).click();
    await expect.poll(() => page.locator(".grille-evenement").count()).toBe(0);
    await panneau.getByRole("button", { name: "Tout afficher" }).click();
    await page.locator(".grille-evenement").waitFor();
    await capturer(page, "planning-types");
    await panneau.getByRole("button", { name: "Renommer CM" }).click();
    await page.locator(".prompt-box input").fill("Cours magistral");
    await page.locator(".prompt-box").getByRole("button", { name: "Renommer" }).click();
    await panneau.getByText("Cours magistral").waitFor();
    await panneau.getByRole("button", { name: "Supprimer Cours magistral" }).click();
    await page.locator(".prompt-box").getByRole("button", { name: "Supprimer" }).click();
    await expect.poll(() => panneau.locator(".type-ligne").count()).toBe(2);
    await panneau.getByRole("button", { name: "Tout masquer" }).click();
    // Its type gone, the event stays visible in its stored colour.
    expect(await page.locator(".grille-evenement").evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(11, 128, 67)");
  });

  it("imports a calendar file and shows its report", LONG, async () => {
    const page = await planning();
    const ics = [
      "BEGIN:VCALENDAR",
      "BEGIN:VEVENT",
      "UID:1",
      "DTSTART;TZID=Europe/Paris:20260326T140000",
      "DTEND;TZID=Europe/Paris:20260326T160000",
      "SUMMARY:Partiel d'anatomie",
      "END:VEVENT",
      "BEGIN:VEVENT",
      "UID:2",
      "DTSTART;TZID=Europe/Paris:20260327T080000",
      "DTEND;TZID=Europe/Paris:20260327T100000",
      "SUMMARY:Cours de physiologie",
      "END:VEVENT",
      "END:VCALENDAR",
      "",
    ].join("\r\n");
    await page.locator("input[data-import-ics]").setInputFiles({ name: "edt.ics", mimeType: "text/calendar", buffer: Buffer.from(ics) });
    const rapport = page.getByRole("alertdialog");
    await rapport.waitFor();
    expect(await rapport.locator("p").textContent()).toBe("2 événements importés.\n1 marqué comme épreuve.");
    await rapport.getByRole("button", { name: "OK" }).click();
    await page.locator(".grille-evenement", { hasText: "Partiel d'anatomie" }).waitFor();
  });
});

describe("J page", () => {
  it("moves a card from Monday to Wednesday keeping its start, shows the dense form, and searches and folds the rail", LONG, async () => {
    const cours: [string, string, string | null][] = [["s0", "Cardiologie", "2026-03-22"]];
    for (let i = 1; i <= 6; i++) cours.push([`s${i}`, `Cours ${i}`, "2026-03-23"]);
    for (let i = 7; i <= 12; i++) cours.push([`s${i}`, `Pas commencé ${i}`, null]);
    const lignes = suivis(cours);
    // The J1 of Cardiologie already holds a time on its Monday.
    lignes.study_plan_items = [
      { id: "j:s0:2", day: "2026-03-23", start_min: 600, title: "J1 · Cardiologie", kind: "j", status: "todo", j_ref: "s0:2", pinned: false, updated_at: LE_1ER_MARS },
    ];
    const page = await planning(lignes, { stocke: { "verolune.planning.page": "j" }, maintenant: new Date("2026-03-23T08:00:00.000Z") });
    const lundi = page.locator('.carte-j[data-id="j:s0:2"]');
    await lundi.waitFor();
    await expect.poll(() => page.locator('[data-colonne-j="2026-03-24"] .carte-j.dense').count()).toBe(6);
    await capturer(page, "planning-j");
    const b = (await lundi.boundingBox())!;
    const mercredi = (await page.locator('[data-colonne-j="2026-03-25"]').boundingBox())!;
    await glisser(page, { x: b.x + 20, y: b.y + 10 }, { x: mercredi.x + mercredi.width / 2, y: mercredi.y + 100 });
    await attendreSql(page, "SELECT day, start_min, pinned FROM study_plan_items WHERE id = 'j:s0:2'", [{ day: "2026-03-25", start_min: 600, pinned: 1 }]);

    const rail = page.locator(".rail-j");
    await rail.getByRole("textbox", { name: "Chercher un cours suivi" }).fill("cardio");
    await expect.poll(() => rail.locator(".rail-j-cours").count()).toBe(1);
    await rail.getByRole("button", { name: "Effacer" }).click();
    await rail.locator(".rail-j-tete").first().click();
    await expect.poll(() => page.evaluate(() => localStorage.getItem("verolune.planning.j-replies"))).toBe('["__items__"]');
    expect(await rail.locator(".rail-j-cours").count()).toBe(0);
  });
});
