// The front end against the real host, through the loopback bridge: the
// page-side global, the commands, the facilities, the events between pages
// and the local-file scheme, as the desktop windows have them.
import { existsSync, mkdirSync, mkdtempSync, realpathSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import type {} from "../../src/lib/bridge";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, ouvrirSurHarnais, sansFrontEnd, type Harnais } from "./harnais";

let navigateur: Browser;
let harnais: Harnais;
const fenetres: Fenetre[] = [];

beforeAll(async () => {
  [navigateur, harnais] = await Promise.all([lancerNavigateur(), lancerHarnais()]);
});
afterAll(async () => {
  for (const f of fenetres) expect(f.erreurs).toEqual([]);
  await navigateur?.close();
  expect(await harnais?.arreter()).toBe(0);
});

// The pages of these tests, and the windows they open, run the bridge
// alone. The app would open the host's last vault, write its own rows and
// messages (the planning window creates its base event types), and keep
// loading while a test opens another vault under it.
async function nouvellePage(): Promise<Fenetre> {
  const f = await ouvrirSurHarnais(navigateur, harnais);
  await sansFrontEnd(f.contexte);
  fenetres.push(f);
  return f;
}

const attendreQue = async (condition: () => Promise<boolean>, ms = 5000) => {
  const fin = Date.now() + ms;
  while (!(await condition())) {
    if (Date.now() > fin) throw new Error("délai dépassé");
    await new Promise((ok) => setTimeout(ok, 25));
  }
};

describe("a new profile on the harness page", () => {
  it("opens the vault picked through the queued answer and round-trips SQL through the page", async () => {
    const { page } = await nouvellePage();
    // The token went into the profile's cookie; the address is the desktop's.
    expect(page.url()).toBe(`${harnais.origine}/`);
    expect(await page.evaluate(() => window.__VEROLUNE__!.label)).toBe("main");

    const coffre = join(harnais.home, "Études médicales");
    mkdirSync(coffre);
    await harnais.repondreSelecteur(coffre);

    const r = await page.evaluate(async () => {
      const v = window.__VEROLUNE__!;
      const raté = (p: Promise<unknown>) => p.then((x) => ({ résolu: x }), (e: unknown) => ({ rejeté: e }));
      const avant = await raté(v.invoke("db_query", { sql: "SELECT 1", params: [] }));
      const dossier = (await v.invoke("plugin:dialog|open", {
        options: { directory: true, multiple: false, title: "Choisir le dossier Verolune" },
      })) as string;
      const ouvert = await v.invoke("vault_open", { root: dossier });
      const lignes = await v.invoke("db_batch", {
        stmts: [
          { sql: "CREATE TABLE essai (id TEXT PRIMARY KEY, v)", params: [] },
          { sql: "INSERT INTO essai VALUES (?, ?)", params: ["a", 1] },
          ["INSERT INTO essai VALUES (?, ?)", ["b", "deux é"]],
        ],
      });
      const rangees = await v.invoke("db_query", { sql: "SELECT id, v FROM essai ORDER BY id", params: [] });
      const inconnue = await raté(v.invoke("vault_ouvrir", { root: dossier }));
      const mauvaisArgs = await raté(v.invoke("db_query", { sql: 3 }));
      const annulé = await v.invoke("plugin:dialog|open", { options: { directory: true } });
      return { avant, dossier, ouvert, lignes, rangees, inconnue, mauvaisArgs, annulé };
    });

    expect(r.avant).toEqual({ rejeté: "vault non ouvert" });
    expect(r.dossier).toBe(coffre);
    expect(r.ouvert).toMatchObject({ root: coffre, created: true });
    expect(r.lignes).toBe(2);
    expect(r.rangees).toEqual([
      { id: "a", v: 1 },
      { id: "b", v: "deux é" },
    ]);
    expect(r.inconnue).toEqual({ rejeté: "Command vault_ouvrir not found" });
    expect(String((r.mauvaisArgs as { rejeté: string }).rejeté)).toMatch(/^invalid args `sql` for command `db_query`/);
    // Nothing queued: the picker answers as if cancelled.
    expect(r.annulé).toBeNull();
    expect(existsSync(join(coffre, "verolune.db"))).toBe(true);

    const pickers = (await harnais.appels()).filter((a) => a.commande === "plugin:dialog|open");
    expect(pickers[0]).toEqual({
      commande: "plugin:dialog|open",
      fenetre: "main",
      args: { directory: true, multiple: false, title: "Choisir le dossier Verolune" },
    });
    await capturer(page, "harnais-page");
  });
});

