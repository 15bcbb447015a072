// Recognition of scanned PDF pages: the page rendered wide and stretched, the
// words and their line boxes from Tesseract, the results kept per device in
// meta entries, the window's one engine, and the per-document controller
// that recognises empty pages nearest the reader first.
import { localDB } from "../localdb";
import { caracteresVisibles, SEUIL_TEXTE_VIDE } from "./recherche";

/** One recognised word: box in percent of the rendered page; `fin` on a line's last word. */
export interface MotOcr {
  x: number;
  y: number;
  l: number;
  h: number;
  t: string;
  fin?: true;
}

export interface PageOcr {
  mots: MotOcr[];
  texte: string;
}

export const LARGEUR_OCR = 2480;
export const CONFIANCE_MIN = 45;
export const FIN_MOTEUR_MS = 60_000;
export const ATTENTE_MAX = 24;

// ---- contrast ----

/** Stretches the grey levels between the 2 % darkest and lightest pixels, in place; false when left alone. */
export function etirerContraste(px: Uint8ClampedArray): boolean {
  const n = px.length / 4;
  if (n === 0) return false;
  const hist = new Uint32Array(256);
  const gris = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    const g = Math.round((299 * px[4 * i] + 587 * px[4 * i + 1] + 114 * px[4 * i + 2]) / 1000);
    gris[i] = g;
    hist[g]++;
  }
  const u = Math.round(n * 0.02);
  let sombre = 0;
  for (let v = 0, total = 0; v < 256; v++) {
    total += hist[v];
    if (total >= u) {
      sombre = v;
      break;
    }
  }
  let clair = 255;
  for (let v = 255, total = 0; v >= 0; v--) {
    total += hist[v];
    if (total >= u) {
      clair = v;
      break;
    }
  }
  if (clair - sombre < 40) return false;
  const ecart = clair - sombre;
  // 256 levels in, 256 out: a table instead of a division per pixel (a page has 8.7 million).
  const table = new Uint8Array(256);
  for (let g = 0; g < 256; g++) table[g] = Math.min(255, Math.max(0, Math.round(((g - sombre) * 255) / ecart)));
  for (let i = 0; i < n; i++) {
    const v = table[gris[i]];
    px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = v;
    px[4 * i + 3] = 255;
  }
  return true;
}

/**
 * The pixels as a PNM file for the engine: grey (P5) when every pixel is
 * grey, as a stretched page is, else colour (P6). The engine reads these as
 * they are; a PNG would be encoded here and decoded there, about a second
 * each way for a 2,480 × 3,508 page.
 */
export function imagePnm(px: Uint8ClampedArray, largeur: number, hauteur: number): Uint8Array {
  const n = largeur * hauteur;
  let gris = true;
  for (let i = 0; i < n && gris; i++) gris = px[4 * i] === px[4 * i + 1] && px[4 * i] === px[4 * i + 2];
  const tete = new TextEncoder().encode(`${gris ? "P5" : "P6"}\n${largeur} ${hauteur}\n255\n`);
  const canaux = gris ? 1 : 3;
  const sortie = new Uint8Array(tete.length + n * canaux);
  sortie.set(tete);
  let o = tete.length;
  if (gris) for (let i = 0; i < n; i++) sortie[o++] = px[4 * i];
  else
    for (let i = 0; i < n; i++) {
      sortie[o++] = px[4 * i];
      sortie[o++] = px[4 * i + 1];
      sortie[o++] = px[4 * i + 2];
    }
  return sortie;
}

// ---- line layout ----

interface Boite {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}
interface MotMoteur {
  text: string;
  confidence: number;
  bbox: Boite;
}
interface LigneMoteur {
  bbox: Boite;
  words: MotMoteur[];
}
/** The block structure the engine answers. */
export interface BlocMoteur {
  paragraphs: { lines: LigneMoteur[] }[];
}

