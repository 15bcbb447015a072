// What the deck tests share: the window's bridge and store standing on the
// stdio harness (a real host over a vault in a scratch folder), and a few
// ways of seeding rows. The test files mock the modules with the relays of
// ./relais so that every module of the front end reaches these.
import { createBridge } from "../../src/lib/bridge";
import type { Hote } from "./relais";
import { installStorage } from "../unit/fakeHost";
import { localEvents, startHarness, type Harness } from "../support/harness";

let harness: Harness | undefined;

/** Starts the harness over a new vault and opens the store on it. */
export async function ouvrir(hote: Hote, nom = "Coffre decks"): Promise<string> {
  harness = startHarness();
  hote.bridge = createBridge(harness.invoke);
  const root = harness.folder(nom);
  await hote.bridge.openVault(root);
  installStorage({ "tressin.vaultRoot": root });
  const { createLocalStore } = await import("../../src/lib/localdb/store");
  hote.store = createLocalStore({ bridge: hote.bridge, canal: localEvents(), cible: hote.cible });
  const etat = await hote.store.initLocalDB();
  if (etat.status !== "ready") throw new Error(`store non prêt : ${JSON.stringify(etat)}`);
  return root;
}

export async function fermer(): Promise<void> {
  await harness?.close();
  harness = undefined;
  delete (globalThis as any).localStorage;
}

let n = 0;
const id = (p: string) => `${p}-${++n}`;

/** A deck row; answers its id. */
export async function deck(hote: Hote, champs: Record<string, unknown>): Promise<string> {
  const d = id("deck");
  await hote.store!.writeRow("decks", d, { position: n, ...champs });
  return d;
}

/** A note with its cards; answers its id. */
export async function note(hote: Hote, deckId: string, type: string, fields: Record<string, unknown>, createdAt?: string): Promise<string> {
  const nid = id("note");
  await hote.store!.upsertFlashNote(nid, deckId, type, fields, null);
  if (createdAt) await hote.store!.writeRow("notes", nid, { created_at: createdAt });
  return nid;
}

/** Bytes of a tiny PNG picture. */
export const PNG = Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13]);
