// The deck screens against the real host: the Decks page (tiles, menus,
// sections and drags), the card browser on a deck of 130 notes, the note
// editor and the occlusion editor in the quick-add panel, the difficult
// cards and a deck's deadline. Rows are seeded before the page opens.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { capturer, lacherLeGlisser } from "./navigateur";
import { carteSemee, deckSeme, imagePng, lignesEnBase, noteSemee, ouvrirCoffreSeme, type Lignes } from "./semer";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;
let compteur = 0;
const LONG = 90_000;

// Tuesday 3 March 2026, 10:00 in Paris.
const MAINTENANT = new Date("2026-03-03T09:00:00.000Z");
const T = "2026-03-01T08:00:00.000Z";

const arbre: Lignes = {
  academic_years: [{ id: "y1", label: "DFGSM2", position: 0, created_at: T, updated_at: T }],
  semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
  subjects: [
    { id: "m1", semester_id: "s1", name: "Anatomie", position: 0, updated_at: T },
    { id: "m2", semester_id: "s1", name: "Cardiologie", position: 1, updated_at: T },
  ],
};

let dossierCourant = "";
async function coffre(lignes: Lignes, o: { sombre?: boolean } = {}): Promise<Page> {
  dossierCourant = join(essai.harnais.home, `Coffre paquets ${++compteur}`);
  const f = await ouvrirCoffreSeme(essai.navigateur, essai.harnais, {
    dossier: dossierCourant,
    lignes: { ...arbre, ...lignes },
    horloge: MAINTENANT,
  });
  fenetres.push(f);
  f.page.setDefaultTimeout(15_000);
  if (o.sombre) await f.page.emulateMedia({ colorScheme: "dark" });
  return f.page;
}

/** Polls the database until the check passes (writes are queued). */
async function enBase(page: Page, sql: string, attendu: unknown): Promise<void> {
  let dernier: unknown;
  for (let i = 0; i < 60; i++) {
    dernier = await lignesEnBase(page, sql);
    if (JSON.stringify(dernier) === JSON.stringify(attendu)) return;
    await page.waitForTimeout(100);
  }
  expect(dernier).toEqual(attendu);
}

const tuile = (page: Page, nom: string) => page.locator(".deck-tuile", { has: page.getByRole("button", { name: nom, exact: true }) });
async function menuDe(page: Page, nom: string): Promise<Locator> {
  await page.getByRole("button", { name: `Actions sur « ${nom} »` }).click();
  return page.getByRole("menu", { name: `Actions sur « ${nom} »` });
}

/** A drag by the tile's grip, past the 6-pixel threshold, onto a target. */
async function glisser(page: Page, nom: string, cible: Locator) {
  const poignee = tuile(page, nom).getByRole("button", { name: "Glisser pour réordonner" });
  const a = (await poignee.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + 20, a.y + 20, { steps: 4 });
  await cible.waitFor();
  const b = (await cible.boundingBox())!;
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.mouse.move(b.x + b.width / 2 + 2, b.y + b.height / 2 + 2, { steps: 2 });
  await lacherLeGlisser(page);
}

