import { afterEach, describe, expect, it, vi } from "vitest";
import { createBridge } from "../bridge";
import { createLocalStore } from "../localdb/store";
import { createFakeHost, installStorage, settle } from "../../../tests/unit/fakeHost";
import { coffre, module } from "../../../tests/unit/coffreImages";
import { cheminImage, createImages, estCleLocale, reparerHtmlImages } from "./images";

const image = (type: string) => new Blob([new Uint8Array([137, 80, 78, 71])], type ? { type } : {});

describe("keys and paths", () => {
  it.each([
    ["image/png", undefined, "png"],
    ["image/jpeg", undefined, "jpg"],
    ["image/heic", undefined, "bin"],
    ["image/svg+xml", undefined, "svg"],
    ["", undefined, "png"],
    ["image/png", "image/webp", "webp"],
  ])("a picture of type %j (given %j) gets a key ending in .%s, in the vault and the cache", async (type, donne, ext) => {
    const m = module();
    const key = await m.images.enregistrerImage(image(type), donne);
    expect(key).toMatch(new RegExp(`^img:[0-9a-f-]{36}\\.${ext}$`));
    expect(m.ecrits).toEqual([cheminImage(key)]);
    expect(cheminImage(key)).toBe(`_Images/${key.slice(4)}`);
    expect(await m.cache.hasBlob(key)).toBe(true);
  });

  it.each([
    ["img:abc.png", "_Images/abc.png"],
    ["local:mon  schéma 1.png", "_Images/hors-ligne-mon-sch-ma-1.png"],
    ["media/a b?.jpg", "_Images/media-a-b-.jpg"],
  ])("%j lives at %j", (key, chemin) => {
    expect(cheminImage(key)).toBe(chemin);
  });

  it("counts only keys of this program as local", () => {
    expect([estCleLocale("img:a.png"), estCleLocale("local:a"), estCleLocale("abc")]).toEqual([true, false, false]);
  });
});

describe("resolving a key", () => {
  it("serves the vault file first, by the host's address of its path", async () => {
    const m = module({ fichiers: { "_Images/a.png": [1] } });
    await m.cache.cacheBlob("img:a.png", image("image/png"));
    expect(await m.images.urlImage("img:a.png")).toBe(`asset://localhost/${encodeURIComponent("/coffre/_Images/a.png")}`);
  });

  it("serves a cached picture, once per key, and copies it into the vault behind", async () => {
    const m = module();
    await m.cache.cacheBlob("img:b.jpg", new Blob([new Uint8Array([9, 8])], { type: "image/jpeg" }));
    const a = await m.images.urlImage("img:b.jpg");
    expect(a).toBe("blob:essai/1");
    await settle();
    expect([...m.fichiers.get("_Images/b.jpg")!]).toEqual([9, 8]);
    // The file is there now: the next showing reads it.
    m.fichiers.delete("_Images/b.jpg");
    expect(await m.images.urlImage("img:b.jpg")).toBe(a);
    await settle();
    expect(m.ecrits).toEqual(["_Images/b.jpg", "_Images/b.jpg"]);
  });

  it("downloads a picture of the former service once, keeps it and copies it into the vault", async () => {
    const m = module({ telechargement: () => new Response(new Uint8Array([5]), { headers: { "content-type": "image/png" } }) });
    const a = await m.images.urlImage("abc/def.png");
    expect(await m.images.urlImage("abc/def.png")).toBe(a);
    expect(m.service.noteMediaUrl).toHaveBeenCalledTimes(1);
    expect(m.telecharger).toHaveBeenCalledWith("https://ancien.example/m/abc/def.png");
    await settle();
    expect([...m.fichiers.get(cheminImage("abc/def.png"))!]).toEqual([5]);
  });

  it.each([
    ["img:c.png", "image absente de ce dossier Verolune : img:c.png"],
    ["local:vieux", "octets absents de cette machine : local:vieux"],
    ["ancien", "téléchargement blob échoué: 404"],
    ["img:../../etc/x", "chemin hors du dossier Verolune : _Images/../../etc/x"],
  ])("fails on %j with %j", async (key, message) => {
    const m = module({ telechargement: () => new Response("", { status: 404 }) });
    await expect(m.images.urlImage(key)).rejects.toSatisfy((e: unknown) => (e instanceof Error ? e.message : e) === message);
  });

  it("reads bytes from the file, else the cache, else nothing", async () => {
    const m = module({ fichiers: { "_Images/f.png": [1, 2] } });
    await m.cache.cacheBlob("img:g.png", new Blob([new Uint8Array([3])]));
    expect([...(await m.images.lireImage("img:f.png"))!]).toEqual([1, 2]);
    expect([...(await m.images.lireImage("img:g.png"))!]).toEqual([3]);
    expect(await m.images.lireImage("img:h.png")).toBeUndefined();
  });

  it("puts a picture under a known key without overwriting its file", async () => {
    const m = module({ fichiers: { "_Images/k.png": [1] } });
    await m.images.poserImage("img:k.png", [7], "image/png");
    await m.images.poserImage("img:l.png", [8], "image/png");
    expect([...m.fichiers.get("_Images/k.png")!]).toEqual([1]);
    expect([...m.fichiers.get("_Images/l.png")!]).toEqual([8]);
    expect((await m.cache.readBlob("img:k.png"))!.type).toBe("image/png");
  });

  it("deletes a picture's file and cached copy, never the folder itself", async () => {
    const m = module({ fichiers: { "_Images/k.png": [1] } });
    await m.cache.cacheBlob("img:k.png", image("image/png"));
    await m.images.supprimerImage("img:k.png");
    await m.images.supprimerImage("img:");
    await m.images.supprimerImage("img:./");
    expect(m.retires).toEqual(["_Images/k.png"]);
    expect(await m.cache.hasBlob("img:k.png")).toBe(false);
  });
});

