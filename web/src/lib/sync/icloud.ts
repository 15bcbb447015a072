// The journal link of one window: whether this device replicates, when it
// pushes and pulls, the link state the screens show, and the gate by which
// jobs that adopt files from the vault folder wait until this device has
// caught up with the others.
import { estFenetreSecondaire } from "../shell/fenetres";
import type { Bridge, IcloudActivation, IcloudState, UploadReport } from "../bridge";
import { messageOf, setVaultRoot } from "../bridge";
import { pluriel, traduire } from "../i18n";
import { SYNC_TABLE_NAMES } from "../localdb/catalogue";
import type { LocalWriteOp } from "../localdb/backend";
import type { LocalStore } from "../localdb/store";
import { texteIso } from "../iso";
import { reunirLesEquivalents, suivreLesFusions } from "./equivalence";
import {
  META_SYNCHRONISEES,
  creerJournal,
  type DeviceIdentity,
  type Journal,
  type JournalBase,
  type JournalTransport,
  type PresenceRecord,
} from "./journal";

export interface LinkState {
  connu: boolean;
  icloud: IcloudState | null;
  appareils: PresenceRecord[];
  dernierTirage: string | null;
  enAttente: number;
  envois: UploadReport | null;
  erreur: string | null;
}

export type Autorisation = { ok: true } | { ok: false; raison: string };

export const DELAI_ENVOI_MS = 500;
export const INTERVALLE_TIRAGE_MS = 10_000;
export const INTERVALLE_EMPREINTE_MS = 1_500;
export const INTERVALLE_CONTROLE_MS = 30_000;

const CLE_APPAREIL = "lien.appareil";
export const CLE_DOCS_VENUS = "lien.docsVenus";
// The name of a device whose computer could not give its own.
const NOM_APPAREIL = "Ordinateur";

/** What the link needs of the window's store (the outbox in its database, when it keeps one). */
export type MagasinLien = Partial<Pick<LocalStore, "tamponJournal">> & Pick<
  LocalStore,
  | "bridge"
  | "localDB"
  | "observerLesEcritures"
  | "observerLaMeta"
  | "appliquerDistant"
  | "setMetaDistante"
  | "modifierMetaDistante"
  | "notifierChangement"
  | "writeRow"
  | "removeRow"
>;

/** A transport over the host's journal commands; `conteneur` reads the iCloud folder itself. */
export function transportDuPont(bridge: Bridge, conteneur = false): JournalTransport {
  return {
    lister: () => bridge.journalLister(conteneur),
    ecrire: (appareil, nom, texte) => bridge.journalEcrire(appareil, nom, texte),
    lire: (appareil, nom) => bridge.journalLire(appareil, nom, conteneur),
    supprimer: (appareil, noms) => bridge.journalSupprimer(appareil, noms),
  };
}

/** A base over a live store; `appliquer` may be replaced (arriving documents). */
export function baseDuMagasin(s: MagasinLien, appliquer?: (ops: LocalWriteOp[]) => Promise<void>): JournalBase {
  return {
    tables: SYNC_TABLE_NAMES,
    ligne: (t, id) => s.localDB.getSync(t, id),
    lignes: (t) => s.localDB.getAllSync(t),
    appliquer: appliquer ?? ((ops) => s.appliquerDistant(ops)),
    getMeta: (k) => s.localDB.getMeta(k),
    setMetaBrut: (k, v) => s.setMetaDistante(k, v),
    modifierMeta: (k, fn) => s.modifierMetaDistante(k, fn),
    tampon: s.tamponJournal?.present() ? s.tamponJournal : undefined,
  };
}

function aleatoire36(n: number): string {
  let s = "";
  while (s.length < n) s += Math.random().toString(36).slice(2);
  return s.slice(0, n);
}

function uuid(): string | null {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  return c && typeof c.randomUUID === "function" ? c.randomUUID() : null;
}

/** The id of a secondary window, drawn once per page load. */
export function nouvelIdDeFenetre(): string {
  return (uuid() ?? aleatoire36(8)).slice(0, 8);
}

