// The review session through its controller, with operations whose answers
// the test releases one by one.
import { describe, expect, it } from "vitest";
import {
  carteCourante,
  estFinie,
  Seance,
  type GenreSeance,
  type OperationsSeance,
  type ReviewResult,
  type StudyQueueItem,
  type StudyQueueOptions,
} from "../../../src/lib/study";

interface Attente<T> {
  promesse: Promise<T>;
  ok: (v: T) => void;
  ko: (e: unknown) => void;
}
function attente<T>(): Attente<T> {
  let ok!: (v: T) => void;
  let ko!: (e: unknown) => void;
  const promesse = new Promise<T>((a, b) => ((ok = a), (ko = b)));
  return { promesse, ok, ko };
}
const tour = () => new Promise((r) => setTimeout(r, 0));

const item = (cardId: string, noteId = `n-${cardId}`): StudyQueueItem => ({
  cardId,
  noteId,
  templateIndex: 0,
  noteType: "basic",
  fields: {},
  preview: { 1: "", 2: "", 3: "", 4: "" },
  previewAt: 0,
});
const items = (...ids: string[]) => ids.map((id) => item(id));

function banc(genre: GenreSeance = { type: "deck", deckId: "A" }) {
  const fetches: { options: StudyQueueOptions; reponse: Attente<StudyQueueItem[]> }[] = [];
  const ecritures: { cardId: string; note: number; reponse: Attente<ReviewResult | null> }[] = [];
  const appels: string[] = [];
  const ops: OperationsSeance = {
    appliquerEcheances: async () => void appels.push("echeances"),
    construire: (options) => {
      const reponse = attente<StudyQueueItem[]>();
      fetches.push({ options, reponse });
      return reponse.promesse;
    },
    noter: (cardId, note) => {
      const reponse = attente<ReviewResult | null>();
      ecritures.push({ cardId, note, reponse });
      return reponse.promesse;
    },
    annulerNote: async (u) => void appels.push(`annulerNote ${u.cardId}`),
    suspendre: async (id, v) => void appels.push(`suspendre ${id} ${v}`),
    enterrer: async (n) => void appels.push(`enterrer ${n}`),
    deterrer: async (n) => void appels.push(`deterrer ${n}`),
    supprimerNote: async (n) => void appels.push(`supprimerNote ${n}`),
    comptes: async () => ({ parTranche: {}, parTrancheDues: {} }) as never,
    prochaine: async () => ({ nextDue: null, scheduled: 0 }),
    plafonds: async () => {
      appels.push("plafonds");
      return { atteint: false, nouvellesRetenues: 0, revisionsRetenues: 0, soeursEnterrees: 0 } as never;
    },
    precharger: () => undefined,
    preparer: async () => ({ front: "", back: "", extra: "", context: [] }),
    maintenant: () => 1000,
  };
  const s = new Seance(genre, null, ops);
  const resultat = (cardId: string): ReviewResult => ({
    due: null,
    state: "review",
    isLeech: false,
    misDeCote: false,
    undo: { cardId, before: {}, logId: `log-${cardId}` },
  });
  /** Starts the session and answers its first fetches with these batches, in order. */
  const ouvrir = async (...lots: StudyQueueItem[][]) => {
    void s.demarrer();
    await tour();
    for (const [i, lot] of lots.entries()) {
      fetches[i].reponse.ok(lot);
      await tour();
    }
  };
  return { s, fetches, ecritures, appels, resultat, ouvrir };
}

const ids = (s: Seance) => s.etat.queue.map((i) => i.cardId);

async function repondre(s: Seance) {
  s.reveler();
  s.noter(3);
  await tour();
}

