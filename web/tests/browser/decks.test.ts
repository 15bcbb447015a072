// Deck transfers. Against the real host: importing a deck.json and a zip
// with its picture from the flashcards page (reports, " (2)", starting from
// scratch, filing under a subject and back), a file of a newer version, the
// dialog kept open by Escape while it writes. On the test page with
// stand-ins: the progression and Anki reports with their actions.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { zipSync } from "fflate";
import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { capturer, ouvrirFenetre } from "./navigateur";
import { ouvrirSurHarnais } from "./harnais";
import { semer } from "./semer";
import { collection11, collectionPiegee, paquet, VUE_SANS_FIN } from "../unit/ankiPaquets";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;
let compteur = 0;
// A new vault, a seeded tree and an import per test: more than the default on a busy machine.
const LONG = 60_000;

const T = "2026-03-01T10:00:00.000Z";
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

/** A new vault in a new profile on the flashcards page, with one subject in the tree. */
async function pageDesDecks(o: { sombre?: boolean; langue?: string; largeur?: number; hauteur?: number } = {}): Promise<Page> {
  const dossier = join(essai.harnais.home, `Coffre decks ${++compteur}`);
  mkdirSync(dossier);
  const f = await ouvrirSurHarnais(essai.navigateur, essai.harnais, { colorScheme: o.sombre ? "dark" : "light", largeur: o.largeur, hauteur: o.hauteur });
  fenetres.push(f);
  const { page } = f;
  await page.evaluate(
    ([d, l]) => {
      localStorage.setItem("tressin.vaultRoot", d);
      localStorage.setItem("verolune.usage", JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]));
      localStorage.setItem("verolune.usage.j", "1");
      if (l) localStorage.setItem("verolune.langue", l);
    },
    [dossier, o.langue ?? ""] as const,
  );
  await page.goto(essai.harnais.origine + "/flashcards");
  await page.getByRole("heading", { name: "Flashcards" }).waitFor();
  await semer(page, {
    academic_years: [{ id: "y1", label: "DFGSM2", position: 0, created_at: T, updated_at: T }],
    semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
    subjects: [{ id: "m1", semester_id: "s1", name: "Cardiologie", position: 0, updated_at: T }],
  });
  await page.getByRole("heading", { name: "Flashcards" }).waitFor();
  return page;
}

const deckJson = (o: { version?: number; media?: string[]; notes: unknown[] }) =>
  JSON.stringify({ format: "tressin-deck", version: o.version ?? 1, deck: { name: "Cardio" }, media: o.media ?? [], notes: o.notes });
const etudiee = {
  state: "review", due: "2026-03-10T00:00:00.000Z", stability: 8, difficulty: 5, reps: 3, lapses: 0, elapsedDays: 4, scheduledDays: 8, lastReview: "2026-03-02T00:00:00.000Z",
  reviews: [{ rating: 3, stateBefore: "new", stability: null, difficulty: null, elapsedDays: 0, scheduledDays: 0, durationMs: 4000, reviewedAt: "2026-03-02T00:00:00.000Z" }],
};

async function choisir(page: Page, name: string, contenu: Buffer | string) {
  await page.getByTestId("import-deck-fichier").setInputFiles({ name, mimeType: "application/octet-stream", buffer: Buffer.from(contenu) });
}
const requete = (page: Page, sql: string) => page.evaluate((s) => window.__VEROLUNE__!.invoke("db_query", { sql: s, params: [] }), sql);

