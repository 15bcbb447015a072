import { describe, expect, it } from "vitest";
import { creerConteneur, type Conteneur } from "../../../tests/unit/conteneurJournal";
import { SYNC_TABLE_NAMES } from "../localdb/catalogue";
import {
  TAILLE_FICHIER,
  appliquerEntreesMeta,
  creerBaseEnMemoire,
  creerJournal,
  diffMeta,
  fusionnerOps,
  jsonCanonique,
  nomDeFichier,
  type JournalOp,
} from "./journal";

const T = Date.parse("2026-03-01T10:00:00.000Z");
const iso = (ms: number) => new Date(ms).toISOString();

function appareil(c: Conteneur, id: string, o: { now?: () => number; fenetre?: string; presence?: boolean; memoire?: ReturnType<typeof creerBaseEnMemoire> } = {}) {
  const m = o.memoire ?? creerBaseEnMemoire(SYNC_TABLE_NAMES);
  let t = T;
  const now = o.now ?? (() => t);
  const j = creerJournal({ moi: { id, nom: id }, transport: c.transport(), base: m.base, fenetre: o.fenetre, maintenant: now, presence: o.presence });
  return { ...m, j, avancer: (ms: number) => (t += ms), mettre: (table: string, row: Record<string, unknown>) => {
    const r = { deleted_at: null, ...row } as any;
    m.lignes.get(table)!.set(String(r.id), r);
    j.noterEcritures([{ kind: "put", table, row: r }]);
    return r;
  }, effacer: (table: string, id: string) => {
    const avant = m.lignes.get(table)!.get(id);
    m.lignes.get(table)!.delete(id);
    j.noterEcritures([{ kind: "delete", table, id, vu: avant?.updated_at as string | undefined }]);
  } };
}

/** The file a device would write with these operations. */
function deposer(c: Conteneur, app: string, ops: unknown[], nom = nomDeFichier(T, 0), v: unknown = 1) {
  c.ecrire(app, nom, JSON.stringify({ v, appareil: app, nom: app, ecrit: iso(T), ops }));
  return nom;
}

const put = (id: string, at: number, extra: Record<string, unknown> = {}): JournalOp => ({
  t: "put",
  table: "decks",
  row: { id, name: "x", updated_at: iso(at), deleted_at: null, ...extra },
  at,
});
const del = (id: string, at: number): JournalOp => ({ t: "del", table: "decks", id, at });

describe("merge of one file", () => {
  const rien = { ligne: () => undefined, horloge: () => 0, valeurMeta: () => null };
  it.each([
    ["put then del at one time", [put("a", 5), del("a", 5)], ["del a"]],
    ["del then put at one time", [del("a", 5), put("a", 5)], []],
    ["del then a later put", [del("a", 5), put("a", 6)], ["put a"]],
    ["two puts at one time: the greater text", [put("a", 5, { name: "b" }), put("a", 5, { name: "c" })], ["put a c"]],
    ["the same two puts in the other order", [put("a", 5, { name: "c" }), put("a", 5, { name: "b" })], ["put a c"]],
  ])("%s", (_nom, ops, attendu) => {
    const r = fusionnerOps(ops as JournalOp[], rien);
    expect(r.ecritures.map((w) => (w.kind === "put" ? `put ${w.row.id}${w.row.name === "x" ? "" : " " + w.row.name}` : `del ${w.id}`))).toEqual(attendu);
  });

  it("refuses a put older than the row even without a clock, and one equal to a tombstone", () => {
    const ici = { id: "a", name: "x", updated_at: iso(10), deleted_at: null };
    const q = { ligne: () => ici as any, horloge: (k: string) => (k === "decks\u0000b" ? 7 : 0), valeurMeta: () => null };
    expect(fusionnerOps([put("a", 9), put("a", 10)], q).ecritures).toEqual([]);
    const q2 = { ...q, ligne: () => undefined };
    expect(fusionnerOps([put("b", 7)], q2).ecritures).toEqual([]);
    expect(fusionnerOps([put("b", 8)], q2).ecritures).toHaveLength(1);
  });

  it("settles meta at one time by the greater canonical text, and an untimed row counts as 1", () => {
    const m = (valeur: unknown, at: number): JournalOp => ({ t: "meta", cle: "postitTypes", entree: "*", valeur, at });
    const q = { ligne: () => ({ id: "a", name: "z", updated_at: null, deleted_at: null }) as any, horloge: (k: string) => (k.startsWith("m") ? 1 : 0), valeurMeta: () => ["b"] };
    expect(fusionnerOps([m(["a"], 1)], q).meta).toEqual([]);
    expect(fusionnerOps([m(["c"], 1)], q).meta).toEqual([{ cle: "postitTypes", entree: "*", valeur: ["c"] }]);
    expect(fusionnerOps([put("a", 1, { name: "a" })], q).ecritures).toEqual([]);
    expect(fusionnerOps([put("a", 1, { name: "zz" })], q).ecritures).toHaveLength(1);
  });

  it("gives canonical texts with sorted properties and no absent ones", () => {
    expect(jsonCanonique({ b: [1, { d: undefined, c: "é" }], a: null })).toBe('{"a":null,"b":[1,{"c":"é"}]}');
    expect(jsonCanonique(undefined)).toBe("null");
  });
});

