// Devices whose clocks disagree by an hour write, delete and re-create the
// same rows and meta entries, push and pull in random order while files sit
// as placeholders and engines restart; in the end every device, and one that
// joins last, must hold exactly what the last writer per key wrote.
import { afterEach, describe, expect, it } from "vitest";
import { createBridge } from "../bridge";
import { createBus, createFakeDb, createFakeHost, installStorage } from "../../../tests/unit/fakeHost";
import { creerConteneur, type Conteneur } from "../../../tests/unit/conteneurJournal";
import { createLocalStore, type LocalStore } from "../localdb/store";
import { baseDuMagasin } from "./icloud";
import { META_SYNCHRONISEES, cleDOp, creerJournal, genreMeta, jsonCanonique, prefere, type Journal, type JournalOp } from "./journal";
import { hasard } from "../../../tests/support/hasard";

afterEach(() => {
  delete (globalThis as any).localStorage;
});

const TABLES = ["decks", "subjects"] as const;
const IDS = ["a", "b", "c"];
const HEURE = 3_600_000;
const SEUIL = 2;
const SEMENCES = Number(process.env.SEMENCES_CONVERGENCE ?? 300);

interface Fenetre {
  store: LocalStore;
  moteur: Journal;
  id: string;
  fenetre?: string;
  relancer(): Promise<void>;
}

async function ouvrir(
  c: Conteneur,
  id: string,
  maintenant: () => number,
  o: { db?: ReturnType<typeof createFakeDb>; bus?: ReturnType<typeof createBus>; fenetre?: string } = {},
): Promise<Fenetre> {
  const host = createFakeHost({ db: o.db, commands: c.commandes() });
  const store = createLocalStore({ bridge: createBridge(host.invoke), canal: o.bus?.canal(), cible: new EventTarget(), maintenant });
  const st = await store.initLocalDB();
  if (st.status !== "ready") throw new Error(JSON.stringify(st));
  const f = {} as Fenetre;
  const brancher = () => {
    const m = creerJournal({ moi: { id, nom: id }, transport: journalDe(c), base: baseDuMagasin(store), fenetre: o.fenetre, maintenant, seuilCompaction: SEUIL });
    store.observerLesEcritures((ops) => m.noterEcritures(ops));
    store.observerLaMeta(
      META_SYNCHRONISEES.map(([k]) => k),
      (k, a, n) => m.noterMeta(k, a, n),
    );
    f.moteur = m;
  };
  brancher();
  Object.assign(f, {
    store,
    id,
    fenetre: o.fenetre,
    async relancer() {
      await f.moteur.sauvegarder();
      brancher();
      if (!o.fenetre) {
        await f.moteur.reprendreLesAutresFenetres();
        await f.moteur.publierInstantane();
      }
    },
  });
  if (!o.fenetre) await f.moteur.publierInstantane();
  return f;
}

// The container's transport, with every operation ever written kept for the oracle.
const ecrits: JournalOp[] = [];
function journalDe(c: Conteneur) {
  const t = c.transport();
  return {
    ...t,
    async ecrire(a: string, n: string, texte: string) {
      await t.ecrire(a, n, texte);
      if (n !== "presence.zst") ecrits.push(...JSON.parse(texte).ops);
    },
  };
}

function oracle() {
  const gagnants = new Map<string, JournalOp>();
  for (const op of ecrits) {
    const k = cleDOp(op);
    const g = gagnants.get(k);
    if (!g || prefere(op, g)) gagnants.set(k, op);
  }
  const lignes: Record<string, string[]> = {};
  const meta: Record<string, unknown> = {};
  for (const t of TABLES) lignes[t] = [];
  const entrees = new Map<string, [string, unknown][]>();
  for (const op of gagnants.values()) {
    if (op.t === "put" && op.table in lignes) lignes[op.table].push(jsonCanonique(op.row));
    if (op.t === "meta") {
      let l = entrees.get(op.cle);
      if (!l) entrees.set(op.cle, (l = []));
      l.push([op.entree, op.valeur]);
    }
  }
  for (const [cle, l] of entrees) {
    const g = genreMeta(cle);
    const vivantes = l.filter(([, v]) => v !== null && v !== undefined);
    if (g === "entier") meta[cle] = l[0][1];
    else if (g === "ensemble") meta[cle] = vivantes.map(([e]) => e).sort();
    else meta[cle] = jsonCanonique(Object.fromEntries(vivantes));
  }
  for (const t of TABLES) lignes[t].sort();
  return { lignes, meta: normaliserMeta(meta) };
}

function normaliserMeta(m: Record<string, unknown>) {
  const out: Record<string, unknown> = {};
  for (const [cle, g] of META_SYNCHRONISEES) {
    const v = m[cle];
    if (g === "carte") {
      const texte = typeof v === "string" ? v : jsonCanonique(v ?? {});
      if (texte !== "{}") out[cle] = texte;
    } else if (g === "ensemble") {
      const l = Array.isArray(v) ? [...v].map(String).sort() : [];
      if (l.length > 0) out[cle] = l;
    } else if (v !== undefined && v !== null) out[cle] = jsonCanonique(v);
  }
  return out;
}

