// The one module through which the app reaches the window's store.
import { apresImage } from "../rendu";
import { createLocalStore, type LocalStore } from "./store";

export * from "./catalogue";
export {
  createSqliteBackend,
  quoteIdent,
  rowFromSql,
  sqlColumns,
  upsertStatement,
  type LocalBackend,
  type LocalWriteOp,
} from "./backend";
export {
  CHANGE_EVENT,
  PONT_EVENT,
  type LocalDbStatus,
  type PontMessage,
  type StoreOptions,
  type WriteObserver,
  type MetaObserver,
  type RemoteMetaListener,
} from "./core";
export { CLE_SUPPRESSIONS, type DeletionEntry, type TableArbo } from "./ecriture";
export { createLocalStore, type LocalStore } from "./store";
export { nextUpdatedAt, toMillis } from "./horloge";

/**
 * The tables whose rows the window's load keeps as the host's text, decoded
 * once the first screen is on view: the review log, by far the largest
 * table, which no screen draws from before the first screen's figures (and
 * those wait for it), so that the start is not held back by parsing it.
 */
const TABLES_DIFFEREES = ["review_logs"];

/**
 * What the window's start hands its store, from the floors above it: the
 * cloud link's start once the store is open, and the moment the deferred
 * tables may be decoded (the first screen on view).
 */
export interface DemarrageDuMagasin {
  demarrerICloud: (s: LocalStore) => Promise<void>;
  attendreDecodage: () => Promise<void>;
}

let demarrage: DemarrageDuMagasin | null = null;
const jamais = () => new Promise<void>(() => {});

/** Set once by the boot code, before the store is opened. */
export function brancherLeDemarrage(d: DemarrageDuMagasin): void {
  demarrage = d;
}

/** The store of this window. */
export const store = createLocalStore({
  demarrerICloud: () => (demarrage ? demarrage.demarrerICloud(store) : Promise.resolve()),
  attendreImage: apresImage,
  differer: TABLES_DIFFEREES,
  // Without a start handed in (a test page), the deferred tables are decoded when first read.
  attendreDecodage: () => (demarrage ? demarrage.attendreDecodage() : jamais()),
});

export const {
  localDB,
  localUpsert,
  localDelete,
  notifierChangement,
  withBulkWrites,
  enUnLot,
  oublierEnMasse,
  isBulkWriting,
  flushLocalWrites,
  localWriteError,
  appliquerDistant,
  setMetaDistante,
  ecouterMetaDistante,
  annoncerMetaDistante,
  observerLesEcritures,
  observerLaMeta,
  initLocalDB,
  toutDecoder,
  localDbState,
  subscribeLocalDb,
  writeRow,
  removeRow,
  upsertFlashNote,
  updateFlashNoteFields,
  removeFlashNote,
  removeDeckCascade,
  removeTreeCascade,
  noterSuppression,
  lireSuppressions,
  oublierSuppressions,
} = store;
