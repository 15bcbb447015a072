// @vitest-environment jsdom
// Deck folders, deck import, the share archive and the decks found in the
// vault folder, against the real host: a vault in a scratch folder, the
// real store over it.
import "../unit/francais";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { Blob as BlobNode, File as FileNode } from "node:buffer";
import { unzipSync, zipSync } from "fflate";
import { nouvelHote } from "./relais";
import { deck, fermer, note, ouvrir, PNG } from "./decksHote";

const hote = vi.hoisted(() => ({}) as import("./relais").Hote);
// The page's own Blob and File (the ones of the test document cannot give their bytes back).
Object.assign(globalThis, { Blob: BlobNode, File: FileNode });
vi.mock("../../src/lib/bridge", async (original) => {
  const { relaisBridge } = await import("./relais");
  return relaisBridge(await original(), hote);
});
vi.mock("../../src/lib/localdb", async (original) => {
  const { relaisStore } = await import("./relais");
  return relaisStore(await original(), hote);
});
vi.mock("../../src/lib/sync/icloud", async (original) => ({
  ...(await original<object>()),
  adoptionPermise: () => hote.adoption,
}));

const { enregistrerImage } = await import("../../src/lib/decks/images");
const df = await import("../../src/lib/decks/deckFile");
const imp = await import("../../src/lib/decks/importDeck");
const { buildDeckShareZip, shareDeck } = await import("../../src/lib/decks/partage");
const { lireArchivesVues } = await import("../../src/lib/decks/archivesVues");
const tr = await import("../../src/lib/decks/trouves");

const deckJsonNomme = (name: string, notes: unknown[] = [{ type: "basic", fields: { front: "recto" } }], media: string[] = []) =>
  JSON.stringify({ format: "tressin-deck", version: 1, deck: { name }, media, notes });
const ecrire = (rel: string, t: string | Uint8Array) =>
  typeof t === "string" ? hote.bridge.vaultWriteText(rel, t) : hote.bridge.vaultWrite(rel, t);
const deckNomme = (nom: string) => vivantes("decks").find((d: any) => d.name === nom);
const nomDe = (table: string, id: unknown) => (id ? hote.store.localDB.getSync(table, id)?.name ?? hote.store.localDB.getSync(table, id)?.label : null);

const vivantes = (table: string) => hote.store.localDB.getAllSync(table).filter((r: any) => !r.deleted_at);
const fichier = (name: string, octets: Uint8Array | string) => {
  const b = typeof octets === "string" ? u8(octets) : octets;
  return { name, size: b.length, arrayBuffer: async () => b.slice().buffer };
};
const u8 = (t: string) => new Uint8Array(new TextEncoder().encode(t));
const existe = (rel: string) => hote.bridge.vaultExists(rel) as Promise<boolean>;

beforeAll(async () => {
  Object.assign(hote, nouvelHote());
  await ouvrir(hote);
});
afterAll(fermer);
beforeEach(() => {
  hote.adoption = { ok: true };
});

