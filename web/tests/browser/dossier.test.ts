// The settings' folder tab against the real host: renaming, moving and
// changing the vault folder through queued picker answers, the folder
// synchronisation with its step labels and its reports, the blocked-sends
// badge over stubbed host replies, and a progression archive imported
// through the deck import dialog. Each test has a vault of its own.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { capturer } from "./navigateur";
import { ouvrirSurHarnais } from "./harnais";
import { lignesEnBase, semer, type Lignes } from "./semer";
import { zipSync, strToU8 } from "fflate";
import { cheminImage } from "../../src/lib/decks/images";
import { buildProgressionZip } from "../../src/lib/sync/progression";
import { essaiSurHarnais } from "./essai";

const essai = essaiSurHarnais();
const { fenetres } = essai;
let compteur = 0;
const LONG = 60_000;
const T = "2026-03-01T10:00:00.000Z";
const PDF = Buffer.from("%PDF-1.4\n% poly\n".repeat(30));

// Runs before the windows close: the file's hooks after each test come last.
afterEach(async () => {
  await essai.harnais.retarder("vault_scan", 0);
});

const ARBRE: Lignes = {
  academic_years: [{ id: "y1", label: "DFGSM2", position: 0, created_at: T, updated_at: T }],
  semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
  subjects: [{ id: "m1", semester_id: "s1", name: "Cardiologie", position: 0, updated_at: T }],
};

async function coffre(o: { lignes?: Lignes; fichiers?: Record<string, Buffer>; sombre?: boolean } = {}): Promise<{ page: Page; dossier: string }> {
  const dossier = join(essai.harnais.home, `Coffre dossier ${++compteur}`);
  mkdirSync(dossier, { recursive: true });
  for (const [rel, octets] of Object.entries(o.fichiers ?? {})) {
    mkdirSync(dirname(join(dossier, rel)), { recursive: true });
    writeFileSync(join(dossier, rel), octets);
  }
  const f = await ouvrirSurHarnais(essai.navigateur, essai.harnais, { colorScheme: o.sombre ? "dark" : "light" });
  fenetres.push(f);
  const { page } = f;
  await page.evaluate((d) => {
    localStorage.setItem("tressin.vaultRoot", d);
    localStorage.setItem("verolune.langue", "fr");
    localStorage.setItem("verolune.usage", JSON.stringify(["cours", "flashcards", "qcm", "planning", "j"]));
    localStorage.setItem("verolune.usage.j", "1");
  }, dossier);
  await page.goto(essai.harnais.origine + "/");
  await page.locator(".appnav").waitFor();
  await semer(page, o.lignes ?? ARBRE);
  await page.locator(".appnav").waitFor();
  return { page, dossier };
}

async function ongletDossier(page: Page): Promise<void> {
  await page.keyboard.press("Control+Comma");
  await page.getByRole("tab", { name: "Dossier" }).click();
  await page.getByRole("dialog", { name: "Réglages : Dossier" }).waitFor();
}

