// The deck lists, the card browser's pages and the figures are kept between
// reads while the rows stay the same. After every kind of write they must
// equal what a plain pass over the rows gives at that moment.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { poser, remettreAZero } from "./monde";
import * as magasin from "../../../src/lib/localdb";
import { readDeckNotes, readDeckSummaries, readNote, readStats } from "../../../src/lib/localdb/lecture";
import { reattachNotes } from "../../../src/lib/library/invisibles";

vi.mock("../../../src/lib/localdb", async (o) => (await import("./monde")).magasinMock(await o()));
vi.mock("../../../src/lib/bridge", async (o) => (await import("./monde")).pontMock(await o()));

type Ligne = Record<string, unknown>;
const vivantes = (t: string) => magasin.localDB.getAllSync(t).filter((r) => r.deleted_at === null || r.deleted_at === undefined);
const il = (ms: number) => new Date(Date.now() + ms).toISOString();

/** The card browser's list worked out from scratch: filter, then a stable sort. */
function notesAttendues(deckId: string, q: string | null, pause: boolean) {
  const cartes = vivantes("cards");
  let notes = vivantes("notes")
    .filter((n) => String(n.deck_id) === deckId)
    .map((n) => {
      const siennes = cartes.filter((c) => String(c.note_id) === String(n.id));
      return { id: String(n.id), n: siennes.length, pause: siennes.filter((c) => c.suspended === true).length, le: String(n.created_at ?? ""), f: n.fields };
    });
  if (q !== null) notes = notes.filter((n) => JSON.stringify(n.f ?? {}).toLowerCase().includes(q));
  const suspended = notes.filter((n) => n.pause > 0).length;
  if (pause) notes = notes.filter((n) => n.pause > 0);
  notes.sort((a, b) => (a.le < b.le ? 1 : a.le > b.le ? -1 : 0));
  return { total: notes.length, suspended, lignes: notes.map((n) => `${n.id}:${n.n}/${n.pause}`) };
}

function comptesAttendus() {
  const now = Date.now();
  const decks = new Map(vivantes("decks").map((d) => [String(d.id), { total: 0, due: 0, fresh: 0 }]));
  const stats = { total: 0, due: 0, fresh: 0, leeches: 0 };
  for (const c of vivantes("cards")) {
    const n = vivantes("notes").find((x) => String(x.id) === String(c.note_id));
    const k = n && decks.get(String(n.deck_id));
    if (!k) continue;
    const t = typeof c.due === "string" ? Date.parse(c.due) : 0;
    const du = c.suspended !== true && (Number.isNaN(t) ? false : t <= now);
    k.total++;
    stats.total++;
    if (du) (k.due++, stats.due++);
    if (c.state === "new") (k.fresh++, stats.fresh++);
    if (c.is_leech === true) stats.leeches++;
  }
  return { decks: [...decks].map(([id, k]) => ({ id, ...k })).sort((a, b) => a.id.localeCompare(b.id)), stats };
}

async function verifier(etape: string) {
  for (const [deck, q, pause] of [["d1", null, false], ["d1", "rein", false], ["d1", null, true], ["d2", null, false]] as const) {
    const r = await readDeckNotes(deck, { q, onlySuspended: pause, offset: 1, limit: 3 });
    const tout = await readDeckNotes(deck, { q, onlySuspended: pause });
    const a = notesAttendues(deck, q, pause);
    const vu = { total: tout.total, suspended: tout.suspended, lignes: tout.notes.map((n) => `${n.id}:${n.cardCount}/${n.suspendedCount}`) };
    expect(vu, `${etape} — ${deck} ${q} ${pause}`).toEqual(a);
    expect(r.notes.map((n) => n.id), `${etape} — page`).toEqual(tout.notes.slice(1, 4).map((n) => n.id));
  }
  const { decks, stats } = comptesAttendus();
  const lus = (await readDeckSummaries()).decks.map((d) => ({ id: d.id, total: d.total, due: d.due, fresh: d.fresh }));
  expect(lus.sort((a, b) => a.id.localeCompare(b.id)), etape).toEqual(decks);
  expect(await readStats(), etape).toEqual(stats);
}