describe("the Decks page", () => {
  it("creates, renames, filters, groups, drags, badges, deletes and exports decks", { timeout: LONG }, async () => {
    const page = await coffre({
      decks: [
        deckSeme("d1", "Anatomie — Foie", { subject_id: "m1", position: 0 }),
        deckSeme("d2", "Anatomie — Rein", { subject_id: "m1", position: 1 }),
        deckSeme("d3", "Cardio", { subject_id: "m2", position: 2 }),
      ],
      notes: [noteSemee("n1", "d1", "basic", { front: "Foie", back: "Glande" })],
      cards: [carteSemee("c1", "n1")],
      deck_deadlines: [{ id: "e1", deck_id: "d2", due_on: "2026-03-20", cible_kind: "deck", cible_id: "d2", created_at: T }],
    });
    await page.goto(new URL("/flashcards", page.url()).href);
    await page.getByRole("heading", { name: "Flashcards" }).waitFor();
    await page.getByText("3 decks · 1 carte").waitFor();
    // The deadline's tag, and its hint in the menu.
    await tuile(page, "Anatomie — Rein").getByText("pour le 20/03").waitFor();
    expect(await tuile(page, "Anatomie — Rein").locator(".deck-butoir").getAttribute("title")).toBe("Ce paquet est à savoir pour le 2026-03-20");
    const menuRein = await menuDe(page, "Anatomie — Rein");
    await menuRein.getByRole("menuitem", { name: "Date butoir posée" }).waitFor();
    await page.keyboard.press("Escape");
    await capturer(page, "paquets-decks");

    // Two subjects: the grouping switch is offered; with every deck in one, it is not.
    await page.getByRole("button", { name: "Par matière" }).waitFor();
    await (await menuDe(page, "Cardio")).getByRole("menuitem", { name: /^Changer de matière/ }).click();
    await page.getByRole("menuitemradio", { name: "Anatomie" }).click();
    await enBase(page, "SELECT subject_id FROM decks WHERE id = 'd3'", [{ subject_id: "m1" }]);
    await page.getByRole("button", { name: "Par matière" }).waitFor({ state: "detached" });
    await page.locator(".rng-section-head", { hasText: "Anatomie" }).waitFor();

    // Onto the empty "Sans matière", which shows only during the drag.
    await glisser(page, "Cardio", page.getByText("Déposer ici pour ranger dans « Sans matière »"));
    await enBase(page, "SELECT subject_id FROM decks WHERE id = 'd3'", [{ subject_id: null }]);
    await page.getByRole("button", { name: "Par matière" }).waitFor();
    // Within a section: Rein takes Foie's place; the other section keeps its order.
    await glisser(page, "Anatomie — Rein", tuile(page, "Anatomie — Foie"));
    await enBase(page, "SELECT id FROM decks ORDER BY position", [{ id: "d2" }, { id: "d1" }, { id: "d3" }]);

    // Create, rename, filter.
    await page.getByRole("button", { name: "Autres actions" }).click();
    await page.getByRole("menuitem", { name: "Nouveau deck" }).click();
    await page.getByPlaceholder("Nom du deck (ex. Anatomie — Foie)").fill("  Pneumo  ");
    await page.getByRole("button", { name: "Créer", exact: true }).click();
    await tuile(page, "Pneumo").waitFor();
    await (await menuDe(page, "Pneumo")).getByRole("menuitem", { name: "Renommer" }).click();
    const champ = page.locator(".deck-tuile").getByRole("textbox", { name: "Renommer" });
    await champ.fill("Pneumologie");
    await champ.press("Enter");
    await enBase(page, "SELECT name FROM decks WHERE name LIKE 'Pneumo%'", [{ name: "Pneumologie" }]);
    await page.getByPlaceholder("Filtrer par nom").fill("anatomie");
    await expect.poll(() => page.locator(".deck-tuile").count()).toBe(2);
    await page.getByPlaceholder("Filtrer par nom").fill("zzz");
    await page.getByText("Aucun deck ne contient « zzz ».").waitFor();
    await page.getByPlaceholder("Filtrer par nom").press("Escape");
    await expect.poll(() => page.locator(".deck-tuile").count()).toBe(4);

    // A badge.
    await (await menuDe(page, "Cardio")).getByRole("menuitem", { name: /^Badge du paquet/ }).click();
    await page.getByPlaceholder("cardio, neuro, pneumo…").fill("valves");
    await page.getByRole("button", { name: "Poser" }).click();
    await tuile(page, "Cardio").getByTitle("Partie : valves").waitFor();
    await enBase(page, "SELECT badge, badge_couleur FROM decks WHERE id = 'd3'", [{ badge: "valves", badge_couleur: "#3f51b5" }]);

    // The share and the Anki export, with their reports.
    await (await menuDe(page, "Anatomie — Foie")).getByRole("menuitem", { name: /^Partager le deck/ }).click();
    const dialogue = page.getByRole("dialog");
    await dialogue.getByText("prêt", { exact: false }).first().waitFor();
    await capturer(page, "paquets-partage");
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });
    await (await menuDe(page, "Anatomie — Foie")).getByRole("menuitem", { name: /^Exporter pour Anki/ }).click();
    await dialogue.getByRole("heading", { name: "Export pour Anki" }).waitFor();
    await dialogue.getByText("1 note → 1 carte, échéances comprises").waitFor();
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });

    // Deleting a deck of one card: the singular message.
    await (await menuDe(page, "Anatomie — Foie")).getByRole("menuitem", { name: "Supprimer le deck" }).click();
    await page.getByText("Ce deck et ses 1 carte seront supprimés définitivement. Action irréversible.").waitFor();
    await page.getByRole("button", { name: "Supprimer définitivement" }).click();
    await tuile(page, "Anatomie — Foie").waitFor({ state: "detached" });
    await enBase(page, "SELECT count(*) AS n FROM decks WHERE id = 'd1' AND deleted_at IS NULL", [{ n: 0 }]);
    await capturer(page, "paquets-decks-apres");

    // A tile's review link is followed by the page's router, the page not loaded again.
    await page.evaluate(() => ((window as unknown as { __memePage: boolean }).__memePage = true));
    await tuile(page, "Cardio").getByRole("link", { name: "Revoir" }).click();
    await page.waitForURL(/\/flashcards\/d3\/review$/);
    expect(await page.evaluate(() => (window as unknown as { __memePage?: boolean }).__memePage)).toBe(true);
  });

  it("draws a long grid by the rows near the view, and reorders within it", { timeout: LONG }, async () => {
    const nom = (i: number) => `Paquet ${String(i).padStart(3, "0")}`;
    const page = await coffre({ decks: Array.from({ length: 120 }, (_, i) => deckSeme(`p${i + 1}`, nom(i + 1), { position: i })) });
    await page.goto(new URL("/flashcards", page.url()).href);
    await tuile(page, nom(1)).waitFor();
    const dessinees = await page.locator(".deck-tuile").count();
    expect(dessinees).toBeGreaterThan(8);
    expect(dessinees).toBeLessThan(120);
    // A row holds as many tiles as fit, and the next row starts below it.
    const [a, b, c] = await Promise.all([1, 2, 5].map((i) => tuile(page, nom(i)).boundingBox()));
    expect(b!.y).toBe(a!.y);
    expect(b!.x).toBeGreaterThan(a!.x + a!.width);
    expect(c!.y).toBeGreaterThanOrEqual(a!.y + a!.height);

    await page.mouse.move(a!.x + a!.width / 2, a!.y + a!.height / 2);
    await expect
      .poll(async () => {
        await page.mouse.wheel(0, 2500);
        return tuile(page, nom(120)).count();
      })
      .toBe(1);
    await expect.poll(() => tuile(page, nom(1)).count()).toBe(0);
    await capturer(page, "paquets-decks-longue-grille");
    await glisser(page, nom(119), tuile(page, nom(117)));
    await enBase(page, "SELECT id FROM decks WHERE position >= 115 ORDER BY position", [{ id: "p116" }, { id: "p119" }, { id: "p117" }, { id: "p118" }, { id: "p120" }]);
  });
});

