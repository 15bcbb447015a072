// Linking a device that already holds courses, decks or plans to an iCloud
// folder that another device fills. Moving the vault as it is would double
// everything, since both devices made their own nodes, documents and decks
// under their own ids; the link reads what iCloud holds without writing,
// matches each local row to the iCloud row that designates the same thing,
// and turns every matched local row into its iCloud counterpart.
import type { Bridge, IcloudActivation } from "../bridge";
import { isDesktop, setVaultRoot } from "../bridge";
import { compagnonsDe } from "../library/chemins";
import { pluriel, traduire } from "../i18n";
import { texteIso } from "../iso";
import type { LocalWriteOp } from "../localdb/backend";
import { SYNC_TABLES, SYNC_TABLE_BY_NAME, SYNC_TABLE_NAMES, estVivant, type Row } from "../localdb/catalogue";
import type { LocalStore } from "../localdb/store";
import {
  NIVEAUX_ARBRE,
  choisirEquivalent,
  cleDeContenuNote,
  genreDe,
  libelleDe,
  normaliserNom,
  regleDesMots,
  remplacerDans,
  type Niveau,
  type TableNoeud,
} from "./equivalence";
import { META_SYNCHRONISEES, creerBaseEnMemoire, creerJournal, estObjet, type JournalTransport } from "./journal";
import { toMillis } from "../localdb/horloge";

export interface LinkSide {
  tables: Record<string, Row[]>;
  meta: Record<string, unknown>;
}

export interface LinkPlan {
  rapprochements: { table: string; localId: string; distantId: string; niveau: Niveau; libelleLocal: string; libelleDistant: string; chemin: string }[];
  ambigus: { table: string; localId: string; libelle: string; chemin: string; candidats: string[] }[];
  ajouts: { table: string; libelle: string; chemin: string }[];
  cartes: { reunies: number; ajoutees: number; revisions: number };
  remap: Map<string, string>;
  contenuLocal: Set<string>;
  docsReunis: { localId: string; titre: string }[];
  decksReunis: string[];
}

const META_LOCALES = ["docFiles", "deckDirs", "docFingerprints", "annote.projection"] as const;

type Lecteur = Pick<LocalStore, "localDB">;

/** This device's side of the link: every row as the store holds it, and its file maps. */
export async function etatIci(s: Lecteur): Promise<LinkSide> {
  const tables: Record<string, Row[]> = {};
  for (const t of SYNC_TABLE_NAMES) tables[t] = s.localDB.getAllSync(t);
  const meta: Record<string, unknown> = {};
  for (const k of META_LOCALES) {
    const v = await s.localDB.getMeta(k);
    if (v !== undefined) meta[k] = v;
  }
  return { tables, meta };
}

/** What iCloud holds, rebuilt from its journal in memory; nothing is written anywhere. */
export async function lireICloudAvantLiaison(bridge: Bridge): Promise<LinkSide> {
  const transport: JournalTransport = {
    lister: () => bridge.journalLister(true),
    lire: (appareil, nom) => bridge.journalLire(appareil, nom, true),
    ecrire: async () => {
      throw new Error(traduire("l'aperçu n'écrit rien dans iCloud"));
    },
    supprimer: async () => 0,
  };
  const memoire = creerBaseEnMemoire(SYNC_TABLE_NAMES);
  const moteur = creerJournal({ moi: { id: "apercu-liaison", nom: "aperçu" }, presence: false, transport, base: memoire.base });
  const r = await moteur.tirer();
  if (r.enAttente > 0) {
    throw new Error(
      pluriel(
        r.enAttente,
        "iCloud n'a pas fini d'apporter ce que ton autre appareil y a mis ({n} envoi en route). Laisse l'application ouverte une minute, connectée à Internet, puis réessaie : relier maintenant risquerait des doublons.",
        "iCloud n'a pas fini d'apporter ce que ton autre appareil y a mis ({n} envois en route). Laisse l'application ouverte une minute, connectée à Internet, puis réessaie : relier maintenant risquerait des doublons.",
      ),
    );
  }
  const tables: Record<string, Row[]> = {};
  for (const t of SYNC_TABLE_NAMES) tables[t] = memoire.base.lignes(t);
  const meta: Record<string, unknown> = {};
  for (const [k] of META_SYNCHRONISEES) if (memoire.meta.has(k)) meta[k] = memoire.meta.get(k);
  return { tables, meta };
}

