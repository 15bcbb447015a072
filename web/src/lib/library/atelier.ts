// The rules of the document workshop that need no screen: its tools and
// their instruction lines, the per-pane history of additions and erasures,
// the thresholds of each gesture, the placement of margin cards, the keys,
// the page field, the two-pane split, the document bar and the course
// picker, attachments' names and the export message.
import { pluriel, traduire } from "../i18n";
import { plierTexte } from "../planning/ics";
import type { AnnotationVue, Rect } from "./carnet";

// ---- tools ----

export type OutilAtelier = "lecture" | "surligneur" | "remarque" | "crayon" | "postit" | "gomme" | "erreur";

export const OUTILS_ATELIER: readonly { cle: Exclude<OutilAtelier, "erreur">; libelle: string; aide: string }[] = [
  { cle: "lecture", libelle: "Lire", aide: "Lire et sélectionner le texte" },
  { cle: "surligneur", libelle: "Surligner", aide: "Sélectionne du texte pour le surligner" },
  { cle: "remarque", libelle: "Remarque", aide: "Sélectionne un passage : ta note s'écrit dans la marge" },
  { cle: "crayon", libelle: "Crayon", aide: "Écrire à main levée sur la page" },
  { cle: "postit", libelle: "Post-it", aide: "Poser une note sur la page" },
  { cle: "gomme", libelle: "Gomme", aide: "Effacer une annotation" },
];

/** Tools that work by touching the page: a finger that holds the tool does not scroll there. */
export const OUTILS_AU_TOUCHER: readonly OutilAtelier[] = ["crayon", "surligneur", "remarque", "erreur", "gomme"];
/** Tools that select text with a pen or a finger. */
export const OUTILS_DE_SELECTION: readonly OutilAtelier[] = ["surligneur", "remarque"];

const CONSIGNES: Partial<Record<OutilAtelier, [string, string]>> = {
  remarque: [
    "Sélectionne le passage à la souris ou au stylet : ta remarque s'écrira dans la marge",
    "Glisse le doigt sur le passage : ta remarque s'écrira en face, dans la marge",
  ],
  crayon: ["Trace à la souris ou au stylet (le doigt fait défiler)", "Trace au doigt — deux doigts pour déplacer ou zoomer"],
  postit: ["Clique sur la page à l'endroit où poser ta note", "Touche la page à l'endroit où poser ta note"],
  gomme: ["Touche une annotation pour l'effacer", "Touche une annotation pour l'effacer"],
  erreur: ["Tire un rectangle sur ce que tu as raté", "Tire un rectangle au doigt sur ce que tu as raté"],
};

/** The line under the island for the tool, or null; `doigtTient`: the finger holds the tool. */
export function consigneOutil(outil: OutilAtelier, doigtTient: boolean, pageSansTexte: boolean): string | null {
  if (outil === "surligneur") return pageSansTexte ? traduire("En attendant, tire une bande pour surligner") : null;
  const c = CONSIGNES[outil];
  return c ? traduire(c[doigtTient ? 1 : 0]) : null;
}

export const CONSIGNE_DOIGT = {
  outil: "Le doigt tient l'outil. Deux doigts pour déplacer ou zoomer.",
  defile: "Le doigt fait défiler la page. Le stylet, lui, trace.",
} as const;

export interface TypesArmes {
  surlignage: string;
  postit: string;
  remarque: string;
}
export const TYPES_ARMES_DEPART: TypesArmes = { surlignage: "important", postit: "remarque", remarque: "question" };
export const COULEUR_CRAYON_DEPART = "#185452";
export const EPAISSEUR_CRAYON = 2;

/** A count in a badge: nothing at 0, "99+" above 99. */
export function badge(n: number): string {
  if (n <= 0) return "";
  return n > 99 ? "99+" : String(n);
}

// ---- history of one pane ----

export type EntreeHistorique =
  | { k: "ajout"; id: string; annotation: AnnotationVue | null }
  | { k: "suppression"; annotation: AnnotationVue };

export interface Historique {
  annuler: EntreeHistorique[];
  refaire: EntreeHistorique[];
}

export const HISTORIQUE_VIDE: Historique = { annuler: [], refaire: [] };

export const apresAjout = (h: Historique, id: string): Historique => ({
  annuler: [...h.annuler, { k: "ajout", id, annotation: null }],
  refaire: [],
});

export const apresEffacement = (h: Historique, a: AnnotationVue): Historique => ({
  annuler: [...h.annuler, { k: "suppression", annotation: a }],
  refaire: [],
});

/** What an undo or a redo has to do to the store. */
export type Operation = { k: "effacer"; id: string } | { k: "restaurer"; annotation: AnnotationVue } | null;