/**
 * This device's identity, made at first use and kept in the local database.
 * Its name is the computer's (`nomIci`, from the host), so that two linked
 * computers can be told apart; a kept name that differs (every computer was
 * once kept as "Mac") is written over. Without a name from the host, the
 * kept one stays.
 */
export async function identiteDeLAppareil(s: Pick<MagasinLien, "localDB">, nomIci: string | null = null): Promise<DeviceIdentity> {
  const v = await s.localDB.getMeta(CLE_APPAREIL);
  const ici = nomIci?.trim() || null;
  if (v && typeof v === "object" && typeof (v as { id?: unknown }).id === "string" && (v as { id: string }).id !== "") {
    const garde = (v as { nom?: unknown }).nom;
    const moi = { id: (v as { id: string }).id, nom: ici ?? (typeof garde === "string" && garde !== "" ? garde : NOM_APPAREIL) };
    if (moi.nom !== garde) await s.localDB.setMeta(CLE_APPAREIL, { ...v, nom: moi.nom });
    return moi;
  }
  const u = uuid();
  const id = (u !== null ? u.replace(/[^A-Za-z0-9-]/g, "") : aleatoire36(12) + Date.now().toString(36)).slice(0, 40);
  const moi = { id, nom: ici ?? NOM_APPAREIL };
  await s.localDB.setMeta(CLE_APPAREIL, moi);
  return moi;
}

/** The computer's name as the host gives it, or null when it cannot. */
async function nomDeLOrdinateur(s: Pick<MagasinLien, "bridge">): Promise<string | null> {
  try {
    const nom = await s.bridge.nomAppareil();
    return typeof nom === "string" ? nom : null;
  } catch {
    return null;
  }
}

export interface OptionsLien {
  secondaire?: () => boolean;
  idFenetre?: string;
  maintenant?: () => number;
  /** The page, for its visibility; the window's document by default. */
  page?: Pick<Document, "visibilityState" | "addEventListener"> | null;
  /** Hands documents that arrived twice to the library's merge, after a pull. */
  fusionnerDoublons?: () => Promise<unknown>;
}

