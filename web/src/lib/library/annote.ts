// The annotated PDF written beside a course document: a copy of the PDF with
// its highlights, strokes, post-its and margin remarks drawn on the pages,
// followed by pages that list the notes and the mistakes; written on demand
// from the workshop and kept up to date by a background job of the main
// window.
import { PDFDocument, StandardFonts, rgb, type PDFFont, type PDFPage, type RGB } from "pdf-lib";
import { revealPath, safeName, vaultPath, vaultRead, vaultWrite } from "../bridge";
import { traduire } from "../i18n";
import { CHANGE_EVENT, localDB } from "../localdb";
import { adoptionPermise } from "../sync/icloud";
import { carnet as carnetDeLaFenetre } from "./carnetDeLaFenetre";
import {
  positionRemarque,
  STATUTS_ERREUR,
  type AnnotationVue,
  type Carnet,
  type ErreurVue,
  type GeometriePostit,
  type GeometrieRemarque,
  type GeometrieSurlignage,
  type GeometrieTrace,
  type Rect,
} from "./carnet";
import { compagnonsDe, estFichierDeTravail, PREFIXE_ANNOTE } from "./chemins";
import { carteDocFiles, changerCarte, commeCarte, documentUrl, retirerFichier } from "./fichiers";

export const PLAFOND_PROJECTION = 134_217_728;
export const CLE_PROJECTION = "annote.projection";
export const DELAI_PROJECTION_ANNOTEE_MS = 8000;

/** The annotated PDF's name for a title. */
export const nomPdfAnnote = (title: string) => `${PREFIXE_ANNOTE}${safeName(title)}.pdf`;

// ---- text the standard fonts can write ----

// Characters past U+00FF that WinAnsi still writes: French needs œ and Œ
// ("cœur", "œdème"), and € or • come in pasted notes.
const WINANSI_AU_DELA = new Set("€ƒ†‡ˆ‰Š‹ŒŽ•˜™š›œžŸ");

/**
 * A text the standard Helvetica can write: typographic quotes and dashes
 * made plain, and every character it has no code for (controls,
 * U+007F..U+009F, and what lies past U+00FF outside WinAnsi) made "·".
 */
export function texteEncodable(t: string): string {
  let s = "";
  for (const c of t) {
    const u = c.codePointAt(0)!;
    if (u === 0xa0) s += " ";
    else if (u === 0x2018 || u === 0x2019 || u === 0x201a || u === 0x201b) s += "'";
    else if (u === 0x201c || u === 0x201d || u === 0x201e || u === 0x201f) s += '"';
    else if (u === 0x2013 || u === 0x2014) s += "-";
    else if (u === 0x2026) s += "...";
    else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || (u > 0xff && !WINANSI_AU_DELA.has(c))) s += "·";
    else s += c;
  }
  return s;
}

/** Lines of at most `largeur` points at `taille`, broken between words (a word too long is cut). */
export function couperEnLignes(texte: string, police: PDFFont, taille: number, largeur: number): string[] {
  const mesure = (x: string) => police.widthOfTextAtSize(x, taille);
  const lignes: string[] = [];
  let ligne = "";
  for (const mot of texte.split(/ +/)) {
    if (mot === "") continue;
    const essai = ligne ? `${ligne} ${mot}` : mot;
    if (mesure(essai) <= largeur) {
      ligne = essai;
      continue;
    }
    if (ligne) lignes.push(ligne);
    ligne = "";
    let reste = mot;
    while (mesure(reste) > largeur && reste.length > 1) {
      let n = reste.length - 1;
      while (n > 1 && mesure(reste.slice(0, n)) > largeur) n--;
      lignes.push(reste.slice(0, n));
      reste = reste.slice(n);
    }
    ligne = reste;
  }
  if (ligne) lignes.push(ligne);
  return lignes;
}