/** Words of confidence ≥ 45 with their line boxes reaching down to the next line (at most 1.9 ink heights). */
export function disposerLignes(blocs: readonly BlocMoteur[] | null | undefined, largeur: number, hauteur: number): PageOcr {
  const lignes: { haut: number; encre: number; mots: MotMoteur[] }[] = [];
  for (const b of blocs ?? [])
    for (const p of b.paragraphs ?? [])
      for (const l of p.lines ?? []) {
        const mots = (l.words ?? []).filter((m) => m.confidence >= CONFIANCE_MIN && m.text.trim() !== "");
        if (mots.length === 0) continue;
        const haut = Math.min(l.bbox.y0, ...mots.map((m) => m.bbox.y0));
        const bas = Math.max(l.bbox.y1, ...mots.map((m) => m.bbox.y1));
        lignes.push({ haut, encre: Math.max(1, bas - haut), mots });
      }
  lignes.sort((a, b) => a.haut - b.haut);
  const mots: MotOcr[] = [];
  const textes: string[] = [];
  lignes.forEach((ligne, i) => {
    const ecart = i + 1 < lignes.length ? lignes[i + 1].haut - ligne.haut : ligne.encre;
    const h = Math.min(Math.max(ecart, ligne.encre), 1.9 * ligne.encre);
    ligne.mots.forEach((m, j) => {
      const mot: MotOcr = {
        x: (m.bbox.x0 / largeur) * 100,
        y: (ligne.haut / hauteur) * 100,
        l: ((m.bbox.x1 - m.bbox.x0) / largeur) * 100,
        h: (h / hauteur) * 100,
        t: m.text,
      };
      if (j === ligne.mots.length - 1) mot.fin = true;
      mots.push(mot);
    });
    textes.push(ligne.mots.map((m) => m.text).join(" "));
  });
  return { mots, texte: textes.join("\n") };
}

// ---- stored results ----

const PREFIXE = "ocr2:";
const FAMILLES_ANCIENNES = ["ocr", "ocr3", "ocr4"];

function estMot(m: unknown): m is MotOcr {
  if (!m || typeof m !== "object") return false;
  const o = m as Record<string, unknown>;
  return ["x", "y", "l", "h"].every((k) => typeof o[k] === "number" && Number.isFinite(o[k])) && typeof o.t === "string";
}

/** A stored page as read back, or null when it has not the shape of one. */
export function pageOcrLue(v: unknown): PageOcr | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Record<string, unknown>;
  if (!Array.isArray(o.mots) || typeof o.texte !== "string" || !o.mots.every(estMot)) return null;
  return { mots: o.mots as MotOcr[], texte: o.texte };
}

const listeDePages = (v: unknown): number[] =>
  Array.isArray(v) ? v.filter((p): p is number => typeof p === "number" && Number.isInteger(p) && p > 0) : [];

async function purgerAnciennes(documentId: string): Promise<void> {
  for (const f of FAMILLES_ANCIENNES) {
    const pages = listeDePages(await localDB.getMeta(`${f}:${documentId}`));
    if (pages.length === 0) continue;
    for (const p of pages) await localDB.setMeta(`${f}:${documentId}:${p}`, null);
    await localDB.setMeta(`${f}:${documentId}`, null);
  }
}

/** The stored results of a document, after purging the older families. */
export async function lireOcrDuDocument(documentId: string): Promise<Map<number, PageOcr>> {
  await purgerAnciennes(documentId);
  const out = new Map<number, PageOcr>();
  for (const p of listeDePages(await localDB.getMeta(PREFIXE + documentId))) {
    const page = pageOcrLue(await localDB.getMeta(`${PREFIXE}${documentId}:${p}`));
    if (page) out.set(p, page);
  }
  return out;
}

// One change of a document's page list at a time, each over the stored value.
let listes: Promise<unknown> = Promise.resolve();

/** Writes the page entry, then adds the page to the document's sorted list. */
export async function enregistrerPageOcr(documentId: string, page: number, resultat: PageOcr): Promise<void> {
  await localDB.setMeta(`${PREFIXE}${documentId}:${page}`, resultat);
  const p = listes.then(async () => {
    const cle = PREFIXE + documentId;
    const pages = listeDePages(await localDB.getMeta(cle));
    if (pages.includes(page)) return;
    await localDB.setMeta(
      cle,
      [...pages, page].sort((a, b) => a - b),
    );
  });
  listes = p.catch(() => undefined);
  return p;
}

// ---- the engine ----

export interface MoteurOcr {
  recognize(image: unknown, options?: object, sortie?: object): Promise<{ data: { blocks?: BlocMoteur[] | null } }>;
  setParameters(p: Record<string, string>): Promise<unknown>;
  terminate(): Promise<unknown>;
}

/** How a worker is made: the app's files, never anything from elsewhere. */
export interface ConfigMoteur {
  options: Record<string, unknown>;
  /** What the engine is handed for a rendered canvas. */
  image(canvas: CanvasOcr): unknown | Promise<unknown>;
  creerCanvas(largeur: number, hauteur: number): CanvasOcr;
}

export interface CanvasOcr {
  width: number;
  height: number;
  getContext(type: "2d"): unknown;
}

