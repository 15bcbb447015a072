// Thin wrappers over the host's commands and the framework's facilities.
// Every part of the front end reaches the vault folder, the database, the
// journal files and the iCloud state only through these.
import { traduire } from "./i18n";

// ---- the page-side global of the host ----

/**
 * A reply kept for later: called, it answers the value's JSON text; where
 * the window's module can, its `value` reads the value itself without that
 * text being made. Either is used once.
 */
export type TexteDiffere = (() => string) & { value?: () => unknown };

/**
 * Sends one command. With `differe`, for a caller that decodes the reply
 * later, it answers a function that answers the value's JSON text (and
 * throws the host's text where the reply turns out to be a failure); an
 * invocation that cannot do so may answer the value itself.
 */
export type Invoke = (cmd: string, args?: Record<string, unknown>, options?: { differe?: boolean }) => Promise<unknown>;

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface HostGlobal {
  invoke: Invoke;
  emit(event: string, payload?: unknown): Promise<void>;
  listen<T = unknown>(event: string, handler: (e: HostEvent<T>) => void): Promise<() => void>;
  convertFileSrc(path: string): string;
  label: string;
  createWindow(label: string, url: string, options?: Record<string, unknown>): Promise<void>;
  closeWindow(label?: string): Promise<void>;
}

declare global {
  interface Window {
    __VEROLUNE__?: HostGlobal;
  }
}

/** The host global of this page, or nothing outside the program (a worker, a plain browser). */
export function hostGlobal(): HostGlobal | undefined {
  if (typeof window === "undefined") return undefined;
  return window.__VEROLUNE__;
}

/** Sends one command through this page's host global, looked up at each call. */
export const invokeHost: Invoke = (cmd, args, options) => {
  const h = hostGlobal();
  if (!h) return Promise.reject("pont hôte absent : cette page ne tourne pas dans Verolune");
  return options ? h.invoke(cmd, args, options) : h.invoke(cmd, args);
};

/** The text of a failure: the host rejects with plain texts, scripts with Error objects. */
export function messageOf(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string") {
    return (e as { message: string }).message;
  }
  return String(e);
}

// ---- records the host answers ----

export interface OpenedVault {
  root: string;
  dbPath: string;
  created: boolean;
  renamedDocsToCours: boolean;
}
export interface MigratedVault {
  root: string;
  dbPath: string;
  files: number;
  bytes: number;
}
export interface TailleCoffre {
  fichiers: number;
  octets: number;
}
export interface ListEntry {
  name: string;
  isDir: boolean;
}
export interface ScanEntry {
  rel: string;
  name: string;
  size: number;
  modified: number;
  nuage: boolean;
}
export interface IcloudState {
  disponible: boolean;
  conteneur: string | null;
  actif: boolean;
  donneesPresentes: boolean;
}
export interface IcloudActivation {
  root: string;
  fichiers: number;
  octets: number;
  dejaLa: boolean;
}
export interface UploadReport {
  envoyes: number;
  enCours: number;
  bloques: number;
  octetsBloques: number;
  quotaPlein: boolean;
  journalBloque: boolean;
  message: string | null;
  exemples: string[];
}
export interface IcloudProgress {
  envoi: { fait: number; total: number };
  reception: { fait: number; total: number };
  mesure: boolean;
}
export interface JournalDevice {
  appareil: string;
  fichiers: { nom: string; pret: boolean }[];
}
/** One SQL statement with its parameters. */
export interface Stmt {
  sql: string;
  params?: unknown[];
}
export type QueryRow = Record<string, unknown>;

const ICLOUD_EN_TELECHARGEMENT = "ICLOUD_EN_TELECHARGEMENT";

function enOctets(reply: unknown): Uint8Array {
  return Uint8Array.from(reply as ArrayLike<number>);
}

/**
 * Bytes for the bridge, which carries them as a list of numbers. A
 * Uint8Array goes as it is: the transport writes its numbers straight into
 * the message, where a list of tens of millions of numbers built first
 * would cost seconds. Any other list is copied as a list of its values.
 */
function enNombres(bytes: ArrayLike<number>): Uint8Array | number[] {
  if (bytes instanceof Uint8Array) return bytes;
  const n = bytes.length;
  const out = new Array<number>(n);
  for (let i = 0; i < n; i++) out[i] = bytes[i];
  return out;
}

/**
 * Every wrapper over one invocation function. The window uses the set bound
 * to its host global (the exports below); tests and benches build their own.
 */