describe("deck.json", () => {
  it("is written in its key order with two-space indentation, pictures as media files", async () => {
    const cle = await enregistrerImage(new Blob([PNG], { type: "image/png" }), "image/png");
    const uuid = cle.slice(4, -4);
    const d = await deck(hote, { name: "Cardio" });
    await note(hote, d, "basic", { front: `<p>Cœur <img src="asset://localhost/x" data-mkey="${cle}"></p>`, back: "Pompe", tags: ["anat"] }, "2026-01-02");
    await note(hote, d, "cloze", { text: "{{c1::VG}}", context: [{ label: "Schéma", html: `<img data-mkey="${cle}">` }] }, "2026-01-01");
    await note(hote, d, "image_occlusion", { imageKey: cle, occlusions: [{ id: "a1", x: 0, y: 0, w: 0.5, h: 0.5 }], mode: "hideAll" }, "2026-01-03");

    const r = await df.writeDeckFolder(d);
    expect(r).toEqual({ dir: "Decks/Sans matière/Cardio", medias: 1, manquantes: [] });
    const texte: string = await hote.bridge.vaultReadText("Decks/Sans matière/Cardio/deck.json");
    const v = JSON.parse(texte);
    expect(texte).toBe(JSON.stringify(v, null, 2));
    expect(Object.keys(v)).toEqual(["format", "version", "deck", "media", "notes", "exportedAt"]);
    expect(v).toMatchObject({ format: "tressin-deck", version: 1, deck: { name: "Cardio" }, media: [`img-${uuid}.png`] });
    expect(v.notes.map((n: any) => n.type)).toEqual(["cloze", "basic", "image_occlusion"]);
    const [cloze, basic, occ] = v.notes;
    expect(Object.keys(basic)).toEqual(["type", "fields", "tags"]);
    expect(basic.tags).toEqual(["anat"]);
    expect(basic.fields).toEqual({ front: `<p>Cœur <img src="media/img-${uuid}.png"></p>`, back: "Pompe" });
    expect(cloze.fields.context).toEqual([{ label: "Schéma", html: `<img data-mkey="${cle}">` }]);
    expect(occ.fields.image).toBe(`media/img-${uuid}.png`);
    expect(occ.fields.imageKey).toBeUndefined();
    expect(JSON.stringify(v.notes.slice(1))).not.toContain("data-mkey");
    expect(await existe(`Decks/Sans matière/Cardio/media/img-${uuid}.png`)).toBe(true);

    // Read back, it gives the same notes (pictures found by their media name).
    const lu = await df.parseNativeDeck(v, async (nom) => ({ name: nom, bytes: PNG, mime: "image/png" }));
    expect(lu).toMatchObject({ name: "Cardio", source: "native", mediaManquants: 0 });
    expect([...lu.media.keys()]).toEqual([`img-${uuid}.png`]);
  });

  it("carries the scheduling of live cards in template order when asked", async () => {
    const d = await deck(hote, { name: "Planifié" });
    const n = await note(hote, d, "basic_reversed", { front: "a", back: "b" });
    const cartes = vivantes("cards").filter((c: any) => c.note_id === n);
    await hote.store.writeRow("cards", cartes[1].id, { state: "review", stability: 3.5, reps: 2, due: "2026-05-01T00:00:00.000Z" });
    const { file } = df.buildDeckFile(d, { withScheduling: true })!;
    expect(file.notes[0].scheduling!.map((s) => [s.state, s.stability, s.reps])).toEqual(
      [...cartes].sort((a: any, b: any) => a.template_index - b.template_index).map((c: any) => (c.id === cartes[1].id ? ["review", 3.5, 2] : ["new", null, 0])),
    );
    expect(Object.keys(file.notes[0].scheduling![0])).toEqual(["state", "due", "stability", "difficulty", "reps", "lapses", "elapsedDays", "scheduledDays", "lastReview"]);
    expect(df.buildDeckFile("absent")).toBeUndefined();
  });

  it.each([
    [{ format: "autre", notes: [] }, "ce fichier n'est pas un deck Verolune"],
    [{ format: "tressin-deck" }, "ce fichier n'est pas un deck Verolune"],
    [[1, 2], "ce fichier n'est pas un deck Verolune"],
    [{ format: "tressin-deck", version: 2, notes: [] }, "deck créé par une version plus récente de Verolune (v2)"],
  ])("refuses %j", async (valeur, message) => {
    await expect(df.parseNativeDeck(valeur, async () => undefined)).rejects.toThrow(message);
  });

  it("reads a file without version, counts unreadable media as missing and never asks for names that climb out", async () => {
    const demandes: string[] = [];
    const lu = await df.parseNativeDeck(
      { format: "tressin-deck", media: ["a.png", "../x.png", "b\\c.png", "d/e.png", 4, "absent.png"], notes: [{ type: "basic", fields: "pas un objet" }] },
      async (nom) => (demandes.push(nom), nom === "a.png" ? { name: nom, bytes: PNG, mime: "image/png" } : undefined),
    );
    expect(demandes).toEqual(["a.png", "absent.png"]);
    expect(lu).toMatchObject({ name: "Deck importé", mediaManquants: 5, notes: [{ type: "basic", fields: {} }] });
  });
});