export const OPTIONS_MOTEUR_APP = Object.freeze({
  workerPath: "/tesseract/worker.min.js",
  corePath: "/tesseract/tesseract-core-simd-lstm.js",
  langPath: "/tesseract",
  gzip: true,
  workerBlobURL: false,
  legacyCore: false,
  legacyLang: false,
  cacheMethod: "none",
});

let config: ConfigMoteur = {
  options: OPTIONS_MOTEUR_APP,
  image: (c) => imagePnm(pixelsPourMoteur(c), c.width, c.height),
  creerCanvas: (l, h) => {
    const c = document.createElement("canvas");
    c.width = l;
    c.height = h;
    return c as unknown as CanvasOcr;
  },
};

/** Replaces how workers are made (the tests in Node use local paths). */
export function configurerMoteurOcr(c: Partial<ConfigMoteur>): void {
  config = { ...config, ...c };
}

let moteur: Promise<MoteurOcr> | null = null;
/**
 * Workers told to end get no new job, and end once their jobs in flight are
 * done: a page that got the worker just before it was told to end must not
 * post to a port that is gone.
 */
const finis = new WeakSet<MoteurOcr>();
const enVol = new WeakMap<MoteurOcr, Set<Promise<unknown>>>();
let minuterie: ReturnType<typeof setTimeout> | null = null;

function annulerFin(): void {
  if (minuterie !== null) clearTimeout(minuterie);
  minuterie = null;
}

/** The window's one worker, created on first use; a failed creation is forgotten. */
export function moteurOcr(): Promise<MoteurOcr> {
  annulerFin();
  if (moteur) return moteur;
  const p = (async () => {
    const debut = performance.now();
    const { createWorker, OEM } = await import("tesseract.js");
    const w = (await createWorker("fra", OEM.LSTM_ONLY, config.options)) as unknown as MoteurOcr;
    await w.setParameters({ user_defined_dpi: "300", preserve_interword_spaces: "1" });
    console.info(`[ocr] moteur prêt en ${Math.round(performance.now() - debut)} ms`);
    return w;
  })();
  moteur = p;
  p.catch(() => {
    if (moteur === p) moteur = null;
  });
  return p;
}

/** Ends the worker at once. */
export function arreterMoteurOcr(): void {
  annulerFin();
  const m = moteur;
  moteur = null;
  m?.then(async (w) => {
    finis.add(w);
    await Promise.allSettled([...(enVol.get(w) ?? [])]);
    return w.terminate();
  }).catch(() => undefined);
}

function relancerFin(): void {
  annulerFin();
  minuterie = setTimeout(() => {
    minuterie = null;
    arreterMoteurOcr();
  }, FIN_MOTEUR_MS);
}

const utilisateurs = new Set<symbol>();

/**
 * A pane that may recognise pages signs on; the answer signs it off. The
 * worker ends when the last pane of the window signs off, not under another
 * pane's run.
 */
export function inscrireUtilisateurOcr(): () => void {
  const jeton = Symbol("volet");
  utilisateurs.add(jeton);
  return () => {
    if (!utilisateurs.delete(jeton)) return;
    if (utilisateurs.size === 0) arreterMoteurOcr();
  };
}

// ---- a page ----

export interface PagePdfOcr {
  getViewport(o: { scale: number }): { width: number; height: number };
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  render(o: { canvasContext: any; viewport: any }): { promise: Promise<unknown> };
  cleanup?(): unknown;
}
export interface PdfOcr {
  getPage(n: number): Promise<PagePdfOcr>;
}

interface Contexte2d {
  fillStyle: unknown;
  fillRect(x: number, y: number, l: number, h: number): void;
  getImageData(x: number, y: number, l: number, h: number): { data: Uint8ClampedArray };
}

/**
 * The pixels a rendered page's stretch left, kept for the engine: reading a
 * 2,480 × 3,508 canvas back costs hundreds of milliseconds, and writing the
 * stretched pixels into it only for them to be read again as much twice.
 */
const pixelsPrets = new WeakMap<CanvasOcr, Uint8ClampedArray>();

/** What the engine is to read of a rendered page: its stretched pixels, else the canvas's own. */
export function pixelsPourMoteur(c: CanvasOcr): Uint8ClampedArray {
  return pixelsPrets.get(c) ?? (c.getContext("2d") as Contexte2d).getImageData(0, 0, c.width, c.height).data;
}