describe("the folder tab", () => {
  it("renames, moves and changes the vault folder; a cancelled picker and an unchanged name do nothing", { timeout: LONG }, async () => {
    const { page, dossier } = await coffre();
    await ongletDossier(page);
    const reglages = page.getByRole("dialog", { name: "Réglages : Dossier" });
    await reglages.getByText("Gérer le dossier").waitFor();
    await reglages.locator(".dos-chemin code", { hasText: dossier }).waitFor();
    await capturer(page, "dossier-onglet");

    // Renaming: an unchanged name does nothing, a new one renames on disk.
    await reglages.getByRole("button", { name: "Renommer" }).click();
    let invite = page.getByRole("dialog", { name: "Renommer le dossier" });
    await invite.getByRole("button", { name: "Renommer" }).click();
    await invite.waitFor({ state: "detached" });
    expect(await reglages.locator(".dos-statut").count()).toBe(0);
    await reglages.getByRole("button", { name: "Renommer" }).click();
    invite = page.getByRole("dialog", { name: "Renommer le dossier" });
    await invite.getByRole("textbox").fill("Coffre renommé");
    await invite.getByRole("button", { name: "Renommer" }).click();
    await reglages.getByText("Dossier déplacé — rien n'a été copié.").waitFor();
    const renomme = join(essai.harnais.home, "Coffre renommé");
    expect(existsSync(join(renomme, "verolune.db"))).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem("tressin.vaultRoot"))).toBe(renomme);

    // Moving: a cancelled picker does nothing; a chosen parent moves the folder into it.
    await essai.harnais.repondreSelecteur(null);
    await reglages.getByRole("button", { name: "Déplacer" }).click();
    const parent = join(essai.harnais.home, "Ailleurs");
    mkdirSync(parent);
    await essai.harnais.repondreSelecteur(parent);
    await reglages.getByRole("button", { name: "Déplacer" }).click();
    await reglages.locator(".dos-chemin code", { hasText: join(parent, "Coffre renommé") }).waitFor();
    expect(existsSync(join(parent, "Coffre renommé", "verolune.db"))).toBe(true);

    // Changing: the same folder does nothing; another one is copied after its confirmation.
    await essai.harnais.repondreSelecteur(join(parent, "Coffre renommé"));
    await reglages.getByRole("button", { name: "Changer de dossier" }).click();
    const copie = join(essai.harnais.home, "Copie");
    mkdirSync(copie);
    await essai.harnais.repondreSelecteur(copie);
    await reglages.getByRole("button", { name: "Changer de dossier" }).click();
    const confirmation = page.getByRole("dialog", { name: "Utiliser « Copie » ?" });
    await confirmation.getByText("Tout est COPIÉ vers", { exact: false }).waitFor();
    await confirmation.getByRole("button", { name: "Copier et utiliser ce dossier" }).click();
    await reglages.getByText(/fichiers? copiés? — \d+(\.\d)? (o|Ko|Mo)\./).waitFor();
    await capturer(page, "dossier-copie");
    expect(existsSync(join(copie, "verolune.db"))).toBe(true);
    expect(existsSync(join(parent, "Coffre renommé", "verolune.db"))).toBe(true);
  });
});

describe("the folder synchronisation", () => {
  it("shows its steps on the button, adopts a dropped file, merges a look-alike subject on request, then finds all in agreement", { timeout: LONG }, async () => {
    const lignes: Lignes = {
      ...ARBRE,
      subjects: [
        ...ARBRE.subjects,
        { id: "m2", semester_id: "s1", name: "Physio respi", position: 1, updated_at: T },
        { id: "m3", semester_id: "s1", name: "Physiologie respiratoire", position: 2, updated_at: T },
      ],
    };
    const { page } = await coffre({ lignes, fichiers: { "Cours/DFGSM2/S1/Cardiologie/Poly valves/Poly valves.pdf": PDF }, sombre: true });
    await ongletDossier(page);
    await essai.harnais.retarder("vault_scan", 1500);
    await page.getByRole("button", { name: "Synchroniser" }).click();
    await page.getByRole("button", { name: "Lecture du dossier…" }).waitFor();
    await capturer(page, "dossier-synchro-en-cours");
    await essai.harnais.retarder("vault_scan", 0);
    const rapport = page.getByRole("dialog", { name: "Synchronisation" });
    await rapport.getByText("fichier du dossier ajouté à l'application").waitFor();
    await rapport.getByText("Ça se ressemble : est-ce la même chose ?").waitFor();
    await capturer(page, "dossier-synchro-adopte");
    await rapport.getByRole("button", { name: "Réunir" }).click();
    await rapport.getByText("réunis", { exact: true }).waitFor();
    expect((await lignesEnBase(page, `SELECT title FROM documents`)).map((d) => d.title)).toEqual(["Poly valves"]);
    await page.waitForFunction(async () => {
      const r = (await window.__VEROLUNE__!.invoke("db_query", { sql: `SELECT id FROM subjects WHERE name LIKE 'Physio%'`, params: [] })) as unknown[];
      return r.length === 1;
    });
    await rapport.getByRole("button", { name: "Terminé" }).click();
    await rapport.waitFor({ state: "detached" });

    // The merged subject's folder, made by the first pass, is empty now.
    await page.getByRole("button", { name: "Synchroniser" }).click();
    await rapport.getByText("dossier vide retiré du dossier Verolune").waitFor();
    await rapport.getByRole("button", { name: "Terminé" }).click();
    await page.getByRole("button", { name: "Synchroniser" }).click();
    await rapport.getByText("Tout est déjà d'accord avec le dossier.").waitFor();
    expect(await rapport.locator(".dos-comptes").count()).toBe(0);
    await capturer(page, "dossier-synchro-accord");
    await page.keyboard.press("Escape");
    await rapport.waitFor({ state: "detached" });
  });

  it("lists a document whose file is gone and removes it after its confirmation", { timeout: LONG }, async () => {
    const lignes: Lignes = {
      ...ARBRE,
      documents: [{ id: "d1", subject_id: "m1", title: "Poly perdu", kind: "pdf", size_bytes: 400, position: 0, updated_at: T }],
      _meta: [{ k: "docFiles", v: JSON.stringify({ d1: "Cours/DFGSM2/S1/Cardiologie/Poly perdu.pdf" }) }],
    };
    const { page } = await coffre({ lignes, fichiers: { "Cours/DFGSM2/S1/Cardiologie/Autre/Autre.pdf": PDF } });
    await ongletDossier(page);
    await page.getByRole("button", { name: "Synchroniser" }).click();
    const rapport = page.getByRole("dialog", { name: "Synchronisation" });
    await rapport.getByText("Fichiers disparus du dossier").waitFor();
    await rapport.getByText("DFGSM2/S1/Cardiologie/Poly perdu.pdf").waitFor();
    await capturer(page, "dossier-synchro-disparus");
    await rapport.getByRole("button", { name: "Retirer ce document" }).click();
    const question = page.getByRole("dialog", { name: "Retirer 1 document de l'application ?" });
    await question.getByRole("button", { name: "Retirer 1 document" }).click();
    await rapport.getByText("1 document retiré de l'application.").waitFor();
    await rapport.getByRole("button", { name: "Terminé" }).waitFor();
    await page.waitForFunction(async () => {
      const r = (await window.__VEROLUNE__!.invoke("db_query", { sql: `SELECT id FROM documents WHERE id = 'd1'`, params: [] })) as unknown[];
      return r.length === 0;
    });
  });
});

