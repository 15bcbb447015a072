// How fast the desktop program shows its first screens, in the real window:
// a vault of a few years' work (see coffre.ts) and an empty one are written
// through the host, then build/verolune is started under xvfb-run with a
// scratch home where it finds that vault, three times each. The page's own
// marks (printed by test builds with VEROLUNE_MARQUES_ESSAI) give the first
// frame, the loading screen on view, the store ready and the layout on view;
// the gaps between animation frames give the longest time the page drew
// nothing; the processor time each of the program's processes has used when
// the layout comes (less swayed than the times by a busy machine) and the
// pages of memory each has touched for the first time by then (its minor
// page faults), beside what one such first touch costs on this machine; the
// summed PSS of the program's processes is read once the layout has been on
// view for a moment, with its anonymous part beside it: the pages of the
// libraries count in PSS divided among every process that maps them, other
// programs on the machine included, so that only the anonymous part compares
// runs on a shared machine. Prints figures; it is not a test.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { createBridge } from "../src/lib/bridge";
import { createSqliteBackend } from "../src/lib/localdb/backend";
import { startHarness } from "../tests/support/harness";
import { remplirCoffre } from "./coffre";

const TOURS = Number(process.env.BENCH_TOURS ?? 3);
const DELAI_MS = 90_000;
// How long the layout stays on view before the memory is read.
const REPOS_MS = Number(process.env.BENCH_REPOS_MS ?? 2_000);

const PROGRAMME = process.env.VEROLUNE_BIN ?? fileURLToPath(new URL("../../build/verolune", import.meta.url));

interface Tour {
  premiereImage?: number;
  /** The web view's own first contentful paint, when it reports one. */
  fcp?: number;
  chargement?: number;
  pret?: number;
  disposition?: number;
  /** From the program's start to the page's time origin. */
  page?: number;
  /** The longest time without a frame between the first frame and "ready". */
  blocage: number;
  pssMo?: number;
  /** The anonymous part of the PSS: what no other program's processes share. */
  anonMo?: number;
  /** PSS and its anonymous part by process name (MB). */
  pssPar?: Record<string, { pss: number; anon: number }>;
  /** Processor time of the program's processes up to the layout, by process name (ms): less swayed by a busy machine than the times. */
  cpuPar?: Record<string, number>;
  /** Pages of memory each process has touched for the first time up to the layout (its minor page faults), by process name. */
  defautsPar?: Record<string, number>;
  erreur?: string;
}

// ---- processes ----

function parents(): Map<number, number[]> {
  const enfants = new Map<number, number[]>();
  for (const nom of readdirSync("/proc")) {
    if (!/^\d+$/.test(nom)) continue;
    let stat: string;
    try {
      stat = readFileSync(`/proc/${nom}/stat`, "utf8");
    } catch {
      continue;
    }
    // The name between parentheses may hold spaces: the parent comes after it.
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    const liste = enfants.get(ppid) ?? [];
    liste.push(Number(nom));
    enfants.set(ppid, liste);
  }
  return enfants;
}

function descendants(pid: number, enfants = parents()): number[] {
  const out: number[] = [];
  const pile = [pid];
  while (pile.length) {
    const p = pile.pop()!;
    out.push(p);
    pile.push(...(enfants.get(p) ?? []));
  }
  return out;
}

function commande(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

const TICKS_PAR_S = 100;

/** User and system time of a process so far, in ms, and its minor page faults. */
function compteurs(pid: number): { cpuMs: number; defauts: number } {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const champs = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { cpuMs: ((Number(champs[11]) + Number(champs[12])) * 1000) / TICKS_PAR_S, defauts: Number(champs[7]) };
  } catch {
    return { cpuMs: 0, defauts: 0 };
  }
}

/**
 * What a first touch of a page of memory costs here, in µs: fresh memory
 * written once, less the same memory written again. In some virtual
 * machines it is tens of times what it is on a desktop, and a start-up
 * touches hundreds of thousands of pages.
 */
