// Export of decks as an Anki package: the notes mapped to four note types,
// each card's FSRS state turned into Anki's scheduling values, the answers
// as Anki's review log, and the pictures. A note keeps its own id as Anki's
// guid, so that a newer export updates the same notes in Anki.
import type { Database, SqlJsStatic } from "sql.js";
import { groupeDuMasque, groupesDeMasques } from "../occlusion";
import { cardTemplateIndices } from "../../localdb/catalogue";
import { confAnki, dconfAnki, decksAnki, ID_BASIQUE, ID_OCCLUSION, ID_RECTO_VERSO, ID_TROUS, modelesAnki } from "./modeles";
import { cleDeBalise, cleVersSrc, echapperAttribut, remplacerImages, srcLocale } from "../balisesImg";

type Ligne = Record<string, unknown>;

export interface DeckAExporter {
  id: string;
  nom: string;
  /** The deck's place in the course tree, segments joined by "/"; empty for none. */
  chemin: string;
}

export interface EntreeConversion {
  decks: DeckAExporter[];
  notes: Ligne[];
  cards: Ligne[];
  review_logs: Ligne[];
  /** The picture's file name in the package. */
  nomImage: (key: string) => string;
}

export interface OptionsConversion {
  maintenant: number;
  premierId?: number;
}

export type LigneAnki = (number | string)[];

export interface ConversionAnki {
  crt: number;
  /** Writing time, milliseconds. */
  maintenant: number;
  paquets: { id: number; nom: string }[];
  notes: LigneAnki[];
  cartes: LigneAnki[];
  revlog: LigneAnki[];
  /** Image keys used, in the order first met. */
  images: Set<string>;
  ecartees: { raison: string; nombre: number }[];
}

export const RAISON_OCCLUSION = "occlusion sans image ni masque";
const JOUR_MS = 86_400_000;

const estNombre = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const arrondi4 = (v: number) => Math.round(v * 1e4) / 1e4;
const enSecondes = (iso: unknown, defaut: number) => {
  const t = typeof iso === "string" ? Date.parse(iso) : NaN;
  return Math.floor((Number.isNaN(t) ? defaut : t) / 1000);
};

/** The deck's name in Anki: its place in the course tree, then its name, as "::" levels. */
export function nomAnki(chemin: string, nom: string): string {
  const segments = chemin === "" ? [] : chemin.split("/");
  segments.push(nom.trim() === "" ? "Deck" : nom);
  return segments.map((s) => s.replace(/::/g, ":")).join("::");
}

/** Anki's ease factor (thousandths) for an FSRS difficulty. */
export function facteurDeDifficulte(d: unknown): number {
  if (!estNombre(d)) return 2500;
  const e = Math.min(3, Math.max(1.3, 2.5 - ((d - 5) * 1.2) / 5));
  return Math.round(e * 1000);
}

// ---- field text ----

/**
 * A field as Anki reads it: keyed pictures point at their package file, a
 * keyless picture of a local file (meaningless on another device) goes, and
 * formulas take Anki's math delimiters.
 */
export function texteDeChamp(v: unknown, nomImage: (key: string) => string, images: Set<string>): string {
  if (typeof v !== "string") return "";
  let s = v;
  s = remplacerImages(s, (balise) => {
    const key = cleDeBalise(balise);
    if (key !== null) {
      images.add(key);
      return cleVersSrc(balise, nomImage(key));
    }
    return srcLocale(balise) ? "" : balise;
  });
  return s.replace(/\$\$([^$]+)\$\$/g, "\\[$1\\]").replace(/\$([^$]+)\$/g, "\\($1\\)");
}

/** The plain text Anki sorts and checks duplicates on. */
export function texteSimple(html: string): string {
  return html
    .replace(/<img\b[^>]*?\ssrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))[^>]*>/gi, (_, a, b, c) => ` ${a ?? b ?? c} `)
    .replace(/<[^>]*>/g, "")
    .replace(/&nbsp;/g, " ")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&amp;/g, "&")
    .trim();
}

/** Anki's field checksum: the first four bytes of the SHA-1 of the text, as an unsigned integer. */
export async function sommeDeControle(texte: string): Promise<number> {
  const h = new Uint8Array(await crypto.subtle.digest("SHA-1", new TextEncoder().encode(texte)));
  return ((h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3]) >>> 0;
}

// Digests waited for one after the other cost a round trip each; a deck of
// ten thousand notes hashes them a thousand at a time.
const SOMMES_PAR_LOT = 1000;

