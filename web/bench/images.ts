// The frames of a gesture, spread out: on a shared machine the worst frame
// alone mostly tells when another process took the core, so the median, the
// 95th percentile and the number of frames over budget are printed with it,
// and the main thread's own time (tasks, script, style and layout) over the
// gesture, read from the browser's counters.
//
// And the main thread's work in each frame, read from a trace. At 60 Hz the
// frame clock ticks every 16.7 ms and headless Chromium's clock jitters by a
// few ms even on an idle page, so the time between two frames cannot show
// whether a frame's own work fits in its budget: the processor time of the
// page's main thread between two frame starts does. It is thread time, not
// wall time: on a loaded machine a task that waits for a core does not count
// its wait.
import type { Browser, CDPSession, Page } from "playwright-core";

export interface Point {
  x: number;
  y: number;
}

export interface Images {
  pire: number;
  mediane: number;
  p95: number;
  /** Frames that missed their slot (over 20 ms: a frame on time is 16.7 ms). */
  lentes: number;
  images: number;
}

/** The frames while `geste` (a function body of `i`) runs once a frame, `n` times. */
export function imagesDuGeste(page: Page, geste: string, n: number): Promise<Images> {
  return page.evaluate(
    ([g, nombre]) =>
      new Promise<Images>((fini) => {
        const faire = new Function("i", g as string) as (i: number) => void;
        const durees: number[] = [];
        let avant = performance.now();
        let i = 0;
        const pas = () => {
          const t = performance.now();
          if (i > 0) durees.push(t - avant);
          avant = t;
          if (i++ >= (nombre as number)) {
            const tries = [...durees].sort((a, b) => a - b);
            const rang = (q: number) => tries[Math.min(tries.length - 1, Math.floor(q * tries.length))] ?? 0;
            return fini({ pire: tries[tries.length - 1] ?? 0, mediane: rang(0.5), p95: rang(0.95), lentes: durees.filter((d) => d > 20).length, images: durees.length });
          }
          faire(i);
          requestAnimationFrame(pas);
        };
        requestAnimationFrame(pas);
      }),
    [geste, n] as const,
  );
}

export interface TempsDuFil {
  taches: number;
  script: number;
  styleEtMiseEnPage: number;
}

/** The main thread's time (ms) spent while `fn` runs. */
export async function tempsDuFil<T>(page: Page, fn: () => Promise<T>): Promise<[T, TempsDuFil]> {
  const cdp: CDPSession = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const lire = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const m = new Map(metrics.map((x: { name: string; value: number }) => [x.name, x.value]));
    return { taches: m.get("TaskDuration") ?? 0, script: m.get("ScriptDuration") ?? 0, styleEtMiseEnPage: (m.get("RecalcStyleDuration") ?? 0) + (m.get("LayoutDuration") ?? 0) };
  };
  try {
    const a = await lire();
    const r = await fn();
    const b = await lire();
    return [r, { taches: (b.taches - a.taches) * 1000, script: (b.script - a.script) * 1000, styleEtMiseEnPage: (b.styleEtMiseEnPage - a.styleEtMiseEnPage) * 1000 }];
  } finally {
    await cdp.detach();
  }
}

const ms = (x: number) => `${x.toFixed(1)} ms`;
export const decrireImages = (i: Images) => `pire image ${ms(i.pire)}, médiane ${ms(i.mediane)}, 95 % sous ${ms(i.p95)}, ${i.lentes}/${i.images} au-delà de 20 ms`;
/** The time between frames, and the main thread's work in its busiest frame and at the 90th percentile. */
export function decrireImagesEtTravail({ valeur, travail }: { valeur: Images; travail: number[] }): string {
  const tri = [...travail].sort((a, b) => a - b);
  const p90 = tri.length > 0 ? tri[Math.floor(tri.length * 0.9)] : 0;
  return `${decrireImages(valeur)} ; travail par image : pire ${ms(tri.at(-1) ?? 0)}, 90e centile ${ms(p90)}`;
}
export const decrireFil = (f: TempsDuFil) => `fil principal : tâches ${ms(f.taches)}, script ${ms(f.script)}, style et mise en page ${ms(f.styleEtMiseEnPage)}`;