describe("the blocked-sends badge", () => {
  it("shows files that could not leave for iCloud and a measured reception, from the host's replies", { timeout: LONG }, async () => {
    const { page } = await coffre();
    // This host never reports blocked sends: its replies are stubbed on the way.
    const stubs: Record<string, unknown> = {
      icloud_etat: { disponible: true, conteneur: "/icloud", actif: true, donneesPresentes: true },
      icloud_envois: { envoyes: 3, enCours: 0, bloques: 2, octetsBloques: 1536, quotaPlein: true, journalBloque: false, message: null, exemples: ["Cours/Cardio/Poly.pdf"] },
      icloud_progression: { envoi: { fait: 0, total: 0 }, reception: { fait: 512, total: 2048 }, mesure: true },
      icloud_tout_telecharger: 0,
      journal_lister: [],
      journal_empreinte: "x",
      journal_ecrire: null,
    };
    await page.route(
      (url) => url.pathname === "/ipc",
      async (route) => {
        const corps = route.request().postDataJSON() as { cmd?: string } | null;
        if (corps?.cmd && Object.hasOwn(stubs, corps.cmd)) await route.fulfill({ json: { ok: stubs[corps.cmd] } });
        else await route.fallback();
      },
    );
    await page.reload();
    await page.locator(".appnav").waitFor();
    const badge = page.getByRole("button", { name: "iCloud plein" });
    await badge.waitFor();
    await badge.click();
    const pop = page.getByRole("dialog", { name: "Des fichiers n'ont pas pu partir dans iCloud" });
    await pop.getByText("2 fichiers (1,5 Ko) n'ont pas pu y partir.", { exact: false }).waitFor();
    await pop.getByText("Cardio/Poly.pdf").waitFor();
    await capturer(page, "dossier-envois-bloques");
    await badge.click();
    await ongletDossier(page);
    const ligne = page.getByTestId("icloud-ligne");
    await ligne.getByText("Ton iCloud est plein : 2 fichiers en attente sur cet appareil.", { exact: false }).waitFor();
    // A measured reception shows its bar in bytes; nothing is measured for the blocked sends.
    await ligne.getByRole("progressbar", { name: "Réception depuis iCloud" }).waitFor();
    await ligne.getByText("512 o sur 2,0 Ko reçus").waitFor();
    expect(await ligne.getByRole("progressbar", { name: "Envoi vers iCloud" }).count()).toBe(0);
    await capturer(page, "dossier-icloud-bloque");
  });
});

