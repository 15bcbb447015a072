import { beforeEach, describe, expect, it, vi } from "vitest";
import { strFromU8, unzipSync } from "fflate";
import { createExportAnki, type ExportAnki } from "../../../src/lib/decks/anki/paquet";
import { magasin, ouvrirMagasin, poser } from "../study/magasinDeTest";
import { sqlJs } from "../ankiPaquets";

vi.mock("../../../src/lib/localdb", async (original) => (await import("../study/fauxMagasin")).magasinSurFauxHote(await original()));

const MAINTENANT = Date.UTC(2026, 2, 15, 14, 30, 12, 345);
const JOUR = 86_400_000;
const CRT = Math.floor(MAINTENANT / JOUR) * 86_400 - 365 * 86_400;
const PNG = Uint8Array.of(0x89, 0x50, 0x4e, 0x47);

type Ligne = Record<string, unknown>;

function exporteur(images: Record<string, Uint8Array> = {}) {
  const ecrits: { rel: string; octets: number[] }[] = [];
  const montres: string[] = [];
  const e = createExportAnki({
    sql: sqlJs,
    maintenant: () => MAINTENANT,
    lireImage: async (key) => images[key],
    pont: {
      vaultWrite: async (rel, octets) => (ecrits.push({ rel, octets: Array.from(octets) }), `/coffre/${rel}`),
      revealPath: async (p) => {
        montres.push(p);
        throw "pas de gestionnaire de fichiers";
      },
    },
  });
  return { ...e, ecrits, montres };
}

/** The package's entries in archive order, and its collection's tables as rows. */
async function ouvrir(r: ExportAnki) {
  const ordre: string[] = [];
  const entrees = unzipSync(r.fichier.bytes, { filter: (f) => (ordre.push(f.name), true) });
  const SQL = await sqlJs();
  const db = new SQL.Database(entrees["collection.anki21"]);
  const lignes = (sql: string): Ligne[] => {
    const res = db.exec(sql);
    return res.length === 0 ? [] : res[0].values.map((v) => Object.fromEntries(res[0].columns.map((c, i) => [c, v[i]])));
  };
  const col = lignes("SELECT * FROM col")[0];
  const json = (k: string) => JSON.parse(String(col[k]));
  return { ordre, entrees, lignes, col, conf: json("conf"), models: json("models"), decks: json("decks"), dconf: json("dconf"), db };
}

const carte = (id: string, note: string, extra: Ligne = {}) => ({
  id,
  note_id: note,
  template_index: 0,
  state: "new",
  due: "2026-03-15T00:00:00.000Z",
  reps: 0,
  lapses: 0,
  suspended: false,
  ...extra,
});

async function arbre() {
  await poser("academic_years", [{ id: "y", label: "DFGSM2" }]);
  await poser("semesters", [{ id: "s", year_id: "y", label: "S1" }]);
  await poser("subjects", [{ id: "m", semester_id: "s", name: "Cardio" }]);
  await poser("chapters", [{ id: "c", subject_id: "m", name: "ECG" }]);
}

beforeEach(async () => {
  await ouvrirMagasin();
});