interface Evenement {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  tdur?: number;
  pid: number;
  tid: number;
  args?: { name?: string };
}

/**
 * From a trace's events: for each interval between two frame starts on the
 * page's main thread, the processor time of the tasks started within it (ms).
 */
export function travailParImage(evenements: readonly Evenement[]): number[] {
  const principaux = new Set<string>();
  for (const e of evenements) if (e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain") principaux.add(`${e.pid}:${e.tid}`);
  // the page's main thread: the renderer main thread that started the most frames
  const comptes = new Map<string, number>();
  for (const e of evenements) {
    const k = `${e.pid}:${e.tid}`;
    if (e.name === "BeginMainThreadFrame" && principaux.has(k)) comptes.set(k, (comptes.get(k) ?? 0) + 1);
  }
  const fil = [...comptes].sort((a, b) => b[1] - a[1])[0]?.[0];
  if (fil === undefined) return [];
  const duFil = evenements.filter((e) => `${e.pid}:${e.tid}` === fil);
  const debuts = duFil.filter((e) => e.name === "BeginMainThreadFrame").map((e) => e.ts).sort((a, b) => a - b);
  // top-level tasks only (a task may be traced inside another)
  const taches: { debut: number; temps: number }[] = [];
  let fin = -Infinity;
  for (const e of duFil.filter((x) => x.ph === "X" && x.name === "ThreadControllerImpl::RunTask" && x.dur !== undefined).sort((a, b) => a.ts - b.ts)) {
    if (e.ts < fin) continue;
    taches.push({ debut: e.ts, temps: e.tdur ?? e.dur! });
    fin = e.ts + e.dur!;
  }
  const out: number[] = [];
  let j = 0;
  for (let i = 0; i + 1 < debuts.length; i++) {
    while (j < taches.length && taches[j].debut < debuts[i]) j++;
    let temps = 0;
    for (; j < taches.length && taches[j].debut < debuts[i + 1]; j++) temps += taches[j].temps;
    out.push(temps / 1000);
  }
  return out;
}

/**
 * Runs `fn` under a light trace and answers its result with the work of each
 * frame it drew (ms); none while a phase's timeline is being traced anyway
 * (VEROLUNE_TRACE: the browser traces one thing at a time).
 */
export async function avecTravailDesImages<T>(navigateur: Browser, page: Page, fn: () => Promise<T>): Promise<{ valeur: T; travail: number[] }> {
  if (process.env.VEROLUNE_TRACE) return { valeur: await fn(), travail: [] };
  await navigateur.startTracing(page, { categories: ["toplevel", "disabled-by-default-devtools.timeline.frame"] });
  let valeur: T;
  let trace: Buffer;
  try {
    valeur = await fn();
  } finally {
    trace = await navigateur.stopTracing();
  }
  const brut = JSON.parse(trace.toString("utf8")) as { traceEvents?: Evenement[] } | Evenement[];
  return { valeur, travail: travailParImage(Array.isArray(brut) ? brut : (brut.traceEvents ?? [])) };
}

/**
 * The start of a drag as a hand makes it: pressed at `depart`, then moved to
 * `debut` in three steps, past the drag library's 6 px threshold. The button
 * stays down.
 */
export async function presser(page: Page, depart: Point, debut: Point): Promise<void> {
  await page.mouse.move(depart.x, depart.y);
  await page.mouse.down();
  await page.mouse.move(debut.x, debut.y, { steps: 3 });
}

/**
 * `n` moves of `pas` from `debut`, one per driver call, while the frames and
 * their work are measured; the button stays down for the caller to drop or
 * cancel.
 */
export function mouvementsMesures(navigateur: Browser, page: Page, debut: Point, pas: Point, n = 90): Promise<{ valeur: Images; travail: number[] }> {
  return avecTravailDesImages(navigateur, page, async () => {
    const mesure = imagesDuGeste(page, "", n);
    for (let i = 0; i < n; i++) await page.mouse.move(debut.x + i * pas.x, debut.y + i * pas.y);
    return mesure;
  });
}