/** Pops the last entry: an addition is erased (its annotation kept for a redo), an erasure restored. */
export function annulerHistorique(h: Historique, trouver: (id: string) => AnnotationVue | undefined): [Historique, Operation] {
  const e = h.annuler[h.annuler.length - 1];
  if (!e) return [h, null];
  const reste = h.annuler.slice(0, -1);
  if (e.k === "ajout") {
    const annotation = e.annotation ?? trouver(e.id) ?? null;
    return [{ annuler: reste, refaire: [...h.refaire, { k: "ajout", id: e.id, annotation }] }, { k: "effacer", id: e.id }];
  }
  return [{ annuler: reste, refaire: [...h.refaire, e] }, { k: "restaurer", annotation: e.annotation }];
}

/** Pops the last undone entry: an addition is restored (dropped when never known), an erasure erased again. */
export function refaireHistorique(h: Historique): [Historique, Operation] {
  const e = h.refaire[h.refaire.length - 1];
  if (!e) return [h, null];
  const reste = h.refaire.slice(0, -1);
  if (e.k === "ajout") {
    if (!e.annotation) return [{ annuler: h.annuler, refaire: reste }, null];
    return [{ annuler: [...h.annuler, e], refaire: reste }, { k: "restaurer", annotation: e.annotation }];
  }
  return [{ annuler: [...h.annuler, e], refaire: reste }, { k: "effacer", id: e.annotation.id }];
}

// ---- gestures, in percent of the page ----

const deux = (v: number) => Math.round(v * 100) / 100;
const borner = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));

/** The band drawn from the starting point to the pointer on a page without text. */
export function bandeSurligneur(d: { x: number; y: number }, p: { x: number; y: number }): Rect {
  return { x: Math.min(d.x, p.x), y: Math.min(d.y, p.y), l: Math.abs(p.x - d.x), h: borner(Math.abs(p.y - d.y), 2.2, 12) };
}
export const bandeRetenue = (b: Rect) => b.l > 1.5;

/** Whether a pencil point is far enough from the last one to be kept. */
export function pointRetenu(dernier: { x: number; y: number } | undefined, p: { x: number; y: number }): boolean {
  return !dernier || Math.abs(p.x - dernier.x) >= 0.15 - 1e-9 || Math.abs(p.y - dernier.y) >= 0.15 - 1e-9;
}

export const POSTIT = { l: 22, h: 8, lMin: 8, hMin: 4 } as const;

/** A new post-it at the click point, moved left or up to stay on the page. */
export const boitePostit = (x: number, y: number): Rect => ({ x: Math.min(x, 100 - POSTIT.l), y: Math.min(y, 100 - POSTIT.h), l: POSTIT.l, h: POSTIT.h });

/** A post-it dragged by its header, kept within the page. */
export const boiteDeplacee = (b: Rect, dx: number, dy: number): Rect => ({
  ...b,
  x: deux(borner(b.x + dx, 0, 100 - b.l)),
  y: deux(borner(b.y + dy, 0, 100 - b.h)),
});

/** A post-it resized by its corner. */
export const boiteRedimensionnee = (b: Rect, dl: number, dh: number): Rect => ({
  ...b,
  l: deux(borner(b.l + dl, POSTIT.lMin, 100 - b.x)),
  h: deux(borner(b.h + dh, POSTIT.hMin, 100 - b.y)),
});

/** A move or resize worth saving: more than 0.2 percent in one direction. */
export const boiteChangee = (a: Rect, b: Rect) =>
  [a.x - b.x, a.y - b.y, a.l - b.l, a.h - b.h].some((d) => Math.abs(d) > 0.2 + 1e-9);

/** A margin card's offset change worth saving. */
export const decalageChange = (a: number, b: number) => Math.abs(a - b) > 0.1 + 1e-9;

/** The cut of a mistake capture, from displayed pixels to bitmap pixels; null when too small. */
export function cadreCapture(
  r: { x: number; y: number; l: number; h: number },
  affiche: { l: number; h: number },
  bitmap: { l: number; h: number },
): { x: number; y: number; l: number; h: number } | null {
  if (r.l < 10 || r.h < 10 || affiche.l <= 0 || affiche.h <= 0) return null;
  const sx = bitmap.l / affiche.l;
  const sy = bitmap.h / affiche.h;
  const c = { x: Math.round(r.x * sx), y: Math.round(r.y * sy), l: Math.round(r.l * sx), h: Math.round(r.h * sy) };
  return c.l < 8 || c.h < 8 ? null : c;
}

// ---- margin remarks ----

export const MARGE = { ecart: 8, hauteurInconnue: 76 } as const;

/**
 * Tops of the margin cards in pixels, each at its wanted place or under the
 * previous one; under the page (narrow windows) they stack from 0 in the
 * same order.
 */
