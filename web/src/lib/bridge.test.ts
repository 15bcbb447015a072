import { afterEach, describe, expect, it } from "vitest";
import { createBridge, isDesktop, nomDeDossier, safeName, setVaultRoot, vaultRoot } from "./bridge";

function recording(reply: (cmd: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const b = createBridge(async (cmd, args) => {
    calls.push([cmd, args]);
    return reply(cmd, args ?? {});
  });
  return { b, calls };
}

describe("command wrappers", () => {
  it("send each command with its exact keys and defaults", async () => {
    const { b, calls } = recording();
    const cases: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => b.openVault("/v"), "vault_open", { root: "/v" }],
      [() => b.findExistingVault(), "vault_find_existing", { precedent: null }],
      [() => b.currentVault(), "vault_current", {}],
      [() => b.migrateVault("/n"), "vault_migrate", { to: "/n" }],
      [() => b.renameVault("X"), "vault_rename", { nom: "X" }],
      [() => b.moveVaultTo("/p"), "vault_move_to", { parent: "/p" }],
      [() => b.tailleCoffre(), "vault_taille", {}],
      [() => b.dbExec("S"), "db_exec", { sql: "S", params: [] }],
      [() => b.dbQuery("S", [1]), "db_query", { sql: "S", params: [1] }],
      [() => b.dbBatch([{ sql: "A" }, { sql: "B", params: [2] }]), "db_batch", {
        stmts: [{ sql: "A", params: [] }, { sql: "B", params: [2] }],
      }],
      [() => b.sqliteQueryFile("a.db", "S"), "sqlite_query_file", { rel: "a.db", sql: "S", params: [] }],
      [() => b.vaultPath("a"), "vault_path", { rel: "a" }],
      [() => b.vaultExists("a"), "vault_exists", { rel: "a" }],
      [() => b.vaultWriteText("a", "t"), "vault_write_text", { rel: "a", text: "t" }],
      [() => b.vaultRemove("a"), "vault_remove", { rel: "a" }],
      [() => b.vaultRetirerSiVide("a"), "vault_retirer_si_vide", { rel: "a" }],
      [() => b.vaultMove("a", "b"), "vault_move", { from: "a", to: "b" }],
      [() => b.vaultMkdir("a"), "vault_mkdir", { rel: "a" }],
      [() => b.vaultList("a"), "vault_list", { rel: "a" }],
      [() => b.etatICloud(), "icloud_etat", {}],
      [() => b.activerICloud(), "icloud_activer", { exclure: [] }],
      [() => b.attendreICloud("a"), "icloud_attendre", { rel: "a", secondes: 120 }],
      [() => b.toutTelecharger(), "icloud_tout_telecharger", {}],
      [() => b.icloudEnvois(), "icloud_envois", {}],
      [() => b.icloudProgression(), "icloud_progression", {}],
      [() => b.journalEmpreinte("moi"), "journal_empreinte", { moi: "moi" }],
      [() => b.journalLister(), "journal_lister", { conteneur: false }],
      [() => b.journalEcrire("d", "n", "t"), "journal_ecrire", { appareil: "d", nom: "n", texte: "t" }],
      [() => b.journalLire("d", "n"), "journal_lire", { appareil: "d", nom: "n", conteneur: false }],
      [() => b.journalSupprimer("d", ["n"]), "journal_supprimer", { appareil: "d", noms: ["n"] }],
      [() => b.nomAppareil(), "journal_nom_appareil", {}],
      [() => b.openPath("/f"), "plugin:opener|open_path", { path: "/f" }],
      [() => b.openUrl("https://x"), "plugin:opener|open_url", { url: "https://x" }],
      [() => b.revealPath("/f"), "plugin:opener|reveal_item_in_dir", { paths: ["/f"] }],
      [() => b.pickRoot(), "plugin:dialog|open", {
        options: { directory: true, multiple: false, title: "Choisir le dossier Verolune" },
      }],
    ];
    for (const [run, cmd, args] of cases) {
      calls.length = 0;
      await run();
      expect(calls).toEqual([[cmd, args]]);
    }
  });

  it("carries byte arrays as lists of numbers both ways", async () => {
    const { b, calls } = recording((cmd) => (cmd === "vault_write" ? "/v/a" : [1, 2, 255]));
    // A Uint8Array goes to the transport as it is (it writes the numbers); other lists as lists.
    await b.vaultWrite("a", new Uint8Array([7, 8]));
    expect(calls[0]).toEqual(["vault_write", { rel: "a", bytes: new Uint8Array([7, 8]) }]);
    const lu = await b.vaultRead("a");
    expect(lu).toBeInstanceOf(Uint8Array);
    expect([...lu]).toEqual([1, 2, 255]);
    const z = await b.zstdDecode([40, 181, 256]);
    expect(calls[2]).toEqual(["zstd_decode", { bytes: [40, 181, 256] }]);
    expect([...z]).toEqual([1, 2, 255]);
  });

  it.each([
    [null, null],
    [[], null],
    [["/a", "/b"], "/a"],
    ["/c", "/c"],
  ])("pickRoot reads the reply %j as %j", async (reply, attendu) => {
    const { b } = recording(() => reply);
    expect(await b.pickRoot("T")).toBe(attendu);
  });

  it("puts the relative paths of a scan in composed form", async () => {
    const { b } = recording(() => [{ rel: "Cours/e\u0301te\u0301.pdf", name: "x", size: 1, modified: 2, nuage: false }]);
    const [e] = await b.vaultScan("Cours");
    expect(e.rel).toBe("Cours/\u00e9t\u00e9.pdf");
  });

  it("passes a host error text through unchanged", async () => {
    const b = createBridge(async () => {
      throw "vault non ouvert";
    });
    await expect(b.dbQuery("S")).rejects.toBe("vault non ouvert");
  });
});

