import { strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { cheminImage } from "../decks/images";
import { nettoyerHtmlImporte } from "../decks/nettoyage";
import { estVivant, type Row } from "../localdb/catalogue";
import type { DeletionEntry } from "../localdb/ecriture";
import { fusionnerOps, type JournalOp } from "./journal";
import { toMillis } from "../localdb/horloge";
import {
  buildProgressionFile,
  buildProgressionZip,
  importerProgression,
  lireArchiveProgression,
  lireProgression,
  type CibleImport,
  type SourceArchive,
} from "./progression";
import { repertoireZip } from "./zipBorne";

const T = (j: number) => new Date(Date.UTC(2026, 2, j, 8)).toISOString();
const MAINTENANT = Date.UTC(2026, 3, 1, 12);

type Tables = Record<string, Row[]>;

/** A device in memory: tables, a deletions journal, pictures in its vault and byte cache. */
function appareil(tables: Tables = {}, o: { suppressions?: Record<string, DeletionEntry>; images?: Record<string, number[]> } = {}) {
  const db = new Map<string, Map<string, Row>>();
  const table = (t: string) => {
    let m = db.get(t);
    if (!m) db.set(t, (m = new Map()));
    return m;
  };
  for (const [t, rows] of Object.entries(tables)) for (const r of rows) table(t).set(r.id, { deleted_at: null, ...r });
  const suppressions = { ...o.suppressions };
  const images = new Map(Object.entries(o.images ?? {}).map(([k, v]) => [k, Uint8Array.from(v)]));
  const lignes = (t: string) => [...table(t).values()];
  const src: SourceArchive = {
    lignes,
    suppressions: async () => suppressions,
    rangement: (d) => (d.subject_id === "CARD" ? ["PASS", "S1", "Cardiologie"] : []),
    cheminImage,
    lireImage: async (k) => images.get(k),
    safeName: (s) => s.replace(/[/\\:]/g, "-"),
    maintenant: () => MAINTENANT,
  };
  const arretes: string[] = [];
  const cible: CibleImport = {
    lignes,
    put: async (t, r) => void table(t).set(r.id, r),
    supprimer: async (t, id) => void table(t).delete(id),
    enMasse: (f) => f(),
    suppressions: async () => suppressions,
    oublierSuppressions: async (ids) => {
      for (const id of ids) delete suppressions[id];
    },
    poserImage: async (k, b) => void (images.has(k) || images.set(k, Uint8Array.from(b))),
    placer: async (seg) => ({ subjectId: `S:${seg.join("/")}`, chapterId: null }),
    ecrireDeck: async (id, ch) => void table("decks").set(id, { ...table("decks").get(id)!, ...ch }),
    reconstruirePlanJ: async () => 0,
    notifierChangement: () => undefined,
    removeDeckCascade: async (id) => void table("decks").delete(id),
    removeFlashNote: async (id) => void table("notes").delete(id),
    arreterSuivi: async (id) => void arretes.push(id),
    maintenant: () => MAINTENANT + 60_000,
  };
  const etat = () => JSON.stringify([...db].map(([t, m]) => [t, [...m.values()]])) + JSON.stringify(suppressions) + JSON.stringify([...images.keys()]);
  return { src, cible, table, lignes, suppressions, images, etat, vivants: (t: string) => lignes(t).filter(estVivant) };
}

const deck = (id: string, name: string, extra: Partial<Row> = {}): Row => ({
  id, name, badge: null, badge_couleur: null, is_dynamic: false, filter: null, position: 0, subject_id: null, chapter_id: null,
  created_at: T(1), updated_at: T(1), ...extra,
});
const note = (id: string, deck_id: string, fields: Record<string, unknown>, extra: Partial<Row> = {}): Row => ({
  id, deck_id, type: "basic", fields, source_document_id: null, source_chunk_id: null, notion_id: null, ai_generated: false,
  created_at: T(1), updated_at: T(1), ...extra,
});
const carte = (id: string, note_id: string, extra: Partial<Row> = {}): Row => ({
  id, note_id, template_index: 0, state: "new", due: T(1), stability: null, difficulty: null, elapsed_days: 0, scheduled_days: 0,
  reps: 0, lapses: 0, last_review: null, is_leech: false, suspended: false, created_at: T(1), updated_at: T(1), ...extra,
});
const revision = (id: string, card_id: string): Row => ({
  id, card_id, rating: 3, state_before: "new", stability: 1, difficulty: 5, elapsed_days: 0, scheduled_days: 1, duration_ms: 900, reviewed_at: T(2), updated_at: T(2),
});

async function archive(a: ReturnType<typeof appareil>, deckId?: string): Promise<Uint8Array> {
  return (await buildProgressionZip(a.src, deckId)).fichier.octets;
}

async function importer(b: ReturnType<typeof appareil>, octets: Uint8Array) {
  return importerProgression(b.cible, lireArchiveProgression(octets, cheminImage));
}

const ZERO = { decksCrees: [], notesAjoutees: 0, notesMisesAJour: 0, cartesAjoutees: 0, cartesAvancees: 0, revisionsAjoutees: 0 };

describe("the progression file", () => {
  it("writes rows in catalogue order without deletion marks, the decks' places, and note pictures without local sources", async () => {
    const a = appareil({
      decks: [deck("D", "Cardio", { subject_id: "CARD" }), deck("DYN", "Filtré", { is_dynamic: true })],
      notes: [note("N", "D", { front: '<img src="asset://localhost/%2Fv%2F_Images%2Fa.png" data-mkey="img:a.png">', back: "", nested: { imageKey: "img:b.png" } })],
      cards: [carte("C", "N", { row_version: 4 })],
      review_logs: [revision("R", "C")],
      study_config: [{ id: "G", deck_id: null, new_per_day: 20, updated_at: T(1) }, { id: "SC", deck_id: "D", new_per_day: 5, updated_at: T(1) }],
    });
    const { fichier, cles } = await buildProgressionFile(a.src, "D");
    expect(Object.keys(fichier)).toEqual([
      "format", "version", "exportedAt", "portee", "decks", "notes", "cards", "review_logs", "study_config", "deck_deadlines", "supprimes", "media",
    ]);
    expect(Object.keys(fichier.decks[0])).toEqual(["id", "updated_at", "name", "badge", "badge_couleur", "is_dynamic", "filter", "position", "created_at", "rangement"]);
    expect(fichier.decks[0].rangement).toEqual(["PASS", "S1", "Cardiologie"]);
    expect(Object.keys(fichier.cards[0])).not.toContain("deleted_at");
    expect(Object.keys(fichier.cards[0])).not.toContain("row_version");
    expect((fichier.notes[0].fields as Record<string, string>).front).toBe('<img data-mkey="img:a.png">');
    expect([...cles]).toEqual(["img:a.png", "img:b.png"]);
    expect(fichier.media).toEqual({ "img:a.png": "a.png", "img:b.png": "b.png" });
    // One deck: its own settings, not the global row.
    expect(fichier.study_config.map((r) => r.id)).toEqual(["SC"]);
    expect((await buildProgressionFile(a.src)).fichier.study_config.map((r) => r.id)).toEqual(["G", "SC"]);
  });

  it("deflates progression.json, stores the pictures, and counts a picture this device lacks", async () => {
    const a = appareil(
      { decks: [deck("D", "Cardio")], notes: [note("N", "D", { front: '<img data-mkey="img:a.png"><img data-mkey="img:absente.png">' })], cards: [carte("C", "N")] },
      { images: { "img:a.png": [1, 2, 3] } },
    );
    const r = await buildProgressionZip(a.src, "D");
    expect(r).toMatchObject({ decks: 1, cartes: 1, medias: 1, manquantes: 1 });
    expect(r.fichier.name).toBe("Cardio - progression 2026-04-01.verolune.zip");
    const rep = repertoireZip(r.fichier.octets);
    expect(rep.map((e) => [e.nom, e.methode])).toEqual([["media/a.png", 0], ["progression.json", 8]]);
    expect(lireArchiveProgression(r.fichier.octets, cheminImage).fichier.media).toEqual({ "img:a.png": "a.png" });
  });

  it("reads the entries of an archive with pictures without being told where pictures live", async () => {
    const a = appareil(
      { decks: [deck("D", "Cardio")], notes: [note("N", "D", { front: '<img data-mkey="img:a.png">' })], cards: [carte("C", "N")] },
      { images: { "img:a.png": [1, 2, 3] } },
    );
    const octets = (await buildProgressionZip(a.src, "D")).fichier.octets;
    const lu = lireProgression(unzipSync(octets));
    expect(lu.fichier.media).toEqual({ "img:a.png": "a.png" });
    expect([...lu.medias("a.png")!]).toEqual([1, 2, 3]);
    expect(lireArchiveProgression(octets).fichier.media).toEqual({ "img:a.png": "a.png" });
  });

  it.each([
    ["one deck without cards", { decks: [deck("D", "Vide")] }, "D", "rien à exporter : ni carte, ni cours suivi en méthode des J"],
    ["an unknown deck", { decks: [deck("D", "Vide")] }, "X", "deck introuvable"],
  ])("refuses to export %s", async (_cas, tables, id, texte) => {
    await expect(buildProgressionZip(appareil(tables).src, id)).rejects.toThrow(texte);
  });

  it("exports all decks with no card but one tracked course", async () => {
    const a = appareil({ j_suivis: [{ id: "J", cible_kind: "item", label: "Item 12", subject_id: null, sequence: [0, 1], updated_at: T(1) }] });
    expect((await buildProgressionZip(a.src)).suivisJ).toBe(1);
  });
});

describe("importing a progression", () => {
  const source = () =>
    appareil(
      {
        decks: [deck("D", "Cardiologie Générale", { subject_id: "CARD" })],
        notes: [note("N1", "D", { front: "Valve mitrale ?", back: "Gauche" }), note("N2", "D", { front: "Nouveau", back: "x" })],
        cards: [carte("C1", "N1", { state: "review", reps: 3, last_review: T(10), updated_at: T(10) }), carte("C2", "N2")],
        review_logs: [revision("R1", "C1")],
      },
      { images: {} },
    );

  it("merges a deck by its folded name and its notes by content, and a second import changes nothing", async () => {
    const b = appareil({
      decks: [deck("d", "cardiologie  generale")],
      notes: [note("n1", "d", { front: "valve mitrale ?", back: "gauche" })],
      cards: [carte("c1", "n1", { state: "review", reps: 1, last_review: T(5), updated_at: T(5) })],
    });
    const octets = await archive(source(), "D");
    const r1 = await importer(b, octets);
    expect(r1.bilan).toMatchObject({ decksCrees: [], decksFusionnes: ["cardiologie  generale"], notesAjoutees: 1, cartesAjoutees: 1, cartesAvancees: 1, revisionsAjoutees: 1 });
    expect(b.vivants("decks").map((d) => d.id)).toEqual(["d"]);
    expect(b.vivants("notes").map((n) => [n.id, n.deck_id])).toEqual([["n1", "d"], ["N2", "d"]]);
    expect(b.table("cards").get("c1")).toMatchObject({ reps: 3, last_review: T(10) });
    expect(b.table("review_logs").get("R1")).toMatchObject({ card_id: "c1" });
    const apres = b.etat();
    const r2 = await importer(b, octets);
    expect(r2.bilan).toMatchObject(ZERO);
    expect(b.etat()).toBe(apres);
  });

  it("creates an unknown deck at its place in the tree", async () => {
    const b = appareil({ decks: [deck("autre", "Pneumo", { position: 4 })] });
    const r = await importer(b, await archive(source(), "D"));
    expect(r.bilan.decksCrees).toEqual(["Cardiologie Générale"]);
    expect(b.table("decks").get("D")).toMatchObject({ position: 5, subject_id: "S:PASS/S1/Cardiologie", is_dynamic: false });
    expect(b.vivants("cards")).toHaveLength(2);
  });

  it.each([
    ["reviewed later over there: takes its scheduling", { last_review: T(3), updated_at: T(3) }, { reps: 3, suspended: false }, 1],
    ["reviewed later here: keeps its own", { last_review: T(20), reps: 9, updated_at: T(20) }, { reps: 9 }, 0],
    ["suspended here after the other device's last change", { last_review: T(20), reps: 9, suspended: true, updated_at: T(25) }, { reps: 9, suspended: true }, 0],
  ])("a card %s", async (_cas, ici, attendu, avancees) => {
    const b = appareil({ decks: [deck("D", "Cardiologie Générale")], notes: [note("N1", "D", { front: "Valve mitrale ?", back: "Gauche" })], cards: [carte("C1", "N1", ici)] });
    const r = await importer(b, await archive(source(), "D"));
    expect(b.table("cards").get("C1")).toMatchObject(attendu);
    expect(r.bilan.cartesAvancees).toBe(avancees);
  });

  it("stores the fields of the file cleaned, for a new note and for one changed later over there", async () => {
    const sale = `<script>alert(1)</script><style>button{background:yellow}</style>Q`;
    const a = appareil({
      decks: [deck("D", "X")],
      notes: [note("N", "D", { front: sale, back: "<b onclick=\"x()\">R</b>" }, { updated_at: T(9) }), note("M", "D", { front: sale })],
      cards: [carte("CN", "N"), carte("CM", "M")],
    });
    const b = appareil({ decks: [deck("D", "X")], notes: [note("N", "D", { front: "ancienne" })] });
    await importer(b, await archive(a, "D"));
    // Under node the cleaner has no DOM and keeps markup as text; in the page it parses: stored either way as the cleaner gives it.
    for (const id of ["N", "M"]) {
      expect(b.table("notes").get(id)?.fields).toMatchObject({ front: nettoyerHtmlImporte(sale) });
      expect(JSON.stringify(b.table("notes").get(id)?.fields)).not.toContain("<script");
    }
    expect(b.table("notes").get("N")?.fields).toMatchObject({ back: nettoyerHtmlImporte("<b onclick=\"x()\">R</b>") });
  });

  it("brings impossible values within range, and takes an id of another deck's note as a new note", async () => {
    const plusTard = "2030-01-01T00:00:00.000Z";
    const a = appareil({
      decks: [deck("D", "Cardio", { updated_at: plusTard })],
      notes: [note("N1", "D", { front: "Valve mitrale ?", back: "Gauche" }, { updated_at: plusTard })],
      cards: [carte("C1", "N1", { state: "review", reps: -5, lapses: 1e308, due: "+275760-09-13T00:00:00.000Z", last_review: plusTard, updated_at: plusTard })],
      review_logs: [{ ...revision("R1", "C1"), reviewed_at: plusTard, elapsed_days: -2 }],
    });
    const autre = { note: note("N1", "P", { front: "Poumon ?", back: "Droit" }), carte: carte("C1", "N1", { reps: 4 }) };
    const b = appareil({ decks: [deck("P", "Pneumo")], notes: [autre.note], cards: [autre.carte] });
    const r = await importer(b, await archive(a, "D"));
    expect(r.bilan).toMatchObject({ decksCrees: ["Cardio"], notesAjoutees: 1, cartesAjoutees: 1, revisionsAjoutees: 1 });
    expect(b.table("notes").get("N1")).toEqual({ deleted_at: null, ...autre.note });
    expect(b.table("cards").get("C1")).toEqual({ deleted_at: null, ...autre.carte });
    const [venue] = b.vivants("notes").filter((n) => n.deck_id === "D");
    expect(venue).toMatchObject({ fields: { front: "Valve mitrale ?", back: "Gauche" } });
    expect(venue.id).not.toBe("N1");
    const [sienne] = b.vivants("cards").filter((c) => c.note_id === venue.id);
    const maintenant = new Date(MAINTENANT + 60_000).toISOString();
    expect(sienne).toMatchObject({ reps: 0, lapses: 0, due: maintenant, last_review: maintenant, updated_at: maintenant });
    expect(b.table("decks").get("D")!.updated_at).toBe(maintenant);
    expect(b.vivants("review_logs")).toMatchObject([{ card_id: sienne.id, reviewed_at: maintenant, elapsed_days: 0 }]);
  });

  it("takes suspended from the file when the file's change is later", async () => {
    const a = appareil({ decks: [deck("D", "X")], notes: [note("N", "D", { front: "q" })], cards: [carte("C", "N", { last_review: T(2), suspended: true, updated_at: T(15) })] });
    const b = appareil({ decks: [deck("D", "X")], notes: [note("N", "D", { front: "q" })], cards: [carte("C", "N", { last_review: T(2), updated_at: T(9) })] });
    await importer(b, await archive(a, "D"));
    expect(b.table("cards").get("C")).toMatchObject({ suspended: true });
  });

  it("deletes the local card of a gap the other device removed from a cloze", async () => {
    const cloze = (text: string, maj: string) => note("N", "D", { text }, { type: "cloze", updated_at: maj });
    const a = appareil({ decks: [deck("D", "X")], notes: [cloze("{{c1::Foie}}", T(12))], cards: [carte("C0", "N")] });
    const b = appareil({ decks: [deck("D", "X")], notes: [cloze("{{c1::Foie}} et {{c2::rate}}", T(2))], cards: [carte("C0", "N"), carte("C1", "N", { template_index: 1 })] });
    const r = await importer(b, await archive(a, "D"));
    expect(r.bilan.notesMisesAJour).toBe(1);
    expect(b.vivants("cards").map((c) => c.id)).toEqual(["C0"]);
  });

  it("a deck deleted here is reported, not recreated, and comes back with restaurer", async () => {
    const b = appareil({}, { suppressions: { D: { t: "decks", at: T(20) } } });
    const r = await importer(b, await archive(source(), "D"));
    expect(r.bilan.supprimesIci.decks).toEqual(["D"]);
    expect(b.vivants("decks")).toEqual([]);
    expect(b.vivants("notes")).toEqual([]);
    const r2 = await r.restaurer!();
    expect(r2.bilan.decksCrees).toEqual(["Cardiologie Générale"]);
    expect(b.vivants("cards")).toHaveLength(2);
    expect(b.suppressions).toEqual({});
    // Back above its deletion, so that other devices take it.
    expect(toMillis(b.table("decks").get("D")!.updated_at)).toBeGreaterThan(toMillis(T(20)));
  });

  it("restaurer brings a deck whose deleted row is still here back under its own id, above that row; a live clash still gets a new id", async () => {
    const b = appareil(
      { decks: [deck("D", "Cardiologie Générale", { deleted_at: T(20), updated_at: T(20) })], notes: [note("N", "D", { front: "q" }, { deleted_at: T(20), updated_at: T(20) })] },
      { suppressions: { D: { t: "decks", at: T(20) }, N: { t: "notes", at: T(20), deck: "D" } } },
    );
    const r = await importer(b, await archive(source(), "D"));
    await r.restaurer!();
    expect(b.vivants("decks").map((d) => [d.id, d.name])).toEqual([["D", "Cardiologie Générale"]]);
    expect(toMillis(b.table("decks").get("D")!.updated_at)).toBeGreaterThan(toMillis(T(20)));
    expect(b.vivants("notes").map((n) => n.deck_id)).toEqual(b.vivants("notes").map(() => "D"));

    const c = appareil({ decks: [deck("D", "Autre chose", { is_dynamic: true })] });
    await importer(c, await archive(source(), "D"));
    expect(c.vivants("decks").filter((d) => d.id === "D").map((d) => d.name)).toEqual(["Autre chose"]);
    expect(c.vivants("decks")).toHaveLength(2);
  });

  it("reports what the other device deleted and removes it only when asked", async () => {
    const a = appareil({ decks: [deck("D", "X")], notes: [note("N", "D", { front: "q" })], cards: [carte("C", "N")] }, { suppressions: { V: { t: "notes", at: T(3), deck: "D" } } });
    const b = appareil({ decks: [deck("D", "X")], notes: [note("N", "D", { front: "q" }), note("V", "D", { front: "vieille" })], cards: [carte("C", "N")] });
    const r = await importer(b, await archive(a, "D"));
    expect(r.bilan.supprimesLaBas).toEqual({ decks: [], notes: ["V"] });
    expect(b.table("notes").has("V")).toBe(true);
    await r.supprimerCommeLaBas!();
    expect(b.table("notes").has("V")).toBe(false);
  });

  it("a tracked course whose document is not on this device counts as not found, and its J done stay out", async () => {
    const a = appareil({
      subjects: [{ id: "S", name: "Cardio", updated_at: T(1) }],
      documents: [{ id: "P", title: "Poly valves", subject_id: "S", chapter_id: null, updated_at: T(1) }],
      j_suivis: [
        { id: "J1", cible_kind: "poly", cible_id: "P", label: null, subject_id: null, sequence: [0, 1], updated_at: T(1) },
        { id: "J2", cible_kind: "item", cible_id: null, label: "Item 12", subject_id: "S", sequence: [0], updated_at: T(1) },
      ],
      j_passages: [
        { id: "P1", suivi_id: "J1", rank: 0, done_on: "2026-03-02", ressenti: null, updated_at: T(2) },
        { id: "P2", suivi_id: "J2", rank: 0, done_on: "2026-03-02", ressenti: null, updated_at: T(2) },
      ],
    });
    const b = appareil({ subjects: [{ id: "s", name: "cardio", updated_at: T(1) }] });
    const r = await importer(b, await archive(a));
    expect(r.bilan.j).toMatchObject({ introuvables: 1, suivisAjoutes: 1, passagesAjoutes: 1 });
    expect(b.vivants("j_suivis").map((s) => [s.id, s.subject_id])).toEqual([["J2", "s"]]);
    expect(b.vivants("j_passages").map((p) => p.id)).toEqual(["P2"]);
    const again = await importer(b, await archive(a));
    expect(again.bilan.j).toMatchObject({ suivisAjoutes: 0, passagesAjoutes: 0 });
  });

  it("stamps a changed row above its local stamp, so that a peer that already holds the row takes the change", async () => {
    // Here the card was suspended after the other device's last review: the file's scheduling is
    // newer, but its stamp is older than the local row's.
    const ici = carte("C1", "N1", { state: "learning", reps: 1, last_review: T(5), suspended: true, updated_at: T(15) });
    const b = appareil({ decks: [deck("D", "Cardiologie Générale")], notes: [note("N1", "D", { front: "Valve mitrale ?", back: "Gauche" })], cards: [ici] });
    await importer(b, await archive(source(), "D"));
    const ecrite = b.table("cards").get("C1")!;
    expect(ecrite).toMatchObject({ reps: 3, suspended: true });
    const op: JournalOp = { t: "put", table: "cards", row: ecrite, at: toMillis(ecrite.updated_at) };
    const pair = { ligne: () => ici, horloge: () => toMillis(ici.updated_at), valeurMeta: () => undefined };
    expect(fusionnerOps([op], pair).ecritures).toEqual([{ kind: "put", table: "cards", row: ecrite }]);
    expect(toMillis(ecrite.updated_at)).toBeGreaterThan(toMillis(T(15)));
  });
});

describe("hostile archives", () => {
  const json = (v: unknown) => strToU8(JSON.stringify(v));
  const valide = { format: "verolune-progression", version: 1, exportedAt: T(1), portee: "deck", decks: [], notes: [], cards: [], supprimes: {}, media: {} };

  /** A small zip whose directory (and local header) declares another size for its first entry. */
  function declarant(taille: number): Uint8Array {
    const z = zipSync({ "progression.json": [json(valide), { level: 6 }] });
    const dv = new DataView(z.buffer);
    dv.setUint32(22, taille, true);
    for (let i = z.length - 22; i >= 0; i--) {
      if (dv.getUint32(i, true) === 0x02014b50) {
        dv.setUint32(i + 24, taille, true);
        break;
      }
    }
    return z;
  }

  it.each<[string, () => Uint8Array, string]>([
    ["not JSON", () => zipSync({ "progression.json": strToU8("{pas du json") }), "ce fichier n'est pas une progression Verolune"],
    ["cards as an object", () => zipSync({ "progression.json": json({ ...valide, cards: {} }) }), "ce fichier n'est pas une progression Verolune"],
    ["a row without id", () => zipSync({ "progression.json": json({ ...valide, notes: [{ deck_id: "D" }] }) }), "ce fichier n'est pas une progression Verolune"],
    ["version 2", () => zipSync({ "progression.json": json({ ...valide, version: 2 }) }), "progression créée par une version plus récente de Verolune (v2) : mets l'app à jour"],
    ["a climbing entry", () => zipSync({ "progression.json": json(valide), "media/../../x.png": Uint8Array.of(1) }), "archive de progression refusée : nom dangereux « media/../../x.png »"],
    ["an absolute entry", () => zipSync({ "progression.json": json(valide), "/etc/passwd": Uint8Array.of(1) }), "archive de progression refusée : nom dangereux « /etc/passwd »"],
    ["a backslash", () => zipSync({ "progression.json": json(valide), "media\\x.png": Uint8Array.of(1) }), "archive de progression refusée : nom dangereux « media\\x.png »"],
    ["a media name with a folder", () => zipSync({ "progression.json": json({ ...valide, media: { "img:a.png": "sous/a.png" } }) }), "archive de progression refusée : nom dangereux « sous/a.png »"],
    ["an image key outside _Images", () => zipSync({ "progression.json": json({ ...valide, media: { "img:../Cours/x.pdf": "x.pdf" } }) }), "archive de progression refusée : nom dangereux « img:../Cours/x.pdf »"],
    ["a small zip declaring 3 GiB", () => declarant(3 * 1024 ** 3), "archive de progression refusée : « progression.json » est trop volumineux"],
    ["an entry inflating past its declared size", () => declarant(10), "archive de progression refusée : « progression.json » est trop volumineux"],
  ])("refuses %s and leaves everything as it was", async (_cas, faire, texte) => {
    const b = appareil({ decks: [deck("D", "X")] }, { images: { "img:z.png": [9] } });
    const avant = b.etat();
    await expect(importer(b, faire())).rejects.toThrow(texte);
    expect(b.etat()).toBe(avant);
  });
});