describe("the deck import on the flashcards page", () => {
  it("imports a deck.json with its progress, starts it from scratch, and a second import gets (2)", { timeout: LONG }, async () => {
    const page = await pageDesDecks();
    const dialogue = page.getByRole("dialog");
    await choisir(page, "cardio.json", deckJson({ media: ["schema.png"], notes: [{ type: "basic", fields: { front: "Cœur", back: "Pompe" }, scheduling: [etudiee] }, { type: "cloze", fields: { text: "sans trou" } }] }));
    await dialogue.getByText("Cardio importé").waitFor();
    await expect(dialogue.locator(".tr-corps").innerText()).resolves.toContain("1 note → 1 carte");
    await dialogue.getByText("progression reprise : 1 carte déjà étudiée, 1 révision dans l'historique").waitFor();
    await dialogue.getByText("1 image manque dans ce fichier.").waitFor();
    await dialogue.getByText("1 × cloze sans aucun trou {{c1::…}}").waitFor();
    await capturer(page, "decks-import-rapport");

    await dialogue.getByRole("button", { name: "repartir de zéro" }).click();
    await dialogue.getByText("progression reprise", { exact: false }).waitFor({ state: "detached" });
    expect(await requete(page, "SELECT state, reps FROM cards")).toEqual([{ state: "new", reps: 0 }]);
    expect(await requete(page, "SELECT count(*) AS n FROM review_logs")).toEqual([{ n: 0 }]);

    // Escape closes a report.
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });
    await choisir(page, "cardio.json", deckJson({ notes: [{ type: "basic", fields: { front: "x" } }] }));
    await dialogue.getByText("Cardio (2) importé").waitFor();
    await dialogue.getByRole("button", { name: "Terminé" }).click();
    await dialogue.waitFor({ state: "detached" });
  });

  it("imports a zip with its picture, files the deck under a subject and back, and keeps Escape from closing it while it writes", { timeout: LONG }, async () => {
    const page = await pageDesDecks({ sombre: true });
    const dialogue = page.getByRole("dialog");
    const notes = [{ type: "basic", fields: { front: '<img src="media/aorte.png"> un' } }, { type: "basic", fields: { front: '<img src="media/coeur.png"> deux' } }];
    const zip = zipSync({
      "Cardio/deck.json": new TextEncoder().encode(deckJson({ media: ["aorte.png", "coeur.png"], notes })),
      "Cardio/media/aorte.png": new Uint8Array(PNG),
      "Cardio/media/coeur.png": new Uint8Array(PNG),
    });
    // Each picture written waits: the first holds the reading, the second the writing.
    await essai.harnais.retarder("vault_write", 1500);
    try {
      await choisir(page, "Cardio.verolune.zip", Buffer.from(zip));
      await dialogue.getByText("Lecture de Cardio.verolune.zip…").waitFor();
      await capturer(page, "decks-import-lecture");
      await dialogue.getByText("Écriture des cartes (1 / 2)…").waitFor();
      await page.keyboard.press("Escape");
      await page.mouse.click(5, 5);
      expect(await dialogue.getByRole("button", { name: "Fermer" }).count()).toBe(0);
      await capturer(page, "decks-import-ecriture");
    } finally {
      await essai.harnais.retarder("vault_write", 0);
    }
    await dialogue.getByText("Cardio importé").waitFor();
    await dialogue.getByText("2 médias").waitFor();
    expect(page.url().endsWith("/flashcards")).toBe(true);
    const fronts = (await requete(page, "SELECT json_extract(fields, '$.front') AS f FROM notes ORDER BY f")) as { f: string }[];
    // Sorted once the random keys are masked: sorting on them would order the two by chance.
    expect(fronts.map((x) => x.f.replace(/img:[0-9a-f-]+\.png/, "img:<clé>")).sort()).toEqual(['<img data-mkey="img:<clé>"> deux', '<img data-mkey="img:<clé>"> un']);

    const ranger = dialogue.getByLabel("Ranger dans");
    await ranger.selectOption("subj:m1");
    await expect.poll(() => requete(page, "SELECT subject_id FROM decks")).toEqual([{ subject_id: "m1" }]);
    await capturer(page, "decks-import-zip-sombre");
    await ranger.selectOption({ label: "Sans matière" });
    await expect.poll(() => requete(page, "SELECT subject_id, chapter_id FROM decks")).toEqual([{ subject_id: null, chapter_id: null }]);
    await page.mouse.click(5, 5);
    await dialogue.waitFor({ state: "detached" });
  });

  it("refuses a file of a newer version and writes nothing", { timeout: LONG }, async () => {
    const page = await pageDesDecks({ langue: "en" });
    const dialogue = page.getByRole("dialog");
    // The page's menu offers the import.
    await page.getByRole("button", { name: "More actions" }).first().click();
    await page.getByRole("menuitem", { name: /^Import a deck/ }).waitFor();
    await page.keyboard.press("Escape");
    await choisir(page, "futur.json", deckJson({ version: 2, notes: [] }));
    await dialogue.getByText("deck made by a newer version of Verolune (v2)").waitFor();
    await dialogue.getByRole("heading", { name: "Deck import" }).waitFor();
    await capturer(page, "decks-import-erreur-en");
    await dialogue.getByRole("button", { name: "Close" }).first().click();
    await dialogue.waitFor({ state: "detached" });
    expect(await requete(page, "SELECT count(*) AS n FROM decks")).toEqual([{ n: 0 }]);
  });
});