describe("meta values", () => {
  it.each([
    ["entier", ["a"], ["a"], []],
    ["entier", null, { x: 1 }, [{ entree: "*", valeur: { x: 1 } }]],
    ["entier", { a: 1, b: 2 }, { b: 2, a: 1 }, [{ entree: "*", valeur: { b: 2, a: 1 } }]],
    ["ensemble", ["a", "b"], ["b", "c"], [{ entree: "c", valeur: true }, { entree: "a", valeur: null }]],
    ["carte", { a: 1, b: 2 }, { b: 3, c: null }, [{ entree: "b", valeur: 3 }, { entree: "c", valeur: null }, { entree: "a", valeur: null }]],
    ["carte", "pas un objet", { a: 1 }, [{ entree: "a", valeur: 1 }]],
  ] as const)("diff %s %j → %j", (genre, a, b, attendu) => {
    expect(diffMeta(genre, a, b)).toEqual(attendu);
  });

  it.each([
    ["entier", ["x"], [], ["x"]],
    ["entier", ["x"], [{ entree: "*", valeur: ["y"] }], ["y"]],
    ["ensemble", ["a", "b"], [{ entree: "a", valeur: null }, { entree: "c", valeur: true }, { entree: "a", valeur: true }], ["b", "c", "a"]],
    ["carte", { a: 1 }, [{ entree: "a", valeur: null }, { entree: "b", valeur: 2 }], { b: 2 }],
    ["carte", null, [{ entree: "__proto__", valeur: 1 }], JSON.parse('{"__proto__":1}')],
  ] as const)("apply %s to %j", (genre, stocke, entrees, attendu) => {
    expect(appliquerEntreesMeta(genre, stocke, entrees as any)).toEqual(attendu);
  });
});

