// The window's store: a complete copy of the synced tables in memory, one
// ordered write queue to the vault database, the cross-window channel, the
// change notification, bulk mode, remote apply and _meta access.
//
// Every read is answered from memory. Writes change memory at once and
// never wait for the disk; the queue hands them to the database strictly in
// order. Bulk flushes, remote applies and reloads go through the same queue,
// so an older version of a row never reaches the database after a newer one.
import { bridge as windowBridge, hostGlobal, messageOf, setVaultRoot, vaultRoot, type Bridge, type HostEvent } from "../bridge";
import { nextUpdatedAt } from "./horloge";
import { ceder } from "../rendu";
import { SYNC_TABLE_NAMES, type Row } from "./catalogue";
import { createSqliteBackend, type EntreeTampon, type LignesDifferees, type LocalBackend, type LocalWriteOp } from "./backend";
import { LignesParId } from "./lignesParId";

export type { EntreeTampon, LocalBackend, LocalWriteOp } from "./backend";

export const CHANGE_EVENT = "verolune:change";
export const PONT_EVENT = "verolune:pont";
/** Operations per transaction of a bulk flush or a remote apply. */
export const TAILLE_LOT = 500;
/** Above this many remote operations the other windows reload instead of applying each. */
export const SEUIL_RECHARGE = 200;

export type PontMessage = { origine: string } & ({ ops: LocalWriteOp[] } | { recharge: true });

export type LocalDbStatus =
  | { status: "loading" }
  | { status: "needs-vault" }
  | { status: "ready"; backend: string }
  | { status: "error"; message: string };

/** The event facility the cross-window channel rides on (the host global in a window). */
export interface Canal {
  emit(event: string, payload?: unknown): Promise<void>;
  listen(event: string, handler: (e: HostEvent) => void): Promise<() => void>;
}

/**
 * Told of every batch of local writes before it is queued; it may answer,
 * for each operation in order, the outbox entry that sends it elsewhere,
 * which the batch then stores in its own transaction.
 */
export type WriteObserver = (ops: LocalWriteOp[]) => readonly EntreeTampon[] | unknown;
export type MetaObserver = (name: string, old: unknown, value: unknown) => unknown;
export type RemoteMetaListener = (value: unknown) => unknown;

export interface StoreOptions {
  /** Host commands; the window's bridge by default. */
  bridge?: Bridge;
  /** Cross-window events; the host global by default (looked up when used). */
  canal?: Canal;
  /** Where the change notification is dispatched; the window by default. */
  cible?: EventTarget;
  /** Clock in milliseconds; Date.now by default. */
  maintenant?: () => number;
  /** Builds the persistence for an opened vault; the desktop backend by default. */
  creerBackend?: (bridge: Bridge) => LocalBackend;
  /** Started without waiting after every successful load (the journal link). */
  demarrerICloud?: () => Promise<void>;
  /**
   * Waited for once the status is "loading" and before the first host
   * command: a window waits for its first painted frame, so that no reply
   * is taken in before the loading screen is on view. Waited for again
   * during a load, whenever replies have been taken in for a while without
   * a pause.
   */
  attendreImage?: () => Promise<void>;
  /**
   * Tables whose rows the load keeps as the host's text, to be decoded
   * when first read, or in the background by `toutDecoder`: "ready" then
   * waits for no such table's rows to be parsed.
   */
  differer?: readonly string[];
  /**
   * Waited for after each successful load before the rows kept as text are
   * decoded in the background (a window waits for its first screen on view).
   * Without it, they are decoded when first read or asked for.
   */
  attendreDecodage?: () => Promise<void>;
}

// The longest stretch of the in-memory load between two turns given to the page.
const TRANCHE_MS = 12;
// The longest stretch of the load's replies taken in one after the other
// before a frame is waited for: replies that come close together are each
// decoded in a task of their own, yet the web view draws no frame between
// them.
const REPONSES_SANS_IMAGE_MS = 40;

