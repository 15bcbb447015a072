// Note pictures over a vault folder in memory and a byte cache in a fake
// IndexedDB, with the former service and the downloads recorded.
import { vi } from "vitest";
import { IDBFactory } from "fake-indexeddb";
import { createBlobCache } from "../../src/lib/blobs";
import { createImages } from "../../src/lib/decks/images";

const RACINE = "/coffre";

/** A vault folder in memory that refuses paths climbing out of it, as the host does. */
export function coffre(initial: Record<string, number[]> = {}) {
  const fichiers = new Map(Object.entries(initial).map(([k, v]) => [k, Uint8Array.from(v)]));
  const ecrits: string[] = [];
  const retires: string[] = [];
  const verifier = async (rel: string) => {
    if (rel.split("/").includes("..")) throw `chemin hors du dossier Verolune : ${rel}`;
  };
  return {
    fichiers,
    ecrits,
    retires,
    vault: {
      vaultExists: async (rel: string) => (await verifier(rel), fichiers.has(rel)),
      vaultPath: async (rel: string) => (await verifier(rel), `${RACINE}/${rel}`),
      vaultWrite: async (rel: string, b: ArrayLike<number>) => {
        await verifier(rel);
        fichiers.set(rel, Uint8Array.from(b));
        ecrits.push(rel);
        return `${RACINE}/${rel}`;
      },
      vaultRead: async (rel: string) => {
        await verifier(rel);
        const b = fichiers.get(rel);
        if (!b) throw `fichier absent : ${rel}`;
        return b;
      },
      vaultRemove: async (rel: string) => (await verifier(rel), retires.push(rel), fichiers.delete(rel)),
    },
  };
}

export function module(o: { fichiers?: Record<string, number[]>; telechargement?: () => Response } = {}) {
  const c = coffre(o.fichiers);
  let n = 0;
  const telecharger = vi.fn(async () => (o.telechargement ? o.telechargement() : new Response("?", { status: 500 })));
  const cache = createBlobCache({
    indexedDB: () => new IDBFactory(),
    fetch: telecharger as unknown as typeof fetch,
    createObjectURL: () => `blob:essai/${++n}`,
    revokeObjectURL: () => undefined,
  });
  const service = { noteMediaUrl: vi.fn(async (key: string) => ({ url: `https://ancien.example/m/${key}` })) };
  const images = createImages({
    vault: c.vault,
    cache,
    service,
    adresseFichier: (p) => `asset://localhost/${encodeURIComponent(p)}`,
  });
  return { ...c, cache, service, telecharger, images };
}

