// Drives the real host without a window: spawns `verolune-harness --stdio`
// with its home and application-data folders inside a scratch folder, and
// answers `invoke` calls through its JSON lines. Used by the integration
// tests and the benchmarks of the front end's store.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import type { Invoke } from "../../src/lib/bridge";

export { localEvents } from "./events";

const ICI = dirname(fileURLToPath(import.meta.url));

/** The harness binary: $VEROLUNE_HARNESS, else build/verolune-harness of this checkout. */
export const HARNESS = process.env.VEROLUNE_HARNESS || resolve(ICI, "../../../build/verolune-harness");

export interface Harness {
  invoke: Invoke;
  /** The scratch folder: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME lie inside it. */
  scratch: string;
  /** A new empty folder inside the scratch folder, for a vault. */
  folder(name: string): string;
  close(): Promise<void>;
}

export interface HarnessOptions {
  /** Variables added to the host's environment (after the test-only ones are cleared). */
  env?: Record<string, string>;
}

export function startHarness(o: HarnessOptions = {}): Harness {
  const bin = HARNESS;
  if (!existsSync(bin)) throw new Error(`verolune-harness introuvable (${bin}) : construire build/verolune-harness d'abord`);
  const scratch = mkdtempSync(join(tmpdir(), "verolune-store-"));
  const env = {
    ...process.env,
    HOME: join(scratch, "home"),
    XDG_CONFIG_HOME: join(scratch, "config"),
    XDG_DATA_HOME: join(scratch, "data"),
  };
  for (const d of [env.HOME, env.XDG_CONFIG_HOME, env.XDG_DATA_HOME]) mkdirSync(d, { recursive: true });
  delete (env as Record<string, string | undefined>).VEROLUNE_ICLOUD_ESSAI;
  delete (env as Record<string, string | undefined>).VEROLUNE_BASE_ESSAI;
  Object.assign(env, o.env);

  const child: ChildProcessWithoutNullStreams = spawn(bin, ["--stdio"], { env, stdio: ["pipe", "pipe", "pipe"] });
  const attente = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  let suivant = 1;
  let fini = false;
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += String(d)));
  const lignes = createInterface({ input: child.stdout, crlfDelay: Infinity });
  lignes.on("line", (ligne) => {
    const r = JSON.parse(ligne) as { id: number | null; ok?: unknown; err?: string };
    const p = r.id === null ? undefined : attente.get(r.id);
    if (!p) return;
    attente.delete(r.id as number);
    if ("err" in r) p.reject(r.err);
    else p.resolve(r.ok);
  });
  const quitte = new Promise<void>((res) =>
    child.on("exit", (code, signal) => {
      fini = true;
      for (const p of attente.values()) p.reject(`harness terminé (${code ?? signal}) : ${stderr}`);
      attente.clear();
      res();
    }),
  );

  const invoke: Invoke = (cmd, args = {}) =>
    new Promise((res, rej) => {
      if (fini) return rej("harness terminé");
      const id = suivant++;
      attente.set(id, { resolve: res, reject: rej });
      child.stdin.write(JSON.stringify({ id, cmd, args }) + "\n");
    });

  return {
    invoke,
    scratch,
    folder(name) {
      const d = join(scratch, name);
      mkdirSync(d, { recursive: true });
      return d;
    },
    async close() {
      child.stdin.end();
      await quitte;
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}