describe("the app's own start-up on the real host", () => {
  it("sets the vault up from the setup screen's button with the queued folder", async () => {
    // A host of its own: the other tests leave a last-vault file behind.
    const neuf = await lancerHarnais();
    let f: Fenetre | undefined;
    try {
      f = await ouvrirSurHarnais(navigateur, neuf, { demarrer: true });
      const bouton = f.page.getByRole("button", { name: "Choisir le dossier" });
      await bouton.waitFor();
      const coffre = join(neuf.home, "Médecine");
      mkdirSync(coffre);
      await neuf.repondreSelecteur(coffre);
      await bouton.click();
      await bouton.waitFor({ state: "detached" });
      await f.page.getByText("Chargement…").waitFor({ state: "detached" });
      for (const nom of ["verolune.db", "Cours", "Decks"]) expect(existsSync(join(coffre, nom))).toBe(true);
      expect(await f.page.evaluate(() => localStorage.getItem("tressin.vaultRoot"))).toBe(coffre);
      await capturer(f.page, "harnais-coffre-ouvert");
      expect(f.erreurs).toEqual([]);
    } finally {
      // Its pages go first, or they keep calling a host that has gone.
      await f?.contexte.close();
      expect(await neuf.arreter()).toBe(0);
    }
  });
});

describe("a vault another program has open", () => {
  it.each([
    ["fr", 1280, 860, "ce coffre est déjà ouvert dans un autre programme Verolune, ferme-le là-bas avant de l'ouvrir ici : ", "Réessayer"],
    ["en", 900, 600, "this vault is already open in another Verolune program, close it there before opening it here: ", "Try again"],
  ])("is refused in %s at %d x %d, and opens once the other has let go", { timeout: 90_000 }, async (langue, largeur, hauteur, refus, reessayer) => {
    // Two programs: this host has the vault open, another host's window asks for it.
    const coffre = join(harnais.home, `Partagé ${langue}`);
    mkdirSync(coffre);
    const premier = await nouvellePage();
    const ouvrir = (root: string) => premier.page.evaluate((r) => window.__VEROLUNE__!.invoke("vault_open", { root: r }), root);
    await ouvrir(coffre);
    const second = await lancerHarnais();
    let f: Fenetre | undefined;
    try {
      f = await ouvrirSurHarnais(navigateur, second, { largeur, hauteur });
      await f.page.evaluate(
        ([d, l]) => {
          localStorage.setItem("tressin.vaultRoot", d);
          localStorage.setItem("verolune.langue", l);
        },
        [coffre, langue] as const,
      );
      await f.page.goto(second.origine + "/");
      await f.page.getByText(refus + coffre).waitFor();
      await capturer(f.page, `coffre-deja-ouvert-${langue}`);
      // The first program goes on with it.
      expect(await premier.page.evaluate(() => window.__VEROLUNE__!.invoke("vault_current"))).toBe(coffre);
      // The first lets go (it opens another vault): the retry opens it here.
      const ailleurs = join(harnais.home, `Ailleurs ${langue}`);
      mkdirSync(ailleurs);
      await ouvrir(ailleurs);
      await f.page.getByRole("button", { name: reessayer }).click();
      await f.page.locator(".appnav").waitFor();
      expect(f.erreurs).toEqual([]);
    } finally {
      await f?.contexte.close();
      expect(await second.arreter()).toBe(0);
    }
  });
});

