// The one module through which the app reaches the window's store.
import { quandLePremierEcranEstVu } from "../../cadre/marques";
import { apresImage } from "../rendu";
import { demarrerICloud } from "../sync/icloud";
import { definirMagasinDeLaFenetre } from "../sync/magasinFenetre";
import { createLocalStore } from "./store";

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
export { nextUpdatedAt, toMillis } from "../sync/horloge";

/**
 * The tables whose rows the window's load keeps as the host's text, decoded
 * once the first screen is on view: the review log, by far the largest
 * table, which no screen draws from before the first screen's figures (and
 * those wait for it), so that the start is not held back by parsing it.
 */
const TABLES_DIFFEREES = ["review_logs"];

/** The store of this window. */
export const store = createLocalStore({
  demarrerICloud: () => demarrerICloud(store),
  attendreImage: apresImage,
  differer: TABLES_DIFFEREES,
  attendreDecodage: () => quandLePremierEcranEstVu(),
});
definirMagasinDeLaFenetre(store);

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
