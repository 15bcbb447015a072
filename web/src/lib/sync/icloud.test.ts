import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBridge } from "../bridge";
import { createFakeHost, installStorage } from "../../../tests/unit/fakeHost";
import { creerConteneur, type Conteneur } from "../../../tests/unit/conteneurJournal";
import { createLocalStore } from "../localdb/store";
import { appareilsParNom } from "./affichage";
import { creerLienICloud, passerDansICloud } from "./icloud";

const ENVOIS = { envoyes: 0, enCours: 0, bloques: 0, octetsBloques: 0, quotaPlein: false, journalBloque: false, message: null, exemples: [] };

const panne = { ecrire: null as string | null };

async function fenetre(
  c: Conteneur,
  o: { secondaire?: boolean; actif?: boolean; etat?: () => unknown; racine?: string; ordinateur?: () => unknown } = {},
) {
  const journal = c.commandes();
  const host = createFakeHost({
    commands: {
      ...journal,
      journal_ecrire: (a) => {
        if (panne.ecrire) throw panne.ecrire;
        return journal.journal_ecrire(a);
      },
      icloud_etat: o.etat ?? (() => ({ disponible: true, conteneur: "/icloud", actif: o.actif ?? true, donneesPresentes: true })),
      icloud_envois: () => ENVOIS,
      icloud_tout_telecharger: () => 0,
      ...(o.ordinateur ? { journal_nom_appareil: o.ordinateur } : {}),
    },
  });
  const cible = new EventTarget();
  let changes = 0;
  cible.addEventListener("verolune:change", () => changes++);
  const store = createLocalStore({ bridge: createBridge(host.invoke), cible });
  localStorage.setItem("tressin.vaultRoot", o.racine ?? "/v");
  await store.initLocalDB();
  const ecouteurs: (() => void)[] = [];
  const page = { visibilityState: "visible" as DocumentVisibilityState, addEventListener: (_: string, fn: () => void) => void ecouteurs.push(fn) };
  const lien = creerLienICloud({ secondaire: () => o.secondaire === true, page: page as any, idFenetre: "w1" });
  return { host, store, lien, page, ecouteurs, changes: () => changes, demarrer: () => lien.demarrerICloud(store) };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  panne.ecrire = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (globalThis as any).localStorage;
});

const PAS_LU = { ok: false, raison: "Verolune n'a pas encore lu ce que tes autres appareils ont mis dans iCloud." };

describe("the adoption gate", () => {
  it("waits for the first pull, then for files on their way, then opens", async () => {
    installStorage();
    const c = creerConteneur();
    c.ecrire("autre", "1.zst", JSON.stringify({ v: 1, ops: [] }));
    c.ecrire("autre", "2.zst", JSON.stringify({ v: 1, ops: [] }));
    c.masquer("autre", "2.zst");
    const w = await fenetre(c);
    expect(w.lien.adoptionPermise()).toEqual(PAS_LU);
    await w.demarrer();
    expect(w.lien.adoptionPermise()).toEqual({ ok: false, raison: "Ton autre appareil n'a pas fini d'arriver (1 envoi en route depuis iCloud)." });
    c.restaurer();
    await w.lien.tirerMaintenant();
    expect(w.lien.adoptionPermise()).toEqual({ ok: true });
    // a restart on this vault closes the gate until its own first pull
    const p = w.demarrer();
    expect(w.lien.adoptionPermise()).toEqual(PAS_LU);
    await p;
    expect(w.lien.adoptionPermise()).toEqual({ ok: true });
  });

  it.each([
    ["not in iCloud", { actif: false }, { ok: true }],
    ["the host cannot tell", { etat: () => Promise.reject("boom") }, { ok: true }],
    ["a secondary window, which never pulls", { secondaire: true }, PAS_LU],
  ])("%s", async (_n, o, attendu) => {
    installStorage();
    const c = creerConteneur();
    const w = await fenetre(c, o);
    await w.demarrer();
    expect(w.lien.adoptionPermise()).toEqual(attendu);
    expect(w.lien.etatLien().connu).toBe(true);
    if ((o as { secondaire?: boolean }).secondaire) expect(w.host.of("journal_lister")).toEqual([]);
  });
});

