import { beforeEach, describe, expect, it, vi } from "vitest";

const meta = new Map<string, unknown>();
vi.mock("../localdb", () => ({
  localDB: {
    getMeta: async (k: string) => meta.get(k),
    setMeta: async (k: string, v: unknown) => void (v === null ? meta.delete(k) : meta.set(k, v)),
  },
}));

// One fake worker per creation: its port goes when it is terminated, as the real one's does.
const moteurs: { jobs: (() => void)[]; termine: boolean; recus: number }[] = [];
vi.mock("tesseract.js", () => ({
  OEM: { LSTM_ONLY: 1 },
  createWorker: async () => {
    const m = { jobs: [] as (() => void)[], termine: false, recus: 0 };
    moteurs.push(m);
    return {
      setParameters: async () => undefined,
      terminate: async () => void (m.termine = true),
      recognize: () => {
        if (m.termine) throw new TypeError("Cannot read properties of null (reading 'postMessage')");
        m.recus++;
        return new Promise((fin) => m.jobs.push(() => fin({ data: { blocks: [] } })));
      },
    };
  },
}));

const {
  arreterMoteurOcr,
  configurerMoteurOcr,
  ControleurOcr,
  disposerLignes,
  enregistrerPageOcr,
  etirerContraste,
  imagePnm,
  lireOcrDuDocument,
  pixelsPourMoteur,
  reconnaitrePage,
  rendrePagePourOcr,
} =
  await import("./ocr");
type PageOcr = import("./ocr").PageOcr;

const pixels = (...gris: number[]) => new Uint8ClampedArray(gris.flatMap((g) => [g, g, g, 128]));

describe("contrast stretch", () => {
  it("spreads the levels between the 2 % bounds over 0..255 and makes pixels opaque", () => {
    // 100 pixels: two at 50, ninety-six at 100, two at 150
    const px = pixels(50, 50, ...Array(96).fill(100), 150, 150);
    expect(etirerContraste(px)).toBe(true);
    expect([px[0], px[8], px[396], px[3]]).toEqual([0, 128, 255, 255]);
  });

  it("a rendered page is read back once; the engine gets its stretched pixels", async () => {
    let lectures = 0;
    const px = pixels(50, 50, ...Array(96).fill(100), 150, 150);
    const contexte = { fillStyle: "", fillRect() {}, getImageData: () => (lectures++, { data: px }) };
    configurerMoteurOcr({ creerCanvas: (width, height) => ({ width, height, getContext: () => contexte }) });
    const pdf = {
      getPage: async () => ({ getViewport: ({ scale }: { scale: number }) => ({ width: 10 * scale, height: 10 * scale }), render: () => ({ promise: Promise.resolve() }) }),
    };
    const c = await rendrePagePourOcr(pdf, 1);
    expect([c.width, pixelsPourMoteur(c)[0], pixelsPourMoteur(c)[8], pixelsPourMoteur(c)[396]]).toEqual([2480, 0, 128, 255]);
    expect(lectures).toBe(1);
  });

  it("leaves a pale page alone (light − dark < 40)", () => {
    const px = pixels(...Array(50).fill(230), ...Array(50).fill(255));
    const avant = px.slice();
    expect(etirerContraste(px)).toBe(false);
    expect(px).toEqual(avant);
  });
});

describe("the picture handed to the engine", () => {
  const texte = (o: Uint8Array, n: number) => new TextDecoder().decode(o.subarray(0, n));
  it.each([
    ["grey pixels as P5, one byte each", pixels(0, 128, 255, 7, 9, 11), 3, 2, "P5\n3 2\n255\n", [0, 128, 255, 7, 9, 11]],
    [
      "one coloured pixel makes it P6, three bytes each, alpha dropped",
      new Uint8ClampedArray([10, 10, 10, 255, 200, 100, 50, 255]),
      2,
      1,
      "P6\n2 1\n255\n",
      [10, 10, 10, 200, 100, 50],
    ],
  ])("%s", (_, px, l, h, tete, corps) => {
    const o = imagePnm(px, l, h);
    expect(texte(o, tete.length)).toBe(tete);
    expect([...o.subarray(tete.length)]).toEqual(corps);
  });
});

