// The document workshop against the real host, on handouts made with
// pdf-lib: highlights across pages, a band on a page without text, pencil,
// post-its, eraser, undo and redo, a margin remark and a renamed type,
// mistakes captured, archived and deleted, attachments, two panes and the
// picker, the bar, a workshop window, the annotated PDF written beside the
// document, and a finger refused in scroll mode.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { PDFDocument, rgb } from "pdf-lib";
import { capturer, DOSSIER_RESULTATS } from "./navigateur";
import { lignesEnBase, ouvrirCoffreSeme, type Lignes } from "./semer";
import { pdfLong } from "../unit/documents";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais({ erreurAdmise: (e) => e.includes("[fenetres]") });
const { fenetres } = essai;
let fichiers: Record<string, Buffer> = {};
let compteur = 0;

const T = "2026-03-01T08:00:00.000Z";
// Every file already where the course tree puts it, so that nothing moves meanwhile.
const CHEMINS: Record<string, string> = {
  "doc-cardio": "Cours/DFGSM2/S1/Cardiologie/IC/Cardio/Cardio.pdf",
  "doc-schema": "Cours/DFGSM2/S1/Cardiologie/IC/Schéma/Schéma.pdf",
  "doc-valves": "Cours/DFGSM2/S1/Cardiologie/IC/Valves/Valves.pdf",
  "doc-asthme": "Cours/DFGSM2/S1/Pneumologie/Asthme/Crise d'asthme/Crise d'asthme.pdf",
};

/** One page with a drawing and no text at all. */
async function pdfSansTexte(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const p = doc.addPage([595, 842]);
  p.drawRectangle({ x: 80, y: 500, width: 300, height: 200, color: rgb(0.2, 0.4, 0.8) });
  return doc.save();
}

beforeAll(async () => {
  const trois = Buffer.from(await pdfLong(3));
  fichiers = {
    [CHEMINS["doc-cardio"]]: trois,
    [CHEMINS["doc-schema"]]: Buffer.from(await pdfSansTexte()),
    [CHEMINS["doc-valves"]]: Buffer.from(await pdfLong(1)),
    [CHEMINS["doc-asthme"]]: Buffer.from(await pdfLong(1)),
  };
}, 120_000);

function lignes(): Lignes {
  const doc = (id: string, title: string, chapter: string, subject: string, position: number, group: string | null = null) => ({
    id,
    title,
    kind: "pdf",
    mime: "application/pdf",
    subject_id: subject,
    chapter_id: chapter,
    group_id: group,
    position,
    updated_at: T,
  });
  return {
    academic_years: [{ id: "a", label: "DFGSM2", position: 0, updated_at: T }],
    semesters: [{ id: "s", label: "S1", year_id: "a", position: 0, updated_at: T }],
    subjects: [
      { id: "cardio", name: "Cardiologie", semester_id: "s", position: 0, updated_at: T },
      { id: "pneumo", name: "Pneumologie", semester_id: "s", position: 1, updated_at: T },
    ],
    chapters: [
      { id: "ic", name: "IC", subject_id: "cardio", position: 0, updated_at: T },
      { id: "asthme", name: "Asthme", subject_id: "pneumo", position: 0, updated_at: T },
    ],
    doc_groups: [
      { id: "g1", chapter_id: "ic", name: "CM", position: 0, updated_at: T },
      { id: "g2", chapter_id: "ic", name: "TD", position: 1, updated_at: T },
    ],
    documents: [
      doc("doc-cardio", "Cardio", "ic", "cardio", 0, "g1"),
      doc("doc-schema", "Schéma", "ic", "cardio", 1, "g2"),
      doc("doc-valves", "Valves", "ic", "cardio", 2, "g2"),
      doc("doc-asthme", "Crise d'asthme", "asthme", "pneumo", 0),
    ],
    _meta: [{ k: "docFiles", v: CHEMINS }],
  };
}