const note = (id: string, deck: string, front: string, le: string): Ligne & { id: string } => ({ id, deck_id: deck, type: "basic", fields: { front, back: "" }, created_at: le });
const carte = (id: string, noteId: string, extra: Ligne = {}): Ligne & { id: string } => ({ id, note_id: noteId, state: "new", due: null, ...extra });

describe("reads kept between writes", () => {
  beforeEach(async () => {
    await remettreAZero();
    await poser("decks", [{ id: "d1", name: "Un" }, { id: "d2", name: "Deux" }]);
    await poser("notes", [
      note("a", "d1", "Rein", "2026-03-01T00:00:00.000Z"),
      note("b", "d1", "Foie", "2026-03-02T00:00:00.000Z"),
      note("c", "d1", "Cœur", "2026-03-02T00:00:00.000Z"),
      note("e", "d1", "rein gauche", "2026-03-04T00:00:00.000Z"),
      note("x", "d2", "Poumon", "2026-03-05T00:00:00.000Z"),
    ]);
    await poser("cards", [
      carte("ka", "a"),
      carte("kb", "b", { state: "review", due: il(-60_000) }),
      carte("kc", "c", { suspended: true }),
      carte("ke", "e", { state: "review", due: il(3_600_000), is_leech: true }),
      carte("kx", "x", { state: "review", due: "pas une date" }),
    ]);
    await verifier("départ");
  });

  const faits = (cb: () => Promise<unknown>) => cb;
  it.each([
    ["a note added, with its card", faits(async () => magasin.upsertFlashNote("n", "d1", "basic", { front: "Rate", back: "" }))],
    ["a note's fields edited, turning it into a search match", faits(() => magasin.updateFlashNoteFields("b", { front: "Rein droit", back: "" }))],
    ["a note deleted with its cards", faits(() => magasin.removeFlashNote("c"))],
    ["notes moved to another deck", faits(() => reattachNotes(["a", "e"], "d2"))],
    ["a card paused", faits(() => magasin.writeRow("cards", "ka", { suspended: true }))],
    ["a card's due date passed", faits(() => magasin.writeRow("cards", "ke", { due: il(-1) }))],
    ["a card soft-deleted", faits(() => magasin.writeRow("cards", "kb", { deleted_at: il(0) }))],
    ["a deck deleted with everything in it", faits(() => magasin.removeDeckCascade("d2"))],
    [
      "an import in one bulk run",
      faits(() =>
        magasin.withBulkWrites(async () => {
          for (let i = 0; i < 5; i++) {
            await magasin.localUpsert("notes", `imp${i}`, note(`imp${i}`, "d1", `Rein ${i}`, "2026-03-02T00:00:00.000Z"));
            await magasin.localUpsert("cards", `kimp${i}`, carte(`kimp${i}`, `imp${i}`, { suspended: i % 2 === 0 }));
          }
        }),
      ),
    ],
    [
      "rows applied from another device",
      faits(() =>
        magasin.appliquerDistant([
          { kind: "put", table: "notes", row: { ...note("b", "d2", "Foie", "2026-03-09T00:00:00.000Z"), updated_at: il(0), deleted_at: null } },
          { kind: "delete", table: "cards", id: "ka" },
          { kind: "put", table: "cards", row: { ...carte("kz", "x", { suspended: true }), updated_at: il(0), deleted_at: null } },
        ]),
      ),
    ],
    ["the vault read again from the database", faits(() => magasin.initLocalDB())],
  ])("%s", async (etape, ecrire) => {
    await ecrire();
    await verifier(etape);
    // A second write of another kind on the state just read.
    await magasin.localUpsert("cards", "ksuite", carte("ksuite", "e", { suspended: true }));
    await verifier(`${etape}, puis une carte en pause ajoutée`);
  });

  it("time passing alone brings cards due, with nothing written", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(Date.now() + 2 * 3_600_000);
      await verifier("deux heures plus tard");
      expect((await readStats()).due).toBe(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a note read alone counts its cards as they are now", async () => {
    expect((await readNote("a")).note).toMatchObject({ cardCount: 1, suspendedCount: 0 });
    await magasin.localUpsert("cards", "ka2", carte("ka2", "a", { suspended: true }));
    expect((await readNote("a")).note).toMatchObject({ cardCount: 2, suspendedCount: 1 });
  });
});