describe("this device's name", () => {
  const presence = (c: Conteneur, id: string) => JSON.parse(c.lire(id, "presence.zst"));

  it("each computer is named after itself, so two linked computers stay two devices", async () => {
    installStorage();
    const c = creerConteneur();
    const a = await fenetre(c, { racine: "/a", ordinateur: () => "portable-lea" });
    await a.demarrer();
    const b = await fenetre(c, { racine: "/b", ordinateur: () => "fixe-bu" });
    await b.demarrer();
    await a.lien.tirerMaintenant();
    const moiA = (await a.store.localDB.getMeta("lien.appareil")) as { id: string; nom: string };
    const moiB = (await b.store.localDB.getMeta("lien.appareil")) as { id: string; nom: string };
    expect([moiA.nom, moiB.nom]).toEqual(["portable-lea", "fixe-bu"]);
    expect(presence(c, moiA.id).nom).toBe("portable-lea");
    expect(appareilsParNom(a.lien.etatLien().appareils).map((x) => x.nom)).toEqual(["fixe-bu"]);
    expect(appareilsParNom(b.lien.etatLien().appareils).map((x) => x.nom)).toEqual(["portable-lea"]);
    // the journal entries carry the name too
    await a.store.writeRow("decks", "d1", { name: "A" });
    await vi.advanceTimersByTimeAsync(600);
    const entree = [...c.dossiers.get(moiA.id)!.entries()].find(([nom]) => nom !== "presence.zst")!;
    expect(JSON.parse(entree[1].texte).nom).toBe("portable-lea");
  });

  it("the \"Mac\" this computer kept is written over; another device's \"Mac\" is left alone", async () => {
    installStorage();
    const c = creerConteneur();
    c.ecrire("vrai-mac", "presence.zst", JSON.stringify({ id: "vrai-mac", nom: "Mac", vu: new Date().toISOString() }));
    const ici = await fenetre(c, { ordinateur: () => "  portable-lea\n" });
    await ici.store.localDB.setMeta("lien.appareil", { id: "moi-1", nom: "Mac" });
    await ici.demarrer();
    expect(await ici.store.localDB.getMeta("lien.appareil")).toEqual({ id: "moi-1", nom: "portable-lea" });
    expect(presence(c, "moi-1").nom).toBe("portable-lea");
    expect(presence(c, "vrai-mac").nom).toBe("Mac");
    expect(ici.lien.etatLien().appareils.map((x) => x.nom)).toEqual(["Mac"]);
  });

  it.each([
    ["the host cannot tell", () => Promise.reject("nom de l'ordinateur illisible : il n'en a pas")],
    ["the host gives an empty name", () => "  "],
  ])("%s: the kept name stays, a new device gets a plain name", async (_n, ordinateur) => {
    installStorage();
    const c = creerConteneur();
    const garde = await fenetre(c, { racine: "/a", ordinateur });
    await garde.store.localDB.setMeta("lien.appareil", { id: "moi-1", nom: "portable-lea" });
    await garde.demarrer();
    expect(await garde.store.localDB.getMeta("lien.appareil")).toEqual({ id: "moi-1", nom: "portable-lea" });
    const neuf = await fenetre(c, { racine: "/b", ordinateur });
    await neuf.demarrer();
    expect(((await neuf.store.localDB.getMeta("lien.appareil")) as { nom: string }).nom).toBe("Ordinateur");
  });
});

