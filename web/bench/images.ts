// The frames of a gesture, spread out: on a shared machine the worst frame
// alone mostly tells when another process took the core, so the median, the
// 95th percentile and the number of frames over budget are printed with it,
// and the main thread's own time (tasks, script, style and layout) over the
// gesture, read from the browser's counters.
import type { CDPSession, Page } from "playwright-core";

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
export const decrireFil = (f: TempsDuFil) => `fil principal : tâches ${ms(f.taches)}, script ${ms(f.script)}, style et mise en page ${ms(f.styleEtMiseEnPage)}`;