/** The checksums of many texts, in their order. */
export async function sommesDeControle(textes: string[]): Promise<number[]> {
  const out: number[] = [];
  for (let i = 0; i < textes.length; i += SOMMES_PAR_LOT) {
    out.push(...(await Promise.all(textes.slice(i, i + SOMMES_PAR_LOT).map(sommeDeControle))));
  }
  return out;
}

const coordonnee = (v: unknown) => String(arrondi4(estNombre(v) ? v : 0));

/** One cloze per mask, as Anki's image occlusion reads them. */
export function texteOcclusion(masques: Ligne[], mode: unknown): string {
  const groupes = mode === "group" ? groupesDeMasques(masques) : [];
  return masques
    .map((m, i) => {
      const numero = mode === "group" ? groupes.indexOf(groupeDuMasque(m, i)) + 1 : i + 1;
      return (
        `{{c${numero}::image-occlusion:rect:left=${coordonnee(m.x)}:top=${coordonnee(m.y)}` +
        `:width=${coordonnee(m.w)}:height=${coordonnee(m.h)}${mode === "hideOne" ? "" : ":oi=1"}}}`
      );
    })
    .join("<br>");
}

function etiquettes(tags: unknown): string {
  if (!Array.isArray(tags)) return "";
  const propres = tags.map((t) => String(t).replace(/\s+/g, "_")).filter((t) => t !== "");
  return propres.length === 0 ? "" : ` ${propres.join(" ")} `;
}

// ---- the conversion ----