/** 130 basic notes of one card, written a second apart ("Note 001" is the oldest), and an empty second deck. */
function deckDe130(): Lignes {
  const notes = [];
  const cards = [];
  for (let i = 1; i <= 130; i++) {
    const n = String(i).padStart(3, "0");
    const le = new Date(Date.parse(T) + i * 1000).toISOString();
    notes.push(noteSemee(`n${n}`, "d1", "basic", { front: `Note ${n}`, back: `Réponse ${n}` }, { created_at: le }));
    cards.push(carteSemee(`c${n}`, `n${n}`));
  }
  return { decks: [deckSeme("d1", "Cardio", { subject_id: "m2" }), deckSeme("d2", "Pneumo", { position: 1 })], notes, cards };
}

async function ouvrirNavigateur(page: Page): Promise<Locator> {
  await page.goto(new URL("/flashcards", page.url()).href);
  await page.getByRole("button", { name: "Cardio", exact: true }).click();
  const nav = page.getByRole("dialog", { name: "Cardio" });
  await nav.waitFor();
  return nav;
}

const ligne = (nav: Locator, texte: string) => nav.locator(".nv-ligne", { hasText: texte });

describe("the card browser", () => {
  it("loads 60 notes at a time, searches, pauses, selects a Shift range, moves, deletes and leaves editing on Escape", { timeout: LONG }, async () => {
    const page = await coffre(deckDe130());
    const nav = await ouvrirNavigateur(page);
    await nav.getByText("130 notes · 130 cartes").waitFor();
    await nav.getByRole("button", { name: "Charger plus — 60/130" }).click();
    await nav.getByRole("button", { name: "Charger plus — 120/130" }).click();
    await nav.getByRole("button", { name: /^Charger plus/ }).waitFor({ state: "detached" });
    // Only the rows in view are drawn, and those are the ones the list is scrolled to.
    expect(await nav.locator(".nv-ligne").count()).toBeLessThan(60);
    const enVue = () =>
      nav.locator(".nv-liste").evaluate((l) => {
        const cadre = l.getBoundingClientRect();
        return Array.from(l.querySelectorAll(".nv-ligne")).filter((r) => {
          const b = r.getBoundingClientRect();
          return b.bottom > cadre.top && b.top < cadre.bottom;
        }).length;
      });
    expect(await nav.locator(".nv-liste").evaluate((l) => l.scrollTop)).toBeGreaterThan(0);
    await expect.poll(enVue).toBeGreaterThan(5);
    // The newest first, selected, shown in the pane.
    await nav.locator(".nv-detail").getByText("Note 130").waitFor();
    await capturer(page, "paquets-navigateur");

    await nav.getByPlaceholder("Rechercher dans ce deck…").fill("note 12");
    await expect.poll(() => nav.locator(".nv-ligne").count()).toBe(10);
    await nav.getByText("10 notes · 130 cartes").waitFor();
    await nav.getByPlaceholder("Rechercher dans ce deck…").fill("");
    await nav.getByText("130 notes · 130 cartes").waitFor();
    // The note selected during the search stays selected.
    await nav.locator(".nv-detail").getByText("Note 129").waitFor();

    // Pause the selected note: at once in the pane, then in the base.
    await nav.getByRole("button", { name: "Mettre en pause" }).click();
    await nav.getByText("1 carte · 1 en pause").waitFor();
    await nav.getByRole("button", { name: "En pause 1" }).waitFor();
    await enBase(page, "SELECT suspended FROM cards WHERE id = 'c129'", [{ suspended: 1 }]);
    await nav.getByRole("button", { name: "Reprendre" }).click();
    await enBase(page, "SELECT suspended FROM cards WHERE id = 'c129'", [{ suspended: 0 }]);

    // Rows 2 to 5 by a Shift range; moved to the other deck.
    await ligne(nav, "Note 129").getByRole("checkbox").click();
    await ligne(nav, "Note 126").getByRole("checkbox").click({ modifiers: ["Shift"] });
    await nav.getByText("4 notes sélectionnées").waitFor();
    await nav.getByRole("button", { name: "Déplacer vers…" }).click();
    const dialogue = page.getByRole("dialog", { name: "Déplacer 4 notes" });
    await dialogue.getByText("Les cartes gardent leur avancement, leur historique et leurs pauses.").waitFor();
    await dialogue.getByRole("menuitemradio", { name: "Pneumo" }).click();
    await nav.getByText("126 notes · 126 cartes").waitFor();
    await enBase(page, "SELECT id FROM notes WHERE deck_id = 'd2' ORDER BY id", [{ id: "n126" }, { id: "n127" }, { id: "n128" }, { id: "n129" }]);

    // The moved note was selected: the first remaining row is. Deleting it selects the next.
    await nav.locator(".nv-detail").getByText("Note 130").waitFor();
    await nav.locator(".nv-detail").getByRole("button", { name: "Supprimer" }).click();
    await page.getByText("Cette carte sera supprimée définitivement.").waitFor();
    await page.locator(".prompt-overlay").getByRole("button", { name: "Supprimer" }).click();
    await nav.getByText("125 notes · 125 cartes").waitFor();
    await nav.locator(".nv-detail").getByText("Note 125").waitFor();
    await enBase(page, "SELECT count(*) AS n FROM notes WHERE id = 'n130' AND deleted_at IS NULL", [{ n: 0 }]);

    // Escape leaves editing first, then closes.
    await nav.getByRole("button", { name: "Modifier" }).click();
    await nav.getByText("Modification").waitFor();
    await page.keyboard.press("Escape");
    await nav.getByText("Modification").waitFor({ state: "detached" });
    await nav.getByRole("button", { name: "Mettre en pause" }).waitFor();
    await page.keyboard.press("Escape");
    await nav.waitFor({ state: "detached" });
  });

  it("writes notes in the quick-add panel: gaps by the keyboard, refusals, the duplicate warning and a pasted picture", { timeout: LONG }, async () => {
    const page = await coffre(deckDe130(), { sombre: true });
    const nav = await ouvrirNavigateur(page);
    await nav.getByRole("button", { name: "Nouvelle carte" }).click();
    const texte = nav.getByRole("textbox", { name: "Texte", exact: true });
    await texte.click();
    await page.keyboard.type("Le nerf ");
    await page.keyboard.press("Control+Shift+C");
    await page.keyboard.type("vague");
    await page.keyboard.press("Tab");
    await page.keyboard.type(" innerve le ");
    // A double press: the second press renumbers the gap the first made (well after the first gap's press).
    await page.waitForTimeout(600);
    await page.keyboard.press("Control+Shift+C");
    await page.keyboard.press("Control+Shift+C");
    await page.keyboard.type("cœur");
    await expect.poll(() => texte.innerText()).toBe("Le nerf {{c1::vague}} innerve le {{c2::cœur}}");
    await nav.getByRole("button", { name: "c2" }).waitFor();
    await capturer(page, "paquets-editeur");
    await page.keyboard.press("Control+Enter");
    await nav.getByText("Carte ajoutée ✓").waitFor();
    await enBase(page, "SELECT type, json_extract(fields, '$.text') AS t FROM notes WHERE type = 'cloze'", [
      { type: "cloze", t: "Le nerf {{c1::vague}} innerve le {{c2::cœur}}" },
    ]);
    await nav.getByText("131 notes", { exact: false }).waitFor();
    await nav.getByRole("button", { name: "c1" }).waitFor();

    // Refusals.
    await page.keyboard.press("Control+Enter");
    await nav.getByText("⚠ Écris le texte à trouer avant d'ajouter la carte.").waitFor();
    await nav.locator(".nv-types").getByRole("button", { name: "Basique" }).click();
    const recto = nav.getByRole("textbox", { name: "Recto" });
    await recto.click();
    await page.keyboard.type("   ");
    await page.keyboard.press("Control+Enter");
    await nav.getByText("⚠ Écris le recto avant d'ajouter la carte.").waitFor();

    // The duplicate warning: case and spaces aside, another note's front.
    await recto.fill("NOTE   007");
    await nav.getByText("⚠ Une carte avec ce recto existe déjà.").waitFor();
    await recto.fill("Note 007 bis");
    await nav.getByText("⚠ Une carte avec ce recto existe déjà.").waitFor({ state: "detached" });

    // A pasted picture goes into the vault and the field keeps its key.
    await recto.click();
    await page.evaluate(async (octets) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(octets)], "schema.png", { type: "image/png" }));
      document.activeElement!.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
    }, [...imagePng(40, 30, [200, 60, 60])]);
    const img = recto.locator("img[data-mkey]");
    await img.waitFor();
    const cle = (await img.getAttribute("data-mkey"))!;
    expect(cle).toMatch(/^img:/);
    expect(existsSync(join(dossierCourant, "_Images", cle.slice(4)))).toBe(true);
    await nav.getByRole("button", { name: "Ajouter", exact: true }).click();
    await nav.getByText("Carte ajoutée ✓").waitFor();
    const [ecrite] = await lignesEnBase(page, "SELECT json_extract(fields, '$.front') AS f FROM notes WHERE type = 'basic' AND json_extract(fields, '$.front') LIKE '%data-mkey%'");
    expect(String(ecrite.f)).toContain(`data-mkey="${cle}"`);
  });
});

