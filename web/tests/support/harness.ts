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
  /** Kills the host at once (SIGKILL), as a crash would; the scratch folder stays. */
  tuer(): Promise<void>;
  /** The host's process id (benchmarks read its processor time). */
  pid: number | undefined;
}

export interface HarnessOptions {
  /** Variables added to the host's environment (after the test-only ones are cleared). */
  env?: Record<string, string>;
  /** The scratch folder of an earlier host, to start again over its files (a restart); it is kept on close. */
  scratch?: string;
}

// The text JSON.stringify would give for a list of numbers 0 to 255, written
// straight into bytes: a package of megabytes is tens of millions of
// characters, which the generic writer and the UTF-8 conversion after it
// take seconds to produce. Anything else in the list: nothing.
function octetsEnTexte(liste: ArrayLike<unknown>): Buffer | undefined {
  const out = Buffer.allocUnsafe(liste.length * 4 + 2);
  const sures = liste instanceof Uint8Array;
  let p = 0;
  out[p++] = 0x5b;
  for (let i = 0; i < liste.length; i++) {
    const b = liste[i] as number;
    if (!sures && (typeof b !== "number" || !Number.isInteger(b) || b < 0 || b > 255)) return undefined;
    if (i > 0) out[p++] = 0x2c;
    if (b >= 100) out[p++] = 0x30 + Math.floor(b / 100);
    if (b >= 10) out[p++] = 0x30 + (Math.floor(b / 10) % 10);
    out[p++] = 0x30 + (b % 10);
  }
  out[p++] = 0x5d;
  return out.subarray(0, p);
}

const MARQUE_OCTETS = "\u0000octets\u0000";

// Typed arrays are written as lists of numbers, as the window's bridge writes them.
const enListes = (_: string, v: unknown) => (ArrayBuffer.isView(v) && !(v instanceof DataView) ? Array.from(v as Uint8Array) : v);

/** The request's line, in pieces to write one after the other. */
export function ligneDeRequete(id: number, cmd: string, args: Record<string, unknown>): (string | Buffer)[] {
  const simple = () => [JSON.stringify({ id, cmd, args }, enListes) + "\n"];
  const liste = args !== null && typeof args === "object" ? args.bytes : undefined;
  const octets =
    (Array.isArray(liste) || liste instanceof Uint8Array) && liste.length > 1024 ? octetsEnTexte(liste) : undefined;
  if (!octets) return simple();
  const texte = JSON.stringify({ id, cmd, args: { ...args, bytes: MARQUE_OCTETS } }, enListes);
  const marque = JSON.stringify(MARQUE_OCTETS);
  const i = texte.indexOf(marque);
  // The mark met in another argument too: the plain way.
  if (i !== texte.lastIndexOf(marque)) return simple();
  return [texte.slice(0, i), octets, texte.slice(i + marque.length) + "\n"];
}

export function startHarness(o: HarnessOptions = {}): Harness {
  const bin = HARNESS;
  if (!existsSync(bin)) throw new Error(`verolune-harness introuvable (${bin}) : construire build/verolune-harness d'abord`);
  const scratch = o.scratch ?? mkdtempSync(join(tmpdir(), "verolune-store-"));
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
  // A host killed on purpose can leave a request half written: the pipe then
  // breaks, and the calls waiting on it are rejected when the host exits.
  child.stdin.on("error", () => undefined);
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
      for (const morceau of ligneDeRequete(id, cmd, args)) child.stdin.write(morceau);
    });

  return {
    invoke,
    scratch,
    pid: child.pid,
    folder(name) {
      const d = join(scratch, name);
      mkdirSync(d, { recursive: true });
      return d;
    },
    async close() {
      child.stdin.end();
      await quitte;
      if (!o.scratch) rmSync(scratch, { recursive: true, force: true });
    },
    async tuer() {
      if (!fini) child.kill("SIGKILL");
      await quitte;
    },
  };
}