// sql.js and the store: more than the default on a busy machine.
describe("the exported collection", { timeout: 30_000 }, () => {
  it("has the schema-11 layout, one id counter, crt, and the package entries in order", async () => {
    await arbre();
    await poser("decks", [
      { id: "d1", name: "Ondes", chapter_id: "c", position: 1 },
      { id: "d2", name: "Foie::Rate", position: 2 },
      { id: "dyn", name: "Filtré", is_dynamic: true, position: 3 },
    ]);
    await poser("notes", [
      { id: "n1", deck_id: "d1", type: "basic", fields: { front: "Bonjour", back: '<img data-mkey="img:a.png" src="asset://x/a.png">', tags: ["cardio  rythme", "", "ecg"] } },
      { id: "n2", deck_id: "d2", type: "basic_reversed", fields: { front: "<b>R</b>&nbsp;&amp; <img src='https://ex.org/w.png'>", back: "V" }, updated_at: "2026-03-01T10:00:00.900Z" },
      { id: "n3", deck_id: "dyn", type: "basic", fields: { front: "dans un deck filtré" } },
    ]);
    await poser("cards", [
      carte("k1", "n1"),
      carte("k2b", "n2", { template_index: 1 }),
      carte("k2", "n2"),
      carte("k2x", "n2", { template_index: 7 }),
      carte("k3", "n3"),
    ]);
    const e = exporteur({ "img:a.png": PNG });
    const r = await e.exporterApkg();
    expect(r).toMatchObject({ notes: 2, cartes: 3, revisions: 0, medias: 1, manquantes: 0, ecartees: [], chemin: "/coffre/Exports/Verolune.apkg" });
    expect(e.ecrits.map((w) => w.rel)).toEqual(["Exports/Verolune.apkg"]);
    expect(e.montres).toEqual(["/coffre/Exports/Verolune.apkg"]);

    const p = await ouvrir(r);
    expect(p.ordre).toEqual(["collection.anki21", "0", "media", "meta"]);
    expect(JSON.parse(strFromU8(p.entrees.media))).toEqual({ 0: "a.png" });
    expect(p.entrees["0"]).toEqual(PNG);
    expect(Array.from(p.entrees.meta)).toEqual([0x08, 0x02]);

    expect(p.lignes("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'")).toEqual(
      [
        ["table", "col"], ["table", "notes"], ["table", "cards"], ["table", "revlog"], ["table", "graves"],
        ["index", "ix_notes_usn"], ["index", "ix_cards_usn"], ["index", "ix_revlog_usn"], ["index", "ix_cards_nid"],
        ["index", "ix_cards_sched"], ["index", "ix_revlog_cid"], ["index", "ix_notes_csum"],
      ].map(([type, name]) => ({ type, name })),
    );
    expect(p.lignes("PRAGMA table_info(cards)").map((c) => c.name)).toEqual(
      ["id", "nid", "did", "ord", "mod", "usn", "type", "queue", "due", "ivl", "factor", "reps", "lapses", "left", "odue", "odid", "flags", "data"],
    );
    const secondes = Math.floor(MAINTENANT / 1000);
    expect(p.col).toMatchObject({ id: 1, crt: CRT, mod: secondes * 1000, scm: secondes * 1000, ver: 11, dty: 0, usn: 0, ls: 0, tags: "{}" });
    // Decks, then notes, then cards, from the writing time on.
    const [d1, d2] = [MAINTENANT, MAINTENANT + 1];
    expect(p.conf).toMatchObject({ curDeck: d1, activeDecks: [d1], nextPos: 4, schedVer: 2, curModel: 1727400000001, sched2021: true });
    expect(Object.keys(p.decks)).toEqual(["1", String(d1), String(d2)]);
    expect(p.decks["1"]).toMatchObject({ id: 1, name: "Default", mod: 0, usn: 0, conf: 1, newToday: [0, 1] });
    expect(p.decks[d1]).toMatchObject({ name: "DFGSM2::S1::Cardio::ECG::Ondes", mod: secondes, usn: -1, dyn: 0, desiredRetention: null });
    expect(p.decks[d2].name).toBe("Foie:Rate");
    expect(Object.keys(p.models)).toEqual(["1727400000001", "1727400000002", "1727400000003", "1727400000004"]);
    expect(p.models["1727400000002"]).toMatchObject({
      name: "Verolune Recto-verso",
      type: 0,
      mod: secondes,
      sortf: 0,
      req: [[0, "any", [0]], [1, "any", [1]]],
      originalStockKind: 1,
      tmpls: [
        { name: "Card 1", ord: 0, qfmt: "{{Front}}", afmt: "{{FrontSide}}\n\n<hr id=answer>\n\n{{Back}}", id: 17274000000020 },
        { name: "Card 2", ord: 1, qfmt: "{{Back}}", id: 17274000000021 },
      ],
      flds: [{ name: "Front", ord: 0, font: "Arial", size: 20, tag: null, id: 172740000000200 }, { name: "Back", ord: 1, preventDeletion: false }],
    });
    expect(p.models["1727400000004"].flds.map((f: Ligne) => [f.name, f.tag, f.preventDeletion])).toEqual([
      ["Occlusion", 0, true], ["Image", 1, true], ["Header", 2, true], ["Back Extra", 3, true], ["Comments", 4, false],
    ]);
    expect(p.dconf["1"]).toMatchObject({ new: { delays: [1, 10], perDay: 20 }, rev: { maxIvl: 36500 }, lapse: { leechFails: 8 }, easyDaysPercentages: [1, 1, 1, 1, 1, 1, 1] });

    const modDe = (id: string) => Math.floor(Date.parse(String(magasin.localDB.getSync("notes", id)?.updated_at)) / 1000);
    expect(p.lignes("SELECT id, guid, mid, mod, usn, tags, flds, sfld, csum FROM notes ORDER BY id")).toEqual([
      {
        id: MAINTENANT + 2, guid: "n1", mid: 1727400000001, mod: modDe("n1"), usn: -1, tags: " cardio_rythme ecg ",
        flds: 'Bonjour\u001f<img src="a.png">', sfld: "Bonjour", csum: 4077833205,
      },
      {
        id: MAINTENANT + 3, guid: "n2", mid: 1727400000002, mod: modDe("n2"), usn: -1, tags: "",
        flds: "<b>R</b>&nbsp;&amp; <img src='https://ex.org/w.png'>\u001fV", sfld: "R &  https://ex.org/w.png", csum: expect.any(Number),
      },
    ]);
    // Cards in note order, each note's by template index; the one whose index the note does not give is left out.
    expect(p.lignes("SELECT id, nid, did, ord, due FROM cards ORDER BY id")).toEqual([
      { id: MAINTENANT + 4, nid: MAINTENANT + 2, did: d1, ord: 0, due: 1 },
      { id: MAINTENANT + 5, nid: MAINTENANT + 3, did: d2, ord: 0, due: 2 },
      { id: MAINTENANT + 6, nid: MAINTENANT + 3, did: d2, ord: 1, due: 3 },
    ]);
  });

  it("turns each state into Anki's scheduling values, and answers into its review log", async () => {
    await poser("decks", [{ id: "d", name: "Rein" }]);
    await poser("notes", [
      { id: "c", deck_id: "d", type: "cloze", fields: { text: "{{c5::a}} {{c2::b}}", extra: "x" } },
      { id: "b", deck_id: "d", type: "basic", fields: { front: "Q", back: "R" } },
    ]);
    const due = "2026-03-20T08:00:00.000Z";
    const T = Date.parse(due);
    await poser("cards", [
      carte("gap2", "c", { template_index: 0 }),
      carte("gap5", "c", { template_index: 1, state: "review", due, scheduled_days: 12.4, stability: 30.123456, difficulty: 10, last_review: "2026-03-08T08:00:00.500Z", reps: 5, lapses: 1, suspended: true }),
      carte("l", "b", { state: "learning", due, stability: 0.5, difficulty: 5, reps: 1 }),
    ]);
    await poser("notes", [{ id: "b2", deck_id: "d", type: "basic", fields: { front: "Q2" } }]);
    await poser("cards", [carte("rl", "b2", { state: "relearning", due: "pas une date", scheduled_days: 0, stability: 0, difficulty: 0 })]);
    const r8 = "2026-03-08T08:00:00.000Z";
    await poser("review_logs", [
      { id: "r1", card_id: "gap5", rating: 3, state_before: "review", reviewed_at: r8, scheduled_days: 6.6, elapsed_days: 2.4, difficulty: 0, duration_ms: 90_000 },
      { id: "r2", card_id: "gap5", rating: 1, state_before: "new", reviewed_at: r8, duration_ms: -5 },
      { id: "r3", card_id: "l", rating: 4, state_before: "relearning", reviewed_at: "2026-03-01T00:00:00.000Z" },
      { id: "r4", card_id: "l", rating: 5, state_before: "new", reviewed_at: "2026-03-02T00:00:00.000Z" },
      { id: "r5", card_id: "l", rating: 2, state_before: "learning", reviewed_at: "jamais" },
    ]);
    const r = await exporteur().construireApkg("d");
    expect(r.fichier.name).toBe("Rein.apkg");
    expect(r.revisions).toBe(3);
    const p = await ouvrir(r);
    const cartes = p.lignes("SELECT ord, type, queue, due, ivl, factor, reps, lapses, left, data FROM cards ORDER BY id");
    expect(cartes).toEqual([
      // A cloze card's ord is its gap number minus 1.
      { ord: 1, type: 0, queue: 0, due: 1, ivl: 0, factor: 0, reps: 0, lapses: 0, left: 0, data: "{}" },
      {
        ord: 4, type: 2, queue: -1, due: Math.floor((T - CRT * 1000) / JOUR), ivl: 12, factor: 1300, reps: 5, lapses: 1, left: 0,
        data: JSON.stringify({ s: 30.1235, d: 10, lrt: Math.floor(Date.parse("2026-03-08T08:00:00.500Z") / 1000) }),
      },
      { ord: 0, type: 1, queue: 1, due: Math.floor(T / 1000), ivl: 0, factor: 0, reps: 1, lapses: 0, left: 1, data: '{"s":0.5,"d":5}' },
      { ord: 0, type: 3, queue: 1, due: Math.floor(MAINTENANT / 1000), ivl: 1, factor: 3000, reps: 0, lapses: 0, left: 1, data: '{"s":0,"d":0}' },
    ]);
    const [, k5, kl] = p.lignes("SELECT id FROM cards ORDER BY id").map((c) => c.id);
    const t8 = Date.parse(r8);
    expect(p.lignes("SELECT * FROM revlog ORDER BY id")).toEqual([
      { id: Date.parse("2026-03-01T00:00:00.000Z"), cid: kl, usn: -1, ease: 4, ivl: 0, lastIvl: 0, factor: 2500, time: 0, type: 2 },
      { id: t8, cid: k5, usn: -1, ease: 3, ivl: 7, lastIvl: 2, factor: 3000, time: 60_000, type: 1 },
      { id: t8 + 1, cid: k5, usn: -1, ease: 1, ivl: 0, lastIvl: 0, factor: 2500, time: 0, type: 0 },
    ]);
  });

  it("writes occlusions, formulas and pictures as Anki reads them", async () => {
    await poser("decks", [{ id: "d", name: "Anatomie" }]);
    const masques = [
      { id: "a", x: 0.123456, y: 0.5, w: 0.25, h: 0.1, g: 2 },
      { id: "b", x: 0.1, y: 0.2, w: 0.3, h: 0.4 },
      { id: "c", x: 0, y: 0, w: 1, h: 1, g: 2 },
    ];
    await poser("notes", [
      { id: "o", deck_id: "d", type: "image_occlusion", fields: { imageKey: "img:os.png", occlusions: masques, mode: "group", title: "Bassin", extra: '<img data-mkey="img:note.jpg">' } },
      { id: "o1", deck_id: "d", type: "image_occlusion", fields: { imageKey: "img:os.png", occlusions: masques.slice(0, 1), mode: "hideOne" } },
      { id: "vide", deck_id: "d", type: "image_occlusion", fields: { imageKey: "", occlusions: masques } },
      { id: "sans", deck_id: "d", type: "image_occlusion", fields: { imageKey: "img:x.png", occlusions: [] } },
      { id: "f", deck_id: "d", type: "latex", fields: { front: "Aire $$\\pi r^2$$", latex: "$\\pi r^2$", extra: '<img src="file:///tmp/a.png"> <img data-mkey="img:manque.png">' } },
      { id: "f2", deck_id: "d", type: "latex", fields: { front: "Q", back: "", latex: "$x$" } },
    ]);
    await poser("cards", [
      carte("o-0", "o"), carte("o-1", "o", { template_index: 1 }), carte("o1-0", "o1"),
      carte("v", "vide"), carte("s", "sans"), carte("f", "f"), carte("f2", "f2"),
    ]);
    const r = await exporteur({ "img:os.png": PNG, "img:note.jpg": Uint8Array.of(9) }).construireApkg();
    expect(r).toMatchObject({ notes: 4, cartes: 5, medias: 2, manquantes: 1, ecartees: [{ raison: "occlusion sans image ni masque", nombre: 2 }] });
    const p = await ouvrir(r);
    const flds = p.lignes("SELECT flds FROM notes ORDER BY id").map((n) => String(n.flds).split("\u001f"));
    expect(flds[0]).toEqual([
      "{{c1::image-occlusion:rect:left=0.1235:top=0.5:width=0.25:height=0.1:oi=1}}<br>" +
        "{{c2::image-occlusion:rect:left=0.1:top=0.2:width=0.3:height=0.4:oi=1}}<br>" +
        "{{c1::image-occlusion:rect:left=0:top=0:width=1:height=1:oi=1}}",
      '<img src="os.png">',
      "Bassin",
      '<img src="note.jpg">',
      "",
    ]);
    expect(flds[1][0]).toBe("{{c1::image-occlusion:rect:left=0.1235:top=0.5:width=0.25:height=0.1}}");
    // The formula note without a back keeps its formula on the answer face.
    expect(flds[2]).toEqual(["Aire \\[\\pi r^2\\]", '\\(\\pi r^2\\)<br><br> <img src="manque.png">']);
    expect(flds[3]).toEqual(["Q", ""]);
    expect(p.ordre).toEqual(["collection.anki21", "0", "1", "media", "meta"]);
    expect(JSON.parse(strFromU8(p.entrees.media))).toEqual({ 0: "os.png", 1: "note.jpg" });
    expect(p.lignes("SELECT ord FROM cards ORDER BY id").map((c) => c.ord)).toEqual([0, 1, 0, 0, 0]);
  });

  it.each([
    ["no deck", async () => undefined, undefined, "deck introuvable"],
    ["an unknown deck", async () => poser("decks", [{ id: "d", name: "A" }]), "autre", "deck introuvable"],
    ["a deck without cards", async () => poser("decks", [{ id: "d", name: "A" }]), "d", "aucune carte à exporter"],
  ])("refuses %s and writes nothing", async (_, semer, deck, erreur) => {
    await semer();
    const e = exporteur();
    await expect(e.exporterApkg(deck)).rejects.toThrow(erreur);
    expect(e.ecrits).toEqual([]);
  });

  it("ends in the error of a missing wasm file, writing nothing", async () => {
    await poser("decks", [{ id: "d", name: "A" }]);
    await poser("notes", [{ id: "n", deck_id: "d", type: "basic", fields: { front: "Q" } }]);
    await poser("cards", [carte("k", "n")]);
    const ecrits: string[] = [];
    const e = createExportAnki({
      sql: () => Promise.reject(new Error("échec du chargement de sql-wasm.wasm")),
      pont: { vaultWrite: async (rel) => (ecrits.push(rel), rel), revealPath: async () => undefined },
    });
    await expect(e.exporterApkg("d")).rejects.toThrow("sql-wasm.wasm");
    expect(ecrits).toEqual([]);
  });
});