export function placerCartes(
  cartes: readonly { id: string; haut: number; hauteur?: number }[],
  dessous = false,
): { tops: Map<string, number>; hauteur: number } {
  const tries = [...cartes].sort((a, b) => a.haut - b.haut);
  const tops = new Map<string, number>();
  let bas = -Infinity;
  for (const c of tries) {
    const top = dessous ? (bas === -Infinity ? 0 : bas + MARGE.ecart) : Math.max(c.haut, bas + MARGE.ecart);
    tops.set(c.id, top);
    bas = top + (c.hauteur ?? MARGE.hauteurInconnue);
  }
  return { tops, hauteur: tries.length ? bas : 0 };
}

/** A card's offset after a vertical drag of dy pixels on a page of the given height. */
export const decalageGlisse = (depart: number, dy: number, hauteurPage: number) =>
  hauteurPage > 0 ? deux(borner(depart + (dy / hauteurPage) * 100, -100, 100)) : depart;

/** Where the margin column stands for a window width and the number of panes. */
export function disposeMarge(largeurFenetre: number, duo: boolean): { largeur: number; ecart: number; dessous: boolean } {
  if (largeurFenetre <= 700) return { largeur: 0, ecart: 0, dessous: true };
  if (largeurFenetre < 1000) return { largeur: 176, ecart: 10, dessous: false };
  return { largeur: duo ? 186 : 236, ecart: 14, dessous: false };
}

// ---- keys and fields of a pane ----

export type ActionEchap = "lecture" | "recherche" | "panneau" | "fermer";

/** What Escape does in a pane, the first that applies. */
export function actionEchap(e: { outil: OutilAtelier; recherche: boolean; panneau: boolean }): ActionEchap {
  if (e.outil !== "lecture") return "lecture";
  if (e.recherche) return "recherche";
  if (e.panneau) return "panneau";
  return "fermer";
}

/** What the page field shows of what is typed: its digits. */
export const chiffresSeuls = (t: string) => t.replace(/\D+/g, "");

/** The page a typed number goes to, or null when nothing was typed. */
export function pageSaisie(t: string, nbPages: number): number | null {
  const c = chiffresSeuls(t);
  if (!c) return null;
  return borner(Number.parseInt(c, 10), 1, Math.max(1, nbPages));
}

// ---- two panes ----

export const CLE_DUO = "tressin.atelier.duo";
export const CLE_MARGE = "tressin.atelier.marge";

/** The left pane's share of the width, from its stored text. */
export function lireRatio(t: string | null | undefined): number {
  const v = t === null || t === undefined || t.trim() === "" ? NaN : Number(t);
  if (!Number.isFinite(v) || v <= 0) return 0.5;
  return borner(v, 0.25, 0.75);
}
export const bornerRatio = (v: number) => borner(Number.isFinite(v) ? v : 0.5, 0.25, 0.75);

/** The margin flag: shown unless "0" was stored. */
export const lireMarge = (t: string | null | undefined) => t !== "0";

// ---- the document bar ----

export type CibleBarre = "barre" | "cote" | "fenetre";

export interface Boite {
  gauche: number;
  haut: number;
  droite: number;
  bas: number;
}

/** The drop target of a dragged bar entry. */
export function cibleDeGlisse(p: { x: number; y: number }, barre: Boite, fenetre: Boite, fenetresPossibles: boolean): CibleBarre {
  const dehors = p.x < fenetre.gauche || p.x > fenetre.droite || p.y < fenetre.haut || p.y > fenetre.bas;
  if (dehors) return fenetresPossibles ? "fenetre" : "cote";
  if (p.x >= barre.gauche && p.x <= barre.droite && p.y >= barre.haut - 6 && p.y <= barre.bas + 6) return "barre";
  return "cote";
}

/** Where a dragged entry would go: the number of entries whose middle lies left of the pointer. */
export const indexInsertion = (milieux: readonly number[], x: number) => milieux.filter((m) => m < x).length;

/** The order after moving the entry at `de` to the insertion index (past its old place counts one less). */
export function deplacerEntree<T>(liste: readonly T[], de: number, index: number): T[] {
  const cible = index > de ? index - 1 : index;
  const l = [...liste];
  const [e] = l.splice(de, 1);
  l.splice(borner(cible, 0, l.length), 0, e);
  return l;
}

/** The Rangement a moved entry takes: its new left neighbour's, else its right one's; its own when alone. */
export function rangementVoisin<T extends { id: string; groupId: string | null }>(ordre: readonly T[], id: string): string | null {
  const i = ordre.findIndex((e) => e.id === id);
  if (i < 0) return null;
  if (i > 0) return ordre[i - 1].groupId;
  if (ordre.length > 1) return ordre[1].groupId;
  return ordre[i].groupId;
}

// ---- the course picker ----

export const MAX_CHOIX_COURS = 300;