export function creerLienICloud(o: OptionsLien = {}) {
  const maintenant = o.maintenant ?? Date.now;
  const secondaire = o.secondaire ?? (() => false);
  const idFenetre = o.idFenetre ?? nouvelIdDeFenetre();
  const page = () => (o.page !== undefined ? o.page : typeof document !== "undefined" ? document : null);
  const visible = () => (page()?.visibilityState ?? "visible") !== "hidden";

  let etat: LinkState = { connu: false, icloud: null, appareils: [], dernierTirage: null, enAttente: 0, envois: null, erreur: null };
  const abonnes = new Set<(s: LinkState) => void>();
  let moteur: Journal | null = null;
  let magasin: MagasinLien | null = null;
  let tirage: ReturnType<typeof setInterval> | null = null;
  let empreinte: ReturnType<typeof setInterval> | null = null;
  let envoi: ReturnType<typeof setTimeout> | null = null;
  let derniereEmpreinte: string | null = null;
  let tirageEnCours = false;
  let dernierControle: number | null = null;
  let visibiliteInstallee = false;
  let masquageInstalle = false;
  let generation = 0;
  // Two starts overlapping on a new database must not each make an identity.
  let fileIdentite: Promise<unknown> = Promise.resolve();

  function changer(p: Partial<LinkState>): void {
    etat = { ...etat, ...p };
    for (const fn of [...abonnes]) {
      try {
        fn(etat);
      } catch (e) {
        console.warn("[iCloud] abonné", e);
      }
    }
  }

  function arreter(s: MagasinLien | null): void {
    s?.observerLesEcritures(null);
    s?.observerLaMeta(null, null);
    if (tirage) clearInterval(tirage);
    if (empreinte) clearInterval(empreinte);
    if (envoi) clearTimeout(envoi);
    tirage = empreinte = envoi = null;
    moteur = null;
    derniereEmpreinte = null;
    changer({ envois: null, appareils: [], dernierTirage: null, enAttente: 0 });
  }

  function planifierEnvoi(): void {
    if (envoi) clearTimeout(envoi);
    envoi = setTimeout(() => {
      envoi = null;
      const m = moteur;
      m?.vider().catch((e) => changer({ erreur: traduire("Envoi vers iCloud en échec : {erreur}", { erreur: messageOf(e) }) }));
    }, DELAI_ENVOI_MS);
  }

  function pousserSansErreur(): void {
    moteur?.vider().catch(() => undefined);
  }

  async function arrivees(s: MagasinLien, ops: LocalWriteOp[]): Promise<void> {
    const nouveaux: string[] = [];
    for (const op of ops) {
      if (op.kind === "put" && op.table === "documents" && !s.localDB.getSync("documents", String(op.row.id))) nouveaux.push(String(op.row.id));
    }
    await s.appliquerDistant(ops);
    if (nouveaux.length === 0) return;
    const avant = await s.localDB.getMeta(CLE_DOCS_VENUS);
    const set = new Set<string>(Array.isArray(avant) ? avant.map(String) : []);
    for (const id of nouveaux) set.add(id);
    await s.localDB.setMeta(CLE_DOCS_VENUS, [...set]);
  }

  async function demarrer(s: MagasinLien): Promise<void> {
    const gen = ++generation;
    arreter(magasin ?? s);
    magasin = s;
    let reponse: IcloudState;
    try {
      reponse = await s.bridge.etatICloud();
    } catch {
      if (gen === generation) changer({ connu: true, icloud: null });
      return;
    }
    if (gen !== generation) return;
    changer({ connu: true, icloud: reponse });
    if (!reponse?.actif) return;

    const pid = fileIdentite.then(async () => identiteDeLAppareil(s, await nomDeLOrdinateur(s)));
    fileIdentite = pid.catch(() => undefined);
    const moi = await pid;
    if (gen !== generation) return;
    const sec = secondaire();
    const m = creerJournal({
      moi,
      transport: transportDuPont(s.bridge),
      base: baseDuMagasin(s, (ops) => arrivees(s, ops)),
      fenetre: sec ? idFenetre : undefined,
      maintenant,
    });
    moteur = m;
    s.observerLesEcritures((ops) => {
      const entrees = m.noterEcritures(ops);
      planifierEnvoi();
      return entrees;
    });
    s.observerLaMeta(
      META_SYNCHRONISEES.map(([k]) => k),
      (k, ancien, nouveau) => {
        m.noterMeta(k, ancien, nouveau);
        planifierEnvoi();
      },
    );

    if (sec) {
      const p = page();
      if (p && !masquageInstalle) {
        masquageInstalle = true;
        p.addEventListener("visibilitychange", () => {
          if (!visible()) pousserSansErreur();
        });
        if (typeof window !== "undefined") window.addEventListener("pagehide", pousserSansErreur);
      }
      return;
    }

    try {
      await m.reprendreLesAutresFenetres();
    } catch {
      // the buffers stay; the next start adopts them
    }
    try {
      await m.publierInstantane();
    } catch (e) {
      changer({ erreur: traduire("Publication dans iCloud en échec : {erreur}", { erreur: messageOf(e) }) });
    }
    if (gen !== generation) return;
    await tirerMaintenant();
    if (gen !== generation) return;
    m.compacter().catch((e) => {
      if (moteur === m) changer({ erreur: traduire("Compactage du journal iCloud en échec : {erreur}", { erreur: messageOf(e) }) });
    });
    await controlerICloud(true);
    if (gen !== generation) return;
    tirage = setInterval(() => {
      if (visible()) void tirerMaintenant();
    }, INTERVALLE_TIRAGE_MS);
    empreinte = setInterval(() => void sonder(s, moi.id), INTERVALLE_EMPREINTE_MS);
    const p = page();
    if (p && !visibiliteInstallee) {
      visibiliteInstallee = true;
      p.addEventListener("visibilitychange", () => {
        if (!moteur) return;
        if (!visible()) pousserSansErreur();
        else {
          void tirerMaintenant();
          void controlerICloud(true);
        }
      });
    }
  }

  async function sonder(s: MagasinLien, moi: string): Promise<void> {
    if (tirageEnCours || !visible() || !moteur) return;
    try {
      const e = await s.bridge.journalEmpreinte(moi);
      const change = derniereEmpreinte !== null && derniereEmpreinte !== e;
      derniereEmpreinte = e;
      if (change || etat.enAttente > 0) await tirerMaintenant();
    } catch {
      // the next tick asks again
    }
  }

  async function tirerMaintenant(): Promise<void> {
    const m = moteur;
    const s = magasin;
    if (!m || !s || secondaire() || tirageEnCours) return;
    tirageEnCours = true;
    try {
      await m.vider();
      const r = await m.tirer();
      if (moteur !== m) return;
      changer({
        appareils: r.appareils,
        enAttente: r.enAttente,
        dernierTirage: texteIso(maintenant()),
        erreur:
          r.illisibles > 0
            ? pluriel(
                r.illisibles,
                "{n} envoi de ton autre appareil illisible pour l'instant, réessayé au prochain passage.",
                "{n} envois de ton autre appareil illisibles pour l'instant, réessayés au prochain passage.",
              )
            : (r.plusRecents ?? 0) > 0
              ? pluriel(
                  r.plusRecents!,
                  "{n} envoi de ton autre appareil écrit par une version plus récente de Verolune : mets Verolune à jour pour le lire.",
                  "{n} envois de ton autre appareil écrits par une version plus récente de Verolune : mets Verolune à jour pour les lire.",
                )
              : null,
      });
      if (r.appliquees > 0) {
        if (o.fusionnerDoublons) {
          try {
            await o.fusionnerDoublons();
          } catch (e) {
            console.warn("[iCloud] doublons", e);
          }
        }
        try {
          await suivreLesFusions(s);
          if (adoptionPermise().ok) await reunirLesEquivalents(s);
        } catch (e) {
          console.warn("[iCloud] cohérence", e);
        }
        s.notifierChangement();
      }
      await controlerICloud(false);
    } catch (e) {
      changer({ erreur: traduire("Lecture d'iCloud en échec : {erreur}", { erreur: messageOf(e) }) });
    } finally {
      tirageEnCours = false;
    }
  }

  async function controlerICloud(force = false): Promise<void> {
    const s = magasin;
    if (!moteur || !s || secondaire()) return;
    const t = maintenant();
    if (!force && dernierControle !== null && t - dernierControle < INTERVALLE_CONTROLE_MS) return;
    dernierControle = t;
    s.bridge.toutTelecharger().catch(() => undefined);
    try {
      changer({ envois: await s.bridge.icloudEnvois() });
    } catch {
      // the report stays as it was
    }
  }

  /**
   * Whether jobs may adopt, import or remove files found in the vault folder.
   * Until this window knows the vault is not in iCloud, or has completed a
   * pull that left nothing on its way, what another device already sent
   * would be created a second time or taken for missing here.
   */
  function adoptionPermise(): Autorisation {
    const pasLu = (): Autorisation => ({
      ok: false,
      raison: traduire("Verolune n'a pas encore lu ce que tes autres appareils ont mis dans iCloud."),
    });
    if (!etat.connu) return pasLu();
    if (!etat.icloud?.actif) return { ok: true };
    if (etat.dernierTirage === null) return pasLu();
    if (etat.enAttente > 0) {
      return {
        ok: false,
        raison: pluriel(
          etat.enAttente,
          "Ton autre appareil n'a pas fini d'arriver ({n} envoi en route depuis iCloud).",
          "Ton autre appareil n'a pas fini d'arriver ({n} envois en route depuis iCloud).",
        ),
      };
    }
    return { ok: true };
  }

  async function docsVenusDAilleurs(): Promise<Set<string>> {
    const v = await magasin?.localDB.getMeta(CLE_DOCS_VENUS);
    return new Set(Array.isArray(v) ? v.map(String) : []);
  }

  async function marquerDocsArrives(ids: readonly string[]): Promise<void> {
    const s = magasin;
    if (!s || ids.length === 0) return;
    const v = await s.localDB.getMeta(CLE_DOCS_VENUS);
    const avant = Array.isArray(v) ? v.map(String) : [];
    const retirer = new Set(ids.map(String));
    const apres = avant.filter((id) => !retirer.has(id));
    if (apres.length !== avant.length) await s.localDB.setMeta(CLE_DOCS_VENUS, apres);
  }

  return {
    demarrerICloud: demarrer,
    etatLien: (): LinkState => etat,
    abonnerLien(fn: (s: LinkState) => void): () => void {
      abonnes.add(fn);
      return () => {
        abonnes.delete(fn);
      };
    },
    iCloudActif: (): boolean => etat.icloud?.actif === true,
    adoptionPermise,
    tirerMaintenant,
    controlerICloud,
    docsVenusDAilleurs,
    marquerDocsArrives,
    /** Stops the link of this window (its timers and observers). */
    arreter: () => {
      generation++;
      arreter(magasin);
    },
    /** The engine of this window, when one runs. */
    moteur: (): Journal | null => moteur,
  };
}

