// The notebook of a course document: annotations drawn on its pages, the
// mistakes notebook and attachments, their checks and limits, the files that
// go with mistakes and attachments (under "_Carnet" in the vault), and the
// annotation types.
import * as pont from "../bridge";
import { hostGlobal, safeName } from "../bridge";
import { blobs as cacheDeLaPage, type BlobCache } from "../blobs";
import { traduire } from "../i18n";
import * as storeDeLaFenetre from "../localdb";
import { estVivant, nouvelId } from "../localdb";
import { serviceAncien } from "../serviceAncien";
import { changerCarte, commeCarte, destFolder, retirerFichier, COURSES_DIR } from "./fichiers";

// ---- records ----

export type GenreAnnotation = "surlignage" | "trace" | "postit" | "remarque";
export const GENRES_ANNOTATION: readonly GenreAnnotation[] = ["surlignage", "trace", "postit", "remarque"];
export const estGenreAnnotation = (k: unknown): k is GenreAnnotation => GENRES_ANNOTATION.includes(k as GenreAnnotation);

export interface Rect {
  x: number;
  y: number;
  l: number;
  h: number;
}
export interface Point {
  x: number;
  y: number;
}
export interface GeometrieSurlignage {
  rects: Rect[];
}
export interface GeometrieRemarque {
  rects: Rect[];
  extrait?: string;
  decalage?: number;
}
export interface GeometrieTrace {
  traits: Point[][];
  epaisseur: number;
}
export interface GeometriePostit {
  boite: Rect;
}
export type GeometrieAnnotation = GeometrieSurlignage | GeometrieRemarque | GeometrieTrace | GeometriePostit;

export interface AnnotationVue {
  id: string;
  documentId: string;
  page: number;
  kind: GenreAnnotation;
  geometrie: GeometrieAnnotation;
  couleur: string;
  texte: string | null;
  intention: string | null;
  creeLe: string;
}

export const PALETTES_ANNOTATION: Readonly<Record<GenreAnnotation, readonly string[]>> = {
  surlignage: ["#FDE68A", "#BBF7D0", "#BFDBFE", "#FBCFE8", "#FED7AA", "#DDD6FE"],
  trace: ["#185452", "#DC2626", "#1D4ED8", "#111827"],
  postit: ["#FEF3C7", "#FFE4E6", "#EDE9FE", "#D1FAE5", "#E9D5FF"],
  remarque: ["#FEF3C7", "#FFE4E6", "#EDE9FE", "#D1FAE5", "#E9D5FF"],
};
export const COULEURS_PAR_DEFAUT: Readonly<Record<GenreAnnotation, string>> = {
  surlignage: "#FDE68A",
  trace: "#185452",
  postit: "#FEF3C7",
  remarque: "#FEF3C7",
};

export const LIMITES = { corps: 2000, titre: 140, explication: 4000, extraitErreur: 2000, intention: 40, extrait: 300 } as const;
const MAX_RECTS = 200;
const MAX_TRAITS = 60;
const MAX_POINTS = 2000;

// ---- geometry checks ----

const fini = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const coord = (v: number) => Math.min(100, Math.max(0, Math.round(v * 100) / 100));

function rectVerifie(r: unknown): Rect | null {
  if (!r || typeof r !== "object") return null;
  const { x, y, l, h } = r as Record<string, unknown>;
  if (!fini(x) || !fini(y) || !fini(l) || !fini(h) || l <= 0 || h <= 0) return null;
  const c = { x: coord(x), y: coord(y), l: coord(l), h: coord(h) };
  return c.l > 0 && c.h > 0 ? c : null;
}

function rectsVerifies(v: unknown): Rect[] {
  if (!Array.isArray(v)) return [];
  return v.slice(0, MAX_RECTS).map(rectVerifie).filter((r): r is Rect => r !== null);
}