/** The page drawn 2,480 px wide on white; its pixels, contrast stretched, for the engine (`pixelsPourMoteur`). */
export async function rendrePagePourOcr(pdf: PdfOcr, n: number): Promise<CanvasOcr> {
  const page = await pdf.getPage(n);
  const base = page.getViewport({ scale: 1 });
  const vue = page.getViewport({ scale: LARGEUR_OCR / base.width });
  const canvas = config.creerCanvas(Math.ceil(vue.width), Math.ceil(vue.height));
  const ctx = canvas.getContext("2d") as Contexte2d;
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  await page.render({ canvasContext: ctx, viewport: vue }).promise;
  const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
  etirerContraste(image.data);
  pixelsPrets.set(canvas, image.data);
  return canvas;
}

/** Renders, recognises and stores one page; a failure reaches the caller and nothing is stored. */
export async function reconnaitrePage(pdf: PdfOcr, documentId: string, n: number): Promise<PageOcr> {
  let canvas: CanvasOcr | null = null;
  const debut = performance.now();
  try {
    // The engine starts (or is found) while the page renders.
    const rendu = rendrePagePourOcr(pdf, n).then((c) => (canvas = c));
    const [c, w] = await Promise.all([rendu, moteurOcr()]);
    const rendue = performance.now();
    const image = await config.image(c);
    const preparee = performance.now();
    if (finis.has(w)) throw new Error("[ocr] moteur arrêté avant la page");
    const travail = w.recognize(image, {}, { blocks: true, text: false });
    const jobs = enVol.get(w) ?? enVol.set(w, new Set()).get(w)!;
    jobs.add(travail);
    const { data } = await travail.finally(() => jobs.delete(travail));
    const resultat = disposerLignes(data.blocks, c.width, c.height);
    const fin = performance.now();
    console.info(
      `[ocr] page ${n} : ${resultat.mots.length} mots en ${Math.round(fin - debut)} ms ` +
        `(rendue ${Math.round(rendue - debut)}, image ${Math.round(preparee - rendue)}, moteur ${Math.round(fin - preparee)})`,
    );
    await enregistrerPageOcr(documentId, n, resultat);
    return resultat;
  } finally {
    // set by the render, even when the engine failed meanwhile
    const rendue = canvas as CanvasOcr | null;
    if (rendue) {
      pixelsPrets.delete(rendue);
      rendue.width = 0;
      rendue.height = 0;
    }
    relancerFin();
  }
}

// ---- the controller ----

export interface AvanceOcr {
  faites: number;
  total: number;
  auto?: boolean;
  reperage?: boolean;
}

export interface EtatOcr {
  pages: ReadonlyMap<number, PageOcr>;
  pret: boolean;
  avance: AvanceOcr | null;
  suspendu: boolean;
}

export interface DependancesOcr {
  nbPages: number;
  charger(): Promise<Map<number, PageOcr>>;
  reconnaitre(page: number): Promise<PageOcr>;
  texteDePage(page: number): Promise<string>;
  /** The page being read now. */
  pageLue(): number;
  journal?(message: string, detail?: unknown): void;
}

/**
 * One document's recognition: empty pages reported by the pane wait (at most
 * 24, nearest the reader kept) and run one at a time; the user can ask for a
 * page, for the whole document, or stop. A page that fails stays without
 * result: it is not queued again by itself, but a request for it runs again.
 */
export class ControleurOcr {
  private etat: EtatOcr = { pages: new Map(), pret: false, avance: null, suspendu: false };
  private attente: number[] = [];
  private echouees = new Set<number>();
  private arrete = false;
  private continuer = false;
  private enCours = false;
  private ferme = false;
  private tour = 0;
  private demandees: number[] = [];

  constructor(
    private readonly d: DependancesOcr,
    private readonly surChangement: (e: EtatOcr) => void = () => undefined,
  ) {}

  get instantane(): EtatOcr {
    return this.etat;
  }

  private publier(changes: Partial<EtatOcr>): void {
    if (this.ferme) return;
    this.etat = { ...this.etat, ...changes };
    this.surChangement(this.etat);
  }

  private journal(message: string, detail?: unknown): void {
    (this.d.journal ?? ((m, x) => console.warn(m, x)))(message, detail);
  }

  async demarrer(): Promise<void> {
    try {
      const pages = await this.d.charger();
      this.publier({ pages, pret: true });
    } catch (e) {
      this.journal("[ocr] lecture des résultats impossible", e);
      this.publier({ pret: true });
    }
    this.suivanteAuto();
  }