async function atelier(id: string, o: { toucher?: boolean; stockage?: Record<string, string> } = {}): Promise<{ page: Page; dossier: string }> {
  const dossier = join(essai.harnais.home, `Coffre atelier ${++compteur}`);
  const f = await ouvrirCoffreSeme(essai.navigateur, essai.harnais, { dossier, lignes: lignes(), fichiers });
  fenetres.push(f);
  if (o.toucher) await f.contexte.addInitScript(() => Object.defineProperty(navigator, "maxTouchPoints", { get: () => 5 }));
  if (o.stockage) await f.page.evaluate((s) => Object.entries(s).forEach(([k, v]) => localStorage.setItem(k, v)), o.stockage);
  await f.page.goto(`${essai.harnais.origine}/?fenetre=atelier&doc=${id}`);
  await f.page.locator(".at-page").first().waitFor();
  return { page: f.page, dossier };
}

const enBase = (page: Page, sql: string) => lignesEnBase(page, sql);
const outil = (page: Page, nom: string) => page.locator(".at-ile").getByRole("button", { name: nom, exact: true }).click();

/** Selects text from the first run of one page to the last run of another, as a drag would, then releases. */
async function selectionner(page: Page, de: number, a: number): Promise<void> {
  // Text layers are laid near the view only: the seam of the two pages is brought into it.
  if (a !== de) await page.locator(`.at-page[data-page="${a}"]`).evaluate((p) => p.scrollIntoView({ block: "start" }));
  for (const n of [de, a]) await page.locator(`.at-page[data-page="${n}"] .textLayer span`).first().waitFor({ timeout: 20_000 });
  await page.evaluate(
    ([d, f]) => {
      const runs = (n: number) => [...document.querySelectorAll(`.at-page[data-page="${n}"] .textLayer span:not(.markedContent)`)].filter((s) => s.textContent);
      const premier = runs(d)[0];
      const dernier = runs(f)[runs(f).length - 1];
      const r = document.createRange();
      r.setStart(premier.firstChild!, 0);
      r.setEnd(dernier.firstChild!, dernier.textContent!.length);
      const sel = document.getSelection()!;
      sel.removeAllRanges();
      sel.addRange(r);
      window.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }));
    },
    [de, a] as const,
  );
}

async function glisser(page: Page, selecteur: string, de: [number, number], a: [number, number]): Promise<void> {
  await page.locator(selecteur).evaluate((p) => p.scrollIntoView({ block: "start" }));
  const b = (await page.locator(selecteur).boundingBox())!;
  await page.mouse.move(b.x + b.width * de[0], b.y + b.height * de[1]);
  await page.mouse.down();
  for (let i = 1; i <= 6; i++) await page.mouse.move(b.x + b.width * (de[0] + ((a[0] - de[0]) * i) / 6), b.y + b.height * (de[1] + ((a[1] - de[1]) * i) / 6));
  await page.mouse.up();
}