/** The geometry as stored for its kind, or null when it is refused. */
export function verifierGeometrie(kind: GenreAnnotation, g: unknown): GeometrieAnnotation | null {
  if (!g || typeof g !== "object") return null;
  const o = g as Record<string, unknown>;
  switch (kind) {
    case "surlignage": {
      const rects = rectsVerifies(o.rects);
      return rects.length ? { rects } : null;
    }
    case "remarque": {
      const rects = rectsVerifies(o.rects);
      if (!rects.length) return null;
      const out: GeometrieRemarque = { rects };
      const extrait = typeof o.extrait === "string" ? o.extrait.slice(0, LIMITES.extrait) : "";
      if (extrait !== "") out.extrait = extrait;
      if (fini(o.decalage)) {
        const d = Math.min(100, Math.max(-100, Math.round(o.decalage * 100) / 100));
        if (d !== 0) out.decalage = d;
      }
      return out;
    }
    case "trace": {
      if (!Array.isArray(o.traits)) return null;
      const traits = o.traits
        .slice(0, MAX_TRAITS)
        .map((t) =>
          Array.isArray(t)
            ? t
                .slice(0, MAX_POINTS)
                .filter((p): p is Point => !!p && fini((p as Point).x) && fini((p as Point).y))
                .map((p) => ({ x: coord(p.x), y: coord(p.y) }))
            : [],
        )
        .filter((t) => t.length >= 2);
      if (!traits.length) return null;
      const epaisseur = fini(o.epaisseur) ? Math.min(12, Math.max(1, o.epaisseur)) : 2;
      return { traits, epaisseur };
    }
    case "postit": {
      const boite = rectVerifie(o.boite);
      return boite ? { boite } : null;
    }
  }
}

// ---- types ----

export interface TypeAnnotation {
  cle: string;
  libelle: string;
  couleur: string;
}
export type FamilleType = "postit" | "remarque" | "surlignage";

export const TYPES_ANNOTATION_DEFAUT: Readonly<Record<FamilleType, readonly TypeAnnotation[]>> = {
  postit: [
    { cle: "remarque", libelle: "Remarque", couleur: "#FEF3C7" },
    { cle: "piege", libelle: "Piège", couleur: "#FFE4E6" },
    { cle: "memo", libelle: "Mémo", couleur: "#EDE9FE" },
  ],
  surlignage: [
    { cle: "important", libelle: "Important", couleur: "#FDE68A" },
    { cle: "definition", libelle: "Définition", couleur: "#BBF7D0" },
    { cle: "aretenir", libelle: "À retenir", couleur: "#BFDBFE" },
    { cle: "piege-s", libelle: "Piège", couleur: "#FBCFE8" },
  ],
  remarque: [
    { cle: "question", libelle: "Question", couleur: "#EDE9FE" },
    { cle: "remarque", libelle: "Remarque", couleur: "#FEF3C7" },
    { cle: "piege-r", libelle: "Piège", couleur: "#FFE4E6" },
    { cle: "adire", libelle: "À demander au prof", couleur: "#D1FAE5" },
  ],
};
const LIBELLE_SANS_TYPE: Readonly<Record<FamilleType, string>> = {
  postit: "Remarque",
  remarque: "Question",
  surlignage: "Surligné",
};
const CLE_TYPES: Readonly<Record<FamilleType, string>> = {
  postit: "postitTypes",
  surlignage: "surlignageTypes",
  remarque: "remarqueTypes",
};

/** Drawings share the highlighters' palette family for their types (they have none of their own). */
export function familleType(kind: GenreAnnotation): FamilleType {
  return kind === "postit" ? "postit" : kind === "remarque" ? "remarque" : "surlignage";
}
export const paletteDe = (kind: GenreAnnotation) => PALETTES_ANNOTATION[kind];
export const estNote = (kind: GenreAnnotation) => kind === "postit" || kind === "remarque";
export const estTypeParDefaut = (kind: GenreAnnotation, cle: string) =>
  TYPES_ANNOTATION_DEFAUT[familleType(kind)].some((t) => t.cle === cle);

/** The stored list of a kind's custom types, entries of the wrong shape left out. */
function typesLus(v: unknown): TypeAnnotation[] {
  if (!Array.isArray(v)) return [];
  return v.filter(
    (t): t is TypeAnnotation =>
      !!t && typeof t === "object" && typeof t.cle === "string" && t.cle !== "" && typeof t.libelle === "string" && typeof t.couleur === "string",
  );
}

/** A name as a type key and label: white-space runs as one space, trimmed, at most 40 characters. */
export const nomDeType = (nom: string) => nom.replace(/\s+/g, " ").trim().slice(0, LIMITES.intention);

// ---- colours and places ----