export type LienICloud = ReturnType<typeof creerLienICloud>;

let lienDeLaFenetre: LienICloud | null = null;
let fusionDeLaFenetre: (() => Promise<unknown>) | null = null;

/**
 * Handed in by the boot code: the library's merge of twin documents, which
 * the window's link runs after a pull that applied something. The library
 * stands on this link, so the link does not import it.
 */
export function brancherFusionDesDoublons(f: () => Promise<unknown>): void {
  fusionDeLaFenetre = f;
}

function lien(): LienICloud {
  lienDeLaFenetre ??= creerLienICloud({
    secondaire: estFenetreSecondaire,
    fusionnerDoublons: () => (fusionDeLaFenetre ? fusionDeLaFenetre() : Promise.resolve()),
  });
  return lienDeLaFenetre;
}

export const demarrerICloud = (s: MagasinLien) => lien().demarrerICloud(s);
export const etatLien = () => lien().etatLien();
export const abonnerLien = (fn: (s: LinkState) => void) => lien().abonnerLien(fn);
export const iCloudActif = () => lien().iCloudActif();
export const adoptionPermise = () => lien().adoptionPermise();
export const tirerMaintenant = () => lien().tirerMaintenant();
export const controlerICloud = (force = false) => lien().controlerICloud(force);
export const docsVenusDAilleurs = () => lien().docsVenusDAilleurs();
export const marquerDocsArrives = (ids: readonly string[]) => lien().marquerDocsArrives(ids);