describe("deck folders", () => {
  it("gives two decks with one safe name their own folders and removes no folder a damaged record names", async () => {
    const a = await deck(hote, { name: "A/B" });
    const b = await deck(hote, { name: "A-B" });
    await note(hote, a, "basic", { front: "de A/B" });
    await note(hote, b, "basic", { front: "de A-B" });
    await hote.bridge.vaultWriteText("Cours/garde.txt", "ne pas effacer");
    await hote.bridge.vaultWriteText("Decks/Perso/deck.json", "{}");
    await hote.store.localDB.setMeta("deckDirs", { ...(await df.lireDeckDirs()), x1: "Cours", x2: "Decks", x3: "Decks/../Cours", x4: "Decks/Perso/" });

    const r = await df.writeAllDeckFolders();
    expect(r.ecrits).toBeGreaterThanOrEqual(2);
    const dirs = await df.lireDeckDirs();
    expect([dirs[a], dirs[b]]).toEqual(["Decks/Sans matière/A-B", "Decks/Sans matière/A-B (2)"]);
    expect(JSON.parse(await hote.bridge.vaultReadText("Decks/Sans matière/A-B/deck.json")).deck.name).toBe("A/B");
    expect(JSON.parse(await hote.bridge.vaultReadText("Decks/Sans matière/A-B (2)/deck.json")).deck.name).toBe("A-B");
    for (const f of ["Cours/garde.txt", "Decks/Perso/deck.json", "Decks/Sans matière/Cardio/deck.json"]) expect(await existe(f)).toBe(true);
    expect(Object.keys(dirs).filter((k) => k.startsWith("x"))).toEqual([]);

    // The deck recorded at the shared place keeps it whatever the deck order.
    await hote.store.writeRow("decks", b, { position: -1 });
    await df.writeAllDeckFolders();
    expect((await df.lireDeckDirs())[a]).toBe("Decks/Sans matière/A-B");
  });

  it("writes each time from the current subject, decks and notes, however many writes came before", async () => {
    const matiere = "matiere-suivie";
    await hote.store.writeRow("subjects", matiere, { name: "Hépato", position: 0 });
    const d = await deck(hote, { name: "Suivi", subject_id: matiere });
    await note(hote, d, "basic", { front: "premier" });
    expect((await df.writeDeckFolder(d))?.dir).toBe("Decks/Hépato/Suivi");
    expect((await df.writeDeckFolder(d))?.dir).toBe("Decks/Hépato/Suivi");

    await hote.store.writeRow("subjects", matiere, { name: "Hépatologie" });
    await note(hote, d, "basic", { front: "second" });
    expect((await df.writeDeckFolder(d))?.dir).toBe("Decks/Hépatologie/Suivi");
    const v = JSON.parse(await hote.bridge.vaultReadText("Decks/Hépatologie/Suivi/deck.json"));
    expect(v.notes.map((n: any) => n.fields.front).sort()).toEqual(["premier", "second"]);
    expect(await existe("Decks/Hépato/Suivi/deck.json")).toBe(false);

    // Another deck taking the same name in the same place gets the next free folder.
    const e = await deck(hote, { name: "Suivi", subject_id: matiere });
    expect((await df.writeDeckFolder(e))?.dir).toBe("Decks/Hépatologie/Suivi (2)");
    // The record, changed elsewhere, settles which of the two keeps the place.
    await hote.store.localDB.setMeta("deckDirs", { ...(await df.lireDeckDirs()), [d]: "Decks/Hépatologie/Suivi (2)", [e]: "Decks/Hépatologie/Suivi" });
    expect((await df.writeDeckFolder(e))?.dir).toBe("Decks/Hépatologie/Suivi");
  });

  it("keeps vanished decks' folders while adoption is not allowed", async () => {
    const d = await deck(hote, { name: "Éphémère" });
    await df.writeDeckFolder(d);
    await hote.store.removeDeckCascade(d);
    hote.adoption = { ok: false, raison: "pas encore lu" };
    await df.writeAllDeckFolders();
    expect(await existe("Decks/Sans matière/Éphémère/deck.json")).toBe(true);
    hote.adoption = { ok: true };
    await df.writeAllDeckFolders();
    expect(await existe("Decks/Sans matière/Éphémère/deck.json")).toBe(false);
    expect((await df.lireDeckDirs())[d]).toBeUndefined();
  });

  it("the watcher rewrites what changed, follows a rename, drops dynamic decks and goes on past a failing one", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const ecrits: string[] = [];
    const origine = hote.bridge.vaultWriteText;
    hote.bridge.vaultWriteText = (rel: string, t: string) => (ecrits.push(rel), origine(rel, t));
    try {
      const s = df.creerSurveillanceDesDecks();
      const neuf = await deck(hote, { name: "Neuf" });
      await s.startDeckFolderWatch(hote.cible);
      await vi.advanceTimersByTimeAsync(1500);
      await s.passeLancee();
      // Decks already mirrored are not written at start.
      expect(ecrits).toEqual(["Decks/Sans matière/Neuf/deck.json"]);

      ecrits.length = 0;
      await hote.store.writeRow("decks", neuf, { name: "Renommé" });
      await vi.advanceTimersByTimeAsync(1499);
      expect(ecrits).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      await s.passeLancee();
      expect(ecrits).toEqual(["Decks/Sans matière/Renommé/deck.json"]);
      expect(await existe("Decks/Sans matière/Neuf/deck.json")).toBe(false);

      ecrits.length = 0;
      const casse = await deck(hote, { name: "Cassé" });
      await hote.bridge.vaultWriteText("Decks/Sans matière/Cassé", "un fichier là où irait le dossier");
      ecrits.length = 0;
      const dyn = await deck(hote, { name: "Renommé2" });
      await hote.store.writeRow("decks", neuf, { is_dynamic: true });
      await vi.advanceTimersByTimeAsync(1500);
      await s.passeLancee();
      expect(ecrits.sort()).toEqual(["Decks/Sans matière/Cassé/deck.json", "Decks/Sans matière/Renommé2/deck.json"]);
      expect(await existe("Decks/Sans matière/Renommé/deck.json")).toBe(false);
      // A failed deck is not tried again until it changes.
      ecrits.length = 0;
      await s.rewriteChangedDeckFolders();
      expect(ecrits).toEqual([]);
      s.arreter(hote.cible);
      expect([casse, dyn].length).toBe(2);
    } finally {
      hote.bridge.vaultWriteText = origine;
      vi.useRealTimers();
    }
  });
});