describe("events between pages", () => {
  it("carries verolune:pont between two pages, each hearing every emit once", async () => {
    const { contexte, page: a, erreurs } = await nouvellePage();
    const ouverture = contexte.waitForEvent("page");
    await a.evaluate(() =>
      window.__VEROLUNE__!.createWindow("fenetre-essai-0", "/?fenetre=route&chemin=%2Fplanning", { title: "Verolune" }),
    );
    const b = await ouverture;
    b.on("pageerror", (e) => erreurs.push(e.message));
    await b.waitForFunction(() => "__VEROLUNE__" in window);
    // The label came in the address and left it again.
    expect(await b.evaluate(() => window.__VEROLUNE__!.label)).toBe("fenetre-essai-0");
    expect(new URL(b.url()).searchParams.get("etiquette")).toBeNull();

    // A window of that label exists now.
    await expect(
      a.evaluate(() => window.__VEROLUNE__!.createWindow("fenetre-essai-0", "/")),
    ).rejects.toThrow("une fenêtre « fenetre-essai-0 » existe déjà");
    // Only the app's own site.
    await expect(
      a.evaluate(() => window.__VEROLUNE__!.createWindow("fenetre-essai-1", "https://exemple.fr/")),
    ).rejects.toThrow("adresse hors de l'application refusée : https://exemple.fr/");

    const ecouter = (p: Page) =>
      p.evaluate(async () => {
        const w = window as unknown as { recus: unknown[] };
        w.recus = [];
        await window.__VEROLUNE__!.listen("verolune:pont", (e) => w.recus.push(e.payload));
      });
    const recus = (p: Page) => p.evaluate(() => (window as unknown as { recus: { origine: string }[] }).recus);
    await ecouter(a);
    await ecouter(b);

    await a.evaluate(() => window.__VEROLUNE__!.emit("verolune:pont", { origine: "a", recharge: true }));
    await b.evaluate(() =>
      window.__VEROLUNE__!.emit("verolune:pont", { origine: "b", ops: [{ kind: "delete", table: "decks", id: "d1" }] }),
    );
    await attendreQue(async () => (await recus(a)).length >= 2 && (await recus(b)).length >= 2);
    // Give a duplicate the time to show.
    await new Promise((ok) => setTimeout(ok, 300));
    for (const p of [a, b]) {
      expect(await recus(p)).toEqual([
        { origine: "a", recharge: true },
        { origine: "b", ops: [{ kind: "delete", table: "decks", id: "d1" }] },
      ]);
    }

    // A reload keeps the window's label; closing it closes the page.
    await b.reload();
    await b.waitForFunction(() => "__VEROLUNE__" in window);
    expect(await b.evaluate(() => window.__VEROLUNE__!.label)).toBe("fenetre-essai-0");
    await Promise.all([b.waitForEvent("close"), a.evaluate(() => window.__VEROLUNE__!.closeWindow("fenetre-essai-0"))]);
    await expect(a.evaluate(() => window.__VEROLUNE__!.closeWindow("fenetre-absente"))).rejects.toThrow(
      "aucune fenêtre « fenetre-absente »",
    );
  });
});

