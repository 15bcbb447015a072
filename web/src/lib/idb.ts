// Small helpers over the web view's IndexedDB: one database with one
// object store whose records carry their keys (the query cache, the byte
// cache).

/** Opens the database at version 1, making the store on first opening. */
export function ouvrirBaseIdb(fabrique: () => IDBFactory | undefined, nom: string, magasin: string): Promise<IDBDatabase> {
  return new Promise<IDBDatabase>((resolve, reject) => {
    let idb: IDBFactory | undefined;
    try {
      idb = fabrique();
    } catch {
      idb = undefined;
    }
    if (!idb) {
      reject(new Error("IndexedDB indisponible"));
      return;
    }
    let req: IDBOpenDBRequest;
    try {
      req = idb.open(nom, 1);
    } catch (e) {
      reject(e instanceof Error ? e : new Error("ouverture IndexedDB échouée"));
      return;
    }
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(magasin)) db.createObjectStore(magasin);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("ouverture IndexedDB échouée"));
  });
}

export function requete<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error ?? new Error("requête IndexedDB échouée"));
  });
}

export function transactionFinie(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error("transaction IndexedDB échouée"));
    tx.onabort = () => reject(tx.error ?? new Error("transaction IndexedDB annulée"));
  });
}