export function createBridge(invoke: Invoke) {
  const call = <T>(cmd: string, args: Record<string, unknown> = {}) => invoke(cmd, args) as Promise<T>;

  /** Runs a read; when iCloud has not downloaded the file yet, waits for it once and reads again. */
  async function waitForIcloudFile<T>(rel: string, read: () => Promise<T>): Promise<T> {
    try {
      return await read();
    } catch (e) {
      if (!messageOf(e).includes(ICLOUD_EN_TELECHARGEMENT)) throw e;
      let arrive = false;
      try {
        arrive = (await call<boolean>("icloud_attendre", { rel, secondes: 120 })) === true;
      } catch {
        arrive = false;
      }
      if (!arrive) {
        const nom = rel.slice(rel.lastIndexOf("/") + 1);
        throw traduire("« {nom} » n'est pas encore arrivé d'iCloud. Vérifie la connexion, puis réessaie.", { nom });
      }
      return read();
    }
  }

  return {
    invoke,
    waitForIcloudFile,

    // vault
    openVault: (root: string) => call<OpenedVault>("vault_open", { root }),
    findExistingVault: (precedent: string | null = null) => call<string | null>("vault_find_existing", { precedent }),
    currentVault: () => call<string | null>("vault_current"),
    migrateVault: (to: string) => call<MigratedVault>("vault_migrate", { to }),
    renameVault: (nom: string) => call<string>("vault_rename", { nom }),
    moveVaultTo: (parent: string) => call<string>("vault_move_to", { parent }),
    tailleCoffre: () => call<TailleCoffre>("vault_taille"),

    // database
    dbExec: (sql: string, params: unknown[] = []) => call<number>("db_exec", { sql, params }),
    dbQuery: <R = QueryRow>(sql: string, params: unknown[] = []) => call<R[]>("db_query", { sql, params }),
    /**
     * The same reply as `dbQuery`, for rows decoded later: a function that
     * answers the JSON text of its list of rows, to be called once (in a
     * window the text is only made then, or the rows read by its `value`).
     */
    dbQueryDifferee: async (sql: string, params: unknown[] = []): Promise<TexteDiffere> => {
      const r = await invoke("db_query", { sql, params }, { differe: true });
      if (typeof r === "function") return r as TexteDiffere;
      const texte = JSON.stringify(r);
      return () => texte;
    },
    // Statements that already carry their parameters go as they are.
    dbBatch: (stmts: Stmt[]) =>
      call<number>("db_batch", {
        stmts: stmts.every((s) => s.params !== undefined) ? stmts : stmts.map((s) => ({ sql: s.sql, params: s.params ?? [] })),
      }),
    sqliteQueryFile: <R = QueryRow>(rel: string, sql: string, params: unknown[] = []) =>
      call<R[]>("sqlite_query_file", { rel, sql, params }),
    zstdDecode: async (bytes: ArrayLike<number>) =>
      enOctets(await call<number[]>("zstd_decode", { bytes: enNombres(bytes) })),

    // files
    vaultPath: (rel: string) => call<string>("vault_path", { rel }),
    vaultExists: (rel: string) => call<boolean>("vault_exists", { rel }),
    vaultWrite: (rel: string, bytes: ArrayLike<number>) =>
      call<string>("vault_write", { rel, bytes: enNombres(bytes) }),
    vaultWriteText: (rel: string, text: string) => call<string>("vault_write_text", { rel, text }),
    vaultRead: (rel: string) =>
      waitForIcloudFile(rel, async () => enOctets(await call<number[]>("vault_read", { rel }))),
    vaultReadText: (rel: string) => waitForIcloudFile(rel, () => call<string>("vault_read_text", { rel })),
    vaultRemove: (rel: string) => call<boolean>("vault_remove", { rel }),
    vaultRetirerSiVide: (rel: string) => call<boolean>("vault_retirer_si_vide", { rel }),
    vaultMove: (from: string, to: string) => call<string>("vault_move", { from, to }),
    vaultMkdir: (rel: string) => call<null>("vault_mkdir", { rel }),
    vaultList: (rel: string) => call<ListEntry[]>("vault_list", { rel }),
    vaultScan: async (rel: string) =>
      (await call<ScanEntry[]>("vault_scan", { rel })).map((e) => ({ ...e, rel: e.rel.normalize("NFC") })),

    // iCloud
    etatICloud: () => call<IcloudState>("icloud_etat"),
    activerICloud: (exclure: string[] = []) => call<IcloudActivation>("icloud_activer", { exclure }),
    attendreICloud: (rel: string, secondes = 120) => call<boolean>("icloud_attendre", { rel, secondes }),
    toutTelecharger: () => call<number>("icloud_tout_telecharger"),
    icloudEnvois: () => call<UploadReport>("icloud_envois"),
    icloudProgression: () => call<IcloudProgress>("icloud_progression"),

    // journal
    journalEmpreinte: (moi: string) => call<string>("journal_empreinte", { moi }),
    journalLister: (conteneur = false) => call<JournalDevice[]>("journal_lister", { conteneur }),
    journalEcrire: (appareil: string, nom: string, texte: string) =>
      call<null>("journal_ecrire", { appareil, nom, texte }),
    journalLire: (appareil: string, nom: string, conteneur = false) =>
      call<string>("journal_lire", { appareil, nom, conteneur }),
    journalSupprimer: (appareil: string, noms: string[]) => call<number>("journal_supprimer", { appareil, noms }),
    nomAppareil: () => call<string>("journal_nom_appareil"),

    // framework facilities
    pickRoot: async (title: string = traduire("Choisir le dossier Verolune")): Promise<string | null> => {
      const r = await call<unknown>("plugin:dialog|open", { options: { directory: true, multiple: false, title } });
      if (r === null || r === undefined) return null;
      if (Array.isArray(r)) return r.length > 0 ? String(r[0]) : null;
      return String(r);
    },
    openPath: async (path: string): Promise<void> => {
      await call("plugin:opener|open_path", { path });
    },
    openUrl: async (url: string): Promise<void> => {
      await call("plugin:opener|open_url", { url });
    },
    revealPath: async (path: string): Promise<void> => {
      await call("plugin:opener|reveal_item_in_dir", { paths: [path] });
    },
  };
}