export interface DocChoix {
  id: string;
  kind: string;
  title: string;
  chapterId: string | null;
}
export interface ChapitreChoix {
  id: string;
  nom: string;
  matiere: string;
}
export interface SectionChoix {
  matiere: string;
  total: number;
  groupes: { chapitre: string; docs: DocChoix[] }[];
}

/** The courses offered beside a pane: filtered, at most 300, grouped by chapter in tree order, then by subject. */
export function sectionsDeChoix(
  docs: readonly DocChoix[],
  chapitres: readonly ChapitreChoix[],
  requete: string,
  exclu: string | null,
  estGenre: (k: string) => boolean,
): SectionChoix[] {
  const rang = new Map(chapitres.map((c, i) => [c.id, i] as const));
  const parId = new Map(chapitres.map((c) => [c.id, c] as const));
  const q = plierTexte(requete.trim());
  const retenus: DocChoix[] = [];
  for (const d of docs) {
    if (retenus.length >= MAX_CHOIX_COURS) break;
    if (d.id === exclu || !estGenre(d.kind)) continue;
    if (q) {
      const c = d.chapterId ? parId.get(d.chapterId) : undefined;
      const lieu = c ? `${c.matiere} ${c.nom}` : "";
      if (!plierTexte(d.title).includes(q) && !plierTexte(lieu).includes(q)) continue;
    }
    retenus.push(d);
  }
  const groupes = new Map<string, DocChoix[]>();
  for (const d of retenus) {
    const cle = d.chapterId && rang.has(d.chapterId) ? d.chapterId : "";
    (groupes.get(cle) ?? groupes.set(cle, []).get(cle)!).push(d);
  }
  const cles = [...groupes.keys()].sort((a, b) => (a === "" ? Infinity : rang.get(a)!) - (b === "" ? Infinity : rang.get(b)!));
  const sections: SectionChoix[] = [];
  for (const cle of cles) {
    const c = cle ? parId.get(cle)! : { matiere: traduire("Sans matière"), nom: traduire("Non classés") };
    const liste = groupes.get(cle)!;
    const derniere = sections[sections.length - 1];
    if (derniere && derniere.matiere === c.matiere) {
      derniere.groupes.push({ chapitre: c.nom, docs: liste });
      derniere.total += liste.length;
    } else sections.push({ matiere: c.matiere, total: liste.length, groupes: [{ chapitre: c.nom, docs: liste }] });
  }
  return sections;
}

// ---- attachments ----

/** A chosen file's label and extension: up to the last dot, "bin" without one (or with only a leading one). */
export function decouperNomFichier(nom: string): { libelle: string; ext: string } {
  const i = nom.lastIndexOf(".");
  if (i <= 0) return { libelle: nom, ext: "bin" };
  return { libelle: nom.slice(0, i), ext: nom.slice(i + 1).toLowerCase() };
}

export function extensionPhoto(mime: string): string {
  const m = mime.toLowerCase();
  if (m.includes("jpeg") || m.includes("jpg")) return "jpg";
  if (m.includes("gif")) return "gif";
  if (m.includes("webp")) return "webp";
  if (m.includes("heic")) return "heic";
  return "png";
}

export function extensionMemo(mime: string): string {
  const m = mime.toLowerCase();
  if (m.includes("mp4") || m.includes("aac")) return "m4a";
  if (m.includes("ogg")) return "ogg";
  if (m.includes("wav")) return "wav";
  return "webm";
}

const d2 = (n: number) => String(n).padStart(2, "0");

/** The label of a pasted photo: its day, month, hour and minute. */
export const libellePhoto = (d: Date) =>
  traduire("Photo du {date}", { date: `${d2(d.getDate())}/${d2(d.getMonth() + 1)} ${d2(d.getHours())}:${d2(d.getMinutes())}` });

/** Memos of this size or less hold nothing worth keeping. */
export const TAILLE_MIN_MEMO = 2048;

/** Addresses a link attachment may open: the web and mail, never a file or another program's scheme. */
export function lienOuvrable(url: string): boolean {
  try {
    const u = new URL(url.trim());
    return u.protocol === "http:" || u.protocol === "https:" || u.protocol === "mailto:";
  } catch {
    return false;
  }
}

// ---- export ----

/** The message after an annotated PDF was written on demand. */
export function messageExport(nom: string, annotations: number, erreurs: number): string {
  const quoi = [
    annotations > 0 ? pluriel(annotations, "{n} annotation", "{n} annotations", { n: annotations }) : "",
    erreurs > 0 ? pluriel(erreurs, "{n} erreur", "{n} erreurs", { n: erreurs }) : "",
  ]
    .filter(Boolean)
    .join(" · ");
  return quoi
    ? traduire("« {nom} » écrit à côté du poly ({quoi}).", { nom, quoi })
    : traduire("« {nom} » écrit à côté du poly.", { nom });
}