describe("waiting for a file iCloud has not downloaded", () => {
  function host(attendre: () => unknown) {
    let lectures = 0;
    const calls: string[] = [];
    const b = createBridge(async (cmd, args) => {
      calls.push(cmd);
      if (cmd === "icloud_attendre") {
        expect(args).toEqual({ rel: "Cours/a/notes.txt", secondes: 120 });
        return attendre();
      }
      lectures++;
      if (lectures === 1) throw "ICLOUD_EN_TELECHARGEMENT : Cours/a/notes.txt";
      return "contenu";
    });
    return { b, calls };
  }

  it("waits and reads once more when the file arrives", async () => {
    const { b, calls } = host(() => true);
    expect(await b.vaultReadText("Cours/a/notes.txt")).toBe("contenu");
    expect(calls).toEqual(["vault_read_text", "icloud_attendre", "vault_read_text"]);
  });

  it.each([
    ["the wait runs out", () => false],
    ["the wait fails", () => {
      throw "boom";
    }],
  ])("names the file when %s", async (_, attendre) => {
    const { b, calls } = host(attendre);
    await expect(b.vaultReadText("Cours/a/notes.txt")).rejects.toBe(
      "« notes.txt » n'est pas encore arrivé d'iCloud. Vérifie la connexion, puis réessaie.",
    );
    expect(calls).toEqual(["vault_read_text", "icloud_attendre"]);
  });

  it("passes other errors on without waiting", async () => {
    const b = createBridge(async () => {
      throw "lecture de x impossible";
    });
    await expect(b.waitForIcloudFile("x", () => b.vaultReadText("x"))).rejects.toBe("lecture de x impossible");
  });
});

describe("names", () => {
  const long = "a".repeat(130);
  it.each([
    ["..Cours: 1/2", "Cours- 1-2"],
    [" .cache", ".cache"],
    ["....", "sans-nom"],
    ["", "sans-nom"],
    ["a\t\n  b", "a b"],
    ['x*?"<>|\\y', "x-------y"],
    ["Cafe\u0301", "Caf\u00e9"],
    [long, "a".repeat(120)],
    ["a".repeat(119) + " b", "a".repeat(119) + " "],
    // A cut through an emoji would leave half a surrogate pair.
    ["a".repeat(119) + "😀z", "a".repeat(119)],
    ["a".repeat(118) + "😀z", "a".repeat(118) + "😀"],
  ])("safeName(%j) is %j", (titre, attendu) => {
    expect(safeName(titre)).toBe(attendu);
  });

  it.each([
    ["/home/moi/Verolune/", "Verolune"],
    ["C:\\Users\\moi\\Coffre\\\\", "Coffre"],
    ["a/b\\c", "c"],
    ["///", ""],
    ["seul", "seul"],
  ])("nomDeDossier(%j) is %j", (chemin, attendu) => {
    expect(nomDeDossier(chemin)).toBe(attendu);
  });
});

describe("vault root and desktop test", () => {
  afterEach(() => {
    delete (globalThis as any).localStorage;
    delete (globalThis as any).window;
  });

  it("stores the root under its key and survives a storage that refuses", () => {
    const m = new Map<string, string>();
    (globalThis as any).localStorage = { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => m.set(k, v) };
    expect(vaultRoot()).toBeNull();
    setVaultRoot("/v");
    expect(m.get("tressin.vaultRoot")).toBe("/v");
    expect(vaultRoot()).toBe("/v");
    (globalThis as any).localStorage = {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {
        throw new Error("QuotaExceeded");
      },
    };
    expect(vaultRoot()).toBeNull();
    expect(() => setVaultRoot("/w")).not.toThrow();
  });

  it("is desktop only with the host global", () => {
    expect(isDesktop()).toBe(false);
    (globalThis as any).window = {};
    expect(isDesktop()).toBe(false);
    (globalThis as any).window = { __VEROLUNE__: { invoke: async () => null } };
    expect(isDesktop()).toBe(true);
  });
});