describe("repair of keyless pictures", () => {
  const adresse = (nom: string) => `asset://localhost/${encodeURIComponent(`/ancien/coffre/_Images/${nom}`)}`;

  it.each([
    ["an escaped local-file address", `a <img src="${adresse("c d.png")}" style="max-width:100%"> b`, `a <img data-mkey="img:c d.png" style="max-width:100%"> b`],
    ["any case, every src dropped", `<IMG SRC='/x/_Images/e.png' alt="e" src="y">`, `<IMG data-mkey="img:e.png" alt="e">`],
    ["a keyed picture", `<img data-mkey="img:f.png" src="/x/_Images/autre.png">`, null],
    ["an address elsewhere", `<img src="/x/_Images/sous/g.png"> <img src="/_Images/h.png?v=1"> _Images`, null],
    ["a stray percent sign", `<img src="/x/_Images/100%.png">`, `<img data-mkey="img:100%.png">`],
  ])("%s", (_cas, html, repare) => {
    expect(reparerHtmlImages(html)).toBe(repare ?? html);
  });

  afterEach(() => {
    delete (globalThis as { localStorage?: Storage }).localStorage;
  });

  it("rewrites each note once, logs once and notifies once, over the store", async () => {
    installStorage({ "tressin.vaultRoot": "/v" });
    const host = createFakeHost();
    const cible = new EventTarget();
    let changements = 0;
    cible.addEventListener("verolune:change", () => changements++);
    const store = createLocalStore({ bridge: createBridge(host.invoke), cible });
    expect((await store.initLocalDB()).status).toBe("ready");
    await store.writeRow("decks", "d", { name: "D" });
    await store.writeRow("notes", "n1", {
      deck_id: "d",
      type: "basic",
      fields: { front: `<img src="${adresse("a.png")}">`, back: `<img src="${adresse("b.png")}">`, tags: ["x"] },
    });
    await store.writeRow("notes", "n2", { deck_id: "d", type: "basic", fields: { front: `<img data-mkey="img:z.png" src="/_Images/z.png">` } });
    await store.writeRow("notes", "n3", { deck_id: "d", type: "cloze", fields: { text: `{{c1::<img src="/q/_Images/c.png">}}` } });
    await store.writeRow("notes", "n4", { deck_id: "d", type: "basic", fields: { front: `<img src="/q/_Images/d.png">` } });
    await store.localDB.put("notes", { ...store.localDB.getSync("notes", "n4")!, deleted_at: "2026-01-01T00:00:00.000Z" });
    await store.flushLocalWrites();
    changements = 0;
    const ecrire = vi.spyOn(store, "writeRow");
    const journal = vi.fn();
    const images = createImages({ store, journal, vault: coffre().vault });

    expect(await images.reparerClesImages()).toBe(2);
    expect(ecrire.mock.calls.map((c) => c[1])).toEqual(["n1", "n3"]);
    expect(store.localDB.getSync("notes", "n1")!.fields).toEqual({
      front: `<img data-mkey="img:a.png">`,
      back: `<img data-mkey="img:b.png">`,
      tags: ["x"],
    });
    expect((store.localDB.getSync("notes", "n3")!.fields as { text: string }).text).toBe(`{{c1::<img data-mkey="img:c.png">}}`);
    expect((store.localDB.getSync("notes", "n4")!.fields as { front: string }).front).toBe(`<img src="/q/_Images/d.png">`);
    expect(journal.mock.calls).toEqual([["[images] 2 note(s) remise(s) sur leur clé d'image"]]);
    expect(changements).toBe(1);

    expect(await images.reparerClesImages()).toBe(0);
    expect(journal).toHaveBeenCalledTimes(1);
    expect(changements).toBe(1);
  });
});