// ---- natural keys ----

const texte = (v: unknown): string => (v === null || v === undefined ? "" : String(v));
const plie = (v: unknown): string => normaliserNom(texte(v));

/** The key by which rows of the other tables designate the same thing; null for no key. */
export const CLES_NATURELLES: Readonly<Record<string, (r: Row) => string | null>> = Object.freeze({
  doc_passes: (r) => [texte(r.document_id), texte(r.rank)].join("|"),
  study_config: (r) => (texte(r.deck_id) === "" ? null : texte(r.deck_id)),
  deck_deadlines: (r) => [r.deck_id, r.due_on, r.cible_kind, r.cible_id].map(texte).join("|"),
  exams: (r) => [texte(r.subject_id), plie(r.title), texte(r.exam_date)].join("|"),
  qcm_series: (r) => [texte(r.subject_id), texte(r.chapter_id), plie(r.title)].join("|"),
  qcm_questions: (r) => [texte(r.series_id), plie(r.prompt)].join("|"),
  event_types: (r) => (plie(r.name) === "" ? null : plie(r.name)),
  calendar_events: (r) => [plie(r.title), texte(r.starts_at)].join("|"),
  study_plan_items: (r) => [texte(r.day), texte(r.start_min), plie(r.title), texte(r.kind)].join("|"),
  revision_windows: (r) => [r.dow, r.day, r.start_min, r.end_min].map(texte).join("|"),
  j_suivis: (r) => [r.cible_kind, r.cible_id].map(texte).join("|"),
  j_passages: (r) => [r.suivi_id, r.rank].map(texte).join("|"),
  j_reglages: () => "unique",
  review_logs: (r) => [r.card_id, r.reviewed_at].map(texte).join("|"),
});

const TABLES_PAR_CLE = Object.keys(CLES_NATURELLES).sort((a, b) => SYNC_TABLE_BY_NAME[a].order - SYNC_TABLE_BY_NAME[b].order);

/** The row with its references remapped (its own id kept); the same object when nothing changes. */
export function remapperLigne(r: Row, remap: ReadonlyMap<string, string>): Row {
  let out: Row | null = null;
  for (const [k, v] of Object.entries(r)) {
    if (k === "id") continue;
    const w = remplacerDans(v, remap);
    if (w !== v) (out ??= { ...r })[k] = w;
  }
  return out ?? r;
}

// ---- planning ----

const vivantes = (side: LinkSide, t: string): Row[] => (side.tables[t] ?? []).filter(estVivant);
const joindre = (chemin: string, libelle: string) => (chemin === "" ? libelle : `${chemin} › ${libelle}`);

