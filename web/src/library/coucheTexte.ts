// The selectable text over a drawn page: the runs laid by pdf.js or made from
// recognised words, selections snapped to whole words and turned into page
// rectangles, and the boxes of search hits.
import { estCaractereDeMot, occurrences, rectsVersPage, replierAvecOrigine, replierPourRecherche, type RectPage } from "../lib/library/recherche";
import type { MotOcr } from "../lib/library/ocr";

export const CLASSE_COUCHE = "textLayer";
export const CLASSE_FIN = "endOfContent";

/** The page box around a node, and its number. */
export function pageDe(n: Node | null): { boite: HTMLElement; page: number } | null {
  const el = n instanceof Element ? n : n?.parentElement;
  const boite = el?.closest<HTMLElement>("[data-page]");
  if (!boite) return null;
  const page = Number(boite.dataset.page);
  return Number.isFinite(page) ? { boite, page } : null;
}

const estRun = (n: Node | null): n is HTMLElement =>
  n instanceof HTMLElement && n.tagName === "SPAN" && !n.classList.contains(CLASSE_FIN) && !!n.closest(`.${CLASSE_COUCHE}`);

/** The text runs of a layer (or of several), in document order. */
export function runsDe(racine: ParentNode): HTMLElement[] {
  return [...racine.querySelectorAll<HTMLElement>(`.${CLASSE_COUCHE} span`)].filter(
    (s) => !s.classList.contains(CLASSE_FIN) && s.firstChild instanceof Text,
  );
}

const texteDe = (run: HTMLElement) => (run.firstChild as Text | null)?.data ?? "";

function runDuNoeud(n: Node): HTMLElement | null {
  const el = n instanceof Text ? n.parentElement : (n as Element);
  return el && estRun(el) ? el : null;
}

/** The layer's recognised words as runs: each word and a space (alone at a line's end), a break after each line. */
export function coucheTexteOcr(couche: HTMLElement, mots: readonly MotOcr[], hauteurPage: number, echelle: number): void {
  couche.replaceChildren();
  if (couche.clientWidth === 0) return;
  const runs: HTMLSpanElement[] = [];
  for (const m of mots) {
    const s = document.createElement("span");
    s.textContent = m.fin ? m.t : `${m.t} `;
    s.style.left = `${m.x}%`;
    s.style.top = `${m.y}%`;
    s.style.fontSize = `${(m.h / 100) * hauteurPage * echelle}px`;
    s.style.fontFamily = "sans-serif";
    couche.append(s);
    runs.push(s);
    if (m.fin) couche.append(document.createElement("br"));
  }
  const largeurCouche = couche.clientWidth;
  // Every word is measured before any is stretched: a measure taken after a
  // change of style lays the page out again, once per word (seconds for a
  // dense page's 600 words).
  const mesures = runs.map((s) => s.getBoundingClientRect().width);
  runs.forEach((s, i) => {
    const m = mots[i];
    const suivant = mots[i + 1];
    const gauche = (m.x / 100) * largeurCouche;
    let droite = ((m.x + m.l) / 100) * largeurCouche;
    if (!m.fin && suivant) droite = Math.max(droite, (suivant.x / 100) * largeurCouche);
    const cible = droite - gauche;
    const mesure = mesures[i];
    if (cible > 0.5 && mesure > 0.5) s.style.transform = `scaleX(${Math.round((cible / mesure) * 10000) / 10000})`;
  });
}

/** Adds the invisible end element that keeps drags over empty parts of the page on the nearest text. */
export function ajouterFin(couche: HTMLElement): HTMLElement {
  const fin = document.createElement("div");
  fin.className = CLASSE_FIN;
  couche.append(fin);
  return fin;
}

// ---- word snapping ----

interface Bout {
  run: HTMLElement;
  offset: number;
}

function bout(n: Node, offset: number): Bout | null {
  const run = runDuNoeud(n);
  if (!run) return null;
  if (n instanceof Text) return { run, offset };
  // an element boundary: before or after its text
  return { run, offset: offset === 0 ? 0 : texteDe(run).length };
}

function centreEtHauteur(run: HTMLElement) {
  const r = run.getBoundingClientRect();
  return { r, centre: r.top + r.height / 2 };
}