describe("fetching", () => {
  it("runs low at 8 cards or fewer, one fetch at a time, and ends when a fetch brings nothing new", async () => {
    const { s, fetches } = banc();
    void s.demarrer();
    await tour();
    expect(fetches).toHaveLength(1);
    expect(fetches[0].options).toEqual({ deckId: "A", limit: 50 });
    fetches[0].reponse.ok(items("a", "b", "c", "d", "e"));
    await tour();
    // 5 is 8 or fewer: a second fetch at once; the cards already fetched are dropped from its answer.
    expect(fetches).toHaveLength(2);
    expect(s.etat.complete).toBe(false);
    await repondre(s);
    expect(fetches).toHaveLength(2);
    fetches[1].reponse.ok(items("a", "b", "c"));
    await tour();
    expect(ids(s)).toEqual(["a", "b", "c", "d", "e"]);
    expect(s.etat.complete).toBe(true);
  });

  it("a failed fetch leaves the queue, and the next move asks again", async () => {
    const { s, fetches } = banc();
    void s.demarrer();
    await tour();
    fetches[0].reponse.ok(items("a", "b", "c"));
    await tour();
    fetches[1].reponse.ko(new Error("x"));
    await tour();
    expect(fetches).toHaveLength(2);
    expect(ids(s)).toEqual(["a", "b", "c"]);
    await repondre(s);
    expect(fetches).toHaveLength(3);
  });

  it("appends after an answer's write once the queue was complete, not before the write", async () => {
    const { s, fetches, ecritures, resultat, ouvrir } = banc();
    await ouvrir(items("a"), []);
    expect(s.etat.complete).toBe(true);
    s.reveler();
    s.noter(1);
    await tour();
    expect(fetches).toHaveLength(2);
    expect(s.etat.compte).toBe(1);
    ecritures[0].reponse.ok(resultat("a"));
    await tour();
    expect(fetches).toHaveLength(3);
    expect(s.etat.annulations).toMatchObject([{ kind: "review", index: 0 }]);
    // A card that fell due meanwhile comes in; the one answered "Encore" never does.
    fetches[2].reponse.ok(items("a", "z"));
    await tour();
    expect(ids(s)).toEqual(["a", "z"]);
    expect(carteCourante(s.etat)?.cardId).toBe("z");
  });

  it("a rebuild during a fetch drops the older answer", async () => {
    const { s, fetches, ecritures, resultat, ouvrir } = banc();
    await ouvrir(items("a"), []);
    await repondre(s);
    ecritures[0].reponse.ok(resultat("a"));
    await tour();
    // The end screen shows while the append after the last answer is still out; "Réviser à nouveau" is pressed.
    expect(estFinie(s.etat)).toBe(true);
    s.reviserANouveau();
    await tour();
    expect(fetches).toHaveLength(4);
    expect(fetches[3].options).toEqual({ deckId: "A", limit: 200, cram: true });
    fetches[2].reponse.ok(items("vieille"));
    fetches[3].reponse.ok(items("a", "b"));
    await tour();
    expect(ids(s)).toEqual(["a", "b"]);
    expect(s.etat.compte).toBe(0);
    expect(s.etat.annulations).toEqual([]);
  });

  it("the end screen reads the caps report only once the last answer is written", async () => {
    const { s, ecritures, appels, resultat, ouvrir } = banc();
    await ouvrir(items("a"), []);
    await repondre(s);
    expect(estFinie(s.etat)).toBe(true);
    expect(appels).not.toContain("plafonds");
    ecritures[0].reponse.ok(resultat("a"));
    await tour();
    expect(appels).toContain("plafonds");
  });

  it("a mixed session asks once with its size and nothing after an answer", async () => {
    const { s, fetches, ecritures, resultat } = banc({ type: "mix", deckIds: ["A", "B"], size: 2 });
    void s.demarrer();
    await tour();
    expect(fetches[0].options).toEqual({ deckIds: ["A", "B"], limit: 2, cram: true, shuffle: true });
    fetches[0].reponse.ok(items("a", "b"));
    await tour();
    await repondre(s);
    ecritures[0].reponse.ok(resultat("a"));
    await tour();
    expect(fetches).toHaveLength(1);
  });
});

describe("undo", () => {
  it("undoes an answer, a set-aside and a burial, each in its place", async () => {
    const { s, fetches, ecritures, appels, resultat, ouvrir } = banc();
    await ouvrir([item("a1", "A"), item("b", "B"), item("a2", "A"), item("c", "C")], []);

    await repondre(s);
    ecritures[0].reponse.ok(resultat("a1"));
    await tour();
    s.mettreDeCote();
    expect(ids(s)).toEqual(["a1", "a2", "c"]);
    s.enterrer();
    expect(ids(s)).toEqual(["a1", "c"]);
    expect(s.etat.flash).toEqual({ type: "enterre", n: 1 });

    s.annuler();
    expect(ids(s)).toEqual(["a1", "a2", "c"]);
    expect(carteCourante(s.etat)?.cardId).toBe("a2");
    s.annuler();
    expect(ids(s)).toEqual(["a1", "b", "a2", "c"]);
    expect(carteCourante(s.etat)?.cardId).toBe("b");
    expect(s.etat.revele).toBe(false);
    s.annuler();
    expect(carteCourante(s.etat)?.cardId).toBe("a1");
    expect([s.etat.revele, s.etat.compte]).toEqual([true, 0]);
    expect(appels.filter((a) => a !== "echeances")).toEqual([
      "suspendre b true",
      "enterrer A",
      "deterrer A",
      "suspendre b false",
      "annulerNote a1",
    ]);
  });

  it("an answer whose card was deleted elsewhere pushes nothing; the count stays raised", async () => {
    const { s, fetches, ecritures } = banc();
    void s.demarrer();
    await tour();
    fetches[0].reponse.ok(items("a", "b"));
    await tour();
    await repondre(s);
    ecritures[0].reponse.ok(null);
    await tour();
    expect([s.etat.compte, s.etat.annulations.length]).toEqual([1, 0]);
  });

  it("a deletion takes the note out from the current card on and drops its entries", async () => {
    const { s, fetches, ecritures, appels, resultat, ouvrir } = banc();
    await ouvrir([item("a1", "A"), item("b", "B"), item("a2", "A"), item("a3", "A"), item("c", "C")], []);
    await repondre(s);
    ecritures[0].reponse.ok(resultat("a1"));
    await tour();
    s.mettreDeCote();
    await repondre(s);
    ecritures[1].reponse.ok(resultat("a2"));
    await tour();
    s.supprimer("A", 4);
    expect(ids(s)).toEqual(["a1", "a2", "c"]);
    expect(carteCourante(s.etat)?.cardId).toBe("c");
    expect(s.etat.annulations.map((a) => a.kind)).toEqual(["suspend"]);
    expect(s.etat.flash).toEqual({ type: "supprime", n: 4 });
    await tour();
    expect(appels).toContain("supprimerNote A");
  });
});