export function planDeLiaison(ici: LinkSide, icloud: LinkSide, aPart: ReadonlySet<string> = new Set()): LinkPlan {
  const plan: LinkPlan = {
    rapprochements: [],
    ambigus: [],
    ajouts: [],
    cartes: { reunies: 0, ajoutees: 0, revisions: 0 },
    remap: new Map(),
    contenuLocal: new Set(),
    docsReunis: [],
    decksReunis: [],
  };
  const chemins = new Map<string, string>();
  const cheminDe = (id: unknown): string | undefined => {
    if (id === null || id === undefined) return undefined;
    const s = String(id);
    return chemins.get(plan.remap.get(s) ?? s) ?? chemins.get(s);
  };

  // 1. the tree, level by level
  for (const table of Object.keys(NIVEAUX_ARBRE) as TableNoeud[]) {
    const col = NIVEAUX_ARBRE[table].parent;
    const genre = genreDe(table);
    const lib = (r: Row) => libelleDe(table, r);
    const distants = vivantes(icloud, table);
    const pris = new Set<string>();
    const candidats = (r: Row): Row[] => {
      if (col === null) return distants;
      const p = texte(r[col]);
      const m = plan.remap.get(p);
      return m === undefined ? [] : distants.filter((d) => texte(d[col]) === m);
    };
    const cheminParent = (r: Row) => (col === null ? "" : (cheminDe(r[col]) ?? ""));
    const relier = (r: Row, d: Row, niveau: Niveau) => {
      plan.remap.set(String(r.id), String(d.id));
      pris.add(String(d.id));
      chemins.set(String(d.id), joindre(cheminParent(r), lib(d)));
      plan.rapprochements.push({ table, localId: String(r.id), distantId: String(d.id), niveau, libelleLocal: lib(r), libelleDistant: lib(d), chemin: cheminParent(r) });
    };
    const attente: Row[] = [];
    for (const r of vivantes(ici, table)) {
      if (!aPart.has(String(r.id))) {
        const c = choisirEquivalent(genre, lib(r), candidats(r), lib);
        if (c && "choix" in c && c.niveau === "egal") {
          relier(r, c.choix, "egal");
          continue;
        }
      }
      attente.push(r);
    }
    for (const r of attente) {
      if (!aPart.has(String(r.id))) {
        const c = choisirEquivalent(genre, lib(r), candidats(r).filter((d) => !pris.has(String(d.id))), lib);
        if (c && "choix" in c) {
          relier(r, c.choix, c.niveau);
          continue;
        }
        if (c) plan.ambigus.push({ table, localId: String(r.id), libelle: lib(r), chemin: cheminParent(r), candidats: c.ambigu.map(lib) });
      }
      chemins.set(String(r.id), joindre(cheminParent(r), lib(r)));
      plan.ajouts.push({ table, libelle: lib(r), chemin: cheminParent(r) });
    }
  }

  // 2. documents, wherever they sit in the tree
  const cheminDoc = (d: Row) => cheminDe(d.group_id) ?? cheminDe(d.chapter_id) ?? cheminDe(d.subject_id) ?? "";
  const docsDistants = vivantes(icloud, "documents");
  const docsPris = new Set<string>();
  for (const r of vivantes(ici, "documents")) {
    const titre = texte(r.title);
    let cands: Row[] = [];
    if (r.size_bytes !== null && r.size_bytes !== undefined && !aPart.has(String(r.id))) {
      const fichier = plie(r.original_filename);
      cands = docsDistants.filter(
        (d) =>
          !docsPris.has(String(d.id)) &&
          texte(d.size_bytes) === texte(r.size_bytes) &&
          (regleDesMots(titre, texte(d.title)) === "egal" || (fichier !== "" && plie(d.original_filename) === fichier)),
      );
    }
    if (cands.length === 1) {
      const d = cands[0];
      plan.remap.set(String(r.id), String(d.id));
      docsPris.add(String(d.id));
      plan.docsReunis.push({ localId: String(r.id), titre });
      plan.rapprochements.push({ table: "documents", localId: String(r.id), distantId: String(d.id), niveau: "egal", libelleLocal: titre, libelleDistant: texte(d.title), chemin: cheminDoc(d) });
      continue;
    }
    if (cands.length > 1) plan.ambigus.push({ table: "documents", localId: String(r.id), libelle: titre, chemin: cheminDoc(r), candidats: cands.map((d) => texte(d.title)) });
    plan.ajouts.push({ table: "documents", libelle: titre, chemin: cheminDoc(r) });
  }

  // 3. decks
  const placement = (d: Row): string | null => texte(d.chapter_id) || texte(d.subject_id) || null;
  const decksDistants = vivantes(icloud, "decks");
  const decksPris = new Set<string>();
  for (const r of vivantes(ici, "decks")) {
    const nom = texte(r.name);
    const ou = placement(r);
    const chemin = cheminDe(ou) ?? "";
    if (!aPart.has(String(r.id))) {
      const cands = decksDistants.filter((d) => {
        if (decksPris.has(String(d.id))) return false;
        const la = placement(d);
        return la === null || ou === null || la === ou || la === plan.remap.get(ou);
      });
      const c = choisirEquivalent("nom", nom, cands, (d) => texte(d.name));
      if (c && "choix" in c) {
        plan.remap.set(String(r.id), String(c.choix.id));
        decksPris.add(String(c.choix.id));
        plan.decksReunis.push(String(r.id));
        plan.rapprochements.push({ table: "decks", localId: String(r.id), distantId: String(c.choix.id), niveau: c.niveau, libelleLocal: nom, libelleDistant: texte(c.choix.name), chemin });
        continue;
      }
      if (c) plan.ambigus.push({ table: "decks", localId: String(r.id), libelle: nom, chemin, candidats: c.ambigu.map((d) => texte(d.name)) });
    }
    plan.ajouts.push({ table: "decks", libelle: nom, chemin });
  }

  // 4. notes by content, then their cards by template
  const notesDistantes = new Map<string, Row[]>();
  for (const n of vivantes(icloud, "notes")) {
    const k = `${texte(n.deck_id)}\u0000${cleDeContenuNote(n.type, n.fields)}`;
    let l = notesDistantes.get(k);
    if (!l) notesDistantes.set(k, (l = []));
    l.push(n);
  }
  for (const n of vivantes(ici, "notes")) {
    const deck = plan.remap.get(texte(n.deck_id));
    if (deck === undefined) continue;
    const d = notesDistantes.get(`${deck}\u0000${cleDeContenuNote(n.type, n.fields)}`)?.shift();
    if (d) plan.remap.set(String(n.id), String(d.id));
  }
  const cartesDistantes = new Map<string, Row>();
  for (const c of vivantes(icloud, "cards")) {
    const k = `${texte(c.note_id)}\u0000${texte(c.template_index)}`;
    if (!cartesDistantes.has(k)) cartesDistantes.set(k, c);
  }
  const quand = (c: Row) => toMillis(c.last_review) || toMillis(c.updated_at);
  for (const c of vivantes(ici, "cards")) {
    const note = plan.remap.get(texte(c.note_id));
    const k = `${note}\u0000${texte(c.template_index)}`;
    const d = note === undefined ? undefined : cartesDistantes.get(k);
    if (!d) {
      plan.cartes.ajoutees++;
      continue;
    }
    cartesDistantes.delete(k);
    plan.remap.set(String(c.id), String(d.id));
    plan.cartes.reunies++;
    if (quand(c) > quand(d)) plan.contenuLocal.add(String(d.id));
  }

  // 5. the other tables by natural key, earlier matches taking part in later keys
  for (const table of TABLES_PAR_CLE) {
    const cle = CLES_NATURELLES[table];
    const index = new Map<string, Row>();
    for (const d of vivantes(icloud, table)) {
      const k = cle(d);
      if (k !== null) index.set(k, d);
    }
    for (const r of vivantes(ici, table)) {
      const k = cle(remapperLigne(r, plan.remap));
      const d = k === null ? undefined : index.get(k);
      if (!d) {
        if (table === "review_logs") plan.cartes.revisions++;
        continue;
      }
      index.delete(k!);
      plan.remap.set(String(r.id), String(d.id));
      if (toMillis(r.updated_at) > toMillis(d.updated_at)) plan.contenuLocal.add(String(d.id));
    }
  }
  return plan;
}