describe("line layout", () => {
  const mot = (text: string, confidence: number, x0: number, y0: number, x1: number, y1: number) => ({
    text,
    confidence,
    bbox: { x0, y0, x1, y1 },
  });
  const ligne = (y0: number, y1: number, ...words: ReturnType<typeof mot>[]) => ({ bbox: { x0: 0, y0, x1: 1000, y1 }, words });

  it("keeps confident words, sorts lines and reaches each box down to the next line, at most 1.9 ink heights", () => {
    const page = disposerLignes(
      [
        {
          paragraphs: [
            { lines: [ligne(300, 320, mot("loin", 90, 100, 300, 200, 320))] },
            {
              lines: [
                ligne(100, 120, mot("Le", 95, 100, 98, 140, 120), mot("cœur", 44, 150, 100, 250, 120), mot("bat", 80, 260, 100, 300, 122)),
                ligne(130, 150, mot("  ", 99, 0, 130, 10, 150)),
                ligne(125, 145, mot("vite", 60, 100, 125, 180, 145)),
              ],
            },
          ],
        },
      ],
      1000,
      1000,
    );
    expect(page.texte).toBe("Le bat\nvite\nloin");
    expect(page.mots.map((m) => [m.t, m.y, m.h, m.fin])).toEqual([
      ["Le", 9.8, 2.7, undefined], // top 98, ink 24, gap 27
      ["bat", 9.8, 2.7, true],
      ["vite", 12.5, 3.8, true], // gap 175 capped at 1.9 × 20
      ["loin", 30, 2, true], // last line: its ink height
    ]);
    expect(page.mots[0]).toMatchObject({ x: 10, l: 4 });
    expect(disposerLignes(null, 10, 10)).toEqual({ mots: [], texte: "" });
  });
});

describe("stored results", () => {
  beforeEach(() => meta.clear());

  it("purges the older families and ignores entries of the wrong shape", async () => {
    meta.set("ocr3:d", [1, 2]);
    meta.set("ocr3:d:1", { mots: [], texte: "vieux" });
    meta.set("ocr3:d:2", { mots: [], texte: "vieux" });
    meta.set("ocr:d", []);
    meta.set("ocr2:d", [1, 2, "3", 4]);
    meta.set("ocr2:d:1", { mots: [{ x: 1, y: 2, l: 3, h: 4, t: "mot", fin: true }], texte: "mot" });
    meta.set("ocr2:d:2", { mots: [{ x: "1" }], texte: "mal formé" });
    meta.set("ocr2:d:4", "texte seul");
    const lu = await lireOcrDuDocument("d");
    expect([...lu.keys()]).toEqual([1]);
    expect([...meta.keys()].filter((k) => k.startsWith("ocr3"))).toEqual([]);
    expect(meta.has("ocr:d")).toBe(true); // an empty list has nothing to purge
  });

  it("adds each page to the sorted list once, even when stored together", async () => {
    const p: PageOcr = { mots: [], texte: "" };
    await Promise.all([enregistrerPageOcr("d", 5, p), enregistrerPageOcr("d", 2, p), enregistrerPageOcr("d", 5, p)]);
    expect(meta.get("ocr2:d")).toEqual([2, 5]);
  });
});