describe("deck import", () => {
  const parsed = (notes: any[], extra: Record<string, unknown> = {}) => ({ name: "Import", notes, media: new Map(), source: "native" as const, ...extra });

  it.each([
    [{ type: "inconnu", fields: { front: "x" } }, "type de carte inconnu (inconnu)"],
    [{ type: "cloze", fields: { text: "  " } }, "cloze sans texte"],
    [{ type: "cloze", fields: { text: "pas de trou" } }, "cloze sans aucun trou {{c1::…}}"],
    [{ type: "image_occlusion", fields: { occlusionsEnPixels: true, occlusions: [] } }, "occlusion d'Anki 23.10 en pixels (réenregistre-la dans un Anki récent)"],
    [{ type: "image_occlusion", fields: { imageKey: "img:a.png", occlusions: [] } }, "occlusion sans masque"],
    [{ type: "image_occlusion", fields: { occlusions: [{ x: 0 }] } }, "occlusion sans image"],
    [{ type: "latex", fields: { latex: "x^2" } }, "carte sans recto"],
    [{ type: "basic", fields: { front: 3 } }, "carte sans recto"],
    [{ type: "basic_reversed", fields: { front: "a" } }, undefined],
  ])("judges %j", (n, raison) => {
    expect(imp.noteRejectReason(n)).toBe(raison);
  });

  it("names, places, cleans, validates and schedules as the file says", async () => {
    const avant = vivantes("decks").length;
    const maxPos = Math.max(...vivantes("decks").map((d: any) => d.position ?? 0));
    const r1 = await imp.importParsedDeck(parsed([{ type: "basic", fields: { front: "x" } }], { name: "  Cardio  " }));
    const r2 = await imp.importParsedDeck(parsed([{ type: "basic", fields: { front: "y" } }], { name: "Cardio" }));
    const r3 = await imp.importParsedDeck(parsed([{ type: "basic", fields: { front: "z" } }], { name: "" }));
    expect([r1.deckName, r2.deckName, r3.deckName]).toEqual(["Cardio (2)", "Cardio (3)", "Deck importé"]);
    expect(vivantes("decks").length).toBe(avant + 3);
    expect(hote.store.localDB.getSync("decks", r1.deckId)).toMatchObject({ position: maxPos + 1, subject_id: null, chapter_id: null });

    const vus: [number, number][] = [];
    const r = await imp.importParsedDeck(
      parsed([
        { type: "basic", fields: { front: '<p onclick="x()">Foie<script>alert(1)</script></p><a href=" javascript:alert(1)">l</a>', back: "<iframe src='x'></iframe>ok" }, tags: ["t1"] },
        { type: "cloze", fields: { text: "{{c1::a}} {{c2::b}}", context: [{ label: "L", html: '<img src="x" onerror="y()">' }] },
          scheduling: [{ state: "review", due: "2026-02-01T00:00:00Z", stability: 4, difficulty: 5, reps: 3, lapses: 1, elapsedDays: 2, scheduledDays: 4, lastReview: "2026-01-28T00:00:00Z", suspended: true,
            reviews: [{ rating: 3, stateBefore: "new", stability: null, difficulty: null, elapsedDays: 0, scheduledDays: 0, durationMs: 5000, reviewedAt: "2026-01-28T00:00:00Z" }, { rating: 9, reviewedAt: "2026-01-28T00:00:00Z" }, { rating: 2, reviewedAt: "jamais" }] }] },
        { type: "basic", fields: { front: "y" }, scheduling: ["pas un objet", { state: "bizarre", due: "pas une date", stability: Infinity, reps: NaN }] },
        { type: "cloze", fields: { text: "rien" } },
        { type: "cloze", fields: { text: "rien non plus" } },
        { type: "wat", fields: {} },
      ]),
      (fait, total) => vus.push([fait, total]),
    );
    expect(r).toMatchObject({ notes: 3, cards: 4, cartesEtudiees: 1, revisions: 1, media: 0, mediaManquants: 0 });
    expect(r.skipped).toEqual([{ reason: "cloze sans aucun trou {{c1::…}}", count: 2 }, { reason: "type de carte inconnu (wat)", count: 1 }]);
    expect(vus.at(-1)).toEqual([6, 6]);

    const notes = vivantes("notes").filter((n: any) => n.deck_id === r.deckId);
    const [basic, cloze, court] = notes;
    expect(basic.fields.front).toBe('<p>Foie</p><a>l</a>');
    expect(basic.fields.back).toBe("ok");
    expect(basic.fields.tags).toEqual(["t1"]);
    expect(cloze.fields.context).toEqual([{ label: "L", html: '<img src="x">' }]);
    const cartes = (nid: string) => vivantes("cards").filter((c: any) => c.note_id === nid).sort((a: any, b: any) => a.template_index - b.template_index);
    const [c1, c2] = cartes(cloze.id);
    expect(c1).toMatchObject({ state: "review", stability: 4, reps: 3, lapses: 1, suspended: true, elapsed_days: 2, scheduled_days: 4, due: "2026-02-01T00:00:00.000Z" });
    expect(c2).toMatchObject({ state: "new", stability: null, reps: 0, suspended: false });
    const [n1] = cartes(court.id);
    expect(n1).toMatchObject({ state: "new", due: n1.created_at, stability: null, reps: 0 });
    const logs = vivantes("review_logs").filter((l: any) => l.card_id === c1.id);
    expect(logs).toHaveLength(1);
    expect(logs[0]).toMatchObject({ rating: 3, state_before: "new", duration_ms: 5000, reviewed_at: "2026-01-28T00:00:00.000Z" });

    await imp.resetDeckProgress(r.deckId);
    expect(cartes(cloze.id)[0]).toMatchObject({ state: "new", stability: null, reps: 0, lapses: 0, suspended: false, is_leech: false, last_review: null });
    expect(vivantes("review_logs").filter((l: any) => l.card_id === c1.id)).toEqual([]);
    expect(vivantes("notes").filter((n: any) => n.deck_id === r.deckId)).toHaveLength(3);
  });

  it("imports a zip with its pictures, a lone deck.json without them, and refuses what is not a deck", async () => {
    const deckJson = (media: string[], notes: unknown[]) => JSON.stringify({ format: "tressin-deck", version: 1, deck: { name: "Zip" }, media, notes });
    const notes = [
      { type: "basic", fields: { front: '<img src="media/dose%2050%25.png"><img src="media/dose 50%.png">' } },
      { type: "image_occlusion", fields: { image: "media/schema.png", occlusions: [{ id: "a1", x: 0, y: 0, w: 1, h: 1 }] } },
      { type: "basic", fields: { front: '<img src="media/..%2F..%2Fevil.png">' } },
    ];
    const zip = zipSync({
      "Zip/deck.json": u8(deckJson(["dose 50%.png", "schema.png", "../../evil.png"], notes)),
      "Zip/media/dose 50%.png": PNG,
      "Zip/media/schema.png": PNG,
      "Zip/media/../../evil.png": PNG,
    });
    const r = await imp.importDeckFile(fichier("zip.verolune.zip", zip));
    expect(r).toMatchObject({ deckName: "Zip", notes: 3, media: 2, mediaManquants: 1 });
    const [n1, occ, n3] = vivantes("notes").filter((n: any) => n.deck_id === r.deckId);
    const cles = [...n1.fields.front.matchAll(/data-mkey="([^"]+)"/g)].map((m) => m[1]);
    expect(cles).toHaveLength(2);
    expect(cles[0]).toBe(cles[1]);
    expect(n1.fields.front).not.toContain("src=");
    expect(occ.fields.imageKey).toMatch(/^img:/);
    expect(occ.fields.image).toBeUndefined();
    expect(n3.fields.front).toContain('src="media/..%2F..%2Fevil.png"');
    expect(await existe("../evil.png").catch(() => false)).toBe(false);
    expect(await existe(`_Images/${cles[0].slice(4)}`)).toBe(true);

    const seul = await imp.importDeckFile(fichier("deck.json", deckJson(["schema.png"], [notes[1]])));
    expect(seul).toMatchObject({ notes: 0, mediaManquants: 1, skipped: [{ reason: "occlusion sans image", count: 1 }] });

    const avant = vivantes("decks").length;
    for (const [f, message] of [
      [fichier("a.json", "{pas du json"), /JSON/],
      [fichier("a.json", '{"format":"tressin-deck","version":2,"notes":[]}'), /\(v2\)/],
      [fichier("a.zip", zipSync({ "x.txt": PNG })), /^archive sans deck\.json$/],
      [fichier("a.zip", zipSync({ "progression.json": PNG })), /c'est un fichier de progression/],
      [fichier("a.pdf", "x"), /^format non reconnu : a\.pdf \(attendu \.apkg, \.zip, \.json, \.csv, \.tsv ou \.txt\)$/],
    ] as const) {
      await expect(imp.readDeckFile(f)).rejects.toThrow(message);
    }
    expect(vivantes("decks").length).toBe(avant);
  });
});

describe("a failed import", () => {
  const TABLES = ["decks", "notes", "cards", "review_logs"];
  // The collection in memory and on disk, and the pictures folder.
  const collection = async () => {
    await hote.store.flushLocalWrites();
    const memoire = TABLES.map((t) => hote.store.localDB.getAllSync(t).map((r: any) => r.id).sort());
    const disque: string[][] = [];
    for (const t of TABLES) disque.push((await hote.bridge.dbQuery(`SELECT id FROM ${t} ORDER BY id`)).map((r: any) => r.id));
    const images = (await hote.bridge.vaultList("_Images").catch(() => [])).map((e: any) => e.name).sort();
    return { memoire, disque, images };
  };
  const etudiee = (i: number, image = `p${i % 2}.png`) => ({
    type: "basic",
    fields: { front: `<img src="${image}"> ${i}`, back: "verso" },
    scheduling: [{ state: "review", due: "2026-02-01T00:00:00Z", stability: 4, difficulty: 5, reps: 1, lastReview: "2026-01-28T00:00:00Z",
      reviews: [{ rating: 3, stateBefore: "new", reviewedAt: "2026-01-28T00:00:00Z" }] }],
  });
  const media = (...noms: string[]) => new Map<string, any>(noms.map((name) => [name, { name, bytes: PNG, mime: "image/png" }]));
  const paquet = (notes: any[], m: Map<string, any>) => ({ name: "Échoue", notes, media: m, source: "apkg" as const });

  it.each([
    ["an unreadable picture at the fourth note", "image illisible : casse.png", () => {
      const m = media("p0.png", "p1.png");
      m.set("casse.png", { name: "casse.png", mime: "image/png", get bytes(): Uint8Array<ArrayBuffer> { throw new Error("image illisible : casse.png"); } });
      return paquet([0, 1, 2, 3, 4].map((i) => etudiee(i, i === 3 ? "casse.png" : undefined)), m);
    }],
    ["the host refusing the third picture", "écriture refusée", () => {
      let n = 0;
      const ecrire = hote.bridge.vaultWrite;
      vi.spyOn(hote.bridge, "vaultWrite").mockImplementation((...a: unknown[]) => (++n === 3 ? Promise.reject(new Error("écriture refusée")) : ecrire(...a)));
      return paquet([0, 1, 2, 3].map((i) => etudiee(i, `p${i}.png`)), media("p0.png", "p1.png", "p2.png", "p3.png"));
    }],
  ])("leaves the collection and the pictures as they were: %s", async (_cas, message, fixture) => {
    await imp.importParsedDeck(paquet([etudiee(9)], media("p0.png", "p1.png")));
    const avant = await collection();
    try {
      await expect(imp.importParsedDeck(fixture())).rejects.toThrow(message);
    } finally {
      vi.restoreAllMocks();
    }
    expect(avant.images.length).toBeGreaterThan(0);
    expect(await collection()).toEqual(avant);
  });

  it("takes back what reached the database when the host refuses a transaction part way through the flush", async () => {
    const avant = await collection();
    const [{ n }] = await hote.bridge.dbQuery("SELECT count(*) AS n FROM review_logs");
    // 300 notes, 300 cards and 300 answers: the second transaction of the flush is refused.
    await hote.bridge.dbExec(
      `CREATE TRIGGER plein BEFORE INSERT ON review_logs WHEN (SELECT count(*) FROM review_logs) >= ${n + 200} BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END`,
    );
    const erreur = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const notes = Array.from({ length: 300 }, (_, i) => ({ ...etudiee(i), fields: { front: `carte ${i}`, back: "verso" } }));
      await expect(imp.importParsedDeck(paquet(notes, new Map()))).rejects.toThrow(/disk is full/);
    } finally {
      await hote.bridge.dbExec("DROP TRIGGER plein");
      erreur.mockRestore();
    }
    expect(await collection()).toEqual(avant);
  });
});