function couleur(c: string): RGB {
  const m = /^#?([0-9a-f]{6})$/i.exec(c.trim());
  if (!m) return rgb(0.6, 0.6, 0.6);
  const n = parseInt(m[1], 16);
  return rgb(((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255);
}

// ---- drawing ----

interface Polices {
  normale: PDFFont;
  grasse: PDFFont;
}

const BORD_CARTE = rgb(0.125, 0.129, 0.141);
const ENCRE_ETIQUETTE = rgb(0.33, 0.37, 0.42);
const ENCRE_CORPS = rgb(0.122, 0.161, 0.216);

function rectangleArrondi(l: number, h: number, r: number): string {
  const q = Math.min(r, l / 2, h / 2);
  return `M ${q} 0 L ${l - q} 0 Q ${l} 0 ${l} ${q} L ${l} ${h - q} Q ${l} ${h} ${l - q} ${h} L ${q} ${h} Q 0 ${h} 0 ${h - q} L 0 ${q} Q 0 0 ${q} 0 Z`;
}

/** A note card: its fill and border, its type label band when high enough, and its text fitted inside. */
export function dessinerCarte(page: PDFPage, p: Polices, x: number, haut: number, l: number, h: number, fond: string, etiquette: string, corps: string): void {
  page.drawSvgPath(rectangleArrondi(l, h, 5.5), {
    x,
    y: haut,
    color: couleur(fond),
    borderColor: BORD_CARTE,
    borderWidth: 0.6,
    borderOpacity: 0.22,
  });
  let debut = haut - 4;
  if (h >= 30) {
    const texte = texteEncodable(etiquette.toUpperCase());
    const largeur = Math.min(l - 14, p.grasse.widthOfTextAtSize(texte, 6) + 9);
    const basBande = haut - 4 - 10.5;
    page.drawSvgPath(rectangleArrondi(largeur, 10.5, 3), { x: x + 7, y: haut - 4, color: rgb(1, 1, 1), opacity: 0.62 });
    page.drawText(texte, { x: x + 7 + 4.5, y: basBande + 3.4, size: 6, font: p.grasse, color: ENCRE_ETIQUETTE });
    debut = basBande - 3.5;
  }
  const largeur = l - 14;
  const hauteur = debut - (haut - h + 4);
  const texte = texteEncodable(corps.replace(/[\r\n]+/g, " ").trim());
  if (!texte || largeur <= 4 || hauteur <= 5) return;
  let taille = 9.5;
  let lignes = couperEnLignes(texte, p.normale, taille, largeur);
  while (taille > 6 && lignes.length * 1.42 * taille > hauteur) {
    taille -= 0.5;
    lignes = couperEnLignes(texte, p.normale, taille, largeur);
  }
  if (lignes.length * 1.42 * taille > hauteur) {
    const n = Math.max(1, Math.floor(hauteur / (1.42 * taille)));
    if (n < lignes.length) {
      lignes = lignes.slice(0, n);
      lignes[n - 1] = `${lignes[n - 1].replace(/[ .]+$/, "")}...`;
    }
  }
  lignes.forEach((ligne, i) => {
    page.drawText(ligne, { x: x + 7, y: debut - taille - i * 1.42 * taille, size: taille, font: p.normale, color: ENCRE_CORPS });
  });
}

/** A rectangle of the page in percent, in PDF points from the bottom left. */
function enPoints(r: Rect, L: number, H: number) {
  return { x: (r.x / 100) * L, y: H - ((r.y + r.h) / 100) * H, l: (r.l / 100) * L, h: (r.h / 100) * H };
}

function dessinerMarge(page: PDFPage, p: Polices, remarques: readonly AnnotationVue[], libelle: (a: AnnotationVue) => string): void {
  const { width: L, height: H } = page.getSize();
  const lc = Math.min(168, 0.34 * L);
  const x = L - 14 - lc;
  const cartes = remarques.map((a) => {
    const g = a.geometrie as GeometrieRemarque;
    const corps = texteEncodable((a.texte ?? "").replace(/[\r\n]+/g, " ").trim());
    const lignes = corps ? couperEnLignes(corps, p.normale, 8.5, lc - 14).length : 0;
    const h = Math.max(34, Math.min(0.42 * H, 4 + 10.5 + 3.5 + lignes * 8.5 * 1.42 + 5));
    const pos = Math.min(100, Math.max(0, positionRemarque(g)));
    return { a, g, h, voulu: H * (1 - pos / 100) };
  });
  cartes.sort((u, v) => v.voulu - u.voulu);
  let libre = H - 14;
  for (const c of cartes) {
    const haut = Math.max(Math.min(c.voulu, libre), 14 + c.h);
    dessinerCarte(page, p, x, haut, lc, c.h, c.a.couleur, libelle(c.a), c.a.texte ?? "");
    libre = haut - c.h - 7;
    const premier = [...c.g.rects].sort((u, v) => u.y - v.y)[0];
    if (premier) {
      const r = enPoints(premier, L, H);
      const droite = r.x + r.l;
      if (droite < x - 3) {
        page.drawLine({
          start: { x: droite + 1, y: r.y + r.h / 2 },
          end: { x: x - 1, y: haut - 9 },
          thickness: 0.6,
          color: rgb(0.55, 0.57, 0.61),
          opacity: 0.7,
        });
      }
    }
  }
}

function dessinerAnnotation(page: PDFPage, p: Polices, a: AnnotationVue, libelle: (a: AnnotationVue) => string): void {
  const { width: L, height: H } = page.getSize();
  const c = couleur(a.couleur);
  if (a.kind === "surlignage" || a.kind === "remarque") {
    for (const r of (a.geometrie as GeometrieSurlignage).rects) {
      const q = enPoints(r, L, H);
      page.drawRectangle({ x: q.x, y: q.y, width: q.l, height: q.h, color: c, opacity: a.kind === "surlignage" ? 0.35 : 0.2 });
      if (a.kind === "remarque") page.drawLine({ start: { x: q.x, y: q.y }, end: { x: q.x + q.l, y: q.y }, thickness: 1, color: c, opacity: 0.85 });
    }
  } else if (a.kind === "trace") {
    const g = a.geometrie as GeometrieTrace;
    const epaisseur = Math.max(0.5, g.epaisseur / 2);
    for (const t of g.traits) {
      for (let i = 1; i < t.length; i++) {
        page.drawLine({
          start: { x: (t[i - 1].x / 100) * L, y: H - (t[i - 1].y / 100) * H },
          end: { x: (t[i].x / 100) * L, y: H - (t[i].y / 100) * H },
          thickness: epaisseur,
          color: c,
          opacity: 0.9,
        });
      }
    }
  } else if (a.kind === "postit") {
    const q = enPoints((a.geometrie as GeometriePostit).boite, L, H);
    dessinerCarte(page, p, q.x, q.y + q.h, q.l, q.h, a.couleur, libelle(a), a.texte ?? "");
  }
}

/** Writes the lines of the summary, starting pages as they fill. */
class Resume {
  private page: PDFPage | null = null;
  private curseur = 0;
  constructor(
    private doc: PDFDocument,
    private taillePage: [number, number],
  ) {}
  private nouvelle() {
    this.page = this.doc.addPage(this.taillePage);
    this.curseur = this.taillePage[1] - 48;
  }
  texte(t: string, police: PDFFont, taille: number, o: { retrait?: number; gris?: number } = {}) {
    if (!this.page) this.nouvelle();
    const retrait = o.retrait ?? 0;
    const largeur = this.taillePage[0] - 96 - retrait;
    for (const ligne of couperEnLignes(texteEncodable(t), police, taille, largeur)) {
      if (this.curseur - (taille + 4) < 48) this.nouvelle();
      this.page!.drawText(ligne, {
        x: 48 + retrait,
        y: this.curseur - taille,
        size: taille,
        font: police,
        color: o.gris === undefined ? rgb(0, 0, 0) : rgb(o.gris, o.gris, o.gris),
      });
      this.curseur -= taille + 3;
    }
  }
  espace(n: number) {
    if (!this.page) this.nouvelle();
    this.curseur -= n;
  }
}

export interface ContenuAnnote {
  titre: string;
  annotations: readonly AnnotationVue[];
  erreurs: readonly ErreurVue[];
  /** The label of an annotation's type. */
  libelle: (a: AnnotationVue) => string;
}

/** Draws the annotations and the summary into a copy of the PDF and answers its bytes. */
export async function dessinerPdfAnnote(octets: Uint8Array | ArrayBuffer, c: ContenuAnnote): Promise<Uint8Array> {
  const doc = await PDFDocument.load(octets, { ignoreEncryption: true });
  const p: Polices = { normale: await doc.embedFont(StandardFonts.Helvetica), grasse: await doc.embedFont(StandardFonts.HelveticaBold) };
  const pages = doc.getPages();
  const remarquesParPage = new Map<number, AnnotationVue[]>();
  for (const a of c.annotations) {
    const page = pages[a.page - 1];
    if (!page) continue;
    dessinerAnnotation(page, p, a, c.libelle);
    if (a.kind === "remarque") (remarquesParPage.get(a.page) ?? remarquesParPage.set(a.page, []).get(a.page)!).push(a);
  }
  for (const [n, rs] of remarquesParPage) dessinerMarge(pages[n - 1], p, rs, c.libelle);

  const reperes = c.annotations.filter((a) => a.kind === "postit" || a.kind === "remarque" || (a.kind === "surlignage" && (a.texte ?? "").trim()));
  if (reperes.length > 0 || c.erreurs.length > 0) {
    const premiere = pages[0]?.getSize();
    const r = new Resume(doc, premiere ? [premiere.width, premiere.height] : [595, 842]);
    r.texte(c.titre, p.grasse, 15);
    r.espace(4);
    r.texte(traduire("Mes reperes et mes erreurs - exporte depuis Verolune"), p.normale, 9, { gris: 0.45 });
    r.espace(12);
    if (reperes.length > 0) {
      r.texte(traduire("Reperes"), p.grasse, 11.5);
      r.espace(3);
      for (const a of reperes) {
        r.texte(`${traduire("p. {page}", { page: a.page })} - ${c.libelle(a)}`, p.grasse, 8.5, { gris: 0.4 });
        const extrait = a.kind === "remarque" ? (a.geometrie as GeometrieRemarque).extrait : undefined;
        if (extrait) r.texte(`" ${extrait} "`, p.normale, 9.5, { retrait: 12, gris: 0.35 });
        r.texte(a.texte?.trim() ? a.texte : traduire("(sans texte)"), p.normale, 10, { retrait: 12 });
        r.espace(6);
      }
      r.espace(6);
    }
    if (c.erreurs.length > 0) {
      r.texte(traduire("Carnet d'erreurs"), p.grasse, 11.5);
      r.espace(3);
      for (const e of c.erreurs) {
        const statut = traduire(STATUTS_ERREUR.find((s) => s.cle === e.statut)?.libelle ?? "À voir");
        r.texte(`${e.page ? `${traduire("p. {page}", { page: e.page })} - ` : ""}${statut}`, p.grasse, 8.5, { gris: 0.4 });
        r.texte(e.titre, p.grasse, 10, { retrait: 12 });
        if (e.extrait) r.texte(`" ${e.extrait} "`, p.normale, 9.5, { retrait: 12, gris: 0.35 });
        if (e.texte) r.texte(e.texte, p.normale, 10, { retrait: 12 });
        r.espace(6);
      }
    }
  }
  return doc.save();
}

// ---- the document's bytes and paths ----

export interface DependancesAnnote {
  carnet: Carnet;
  docFiles: () => Promise<Record<string, string>>;
  lire: (rel: string) => Promise<Uint8Array>;
  ecrire: (rel: string, octets: Uint8Array) => Promise<unknown>;
  retirer: (rel: string) => Promise<unknown>;
  lireUrl: (id: string) => Promise<Uint8Array>;
  montrer: (rel: string) => Promise<string>;
  lignes: (table: string) => Record<string, unknown>[];
  lireProjection: () => Promise<Record<string, unknown>>;
  changerProjection: (change: (c: Record<string, unknown>) => boolean) => Promise<unknown>;
  adoptionPermise: () => boolean;
  journal: (ligne: string, detail?: unknown) => void;
}

async function octetsParAdresse(id: string): Promise<Uint8Array> {
  const url = await documentUrl({ id });
  const r = await fetch(url);
  if (!r.ok) throw new Error(traduire("document illisible ({statut})", { statut: r.status }));
  return new Uint8Array(await r.arrayBuffer());
}

const vivant = (r: Record<string, unknown>) => r.deleted_at === null || r.deleted_at === undefined;

export function createAnnote(d: Partial<DependancesAnnote> = {}) {
  const dep: DependancesAnnote = {
    carnet: d.carnet ?? carnetDeLaFenetre,
    docFiles: d.docFiles ?? carteDocFiles,
    lire: d.lire ?? ((rel) => vaultRead(rel)),
    ecrire: d.ecrire ?? ((rel, o) => vaultWrite(rel, o)),
    retirer: d.retirer ?? retirerFichier,
    lireUrl: d.lireUrl ?? octetsParAdresse,
    montrer: d.montrer ?? (async (rel) => {
      const chemin = await vaultPath(rel);
      await revealPath(chemin).catch(() => undefined);
      return chemin;
    }),
    lignes: d.lignes ?? ((t) => localDB.getAllSync(t)),
    lireProjection: d.lireProjection ?? (async () => commeCarte(await localDB.getMeta(CLE_PROJECTION))),
    changerProjection: d.changerProjection ?? ((change) => changerCarte(CLE_PROJECTION, change)),
    adoptionPermise: d.adoptionPermise ?? (() => adoptionPermise().ok),
    journal: d.journal ?? ((l, x) => console.warn(l, x ?? "")),
  };

  /** Companion names follow the base of the document's file, so two same-titled documents of a folder never share one. */
  const cheminDepuis = (rel: string | undefined) => (rel === undefined ? undefined : compagnonsDe(rel)[0]);

  async function cheminPdfAnnote(documentId: string, _title?: string): Promise<string | undefined> {
    const carte = await dep.docFiles();
    return cheminDepuis(Object.hasOwn(carte, documentId) ? carte[documentId] : undefined);
  }

  async function lireDocument(id: string): Promise<Uint8Array> {
    const carte = await dep.docFiles();
    const rel = Object.hasOwn(carte, id) ? carte[id] : undefined;
    return rel !== undefined ? dep.lire(rel) : dep.lireUrl(id);
  }

  async function fabriquerPdfAnnote(doc: { id: string; kind?: string; title: string }) {
    const octets = await lireDocument(doc.id);
    const annotations = dep.carnet.listerAnnotations(doc.id);
    const erreurs = dep.carnet.listerErreurs({ documentId: doc.id });
    const pdf = await dessinerPdfAnnote(octets, {
      titre: doc.title,
      annotations,
      erreurs,
      libelle: (a) => dep.carnet.libelleType(a.kind, a.intention),
    });
    return { octets: pdf, annotations: annotations.length, erreurs: erreurs.length };
  }

  async function ecrirePdfAnnote(doc: { id: string; title: string }, octets: Uint8Array): Promise<string> {
    const carte = await dep.docFiles();
    const rel = Object.hasOwn(carte, doc.id) ? carte[doc.id] : undefined;
    const chemin = cheminDepuis(rel) ?? nomPdfAnnote(doc.title);
    await dep.ecrire(chemin, octets);
    if (rel !== undefined) await Promise.resolve(dep.retirer(compagnonsDe(rel)[2])).catch(() => undefined);
    return chemin;
  }

  async function exporterPdfAnnote(doc: { id: string; kind: string; title: string }) {
    const f = await fabriquerPdfAnnote(doc);
    const rel = await ecrirePdfAnnote(doc, f.octets);
    const chemin = await dep.montrer(rel);
    return { chemin, nom: rel.slice(rel.lastIndexOf("/") + 1), annotations: f.annotations, erreurs: f.erreurs };
  }

  /** The items of each document's notebook, gathered once for a whole pass. */
  function elementsParDocument(): Map<string, string[]> {
    const m = new Map<string, string[]>();
    const ajouter = (doc: unknown, item: string) => {
      const k = String(doc);
      (m.get(k) ?? m.set(k, []).get(k)!).push(item);
    };
    for (const r of dep.lignes("doc_annotations")) if (vivant(r)) ajouter(r.document_id, `a${r.id}:${r.updated_at}`);
    for (const r of dep.lignes("mistakes")) if (vivant(r) && r.document_id) ajouter(r.document_id, `e${r.id}:${r.updated_at}`);
    return m;
  }

  const signatureDe = (title: string, items: readonly string[] | undefined) =>
    items && items.length ? `v3##${title}##${[...items].sort().join("|")}` : undefined;

  function signatureAnnotations(documentId: string, title: string): string | undefined {
    return signatureDe(title, elementsParDocument().get(String(documentId)));
  }

  async function projectionAnnotee(documentId: string): Promise<{ rel: string; sig: string } | undefined> {
    const e = (await dep.lireProjection())[documentId] as { rel?: unknown; sig?: unknown } | undefined;
    return e && typeof e.rel === "string" && typeof e.sig === "string" ? { rel: e.rel, sig: e.sig } : undefined;
  }

  /** A recorded path is removed only when it names a work file: a synced entry can carry anything. */
  const retirerTravail = async (rel: unknown) => {
    if (typeof rel === "string" && estFichierDeTravail(rel)) await Promise.resolve(dep.retirer(rel)).catch(() => undefined);
  };

  async function projeterPdfAnnotes(): Promise<{ ecrits: number; retires: number; troplourds: number }> {
    const carte = await dep.lireProjection();
    const chemins = await dep.docFiles();
    const elements = elementsParDocument();
    const changes = new Map<string, { rel: string; sig: string } | null>();
    const vivants = new Set<string>();
    let ecrits = 0;
    let retires = 0;
    let troplourds = 0;
    for (const r of dep.lignes("documents")) {
      if (!vivant(r)) continue;
      const id = String(r.id);
      vivants.add(id);
      if (r.kind !== "pdf") continue;
      const titre = typeof r.title === "string" ? r.title : "";
      const sig = signatureDe(titre, elements.get(id));
      const entree = carte[id] as { rel?: unknown; sig?: unknown } | undefined;
      if (!sig) {
        if (entree) {
          await retirerTravail(entree.rel);
          changes.set(id, null);
          retires++;
        }
        continue;
      }
      const chemin = cheminDepuis(Object.hasOwn(chemins, id) ? chemins[id] : undefined);
      if (!chemin || (entree && entree.sig === sig && entree.rel === chemin)) continue;
      if (typeof r.size_bytes === "number" && r.size_bytes > PLAFOND_PROJECTION) {
        troplourds++;
        continue;
      }
      try {
        const f = await fabriquerPdfAnnote({ id, title: titre });
        await ecrirePdfAnnote({ id, title: titre }, f.octets);
        if (entree && typeof entree.rel === "string" && entree.rel !== chemin) await retirerTravail(entree.rel);
        changes.set(id, { rel: chemin, sig });
        ecrits++;
      } catch (e) {
        dep.journal("[annoté] fabrication impossible", e);
      }
    }
    if (dep.adoptionPermise()) {
      for (const [id, e] of Object.entries(carte)) {
        if (vivants.has(id)) continue;
        await retirerTravail((e as { rel?: unknown } | null)?.rel);
        changes.set(id, null);
        retires++;
      }
    }
    if (changes.size > 0) {
      await dep.changerProjection((c) => {
        for (const [id, e] of changes) {
          if (e === null) delete c[id];
          else c[id] = e;
        }
        return true;
      });
    }
    return { ecrits, retires, troplourds };
  }

  return {
    cheminPdfAnnote,
    fabriquerPdfAnnote,
    ecrirePdfAnnote,
    exporterPdfAnnote,
    signatureAnnotations,
    projectionAnnotee,
    projeterPdfAnnotes,
  };
}

const annote = createAnnote();
export const {
  cheminPdfAnnote,
  fabriquerPdfAnnote,
  ecrirePdfAnnote,
  exporterPdfAnnote,
  signatureAnnotations,
  projectionAnnotee,
  projeterPdfAnnotes,
} = annote;

// ---- the background job ----

let minuterie: ReturnType<typeof setTimeout> | null = null;
let enCours = false;
let demarree = false;

function passer(): void {
  minuterie = null;
  if (enCours) return;
  enCours = true;
  projeterPdfAnnotes()
    .then((r) => {
      if (r.ecrits || r.retires || r.troplourds)
        console.info(`[annoté] ${r.ecrits} écrit(s), ${r.retires} retiré(s), ${r.troplourds} au-delà de la limite`);
    })
    .catch((e) => console.warn("[annoté] passe impossible", e))
    .finally(() => {
      enCours = false;
    });
}

function relancer(): void {
  if (minuterie !== null) clearTimeout(minuterie);
  minuterie = setTimeout(passer, DELAI_PROJECTION_ANNOTEE_MS);
}

/** Keeps the annotated PDFs up to date: a pass 8 s after the last change, one at a time. */
export function startAnnotatedProjection(): void {
  if (demarree) return;
  demarree = true;
  window.addEventListener(CHANGE_EVENT, relancer);
  relancer();
}