// Columns naming another table's row, whose text a loaded row takes from
// that row's id: each parse makes a string of its own, and a review log
// repeats its card's id (some 200,000 logs over 50,000 cards), which then
// lies in memory once instead of once per row that names it.
const IDS_PARTAGES: Readonly<Record<string, readonly (readonly [colonne: string, table: string])[]>> = {
  review_logs: [["card_id", "cards"]],
  notes: [["deck_id", "decks"]],
};

function partagerIds(maps: Record<string, LignesParId<Row>>, table: string, lignes: readonly Record<string, unknown>[]): void {
  const regles = IDS_PARTAGES[table];
  if (!regles) return;
  for (const [colonne, autre] of regles) {
    const cibles = maps[autre];
    if (!cibles || cibles.size === 0) continue;
    for (let i = 0; i < lignes.length; i++) {
      const r = lignes[i];
      const v = r[colonne];
      if (typeof v !== "string") continue;
      const cible = cibles.get(v);
      if (cible !== undefined && cible.id === v) r[colonne] = cible.id;
    }
  }
}

function nouvelleOrigine(): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  return "f" + Math.random().toString(36).slice(2);
}

function cleDe(op: LocalWriteOp): string {
  return `${op.table}\u0000${op.kind === "put" ? String(op.row.id) : String(op.id)}`;
}

/**
 * A shallow copy of a record's own fields, in their order: what `{ ...r }`
 * gives. The script engine makes a spread copy that then gains fields (the
 * id and the stamps) many times slower than an assigned copy; assigning
 * would only differ on a field named "__proto__", where it would set the
 * copy's prototype, so such a record is copied field by field.
 */
function copieDe(r: Record<string, unknown>): Record<string, unknown> {
  if (!Object.hasOwn(r, "__proto__")) return Object.assign({}, r);
  const out: Record<string, unknown> = {};
  for (const k of Reflect.ownKeys(r)) {
    const d = Object.getOwnPropertyDescriptor(r, k);
    if (d?.enumerable) Object.defineProperty(out, k, { value: (r as Record<PropertyKey, unknown>)[k], enumerable: true, writable: true, configurable: true });
  }
  return out;
}

// Shared by every store, so that no two states of any table, in any store,
// ever carry the same number: what is worked out from a table can be kept
// under its number and stays right as long as the number does.
let dernierEtat = 0;
const nouvelEtat = () => ++dernierEtat;

function estRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