describe("annotating", () => {
  it("highlights across pages, draws, sticks a post-it, erases, undoes and redoes", async () => {
    const { page } = await atelier("doc-cardio");
    await outil(page, "Surligner");
    await selectionner(page, 1, 2);
    await expect.poll(() => enBase(page, "SELECT page, body, intent, color FROM doc_annotations ORDER BY page")).toEqual([
      { page: 1, body: expect.stringContaining("Page 1"), intent: "important", color: "#FDE68A" },
      { page: 2, body: null, intent: "important", color: "#FDE68A" },
    ]);
    await page.locator('.at-page[data-page="1"] .at-surlignage').first().waitFor();
    // Undo twice takes both away; redo brings one back.
    await page.locator(".at-defilement").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    await expect.poll(() => enBase(page, "SELECT count(*) AS n FROM doc_annotations")).toEqual([{ n: 0 }]);
    await page.keyboard.press("Control+y");
    await expect.poll(() => enBase(page, "SELECT page FROM doc_annotations")).toEqual([{ page: 1 }]);

    await outil(page, "Crayon");
    await glisser(page, '.at-page[data-page="1"]', [0.2, 0.2], [0.6, 0.25]);
    await expect.poll(async () => (await enBase(page, "SELECT kind, color FROM doc_annotations WHERE kind = 'trace'")).length).toBe(1);
    await page.locator('.at-page[data-page="1"] .at-trait').first().waitFor();

    await outil(page, "Post-it");
    const p1 = (await page.locator('.at-page[data-page="1"]').boundingBox())!;
    await page.mouse.click(p1.x + p1.width * 0.95, p1.y + p1.height * 0.3);
    const champ = page.locator(".at-postit-champ");
    await champ.waitFor();
    await champ.fill("Revoir la loi de Starling");
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => enBase(page, "SELECT body, geometry FROM doc_annotations WHERE kind = 'postit'")).toEqual([
      { body: "Revoir la loi de Starling", geometry: expect.stringContaining('"x":78') },
    ]);
    await capturer(page, "atelier-annotations");

    // The eraser takes the highlight; undo brings it back under its own id, redo erases it again.
    const [{ id }] = (await enBase(page, "SELECT id FROM doc_annotations WHERE kind = 'surlignage'")) as { id: string }[];
    await outil(page, "Gomme");
    await page.locator('.at-page[data-page="1"] .at-surlignage').first().click();
    await expect.poll(() => enBase(page, "SELECT count(*) AS n FROM doc_annotations WHERE kind = 'surlignage'")).toEqual([{ n: 0 }]);
    await page.locator(".at-ile").getByRole("button", { name: /^Annuler la dernière action/ }).click();
    await expect.poll(() => enBase(page, "SELECT id FROM doc_annotations WHERE kind = 'surlignage'")).toEqual([{ id }]);
    await page.locator(".at-ile").getByRole("button", { name: /^Refaire/ }).click();
    await expect.poll(() => enBase(page, "SELECT count(*) AS n FROM doc_annotations WHERE kind = 'surlignage'")).toEqual([{ n: 0 }]);

    // Escape: the tool first, then the panel, then the pane.
    await page.keyboard.press("Escape");
    expect(await page.locator(".at-ile").getByRole("button", { name: "Lire", exact: true }).getAttribute("aria-pressed")).toBe("true");
  }, 120_000);

  it("bands a page without text, writes a margin remark, renames a type", async () => {
    const { page } = await atelier("doc-schema");
    await outil(page, "Surligner");
    await page.locator(".at-consigne", { hasText: "tire une bande" }).waitFor({ timeout: 30_000 });
    await glisser(page, '.at-page[data-page="1"]', [0.2, 0.3], [0.6, 0.33]);
    await expect.poll(async () => JSON.parse(String((await enBase(page, "SELECT geometry FROM doc_annotations"))[0]?.geometry ?? "null"))).toEqual({
      rects: [{ x: expect.closeTo(20, 0), y: expect.closeTo(30, 0), l: expect.closeTo(40, 0), h: expect.closeTo(3, 0) }],
    });
    await capturer(page, "atelier-bande");

    // A type renamed in the editor relabels its annotations.
    await page.getByRole("button", { name: "Nommer, recolorer ou supprimer des types" }).click();
    const editeur = page.locator(".at-editeur-types");
    await editeur.locator(".at-type-ligne").first().getByRole("button", { name: "Renommer ce type" }).click();
    const invite = page.locator(".prompt-overlay");
    await invite.locator("input").fill("Capital");
    await invite.getByRole("button", { name: "OK", exact: true }).click();
    await page.locator(".prompt-overlay").getByRole("button", { name: "Renommer" }).click();
    await expect.poll(() => enBase(page, "SELECT intent FROM doc_annotations")).toEqual([{ intent: "Capital" }]);
    await capturer(page, "atelier-types");
  }, 120_000);

  it("writes a remark in the margin from a selection", async () => {
    const { page } = await atelier("doc-cardio");
    await outil(page, "Remarque");
    await selectionner(page, 1, 1);
    const carte = page.locator(".at-carte-remarque");
    await carte.waitFor();
    await carte.locator("textarea").fill("Pourquoi 60 ?");
    await carte.locator("textarea").blur();
    await expect.poll(() => enBase(page, "SELECT kind, page, body FROM doc_annotations")).toEqual([{ kind: "remarque", page: 1, body: "Pourquoi 60 ?" }]);
    expect(await carte.locator(".at-carte-extrait").textContent()).toContain("Page 1");
    expect(await page.evaluate(() => localStorage.getItem("tressin.atelier.marge"))).toBe("1");
    await capturer(page, "atelier-marge");
    const boite = async (sel: string) => (await page.locator(sel).first().boundingBox())!;
    let p1 = await boite('.at-page[data-page="1"]');
    let c = await boite(".at-carte-remarque");
    expect(c.x).toBeGreaterThanOrEqual(p1.x + p1.width);

    // In a narrow window the column goes under its page, at its width, and the next page makes room for it.
    await page.setViewportSize({ width: 700, height: 860 });
    await expect.poll(async () => (await boite(".at-carte-remarque")).y).toBeGreaterThan((await boite('.at-page[data-page="1"]')).y + (await boite('.at-page[data-page="1"]')).height);
    p1 = await boite('.at-page[data-page="1"]');
    c = await boite(".at-carte-remarque");
    expect(c.x).toBeCloseTo(p1.x, 0);
    expect(c.width).toBeCloseTo(p1.width, 0);
    // The next page stands under the card as far as page 3 stands under page 2: the room kept is the card's, to the pixel.
    const ecartPages = async () => (await boite('.at-page[data-page="3"]')).y - (await boite('.at-page[data-page="2"]')).y - (await boite('.at-page[data-page="2"]')).height;
    const sousLaCarte = async () => (await boite('.at-page[data-page="2"]')).y - (await boite(".at-carte-remarque")).y - (await boite(".at-carte-remarque")).height;
    await expect.poll(async () => Math.abs((await sousLaCarte()) - (await ecartPages()))).toBeLessThan(0.5);
    // A card that grows after its first measure (a longer remark) pushes the next page down with it.
    const hauteurAvant = (await boite(".at-carte-remarque")).height;
    await carte.locator(".at-carte-texte").click();
    await carte.locator("textarea").fill(`Pourquoi 60 ? ${"Au repos, la fréquence normale va de 60 à 100 battements par minute. ".repeat(5)}`);
    await carte.locator("textarea").blur();
    await expect.poll(() => enBase(page, "SELECT count(*) AS n FROM doc_annotations WHERE body LIKE 'Pourquoi 60 ? Au repos%'")).toEqual([{ n: 1 }]);
    await expect.poll(async () => (await boite(".at-carte-remarque")).height).toBeGreaterThan(hauteurAvant + 40);
    await expect.poll(async () => Math.abs((await sousLaCarte()) - (await ecartPages()))).toBeLessThan(0.5);
    // No gutter: the page takes the width of the pane; the anchor still lies over its passage.
    const zone = await boite(".at-defilement");
    expect(p1.width).toBeGreaterThan(zone.width * 0.8);
    const ancre = await boite('.at-page[data-page="1"] .at-couche-surlignages .at-ancre');
    const passage = await boite('.at-page[data-page="1"] .textLayer span:not(.markedContent)');
    expect(Math.abs(ancre.y - passage.y)).toBeLessThan(passage.height);
    expect(Math.abs(ancre.x - passage.x)).toBeLessThan(passage.height);
    await page.locator(".at-carte-remarque").evaluate((e) => {
      const zone = e.closest(".at-defilement")!;
      zone.scrollTop += e.getBoundingClientRect().top - zone.getBoundingClientRect().top - 300;
    });
    // Not full-page: growing the window to the page's height would move the pane's scroll.
    await page.screenshot({ path: join(DOSSIER_RESULTATS, "atelier-marge-700.png") });
    // Undone while its page lies far from the view, the remark gives its room back at once, not when the page comes back.
    const sousPage1 = async () => (await boite('.at-page[data-page="2"]')).y - (await boite('.at-page[data-page="1"]')).y - (await boite('.at-page[data-page="1"]')).height;
    await page.locator(".at-defilement").evaluate((z) => (z.scrollTop = z.scrollHeight));
    await page.waitForFunction(() => (document.querySelector<HTMLCanvasElement>('.at-page[data-page="1"] canvas')?.width ?? 0) === 0);
    for (let i = 0; i < 4 && Number((await enBase(page, "SELECT count(*) AS n FROM doc_annotations"))[0].n) > 0; i++) {
      const avant = await enBase(page, "SELECT body FROM doc_annotations");
      await page.keyboard.press("Control+z");
      await expect.poll(() => enBase(page, "SELECT body FROM doc_annotations")).not.toEqual(avant);
    }
    await expect.poll(sousPage1).toBeCloseTo(await ecartPages(), 0);
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.keyboard.press("Control+y");
    await expect.poll(() => enBase(page, "SELECT count(*) AS n FROM doc_annotations")).toEqual([{ n: 1 }]);
    await page.locator(".at-defilement").evaluate((z) => (z.scrollTop = 0));
    await carte.waitFor();
    await expect.poll(async () => (await boite(".at-carte-remarque")).x).toBeGreaterThanOrEqual((await boite('.at-page[data-page="1"]')).x + (await boite('.at-page[data-page="1"]')).width);
    // The margin button folds the column.
    await page.getByRole("button", { name: "Replier la colonne des remarques" }).click();
    await carte.waitFor({ state: "detached" });
  }, 90_000);
});