function coutDunePageNeuveUs(): number {
  const octets = 64 << 20;
  const mesures: number[] = [];
  for (let i = 0; i < 3; i++) {
    const b = Buffer.allocUnsafeSlow(octets);
    let t = performance.now();
    b.fill(1);
    const neuve = performance.now() - t;
    t = performance.now();
    b.fill(2);
    mesures.push(((neuve - (performance.now() - t)) * 1000) / (octets / 4096));
  }
  return mesures.sort((a, b) => a - b)[1];
}

/** A process's PSS and the anonymous part of it, in kB. */
function pssKo(pid: number): { pss: number; anon: number } {
  try {
    const texte = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const champ = (nom: string) => Number(new RegExp(`^${nom}:\\s+(\\d+) kB`, "m").exec(texte)?.[1] ?? 0);
    return { pss: champ("Pss"), anon: champ("Pss_Anon") };
  } catch {
    return { pss: 0, anon: 0 };
  }
}

/** The program's process among those xvfb-run started, and everything it started in turn. */
function processusDuProgramme(xvfbRun: number): number[] {
  const enfants = parents();
  const programme = descendants(xvfbRun, enfants).find((p) => commande(p) === "verolune");
  return programme === undefined ? [] : descendants(programme, enfants);
}

// ---- one start ----

function unTour(dossier: string): Promise<Tour> {
  const env: Record<string, string | undefined> = {
    ...process.env,
    HOME: join(dossier, "home"),
    XDG_CONFIG_HOME: join(dossier, "config"),
    XDG_DATA_HOME: join(dossier, "data"),
    XDG_CACHE_HOME: join(dossier, "cache"),
    VEROLUNE_MARQUES_ESSAI: "1",
  };
  for (const v of ["VEROLUNE_ICLOUD_ESSAI", "VEROLUNE_BASE_ESSAI", "VEROLUNE_FUMEE_ESSAI"]) delete env[v];
  const enfant = spawn("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", PROGRAMME], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let erreurs = "";
  enfant.stderr.on("data", (d) => (erreurs += String(d)));
  const marques = new Map<string, number>();
  const ecarts: { ecart: number; fin: number }[] = [];
  let lancement: number | undefined;
  let origine: number | undefined;

  return new Promise<Tour>((fin) => {
    let fini = false;
    const terminer = (tour: Tour) => {
      if (fini) return;
      fini = true;
      clearTimeout(delai);
      for (const p of processusDuProgramme(enfant.pid!).slice(0, 1)) {
        try {
          process.kill(p, "SIGTERM");
        } catch {
          // already gone
        }
      }
      enfant.once("exit", () => fin(tour));
      if (enfant.exitCode !== null) fin(tour);
    };
    const delai = setTimeout(() => terminer({ blocage: 0, erreur: `pas de disposition en ${DELAI_MS / 1000} s : ${erreurs.slice(-400)}` }), DELAI_MS);
    const apresLancement = (t: number | undefined) => (t === undefined || lancement === undefined ? undefined : t - lancement);

    createInterface({ input: enfant.stdout }).on("line", (ligne) => {
      // BENCH_SORTIE=1 shows what else the program printed (the page's console).
      if (process.env.BENCH_SORTIE) console.log(`  | ${ligne}`);
      if (!ligne.startsWith("marque: ")) return;
      let m: { lancement?: number; origine?: number; marque?: string; t?: number; ecart?: number; fin?: number };
      try {
        m = JSON.parse(ligne.slice(8));
      } catch {
        return;
      }
      if (m.lancement !== undefined) lancement = m.lancement;
      if (m.ecart !== undefined && m.fin !== undefined) ecarts.push({ ecart: m.ecart, fin: m.fin });
      if (m.origine !== undefined && origine === undefined) origine = m.origine;
      if (m.marque && m.t !== undefined && !marques.has(m.marque)) marques.set(m.marque, m.t);
      if (m.marque === "verolune:disposition" && !fini) {
        const cpuPar: Record<string, number> = {};
        const defautsPar: Record<string, number> = {};
        for (const p of processusDuProgramme(enfant.pid!)) {
          const c = compteurs(p);
          cpuPar[commande(p)] = (cpuPar[commande(p)] ?? 0) + c.cpuMs;
          defautsPar[commande(p)] = (defautsPar[commande(p)] ?? 0) + c.defauts;
        }
        setTimeout(() => {
          const pssPar: Record<string, { pss: number; anon: number }> = {};
          let pss = 0;
          let anon = 0;
          for (const p of processusDuProgramme(enfant.pid!)) {
            const ko = pssKo(p);
            pss += ko.pss;
            anon += ko.anon;
            const par = (pssPar[commande(p)] ??= { pss: 0, anon: 0 });
            par.pss += ko.pss / 1024;
            par.anon += ko.anon / 1024;
          }
          const debut = marques.get("verolune:premiere-image") ?? 0;
          const pret = marques.get("verolune:pret") ?? 0;
          const blocage = ecarts
            .filter((e) => e.fin > debut && e.fin - e.ecart < pret)
            .reduce((n, e) => Math.max(n, e.ecart), 0);
          terminer({
            premiereImage: apresLancement(marques.get("verolune:premiere-image")),
            fcp: apresLancement(marques.get("first-contentful-paint")),
            chargement: apresLancement(marques.get("verolune:chargement")),
            pret: apresLancement(marques.get("verolune:pret")),
            disposition: apresLancement(marques.get("verolune:disposition")),
            page: apresLancement(origine),
            blocage,
            pssMo: pss / 1024,
            anonMo: anon / 1024,
            pssPar,
            cpuPar,
            defautsPar,
          });
        }, REPOS_MS);
      }
    });
    enfant.on("exit", () => terminer({ blocage: 0, erreur: `programme terminé : ${erreurs.slice(-400)}` }));
  });
}