export async function convertirPourAnki(e: EntreeConversion, o: OptionsConversion): Promise<ConversionAnki> {
  const maintenant = o.maintenant;
  let prochainId = o.premierId ?? maintenant;
  const nouvelId = () => prochainId++;
  const crt = Math.floor(maintenant / JOUR_MS) * 86_400 - 365 * 86_400;
  const modSecondes = Math.floor(maintenant / 1000);
  const images = new Set<string>();
  const ecartees = new Map<string, number>();

  const idDeck = new Map<string, number>();
  const paquets = e.decks.map((d) => {
    const id = nouvelId();
    idDeck.set(d.id, id);
    return { id, nom: nomAnki(d.chemin, d.nom) };
  });

  const notes: LigneAnki[] = [];
  const notesExportees: { note: Ligne; id: number; did: number; fields: Record<string, unknown> }[] = [];
  for (const note of e.notes) {
    const did = idDeck.get(String(note.deck_id));
    if (did === undefined) continue;
    const f = (note.fields && typeof note.fields === "object" ? note.fields : {}) as Record<string, unknown>;
    const champ = (v: unknown) => texteDeChamp(v, e.nomImage, images);
    let mid: number;
    let champs: string[];
    if (note.type === "cloze") {
      mid = ID_TROUS;
      champs = [champ(f.text), champ(f.extra)];
    } else if (note.type === "image_occlusion") {
      const masques = Array.isArray(f.occlusions) ? (f.occlusions as Ligne[]) : [];
      if (typeof f.imageKey !== "string" || f.imageKey === "" || masques.length === 0) {
        ecartees.set(RAISON_OCCLUSION, (ecartees.get(RAISON_OCCLUSION) ?? 0) + 1);
        continue;
      }
      mid = ID_OCCLUSION;
      images.add(f.imageKey);
      const img = `<img src="${echapperAttribut(e.nomImage(f.imageKey))}">`;
      champs = [texteOcclusion(masques, f.mode), img, champ(f.title), champ(f.extra), ""];
    } else {
      mid = note.type === "basic_reversed" ? ID_RECTO_VERSO : ID_BASIQUE;
      // Pictures are met in this order for the packing: the extra first.
      const extra = champ(f.extra);
      const recto = champ(f.front);
      // A formula note without a back shows its formula on the answer face.
      const verso = note.type === "latex" && typeof f.back !== "string" ? champ(f.latex) : champ(f.back);
      champs = [recto, [verso, extra].filter((s) => s !== "").join("<br><br>")];
    }
    const id = nouvelId();
    const sfld = texteSimple(champs[0]);
    notes.push([
      id,
      String(note.id),
      mid,
      enSecondes(note.updated_at, maintenant),
      -1,
      etiquettes(f.tags),
      champs.join("\u001f"),
      sfld,
      0,
      0,
      "",
    ]);
    notesExportees.push({ note, id, did, fields: f });
  }
  const sommes = await sommesDeControle(notes.map((n) => n[7] as string));
  notes.forEach((n, i) => (n[8] = sommes[i]));

  const cartesParNote = new Map<string, Ligne[]>();
  for (const c of e.cards) {
    const k = String(c.note_id);
    cartesParNote.set(k, [...(cartesParNote.get(k) ?? []), c]);
  }
  const cartes: LigneAnki[] = [];
  const idCarte = new Map<string, number>();
  let position = 0;
  for (const { note, id: nid, did, fields } of notesExportees) {
    const indices = cardTemplateIndices(String(note.type), fields);
    const sesCartes = (cartesParNote.get(String(note.id)) ?? [])
      .filter((c) => indices.includes(Number(c.template_index)))
      .sort((a, b) => Number(a.template_index) - Number(b.template_index));
    const trous =
      note.type === "cloze"
        ? [...new Set([...String(fields.text ?? "").matchAll(/\{\{c(\d+)::/g)].map((m) => Number(m[1])))].sort((a, b) => a - b)
        : [];
    for (const c of sesCartes) {
      const ti = Number(c.template_index);
      const ord = note.type === "cloze" ? (trous[ti] ?? ti + 1) - 1 : ti;
      position++;
      const id = nouvelId();
      idCarte.set(String(c.id), id);
      cartes.push(ligneDeCarte(c, { id, nid, did, ord, position, crt, maintenant }));
    }
  }

  const revlog: LigneAnki[] = [];
  const pris = new Set<number>();
  const reponses = e.review_logs
    .filter((r) => idCarte.has(String(r.card_id)))
    .sort((a, b) => (String(a.reviewed_at) < String(b.reviewed_at) ? -1 : String(a.reviewed_at) > String(b.reviewed_at) ? 1 : 0));
  for (const r of reponses) {
    const t = typeof r.reviewed_at === "string" ? Date.parse(r.reviewed_at) : NaN;
    const note = r.rating;
    if (Number.isNaN(t) || !estNombre(note) || note < 1 || note > 4) continue;
    let id = t;
    while (pris.has(id)) id++;
    pris.add(id);
    const avant = r.state_before;
    revlog.push([
      id,
      idCarte.get(String(r.card_id))!,
      -1,
      note,
      estNombre(r.scheduled_days) ? Math.round(r.scheduled_days) : 0,
      estNombre(r.elapsed_days) ? Math.round(r.elapsed_days) : 0,
      facteurDeDifficulte(r.difficulty),
      estNombre(r.duration_ms) ? Math.min(60_000, Math.max(0, r.duration_ms)) : 0,
      avant === "new" || avant === "learning" ? 0 : avant === "relearning" ? 2 : 1,
    ]);
  }

  return {
    crt,
    maintenant,
    paquets,
    notes,
    cartes,
    revlog,
    images,
    ecartees: [...ecartees].map(([raison, nombre]) => ({ raison, nombre })),
  };
}

function ligneDeCarte(
  c: Ligne,
  k: { id: number; nid: number; did: number; ord: number; position: number; crt: number; maintenant: number },
): LigneAnki {
  const echeance = typeof c.due === "string" ? Date.parse(c.due) : NaN;
  const T = Number.isNaN(echeance) ? k.maintenant : echeance;
  const sd = c.scheduled_days;
  const st = c.stability;
  const I = Math.max(1, Math.round(estNombre(sd) && sd !== 0 ? sd : estNombre(st) && st !== 0 ? st : 1));
  let data = "{}";
  if (estNombre(c.stability) && estNombre(c.difficulty)) {
    const memoire: Record<string, number> = { s: arrondi4(c.stability), d: arrondi4(c.difficulty) };
    const lrt = typeof c.last_review === "string" ? Date.parse(c.last_review) : NaN;
    if (!Number.isNaN(lrt)) memoire.lrt = Math.floor(lrt / 1000);
    data = JSON.stringify(memoire);
  }
  let type: number, queue: number, due: number, ivl: number, factor: number, left: number;
  switch (c.state) {
    case "review":
      [type, queue, due, ivl, factor, left] = [2, 2, Math.floor((T - k.crt * 1000) / JOUR_MS), I, facteurDeDifficulte(c.difficulty), 0];
      break;
    case "learning":
      [type, queue, due, ivl, factor, left] = [1, 1, Math.floor(T / 1000), 0, 0, 1];
      break;
    case "relearning":
      [type, queue, due, ivl, factor, left] = [3, 1, Math.floor(T / 1000), I, facteurDeDifficulte(c.difficulty), 1];
      break;
    default:
      [type, queue, due, ivl, factor, left] = [0, 0, k.position, 0, 0, 0];
      data = "{}";
  }
  if (c.suspended === true) queue = -1;
  return [
    k.id,
    k.nid,
    k.did,
    k.ord,
    enSecondes(c.updated_at, k.maintenant),
    -1,
    type,
    queue,
    due,
    ivl,
    factor,
    estNombre(c.reps) ? c.reps : 0,
    estNombre(c.lapses) ? c.lapses : 0,
    left,
    0,
    0,
    0,
    data,
  ];
}

// ---- the collection ----

const SCHEMA = [
  "CREATE TABLE col (id integer PRIMARY KEY, crt integer NOT NULL, mod integer NOT NULL, scm integer NOT NULL, ver integer NOT NULL, dty integer NOT NULL, usn integer NOT NULL, ls integer NOT NULL, conf text NOT NULL, models text NOT NULL, decks text NOT NULL, dconf text NOT NULL, tags text NOT NULL)",
  "CREATE TABLE notes (id integer PRIMARY KEY, guid text NOT NULL, mid integer NOT NULL, mod integer NOT NULL, usn integer NOT NULL, tags text NOT NULL, flds text NOT NULL, sfld integer NOT NULL, csum integer NOT NULL, flags integer NOT NULL, data text NOT NULL)",
  "CREATE TABLE cards (id integer PRIMARY KEY, nid integer NOT NULL, did integer NOT NULL, ord integer NOT NULL, mod integer NOT NULL, usn integer NOT NULL, type integer NOT NULL, queue integer NOT NULL, due integer NOT NULL, ivl integer NOT NULL, factor integer NOT NULL, reps integer NOT NULL, lapses integer NOT NULL, left integer NOT NULL, odue integer NOT NULL, odid integer NOT NULL, flags integer NOT NULL, data text NOT NULL)",
  "CREATE TABLE revlog (id integer PRIMARY KEY, cid integer NOT NULL, usn integer NOT NULL, ease integer NOT NULL, ivl integer NOT NULL, lastIvl integer NOT NULL, factor integer NOT NULL, time integer NOT NULL, type integer NOT NULL)",
  "CREATE TABLE graves (usn integer NOT NULL, oid integer NOT NULL, type integer NOT NULL)",
  "CREATE INDEX ix_notes_usn ON notes (usn)",
  "CREATE INDEX ix_cards_usn ON cards (usn)",
  "CREATE INDEX ix_revlog_usn ON revlog (usn)",
  "CREATE INDEX ix_cards_nid ON cards (nid)",
  "CREATE INDEX ix_cards_sched ON cards (did, queue, due)",
  "CREATE INDEX ix_revlog_cid ON revlog (cid)",
  "CREATE INDEX ix_notes_csum ON notes (csum)",
];

function inserer(db: Database, table: string, lignes: LigneAnki[]): void {
  if (lignes.length === 0) return;
  const st = db.prepare(`INSERT INTO ${table} VALUES (${lignes[0].map(() => "?").join(", ")})`);
  try {
    for (const l of lignes) st.run(l);
  } finally {
    st.free();
  }
}

/** The collection's bytes: a schema-11 SQLite database built in memory. */
export function ecrireCollection(c: ConversionAnki, SQL: SqlJsStatic): Uint8Array {
  const db = new SQL.Database();
  try {
    for (const s of SCHEMA) db.run(s);
    const modSecondes = Math.floor(c.maintenant / 1000);
    db.run("INSERT INTO col VALUES (1, ?, ?, ?, 11, 0, 0, 0, ?, ?, ?, ?, '{}')", [
      c.crt,
      modSecondes * 1000,
      modSecondes * 1000,
      JSON.stringify(confAnki(c.paquets[0]?.id ?? 1, c.cartes.length)),
      JSON.stringify(modelesAnki(modSecondes)),
      JSON.stringify(decksAnki(c.paquets, modSecondes)),
      JSON.stringify(dconfAnki()),
    ]);
    db.run("BEGIN");
    inserer(db, "notes", c.notes);
    inserer(db, "cards", c.cartes);
    inserer(db, "revlog", c.revlog);
    db.run("COMMIT");
    return db.export();
  } finally {
    db.close();
  }
}