describe("share archive", () => {
  it("holds only deck.json when the pictures are absent, is remembered as seen, and imports as a second deck", async () => {
    const d = await deck(hote, { name: "Foie/Rate" });
    await note(hote, d, "basic", { front: '<img data-mkey="img:absente.png">Foie' });
    const r = await shareDeck(d);
    expect(r).toMatchObject({ notes: 1, medias: 0, manquantes: ["img-absente.png"] });
    expect(r.fichier.name).toBe("Foie-Rate.verolune.zip");
    expect(r.chemin!.endsWith("/Decks/Foie-Rate.verolune.zip")).toBe(true);
    const octets = new Uint8Array(await r.fichier.arrayBuffer());
    expect(Object.keys(unzipSync(octets))).toEqual(["Foie-Rate/deck.json"]);
    expect([...(await lireArchivesVues())]).toContain(`Decks/Foie-Rate.verolune.zip|${octets.length}`);
    const i = await imp.importDeckFile(fichier(r.fichier.name, octets));
    expect(i).toMatchObject({ deckName: "Foie/Rate (2)", notes: 1, mediaManquants: 1 });

    const vide = await deck(hote, { name: "Vide" });
    await expect(buildDeckShareZip(vide)).rejects.toThrow("ce deck n'a aucune carte : il n'y a rien à partager");
    await expect(buildDeckShareZip("absent")).rejects.toThrow("deck introuvable");
  });
});

