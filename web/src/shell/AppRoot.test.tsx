// @vitest-environment jsdom
// The root view over the window's real store, with a recording host behind it.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createFakeHost, type FakeHostOptions } from "../../tests/unit/fakeHost";
import { demonter, monter } from "../../tests/unit/montage";

// Each case loads the whole front end afresh, as a page load does: slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => {
  demonter();
  localStorage.clear();
  delete (window as { __VEROLUNE__?: unknown }).__VEROLUNE__;
  vi.restoreAllMocks();
});

async function fenetre(
  o: { label?: string; racine?: string | null; host?: FakeHostOptions; chemin?: string; langue?: "fr" | "en" } = {},
) {
  vi.resetModules();
  localStorage.setItem("verolune.langue", o.langue ?? "fr");
  if (o.racine !== null) localStorage.setItem("tressin.vaultRoot", o.racine ?? "/v");
  history.replaceState(null, "", o.chemin ?? "/");
  const host = createFakeHost(o.host);
  Object.defineProperty(window, "__VEROLUNE__", {
    configurable: true,
    value: {
      invoke: host.invoke,
      emit: async () => {},
      listen: async () => () => {},
      convertFileSrc: (p: string) => p,
      label: o.label ?? "main",
      createWindow: async () => {},
      closeWindow: async () => {},
    },
  });
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // Marks are set once per page load: this one is a new load.
  performance.clearMarks();
  const taches = await import("./taches");
  const ordre: string[] = [];
  const avantLaDisposition: string[] = [];
  const arrets = { n: 0 };
  for (const nom of Object.keys(taches.TACHES) as (keyof typeof taches.TACHES)[]) {
    vi.spyOn(taches.TACHES, nom).mockImplementation((() => {
      ordre.push(nom);
      if (performance.getEntriesByName("verolune:disposition").length === 0) avantLaDisposition.push(nom);
      if (nom === "reparerClesImages") return Promise.reject(new Error("clé illisible"));
      if (nom === "startExternalEditWatch") return () => void arrets.n++;
      return undefined;
    }) as never);
  }
  const { AppRoot } = await import("./AppRoot");
  const { BrowserRouter } = await import("react-router-dom");
  const { SWRConfig } = await import("swr");
  const store = await import("../lib/localdb");
  void store.initLocalDB();
  await monter(
    <SWRConfig value={{ provider: () => new Map() }}>
      <BrowserRouter>
        <AppRoot />
      </BrowserRouter>
    </SWRConfig>,
  );
  const attendre = async (texte: string) => {
    for (let i = 0; i < 1000 && !document.body.textContent!.includes(texte); i++) {
      await act(async () => {
        await new Promise((ok) => setTimeout(ok, 10));
      });
    }
    expect(document.body.textContent).toContain(texte);
  };
  const attendreTaches = async (n: number) => {
    for (let i = 0; i < 1000 && ordre.length < n; i++) {
      await act(async () => {
        await new Promise((ok) => setTimeout(ok, 10));
      });
    }
  };
  return { host, store, ordre, arrets, avantLaDisposition, attendre, attendreTaches };
}

describe("background jobs", () => {
  it("the main window starts them once, in order, when the store is ready and the layout on view, and again after a retry", async () => {
    const f = await fenetre();
    await f.attendre("Tableau de bord");
    await f.attendreTaches(5);
    expect(f.avantLaDisposition).toEqual([]);
    expect(f.ordre).toEqual([
      "startDeckFolderWatch",
      "startCourseProjection",
      "startAnnotatedProjection",
      "reparerClesImages",
      "startExternalEditWatch",
    ]);
    // The failed image repair is only logged.
    await act(async () => {});
    expect(console.warn).toHaveBeenCalledWith("[images] réparation impossible", expect.any(Error));

    await act(async () => {
      await f.store.initLocalDB();
    });
    await f.attendre("Tableau de bord");
    await f.attendreTaches(10);
    expect(f.arrets.n).toBe(1);
    expect(f.ordre).toHaveLength(10);
  });

  it.each([
    ["a route window reloaded without its target", "fenetre-lx3k-0", "/planning", "Planning"],
    ["a window whose address holds a target", "main", "/?fenetre=route&chemin=%2Fplanning", "Tableau de bord"],
  ])("%s starts none", async (_cas, label, chemin, ecran) => {
    const f = await fenetre({ label, chemin });
    await f.attendre(ecran);
    expect(f.ordre).toEqual([]);
  });

  it.each([
    ["fr", "ce coffre est déjà ouvert dans un autre programme Verolune, ferme-le là-bas avant de l'ouvrir ici : /v"],
    ["en", "this vault is already open in another Verolune program, close it there before opening it here: /v"],
  ] as const)("a vault another program has open: the host's refusal in the page's language (%s)", async (langue, vu) => {
    const message = "ce coffre est déjà ouvert dans un autre programme Verolune, ferme-le là-bas avant de l'ouvrir ici : /v";
    const f = await fenetre({ langue, host: { vaults: { "/v": message } } });
    await f.attendre(langue === "fr" ? "Réessayer" : "Try again");
    expect(document.querySelector(".vault-error")!.textContent).toBe(vu);
  });
});

describe("stages", () => {
  it("without a vault anywhere: the setup screen", async () => {
    const f = await fenetre({ racine: null });
    await f.attendre("Où ranger tes cours ?");
    expect(document.querySelector(".vault-card button")!.textContent).toBe("Choisir le dossier");
  });

  it("a vault that cannot open: the store's message as it is, with a retry", async () => {
    const message = "dossier introuvable : /v. Rien n'a été effacé.";
    const f = await fenetre({ host: { vaults: { "/v": message } } });
    await f.attendre("Base locale inaccessible");
    expect(document.querySelector(".vault-error")!.textContent).toBe(message);
    expect([...document.querySelectorAll(".vault-actions button")].map((b) => b.textContent)).toEqual([
      "Réessayer",
      "Retrouver mon dossier",
    ]);
    expect(f.ordre).toEqual([]);
  });
});
