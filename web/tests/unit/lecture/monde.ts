// One recording fake host behind both the window's store and the window's
// bridge, for code that reaches them through "src/lib/localdb" and
// "src/lib/bridge". A test file replaces the two modules:
//
//   vi.mock("../../../src/lib/localdb", async (o) => (await import("./monde")).magasinMock(await o()));
//   vi.mock("../../../src/lib/bridge", async (o) => (await import("./monde")).pontMock(await o()));
//
// and calls `remettreAZero` before each test.
import type * as localdbModule from "../../../src/lib/localdb";
import type * as bridgeModule from "../../../src/lib/bridge";
import { createBus, createFakeDb, createFakeHost, installStorage } from "../fakeHost";

/** Files of the fake vault, by relative path. */
export const fichiers = new Map<string, Uint8Array>();

/** Modification times of files of the fake vault (seconds), by relative path. */
export const dates = new Map<string, number>();

/** Commands that fail with the given text until the next reset. */
export const pannes = new Map<string, string>();

const rel = (a: Record<string, unknown>) => String(a.rel);

export const hote = createFakeHost({
  commands: {
    vault_exists: (a) => fichiers.has(rel(a)),
    // Direct children of a folder, folders being the prefixes of longer paths.
    vault_list: (a) => {
      const dossier = rel(a).split("/").filter((p) => p !== "" && p !== ".").join("/");
      const prefixe = dossier === "" ? "" : `${dossier}/`;
      const vus = new Map<string, boolean>();
      for (const k of fichiers.keys()) {
        if (!k.startsWith(prefixe)) continue;
        const [nom, ...reste] = k.slice(prefixe.length).split("/");
        vus.set(nom, (vus.get(nom) ?? false) || reste.length > 0);
      }
      return [...vus].map(([name, isDir]) => ({ name, isDir }));
    },
    // Every file under a folder, with its size; its time is set in `dates` (0 when unset).
    vault_scan: (a) => {
      const prefixe = `${rel(a).replace(/\/+$/, "")}/`;
      return [...fichiers]
        .filter(([k]) => k.startsWith(prefixe))
        .map(([k, b]) => ({ rel: k, name: k.slice(k.lastIndexOf("/") + 1), size: b.length, modified: dates.get(k) ?? 0, nuage: false }));
    },
    vault_write: (a) => {
      fichiers.set(rel(a), Uint8Array.from(a.bytes as number[]));
      return `/coffre/${rel(a)}`;
    },
    // Like the host: a folder goes with everything under it; ".." is refused.
    vault_remove: (a) => {
      const r = rel(a);
      if (r.split("/").includes("..")) throw `remontée de dossier refusée : ${r}`;
      const dossier = r.split("/").filter((p) => p !== "" && p !== ".").join("/");
      let retire = fichiers.delete(dossier);
      for (const k of [...fichiers.keys()]) if (k.startsWith(`${dossier}/`)) retire = fichiers.delete(k) || retire;
      return retire;
    },
  },
});

/** The host as the window's bridge and store reach it: the failures set in `pannes` first. */
const invoke: typeof hote.invoke = async (cmd, args) => {
  const texte = pannes.get(cmd);
  if (texte !== undefined) throw texte;
  return hote.invoke(cmd, args);
};

type Store = ReturnType<typeof localdbModule.createLocalStore>;
let magasin: Store | null = null;

export function magasinMock(original: typeof localdbModule) {
  return import("../../../src/lib/bridge").then(({ createBridge }) => {
    magasin = original.createLocalStore({
      bridge: createBridge(invoke),
      canal: createBus().canal(),
      // Read the clock at each call, so that tests that set the time are followed.
      maintenant: () => Date.now(),
      cible: new EventTarget(),
    });
    return { ...original, ...magasin, store: magasin };
  });
}

export function pontMock(original: typeof bridgeModule) {
  return { ...original, ...original.createBridge(invoke) };
}

/** An empty vault, opened: no rows, no meta, no files. */
export async function remettreAZero(): Promise<Store> {
  if (!magasin) throw new Error("the store module is not mocked");
  await magasin.flushLocalWrites();
  hote.db.tables = createFakeDb().tables;
  fichiers.clear();
  dates.clear();
  pannes.clear();
  installStorage({ "tressin.vaultRoot": "/coffre" });
  const s = await magasin.initLocalDB();
  if (s.status !== "ready") throw new Error(`store not ready: ${JSON.stringify(s)}`);
  hote.clear();
  return magasin;
}

/** Rows put into memory (and the database) as given, in order. */
export async function poser(table: string, rows: Record<string, unknown>[]): Promise<void> {
  if (!magasin) throw new Error("the store module is not mocked");
  for (const r of rows) await magasin.localDB.put(table, { deleted_at: null, ...r, id: String(r.id) });
}