describe("Anki packages and card lists on the flashcards page", () => {
  it("imports a package with its progress and a card list", { timeout: LONG }, async () => {
    const page = await pageDesDecks();
    const dialogue = page.getByRole("dialog");
    const collection = await collection11({
      modeles: { 7: ["Recto", "Verso", "Source"] },
      decks: { 5: "Cardio::ECG" },
      notes: [
        { id: 1, mid: 7, flds: ["Onde P", "Dépolarisation auriculaire", "Cours 3"], tags: "ecg" },
        { id: 2, mid: 7, flds: ["QRS", '<img src="qrs.png">'] },
      ],
      cartes: [
        { id: 10, nid: 1, ord: 0, type: 2, queue: 2, due: 30, ivl: 12, factor: 2500, reps: 2 },
        { id: 20, nid: 2, ord: 0 },
      ],
      reponses: [
        { id: 1_700_000_000_000, cid: 10, ease: 3, type: 0, time: 5000 },
        { id: 1_700_100_000_000, cid: 10, ease: 3, type: 1, time: 4000 },
      ],
    });
    const apkg = paquet({ "collection.anki21": collection, media: new TextEncoder().encode('{"0":"qrs.png"}'), "0": new Uint8Array(PNG) });
    await choisir(page, "ecg.apkg", Buffer.from(apkg));
    await dialogue.getByText("Cardio / ECG importé").waitFor();
    await dialogue.getByText("progression reprise : 1 carte déjà étudiée").waitFor();
    await expect(dialogue.locator(".tr-corps").innerText()).resolves.toContain("2 notes → 2 cartes");
    await capturer(page, "decks-import-anki");
    expect(await requete(page, "SELECT state, reps FROM cards ORDER BY reps")).toEqual([
      { state: "new", reps: 0 },
      { state: "review", reps: 2 },
    ]);
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });

    await choisir(page, "Révisions.csv", "Question;Réponse\nCœur;Pompe\n\"Aorte, crosse\";Gros vaisseau\n");
    await dialogue.getByText("Révisions importé").waitFor();
    await capturer(page, "decks-import-liste");
  });
});