/** Whether two runs sit on one line and close by, so that a word may continue from one into the other. */
function voisins(a: HTMLElement, b: HTMLElement): boolean {
  const x = centreEtHauteur(a);
  const y = centreEtHauteur(b);
  const h = Math.max(x.r.height, y.r.height);
  if (Math.abs(x.centre - y.centre) > h / 2) return false;
  const [g, d] = x.r.left <= y.r.left ? [x.r, y.r] : [y.r, x.r];
  return d.left - g.right <= h / 3;
}

/** Snaps a range whose ends lie in text runs to whole words; a range that would become empty is left as it was. */
export function ajusterAuxMots(range: Range, tous: readonly HTMLElement[]): Range {
  let debut = bout(range.startContainer, range.startOffset);
  let fin = bout(range.endContainer, range.endOffset);
  if (!debut || !fin) return range;
  const rang = new Map(tous.map((r, i) => [r, i]));
  const i = (b: Bout) => rang.get(b.run) ?? -1;
  const avant = (a: Bout, b: Bout) => i(a) < i(b) || (i(a) === i(b) && a.offset < b.offset);
  // 1. ends on run edges move onto the neighbouring runs
  if (fin.offset === 0 && i(fin) > 0) fin = { run: tous[i(fin) - 1], offset: texteDe(tous[i(fin) - 1]).length };
  if (debut.offset >= texteDe(debut.run).length && i(debut) >= 0 && i(debut) + 1 < tous.length) debut = { run: tous[i(debut) + 1], offset: 0 };
  const car = (b: Bout, d = 0) => texteDe(b.run)[b.offset + d];
  // 2. trim white space without letting the ends cross
  const d0 = { ...debut };
  const f0 = { ...fin };
  while (avant(debut, fin)) {
    const c = car(debut);
    if (c === undefined) {
      if (i(debut) + 1 >= tous.length) break;
      debut = { run: tous[i(debut) + 1], offset: 0 };
    } else if (/\s/.test(c)) debut = { ...debut, offset: debut.offset + 1 };
    else break;
  }
  while (avant(debut, fin)) {
    const c = car(fin, -1);
    if (c === undefined) {
      if (i(fin) <= 0) break;
      fin = { run: tous[i(fin) - 1], offset: texteDe(tous[i(fin) - 1]).length };
    } else if (/\s/.test(c)) fin = { ...fin, offset: fin.offset - 1 };
    else break;
  }
  if (!avant(debut, fin)) {
    debut = d0;
    fin = f0;
    if (!avant(debut, fin)) return range;
  }
  // 3. grow over word characters, into close runs on the same line
  if (estCaractereDeMot(car(debut))) {
    for (;;) {
      if (debut.offset > 0 && estCaractereDeMot(car(debut, -1))) debut = { ...debut, offset: debut.offset - 1 };
      else if (debut.offset === 0 && i(debut) > 0) {
        const prec: HTMLElement = tous[i(debut) - 1];
        const t = texteDe(prec);
        if (t !== "" && estCaractereDeMot(t[t.length - 1]) && voisins(prec, debut.run)) debut = { run: prec, offset: t.length };
        else break;
      } else break;
    }
  }
  if (estCaractereDeMot(car(fin, -1))) {
    for (;;) {
      const t = texteDe(fin.run);
      if (fin.offset < t.length && estCaractereDeMot(t[fin.offset])) fin = { ...fin, offset: fin.offset + 1 };
      else if (fin.offset === t.length && i(fin) + 1 < tous.length) {
        const suiv: HTMLElement = tous[i(fin) + 1];
        if (estCaractereDeMot(texteDe(suiv)[0]) && voisins(fin.run, suiv)) fin = { run: suiv, offset: 0 };
        else break;
      } else break;
    }
  }
  if (!avant(debut, fin)) return range;
  const out = document.createRange();
  out.setStart(debut.run.firstChild!, debut.offset);
  out.setEnd(fin.run.firstChild!, fin.offset);
  return out;
}

/** The word at a place of a run (on a word character or just after one), or null. */
export function motA(run: HTMLElement, offset: number, tous: readonly HTMLElement[]): Range | null {
  const t = texteDe(run);
  const o = estCaractereDeMot(t[offset]) ? offset : estCaractereDeMot(t[offset - 1]) ? offset - 1 : -1;
  if (o < 0) return null;
  const r = document.createRange();
  r.setStart(run.firstChild!, o);
  r.setEnd(run.firstChild!, o + 1);
  return ajusterAuxMots(r, tous);
}

