// The arithmetic of the page column: zoom steps and bounds, the fitted zoom,
// which page is being read, and the scroll offsets that keep a point or a
// reading place still when the column changes width.
import type { PDFDocumentProxy } from "pdfjs-dist";
import { premierVrai } from "../dichotomie";

/** The two kinds of documents the workshop shows. */
export type GenreAtelier = "pdf" | "image";

/** What the library and the workshop windows hand to the viewer: a plain copy of the row's fields. */
export interface DocumentAtelier {
  id: string;
  kind: GenreAtelier;
  title: string;
  subjectId?: string | null;
  chapterId?: string | null;
}

/** The one test of whether a document can go to the workshop. */
export function estGenreAtelier(kind: unknown): kind is GenreAtelier {
  return kind === "pdf" || kind === "image";
}

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX_BOUTONS = 3;
export const ZOOM_MAX_GESTES = 4;
export const PAS_ZOOM = 0.15;
export const ZOOM_DE_DEPART = 0.5;
/** A page box before its shape is known. */
export const RATIO_PAR_DEFAUT = "1 / 1.414";
export const FORMAT_A4 = 210 / 297;

const borner = (v: number, bas: number, haut: number) => Math.min(haut, Math.max(bas, v));
const deuxDecimales = (v: number) => Math.round(v * 100) / 100;

export const zoomPlus = (z: number) => borner(deuxDecimales(z + PAS_ZOOM), ZOOM_MIN, ZOOM_MAX_BOUTONS);
export const zoomMoins = (z: number) => borner(deuxDecimales(z - PAS_ZOOM), ZOOM_MIN, ZOOM_MAX_BOUTONS);
export const bornerZoomGeste = (z: number) => borner(z, ZOOM_MIN, ZOOM_MAX_GESTES);
/** The percentage shown beside the zoom buttons. */
export const pourcentageZoom = (z: number) => Math.round(z * 100);

/** Ctrl+wheel (a trackpad pinch arrives this way): the zoom after one wheel event. */
export function zoomApresMolette(z: number, deltaY: number): number {
  return bornerZoomGeste(z * Math.exp(-0.0015 * deltaY));
}

/** The remarks gutter beside the pages, by window width. */
export function largeurGouttiere(largeurFenetre: number): number {
  if (largeurFenetre <= 700) return 0;
  return largeurFenetre < 1000 ? 186 : 250;
}

/**
 * The zoom a pane starts with: fitted to the view's height, at least 1,150 px wide, never wider than the view.
 * `format` is the first page's width / height, null when its shape could not be read; `largeur` and `hauteur`
 * are the scroll area's; `gouttiere` whether the remarks gutter is shown beside the pages.
 */
export function zoomInitial(
  format: number | null,
  largeur: number,
  hauteur: number,
  gouttiere: boolean,
  largeurFenetre: number,
): number {
  const f = format === null || !Number.isFinite(format) ? FORMAT_A4 : format;
  if (!(f > 0) || !(largeur > 0) || !(hauteur > 0)) return ZOOM_DE_DEPART;
  const disponible = Math.max(1, largeur - (gouttiere ? largeurGouttiere(largeurFenetre) : 0));
  const ajusteeHauteur = Math.max(0, hauteur - 28) * f;
  const cible = Math.min(disponible, Math.max(1150, ajusteeHauteur));
  return Math.min(1, Math.round((cible / largeur) * 100) / 100);
}

/** The format of a page: width / height, or null when the height is 0 or unreadable. */
export function formatDePage(largeur: number, hauteur: number): number | null {
  return Number.isFinite(largeur) && Number.isFinite(hauteur) && hauteur > 0 ? largeur / hauteur : null;
}

/** A page box as the scroll code sees it, relative to the scroll content's top. */
export interface BoitePage {
  page: number;
  haut: number;
  hauteur: number;
}

/**
 * Page boxes read on demand, in page order. A long document is searched, not
 * read whole: reading 300 boxes on every scrolled frame costs more than the
 * frame has.
 */
export interface ListeBoites {
  readonly length: number;
  boite(i: number): BoitePage;
}

const enListe = (b: readonly BoitePage[] | ListeBoites): ListeBoites => ("boite" in b ? b : { length: b.length, boite: (i) => b[i] });

/** The first index whose box passes the test, boxes being in page order and the test turning true once; `length` when none. */
function premierIndex(boites: ListeBoites, test: (b: BoitePage) => boolean): number {
  return premierVrai(boites.length, (m) => test(boites.boite(m)));
}

/** The page being read: the last one whose top lies less than a third of the view below the view's top. */
export function pageCourante(boites: readonly BoitePage[] | ListeBoites, scrollTop: number, hauteurVue: number): number {
  const l = enListe(boites);
  const limite = scrollTop + hauteurVue / 3;
  const i = premierIndex(l, (b) => b.haut >= limite);
  return i > 0 ? l.boite(i - 1).page : 1;
}

/** Where the reader stands: a page and how far into it the top of the view is. */
export interface AncreLecture {
  page: number;
  fraction: number;
}

/** The first page whose bottom lies below the top of the view, and the fraction of it above the view's top. */
export function ancreDeLecture(boites: readonly BoitePage[] | ListeBoites, scrollTop: number): AncreLecture | null {
  const l = enListe(boites);
  const i = premierIndex(l, (b) => b.haut + b.hauteur > scrollTop);
  if (i >= l.length) return null;
  const b = l.boite(i);
  const fraction = b.hauteur > 0 ? borner((scrollTop - b.haut) / b.hauteur, 0, 1) : 0;
  return { page: b.page, fraction };
}

/** The scroll top that puts the anchored place back at the top of the view. */
export function scrollPourAncre(boites: readonly BoitePage[], ancre: AncreLecture): number | null {
  const b = boites.find((x) => x.page === ancre.page);
  return b ? b.haut + ancre.fraction * b.hauteur : null;
}

/**
 * Keeping a content point under a fixed place of the view: the point is a
 * fraction of the scrollable size, the place an offset in the scroll area.
 */
export function scrollPourPoint(fraction: number, tailleContenu: number, decalage: number): number {
  return fraction * tailleContenu - decalage;
}

/** The content point under an offset of the view, as a fraction of the content's size. */
export function fractionSousPoint(scroll: number, decalage: number, tailleContenu: number): number {
  return tailleContenu > 0 ? (scroll + decalage) / tailleContenu : 0;
}

/** The drawing band: pages within this many pixels of the visible part get a bitmap. */
export const BANDE_DE_DESSIN = 700;
/** Every page bitmap is this wide, whatever the zoom. */
export const LARGEUR_BITMAP = 1600;

/** The drawing scale and the bitmap size of a page, from its size at scale 1. */
export function tailleBitmap(largeur: number, hauteur: number, cible = LARGEUR_BITMAP) {
  const echelle = cible / largeur;
  // 595 × (1600 / 595) is a hair above 1600: rounding up must not add a pixel.
  const enHaut = (v: number) => Math.ceil(v - 1e-6);
  return { echelle, largeur: enHaut(largeur * echelle), hauteur: enHaut(hauteur * echelle) };
}

/** An image page's bitmap: at most 1,600 px wide, proportional height. */
export function tailleImage(largeur: number, hauteur: number) {
  const l = Math.min(largeur, LARGEUR_BITMAP);
  return { largeur: l, hauteur: Math.round((hauteur * l) / largeur) };
}

/** What a document opens into in the workshop: a picture's address, or a PDF with its page count. */
export type SourceDocument = { genre: "image"; url: string } | { genre: "pdf"; pdf: PDFDocumentProxy; pages: number };
