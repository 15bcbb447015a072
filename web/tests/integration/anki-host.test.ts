// @vitest-environment jsdom
// Anki packages against the real host: the collection copied into ".import"
// and queried read-only there, zstd decoded there; an exported package read
// back and imported gives the same notes and study state.
import "../unit/francais";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { Blob as BlobNode, File as FileNode } from "node:buffer";
import { strToU8, unzipSync } from "fflate";
import { nouvelHote } from "./relais";
import { deck, fermer, ouvrir, PNG } from "./decksHote";
import {
  carteProtobuf,
  collection11,
  collection18,
  collectionPiegee,
  fichier,
  paquet,
  sqlJs,
  VUE_ENORME,
  VUE_SANS_FIN,
  zstdBrut,
  type ContenuAnki,
} from "../unit/ankiPaquets";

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

const { lireApkg } = await import("../../src/lib/decks/apkg");
const { importParsedDeck } = await import("../../src/lib/decks/importDeck");
const { createExportAnki } = await import("../../src/lib/decks/anki/paquet");
const { enregistrerImage } = await import("../../src/lib/decks/images");

const vivantes = (table: string) => hote.store.localDB.getAllSync(table).filter((r: any) => !r.deleted_at);
const importEnCours = async () => ((await hote.bridge.vaultList(".import")) as { name: string }[]).map((e) => e.name);

const CONTENU: ContenuAnki = {
  modeles: { 7: ["Recto", "Verso"] },
  notes: [{ id: 1, mid: 7, flds: ["Onde T", "Repolarisation"], tags: "ecg" }],
  cartes: [{ id: 10, nid: 1, ord: 0, type: 2, queue: 2, due: 30, ivl: 12, factor: 2500, reps: 4 }],
  reponses: [{ id: 1_700_000_000_000, cid: 10, ease: 3, type: 1, time: 5000 }],
};

beforeAll(async () => {
  Object.assign(hote, nouvelHote());
  await ouvrir(hote, "Coffre Anki");
});
afterAll(fermer);

// Real host commands and sql.js: more than the default on a busy machine.
const LONG = { timeout: 60_000 };

describe("reading packages through the host", LONG, () => {
  it.each([
    [
      "older schema, JSON media map",
      async () => ({ "collection.anki21": await collection11({ ...CONTENU, decks: { 5: "Cardio::ECG" } }), media: strToU8('{"0":"a.png"}'), "0": PNG }),
      "Cardio / ECG",
    ],
    [
      "newer schema compressed, zstd protobuf map, a WAL-marked copy",
      async () => ({
        "collection.anki2": await collection11({ notes: [] }),
        "collection.anki21b": zstdBrut(await collection18({ ...CONTENU, decks: { 5: "Cardio\u001fECG" } }, { wal: true })),
        media: zstdBrut(carteProtobuf(["a.png"])),
        "0": zstdBrut(PNG),
      }),
      "Cardio",
    ],
  ])("%s", async (_, entrees, nom) => {
    const d = await lireApkg(fichier("x.apkg", paquet(await entrees())));
    expect(d.name).toBe(nom);
    expect(d.notes).toHaveLength(1);
    expect(d.notes[0]).toMatchObject({ type: "basic", fields: { front: "Onde T", back: "Repolarisation" }, tags: ["ecg"] });
    expect(d.notes[0].scheduling?.[0]).toMatchObject({ state: "review", reps: 4, reviews: [{ rating: 3, durationMs: 5000 }] });
    expect(d.media.get("a.png")?.bytes).toEqual(PNG);
    expect(await importEnCours()).toEqual([]);
  });

  it("fails with the host's words on a collection that is no database or a cut zstd frame, leaving .import empty", async () => {
    await expect(lireApkg(fichier("x.apkg", paquet({ "collection.anki2": strToU8("pas une base SQLite, vraiment pas") })))).rejects.toThrow(
      /file is not a database/,
    );
    const coupe = zstdBrut(await collection11(CONTENU));
    await expect(lireApkg(fichier("x.apkg", paquet({ "collection.anki21b": coupe.slice(0, 200) })))).rejects.toThrow(
      /^décompression zstd échouée : /,
    );
    expect(await importEnCours()).toEqual([]);
  });
});

describe("a package made to hold the host up", LONG, () => {
  it.each([
    ["a view that never ends", VUE_SANS_FIN],
    ["a view of hundreds of megabytes", VUE_ENORME],
  ])("is refused in the host's words, leaves no copy in .import, and the host answers at once after it: %s", async (_, vue) => {
    const octets = paquet({ "collection.anki2": await collectionPiegee(vue) });
    await expect(lireApkg(fichier("piege.apkg", octets))).rejects.toThrow(
      /^base refusée, elle contient une vue ou un déclencheur : notes$/,
    );
    expect(await importEnCours()).toEqual([]);
    expect(await hote.bridge.dbQuery("SELECT 1 AS un", [])).toEqual([{ un: 1 }]);
  });
});

