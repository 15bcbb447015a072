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

/**
 * A range of the pages view clipped to the text runs it touches and snapped
 * to words, with its rectangles by page; null when it touches no run.
 */
export function selectionParPage(vue: HTMLElement, brut: Range): { ajuste: Range; parPage: Map<number, RectPage[]> } | null {
  const tous = runsDe(vue);
  const touches = tous.filter((r) => brut.intersectsNode(r));
  if (touches.length === 0) return null;
  const range = document.createRange();
  const premier = touches[0].firstChild as Text;
  const dernier = touches[touches.length - 1].firstChild as Text;
  if (brut.comparePoint(premier, 0) >= 0) range.setStart(premier, 0);
  else range.setStart(brut.startContainer, brut.startOffset);
  if (brut.comparePoint(dernier, dernier.length) <= 0) range.setEnd(dernier, dernier.length);
  else range.setEnd(brut.endContainer, brut.endOffset);
  const ajuste = ajusterAuxMots(range, tous);
  const parPage = new Map<number, RectPage[]>();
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
    if (rects.length) parPage.set(page, rects);
  }
  return { ajuste, parPage };
}

/** Snaps the selection inside the pages view to words, makes that the selection, and answers its rectangles by page. */
export function rectsDeSelection(vue: HTMLElement): Map<number, RectPage[]> {
  const sel = document.getSelection();
  if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return new Map();
  const s = selectionParPage(vue, sel.getRangeAt(0));
  if (!s) return new Map();
  sel.removeAllRanges();
  sel.addRange(s.ajuste);
  return s.parPage;
}

/** The selected text inside the view: line breaks as spaces, white-space runs collapsed, trimmed. */
export function texteSelectionne(vue: HTMLElement): string {
  const sel = document.getSelection();
  if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return "";
  const r = sel.getRangeAt(0);
  if (!vue.contains(r.commonAncestorContainer)) return "";
  return texteDuRange(r).replace(/\s+/g, " ").trim();
}

/** Whether two runs sit on one line: vertical centres no further apart than half the larger height. */
function memeLigne(a: HTMLElement, b: HTMLElement): boolean {
  const x = centreEtHauteur(a);
  const y = centreEtHauteur(b);
  return Math.abs(x.centre - y.centre) <= Math.max(x.r.height, y.r.height) / 2;
}

/**
 * A range's text with its line breaks as white space: a break mark, or a run
 * that starts another line (the runs of two lines often follow each other
 * with nothing between them, and their words would be glued).
 */