describe("the recognition controller", () => {
  const resultat = (n: number): PageOcr => ({ mots: [], texte: `page ${n}` });

  function monter(opts: { nbPages?: number; textes?: Record<number, string>; echoue?: Set<number>; stockees?: number[]; lue?: number } = {}) {
    const faites: number[] = [];
    let enCours: { page: number; finir: () => void; echouer: () => void } | null = null;
    const c = new ControleurOcr({
      nbPages: opts.nbPages ?? 100,
      pageLue: () => opts.lue ?? 50,
      charger: async () => new Map((opts.stockees ?? []).map((p) => [p, resultat(p)])),
      texteDePage: async (p) => opts.textes?.[p] ?? "",
      reconnaitre: (p) =>
        new Promise<PageOcr>((ok, ko) => {
          enCours = {
            page: p,
            finir: () => (faites.push(p), ok(resultat(p))),
            echouer: () => ko(new Error("moteur arrêté")),
          };
        }),
      journal: () => undefined,
    });
    const attendre = () => new Promise((r) => setTimeout(r, 0));
    /** Lets the running page end, well or not, and the next one start. */
    const terminer = async (bien = true) => {
      await attendre();
      const e = enCours!;
      enCours = null;
      if (bien) e.finir();
      else e.echouer();
      await attendre();
      return e.page;
    };
    return { c, faites, terminer, attendre, courant: () => enCours?.page ?? null };
  }

  it("shows stored results without running, even for a page reported empty before they were read", async () => {
    const m = monter({ stockees: [3] });
    m.c.signalerPageVide(3);
    expect(m.courant()).toBeNull();
    await m.c.demarrer();
    expect(m.c.instantane.pret).toBe(true);
    expect(m.courant()).toBeNull();
    m.c.signalerPageVide(3);
    expect(m.courant()).toBeNull();
  });

  it("keeps the 24 waiting pages nearest the reader and takes the nearest first, the first reported on a tie", async () => {
    const m = monter({ lue: 50 });
    await m.c.demarrer();
    m.c.signalerPageVide(90); // runs at once
    for (let p = 1; p <= 30; p++) m.c.signalerPageVide(p + 35); // 36..65
    expect(m.courant()).toBe(90);
    expect(m.c.enAttente.length).toBe(24);
    // 38 and 62 lie 12 away: the one reported first stays
    expect([...m.c.enAttente].sort((a, b) => a - b)).toEqual(Array.from({ length: 24 }, (_, i) => i + 38));
    await m.terminer();
    expect(m.courant()).toBe(50);
    await m.terminer();
    expect(m.courant()).toBe(49); // 49 and 51 tie: 49 was reported first
  });

  it("stops after the page under way; reports are then ignored until asked again", async () => {
    const m = monter();
    await m.c.demarrer();
    m.c.signalerPageVide(50);
    m.c.signalerPageVide(51);
    m.c.arreter();
    expect(m.c.instantane).toMatchObject({ suspendu: true, avance: null });
    await m.terminer();
    expect(m.c.instantane.pages.has(50)).toBe(true);
    expect(m.courant()).toBeNull();
    m.c.signalerPageVide(52);
    expect(m.courant()).toBeNull();
    m.c.reconnaitreUne(52);
    expect(m.c.instantane.suspendu).toBe(false);
    expect(m.courant()).toBe(52);
  });

  it("a failed page is not a result: not queued again by itself, but run again on request", async () => {
    const m = monter();
    await m.c.demarrer();
    m.c.signalerPageVide(50);
    await m.terminer(false);
    expect(m.c.instantane.pages.has(50)).toBe(false);
    expect(m.c.instantane.avance).toBeNull();
    m.c.signalerPageVide(50);
    expect(m.courant()).toBeNull();
    m.c.reconnaitreUne(50);
    expect(m.courant()).toBe(50);
    await m.terminer();
    expect(m.c.instantane.pages.get(50)?.texte).toBe("page 50");
  });

  it("the whole document: pages with a text layer are skipped, failed ones retried, in page order", async () => {
    const plein = "x".repeat(24);
    const m = monter({ nbPages: 5, textes: { 1: plein, 3: plein }, stockees: [5] });
    await m.c.demarrer();
    m.c.signalerPageVide(4);
    await m.terminer(false); // 4 failed
    const tout = m.c.reconnaitreTout();
    await m.attendre();
    expect(m.courant()).toBe(2);
    expect(m.c.instantane.avance).toMatchObject({ faites: 0, total: 2 });
    await m.terminer();
    expect(m.courant()).toBe(4);
    await m.terminer();
    await tout;
    expect(m.faites).toEqual([2, 4]);
    expect(m.c.instantane.avance).toBeNull();
  });

  it("stopping during the scan ends it at once, so that a new request can start", async () => {
    let relacher!: () => void;
    const m = monter({ nbPages: 3 });
    const c = new ControleurOcr({
      nbPages: 3,
      pageLue: () => 1,
      charger: async () => new Map(),
      texteDePage: () => new Promise<string>((ok) => (relacher = () => ok(""))),
      reconnaitre: async (p) => resultat(p),
      journal: () => undefined,
    });
    await c.demarrer();
    void c.reconnaitreTout();
    await m.attendre();
    expect(c.instantane.avance).toMatchObject({ reperage: true, faites: 1, total: 3 });
    c.arreter();
    c.reconnaitreUne(2);
    await m.attendre();
    expect(c.instantane.pages.has(2)).toBe(true);
    relacher();
    await m.attendre();
    expect([...c.instantane.pages.keys()]).toEqual([2]);
  });
});

describe("ending the worker under a page", () => {
  const contexte = { fillStyle: "", fillRect() {}, getImageData: () => ({ data: new Uint8ClampedArray(4) }), putImageData() {} };
  const pdf = {
    getPage: async () => ({ getViewport: ({ scale }: { scale: number }) => ({ width: 100 * scale, height: 100 * scale }), render: () => ({ promise: Promise.resolve() }) }),
  };
  const tour = () => new Promise((r) => setTimeout(r, 0));

  it("a job in flight ends before the worker; a page that got the worker as it was told to end posts nothing", async () => {
    let donnerImage: () => void = () => {};
    configurerMoteurOcr({ creerCanvas: (width, height) => ({ width, height, getContext: () => contexte }), image: (c) => c });
    const enCours = reconnaitrePage(pdf, "doc", 1);
    await vi.waitFor(() => expect(moteurs.at(-1)?.recus).toBe(1));
    arreterMoteurOcr();
    await tour();
    expect(moteurs.at(-1)!.termine).toBe(false);
    moteurs.at(-1)!.jobs[0]();
    await expect(enCours).resolves.toMatchObject({ mots: [] });
    await vi.waitFor(() => expect(moteurs.at(-1)!.termine).toBe(true));

    configurerMoteurOcr({ image: (c) => new Promise((r) => (donnerImage = () => r(c))) });
    const tardive = reconnaitrePage(pdf, "doc", 2);
    await vi.waitFor(() => expect(moteurs.length).toBe(2));
    await tour();
    arreterMoteurOcr();
    await tour();
    donnerImage();
    await expect(tardive).rejects.toThrow("moteur arrêté");
    expect(moteurs[1].recus).toBe(0);
  });
});
