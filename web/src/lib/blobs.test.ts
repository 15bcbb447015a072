import { describe, expect, it, vi } from "vitest";
import { IDBFactory } from "fake-indexeddb";
import { createBlobCache, MAGASIN_BLOBS, NOM_BASE_BLOBS } from "./blobs";

function page(idb: IDBFactory | undefined = new IDBFactory(), reponse?: () => Response) {
  const fetch = vi.fn(async (_url: string | URL | Request) => (reponse ? reponse() : new Response("?", { status: 500 })));
  let n = 0;
  const revoquees: string[] = [];
  const cache = createBlobCache({
    indexedDB: () => idb,
    fetch: fetch as unknown as typeof globalThis.fetch,
    createObjectURL: () => `blob:essai/${++n}`,
    revokeObjectURL: (u) => revoquees.push(u),
  });
  return { cache, fetch, revoquees, idb };
}

const octets = (b: Blob | undefined) => b!.arrayBuffer().then((a) => [...new Uint8Array(a)]);

describe("byte cache", () => {
  it("stores bytes with their type, octet-stream when the blob had none", async () => {
    const { cache } = page();
    await cache.cacheBlob("doc:1", new Blob([new Uint8Array([1, 2, 3])]));
    await cache.cacheBlob("err:2", new Blob(["png"], { type: "image/png" }));
    expect(await cache.hasBlob("doc:1")).toBe(true);
    expect(await cache.hasBlob("doc:9")).toBe(false);
    const b = await cache.readBlob("doc:1");
    expect(b!.type).toBe("application/octet-stream");
    expect(await octets(b)).toEqual([1, 2, 3]);
    expect((await cache.readBlob("err:2"))!.type).toBe("image/png");
    expect(await cache.readBlob("doc:9")).toBeUndefined();
  });

  it("keeps records in the store of the former edition's database, under the caller's key", async () => {
    const { cache, idb } = page();
    await cache.cacheBlob("img:a.png", new Blob(["x"], { type: "image/png" }));
    const db = await new Promise<IDBDatabase>((ok) => {
      const r = idb.open(NOM_BASE_BLOBS, 1);
      r.onsuccess = () => ok(r.result);
    });
    const rec = await new Promise<any>((ok) => {
      const r = db.transaction(MAGASIN_BLOBS).objectStore(MAGASIN_BLOBS).get("img:a.png");
      r.onsuccess = () => ok(r.result);
    });
    expect(rec.t).toBe("image/png");
    expect(rec.b).toBeInstanceOf(ArrayBuffer);
  });

  it("a local-only key absent from the store fails without any request", async () => {
    const { cache, fetch } = page();
    const getter = vi.fn(async () => "https://ailleurs/x");
    for (const key of ["img:abc.png", "local:123"]) {
      await expect(cache.cachedUrl(key, getter)).rejects.toThrow(`octets absents de cette machine : ${key}`);
    }
    expect(getter).not.toHaveBeenCalled();
    expect(fetch).not.toHaveBeenCalled();
  });

  it("a stored key gets one address per page, without asking the getter", async () => {
    const { cache } = page();
    await cache.cacheBlob("img:abc.png", new Blob(["x"]));
    const getter = vi.fn(async () => "https://ailleurs/x");
    const [a, b] = await Promise.all([cache.cachedUrl("img:abc.png", getter), cache.cachedUrl("img:abc.png", getter)]);
    expect(a).toBe("blob:essai/1");
    expect(b).toBe(a);
    expect(await cache.cachedUrl("img:abc.png", getter)).toBe(a);
    expect(getter).not.toHaveBeenCalled();
  });

  it("downloads a missing key once and keeps it for later pages", async () => {
    const idb = new IDBFactory();
    const p1 = page(idb, () => new Response(new Uint8Array([7, 8]), { headers: { "content-type": "image/jpeg" } }));
    const adresse = await p1.cache.cachedUrl("r2/cle", async () => "https://stockage/cle?sig=1");
    expect(adresse).toBe("blob:essai/1");
    expect(p1.fetch).toHaveBeenCalledWith("https://stockage/cle?sig=1");

    const p2 = page(idb);
    const getter = vi.fn(async () => "https://stockage/cle?sig=2");
    await p2.cache.cachedUrl("r2/cle", getter);
    expect(getter).not.toHaveBeenCalled();
    const b = await p2.cache.readBlob("r2/cle");
    expect(b!.type).toBe("image/jpeg");
    expect(await octets(b)).toEqual([7, 8]);
  });

  it("a failed download rejects with its status, caches nothing, and is tried again next time", async () => {
    let status = 404;
    const { cache, fetch } = page(undefined, () => new Response(status === 200 ? "ok" : "non", { status }));
    await expect(cache.cachedUrl("r2/x", () => "https://stockage/x")).rejects.toThrow("téléchargement blob échoué: 404");
    expect(await cache.hasBlob("r2/x")).toBe(false);
    status = 200;
    await expect(cache.cachedUrl("r2/x", () => "https://stockage/x")).resolves.toBe("blob:essai/1");
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it("forgetting revokes this page's address and deletes the record", async () => {
    const { cache, revoquees } = page();
    await cache.cacheBlob("img:a", new Blob(["x"]));
    const a = await cache.cachedUrl("img:a", () => "");
    await cache.oublierBlob("img:a");
    expect(revoquees).toEqual([a]);
    expect(await cache.hasBlob("img:a")).toBe(false);
    await expect(cache.cachedUrl("img:a", () => "")).rejects.toThrow("octets absents de cette machine : img:a");
    await expect(cache.oublierBlob("jamais-vu")).resolves.toBeUndefined();
  });

  it("a key forgotten while its download is on its way is not stored back", async () => {
    let livrer!: () => void;
    const arrivee = new Promise<void>((ok) => (livrer = ok));
    const { cache } = page(undefined, () => new Response(new Uint8Array([1])));
    const adresse = cache.cachedUrl("err:9", async () => {
      await arrivee;
      return "https://stockage/err9";
    });
    await cache.oublierBlob("err:9");
    livrer();
    await expect(adresse).resolves.toBe("blob:essai/1");
    expect(await cache.hasBlob("err:9")).toBe(false);
  });

  it("without IndexedDB reads answer nothing, forgetting rejects, and the opening is not retried", async () => {
    const fabrique = vi.fn(() => undefined);
    const cache = createBlobCache({ indexedDB: fabrique, fetch: (async () => new Response("z")) as typeof fetch, createObjectURL: () => "blob:z" });
    expect(await cache.hasBlob("a")).toBe(false);
    expect(await cache.readBlob("a")).toBeUndefined();
    await expect(cache.cacheBlob("a", new Blob(["x"]))).resolves.toBeUndefined();
    await expect(cache.oublierBlob("a")).rejects.toThrow("IndexedDB indisponible");
    // Bytes downloaded while the cache is out of reach are still shown.
    await expect(cache.cachedUrl("r2/a", () => "https://x/a")).resolves.toBe("blob:z");
    expect(fabrique).toHaveBeenCalledTimes(1);
  });
});