describe("the notebook", () => {
  it("captures a passage into a mistake, archives it and deletes it", async () => {
    const { page } = await atelier("doc-cardio");
    await outil(page, "Noter une erreur");
    await glisser(page, '.at-page[data-page="1"]', [0.1, 0.1], [0.6, 0.3]);
    const panneau = page.locator(".at-panneau");
    await panneau.locator(".at-saisie-capture img").waitFor();
    await panneau.getByPlaceholder("Ce que j'ai raté (titre court)").fill("Fréquence normale");
    await panneau.getByRole("button", { name: "Ajouter au carnet" }).click();
    await panneau.locator(".err-carte").waitFor();
    await expect.poll(() => enBase(page, "SELECT title, page, has_image, status FROM mistakes")).toEqual([
      { title: "Fréquence normale", page: 1, has_image: 1, status: "a_voir" },
    ]);
    await panneau.locator(".err-carte img").waitFor();
    await capturer(page, "atelier-erreur");
    await panneau.locator(".err-carte").getByRole("button", { name: "Archivé" }).click();
    await expect.poll(() => enBase(page, "SELECT status FROM mistakes")).toEqual([{ status: "archive" }]);
    await panneau.getByRole("button", { name: "Supprimer cette erreur" }).click();
    await expect.poll(() => enBase(page, "SELECT count(*) AS n FROM mistakes")).toEqual([{ n: 0 }]);
  }, 90_000);

  it("attaches a file, a pasted picture and links; only web and mail links open", async () => {
    const { page, dossier } = await atelier("doc-cardio");
    await page.locator(".at-ile").getByRole("button", { name: "Mes notes" }).click();
    const panneau = page.locator(".at-panneau");
    await panneau.getByRole("button", { name: "Fichier" }).click();
    await panneau.locator("[data-piece-fichier]").setInputFiles({ name: "TD corrigé.PDF", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 td") });
    await panneau.locator(".at-ligne-piece", { hasText: "TD corrigé" }).waitFor();

    await panneau.getByRole("button", { name: "Photo" }).click();
    await page.evaluate(async () => {
      const c = document.createElement("canvas");
      c.width = c.height = 40;
      const png = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), "image/png"));
      const dt = new DataTransfer();
      dt.items.add(new File([png], "capture.png", { type: "image/png" }));
      window.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true }));
    });
    await panneau.locator(".at-ligne-piece", { hasText: /^Photo du \d\d\/\d\d \d\d:\d\d$/ }).waitFor();

    for (const [adresse, nom] of [
      ["https://exemple.fr/cours", "Le cours en ligne"],
      ["file:///etc/passwd", "Piège"],
    ]) {
      await panneau.getByRole("button", { name: "Lien", exact: true }).click();
      const bouton = panneau.getByRole("button", { name: "Accrocher le lien" });
      expect(await bouton.isDisabled()).toBe(true);
      await panneau.getByLabel("Adresse du lien").fill(adresse);
      await panneau.getByLabel("Nom du lien", { exact: true }).fill(nom);
      await bouton.click();
      await panneau.locator(".at-ligne-piece", { hasText: nom }).waitFor();
    }
    await panneau.locator(".at-ligne-piece", { hasText: "Le cours en ligne" }).click();
    await expect.poll(async () => (await essai.harnais.appels()).filter((a) => a.commande === "plugin:opener|open_url").map((a) => a.args.url)).toContain("https://exemple.fr/cours");
    const avant = (await essai.harnais.appels()).filter((a) => a.commande.startsWith("plugin:opener|")).length;
    await panneau.locator(".at-ligne-piece", { hasText: "Piège" }).click();
    await panneau.getByText("Ce lien ne s'ouvre pas : seules les adresses web et mail s'ouvrent.").waitFor();
    expect((await essai.harnais.appels()).filter((a) => a.commande.startsWith("plugin:opener|")).length).toBe(avant);
    await capturer(page, "atelier-pieces");

    const rangees = await enBase(page, "SELECT kind, label, mime FROM doc_attachments ORDER BY created_at");
    expect(rangees.map((r) => r.kind)).toEqual(["file", "image", "link", "link"]);
    expect(rangees[0]).toEqual({ kind: "file", label: "TD corrigé", mime: "application/pdf" });
    // The file lies in the chapter's _Carnet, and the package beside the handout once the pane closes.
    expect(existsSync(join(dossier, "Cours/DFGSM2/S1/Cardiologie/IC/_Carnet/TD corrigé.pdf"))).toBe(true);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await expect.poll(() => existsSync(join(dossier, "Cours/DFGSM2/S1/Cardiologie/IC/Cardio/Cardio — notes et erreurs.zip")), { timeout: 15_000 }).toBe(true);
  }, 90_000);
});