async function etatDe(f: Fenetre) {
  const lignes: Record<string, string[]> = {};
  for (const t of TABLES) lignes[t] = f.store.localDB.getAllSync(t).map((r) => jsonCanonique(r)).sort();
  const meta: Record<string, unknown> = {};
  for (const [cle] of META_SYNCHRONISEES) meta[cle] = await f.store.localDB.getMeta(cle);
  return { lignes, meta: normaliserMeta(meta) };
}

async function deroule(graine: number): Promise<{ compacte: boolean }> {
  ecrits.length = 0;
  installStorage({ "tressin.vaultRoot": "/v" });
  const h = hasard(graine);
  const c = creerConteneur();
  let t = Date.parse("2026-03-01T10:00:00.000Z");
  const horloge = (decalage: number) => () => t + decalage;
  const db = createFakeDb();
  const bus = createBus();
  const principales = [
    await ouvrir(c, "A", horloge(-HEURE), { db, bus }),
    await ouvrir(c, "B", horloge(0)),
    await ouvrir(c, "C", horloge(HEURE)),
  ];
  const secondaire = await ouvrir(c, "A", horloge(-HEURE), { db, bus, fenetre: "w1" });
  const toutes = [...principales, secondaire];
  let compacte = false;

  for (let pas = 0; pas < 90; pas++) {
    t += h.entier(4);
    const f = h.choisir(toutes);
    const x = h.r();
    const table = h.choisir(TABLES);
    const id = h.choisir(IDS);
    if (x < 0.3) {
      await f.store.writeRow(table, id, { name: h.choisir(["x", "y", "z"]) + h.entier(3) });
    } else if (x < 0.42) {
      if (f.store.localDB.getSync(table, id)) await f.store.removeRow(table, id);
    } else if (x < 0.54) {
      const genre = h.entier(3);
      if (genre === 0) {
        const v = ((await f.store.localDB.getMeta("deckDirs")) as Record<string, unknown>) ?? {};
        const k = h.choisir(IDS);
        const n = { ...v };
        if (h.r() < 0.3) delete n[k];
        else n[k] = `Decks/${h.entier(5)}`;
        await f.store.localDB.setMeta("deckDirs", n);
      } else if (genre === 1) {
        const v = ((await f.store.localDB.getMeta("deckArchivesVues")) as string[]) ?? [];
        const m = h.choisir(IDS);
        await f.store.localDB.setMeta("deckArchivesVues", v.includes(m) ? v.filter((y) => y !== m) : [...v, m]);
      } else {
        await f.store.localDB.setMeta("postitTypes", [h.choisir(["jaune", "rose", "vert"])]);
      }
    } else if (x < 0.72) {
      await f.moteur.vider();
    } else if (x < 0.86) {
      if (!f.fenetre) await f.moteur.tirer();
    } else if (x < 0.92) {
      const d = h.choisir(principales).id;
      const noms = [...(c.dossiers.get(d)?.keys() ?? [])].filter((n) => n !== "presence.zst");
      if (noms.length > 0) c.masquer(d, h.choisir(noms), h.r() < 0.3);
    } else if (x < 0.96) {
      await f.relancer();
    } else if (!f.fenetre) {
      if ((await f.moteur.compacter()) > 0) compacte = true;
    }
    // A window stores its clocks a moment after a change; the windows of one
    // device order their changes by what the others have stored.
    if (x < 0.54) await f.moteur.sauvegarder();
  }

  c.restaurer();
  for (const f of toutes) {
    await f.store.flushLocalWrites();
    await f.moteur.sauvegarder();
    await f.moteur.vider();
  }
  for (const f of principales) await f.moteur.tirer();
  const derniers = [];
  for (const f of principales) derniers.push(await f.moteur.tirer());
  const tard = await ouvrir(c, "D", horloge(0));
  await tard.moteur.tirer();
  const fin = await tard.moteur.tirer();

  const attendu = oracle();
  for (const r of [...derniers, fin]) expect({ appliquees: r.appliquees, enAttente: r.enAttente, illisibles: r.illisibles }).toEqual({ appliquees: 0, enAttente: 0, illisibles: 0 });
  for (const f of [...principales, tard]) expect({ appareil: f.id, ...(await etatDe(f)) }).toEqual({ appareil: f.id, ...attendu });
  return { compacte };
}

// Seeds that once failed stay here by name.
const RETENUES: number[] = [12, 254];

describe("convergence of devices whose clocks disagree", () => {
  it.each(RETENUES)("seed %i", async (g) => {
    await deroule(g);
  });

  it("300 seeds end identical on every device, equal to the last writer per key", async () => {
    let compactes = 0;
    for (let g = 1; g <= SEMENCES; g++) {
      try {
        if ((await deroule(g)).compacte) compactes++;
      } catch (e) {
        console.error(`convergence: seed ${g} diverges; keep it in RETENUES`);
        throw e;
      }
    }
    expect(compactes).toBeGreaterThanOrEqual(Math.ceil(SEMENCES / 6));
  }, 600_000);
});