  signalerPageVide(page: number): void {
    if (this.arrete || this.ferme || this.etat.pages.has(page) || this.attente.includes(page) || this.echouees.has(page)) return;
    this.attente.push(page);
    const lue = this.d.pageLue();
    while (this.attente.length > ATTENTE_MAX) {
      let loin = 0;
      for (let i = 1; i < this.attente.length; i++) {
        if (Math.abs(this.attente[i] - lue) >= Math.abs(this.attente[loin] - lue)) loin = i;
      }
      this.attente.splice(loin, 1);
    }
    this.suivanteAuto();
  }

  /** The pages waiting for automatic recognition, in the order they were reported. */
  get enAttente(): readonly number[] {
    return this.attente;
  }

  private suivanteAuto(): void {
    // nothing runs before the stored results are known: a page may have one
    if (this.ferme || this.enCours || !this.etat.pret) return;
    const demandee = this.demandees.shift();
    if (demandee !== undefined) {
      if (!this.etat.pages.has(demandee)) void this.executer([demandee], false);
      else this.suivanteAuto();
      return;
    }
    if (this.arrete) return;
    this.attente = this.attente.filter((p) => !this.etat.pages.has(p));
    if (this.attente.length === 0) return;
    const lue = this.d.pageLue();
    let proche = 0;
    for (let i = 1; i < this.attente.length; i++) {
      if (Math.abs(this.attente[i] - lue) < Math.abs(this.attente[proche] - lue)) proche = i;
    }
    const [page] = this.attente.splice(proche, 1);
    void this.executer([page], true);
  }

  private async executer(pages: number[], auto: boolean): Promise<void> {
    const tour = ++this.tour;
    this.enCours = true;
    this.continuer = true;
    for (let i = 0; i < pages.length; i++) {
      if (!this.continuer || this.ferme) break;
      this.publier({ avance: { faites: i, total: pages.length, ...(auto ? { auto: true } : {}) } });
      try {
        const r = await this.d.reconnaitre(pages[i]);
        this.echouees.delete(pages[i]);
        const suite = new Map(this.etat.pages);
        suite.set(pages[i], r);
        this.publier({ pages: suite });
      } catch (e) {
        this.echouees.add(pages[i]);
        this.journal(`[ocr] page ${pages[i]}`, e);
      }
    }
    if (tour !== this.tour) return;
    this.enCours = false;
    this.publier({ avance: null });
    this.suivanteAuto();
  }

  reconnaitreUne(page: number): void {
    if (this.ferme || this.etat.pages.has(page)) return;
    this.arrete = false;
    this.publier({ suspendu: false });
    if (this.enCours) {
      if (!this.demandees.includes(page)) this.demandees.push(page);
      return;
    }
    void this.executer([page], false);
  }

  async reconnaitreTout(): Promise<void> {
    if (this.enCours || this.ferme) return;
    this.arrete = false;
    this.publier({ suspendu: false });
    const tour = ++this.tour;
    this.enCours = true;
    this.continuer = true;
    const candidates: number[] = [];
    try {
      for (let p = 1; p <= this.d.nbPages; p++) {
        if (!this.continuer || tour !== this.tour) break;
        this.publier({ avance: { faites: p, total: this.d.nbPages, reperage: true } });
        if (this.etat.pages.has(p)) continue;
        if (caracteresVisibles(await this.d.texteDePage(p)) < SEUIL_TEXTE_VIDE) candidates.push(p);
      }
    } catch (e) {
      this.journal("[ocr] repérage impossible", e);
      if (tour === this.tour) {
        this.enCours = false;
        this.publier({ avance: null });
      }
      return;
    }
    if (tour !== this.tour) return;
    this.attente = this.attente.filter((p) => !candidates.includes(p));
    for (const p of candidates) this.echouees.delete(p);
    if (this.continuer && candidates.length > 0) {
      this.enCours = false;
      await this.executer(candidates, false);
      return;
    }
    this.enCours = false;
    this.publier({ avance: null });
  }

  arreter(): void {
    this.continuer = false;
    this.arrete = true;
    this.attente = [];
    this.demandees = [];
    const enReperage = this.etat.avance?.reperage === true;
    if (enReperage) {
      // the scan ends at once: a later request may start
      this.tour++;
      this.enCours = false;
    }
    this.publier({ suspendu: true, avance: null });
  }

  /** The pane closes the document: nothing more runs and nothing more is published. */
  fermer(): void {
    this.continuer = false;
    this.ferme = true;
    this.attente = [];
    this.demandees = [];
  }
}