export function createStoreCore(opts: StoreOptions = {}) {
  const bridge = opts.bridge ?? windowBridge;
  const maintenant = opts.maintenant ?? Date.now;
  const creerBackend = opts.creerBackend ?? ((b: Bridge) => createSqliteBackend(b));
  const cible: EventTarget = opts.cible ?? (typeof window !== "undefined" ? window : new EventTarget());
  const canal = (): Canal | undefined => opts.canal ?? hostGlobal();
  const origine = nouvelleOrigine();

  const tablesDifferees: ReadonlySet<string> = new Set(opts.differer ?? []);
  const idDeLigne = (r: Row) => String(r.id);
  let maps: Record<string, LignesParId<Row>> = {};
  const etats: Record<string, number> = {};
  for (const t of SYNC_TABLE_NAMES) {
    maps[t] = new LignesParId();
    etats[t] = nouvelEtat();
  }

  let backend: LocalBackend | null = null;
  let derniereErreur: string | null = null;
  let profondeurMasse = 0;
  let tamponMasse: LocalWriteOp[] = [];
  // One user action's writes, gathered while it runs, then queued as one
  // batch: the database takes all of them or none.
  let profondeurLot = 0;
  let lotEnCours: LocalWriteOp[] = [];
  let lotAChange = false;
  let observateur: WriteObserver | null = null;
  let observateurMeta: { noms: Set<string>; fn: MetaObserver } | null = null;
  const chainesMeta = new Map<string, Promise<void>>();
  const ecouteursMeta = new Map<string, Set<RemoteMetaListener>>();
  let etat: LocalDbStatus = { status: "loading" };
  const abonnes = new Set<(s: LocalDbStatus) => void>();
  let ecoutePont = false;
  let generation = 0;
  let averti = false;
  // Memory changes recorded while a reload is pending: they are not in the
  // database the reload reads, so they are laid again over what it loads.
  const rejeux = new Set<LocalWriteOp[]>();

  // ---- memory ----

  function mapOf(table: string): LignesParId<Row> {
    const m = maps[table];
    if (!m) throw new Error(`table locale inconnue : ${table}`);
    return m;
  }

  function noter(op: LocalWriteOp): void {
    if (rejeux.size === 0) return;
    for (const r of rejeux) r.push(op);
  }

  function appliquerEnMemoire(op: LocalWriteOp): boolean {
    const m = maps[op.table];
    if (!m) return false;
    if (op.kind === "put") {
      m.set(String(op.row.id), op.row);
    } else {
      m.delete(String(op.id));
    }
    etats[op.table] = nouvelEtat();
    noter(op);
    return true;
  }

  // ---- queue ----
  //
  // The queue is a list of tasks run one at a time by a single drain loop:
  // a task starts when the previous one has settled, whatever its outcome.
  // Local batches, the common case, carry no promise of their own; other
  // tasks settle the promise `enFile` answers.

  type Tache =
    | { b: LocalBackend; ops: LocalWriteOp[]; tampon?: readonly EntreeTampon[]; fn?: undefined }
    | { fn: () => Promise<unknown>; ok: (v: unknown) => void; ko: (e: unknown) => void };

  let taches: Tache[] = [];
  let tete = 0;
  let vidage: Promise<void> | null = null;

  function mettreEnFile(t: Tache): void {
    taches.push(t);
    if (vidage === null) vidage = vider();
  }

  async function vider(): Promise<void> {
    while (tete < taches.length) {
      const t = taches[tete];
      taches[tete++] = undefined as unknown as Tache;
      if (t.fn) {
        try {
          t.ok(await t.fn());
        } catch (e) {
          t.ko(e);
        }
      } else {
        try {
          await t.b.write(t.ops, t.tampon);
        } catch (e) {
          derniereErreur = messageOf(e);
          console.error("[localDB] écriture locale échouée", e);
        }
      }
    }
    taches = [];
    tete = 0;
    vidage = null;
  }

  /** Runs a task after every task queued before it, whatever their outcome. */
  function enFile<T>(tache: () => Promise<T>): Promise<T> {
    return new Promise<T>((ok, ko) => mettreEnFile({ fn: tache, ok: ok as (v: unknown) => void, ko }));
  }

  const fileVide: Promise<void> = Promise.resolve();
  const rien = async () => undefined;

  /** Settles when every task queued so far has settled; never rejects. */
  function flushLocalWrites(): Promise<void> {
    return vidage === null ? fileVide : enFile(rien);
  }

  function observer(ops: LocalWriteOp[]): readonly EntreeTampon[] | undefined {
    if (!observateur) return undefined;
    try {
      const r = observateur(ops);
      return Array.isArray(r) && r.length > 0 ? (r as readonly EntreeTampon[]) : undefined;
    } catch (e) {
      console.warn("[localDB] journal iCloud", e);
      return undefined;
    }
  }

  function queueLocal(ops: LocalWriteOp[]): void {
    if (ops.length === 0) return;
    const b = backend;
    if (!b) {
      if (!averti) {
        averti = true;
        console.warn("[localDB] aucune base ouverte : l'écriture reste en mémoire seulement");
      }
      return;
    }
    if (profondeurMasse > 0) {
      tamponMasse.push(...ops);
      return;
    }
    mettreEnFile({ b, ops, tampon: observer(ops) });
  }

  /**
   * Drops from the bulk buffer and from a running action the local writes
   * of rows that operations from elsewhere have just replaced in memory:
   * flushed later, they would overwrite on disk the version memory now holds.
   */
  function retirerDuTampon(remplacantes: LocalWriteOp[]): void {
    if ((tamponMasse.length === 0 && lotEnCours.length === 0) || remplacantes.length === 0) return;
    const cles = new Set(remplacantes.map(cleDe));
    if (tamponMasse.length > 0) tamponMasse = tamponMasse.filter((op) => !cles.has(cleDe(op)));
    if (lotEnCours.length > 0) lotEnCours = lotEnCours.filter((op) => !cles.has(cleDe(op)));
  }

  /** Each chunk of operations in a transaction of its own, with the outbox entries of its operations. */
  async function ecrireParLots(b: LocalBackend, ops: LocalWriteOp[], tampon?: readonly EntreeTampon[]): Promise<void> {
    for (let i = 0; i < ops.length; i += TAILLE_LOT) {
      const fin = i + TAILLE_LOT >= ops.length ? undefined : i + TAILLE_LOT;
      await b.write(ops.slice(i, fin), tampon?.slice(i, fin));
    }
  }

  /** Writes the bulk buffer; answers the error that stopped it, if any. */
  async function viderLaMasse(): Promise<{ erreur: unknown } | null> {
    const ops = tamponMasse;
    tamponMasse = [];
    if (ops.length === 0) return null;
    const entrees = observer(ops);
    const b = backend;
    let echec: { erreur: unknown } | null = null;
    if (b) {
      await enFile(async () => {
        try {
          await ecrireParLots(b, ops, entrees);
        } catch (e) {
          derniereErreur = messageOf(e);
          console.error("[localDB] écriture en masse échouée", e);
          echec = { erreur: e };
        }
      });
    }
    envoyer({ recharge: true, origine });
    return echec;
  }

  /**
   * Forgets rows that the running bulk run created: out of memory, out of
   * the bulk buffer and out of a pending reload's replay, so that nothing
   * of them reaches the database, the journal or the other windows. Only
   * for rows that did not exist before the run: what they replaced is not
   * kept.
   */
  function oublierEnMasse(lignes: Iterable<{ table: string; id: string }>): void {
    const cles = new Set<string>();
    for (const { table, id } of lignes) {
      const m = maps[table];
      if (!m) continue;
      cles.add(`${table}\u0000${id}`);
      if (m.delete(id)) etats[table] = nouvelEtat();
    }
    if (cles.size === 0) return;
    const garder = (op: LocalWriteOp) => !cles.has(cleDe(op));
    tamponMasse = tamponMasse.filter(garder);
    for (const r of rejeux) {
      const restes = r.filter(garder);
      r.length = 0;
      r.push(...restes);
    }
  }

  // ---- cross-window channel ----

  const ignorer = () => undefined;

  function envoyer(msg: PontMessage): void {
    const c = canal();
    if (!c) return;
    try {
      c.emit(PONT_EVENT, msg).catch(ignorer);
    } catch {
      // fire-and-forget: another window missing a message reloads on its next start
    }
  }

  function opValide(o: unknown): o is LocalWriteOp {
    if (!estRecord(o) || typeof o.table !== "string") return false;
    if (o.kind === "put") return estRecord(o.row) && o.row.id !== undefined && o.row.id !== null;
    if (o.kind === "delete") return o.id !== undefined && o.id !== null;
    return false;
  }

  function recevoir(payload: unknown): void {
    if (!estRecord(payload) || payload.origine === origine) return;
    if (payload.recharge === true) {
      const b = backend;
      if (!b) {
        notifierChangement();
        return;
      }
      recharger(b).then(notifierChangement, (e) => console.warn("[localDB] rechargement échoué", e));
      return;
    }
    if (!Array.isArray(payload.ops)) return;
    const appliquees: LocalWriteOp[] = [];
    for (const op of payload.ops) if (opValide(op) && appliquerEnMemoire(op)) appliquees.push(op);
    if (appliquees.length === 0) return;
    // The sender writes these itself; a local write of the same row still
    // waiting in this window's bulk buffer must not overwrite them later.
    retirerDuTampon(appliquees);
    notifierChangement();
  }

  function ecouterPont(): void {
    if (ecoutePont) return;
    const c = canal();
    if (!c) return;
    ecoutePont = true;
    try {
      c.listen(PONT_EVENT, (e) => recevoir(e?.payload)).catch((e) => {
        ecoutePont = false;
        console.warn("[localDB] canal entre fenêtres indisponible", e);
      });
    } catch (e) {
      ecoutePont = false;
      console.warn("[localDB] canal entre fenêtres indisponible", e);
    }
  }

  // ---- loading ----

  /** Loads every table through the queue, then replaces all maps in one step. */
  function recharger(b: LocalBackend): Promise<void> {
    const rejeu: LocalWriteOp[] = [...tamponMasse];
    rejeux.add(rejeu);
    return enFile(async () => {
      await b.open();
      // The new maps are filled as the rows come, while the next ones are
      // read; they replace the old ones in one step at the end.
      const nouvelles: Record<string, LignesParId<Row>> = {};
      for (const t of SYNC_TABLE_NAMES) nouvelles[t] = new LignesParId();
      const ranger = (m: LignesParId<Row>, r: Record<string, unknown>) => m.set(String(r.id), r as Row);
      // Rows kept as text that turn out unreadable: while this load runs,
      // the load fails; once its maps are the window's, the window stops as
      // after a failed start (memory lacks them) and a retry reloads all.
      let installees = false;
      const decoderDe = (lignes: LignesDifferees) => (): Row[] => {
        try {
          const rows = lignes.decoder() as Row[];
          partagerIds(nouvelles, lignes.table, rows);
          return rows;
        } catch (e) {
          if (!installees) throw e;
          if (maps === nouvelles) lignesIllisibles(nouvelles, e);
          return [];
        }
      };
      const attendreImage = opts.attendreImage;
      let depuisImage = performance.now();
      const donnees = await b.loadAll(
        (t, lignes) => {
          const m = nouvelles[t];
          if (m && Array.isArray(lignes)) {
            partagerIds(nouvelles, t, lignes);
            for (let i = 0; i < lignes.length; i++) ranger(m, lignes[i]);
          } else if (m) m.differer(decoderDe(lignes as LignesDifferees), idDeLigne);
          if (!attendreImage || performance.now() - depuisImage < REPONSES_SANS_IMAGE_MS) return;
          return attendreImage().then(() => {
            depuisImage = performance.now();
          });
        },
        { differer: tablesDifferees },
      );
      // The rows of the answer, those the backend did not hand over as they
      // came, are filled now, in stretches, the page drawing in between. A
      // row the answer repeats is set again in place.
      let tranche = performance.now();
      for (const t of SYNC_TABLE_NAMES) {
        const lignes = donnees[t] ?? [];
        const m = nouvelles[t];
        if (lignes.length === 0) continue;
        for (let i = 0; i < lignes.length; i++) {
          ranger(m, lignes[i]);
          if ((i & 1023) === 1023 && performance.now() - tranche > TRANCHE_MS) {
            await ceder();
            tranche = performance.now();
          }
        }
      }
      for (const op of rejeu) {
        const m = nouvelles[op.table];
        if (!m) continue;
        if (op.kind === "put") m.set(String(op.row.id), op.row);
        else m.delete(String(op.id));
      }
      maps = nouvelles;
      installees = true;
      for (const t of SYNC_TABLE_NAMES) etats[t] = nouvelEtat();
      if (opts.attendreDecodage && tablesDifferees.size > 0) {
        void opts
          .attendreDecodage()
          .then(toutDecoder)
          .catch((e) => console.warn("[localDB] décodage en arrière-plan", e));
      }
    }).finally(() => rejeux.delete(rejeu));
  }

  function lignesIllisibles(perdues: Record<string, LignesParId<Row>>, e: unknown): void {
    console.warn("[localDB] lignes illisibles", e);
    // Not from inside the read that found it: that may be a rendering.
    queueMicrotask(() => {
      if (maps !== perdues || etat.status !== "ready") return;
      backend = null;
      setStatus({ status: "error", message: messageOf(e) });
    });
  }

  const enAttente = () => SYNC_TABLE_NAMES.some((t) => maps[t].enAttente > 0);
  let decodage: Promise<void> | null = null;

  /**
   * Decodes the rows the load kept as text, a few pages at a time with the
   * page drawing in between; resolves once none waits (at once when none
   * does). Reads that come first decode what they need themselves.
   */
  function toutDecoder(): Promise<void> {
    if (!enAttente()) return Promise.resolve();
    return (decodage ??= (async () => {
      try {
        let tranche = performance.now();
        for (;;) {
          const t = SYNC_TABLE_NAMES.find((n) => maps[n].enAttente > 0);
          if (t === undefined) return;
          maps[t].avancer();
          if (performance.now() - tranche > TRANCHE_MS) {
            await ceder();
            tranche = performance.now();
          }
        }
      } finally {
        decodage = null;
      }
    })());
  }

  function setStatus(s: LocalDbStatus): void {
    etat = s;
    for (const fn of [...abonnes]) {
      try {
        fn(s);
      } catch (e) {
        console.warn("[localDB] abonné", e);
      }
    }
  }

  // The newest start: a start overtaken by a later one answers that one's outcome.
  let derniereOuverture: Promise<LocalDbStatus> = Promise.resolve(etat);

  function initLocalDB(): Promise<LocalDbStatus> {
    const p = ouvrirEtCharger(++generation);
    derniereOuverture = p;
    return p;
  }

  async function ouvrirEtCharger(gen: number): Promise<LocalDbStatus> {
    const perime = () => gen !== generation;
    setStatus({ status: "loading" });
    try {
      if (opts.attendreImage) {
        await opts.attendreImage();
        if (perime()) return derniereOuverture;
      }
      let racine = vaultRoot();
      if (!racine) {
        let trouve: string | null = null;
        try {
          trouve = await bridge.findExistingVault(null);
        } catch {
          trouve = null;
        }
        if (trouve) {
          setVaultRoot(trouve);
          racine = trouve;
        }
      }
      if (perime()) return derniereOuverture;
      if (!racine) {
        const s: LocalDbStatus = { status: "needs-vault" };
        setStatus(s);
        return s;
      }

      let ouvert;
      try {
        ouvert = await bridge.openVault(racine);
      } catch (e1) {
        let autre: string | null = null;
        try {
          autre = await bridge.findExistingVault(racine);
        } catch {
          autre = null;
        }
        if (!autre || autre === racine) throw e1;
        ouvert = await bridge.openVault(autre);
      }
      if (perime()) return derniereOuverture;
      if (ouvert && typeof ouvert.root === "string" && ouvert.root !== racine) setVaultRoot(ouvert.root);

      const b = creerBackend(bridge);
      backend = b;
      averti = false;
      await recharger(b);
      if (perime()) return derniereOuverture;

      ecouterPont();
      const s: LocalDbStatus = { status: "ready", backend: b.kind };
      setStatus(s);
      if (opts.demarrerICloud) {
        try {
          opts.demarrerICloud().catch((e) => console.warn("[iCloud]", e));
        } catch (e) {
          console.warn("[iCloud]", e);
        }
      }
      return s;
    } catch (e) {
      const s: LocalDbStatus = { status: "error", message: messageOf(e) };
      if (perime()) return derniereOuverture;
      backend = null;
      setStatus(s);
      return s;
    }
  }

  // ---- the public operations ----

  function getSync(table: string, id: string): Row | undefined {
    return mapOf(table).get(String(id));
  }

  function getAllSync(table: string): Row[] {
    return mapOf(table).valeurs();
  }

  function putMaintenant(table: string, row: Row): void {
    mapOf(table);
    const op: LocalWriteOp = { kind: "put", table, row };
    ecrireUne(op);
  }

  /** Memory, the queue, then the other windows; the queue and the message share one list. */
  function ecrireUne(op: LocalWriteOp): void {
    appliquerEnMemoire(op);
    if (profondeurLot > 0 && profondeurMasse === 0) {
      lotEnCours.push(op);
      return;
    }
    const lot = [op];
    queueLocal(lot);
    if (profondeurMasse === 0) envoyer({ ops: lot, origine });
  }

  function deleteMaintenant(table: string, id: string): void {
    const m = mapOf(table);
    const avant = m.get(String(id));
    const op: LocalWriteOp = { kind: "delete", table, id: String(id) };
    if (avant && typeof avant.updated_at === "string" && avant.updated_at !== "") op.vu = avant.updated_at;
    ecrireUne(op);
  }

  function notifierChangement(): void {
    cible.dispatchEvent(new Event(CHANGE_EVENT));
  }

  /** A single write's change notification, held back to the end of a running action. */
  function notifierApresEcriture(): void {
    if (profondeurMasse > 0) return;
    if (profondeurLot > 0) lotAChange = true;
    else notifierChangement();
  }

  /** Queues the gathered action as one batch, sends it to the other windows as one message. */
  function finirLot(): void {
    const ops = lotEnCours;
    lotEnCours = [];
    const change = lotAChange;
    lotAChange = false;
    if (ops.length > 0) {
      queueLocal(ops);
      envoyer({ ops, origine });
    }
    if (change) notifierChangement();
  }

  /**
   * Runs one user action: its writes change memory at once, as always, and
   * reach the database as one batch when it ends (whatever its outcome), so
   * a failing statement leaves none of them behind. Views are told once.
   * Inside bulk mode, bulk's own batching holds.
   */
  async function enUnLot<T>(fn: () => Promise<T> | T): Promise<T> {
    if (profondeurMasse > 0) return fn();
    profondeurLot++;
    try {
      return await fn();
    } finally {
      profondeurLot--;
      if (profondeurLot === 0) finirLot();
    }
  }

  /**
   * The journal link's outbox in the database, through the write queue: a
   * read sees every batch queued before it, a write lands after them.
   */
  const tamponJournal = {
    lire: (): Promise<EntreeTampon[]> => {
      const b = backend;
      if (!b?.lireTampon) return Promise.resolve([]);
      return enFile(() => b.lireTampon!());
    },
    ecrire: (ajouts: readonly EntreeTampon[], retraits: readonly string[] = []): Promise<void> => {
      const b = backend;
      if (!b?.ecrireTampon || (ajouts.length === 0 && retraits.length === 0)) return Promise.resolve();
      return enFile(() => b.ecrireTampon!(ajouts, retraits));
    },
    /** Whether the current backend keeps an outbox (else the link keeps its own). */
    present: (): boolean => typeof backend?.lireTampon === "function" && typeof backend?.ecrireTampon === "function",
  };

  async function setMeta(name: string, value: unknown): Promise<void> {
    const b = backend;
    if (!b) return;
    const obs = observateurMeta;
    if (!obs || !obs.noms.has(name)) return b.setMeta(name, value);
    const p = (chainesMeta.get(name) ?? Promise.resolve()).then(async () => {
      const ancien = await b.getMeta(name);
      await b.setMeta(name, value);
      try {
        const r = obs.fn(name, ancien, value);
        if (r instanceof Promise) r.catch((e) => console.warn("[localDB] journal iCloud (méta)", e));
      } catch (e) {
        console.warn("[localDB] journal iCloud (méta)", e);
      }
    });
    chainesMeta.set(
      name,
      p.catch(() => undefined),
    );
    return p;
  }

  /**
   * Stores a value that came from elsewhere, computed from the stored one, in
   * the same per-key order as local writes of that key: a local change
   * queued before it reads and journals against what it replaces, and one
   * queued after it sees what arrived.
   */
  function modifierMetaDistante(name: string, fn: (ancien: unknown) => unknown, sansLecture = false): Promise<void> {
    const p = (chainesMeta.get(name) ?? Promise.resolve()).then(async () => {
      const b = backend;
      const value = fn(b && !sansLecture ? await b.getMeta(name) : undefined);
      if (b) await b.setMeta(name, value);
      return value;
    });
    chainesMeta.set(
      name,
      p.then(
        () => undefined,
        () => undefined,
      ),
    );
    return p.then((value) => annoncerMetaDistante(name, value));
  }

  async function annoncerMetaDistante(name: string, value: unknown): Promise<void> {
    for (const fn of [...(ecouteursMeta.get(name) ?? [])]) {
      try {
        await fn(value);
      } catch (e) {
        console.warn("[localDB] méta distante", name, e);
      }
    }
  }

  /** The number of the table's present state: it changes with every write, apply or reload that touches the table. */
  function etatDe(table: string): number {
    mapOf(table);
    return etats[table];
  }

  const localDB = {
    get: async (table: string, id: string) => getSync(table, id),
    getAll: async (table: string) => getAllSync(table),
    getSync,
    getAllSync,
    etatDe,
    put: async (table: string, row: Row) => putMaintenant(table, row),
    delete: async (table: string, id: string) => deleteMaintenant(table, id),
    getMeta: async (name: string): Promise<unknown> => (backend ? backend.getMeta(name) : undefined),
    setMeta,
  };

  return {
    bridge,
    origine,
    localDB,

    /** Replaces the whole row: the record's fields, id, a new updated_at and deleted_at null. */
    async localUpsert(table: string, id: string, record: Record<string, unknown>): Promise<void> {
      const avant = mapOf(table).get(String(id));
      const row = copieDe(record) as Row;
      row.id = id;
      row.updated_at = nextUpdatedAt(maintenant(), avant?.updated_at);
      row.deleted_at = null;
      putMaintenant(table, row);
      notifierApresEcriture();
    },

    async localDelete(table: string, id: string): Promise<void> {
      deleteMaintenant(table, id);
      notifierApresEcriture();
    },

    enUnLot,
    tamponJournal,

    notifierChangement,

    /**
     * Runs the function with every local write buffered, then writes the
     * buffer in transactions of TAILLE_LOT, once, when the outermost run
     * ends (whatever its outcome). A failed flush is recorded and logged;
     * `echecSignale` also rejects the outermost run with it, for a caller
     * that must undo what it wrote.
     */
    async withBulkWrites<T>(fn: () => Promise<T> | T, o: { echecSignale?: boolean } = {}): Promise<T> {
      // An action's writes gathered so far go first: the bulk run's own
      // writes of the same rows are newer.
      if (profondeurMasse === 0 && lotEnCours.length > 0) {
        const avant = lotEnCours;
        lotEnCours = [];
        queueLocal(avant);
        envoyer({ ops: avant, origine });
      }
      profondeurMasse++;
      let resultat: T;
      try {
        resultat = await fn();
      } catch (e) {
        profondeurMasse--;
        if (profondeurMasse === 0) await viderLaMasse();
        throw e;
      }
      profondeurMasse--;
      const echec = profondeurMasse === 0 ? await viderLaMasse() : null;
      if (echec && o.echecSignale) throw echec.erreur;
      return resultat;
    },

    oublierEnMasse,

    isBulkWriting: () => profondeurMasse > 0,

    /** Settles when every write queued so far has finished; never rejects. */
    flushLocalWrites,

    localWriteError: () => derniereErreur,

    /** Applies operations that came from another device: memory, then the database, then the other windows. */
    async appliquerDistant(ops: LocalWriteOp[]): Promise<void> {
      if (!ops || ops.length === 0) return;
      const appliquees: LocalWriteOp[] = [];
      for (const op of ops) if (opValide(op) && appliquerEnMemoire(op)) appliquees.push(op);
      retirerDuTampon(appliquees);
      const b = backend;
      if (b && appliquees.length > 0) await enFile(() => ecrireParLots(b, appliquees));
      if (appliquees.length > SEUIL_RECHARGE) envoyer({ recharge: true, origine });
      else if (appliquees.length > 0) envoyer({ ops: appliquees, origine });
      notifierChangement();
    },

    async setMetaDistante(name: string, value: unknown): Promise<void> {
      await modifierMetaDistante(name, () => value, true);
    },

    modifierMetaDistante: (name: string, fn: (ancien: unknown) => unknown) => modifierMetaDistante(name, fn),

    ecouterMetaDistante(name: string, fn: RemoteMetaListener): void {
      let s = ecouteursMeta.get(name);
      if (!s) ecouteursMeta.set(name, (s = new Set()));
      s.add(fn);
    },

    annoncerMetaDistante,

    observerLesEcritures(fn: WriteObserver | null): void {
      observateur = fn;
    },

    observerLaMeta(noms: Iterable<string> | null, fn: MetaObserver | null): void {
      observateurMeta = fn && noms ? { noms: new Set(noms), fn } : null;
    },

    initLocalDB,
    toutDecoder,
    localDbState: (): LocalDbStatus => etat,
    subscribeLocalDb(fn: (s: LocalDbStatus) => void): () => void {
      abonnes.add(fn);
      return () => {
        abonnes.delete(fn);
      };
    },
  };
}

export type StoreCore = ReturnType<typeof createStoreCore>;