describe("panes, bar and windows", () => {
  it("puts a course beside through the picker, reorders the bar and sends a document to a window", async () => {
    const { page } = await atelier("doc-cardio");
    await page.getByRole("button", { name: "Déplier la liste des polys de ce groupe" }).first().click();
    const barre = page.locator(".at-barre").first();
    expect(await barre.locator(".at-barre-entree").allTextContents()).toEqual(["Cardio", "Schéma", "Valves"]);

    // Dragging Valves before Schéma keeps it in its Rangement and rewrites every position.
    const valves = (await barre.locator(".at-barre-entree", { hasText: "Valves" }).boundingBox())!;
    const schema = (await barre.locator(".at-barre-entree", { hasText: "Schéma" }).boundingBox())!;
    await page.mouse.move(valves.x + valves.width / 2, valves.y + valves.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(valves.x + valves.width / 2 - ((valves.x - schema.x + 4) * i) / 5, valves.y + valves.height / 2);
    await page.mouse.up();
    await expect.poll(() => enBase(page, "SELECT id, position, group_id FROM documents WHERE chapter_id = 'ic' ORDER BY position")).toEqual([
      { id: "doc-cardio", position: 0, group_id: "g1" },
      { id: "doc-valves", position: 1, group_id: "g1" },
      { id: "doc-schema", position: 2, group_id: "g2" },
    ]);

    await barre.getByRole("button", { name: "Comparer avec un cours d'un autre groupe" }).click();
    const choix = page.getByRole("dialog", { name: "Choisir un cours à comparer" });
    await choix.getByPlaceholder("Quel cours mettre à côté ?").fill("pneumo");
    await choix.locator(".at-choix-doc", { hasText: "Crise d'asthme" }).waitFor();
    await capturer(page, "atelier-choix");
    await page.keyboard.press("Enter");
    await page.locator(".at-volet").nth(1).locator(".at-titre", { hasText: "Crise d'asthme" }).waitFor();
    await page.locator('.at-volet >> nth=1 >> .at-page[data-page="1"] canvas').waitFor();
    await capturer(page, "atelier-deux-volets");
    // Escape in the picker closed only the picker; the right pane closes alone.
    await page.locator(".at-volet").nth(1).getByRole("button", { name: "Refermer ce volet" }).click();
    expect(await page.locator(".at-volet").count()).toBe(1);

    // Dropping an entry outside the window asks the host for a workshop window of that document.
    const s = (await barre.locator(".at-barre-entree", { hasText: "Schéma" }).boundingBox())!;
    await page.mouse.move(s.x + s.width / 2, s.y + s.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(s.x + s.width / 2, s.y + s.height / 2 - (s.y + 40) * (i / 5));
    await page.mouse.up();
    await expect
      .poll(async () => (await essai.harnais.appels()).filter((a) => a.commande === "plugin:webview|create_webview_window").map((a) => a.args.url))
      .toContainEqual(expect.stringContaining("fenetre=atelier&doc=doc-schema"));
  }, 120_000);

  it("opens a workshop window at a page, and exports the annotated PDF beside the document", async () => {
    const { page, dossier } = await atelier("doc-cardio");
    await page.goto(`${essai.harnais.origine}/?fenetre=atelier&doc=doc-cardio&page=0`);
    await page.locator('.at-page[data-page="1"] .textLayer span').first().waitFor({ timeout: 20_000 });
    await outil(page, "Surligner");
    await selectionner(page, 1, 1);
    await expect.poll(() => enBase(page, "SELECT count(*) AS n FROM doc_annotations")).toEqual([{ n: 1 }]);
    await page.getByRole("button", { name: "Écrire le PDF annoté maintenant, et le montrer dans son dossier" }).click();
    await page.getByText("« Annoté — Cardio.pdf » écrit à côté du poly (1 annotation).").waitFor({ timeout: 30_000 });
    const fichier = join(dossier, "Cours/DFGSM2/S1/Cardiologie/IC/Cardio/Annoté — Cardio.pdf");
    expect(existsSync(fichier)).toBe(true);
    expect((await essai.harnais.appels()).filter((a) => a.commande === "plugin:opener|reveal_item_in_dir").map((a) => a.args.paths)).toContainEqual([fichier]);
    await capturer(page, "atelier-export");

    await page.goto(`${essai.harnais.origine}/?fenetre=atelier&doc=absent`);
    await page.getByRole("heading", { name: "Rien à montrer ici" }).waitFor();
    await page.getByText("Ce cours n'est plus dans la bibliothèque.").waitFor();
  }, 90_000);

  it("draws with a pen: the stroke is saved, undone, redone, and still there after a reload", async () => {
    const { page } = await atelier("doc-cardio", { toucher: true });
    await outil(page, "Crayon");
    const b = (await page.locator('.at-page[data-page="1"]').boundingBox())!;
    // A real pen through the browser's input, so the page gets the pointer it can capture.
    const cdp = await page.context().newCDPSession(page);
    const stylet = (type: "mousePressed" | "mouseMoved" | "mouseReleased", x: number, y: number) =>
      cdp.send("Input.dispatchMouseEvent", { type, x: b.x + b.width * x, y: b.y + b.height * y, button: "left", buttons: type === "mouseReleased" ? 0 : 1, clickCount: 1, pointerType: "pen" });
    await stylet("mousePressed", 0.3, 0.4);
    for (let i = 1; i <= 8; i++) await stylet("mouseMoved", 0.3 + i * 0.04, 0.4 + i * 0.01);
    await stylet("mouseReleased", 0.62, 0.48);
    const trace = "SELECT id, geometry FROM doc_annotations WHERE kind = 'trace'";
    await expect.poll(async () => (await enBase(page, trace)).length).toBe(1);
    const [{ id, geometry }] = (await enBase(page, trace)) as { id: string; geometry: string }[];
    const g = JSON.parse(geometry) as { traits: { x: number; y: number }[][]; epaisseur: number };
    expect(g.epaisseur).toBe(2);
    expect(g.traits[0][0]).toEqual({ x: expect.closeTo(30, 0), y: expect.closeTo(40, 0) });
    expect(g.traits[0].length).toBeGreaterThan(2);
    // The first pen seen on this device gives the finger back to scrolling.
    expect(await page.evaluate(() => localStorage.getItem("tressin.stylet.vu"))).toBeTruthy();

    await page.locator(".at-ile").getByRole("button", { name: /^Annuler la dernière action/ }).click();
    await expect.poll(async () => (await enBase(page, trace)).length).toBe(0);
    await page.locator('.at-page[data-page="1"] .at-traits .at-trait').waitFor({ state: "detached" });
    await page.locator(".at-ile").getByRole("button", { name: /^Refaire/ }).click();
    await expect.poll(() => enBase(page, "SELECT id FROM doc_annotations WHERE kind = 'trace'")).toEqual([{ id }]);

    await page.reload();
    await page.locator('.at-page[data-page="1"] .at-traits .at-trait').waitFor();
    expect(await enBase(page, "SELECT id FROM doc_annotations WHERE kind = 'trace'")).toEqual([{ id }]);
    await capturer(page, "atelier-stylet");
  }, 90_000);

  it("in portrait on a touch screen, the chapter page gives way to the guard, except while the workshop is open over it", async () => {
    const f = await ouvrirCoffreSeme(essai.navigateur, essai.harnais, { dossier: join(essai.harnais.home, `Coffre atelier ${++compteur}`), lignes: lignes(), fichiers, toucher: true });
    fenetres.push(f);
    const { page } = f;
    await page.goto(`${essai.harnais.origine}/library/groupe/ic`);
    await page.locator(".lib-espace").waitFor();
    await page.setViewportSize({ width: 820, height: 1180 });
    const garde = page.locator(".garde-portrait");
    await garde.getByRole("heading", { name: "Tourne ton iPad" }).waitFor();
    await garde.getByText("La page d'un cours se lit en deux colonnes", { exact: false }).waitFor();
    expect(await page.locator(".lib-espace").count()).toBe(0);
    await capturer(page, "atelier-garde-portrait");
    await page.setViewportSize({ width: 1180, height: 820 });
    await page.locator(".lib-espace").waitFor();
    expect(await garde.count()).toBe(0);

    // The workshop over the page counts as an overlay: in portrait both stay, and closing it brings the guard.
    await page.getByRole("button", { name: "Consulter" }).first().click();
    const ecran = page.locator(".at-ecran");
    await ecran.locator(".at-page").first().waitFor();
    await page.setViewportSize({ width: 820, height: 1180 });
    await page.waitForFunction(() => matchMedia("(orientation: portrait)").matches);
    await ecran.locator(".at-page canvas").first().waitFor();
    expect(await garde.count()).toBe(0);
    expect(await page.locator(".lib-espace").count()).toBe(1);
    await capturer(page, "atelier-portrait-ouvert");
    await ecran.getByRole("button", { name: "Fermer (Échap)" }).click();
    await garde.getByRole("heading", { name: "Tourne ton iPad" }).waitFor();
    expect(await page.locator(".lib-espace").count()).toBe(0);
  }, 120_000);

  it("lets a finger in scroll mode scroll, and marks the finger button", async () => {
    const { page } = await atelier("doc-cardio", { toucher: true, stockage: { "tressin.atelier.doigt": "defile" } });
    await outil(page, "Crayon");
    const doigt = page.locator(".at-doigt");
    await doigt.waitFor();
    expect(await doigt.getAttribute("aria-pressed")).toBe("false");
    const b = (await page.locator('.at-page[data-page="1"]').boundingBox())!;
    await page.evaluate(
      ([x, y]) => {
        const cible = document.elementFromPoint(x, y)!;
        cible.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, pointerType: "touch", clientX: x, clientY: y, isPrimary: true }));
      },
      [b.x + b.width / 2, b.y + b.height / 3] as const,
    );
    await page.locator(".at-doigt.signale").waitFor();
    expect(await enBase(page, "SELECT count(*) AS n FROM doc_annotations")).toEqual([{ n: 0 }]);
    await doigt.click();
    expect(await page.evaluate(() => localStorage.getItem("tressin.atelier.doigt"))).toBe("outil");
    await capturer(page, "atelier-doigt");
  }, 60_000);
});