describe("push", () => {
  it("writes the outbox in files of at most 4,000,000 characters, one larger operation alone", async () => {
    const c = creerConteneur();
    const a = appareil(c, "A");
    const gros = "x".repeat(TAILLE_FICHIER);
    a.mettre("decks", { id: "d1", name: "petit", updated_at: iso(T) });
    a.mettre("decks", { id: "d2", name: gros, updated_at: iso(T) });
    a.mettre("decks", { id: "d3", name: "petit", updated_at: iso(T) });
    expect(await a.j.vider()).toBe(3);
    const rang = (n: string) => Number(n.match(/-(\d+)\.zst$/)![1]);
    const fichiers = [...c.dossiers.get("A")!.entries()].sort(([x], [y]) => rang(x) - rang(y));
    expect(fichiers.map(([, f]) => JSON.parse(f.texte).ops.map((o: any) => o.row.id))).toEqual([["d1"], ["d2"], ["d3"]]);
    expect(fichiers.map(([n]) => n.replace(/-[0-9a-z]{6}-/, "-R-"))).toEqual(["20260301T100000000Z-R-0.zst", "20260301T100000000Z-R-1.zst", "20260301T100000000Z-R-2.zst"]);
    expect(JSON.parse(fichiers[0][1].texte)).toMatchObject({ v: 1, appareil: "A", nom: "A", ecrit: iso(T) });
    expect(await a.j.vider()).toBe(0);
  });

  it("puts the operations back when writing fails, and keeps them in the stored outbox", async () => {
    const c = creerConteneur();
    const a = appareil(c, "A");
    const t = c.transport();
    let panne = true;
    const j = creerJournal({ moi: { id: "A", nom: "A" }, base: a.base, maintenant: () => T, transport: { ...t, ecrire: async (...x) => (panne ? Promise.reject("disque plein") : t.ecrire(...x)) } });
    j.noterEcritures([{ kind: "delete", table: "decks", id: "d1" }]);
    await expect(j.vider()).rejects.toBe("disque plein");
    await j.sauvegarder();
    expect(a.meta.get("lien.tampon")).toHaveLength(1);
    // a new engine of the same window finds the outbox
    const k = creerJournal({ moi: { id: "A", nom: "A" }, base: a.base, maintenant: () => T, transport: t });
    panne = false;
    expect(await k.vider()).toBe(1);
    await k.sauvegarder();
    expect(a.meta.get("lien.tampon")).toBeNull();
  });
});

describe("pull", () => {
  it("counts placeholders, unreadable files and unknown versions, and retries them", async () => {
    const c = creerConteneur();
    const b = appareil(c, "B");
    deposer(c, "A", [put("ok", T)], "1.zst");
    deposer(c, "A", [put("p", T)], "2.zst");
    c.masquer("A", "2.zst");
    c.ecrire("A", "3.zst", "pas du json");
    c.ecrire("A", "4.zst", "[1,2]");
    deposer(c, "A", [put("v2", T)], "5.zst", 2);
    deposer(c, "A", [{ t: "put", table: "decks", row: null, at: 1 }, { t: "del", table: "decks", at: 1 }, { t: "put", table: "decks", row: { id: "x" }, at: "1" }], "6.zst");
    deposer(c, "A", [put("doublon", T)], "7.zst");
    c.masquer("A", "7.zst", true);
    expect(await b.j.tirer()).toMatchObject({ appliquees: 2, lus: 2, enAttente: 1, illisibles: 3 });
    expect(await b.j.tirer()).toMatchObject({ appliquees: 0, lus: 0, enAttente: 1, illisibles: 3 });
    c.restaurer();
    expect(await b.j.tirer()).toMatchObject({ appliquees: 1, lus: 1, enAttente: 0 });
    expect([...b.lignes.get("decks")!.keys()].sort()).toEqual(["doublon", "ok", "p"]);
  });

  it("skips malformed operations and applies the valid ones of the same file and of later files", async () => {
    const c = creerConteneur();
    const b = appareil(c, "B");
    deposer(c, "A", [{ t: "put", table: "decks", row: null, at: 1 }, { t: "put", table: "inconnue", row: { id: "z" }, at: 1 }, { t: "meta", cle: "postitTypes", entree: 3, at: 1 }, { t: "put", table: "decks", row: { id: "a" }, at: 1e20 }, put("b", T)], "1.zst");
    deposer(c, "A", [put("c", T)], "2.zst");
    expect(await b.j.tirer()).toMatchObject({ appliquees: 2, lus: 2, illisibles: 0 });
  });

  it("stores its progress every 20 files and at the end; forgets files that vanished", async () => {
    const c = creerConteneur();
    const b = appareil(c, "B");
    for (let i = 0; i < 45; i++) deposer(c, "A", [put(`d${i}`, T + i)], `${String(i).padStart(2, "0")}.zst`);
    const ecrits: number[] = [];
    const set = b.base.setMetaBrut;
    b.base.setMetaBrut = async (k, v) => {
      if (k === "lien.lus") ecrits.push((v as any).A.length);
      return set(k, v);
    };
    expect((await b.j.tirer()).lus).toBe(45);
    expect(ecrits).toEqual([20, 40, 45]);
    c.supprimer("A", ["00.zst"]);
    await b.j.tirer();
    expect((b.meta.get("lien.lus") as any).A).toHaveLength(44);
  });

  it("reads presence records, ignores bad ones, and writes its own at the first pull and after ten minutes", async () => {
    const c = creerConteneur();
    const b = appareil(c, "B");
    c.ecrire("A", "presence.zst", JSON.stringify({ id: "A", nom: "Mac", vu: iso(T) }));
    c.ecrire("C", "presence.zst", "{");
    c.ecrire("D", "presence.zst", JSON.stringify({ id: 3 }));
    expect((await b.j.tirer()).appareils).toEqual([{ id: "A", nom: "Mac", vu: iso(T) }]);
    expect(JSON.parse(c.lire("B", "presence.zst"))).toEqual({ id: "B", nom: "B", vu: iso(T) });
    c.supprimer("B", ["presence.zst"]);
    b.avancer(300_000);
    await b.j.tirer();
    expect(c.dossiers.get("B")!.has("presence.zst")).toBe(false);
    b.avancer(300_001);
    await b.j.tirer();
    expect(c.dossiers.get("B")!.has("presence.zst")).toBe(true);
  });

  it("a remote time an hour ahead makes later local deletes and meta changes later still", async () => {
    const c = creerConteneur();
    const b = appareil(c, "B");
    deposer(c, "A", [put("a", T + 3_600_000)]);
    await b.j.tirer();
    b.effacer("decks", "a");
    b.j.noterMeta("postitTypes", null, ["x"]);
    await b.j.vider();
    const ops = [...c.dossiers.get("B")!.entries()].filter(([n]) => n !== "presence.zst").flatMap(([, f]) => JSON.parse(f.texte).ops);
    expect(ops.every((o: any) => o.at > T + 3_600_000)).toBe(true);
  });
});

