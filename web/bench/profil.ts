// CPU profiles of a benchmark's phases, on request: with VEROLUNE_PROFIL=<folder>
// each phase's profile of the page's main thread is written there as
// <phase>.cpuprofile (open it in the browser's developer tools). With
// VEROLUNE_TRACE=<folder>, each phase's timeline trace (script, style,
// layout, paint) is written there as <phase>.trace.json instead.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { CDPSession, Page } from "playwright-core";

const DOSSIER_PROFIL = process.env.VEROLUNE_PROFIL;
const DOSSIER_TRACE = process.env.VEROLUNE_TRACE;

/** Runs `fn`, its CPU profile written as `nom`.cpuprofile when profiling was asked for. */
export async function profile<T>(page: Page, nom: string, fn: () => Promise<T>): Promise<T> {
  if (DOSSIER_TRACE) return trace(page, nom, fn);
  if (!DOSSIER_PROFIL) return fn();
  const cdp: CDPSession = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  try {
    return await fn();
  } finally {
    const { profile: p } = await cdp.send("Profiler.stop");
    mkdirSync(DOSSIER_PROFIL, { recursive: true });
    writeFileSync(join(DOSSIER_PROFIL, `${nom}.cpuprofile`), JSON.stringify(p));
    await cdp.detach();
  }
}

async function trace<T>(page: Page, nom: string, fn: () => Promise<T>): Promise<T> {
  const cdp: CDPSession = await page.context().newCDPSession(page);
  const evenements: unknown[] = [];
  cdp.on("Tracing.dataCollected", (e: { value: unknown[] }) => void evenements.push(...e.value));
  // With the tasks, the frames and the script's samples, so that a frame's work can be told apart in the trace.
  const categories = [
    "toplevel",
    "devtools.timeline",
    "disabled-by-default-devtools.timeline",
    "disabled-by-default-devtools.timeline.frame",
    "disabled-by-default-v8.cpu_profiler",
    "disabled-by-default-v8.cpu_profiler.hires",
  ];
  await cdp.send("Tracing.start", { categories: categories.join(","), transferMode: "ReportEvents" });
  try {
    return await fn();
  } finally {
    const fini = new Promise<void>((ok) => cdp.once("Tracing.tracingComplete", () => ok()));
    await cdp.send("Tracing.end");
    await fini;
    mkdirSync(DOSSIER_TRACE!, { recursive: true });
    writeFileSync(join(DOSSIER_TRACE!, `${nom}.trace.json`), JSON.stringify({ traceEvents: evenements }));
    await cdp.detach();
  }
}