// ---- what the link writes ----

/** Vault paths the move into iCloud leaves out: the other device already brought those files. */
export function exclusionsDeLiaison(plan: LinkPlan, ici: LinkSide): string[] {
  const out: string[] = [];
  const docFiles = estObjet(ici.meta.docFiles) ? ici.meta.docFiles : {};
  for (const { localId } of plan.docsReunis) {
    const p = Object.hasOwn(docFiles, localId) ? docFiles[localId] : undefined;
    if (typeof p !== "string" || p === "") continue;
    out.push(p, ...compagnonsDe(p));
  }
  const deckDirs = estObjet(ici.meta.deckDirs) ? ici.meta.deckDirs : {};
  for (const id of plan.decksReunis) {
    const p = Object.hasOwn(deckDirs, id) ? deckDirs[id] : undefined;
    if (typeof p === "string" && p !== "") out.push(p);
  }
  return out;
}

/** The store writes of the link, in order, all stamped with one time. */
export function ecrituresDeLiaison(plan: LinkPlan, ici: LinkSide, t: string): LocalWriteOp[] {
  const out: LocalWriteOp[] = [];
  for (const { table } of SYNC_TABLES) {
    for (const r of ici.tables[table] ?? []) {
      const id = String(r.id);
      const distant = plan.remap.get(id);
      if (distant !== undefined) {
        // A row that already carries its iCloud id is that row: deleting it
        // would delete the other device's too.
        if (distant !== id) out.push({ kind: "delete", table, id });
        if (plan.contenuLocal.has(distant)) out.push({ kind: "put", table, row: { ...remapperLigne(r, plan.remap), id: distant, updated_at: t } });
        continue;
      }
      const m = remapperLigne(r, plan.remap);
      if (m !== r) out.push({ kind: "put", table, row: { ...m, updated_at: t } });
    }
  }
  return out;
}