describe("a progression archive through the import dialog", () => {
  /** The archive another device would export: one deck, a reviewed card and its review. */
  async function archiveDeLAutreAppareil(): Promise<Uint8Array> {
    const tables: Record<string, Record<string, unknown>[]> = {
      decks: [{ id: "DK", name: "Valves", is_dynamic: false, position: 0, subject_id: "m1", chapter_id: null, created_at: T, updated_at: T }],
      notes: [{ id: "N1", deck_id: "DK", type: "basic", fields: { front: "Valve mitrale ?", back: "Gauche" }, ai_generated: false, created_at: T, updated_at: T }],
      cards: [
        { id: "C1", note_id: "N1", template_index: 0, state: "review", due: "2026-03-10T08:00:00.000Z", stability: 8, difficulty: 5, elapsed_days: 4, scheduled_days: 8, reps: 3, lapses: 0, last_review: "2026-03-02T08:00:00.000Z", is_leech: false, suspended: false, created_at: T, updated_at: "2026-03-02T08:00:00.000Z" },
      ],
      review_logs: [{ id: "R1", card_id: "C1", rating: 3, state_before: "new", stability: null, difficulty: null, elapsed_days: 0, scheduled_days: 0, duration_ms: 4000, reviewed_at: "2026-03-02T08:00:00.000Z", updated_at: "2026-03-02T08:00:00.000Z" }],
    };
    const r = await buildProgressionZip(
      {
        lignes: (t) => (tables[t] ?? []).map((x) => ({ deleted_at: null, ...x }) as never),
        suppressions: async () => ({}),
        rangement: () => ["DFGSM2", "S1", "Cardiologie"],
        cheminImage,
        lireImage: async () => undefined,
        safeName: (x) => x,
        maintenant: () => Date.parse("2026-03-05T08:00:00.000Z"),
      },
      "DK",
    );
    return r.fichier.octets;
  }

  it("imports it once, finds it up to date the second time, and refuses a hostile one with its reason", { timeout: LONG }, async () => {
    const { page } = await coffre();
    await page.goto(essai.harnais.origine + "/flashcards");
    await page.getByRole("heading", { name: "Flashcards" }).waitFor();
    const octets = Buffer.from(await archiveDeLAutreAppareil());
    const choisir = (name: string, buffer: Buffer) => page.getByTestId("import-deck-fichier").setInputFiles({ name, mimeType: "application/zip", buffer });
    const dialogue = page.getByRole("dialog", { name: "Progression" });
    await choisir("Valves - progression 2026-03-05.verolune.zip", octets);
    await dialogue.getByText("Progression reprise").waitFor();
    await dialogue.getByText("1 deck ajouté : Valves").waitFor();
    await dialogue.getByText("1 révision ajoutée à l'historique").waitFor();
    await capturer(page, "progression-importee");
    expect(await lignesEnBase(page, `SELECT id, subject_id FROM decks`)).toEqual([{ id: "DK", subject_id: "m1" }]);
    expect(await lignesEnBase(page, `SELECT reps FROM cards WHERE id = 'C1'`)).toEqual([{ reps: 3 }]);
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });

    await choisir("Valves - progression 2026-03-05.verolune.zip", octets);
    await dialogue.getByText("Déjà à jour").waitFor();
    await page.keyboard.press("Escape");
    await dialogue.waitFor({ state: "detached" });

    const hostile = zipSync({ "progression.json": strToU8(JSON.stringify({ format: "verolune-progression", version: 1, decks: [], cards: [], media: { "img:../Cours/x.pdf": "x.pdf" } })) });
    await choisir("hostile.zip", Buffer.from(hostile));
    await page.getByRole("dialog").getByText("archive de progression refusée : nom dangereux « img:../Cours/x.pdf »").waitFor();
    await capturer(page, "progression-refusee");
    expect(await lignesEnBase(page, `SELECT count(*) AS n FROM decks`)).toEqual([{ n: 1 }]);
  });
});