function texteDuRange(r: Range): string {
  const racine = r.commonAncestorContainer;
  if (racine instanceof Text) return r.toString();
  let out = "";
  let precedent: HTMLElement | null = null;
  const parcours = document.createTreeWalker(racine, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let n = parcours.nextNode(); n; n = parcours.nextNode()) {
    if (!r.intersectsNode(n)) continue;
    if (n instanceof HTMLBRElement) out += "\n";
    if (!(n instanceof Text) || n.parentElement?.classList.contains(CLASSE_FIN)) continue;
    const run = runDuNoeud(n);
    if (run && precedent && run !== precedent && !memeLigne(precedent, run)) out += "\n";
    let t = n.data;
    if (n === r.endContainer) t = t.slice(0, r.endOffset);
    if (n === r.startContainer) t = t.slice(r.startOffset);
    out += t;
    if (run) precedent = run;
  }
  return out;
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

// ---- selection being made ----

export const CLASSE_BANDES = "at-bandes-selection";

/** The end element back at the end of its layer, its layer out of selection. */
function remettreFin(couche: HTMLElement): void {
  const fin = couche.querySelector<HTMLElement>(`.${CLASSE_FIN}`);
  if (fin) {
    fin.removeAttribute("style");
    if (fin.parentElement !== couche || fin.nextSibling) couche.append(fin);
  }
  couche.classList.remove("selecting");
}

/**
 * Puts the layer's end element right beside the moving end of the selection.
 * The element covers the whole layer while a selection is made: where the
 * pointer passes over empty parts of the page it lands on that element, and
 * the selection then stops at the text next to it instead of running on to
 * the end of the layer.
 */
function placerFin(range: Range, debutBouge: boolean): void {
  let ancre: Node | null = debutBouge ? range.startContainer : range.endContainer;
  if (ancre instanceof Text) ancre = ancre.parentNode;
  if (!debutBouge && range.endOffset === 0 && ancre) {
    // an end at a run's very start belongs to the run before it
    do {
      while (ancre && !ancre.previousSibling) ancre = ancre.parentNode;
      ancre = ancre?.previousSibling ?? null;
    } while (ancre && ancre.childNodes.length === 0);
  }
  const el = ancre instanceof Element ? ancre : null;
  const couche = el?.parentElement?.closest<HTMLElement>(`.${CLASSE_COUCHE}`);
  const fin = couche?.querySelector<HTMLElement>(`.${CLASSE_FIN}`);
  if (!el || !couche || !fin || el === fin || el.classList.contains(CLASSE_COUCHE)) return;
  const parent = el.parentElement!;
  if (parent === couche) fin.removeAttribute("style");
  else {
    // inside a marked-content group: the element still spans the layer
    const c = couche.getBoundingClientRect();
    const p = parent.getBoundingClientRect();
    Object.assign(fin.style, { left: `${c.left - p.left}px`, top: `${c.top - p.top}px`, width: `${c.width}px`, height: `${c.height}px`, right: "auto", bottom: "auto" });
  }
  const apres = debutBouge ? el : el.nextSibling;
  if (apres !== fin) parent.insertBefore(fin, apres);
}

/** Draws the bands of the selection on each page of the view (its native colour is transparent). */
function dessinerBandes(vue: HTMLElement, parPage: ReadonlyMap<number, readonly RectPage[]>): void {
  vue.querySelectorAll<HTMLElement>("[data-page]").forEach((boite) => {
    const rects = parPage.get(Number(boite.dataset.page));
    let calque = boite.querySelector<HTMLElement>(`:scope > .${CLASSE_BANDES}`);
    if (!rects?.length) {
      calque?.remove();
      return;
    }
    if (!calque) {
      calque = document.createElement("div");
      calque.className = CLASSE_BANDES;
      calque.setAttribute("aria-hidden", "true");
      boite.append(calque);
    }
    calque.replaceChildren(
      ...rects.map((r) => {
        const b = document.createElement("div");
        Object.assign(b.style, { left: `${r.x}%`, top: `${r.y}%`, width: `${r.l}%`, height: `${r.h}%` });
        return b;
      }),
    );
  });
}

/**
 * The selection helpers of the text layers of a pages view: the end element
 * follows the moving end while a selection is made, and goes back when the
 * pointer is released, the window loses focus, or a key is released with no
 * pointer down; the selection is shown as bands at its word-snapped
 * rectangles, at most once per display frame. Answers how to stop.
 */
export function suivreLaSelection(vue: HTMLElement): () => void {
  let pointeurBas = false;
  let avant: Range | null = null;
  let image = 0;
  let dessinees = false;
  const couches = () => vue.querySelectorAll<HTMLElement>(`.${CLASSE_COUCHE}`);
  const toutRemettre = () => couches().forEach(remettreFin);
  const bandes = () => {
    image = 0;
    const sel = document.getSelection();
    const range = sel && sel.rangeCount > 0 && !sel.isCollapsed ? sel.getRangeAt(0) : null;
    const s = range && range.intersectsNode(vue) ? selectionParPage(vue, range) : null;
    // a selection elsewhere (a field being typed in) leaves the pages alone
    if (!s && !dessinees) return;
    dessinerBandes(vue, s?.parPage ?? new Map());
    dessinees = s !== null;
  };
  const changement = () => {
    if (image === 0) image = requestAnimationFrame(bandes);
    const sel = document.getSelection();
    if (!sel || sel.rangeCount === 0) {
      avant = null;
      toutRemettre();
      return;
    }
    const range = sel.getRangeAt(0);
    let dedans = false;
    couches().forEach((c) => {
      if (range.intersectsNode(c)) {
        dedans = true;
        if (pointeurBas) c.classList.add("selecting");
      } else remettreFin(c);
    });
    if (!dedans || !pointeurBas) {
      avant = range.cloneRange();
      return;
    }
    const debutBouge =
      avant !== null &&
      (range.compareBoundaryPoints(Range.END_TO_END, avant) === 0 || range.compareBoundaryPoints(Range.START_TO_END, avant) === 0);
    placerFin(range, debutBouge);
    avant = range.cloneRange();
  };
  const bas = (e: PointerEvent) => {
    pointeurBas = true;
    avant = null;
    const couche = (e.target as Element | null)?.closest?.(`.${CLASSE_COUCHE}`);
    if (couche instanceof HTMLElement && vue.contains(couche)) couche.classList.add("selecting");
  };
  const haut = () => {
    pointeurBas = false;
    toutRemettre();
  };
  const touche = () => {
    if (!pointeurBas) toutRemettre();
  };
  const arret = new AbortController();
  const { signal } = arret;
  document.addEventListener("selectionchange", changement, { signal });
  document.addEventListener("pointerdown", bas, { capture: true, signal });
  document.addEventListener("pointerup", haut, { capture: true, signal });
  document.addEventListener("pointercancel", haut, { capture: true, signal });
  window.addEventListener("blur", haut, { signal });
  document.addEventListener("keyup", touche, { signal });
  return () => {
    arret.abort();
    if (image !== 0) cancelAnimationFrame(image);
    toutRemettre();
    dessinerBandes(vue, new Map());
  };
}