describe("re-created ids and snapshots", () => {
  it("a row re-created here after a tombstone from a clock an hour ahead travels with a later stamp, here too", async () => {
    const c = creerConteneur();
    const a = appareil(c, "A");
    const b = appareil(c, "B");
    a.mettre("decks", { id: "d", name: "v1", updated_at: iso(T) });
    await a.j.vider();
    await b.j.tirer();
    // A's clock runs an hour ahead when it deletes
    a.avancer(3_600_000);
    a.effacer("decks", "d");
    await a.j.vider();
    await b.j.tirer();
    a.avancer(-3_600_000);
    expect(b.lignes.get("decks")!.has("d")).toBe(false);
    // B restores the deck at its own time, earlier than the tombstone
    b.mettre("decks", { id: "d", name: "v2", updated_at: iso(T + 10) });
    await b.j.vider();
    await a.j.tirer();
    const ici = b.lignes.get("decks")!.get("d")!;
    expect(Date.parse(String(ici.updated_at))).toBeGreaterThan(T + 3_600_000);
    expect(a.lignes.get("decks")!.get("d")).toEqual(ici);
    const ops = [...c.dossiers.get("B")!.values()].flatMap((f) => JSON.parse(f.texte).ops ?? []);
    expect(ops.filter((o: any) => o.t === "put")).toHaveLength(1);
  });

  it("two devices with different values before the link end with the same one, not swapped", async () => {
    const c = creerConteneur();
    const a = appareil(c, "A");
    const b = appareil(c, "B");
    a.meta.set("postitTypes", ["rouge"]);
    b.meta.set("postitTypes", ["vert"]);
    a.lignes.get("decks")!.set("d", { id: "d", name: "A", updated_at: null } as any);
    b.lignes.get("decks")!.set("d", { id: "d", name: "B", updated_at: null } as any);
    await a.j.publierInstantane();
    await b.j.publierInstantane();
    await a.j.tirer();
    await b.j.tirer();
    expect(a.meta.get("postitTypes")).toEqual(b.meta.get("postitTypes"));
    expect(a.lignes.get("decks")!.get("d")).toEqual(b.lignes.get("decks")!.get("d"));
  });

  it("publishes rows, meta and tombstones once; an empty device writes nothing and still records it", async () => {
    const c = creerConteneur();
    const vide = appareil(c, "V");
    expect(await vide.j.publierInstantane()).toBe(0);
    expect(vide.meta.get("lien.instantane")).toBe("V");
    expect(c.dossiers.get("V")).toBeUndefined();
    const a = appareil(c, "A");
    a.lignes.get("decks")!.set("d1", { id: "d1", updated_at: iso(T) } as any);
    a.meta.set("deckArchivesVues", ["x", "y"]);
    a.effacer("decks", "gone");
    await a.j.sauvegarder();
    expect(await a.j.publierInstantane()).toBe(4);
    expect(await a.j.publierInstantane()).toBe(0);
  });
});