/** Pastes a picture into the element that has the focus (or the given one). */
async function collerImage(page: Page, cible: Locator | null, couleur: [number, number, number]) {
  const octets = [...imagePng(400, 300, couleur)];
  if (cible) await cible.evaluate((el) => (el as HTMLElement).focus());
  await page.evaluate(async (o) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(o)], "photo.png", { type: "image/png" }));
    (document.activeElement ?? document.body).dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
  }, octets);
}

async function tracer(page: Page, cadre: Locator, de: [number, number], a: [number, number]) {
  const b = (await cadre.boundingBox())!;
  await page.mouse.move(b.x + de[0] * b.width, b.y + de[1] * b.height);
  await page.mouse.down();
  await page.mouse.move(b.x + a[0] * b.width, b.y + a[1] * b.height, { steps: 5 });
  await page.mouse.up();
}

describe("the occlusion editor in the quick-add panel", () => {
  it("draws masks kept to the picture, counts cards by mode and group, asks before replacing the picture, and adds", { timeout: LONG }, async () => {
    const page = await coffre(deckDe130());
    const nav = await ouvrirNavigateur(page);
    await nav.getByRole("button", { name: "Nouvelle carte" }).click();
    await nav.locator(".nv-types").getByRole("button", { name: "Occlusion" }).click();
    await collerImage(page, nav.locator(".nv-ajout .occ-ed-vide"), [120, 160, 220]);
    const cadre = nav.locator(".occ-ed-cadre");
    await cadre.locator("img").waitFor();
    await expect.poll(async () => (await cadre.boundingBox())?.width ?? 0).toBeGreaterThan(100);

    await tracer(page, cadre, [0.1, 0.1], [0.3, 0.3]);
    await tracer(page, cadre, [0.4, 0.1], [0.6, 0.3]);
    // Past the right and bottom edges: kept to the picture.
    await tracer(page, cadre, [0.8, 0.8], [1.3, 1.4]);
    await nav.getByRole("button", { name: "Ajouter 3 cartes" }).waitFor();
    // A click without movement adds nothing.
    await tracer(page, cadre, [0.5, 0.6], [0.5, 0.6]);
    await nav.getByText("3 masques · 3 cartes").waitFor();

    await nav.getByRole("button", { name: "Groupement" }).click();
    await nav.getByText("3 masques · 3 cartes").waitFor();
    await nav.getByLabel("Numéro du groupe à tracer").fill("2");
    await tracer(page, cadre, [0.1, 0.5], [0.2, 0.6]);
    await tracer(page, cadre, [0.3, 0.5], [0.4, 0.6]);
    await nav.getByText("5 masques · 4 cartes").waitFor();
    await capturer(page, "paquets-occlusion");

    // Another picture pasted outside a field: asked first; declining keeps the masks.
    await collerImage(page, nav.locator(".occ-ed"), [200, 120, 80]);
    await page.getByText("Les 5 masques déjà tracés seront perdus : ils visent l'image actuelle.").waitFor();
    await page.locator(".prompt-overlay").getByRole("button", { name: "Annuler" }).click();
    await nav.getByText("5 masques · 4 cartes").waitFor();

    await nav.getByRole("button", { name: "Ajouter 4 cartes" }).click();
    await nav.getByText("4 cartes ajoutées ✓").waitFor();
    await nav.getByText("0 masque · 0 carte").waitFor();
    const [ecrite] = await lignesEnBase(page, "SELECT fields FROM notes WHERE type = 'image_occlusion'");
    const champs = JSON.parse(String(ecrite.fields)) as { mode: string; occlusions: { x: number; y: number; w: number; h: number; g?: number }[] };
    expect(champs.mode).toBe("group");
    expect(champs.occlusions).toHaveLength(5);
    for (const m of champs.occlusions) {
      expect(Math.min(m.x, m.y)).toBeGreaterThanOrEqual(0);
      expect(m.x + m.w).toBeLessThanOrEqual(1);
      expect(m.y + m.h).toBeLessThanOrEqual(1);
    }
    expect(champs.occlusions[2].x + champs.occlusions[2].w).toBeCloseTo(1);
    expect(champs.occlusions.map((m) => m.g ?? null)).toEqual([null, null, null, 2, 2]);
    await enBase(page, "SELECT count(*) AS n FROM cards c JOIN notes n ON n.id = c.note_id WHERE n.type = 'image_occlusion'", [{ n: 4 }]);
  });
});