/** The translucent fill that, laid over white, shows the given colour. */
export function couleurDeFond(couleur: string, a = 0.5): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(couleur);
  if (!m) return couleur;
  const canal = (h: string) => Math.min(255, Math.max(0, Math.round((parseInt(h, 16) - (1 - a) * 255) / a)));
  return `rgba(${canal(m[1])}, ${canal(m[2])}, ${canal(m[3])}, ${a})`;
}

/** The vertical place of a remark: its highest rectangle plus its offset. */
export function positionRemarque(g: GeometrieRemarque): number {
  const haut = g.rects.length ? Math.min(...g.rects.map((r) => r.y)) : 0;
  return haut + (g.decalage ?? 0);
}

// ---- mistakes and attachments ----

export type StatutErreur = "a_voir" | "archive";
export const STATUTS_ERREUR = [
  { cle: "a_voir", libelle: "À voir", aide: "À reprendre au calme", fond: "#FEF3C7", encre: "#92400E" },
  { cle: "archive", libelle: "Archivé", aide: "Compris — rangé, mais toujours relisible", fond: "#DCFCE7", encre: "#15803D" },
] as const;
const estStatut = (s: unknown): s is StatutErreur => s === "a_voir" || s === "archive";

export interface ErreurVue {
  id: string;
  documentId: string | null;
  documentTitre: string | null;
  page: number | null;
  subjectId: string | null;
  chapterId: string | null;
  titre: string;
  texte: string | null;
  extrait: string | null;
  avecImage: boolean;
  imageR2Key: string | null;
  statut: StatutErreur;
  creeLe: string;
  majLe: string;
}

export type GenrePiece = "link" | "file" | "audio" | "image";
const GENRES_PIECE: readonly GenrePiece[] = ["link", "file", "audio", "image"];

export interface PieceVue {
  id: string;
  documentId: string | null;
  chapterId: string | null;
  subjectId: string | null;
  genre: GenrePiece;
  libelle: string;
  url: string | null;
  r2Key: string | null;
  mime: string | null;
  taille: number | null;
  creeLe: string;
}

export const cleErreur = (id: string) => `err:${id}`;
export const clePiece = (id: string) => `att:${id}`;
export const CLE_CARNET_FILES = "carnetFiles";

const texteOuNull = (v: unknown): string | null => (typeof v === "string" ? v : null);
const idOuNull = (v: unknown): string | null => (v === null || v === undefined || v === "" ? null : String(v));
/** Trimmed, empty → null, then cut. */
const couper = (v: unknown, max: number): string | null => {
  if (typeof v !== "string") return null;
  const t = v.trim();
  return t === "" ? null : t.slice(0, max);
};

/** The default title of a mistake from its document's title and page. */
export function titreParDefautErreur(titreDocument: string | null | undefined, page: number | null | undefined): string {
  const t = (titreDocument ?? "").trim();
  const p = typeof page === "number" && Number.isFinite(page) ? page : null;
  if (t && p !== null) return `${t} — p. ${p}`;
  if (t) return t;
  if (p !== null) return `Page ${p}`;
  return "Erreur sans titre";
}

// ---- the module over its services ----

type Store = Pick<typeof storeDeLaFenetre, "localDB" | "writeRow" | "removeRow" | "ecouterMetaDistante">;
type Vault = Pick<typeof pont, "vaultExists" | "vaultPath" | "vaultWrite" | "vaultRead" | "openPath" | "openUrl">;

export interface CarnetOptions {
  store?: Store;
  vault?: Vault;
  cache?: BlobCache;
  service?: { noteMediaUrl: (key: string) => Promise<{ url: string }> };
  /** Removes one file of the course folder, never a folder. */
  retirerFichier?: (rel: string) => Promise<unknown>;
  /** Changes one meta map key by key over its stored value. */
  changerCarte?: (cle: string, change: (c: Record<string, unknown>) => boolean) => Promise<Record<string, unknown>>;
  dossierDe?: (subjectId: string | null, chapterId: string | null) => string;
  adresseFichier?: (chemin: string) => string;
  planifierPaquet?: (documentId: string | null) => void;
  journal?: (ligne: string, detail?: unknown) => void;
  maintenant?: () => Date;
}

function adresseDuHote(chemin: string): string {
  const h = hostGlobal();
  if (!h) throw new Error(`pont hôte absent : ${chemin}`);
  return h.convertFileSrc(chemin);
}