describe("facilities answered by the test", () => {
  it("alert returns at once, confirm answers the queued choice, the opener records instead of launching", async () => {
    const { contexte, page } = await nouvellePage();
    await harnais.repondreConfirmation(true);
    const r = await page.evaluate(async () => {
      const retour = window.alert("Import impossible : essai");
      const promesse = window.confirm("Supprimer ce deck ?") as unknown;
      const estPromesse = promesse instanceof Promise;
      return { retour: retour ?? null, estPromesse, oui: await promesse, non: await (window.confirm("Encore ?") as unknown) };
    });
    expect(r).toEqual({ retour: null, estPromesse: true, oui: true, non: false });

    // A link to the web with target _blank goes to the opener; the page stays.
    await page.evaluate(() => {
      const a = document.createElement("a");
      a.id = "lien-externe";
      a.href = "https://exemple.fr/cours?x=1";
      a.target = "_blank";
      a.textContent = "cours";
      document.body.append(a);
    });
    const pagesAvant = contexte.pages().length;
    await page.click("#lien-externe");

    const fichier = join(harnais.home, "fiche.pdf");
    writeFileSync(fichier, "%PDF-1.4\n");
    const ouvertures = await page.evaluate(async (fichier) => {
      const v = window.__VEROLUNE__!;
      const raté = (p: Promise<unknown>) => p.then((x) => ({ résolu: x }), (e: unknown) => ({ rejeté: e }));
      return {
        chemin: await raté(v.invoke("plugin:opener|open_path", { path: fichier })),
        horsPortee: await raté(v.invoke("plugin:opener|open_path", { path: "/etc/hostname" })),
        fichierUrl: await raté(v.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" })),
        montrer: await raté(v.invoke("plugin:opener|reveal_item_in_dir", { paths: [fichier] })),
      };
    }, fichier);
    expect(ouvertures).toEqual({
      chemin: { résolu: null },
      horsPortee: { rejeté: "hors de la portée autorisée : /etc/hostname" },
      fichierUrl: { rejeté: "adresse refusée : file:///etc/passwd" },
      montrer: { résolu: null },
    });

    await attendreQue(async () => (await harnais.appels()).some((a) => a.commande === "plugin:opener|open_url"));
    const appels = (await harnais.appels()).filter(
      (a) => a.commande.startsWith("plugin:opener|") || a.commande.startsWith("plugin:dialog|m"),
    );
    expect(appels).toEqual(
      expect.arrayContaining([
        { commande: "plugin:dialog|message", fenetre: "main", args: { message: "Import impossible : essai" } },
        { commande: "plugin:opener|open_url", args: { url: "https://exemple.fr/cours?x=1" } },
        { commande: "plugin:opener|open_path", args: { path: fichier } },
        { commande: "plugin:opener|reveal_item_in_dir", args: { paths: [fichier] } },
      ]),
    );
    expect(appels.filter((a) => a.commande === "plugin:opener|open_path")).toHaveLength(1);
    expect(page.url()).toBe(`${harnais.origine}/`);
    expect(contexte.pages().length).toBe(pagesAvant);
  });
});

describe("local files as a path of the page's own origin", () => {
  it("serves files in the scope with byte ranges and refuses the others", async () => {
    const { page, erreurs } = await nouvellePage();
    const dossier = join(harnais.home, "Cours");
    mkdirSync(dossier, { recursive: true });
    const notes = join(dossier, "notes de cours.txt");
    writeFileSync(notes, "0123456789");
    symlinkSync("/etc/hostname", join(dossier, "lien"));

    const src = await page.evaluate((p) => window.__VEROLUNE__!.convertFileSrc(p), notes);
    expect(src).toBe(`${harnais.origine}/__asset/${encodeURIComponent(notes)}`);

    const cas = [
      { nom: "whole file", chemin: notes, range: undefined, statut: 200, corps: "0123456789", plage: null },
      { nom: "a range", chemin: notes, range: "bytes=2-4", statut: 206, corps: "234", plage: "bytes 2-4/10" },
      { nom: "the tail", chemin: notes, range: "bytes=-3", statut: 206, corps: "789", plage: "bytes 7-9/10" },
      { nom: "past the end", chemin: notes, range: "bytes=20-", statut: 416, corps: null, plage: "bytes */10" },
      { nom: "outside home", chemin: "/etc/hostname", range: undefined, statut: 403, corps: null, plage: null },
      { nom: "climbing out", chemin: `${dossier}/../../../etc/hostname`, range: undefined, statut: 403, corps: null, plage: null },
      { nom: "a link out of home", chemin: join(dossier, "lien"), range: undefined, statut: 403, corps: null, plage: null },
      { nom: "missing", chemin: join(dossier, "absent.pdf"), range: undefined, statut: 404, corps: null, plage: null },
    ];
    const reponses = await page.evaluate(async (cas) => {
      const out = [];
      for (const c of cas) {
        const r = await fetch(window.__VEROLUNE__!.convertFileSrc(c.chemin), {
          headers: c.range ? { Range: c.range } : {},
        });
        const corps = await r.text();
        out.push({ statut: r.status, corps: r.ok ? corps : null, plage: r.headers.get("Content-Range") });
      }
      return out;
    }, cas);
    expect(reponses).toEqual(cas.map(({ statut, corps, plage }) => ({ statut, corps, plage })));
    // The refusals show in the console as failed loads, and only those.
    expect(erreurs.splice(0)).toEqual(
      cas.filter((c) => c.statut >= 400).map((c) => expect.stringMatching(new RegExp(`status of ${c.statut}`))),
    );

    // A vault outside the home becomes reachable once it is open, with the
    // opener's run-time grant; nothing else outside the home does.
    const ailleurs = realpathSync(mkdtempSync(join(tmpdir(), "verolune-coffre-")));
    try {
      writeFileSync(join(ailleurs, "page.txt"), "hors du home");
      const apres = await page.evaluate(async (dossier) => {
        const v = window.__VEROLUNE__!;
        const lire = async () => (await fetch(v.convertFileSrc(`${dossier}/page.txt`))).status;
        const avant = await lire();
        await v.invoke("vault_open", { root: dossier });
        const ouvrir = await v.invoke("plugin:opener|open_path", { path: `${dossier}/page.txt` }).then(
          () => "ouvert",
          (e: unknown) => e,
        );
        return { avant, apres: await lire(), ouvrir };
      }, ailleurs);
      expect(apres).toEqual({ avant: 403, apres: 200, ouvrir: "ouvert" });
      expect(erreurs.splice(0)).toEqual([expect.stringMatching(/status of 403/)]);
    } finally {
      // The open vault's first writes may still be landing in it on a slow machine.
      rmSync(ailleurs, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }

    // An image of the vault shows in the page under its content-security policy.
    const image = join(dossier, "schéma.png");
    writeFileSync(
      image,
      Buffer.from(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
        "base64",
      ),
    );
    const largeur = await page.evaluate(async (p) => {
      const img = document.createElement("img");
      img.src = window.__VEROLUNE__!.convertFileSrc(p);
      document.body.append(img);
      await img.decode();
      return img.naturalWidth;
    }, image);
    expect(largeur).toBe(1);
  });
});