export type Bridge = ReturnType<typeof createBridge>;

/** The bridge of this window, over its host global. */
export const bridge: Bridge = createBridge(invokeHost);

export const {
  waitForIcloudFile,
  openVault,
  findExistingVault,
  currentVault,
  migrateVault,
  renameVault,
  moveVaultTo,
  tailleCoffre,
  dbExec,
  dbQuery,
  dbBatch,
  sqliteQueryFile,
  zstdDecode,
  vaultPath,
  vaultExists,
  vaultWrite,
  vaultWriteText,
  vaultRead,
  vaultReadText,
  vaultRemove,
  vaultRetirerSiVide,
  vaultMove,
  vaultMkdir,
  vaultList,
  vaultScan,
  etatICloud,
  activerICloud,
  attendreICloud,
  toutTelecharger,
  icloudEnvois,
  icloudProgression,
  journalEmpreinte,
  journalLister,
  journalEcrire,
  journalLire,
  journalSupprimer,
  pickRoot,
  openPath,
  openUrl,
  revealPath,
} = bridge;

// ---- local functions ----

/** True inside the program's windows: the page carries the host global. Never in a worker. */
export function isDesktop(): boolean {
  return hostGlobal() !== undefined;
}
/** A vault folder can be chosen with the system's picker. */
export const dossierChoisissable = isDesktop;
/** Files can be opened and shown with the system's applications. */
export const ouvertureHorsApp = isDesktop;

const CLE_RACINE = "tressin.vaultRoot";

function stockage(): Storage | undefined {
  try {
    return (globalThis as { localStorage?: Storage }).localStorage;
  } catch {
    return undefined;
  }
}

/** The vault folder stored in local storage, or null when absent or unreadable. */
export function vaultRoot(): string | null {
  try {
    return stockage()?.getItem(CLE_RACINE) ?? null;
  } catch {
    return null;
  }
}

/** Stores the vault folder; a refusal of local storage is ignored. */
export function setVaultRoot(path: string): void {
  try {
    stockage()?.setItem(CLE_RACINE, path);
  } catch {
    // storage refused: the next start asks the host where the vault is
  }
}

/** The last segment of a path, "/" and "\" both separating; trailing separators ignored. */
export function nomDeDossier(path: string): string {
  const parts = path.replace(/[/\\]+$/, "").split(/[/\\]/);
  return parts[parts.length - 1] ?? "";
}

const NOM_MAX = 120;

/** A title turned into a file or folder name the host accepts. */
export function safeName(title: string): string {
  let s = title
    .normalize("NFC")
    .replace(/[/\\:*?"<>|]/g, "-")
    .replace(/\s+/g, " ")
    .replace(/^\.+/, "")
    .trim();
  if (s.length > NOM_MAX) {
    // Never split a surrogate pair: half an emoji is not valid text for the host.
    const code = s.charCodeAt(NOM_MAX - 1);
    s = s.slice(0, code >= 0xd800 && code <= 0xdbff ? NOM_MAX - 1 : NOM_MAX);
  }
  return s === "" ? "sans-nom" : s;
}