describe("pushes and pulls", () => {
  it("two writes 300 ms apart and a third 400 ms later give one push, 500 ms after the third", async () => {
    installStorage();
    const c = creerConteneur();
    const w = await fenetre(c);
    await w.demarrer();
    w.host.clear();
    await w.store.writeRow("decks", "d1", { name: "A" });
    await vi.advanceTimersByTimeAsync(300);
    await w.store.writeRow("decks", "d2", { name: "B" });
    await vi.advanceTimersByTimeAsync(400);
    await w.store.writeRow("decks", "d3", { name: "C" });
    await vi.advanceTimersByTimeAsync(499);
    expect(w.host.of("journal_ecrire")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(0);
    const ecrits = w.host.of("journal_ecrire");
    expect(ecrits).toHaveLength(1);
    expect(JSON.parse(String(ecrits[0].args.texte)).ops.map((o: any) => o.row.id)).toEqual(["d1", "d2", "d3"]);
  });

  it("rows written on one device reach the other; documents new here are remembered, updates are not", async () => {
    installStorage();
    const c = creerConteneur();
    const a = await fenetre(c, { racine: "/a" });
    await a.demarrer();
    const b = await fenetre(c, { racine: "/b" });
    await b.store.writeRow("documents", "dejaLa", { title: "Vieux" });
    await b.demarrer();
    await a.store.writeRow("documents", "dejaLa", { title: "Vieux, revu" });
    await a.store.writeRow("documents", "nouveau", { title: "Poly" });
    await a.store.localDB.setMeta("deckDirs", { d1: "Decks/Valves" });
    await a.lien.tirerMaintenant();
    const avant = b.changes();
    await b.lien.tirerMaintenant();
    expect(b.store.localDB.getSync("documents", "nouveau")?.title).toBe("Poly");
    expect(b.store.localDB.getSync("documents", "dejaLa")?.title).toBe("Vieux, revu");
    expect(await b.store.localDB.getMeta("deckDirs")).toEqual({ d1: "Decks/Valves" });
    expect([...(await b.lien.docsVenusDAilleurs())]).toEqual(["nouveau"]);
    expect(b.changes()).toBeGreaterThan(avant);
    await b.lien.marquerDocsArrives(["nouveau"]);
    expect([...(await b.lien.docsVenusDAilleurs())]).toEqual([]);
    // nothing new: no consistency steps, no change notification
    const n = b.changes();
    await b.lien.tirerMaintenant();
    expect(b.changes()).toBe(n);
  });

  it("while files are on their way, every fingerprint tick pulls", async () => {
    installStorage();
    const c = creerConteneur();
    c.ecrire("autre", "1.zst", "{}");
    c.masquer("autre", "1.zst");
    const w = await fenetre(c);
    await w.demarrer();
    w.host.clear();
    await vi.advanceTimersByTimeAsync(4_600);
    expect(w.host.of("journal_lister").length).toBe(3);
  });

  it("shows the failures of the push and the pull, and the unreadable files", async () => {
    installStorage();
    const c = creerConteneur();
    c.ecrire("autre", "1.zst", "pas du json");
    const w = await fenetre(c);
    await w.demarrer();
    expect(w.lien.etatLien().erreur).toBe("1 envoi de ton autre appareil illisible pour l'instant, réessayé au prochain passage.");
    panne.ecrire = "disque plein";
    await w.store.writeRow("decks", "d1", { name: "A" });
    await w.lien.tirerMaintenant();
    expect(w.lien.etatLien().erreur).toBe("Lecture d'iCloud en échec : disque plein");
  });
});

describe("meta from elsewhere", () => {
  it("waits behind a local change of the same key and merges into what it stored", async () => {
    installStorage();
    const w = await fenetre(creerConteneur(), { actif: false });
    const vus: unknown[] = [];
    w.store.observerLaMeta(["deckDirs"], (_k, ancien, nouveau) => vus.push([ancien, nouveau]));
    const local = w.store.localDB.setMeta("deckDirs", { a: "Decks/A" });
    const distant = w.store.modifierMetaDistante("deckDirs", (v) => ({ ...(v as object), b: "Decks/B" }));
    await Promise.all([local, distant]);
    expect(await w.store.localDB.getMeta("deckDirs")).toEqual({ a: "Decks/A", b: "Decks/B" });
    expect(vus).toEqual([[undefined, { a: "Decks/A" }]]);
  });
});

describe("moving a vault into iCloud", () => {
  it("refuses, without touching iCloud, when both this device and iCloud hold courses", async () => {
    installStorage({ "tressin.vaultRoot": "/v" });
    const host = createFakeHost({
      commands: {
        icloud_etat: () => ({ disponible: true, conteneur: "/icloud", actif: false, donneesPresentes: true }),
        icloud_activer: () => ({ root: "/icloud/Verolune", fichiers: 2, octets: 10, dejaLa: false }),
      },
    });
    const store = createLocalStore({ bridge: createBridge(host.invoke), cible: new EventTarget() });
    await store.initLocalDB();
    await store.writeRow("subjects", "s", { name: "Cardio" });
    await expect(passerDansICloud(store)).rejects.toThrow("il faut passer par l'aperçu de la fusion");
    expect(host.of("icloud_activer")).toEqual([]);
    // Once the subject is gone, nothing here needs a merge.
    await store.removeRow("subjects", "s");
    expect((await passerDansICloud(store)).fichiers).toBe(2);
    expect(localStorage.getItem("tressin.vaultRoot")).toBe("/icloud/Verolune");
  });
});

describe("what the link tells the main screen", () => {
  it("a file of a later format is skipped and said, at every pull, until it can be read", async () => {
    installStorage();
    const c = creerConteneur();
    c.ecrire("autre", "1.zst", JSON.stringify({ v: 2, appareil: "autre", nom: "Mac", ecrit: "2030-01-01T00:00:00.000Z", ops: [] }));
    c.ecrire("autre", "2.zst", JSON.stringify({ v: 1, ops: [{ t: "put", table: "decks", row: { id: "d1", name: "Valves", updated_at: "2026-01-01T00:00:00.000Z" }, at: 1767225600000 }] }));
    const w = await fenetre(c);
    await w.demarrer();
    const dit = "1 envoi de ton autre appareil écrit par une version plus récente de Verolune : mets Verolune à jour pour le lire.";
    expect(w.lien.etatLien().erreur).toBe(dit);
    expect(w.store.localDB.getSync("decks", "d1")).toMatchObject({ name: "Valves" });
    await w.lien.tirerMaintenant();
    expect(w.lien.etatLien().erreur).toBe(dit);
    expect(await w.store.localDB.getMeta("lien.lus")).toEqual({ autre: ["2.zst"] });
  });

  it("a compaction stopped by a damaged own file is said, not swallowed", async () => {
    installStorage();
    const c = creerConteneur();
    const w = await fenetre(c);
    await w.store.localDB.setMeta("lien.appareil", { id: "moi", nom: "Mac" });
    for (let i = 0; i < 151; i++) c.ecrire("moi", `${String(i).padStart(4, "0")}.zst`, JSON.stringify({ v: 1, ops: [] }));
    c.ecrire("moi", "0007.zst", "abîmé");
    await w.demarrer();
    await vi.advanceTimersByTimeAsync(0);
    expect(w.lien.etatLien().erreur).toMatch(/^Compactage du journal iCloud en échec : /);
    expect([...c.dossiers.get("moi")!.keys()].filter((n) => n !== "presence.zst")).toHaveLength(151);
  });
});