export function createCarnet(o: CarnetOptions = {}) {
  const store = () => o.store ?? storeDeLaFenetre;
  const vault: Vault = o.vault ?? pont;
  const cache = o.cache ?? cacheDeLaPage;
  const service = o.service ?? serviceAncien;
  const retirer = o.retirerFichier ?? retirerFichier;
  const changer = o.changerCarte ?? changerCarte;
  const dossierDe = o.dossierDe ?? destFolder;
  const adresseFichier = o.adresseFichier ?? adresseDuHote;
  // The window's notebook is given the window's package writer (carnetDeLaFenetre).
  const paquet = o.planifierPaquet ?? (() => {});
  const journal = o.journal ?? ((l: string, d?: unknown) => console.warn(l, d ?? ""));
  const iso = () => (o.maintenant ? o.maintenant() : new Date()).toISOString();

  const db = () => store().localDB;
  const vivants = (table: string) => db().getAllSync(table).filter(estVivant);
  const vivant = (table: string, id: unknown) => {
    if (id === null || id === undefined || id === "") return undefined;
    const r = db().getSync(table, String(id));
    return r && estVivant(r) ? r : undefined;
  };

  // ---- annotations ----

  function vueAnnotation(r: Record<string, unknown>): AnnotationVue | null {
    if (!estGenreAnnotation(r.kind)) return null;
    let brute = r.geometry;
    if (typeof brute === "string") {
      try {
        brute = JSON.parse(brute);
      } catch {
        return null;
      }
    }
    const geometrie = verifierGeometrie(r.kind, brute);
    if (!geometrie) return null;
    return {
      id: String(r.id),
      documentId: String(r.document_id ?? ""),
      page: fini(r.page) ? r.page : 1,
      kind: r.kind,
      geometrie,
      couleur: typeof r.color === "string" ? r.color : COULEURS_PAR_DEFAUT[r.kind],
      texte: texteOuNull(r.body),
      intention: texteOuNull(r.intent),
      creeLe: String(r.created_at ?? ""),
    };
  }

  function listerAnnotations(documentId: string): AnnotationVue[] {
    return vivants("doc_annotations")
      .filter((r) => String(r.document_id) === String(documentId))
      .map(vueAnnotation)
      .filter((a): a is AnnotationVue => a !== null);
  }

  const pageVerifiee = (p: unknown) => Math.max(1, fini(p) ? Math.round(p) : 1);

  async function ajouterAnnotation(
    documentId: string,
    a: { page: number; kind: GenreAnnotation; geometrie: unknown; couleur: string; texte?: string | null; intention?: string | null },
  ): Promise<string | null> {
    const geometrie = estGenreAnnotation(a.kind) ? verifierGeometrie(a.kind, a.geometrie) : null;
    if (!geometrie || !paletteDe(a.kind).includes(a.couleur)) {
      journal("[atelier] annotation refusée (géométrie ou couleur hors bornes)");
      return null;
    }
    const id = nouvelId();
    await store().writeRow("doc_annotations", id, {
      document_id: documentId,
      page: pageVerifiee(a.page),
      kind: a.kind,
      geometry: geometrie,
      color: a.couleur,
      body: typeof a.texte === "string" ? a.texte.slice(0, LIMITES.corps) : null,
      intent: a.intention ?? null,
      created_at: iso(),
    });
    return id;
  }

  async function modifierAnnotation(
    id: string,
    c: { texte?: string | null; boite?: unknown; remarque?: Partial<GeometrieRemarque>; page?: number; intention?: string | null; couleur?: string },
  ): Promise<void> {
    const row = vivant("doc_annotations", id);
    const vue = row ? vueAnnotation(row) : null;
    if (!row || !estGenreAnnotation(row.kind)) return;
    const kind = row.kind;
    const change: Record<string, unknown> = {};
    if (c.texte !== undefined) change.body = typeof c.texte === "string" && c.texte !== "" ? c.texte.slice(0, LIMITES.corps) : null;
    if (c.boite !== undefined && kind === "postit") {
      const g = verifierGeometrie("postit", { boite: c.boite });
      if (g) change.geometry = g;
    }
    if (c.remarque !== undefined && kind === "remarque" && vue) {
      const g = verifierGeometrie("remarque", { ...vue.geometrie, ...c.remarque });
      if (g) change.geometry = g;
    }
    if (c.page !== undefined) change.page = pageVerifiee(c.page);
    if (c.intention !== undefined) change.intent = couper(c.intention, LIMITES.intention);
    if (c.couleur !== undefined && paletteDe(kind).includes(c.couleur)) change.color = c.couleur;
    if (Object.keys(change).length) await store().writeRow("doc_annotations", id, change);
  }

  async function restaurerAnnotation(a: AnnotationVue): Promise<void> {
    await store().writeRow("doc_annotations", a.id, {
      document_id: a.documentId,
      page: a.page,
      kind: a.kind,
      geometry: a.geometrie,
      color: a.couleur,
      body: a.texte,
      intent: a.intention,
      created_at: a.creeLe,
    });
  }

  const supprimerAnnotation = (id: string) => store().removeRow("doc_annotations", id);

  async function retiqueterAnnotations(kind: GenreAnnotation, ancienne: string, nouvelle: string): Promise<void> {
    for (const r of vivants("doc_annotations")) {
      if (r.kind === kind && r.intent === ancienne) await store().writeRow("doc_annotations", String(r.id), { intent: nouvelle });
    }
  }

  // ---- carnet files ----

  /** The recorded vault path of a key, read from the stored map. */
  async function cheminDe(cle: string): Promise<string | undefined> {
    const v = commeCarte(await db().getMeta(CLE_CARNET_FILES))[cle];
    return typeof v === "string" && v !== "" ? v : undefined;
  }

  const dossierCarnet = (subjectId: string | null, chapterId: string | null) => `${COURSES_DIR}/${dossierDe(subjectId, chapterId)}/_Carnet`;

  async function nomLibre(dossier: string, nom: string, ext: string): Promise<string> {
    const base = safeName(nom);
    const fin = ext ? `.${ext}` : "";
    for (let n = 1; n <= 199; n++) {
      const rel = `${dossier}/${n === 1 ? base : `${base}-${n}`}${fin}`;
      if (!(await vault.vaultExists(rel))) return rel;
    }
    return `${dossier}/${base}-${Date.now()}${fin}`;
  }

  /** Bytes into the cache first, then a vault file whose path is recorded; a failed write leaves the cache only. */
  async function poserFichierCarnet(
    cle: string,
    octets: Blob,
    lieu: { subjectId: string | null; chapterId: string | null },
    nom: string,
    ext: string,
  ): Promise<void> {
    await cache.cacheBlob(cle, octets);
    try {
      const rel = await nomLibre(dossierCarnet(lieu.subjectId, lieu.chapterId), nom, ext);
      await vault.vaultWrite(rel, new Uint8Array(await octets.arrayBuffer()));
      await changer(CLE_CARNET_FILES, (c) => {
        c[cle] = rel;
        return true;
      });
    } catch (e) {
      journal("[carnet] écriture disque impossible, le cache local prend le relais", e);
    }
  }

  async function retirerFichierCarnet(cle: string): Promise<void> {
    const rel = await cheminDe(cle);
    if (rel === undefined) return;
    await retirer(rel).catch(() => undefined);
    await changer(CLE_CARNET_FILES, (c) => Object.hasOwn(c, cle) && delete c[cle]);
  }

  async function urlFichierCarnet(cle: string, cleAncienne?: string | null): Promise<string> {
    const rel = await cheminDe(cle);
    if (rel !== undefined && (await vault.vaultExists(rel).catch(() => false))) return adresseFichier(await vault.vaultPath(rel));
    return cache.cachedUrl(cle, async () => {
      if (!cleAncienne) throw new Error(`octets absents de cette machine : ${cle}`);
      return (await service.noteMediaUrl(cleAncienne)).url;
    });
  }

  async function ouvrirFichierCarnet(cle: string, cleAncienne?: string | null): Promise<void> {
    const rel = await cheminDe(cle);
    if (rel !== undefined && (await vault.vaultExists(rel).catch(() => false))) {
      await vault.openPath(await vault.vaultPath(rel));
      return;
    }
    await vault.openUrl(await urlFichierCarnet(cle, cleAncienne));
  }

  async function lireFichierCarnet(cle: string, mime: string): Promise<Blob | undefined> {
    const rel = await cheminDe(cle);
    if (rel !== undefined) {
      try {
        return new Blob([Uint8Array.from(await vault.vaultRead(rel))], { type: mime });
      } catch {
        // gone from the vault: the cached copy may remain
      }
    }
    return cache.readBlob(cle);
  }

  // ---- mistakes ----

  /** Completes the places of a notebook entry from its document, then its chapter. */
  function situerCarnet(e: { documentId?: string | null; subjectId?: string | null; chapterId?: string | null }) {
    let subjectId = idOuNull(e.subjectId);
    let chapterId = idOuNull(e.chapterId);
    const documentId = idOuNull(e.documentId);
    const doc = vivant("documents", documentId);
    if (doc) {
      chapterId ??= idOuNull(doc.chapter_id);
      subjectId ??= idOuNull(doc.subject_id);
    }
    if (chapterId !== null && subjectId === null) subjectId = idOuNull(vivant("chapters", chapterId)?.subject_id);
    return { documentId, subjectId, chapterId };
  }

  function vueErreur(r: Record<string, unknown>): ErreurVue {
    const doc = vivant("documents", r.document_id);
    return {
      id: String(r.id),
      documentId: idOuNull(r.document_id),
      documentTitre: doc ? texteOuNull(doc.title) : null,
      page: fini(r.page) ? r.page : null,
      subjectId: idOuNull(r.subject_id),
      chapterId: idOuNull(r.chapter_id),
      titre: typeof r.title === "string" ? r.title : "",
      texte: texteOuNull(r.body),
      extrait: texteOuNull(r.excerpt),
      avecImage: r.has_image === true || r.has_image === 1,
      imageR2Key: texteOuNull(r.image_r2_key),
      statut: estStatut(r.status) ? r.status : "a_voir",
      creeLe: String(r.created_at ?? ""),
      majLe: String(r.updated_at ?? ""),
    };
  }

  type Filtre = { documentId: string } | { chapterId: string } | { subjectId: string } | { tout: true };

  function retenu(r: Record<string, unknown>, f: Filtre): boolean {
    if ("tout" in f) return true;
    if ("documentId" in f) return String(r.document_id) === f.documentId;
    if ("chapterId" in f) return String(r.chapter_id) === f.chapterId;
    return String(r.subject_id) === f.subjectId;
  }

  function listerErreurs(f: Filtre): ErreurVue[] {
    const ordre = (s: StatutErreur) => STATUTS_ERREUR.findIndex((x) => x.cle === s);
    return vivants("mistakes")
      .filter((r) => retenu(r, f))
      .map(vueErreur)
      .sort((a, b) => ordre(a.statut) - ordre(b.statut) || (a.creeLe < b.creeLe ? 1 : a.creeLe > b.creeLe ? -1 : 0));
  }

  async function ajouterErreur(e: {
    documentId?: string | null;
    subjectId?: string | null;
    chapterId?: string | null;
    page?: number | null;
    titre?: string | null;
    texte?: string | null;
    extrait?: string | null;
    statut?: string | null;
    capture?: Blob | null;
  }): Promise<string> {
    const id = nouvelId();
    const lieu = situerCarnet(e);
    const page = fini(e.page) ? e.page : null;
    let avecImage = false;
    if (e.capture) {
      try {
        await poserFichierCarnet(cleErreur(id), e.capture, lieu, `p${page ?? 1}-${id.slice(0, 8)}`, "png");
        avecImage = true;
      } catch (err) {
        journal("[carnet] capture non enregistrée", err);
      }
    }
    const titre =
      couper(e.titre, LIMITES.titre) ?? titreParDefautErreur(texteOuNull(vivant("documents", lieu.documentId)?.title), page);
    await store().writeRow("mistakes", id, {
      document_id: lieu.documentId,
      subject_id: lieu.subjectId,
      chapter_id: lieu.chapterId,
      page,
      title: titre.slice(0, LIMITES.titre),
      body: couper(e.texte, LIMITES.explication),
      excerpt: couper(e.extrait, LIMITES.extraitErreur),
      status: estStatut(e.statut) ? e.statut : "a_voir",
      has_image: avecImage,
      image_r2_key: null,
      created_at: iso(),
    });
    if (lieu.documentId) paquet(lieu.documentId);
    return id;
  }

  async function modifierErreur(id: string, c: { titre?: string | null; texte?: string | null; statut?: string | null }): Promise<void> {
    const row = vivant("mistakes", id);
    if (!row) return;
    const change: Record<string, unknown> = {};
    if (c.titre !== undefined) change.title = (c.titre ?? "").trim().slice(0, LIMITES.titre);
    if (c.texte !== undefined) change.body = couper(c.texte, LIMITES.explication);
    if (c.statut !== undefined && estStatut(c.statut)) change.status = c.statut;
    if (!Object.keys(change).length) return;
    await store().writeRow("mistakes", id, change);
    paquet(idOuNull(row.document_id));
  }

  async function supprimerErreur(id: string): Promise<void> {
    const doc = idOuNull(vivant("mistakes", id)?.document_id);
    await store().removeRow("mistakes", id);
    await retirerFichierCarnet(cleErreur(id));
    paquet(doc);
  }

  // ---- attachments ----

  function vuePiece(r: Record<string, unknown>): PieceVue {
    return {
      id: String(r.id),
      documentId: idOuNull(r.document_id),
      chapterId: idOuNull(r.chapter_id),
      subjectId: idOuNull(r.subject_id),
      genre: GENRES_PIECE.includes(r.kind as GenrePiece) ? (r.kind as GenrePiece) : "file",
      libelle: typeof r.label === "string" ? r.label : "Sans nom",
      url: texteOuNull(r.url),
      r2Key: texteOuNull(r.r2_key),
      mime: texteOuNull(r.mime),
      taille: fini(r.size_bytes) ? r.size_bytes : null,
      creeLe: String(r.created_at ?? ""),
    };
  }

  function listerPieces(f: { documentId: string } | { chapterId: string }): PieceVue[] {
    return vivants("doc_attachments")
      .filter((r) => retenu(r, f))
      .map(vuePiece)
      .sort((a, b) => (a.creeLe < b.creeLe ? 1 : a.creeLe > b.creeLe ? -1 : 0));
  }

  async function ajouterPiece(p: {
    documentId?: string | null;
    subjectId?: string | null;
    chapterId?: string | null;
    genre: GenrePiece;
    libelle: string;
    url?: string | null;
    fichier?: Blob | null;
    ext?: string | null;
  }): Promise<string> {
    const id = nouvelId();
    const lieu = situerCarnet(p);
    const libelle = couper(p.libelle, LIMITES.titre) ?? "Sans nom";
    if (p.fichier) {
      const nom = couper(p.libelle, LIMITES.titre) ?? `piece-${id.slice(0, 8)}`;
      await poserFichierCarnet(clePiece(id), p.fichier, lieu, nom, (p.ext ?? "").trim() || "bin");
    }
    await store().writeRow("doc_attachments", id, {
      document_id: lieu.documentId,
      subject_id: lieu.subjectId,
      chapter_id: lieu.chapterId,
      kind: GENRES_PIECE.includes(p.genre) ? p.genre : "file",
      label: libelle,
      url: p.url ?? null,
      r2_key: null,
      mime: p.fichier ? p.fichier.type || null : null,
      size_bytes: p.fichier ? p.fichier.size : null,
      created_at: iso(),
    });
    if (lieu.documentId) paquet(lieu.documentId);
    return id;
  }

  async function supprimerPiece(id: string): Promise<void> {
    const doc = idOuNull(vivant("doc_attachments", id)?.document_id);
    await store().removeRow("doc_attachments", id);
    await retirerFichierCarnet(clePiece(id));
    paquet(doc);
  }

  // ---- annotation types ----

  const charges: Record<FamilleType, TypeAnnotation[]> = { postit: [], surlignage: [], remarque: [] };
  let chargement: Promise<void> | null = null;

  function chargerTypes(): Promise<void> {
    chargement ??= (async () => {
      for (const f of Object.keys(CLE_TYPES) as FamilleType[]) {
        charges[f] = typesLus(await db().getMeta(CLE_TYPES[f]));
        store().ecouterMetaDistante(CLE_TYPES[f], (v) => {
          charges[f] = typesLus(v);
        });
      }
    })();
    chargement.catch(() => (chargement = null));
    return chargement;
  }

  // One change of a type list at a time, each over the stored list: a list
  // changed meanwhile by another window keeps that window's entries.
  let fileTypes: Promise<unknown> = Promise.resolve();
  function changerTypes(f: FamilleType, change: (l: TypeAnnotation[]) => TypeAnnotation[]): Promise<void> {
    const p = fileTypes.then(async () => {
      await chargerTypes();
      const liste = change(typesLus(await db().getMeta(CLE_TYPES[f])));
      await db().setMeta(CLE_TYPES[f], liste);
      charges[f] = liste;
    });
    fileTypes = p.catch(() => undefined);
    return p;
  }

  function listerTypes(kind: GenreAnnotation): TypeAnnotation[] {
    const f = familleType(kind);
    const out = TYPES_ANNOTATION_DEFAUT[f].map((t) => ({ ...t }));
    for (const t of charges[f]) {
      const i = out.findIndex((x) => x.cle === t.cle);
      if (i >= 0) out[i] = { ...t };
      else out.push({ ...t });
    }
    for (const r of vivants("doc_annotations")) {
      if (r.kind !== kind || typeof r.intent !== "string" || r.intent === "") continue;
      if (!out.some((t) => t.cle === r.intent)) {
        out.push({ cle: r.intent, libelle: r.intent, couleur: typeof r.color === "string" ? r.color : COULEURS_PAR_DEFAUT[kind] });
      }
    }
    return out;
  }

  const trouverType = (kind: GenreAnnotation, cle: string) => listerTypes(kind).find((t) => t.cle === cle);

  function libelleType(kind: GenreAnnotation, cle: string | null | undefined): string {
    const f = familleType(kind);
    if (!cle) return traduire(LIBELLE_SANS_TYPE[f]);
    const defaut = TYPES_ANNOTATION_DEFAUT[f].find((t) => t.cle === cle);
    return defaut ? traduire(defaut.libelle) : cle;
  }

  async function ajouterType(kind: GenreAnnotation, nom: string, couleur: string): Promise<string | null> {
    const cle = nomDeType(nom);
    if (cle === "") return null;
    const c = paletteDe(kind).includes(couleur) ? couleur : paletteDe(kind)[0];
    await changerTypes(familleType(kind), (l) => [...l.filter((t) => t.cle !== cle), { cle, libelle: cle, couleur: c }]);
    return cle;
  }

  async function recolorerType(kind: GenreAnnotation, cle: string, couleur: string): Promise<void> {
    if (!paletteDe(kind).includes(couleur)) return;
    await chargerTypes();
    const t = trouverType(kind, cle);
    if (!t) return;
    await changerTypes(familleType(kind), (l) => [...l.filter((x) => x.cle !== cle), { ...t, couleur }]);
  }

  async function renommerType(kind: GenreAnnotation, cle: string, nom: string): Promise<string | null> {
    const nouvelle = nomDeType(nom);
    if (nouvelle === "" || nouvelle === cle) return null;
    await chargerTypes();
    const ancien = trouverType(kind, cle);
    const couleur = ancien?.couleur ?? paletteDe(kind)[0];
    await changerTypes(familleType(kind), (l) => [
      ...l.filter((t) => t.cle !== cle && t.cle !== nouvelle),
      { cle: nouvelle, libelle: nouvelle, couleur },
    ]);
    await retiqueterAnnotations(kind, cle, nouvelle);
    return nouvelle;
  }

  const retirerType = (kind: GenreAnnotation, cle: string) => changerTypes(familleType(kind), (l) => l.filter((t) => t.cle !== cle));

  const compterAnnotationsDuType = (kind: GenreAnnotation, cle: string) =>
    vivants("doc_annotations").filter((r) => r.kind === kind && r.intent === cle).length;

  return {
    listerAnnotations,
    ajouterAnnotation,
    modifierAnnotation,
    restaurerAnnotation,
    supprimerAnnotation,
    retiqueterAnnotations,
    situerCarnet,
    listerErreurs,
    ajouterErreur,
    modifierErreur,
    supprimerErreur,
    listerPieces,
    ajouterPiece,
    supprimerPiece,
    dossierCarnet,
    poserFichierCarnet,
    retirerFichierCarnet,
    urlFichierCarnet,
    ouvrirFichierCarnet,
    lireFichierCarnet,
    chargerTypes,
    listerTypes,
    trouverType,
    libelleType,
    ajouterType,
    recolorerType,
    renommerType,
    retirerType,
    compterAnnotationsDuType,
  };
}

export type Carnet = ReturnType<typeof createCarnet>;
