// CPU profiles of a benchmark's phases, on request: with VEROLUNE_PROFIL=<folder>
// each phase's profile of the page's main thread is written there as
// <phase>.cpuprofile (open it in the browser's developer tools).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { CDPSession, Page } from "playwright-core";

const DOSSIER_PROFIL = process.env.VEROLUNE_PROFIL;

/** Runs `fn`, its CPU profile written as `nom`.cpuprofile when profiling was asked for. */
export async function profile<T>(page: Page, nom: string, fn: () => Promise<T>): Promise<T> {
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