// ---- selection by page ----

/** The page rectangles of a range on one page box. */
export function rectsDuRange(range: Range, boite: HTMLElement): RectPage[] {
  return rectsVersPage(range.getClientRects(), boite.getBoundingClientRect());
}

/** Snaps the selection inside the pages view to words, makes that the selection, and answers its rectangles by page. */
export function rectsDeSelection(vue: HTMLElement): Map<number, RectPage[]> {
  const out = new Map<number, RectPage[]>();
  const sel = document.getSelection();
  if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return out;
  const brut = sel.getRangeAt(0);
  const tous = runsDe(vue);
  const touches = tous.filter((r) => brut.intersectsNode(r));
  if (touches.length === 0) return out;
  const range = document.createRange();
  const premier = touches[0].firstChild as Text;
  const dernier = touches[touches.length - 1].firstChild as Text;
  if (brut.comparePoint(premier, 0) >= 0) range.setStart(premier, 0);
  else range.setStart(brut.startContainer, brut.startOffset);
  if (brut.comparePoint(dernier, dernier.length) <= 0) range.setEnd(dernier, dernier.length);
  else range.setEnd(brut.endContainer, brut.endOffset);
  const ajuste = ajusterAuxMots(range, tous);
  sel.removeAllRanges();
  sel.addRange(ajuste);
  const pages = new Map<HTMLElement, number>();
  for (const r of touches) {
    const p = pageDe(r);
    if (p) pages.set(p.boite, p.page);
  }
  for (const [boite, page] of pages) {
    const runs = tous.filter((r) => boite.contains(r) && ajuste.intersectsNode(r));
    if (!runs.length) continue;
    const partiel = document.createRange();
    const a = runs[0].firstChild as Text;
    const b = runs[runs.length - 1].firstChild as Text;
    partiel.setStart(...(ajuste.comparePoint(a, 0) >= 0 ? ([a, 0] as const) : ([ajuste.startContainer, ajuste.startOffset] as const)));
    partiel.setEnd(...(ajuste.comparePoint(b, b.length) <= 0 ? ([b, b.length] as const) : ([ajuste.endContainer, ajuste.endOffset] as const)));
    const rects = rectsDuRange(partiel, boite);
    if (rects.length) out.set(page, rects);
  }
  return out;
}

/** The selected text inside the view: line breaks as spaces, white-space runs collapsed, trimmed. */
export function texteSelectionne(vue: HTMLElement): string {
  const sel = document.getSelection();
  if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return "";
  const r = sel.getRangeAt(0);
  if (!vue.contains(r.commonAncestorContainer)) return "";
  return r.toString().replace(/\s+/g, " ").trim();
}

// ---- search hits ----

/** The occurrences of the pattern in a layer, each as page rectangles merged by line. */
export function boitesDesOccurrences(couche: HTMLElement, boite: HTMLElement, motif: string): RectPage[][] {
  const noeuds: { n: Text; debut: number }[] = [];
  let texte = "";
  const parcours = document.createTreeWalker(couche, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let n = parcours.nextNode(); n; n = parcours.nextNode()) {
    if (n instanceof Text && n.data !== "" && n.parentElement && !n.parentElement.classList.contains(CLASSE_FIN)) {
      noeuds.push({ n, debut: texte.length });
      texte += n.data;
    } else if (n instanceof HTMLBRElement) texte += "\n";
  }
  const m = replierPourRecherche(motif.trim()).length;
  const place = (pos: number, finale: boolean) => {
    for (let k = noeuds.length - 1; k >= 0; k--) {
      const { n, debut } = noeuds[k];
      if (finale ? pos > debut && pos <= debut + n.data.length : pos >= debut && pos < debut + n.data.length) return { n, o: pos - debut };
    }
    return null;
  };
  const { plie, origine } = replierAvecOrigine(texte);
  const out: RectPage[][] = [];
  for (const debut of occurrences(plie, motif)) {
    // back to places of the layer's text: a folded ligature covers its one character
    const a = place(origine[debut], false);
    const b = place(origine[debut + m - 1] + 1, true);
    if (!a || !b) {
      out.push([]);
      continue;
    }
    const r = document.createRange();
    r.setStart(a.n, a.o);
    r.setEnd(b.n, b.o);
    out.push(rectsDuRange(r, boite));
  }
  return out;
}