describe("an Anki package made to hold the host up", () => {
  it.each([
    ["fr", 1280, 860, "base refusée, elle contient une vue ou un déclencheur : notes", "paquet Anki illisible, sa collection est abîmée ou n'est pas une base de données : file is not a database"],
    ["en", 900, 600, "database refused, it holds a view or a trigger: notes", "unreadable Anki package, its collection is damaged or not a database: file is not a database"],
  ])("is refused in %s at %d x %d, the host goes on answering and no copy stays in .import", { timeout: LONG }, async (langue, largeur, hauteur, texte, abime) => {
    const page = await pageDesDecks({ langue, largeur, hauteur });
    const dialogue = page.getByRole("dialog");
    await choisir(page, "piege.apkg", Buffer.from(paquet({ "collection.anki2": await collectionPiegee(VUE_SANS_FIN) })));
    await dialogue.getByText(texte).waitFor();
    await capturer(page, `decks-import-anki-piege-${langue}`);
    expect(await page.evaluate(() => window.__VEROLUNE__!.invoke("vault_list", { rel: ".import" }))).toEqual([]);
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });
    // The page's other calls are answered: a normal package imports next.
    await choisir(page, "ecg.apkg", Buffer.from(paquet({ "collection.anki21": await collection11({ modeles: { 7: ["Recto", "Verso"] }, notes: [{ id: 1, mid: 7, flds: ["Onde P", "Oreillettes"] }] }) })));
    await dialogue.getByText(langue === "fr" ? "ecg importé" : "ecg imported").waitFor();
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });
    // A package whose collection is no database: the program's words.
    await choisir(page, "abime.apkg", Buffer.from(paquet({ "collection.anki2": new TextEncoder().encode("pas une base SQLite, vraiment pas, même relue") })));
    await dialogue.getByText(abime).waitFor();
    await capturer(page, `decks-import-anki-abime-${langue}`);
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });
  });
});

describe("decks found in the vault folder", () => {
  const ecrire = (page: Page, rel: string, text: string) => page.evaluate(([r, t]) => window.__VEROLUNE__!.invoke("vault_write_text", { rel: r, text: t }), [rel, text] as const);

  it.each([
    ["fr", "1 deck dans le dossier Decks/ n'est pas encore dans l'app", "2 decks dans le dossier Decks/ ne sont pas encore dans l'app"],
    ["en", "1 deck in the Decks/ folder is not in the app yet", "2 decks in the Decks/ folder are not in the app yet"],
  ])("counts them in the banner in %s", { timeout: LONG }, async (langue, un, deux) => {
    const page = await pageDesDecks({ langue });
    await ecrire(page, "Decks/Cardiologie/Valves/deck.json", deckJson({ notes: [{ type: "basic", fields: { front: "mitrale" } }] }));
    await page.reload();
    await page.getByText(un).waitFor();
    await capturer(page, `decks-dossier-banniere-${langue}`);
    await ecrire(page, "Decks/Pneumo.json", deckJson({ notes: [{ type: "basic", fields: { front: "asthme" } }] }));
    await page.reload();
    await page.getByText(deux).waitFor();
    await page.getByRole("button", { name: langue === "fr" ? "Plus tard" : "Later" }).click();
    await page.getByText(deux).waitFor({ state: "detached" });
  });

  it("imports the ticked decks to their destinations from its window", { timeout: LONG }, async () => {
    const page = await pageDesDecks();
    await ecrire(page, "Decks/Cardiologie/Valves/deck.json", JSON.stringify({ format: "tressin-deck", version: 1, deck: { name: "Valves" }, notes: [{ type: "basic", fields: { front: "mitrale" } }] }));
    await ecrire(page, "Decks/Néphro/Rein/Glomérule/deck.json", JSON.stringify({ format: "tressin-deck", version: 1, deck: { name: "Glomérule" }, notes: [] }));
    await ecrire(page, "Decks/Pneumo.json", "{cassé");
    await page.reload();
    await page.getByText("3 decks dans le dossier Decks/ ne sont pas encore dans l'app").waitFor();
    await page.getByRole("button", { name: "Voir" }).click();
    const fenetre = page.getByRole("dialog", { name: "Decks du dossier" });
    await fenetre.getByRole("option", { name: "Néphro › Rein (nouveau)" }).waitFor({ state: "attached" });
    expect(await fenetre.getByLabel("Destination").first().inputValue()).toBe("chemin");
    await capturer(page, "decks-dossier-fenetre");
    await fenetre.getByRole("checkbox", { name: "Glomérule" }).uncheck();
    await fenetre.getByRole("button", { name: "Importer (2)" }).click();
    await fenetre.getByText("1 deck importé").waitFor();
    await fenetre.getByText(/^Pneumo : /).waitFor();
    await capturer(page, "decks-dossier-rapport");
    await page.keyboard.press("Escape");
    await fenetre.waitFor({ state: "detached" });
    expect(await requete(page, "SELECT d.name AS deck, s.name AS matiere FROM decks d LEFT JOIN subjects s ON s.id = d.subject_id")).toEqual([{ deck: "Valves", matiere: "Cardiologie" }]);
    // The failed file is marked seen: only the unticked folder is still offered.
    await page.getByText("1 deck dans le dossier Decks/ n'est pas encore dans l'app").waitFor();
  });
});