/** The four file maps without the entries of the local rows the link replaced. */
export function metaApresLiaison(plan: LinkPlan, meta: Record<string, unknown>): Record<string, unknown> {
  const docs = new Set(plan.docsReunis.map((d) => d.localId));
  const decks = new Set(plan.decksReunis);
  const sans = (v: unknown, ids: Set<string>) => {
    if (!estObjet(v)) return v;
    const out: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v)) if (!ids.has(k)) Object.defineProperty(out, k, { value: x, enumerable: true, writable: true, configurable: true });
    return out;
  };
  const out: Record<string, unknown> = {};
  for (const k of ["docFiles", "docFingerprints", "annote.projection"]) if (meta[k] !== undefined) out[k] = sans(meta[k], docs);
  if (meta.deckDirs !== undefined) out.deckDirs = sans(meta.deckDirs, decks);
  return out;
}

type Relieur = Pick<LocalStore, "bridge" | "localDB" | "flushLocalWrites" | "withBulkWrites" | "annoncerMetaDistante" | "initLocalDB">;

/** Performs the link: moves the vault into iCloud and turns matched rows into their iCloud counterparts. */
export async function relierAvecFusion(s: Relieur, ici: LinkSide, plan: LinkPlan, maintenant: () => number = Date.now): Promise<IcloudActivation> {
  await s.flushLocalWrites();
  const activation = await s.bridge.activerICloud(exclusionsDeLiaison(plan, ici));
  const ecritures = ecrituresDeLiaison(plan, ici, texteIso(maintenant()));
  await s.withBulkWrites(async () => {
    for (const w of ecritures) {
      if (w.kind === "put") await s.localDB.put(w.table, w.row);
      else await s.localDB.delete(w.table, w.id);
    }
  });
  for (const [k, v] of Object.entries(metaApresLiaison(plan, ici.meta))) {
    if (v === undefined) continue;
    await s.localDB.setMeta(k, v);
    await s.annoncerMetaDistante(k, v);
  }
  await s.flushLocalWrites();
  setVaultRoot(activation.root);
  const etat = await s.initLocalDB();
  if (etat.status !== "ready") {
    throw new Error(etat.status === "error" && etat.message ? etat.message : traduire("le coffre iCloud ne s'est pas rouvert"));
  }
  // The files follow the merged tree in the background; the link itself is done.
  if (isDesktop()) {
    void import("./dossier")
      .then((m) => m.synchroniser())
      .catch((e) => console.warn("[iCloud] rangement", e));
  }
  return activation;
}