// ---- figures ----

const ms = (x: number | undefined) => (x === undefined ? "—" : `${Math.round(x)} ms`);

function meilleurEtMediane(xs: (number | undefined)[]): [number | undefined, number | undefined] {
  const v = xs.filter((x): x is number => x !== undefined).sort((a, b) => a - b);
  if (v.length === 0) return [undefined, undefined];
  return [v[0], v[Math.floor(v.length / 2)]];
}

const MOMENTS = ["premiereImage", "fcp", "chargement", "pret", "disposition"] as const;

function resume(nom: string, tours: Tour[], objectifs: Partial<Record<keyof Tour, number>>, coutPageUs: number): void {
  for (const t of tours.filter((t) => t.erreur)) console.log(`  échec : ${t.erreur}`);
  const bons = tours.filter((t) => !t.erreur);
  console.log(`${nom} (${bons.length} démarrages sur ${tours.length}) : meilleur / médiane`);
  console.log(`  ${"".padEnd(56)} ${"depuis la page".padStart(17)}   ${"depuis le lancement".padStart(19)}`);
  const libelles: Record<string, string> = {
    premiereImage: "première image",
    fcp: "(première image avec contenu, selon la vue web)",
    chargement: "« Chargement… » à l'écran",
    pret: "base prête",
    disposition: "disposition et navigation à l'écran",
    blocage: "plus longue tâche sans image (première image → prête)",
    page: "lancement → début de la page",
    pssMo: "PSS des processus",
    anonMo: "  dont anonyme",
  };
  const deux = (xs: (number | undefined)[], fmt: (x: number | undefined) => string) => {
    const [meilleur, mediane] = meilleurEtMediane(xs);
    return [`${fmt(meilleur)} / ${fmt(mediane)}`, mediane] as const;
  };
  const verdict = (cle: keyof Tour, mediane: number | undefined, fmt: (x: number | undefined) => string) => {
    const objectif = objectifs[cle];
    if (objectif === undefined || mediane === undefined) return "";
    return `  (objectif ≤ ${fmt(objectif)} : ${mediane <= objectif ? "atteint" : "MANQUÉ"})`;
  };
  for (const cle of MOMENTS) {
    const [page, mediane] = deux(bons.map((t) => (t[cle] === undefined || t.page === undefined ? undefined : (t[cle] as number) - t.page)), ms);
    const [lancement] = deux(bons.map((t) => t[cle] as number | undefined), ms);
    console.log(`  ${libelles[cle].padEnd(56)} ${page.padStart(17)}   ${lancement.padStart(19)}${verdict(cle, mediane, ms)}`);
  }
  const mo = (x: number | undefined) => (x === undefined ? "—" : `${Math.round(x)} Mo`);
  for (const [cle, fmt] of [["blocage", ms], ["page", ms], ["pssMo", mo], ["anonMo", mo]] as const) {
    const [texte, mediane] = deux(bons.map((t) => t[cle]), fmt);
    console.log(`  ${libelles[cle].padEnd(56)} ${texte.padStart(17)}${verdict(cle, mediane, fmt)}`);
  }
  const parProcessus = bons.at(-1)?.pssPar;
  if (parProcessus) {
    const detail = Object.entries(parProcessus)
      .map(([nom, x]) => `${nom} ${Math.round(x.pss)} Mo (anonyme ${Math.round(x.anon)})`)
      .join(", ");
    console.log(`  ${"(dernier démarrage, par processus)".padEnd(56)} ${detail}`);
  }
  const noms = [...new Set(bons.flatMap((t) => Object.keys(t.cpuPar ?? {})))];
  for (const nom of noms) {
    const [texte] = deux(bons.map((t) => t.cpuPar?.[nom]), ms);
    console.log(`  ${`temps processeur jusqu'à la disposition : ${nom}`.padEnd(56)} ${texte.padStart(17)}`);
  }
  for (const nom of noms) {
    const [meilleur, mediane] = meilleurEtMediane(bons.map((t) => t.defautsPar?.[nom]));
    if (meilleur === undefined || mediane === undefined) continue;
    const milliers = (x: number) => `${Math.round(x / 1000)} k`;
    const texte = `${milliers(meilleur)} / ${milliers(mediane)}`;
    console.log(`  ${`pages neuves jusqu'à la disposition : ${nom}`.padEnd(56)} ${texte.padStart(17)}  (≈ ${ms((mediane * coutPageUs) / 1000)} ici)`);
  }
}

async function preparer(dossier: string, plein: boolean): Promise<string> {
  for (const d of ["home", "config", "data", "cache"]) mkdirSync(join(dossier, d), { recursive: true });
  // Where a new profile's search finds a vault: the home folder's VEROLUNE.
  const racine = join(dossier, "home", "VEROLUNE");
  mkdirSync(racine);
  const harness = startHarness();
  try {
    const bridge = createBridge(harness.invoke);
    if (plein) return await remplirCoffre(bridge, racine);
    await bridge.openVault(racine);
    await createSqliteBackend(bridge).open();
    return "coffre vide";
  } finally {
    await harness.close();
  }
}

export async function main(): Promise<void> {
  if (!existsSync(PROGRAMME)) throw new Error(`programme introuvable : ${PROGRAMME} (construire build/verolune d'abord)`);
  const racine = mkdtempSync(join(tmpdir(), "verolune-bureau-"));
  const charge = loadavg().map((x) => x.toFixed(1)).join(" ");
  console.log(`charge de la machine : ${charge} (${cpus().length} cœurs) ; les temps comptent depuis le début de la page et depuis le lancement du programme`);
  const coutPageUs = coutDunePageNeuveUs();
  console.log(`première écriture d'une page de mémoire : ${coutPageUs.toFixed(1)} µs`);
  try {
    const cas = [
      ["grand coffre", true, { premiereImage: 300, chargement: 500, pret: 1200, disposition: 1500, blocage: 100, pssMo: 450 }],
      ["coffre vide", false, { disposition: 600 }],
    ] as const;
    // BENCH_COFFRES=grand or vide runs only that one.
    const seul = process.env.BENCH_COFFRES;
    for (const [nom, plein, objectifs] of cas.filter(([, plein]) => !seul || seul === (plein ? "grand" : "vide"))) {
      const dossier = join(racine, plein ? "grand" : "vide");
      const contenu = await preparer(dossier, plein);
      console.log(`${nom} : ${contenu}`);
      const tours: Tour[] = [];
      for (let i = 0; i < TOURS; i++) tours.push(await unTour(dossier));
      resume(nom, tours, objectifs, coutPageUs);
    }
  } finally {
    rmSync(racine, { recursive: true, force: true });
  }
}