describe("the transfer reports", () => {
  async function pageDeTest(langue?: string): Promise<Page> {
    const f = await ouvrirFenetre(essai.navigateur);
    fenetres.push(f);
    if (langue) await f.page.addInitScript((l) => localStorage.setItem("verolune.langue", l), langue);
    await f.page.goto(`${inject("adressePages")}/transferts.html`);
    await f.page.waitForFunction(() => "gestes" in window);
    return f.page;
  }

  it("shows the progression export while it is prepared, then its report; the Anki report", async () => {
    const page = await pageDeTest();
    const dialogue = page.getByRole("dialog");
    expect(await page.getByRole("button", { name: "Importer un deck" }).count()).toBe(0);
    await page.evaluate(() => window.gestes.progression());
    await dialogue.getByText("Préparation de tous les decks, images comprises…").waitFor();
    await dialogue.getByRole("heading", { name: "Partage de deck" }).waitFor();
    await capturer(page, "decks-envoi");
    await page.evaluate(() => window.liberer());
    await dialogue.getByText("Progression.zip prêt").waitFor();
    await dialogue.getByText("3 decks, 120 cartes").waitFor();
    await dialogue.getByText("2 images absentes de cet appareil, donc pas dans le fichier.").waitFor();
    await capturer(page, "decks-progression-envoyee");
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });

    await page.evaluate(() => window.gestes.anki("d1", "Cardio"));
    await dialogue.getByRole("heading", { name: "Export pour Anki" }).waitFor();
    await dialogue.getByText("1 note → 2 cartes, échéances comprises").waitFor();
    await dialogue.getByText("1 × occlusion sans image").waitFor();
    await capturer(page, "decks-anki-envoye");
  });

  it("reports a progression import and runs its two follow-ups, asking before deleting", async () => {
    const page = await pageDeTest();
    const dialogue = page.getByRole("dialog", { name: "Progression" });
    await page.getByTestId("import-deck-fichier").setInputFiles({ name: "prog.zip", mimeType: "application/zip", buffer: Buffer.from(zipSync({ "progression.json": new Uint8Array([123, 125]) })) });
    await dialogue.getByText("Progression reprise").waitFor();
    await dialogue.getByText("2 decks déjà là, mis à jour : Cardio, Pneumo").waitFor();
    await capturer(page, "decks-progression-reprise");
    await dialogue.getByRole("button", { name: "Les remettre" }).click();
    await dialogue.getByText("2 éléments que tu avais supprimés ici", { exact: false }).waitFor({ state: "detached" });
    await dialogue.getByRole("button", { name: "Les supprimer ici aussi" }).click();
    await page.getByText("1 deck : supprimé sur l'autre appareil. Ils seront supprimés de celui-ci, avec leur progression.").waitFor();
    await page.getByRole("button", { name: "Supprimer ici aussi", exact: true }).click();
    await dialogue.getByRole("button", { name: "Les supprimer ici aussi" }).waitFor({ state: "detached" });
    expect(await page.evaluate(() => window.suites)).toEqual(["restaurer", "supprimer"]);
  });

  it("tells a share that failed in its error state", async () => {
    const page = await pageDeTest();
    await page.evaluate(() => window.gestes.exporter("absent", "Cardio"));
    await page.getByRole("dialog").getByText("deck introuvable").waitFor();
  });
});
