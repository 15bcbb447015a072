// Starts the real host for browser tests: build/verolune-harness --serve,
// with a scratch home whose XDG folders are empty, Paris time and a fixed
// locale. The server prints its address with its token on its first line;
// pages opened there get the same bridge, commands, front end and
// local-file rules as the desktop windows. The dialogs answer what the test
// queued and the opener only records its calls.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import type { Browser, BrowserContext, Route } from "playwright-core";
import { ouvrirFenetre, type Fenetre, type OptionsFenetre } from "./navigateur";

export const HARNAIS =
  process.env.VEROLUNE_HARNESS || fileURLToPath(new URL("../../../build/verolune-harness", import.meta.url));

/** One facility call as the server recorded it. */
export interface AppelFacilite {
  commande: string;
  /** The calling window, for the dialogs and window closing. */
  fenetre?: string;
  args: Record<string, unknown>;
}

export interface Harnais {
  /** The first line: http://127.0.0.1:PORT/?jeton=… */
  adresse: string;
  /** http://127.0.0.1:PORT */
  origine: string;
  jeton: string;
  /** The scratch home (canonical path); XDG_CONFIG_HOME and XDG_DATA_HOME lie inside. */
  home: string;
  /** What the server wrote on its error stream so far. */
  erreurs: string[];
  /** A request to the server with the token in its header. */
  requete(chemin: string, init?: RequestInit): Promise<Response>;
  /** The next folder or file picker answers this (null: cancelled). */
  repondreSelecteur(reponse: string | string[] | null): Promise<void>;
  /** The next confirm() answers this. */
  repondreConfirmation(oui: boolean): Promise<void>;
  /** Every later call of the command waits this long before it runs (0: no more, and the calls held now go on). */
  retarder(commande: string, ms: number): Promise<void>;
  /** Every dialog, opener and window call so far, in order. */
  appels(): Promise<AppelFacilite[]>;
  /** Ends the server (SIGTERM), waits for it, removes the scratch home; its exit code. */
  arreter(): Promise<number | null>;
}

export interface OptionsHarnais {
  /** Extra environment (VEROLUNE_ICLOUD_ESSAI, …); the scratch home is set anyway. */
  env?: Record<string, string>;
}

// Variables of the developer's own session that would change what the host does.
const VARIABLES_ECARTEES = ["VEROLUNE_ICLOUD_ESSAI", "VEROLUNE_BASE_ESSAI", "XDG_CONFIG_HOME", "XDG_DATA_HOME"];

export async function lancerHarnais(options: OptionsHarnais = {}): Promise<Harnais> {
  const home = realpathSync(mkdtempSync(join(tmpdir(), "verolune-harnais-")));
  const config = join(home, ".config");
  const data = join(home, ".local", "share");
  mkdirSync(config, { recursive: true });
  mkdirSync(data, { recursive: true });
  const env: NodeJS.ProcessEnv = { ...process.env };
  for (const v of VARIABLES_ECARTEES) delete env[v];
  Object.assign(env, {
    HOME: home,
    XDG_CONFIG_HOME: config,
    XDG_DATA_HOME: data,
    TZ: "Europe/Paris",
    LANG: "C.UTF-8",
    LC_ALL: "C.UTF-8",
    ...options.env,
  });

  // Standard input stays a pipe: the server ends by itself if this process dies.
  const enfant: ChildProcess = spawn(HARNAIS, ["--serve"], { env, stdio: ["pipe", "pipe", "pipe"] });
  const erreurs: string[] = [];
  createInterface({ input: enfant.stderr! }).on("line", (l) => erreurs.push(l));
  const fin = new Promise<number | null>((ok) => enfant.once("exit", (code) => ok(code)));

  const adresse = await new Promise<string>((ok, echec) => {
    const lignes = createInterface({ input: enfant.stdout! });
    const delai = setTimeout(() => echec(new Error(`le harnais n'a pas donné son adresse : ${erreurs.join("\n")}`)), 15_000);
    lignes.once("line", (l) => {
      clearTimeout(delai);
      ok(l.trim());
    });
    enfant.once("error", (e) => {
      clearTimeout(delai);
      echec(e);
    });
    void fin.then((code) => {
      clearTimeout(delai);
      echec(new Error(`le harnais s'est arrêté (code ${code}) : ${erreurs.join("\n")}`));
    });
  });
  const url = new URL(adresse);
  const jeton = url.searchParams.get("jeton") ?? "";
  const origine = url.origin;

  const requete = (chemin: string, init: RequestInit = {}) =>
    fetch(origine + chemin, {
      ...init,
      headers: { "X-Verolune-Jeton": jeton, "Content-Type": "application/json", ...(init.headers ?? {}) },
    });
  const poster = async (chemin: string, corps: unknown) => {
    const r = await requete(chemin, { method: "POST", body: JSON.stringify(corps) });
    if (!r.ok) throw new Error(`${chemin} : ${r.status} ${await r.text()}`);
  };

  let arrete: Promise<number | null> | undefined;
  return {
    adresse,
    origine,
    jeton,
    home,
    erreurs,
    requete,
    repondreSelecteur: (reponse) => poster("/__test/dossier", reponse),
    repondreConfirmation: (oui) => poster("/__test/confirmation", oui),
    retarder: (commande, ms) => poster("/__test/retard", { commande, ms }),
    appels: async () => (await (await requete("/__test/appels")).json()) as AppelFacilite[],
    arreter: () =>
      (arrete ??= (async () => {
        if (enfant.exitCode === null && enfant.signalCode === null) enfant.kill("SIGTERM");
        const code = await fin;
        rmSync(home, { recursive: true, force: true });
        return code;
      })()),
  };
}

export interface OptionsPage extends OptionsFenetre {
  /**
   * The first load starts the front end, as a desktop window's would: only
   * for a test of that start itself, since it opens whatever vault the host
   * had last.
   */
  demarrer?: boolean;
}

// The front end's own scripts, answered empty on the first load.
const scriptsDuFrontEnd = (url: URL) => url.pathname.startsWith("/assets/") && url.pathname.endsWith(".js");
const scriptVide = (route: Route) => route.fulfill({ status: 200, contentType: "text/javascript", body: "" });

/**
 * Every later page of the profile, the windows its pages open included,
 * gets the bridge but not the front end: for tests of the bridge itself.
 * An app started there would open a vault of the host's and go on calling
 * it while the test opens other vaults under it.
 */
export async function sansFrontEnd(contexte: BrowserContext): Promise<void> {
  await contexte.route(scriptsDuFrontEnd, scriptVide);
}

/**
 * A new empty profile with one page on the harness's address, once the
 * page's bridge is there. The token then lives in the profile's cookie, so
 * more pages of the same profile need only the origin.
 *
 * That first load runs the bridge but not the front end. Started there, the
 * app would open the vault the host had last (the previous test's) while the
 * test stores its own: the end of that start could write the old vault's
 * path over the new one, and its late calls could reach the host after the
 * test's vault had opened, writing one vault's rows into the other.
 */
export async function ouvrirSurHarnais(
  navigateur: Browser,
  harnais: Harnais,
  options: OptionsPage = {},
): Promise<Fenetre> {
  const fenetre = await ouvrirFenetre(navigateur, options);
  const { page } = fenetre;
  if (!options.demarrer) await page.route(scriptsDuFrontEnd, scriptVide);
  await page.goto(harnais.adresse);
  await page.waitForFunction(() => "__VEROLUNE__" in window);
  if (!options.demarrer) await page.unroute(scriptsDuFrontEnd, scriptVide);
  return fenetre;
}