describe("an exported package", LONG, () => {
  it("passes the host's integrity check, and read back and imported gives the same notes, states and history", async () => {
    const cle = await enregistrerImage(new Blob([PNG], { type: "image/png" }), "image/png");
    const d = await deck(hote, { name: "Aller-retour" });
    const T = "2026-01-10T09:00:00.000Z";
    const notes: [string, string, Record<string, unknown>, Record<string, unknown>[]][] = [
      ["a", "basic", { front: "Q <b>gras</b>", back: "R", tags: ["anat", "s1"] }, [{ state: "new" }]],
      [
        "b",
        "basic_reversed",
        { front: "Cœur", back: "Heart" },
        [
          { state: "review", stability: 20, difficulty: 4, scheduled_days: 20, last_review: T, reps: 3, suspended: true },
          { state: "learning", stability: 1, difficulty: 6, reps: 1 },
        ],
      ],
      ["c", "cloze", { text: "Le {{c1::VG}} et le {{c3::VD}}", extra: "Schéma" }, [{ state: "relearning", stability: 2, difficulty: 8, reps: 6, lapses: 2 }, { state: "new" }]],
      [
        "o",
        "image_occlusion",
        { imageKey: cle, mode: "hideAll", occlusions: [{ id: "m1", x: 0.1, y: 0.2, w: 0.3, h: 0.4 }, { id: "m2", x: 0.5, y: 0.5, w: 0.25, h: 0.125 }] },
        [{ state: "new" }, { state: "review", stability: 5, difficulty: 5, scheduled_days: 5, last_review: T, reps: 2 }],
      ],
    ];
    const reponses = new Map<string, number>();
    for (const [n, type, fields, cartes] of notes) {
      await hote.store.writeRow("notes", `n-${n}`, { deck_id: d, type, fields });
      for (const [i, c] of cartes.entries()) {
        const id = `k-${n}${i}`;
        await hote.store.writeRow("cards", id, { note_id: `n-${n}`, template_index: i, due: T, elapsed_days: 0, scheduled_days: 0, lapses: 0, reps: 0, suspended: false, ...c });
        const reps = Number(c.reps ?? 0);
        reponses.set(`${n}${i}`, reps);
        for (let r = 0; r < reps; r++) {
          await hote.store.writeRow("review_logs", `${id}-r${r}`, {
            card_id: id, rating: r === 0 ? 1 : 3, state_before: r === 0 ? "new" : "review", reviewed_at: new Date(Date.parse(T) - (reps - r) * 86_400_000).toISOString(), duration_ms: 4000,
          });
        }
      }
    }

    const { exporterApkg } = createExportAnki({ sql: sqlJs });
    const r = await exporterApkg(d);
    expect(r).toMatchObject({ notes: 4, cartes: 7, revisions: 12, medias: 1, manquantes: 0 });
    const octets: Uint8Array = await hote.bridge.vaultRead("Exports/Aller-retour.apkg");
    await hote.bridge.vaultWrite(".import/verif.sqlite", unzipSync(octets)["collection.anki21"]);
    expect(await hote.bridge.sqliteQueryFile(".import/verif.sqlite", "PRAGMA integrity_check")).toEqual([{ integrity_check: "ok" }]);
    await hote.bridge.vaultRemove(".import/verif.sqlite");

    const lu = await lireApkg(fichier("Aller-retour.apkg", octets));
    const rapport = await importParsedDeck(lu);
    expect(rapport).toMatchObject({ notes: 4, cards: 7, media: 1, revisions: 12, cartesEtudiees: 4, skipped: [] });
    const importees = vivantes("notes").filter((n: any) => n.deck_id === rapport.deckId);
    expect(importees.map((n: any) => n.type)).toEqual(["basic", "basic_reversed", "cloze", "image_occlusion"]);
    const [a, b, c, o] = importees;
    expect(a.fields).toEqual({ front: "Q <b>gras</b>", back: "R", tags: ["anat", "s1"] });
    expect(b.fields).toEqual({ front: "Cœur", back: "Heart" });
    expect(c.fields).toEqual({ text: "Le {{c1::VG}} et le {{c3::VD}}", extra: "Schéma" });
    expect(o.fields).toMatchObject({ mode: "hideAll", occlusions: [{ x: 0.1, y: 0.2, w: 0.3, h: 0.4 }, { x: 0.5, y: 0.5, w: 0.25, h: 0.125 }] });
    expect(typeof o.fields.imageKey).toBe("string");

    const etat = (n: any) =>
      vivantes("cards")
        .filter((k: any) => k.note_id === n.id)
        .sort((x: any, y: any) => x.template_index - y.template_index)
        .map((k: any) => [k.state, k.suspended, vivantes("review_logs").filter((l: any) => l.card_id === k.id).length]);
    expect(importees.map(etat)).toEqual([
      [["new", false, 0]],
      [["review", true, 3], ["learning", false, 1]],
      [["relearning", false, 6], ["new", false, 0]],
      [["new", false, 0], ["review", false, 2]],
    ]);
    expect(await importEnCours()).toEqual([]);
  });
});