/** Tables whose live rows make this device's data worth a merge before linking. */
const TABLES_DE_DONNEES = ["documents", "decks", "notes", "subjects", "chapters", "calendar_events", "exams", "j_suivis", "qcm_series", "mistakes"];

export function localADesDonnees(s: Pick<LocalStore, "localDB">): boolean {
  return TABLES_DE_DONNEES.some((t) => s.localDB.getAllSync(t).some((r) => r.deleted_at === null || r.deleted_at === undefined));
}

/** Moves a vault that needs no merge into iCloud, then reopens the store there (which starts the link). */
export async function passerDansICloud(
  s: Pick<LocalStore, "bridge" | "localDB" | "flushLocalWrites" | "initLocalDB">,
): Promise<IcloudActivation> {
  const etat = await s.bridge.etatICloud();
  if (etat.donneesPresentes && !etat.actif && localADesDonnees(s)) {
    throw new Error(traduire("Cet appareil et ton iCloud ont chacun leurs cours : il faut passer par l'aperçu de la fusion pour les relier sans doublon."));
  }
  await s.flushLocalWrites();
  const activation = await s.bridge.activerICloud([]);
  setVaultRoot(activation.root);
  const ouvert = await s.initLocalDB();
  if (ouvert.status !== "ready") {
    throw new Error(ouvert.status === "error" && ouvert.message ? ouvert.message : traduire("le coffre iCloud ne s'est pas rouvert"));
  }
  return activation;
}