describe("difficult cards and the deck deadline", () => {
  it("shows a leech's passages, starts it again from zero, and sets, moves and removes a deadline", { timeout: LONG }, async () => {
    const jour = (n: number) => new Date(Date.parse("2026-01-01T09:00:00.000Z") + n * 86_400_000).toISOString();
    const logs = Array.from({ length: 12 }, (_, i) => ({
      id: `r${i}`, card_id: "c1", rating: i % 3 === 0 ? 1 : 3, state_before: "review", stability: 2, difficulty: 7,
      elapsed_days: 3, scheduled_days: 3, duration_ms: 4000, reviewed_at: jour(i * 4),
    }));
    const revue = (id: string, note: string, du: string) =>
      carteSemee(id, note, 0, { state: "review", due: du, stability: 20, difficulty: 5, reps: 4, last_review: "2026-02-20T09:00:00.000Z", scheduled_days: 20 });
    const page = await coffre({
      decks: [deckSeme("d1", "Cardio", { subject_id: "m2" })],
      notes: [
        noteSemee("n1", "d1", "basic", { front: "Le nerf vague", back: "X" }),
        ...["n2", "n3", "n4"].map((id) => noteSemee(id, "d1", "basic", { front: id })),
      ],
      cards: [
        carteSemee("c1", "n1", 0, { state: "relearning", due: "2026-03-05T09:00:00.000Z", lapses: 9, reps: 12, is_leech: true, stability: 2, difficulty: 7 }),
        revue("c2", "n2", "2026-03-20T09:00:00.000Z"),
        revue("c3", "n3", "2026-03-25T09:00:00.000Z"),
        revue("c4", "n4", "2026-04-02T09:00:00.000Z"),
      ],
      review_logs: logs,
    });
    await page.goto(new URL("/flashcards", page.url()).href);
    await page.getByRole("button", { name: /Cartes difficiles/ }).click();
    const panneau = page.getByRole("dialog", { name: "Cartes difficiles" });
    await panneau.getByText("Le nerf vague").waitFor();
    await panneau.getByText("Cardio · 9 oublis").waitFor();
    const perles = panneau.locator(".chn-perle");
    await expect.poll(() => perles.count()).toBe(10);
    expect(await perles.first().innerText()).toBe("…");
    expect(await perles.first().getAttribute("title")).toBe("4 passages plus anciens");
    expect(await perles.last().getAttribute("title")).toBe("Revient dans 2 j");
    await capturer(page, "paquets-difficiles");
    await panneau.getByRole("button", { name: "Repartir de zéro" }).click();
    await panneau.getByText("Aucune carte difficile. Rien à réparer aujourd'hui.").waitFor();
    await enBase(page, "SELECT state, is_leech, lapses FROM cards WHERE id = 'c1'", [{ state: "new", is_leech: 0, lapses: 0 }]);
    await page.keyboard.press("Escape");
    await panneau.waitFor({ state: "detached" });

    // A deadline today brings nothing forward; three days ahead, the review cards come before it.
    await (await menuDe(page, "Cardio")).getByRole("menuitem", { name: /^Date butoir/ }).click();
    const date = page.getByLabel("À savoir pour le…");
    await date.fill("2026-03-03");
    await page.getByRole("button", { name: "Poser la date" }).click();
    await page.getByText("Date posée : rien ne tombait après le 3 mars.").waitFor();
    await tuile(page, "Cardio").getByText("pour le 03/03").waitFor();
    await date.fill("2026-03-06");
    await page.getByRole("button", { name: "Déplacer" }).click();
    await page.getByText("3 cartes ramenées avant le 6 mars, étalées sur 3 jours.").waitFor();
    await capturer(page, "paquets-date-butoir");
    await enBase(page, "SELECT count(*) AS n FROM cards WHERE id IN ('c2','c3','c4') AND due < '2026-03-07'", [{ n: 3 }]);
    await page.getByRole("button", { name: "Retirer la date" }).click();
    await page.getByText("Date retirée. Les cartes déjà avancées restent où elles sont — le moteur reprend son rythme à partir de là.").waitFor();
    await enBase(page, "SELECT count(*) AS n FROM deck_deadlines WHERE deleted_at IS NULL", [{ n: 0 }]);
    await page.keyboard.press("Escape");
    await tuile(page, "Cardio").getByText(/^pour le/).waitFor({ state: "detached" });
  });
});