describe("compaction", () => {
  it.each([
    [150, 0],
    [151, 151],
  ])("with %i own files removes %i", async (n, retires) => {
    const c = creerConteneur();
    const a = appareil(c, "A");
    for (let i = 0; i < n; i++) deposer(c, "A", [put("d", T + (i % 7)), del("e", T + 3)], `f${String(i).padStart(3, "0")}.zst`);
    expect(await a.j.compacter()).toBe(retires);
    if (retires > 0) expect([...c.dossiers.get("A")!.keys()].every((k) => k.startsWith("2026"))).toBe(true);
  });

  it("keeps per key what the merge would choose: a later joiner gets the same value", async () => {
    const c = creerConteneur();
    const a = appareil(c, "A");
    const tot = appareil(c, "tot");
    // the greater text comes first, then an equal-time put with a smaller text
    deposer(c, "A", [put("d", T, { name: "zz" }), { t: "meta", cle: "postitTypes", entree: "*", valeur: ["b"], at: T }], "a0.zst");
    deposer(c, "A", [put("d", T, { name: "aa" }), { t: "meta", cle: "postitTypes", entree: "*", valeur: ["a"], at: T }, put("k", T), del("k", T)], "a1.zst");
    for (let i = 2; i < 152; i++) deposer(c, "A", [put(`x${i}`, T)], `a${i}.zst`);
    await tot.j.tirer();
    await a.j.compacter();
    const tard = appareil(c, "tard");
    await tard.j.tirer();
    expect(tard.lignes.get("decks")!.get("d")).toEqual(tot.lignes.get("decks")!.get("d"));
    expect(tard.lignes.get("decks")!.has("k")).toBe(false);
    expect(tard.meta.get("postitTypes")).toEqual(tot.meta.get("postitTypes"));
  });

  it("leaves every file in place when one cannot be read", async () => {
    const c = creerConteneur();
    const a = appareil(c, "A");
    for (let i = 0; i < 151; i++) deposer(c, "A", [put("d", T)], `f${String(i).padStart(3, "0")}.zst`);
    c.ecrire("A", "f999.zst", "{");
    await expect(a.j.compacter()).rejects.toBeTruthy();
    expect(c.dossiers.get("A")!.size).toBe(152);
  });
});

describe("secondary windows", () => {
  it("a window's outbox and clocks are adopted by the main window and pushed", async () => {
    const c = creerConteneur();
    const mem = creerBaseEnMemoire(SYNC_TABLE_NAMES);
    const sec = appareil(c, "A", { memoire: mem, fenetre: "w1" });
    sec.effacer("decks", "d");
    sec.j.noterMeta("deckDirs", {}, { d2: "Decks/Valves" });
    await sec.j.sauvegarder();
    expect(mem.meta.get("lien.fenetres")).toEqual(["w1"]);
    const main = appareil(c, "A", { memoire: mem });
    expect(await main.j.reprendreLesAutresFenetres()).toBe(2);
    expect(mem.meta.get("lien.tampon.w1")).toBeNull();
    expect(mem.meta.get("lien.fenetres")).toEqual([]);
    expect(await main.j.vider()).toBe(2);
    expect(await main.j.reprendreLesAutresFenetres()).toBe(0);
  });
});