describe("decks found in the vault folder", () => {
  beforeEach(async () => {
    await hote.bridge.vaultRemove("Decks").catch(() => false);
  });

  describe("what the folder scan offers", () => {
    it("lists new folders and files, folding names, and skips what belongs to a deck or was seen", async () => {
      await deck(hote, { name: "Néphrologie" });
      await ecrire("Decks/Cardio/Valves/deck.json", deckJsonNomme("Valves"));
      await ecrire("Decks/Cardio/Valves/media/schema.png", PNG);
      await ecrire("Decks/Cardio/Valves/notes.txt", "dans le dossier d'un deck");
      await ecrire("Decks/Cardio/Valves/sous/liste.csv", "sous le dossier d'un deck");
      await ecrire("Decks/Sans matière/Lonely/deck.json", deckJsonNomme("Lonely"));
      await ecrire("Decks/nephrologie/deck.json", deckJsonNomme("x"));
      await ecrire("Decks/Partagé.verolune.zip", zipSync({ "P/deck.json": u8(deckJsonNomme("Partagé")) }));
      await ecrire("Decks/NÉPHROLOGIE.verolune.zip", zipSync({ "N/deck.json": u8(deckJsonNomme("N")) }));
      await ecrire("Decks/media/x.json", "{}");
      await ecrire("Decks/Pneumo/Asthme.json", deckJsonNomme("Asthme"));
      await ecrire("Decks/vu.json", deckJsonNomme("Vu"));
      await ecrire("Decks/lisez-moi.md", "pas un deck");
      await hote.store.localDB.setMeta("deckArchivesVues", ["Decks/vu.json|" + deckJsonNomme("Vu").length]);

      const liste = await tr.findDeckFolders();
      expect(liste.map((f) => [f.rel, f.nom, f.archive])).toEqual([
        ["Decks/Cardio/Valves/deck.json", "Valves", false],
        ["Decks/Partagé.verolune.zip", "Partagé", true],
        ["Decks/Pneumo/Asthme.json", "Asthme", true],
        ["Decks/Sans matière/Lonely/deck.json", "Lonely", false],
      ]);
      const [valves, partage, asthme, seul] = liste;
      expect(valves).toMatchObject({ destLabel: "Cardio", nouvelleDest: true, subjectId: null });
      expect(partage).toMatchObject({ destLabel: "Sans matière", nouvelleDest: false });
      expect(asthme.destLabel).toBe("Pneumo");
      expect(seul).toMatchObject({ destLabel: "Sans matière", nouvelleDest: false, subjectId: null });

      // A file that changes size is new again; nothing is offered while adoption waits.
      await ecrire("Decks/vu.json", deckJsonNomme("Vu", []));
      expect((await tr.findDeckFolders()).map((f) => f.nom)).toContain("vu");
      hote.adoption = { ok: false, raison: "pas encore lu" };
      expect(await tr.findDeckFolders()).toEqual([]);
    });

    it("does not offer a share archive of a deck of this device, even after a rename", async () => {
      const d = await deck(hote, { name: "Rein/Uretère" });
      await note(hote, d, "basic", { front: "rein" });
      await shareDeck(d);
      await hote.store.writeRow("decks", d, { name: "Reins" });
      expect(await tr.findDeckFolders()).toEqual([]);
      expect((await tr.importNewDeckFolders()).importes).toEqual([]);
    });
  });

  describe("importing found decks", () => {
    it("places a folder two levels down in the subject and chapter it names, creating them, and makes it the deck's folder", async () => {
      await ecrire("Decks/Hémato/Anémies/Fer/deck.json", deckJsonNomme("Fer", [{ type: "basic", fields: { front: '<img src="media/frottis.png">' } }], ["frottis.png", "../absent.png"]));
      await ecrire("Decks/Hémato/Anémies/Fer/media/frottis.png", PNG);
      const [f] = await tr.findDeckFolders();
      const r = await tr.importFoundDeck(f);
      expect(r).toEqual({ nom: "Fer", notes: 1, cartes: 1, imagesManquantes: 1 });
      const d = deckNomme("Fer");
      expect([nomDe("subjects", d.subject_id), nomDe("chapters", d.chapter_id)]).toEqual(["Hémato", "Anémies"]);
      expect((await df.lireDeckDirs())[d.id]).toBe("Decks/Hémato/Anémies/Fer");
      expect(await tr.findDeckFolders()).toEqual([]);
    });

    it("takes the destination chosen, and a deck whose name had to change moves to its own folder at the next pass", async () => {
      await deck(hote, { name: "Doublon" });
      await ecrire("Decks/Ailleurs/doublon/deck.json", deckJsonNomme("Doublon"));
      const r = await tr.importFoundDeck({ rel: "Decks/Ailleurs/doublon/deck.json", archive: false, size: 1 }, { subjectId: null, chapterId: null });
      expect(r.nom).toBe("Doublon (2)");
      const d = deckNomme("Doublon (2)");
      expect([d.subject_id, d.chapter_id]).toEqual([null, null]);
      const s = df.creerSurveillanceDesDecks();
      await s.rewriteChangedDeckFolders();
      expect(await hote.bridge.vaultExists("Decks/Sans matière/Doublon (2)/deck.json")).toBe(true);
      expect(await hote.bridge.vaultExists("Decks/Ailleurs/doublon/deck.json")).toBe(false);
    });

    it("the automatic pass imports folders then files, ignores a folder named like a deck, reports failures alone and marks every file seen", async () => {
      await deck(hote, { name: "Pneumo" });
      await ecrire("Decks/pneumo/deck.json", deckJsonNomme("Pneumo"));
      await ecrire("Decks/Uro/deck.json", deckJsonNomme("Uro"));
      await ecrire("Decks/Illisible/deck.json", "{pas du json");
      await ecrire("Decks/Uro.verolune.zip", zipSync({ "U/deck.json": u8(deckJsonNomme("Uro")) }));
      await ecrire("Decks/futur.json", JSON.stringify({ format: "tressin-deck", version: 3, notes: [] }));
      await ecrire("Decks/Endoc.json", deckJsonNomme("Endoc"));

      const r = await tr.importNewDeckFolders();
      expect(r.importes.map((x) => x.nom)).toEqual(["Uro", "Endoc"]);
      expect(r.ignores).toEqual([{ nom: "pneumo", raison: "un paquet porte déjà ce nom" }]);
      expect(r.erreurs).toHaveLength(2);
      expect(r.erreurs[0]).toMatch(/^Illisible : /);
      expect(r.erreurs[1]).toBe("futur.json : deck créé par une version plus récente de Verolune (v3)");
      const vues = [...(await lireArchivesVues())].map((v) => v.split("|")[0]);
      expect(vues).toEqual(expect.arrayContaining(["Decks/Uro.verolune.zip", "Decks/futur.json", "Decks/Endoc.json"]));
      // Nothing twice.
      const encore = await tr.importNewDeckFolders();
      expect(encore.importes).toEqual([]);
      expect(await hote.bridge.vaultExists("Decks/pneumo/deck.json")).toBe(true);
    });
  });

  describe("name folding", () => {
    it.each([
      ["  Néphro   Logie ", "nephro logie"],
      ["ÉCG", "ecg"],
      ["Cœur", "cœur"],
    ])("%j folds to %j", (nom, plie) => {
      expect(tr.foldDeckName(nom)).toBe(plie);
    });
    it.each([
      ["Foie-Rate.verolune.zip", "Foie-Rate"],
      ["paquet.APKG", "paquet"],
      ["liste.Verolune.TSV", "liste"],
      ["deck.json", "deck"],
    ])("%j has the base name %j", (nom, base) => {
      expect(tr.nomDeBase(nom)).toBe(base);
    });
  });
});
