// Pictures of notes. Each lives as a file of the vault folder "_Images",
// named by its image key; the note's HTML carries only the key (data-mkey)
// and a displayable address is found each time the note is shown. The byte
// cache of the web view keeps a copy of every picture stored on this device
// and serves those whose file has not reached this vault (yet).
import { hostGlobal } from "../bridge";
import * as pont from "../bridge";
import { blobs as cacheDeLaPage, type BlobCache } from "../blobs";
import { store as storeDeLaFenetre } from "../localdb";
import { serviceAncien } from "../serviceAncien";
import { cheminImage, IMAGES_DIR } from "./cheminImage";
import { aUneCle, BALISE_IMG, echapperAttribut, sansSrc, srcDeBalise } from "./balisesImg";

export { cheminImage, IMAGES_DIR };

/** A key of a picture stored by this program (as opposed to the former edition's keys). */
export function estCleLocale(key: string): boolean {
  return key.startsWith("img:");
}

/** The file extension of a picture's key, from its media type. */
export function extensionImage(type: string): string {
  const t = type.toLowerCase();
  if (t.includes("png")) return "png";
  if (t.includes("jpeg") || t.includes("jpg")) return "jpg";
  for (const e of ["webp", "gif", "svg"]) if (t.includes(e)) return e;
  return "bin";
}

function identifiantUnique(): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  const hex = Array.from({ length: 12 }, () => Math.floor(Math.random() * 16).toString(16)).join("");
  return `${Date.now()}-${hex}`;
}

/**
 * True when the path names something inside the images folder. A key such as
 * "img:" or "img:./" would name the folder itself, and removing a folder in
 * the vault removes everything under it.
 */
function nommeUnFichier(chemin: string): boolean {
  return chemin
    .slice(IMAGES_DIR.length + 1)
    .split(/[\\/]/)
    .some((p) => p !== "" && p !== ".");
}

// ---- repair of pictures that lost their key ----

const FIN_DANS_IMAGES = new RegExp(`/${IMAGES_DIR}/([^/?#]+)$`);

/**
 * The HTML with every keyless picture whose address ends in a file of the
 * images folder given its key back (and its stale address removed); the same
 * text when there is none.
 */
export function reparerHtmlImages(html: string): string {
  if (!html.includes(IMAGES_DIR)) return html;
  return html.replace(BALISE_IMG, (balise) => {
    if (aUneCle(balise)) return balise;
    let src = srcDeBalise(balise);
    if (src === null) return balise;
    try {
      src = decodeURIComponent(src);
    } catch {
      // a stray "%": read the address as written
    }
    const fin = FIN_DANS_IMAGES.exec(src);
    if (!fin) return balise;
    const nue = sansSrc(balise);
    return `${nue.slice(0, 4)} data-mkey="${echapperAttribut(`img:${fin[1]}`)}"${nue.slice(4)}`;
  });
}

// ---- the module over its services ----

type Vault = Pick<typeof pont, "vaultExists" | "vaultPath" | "vaultWrite" | "vaultRead" | "vaultRemove">;
type Store = Pick<typeof storeDeLaFenetre, "localDB" | "writeRow" | "withBulkWrites" | "notifierChangement">;

export interface ImagesOptions {
  vault?: Vault;
  cache?: BlobCache;
  service?: { noteMediaUrl: (key: string) => Promise<{ url: string }> };
  /** The web view's address of a file, from its absolute path. */
  adresseFichier?: (chemin: string) => string;
  store?: Store;
  journal?: (ligne: string) => void;
}

function adresseDuHote(chemin: string): string {
  const h = hostGlobal();
  if (!h) throw new Error(`pont hôte absent : ${chemin}`);
  return h.convertFileSrc(chemin);
}

export function createImages(o: ImagesOptions = {}) {
  const vault: Vault = o.vault ?? pont;
  const cache = o.cache ?? cacheDeLaPage;
  const service = o.service ?? serviceAncien;
  const adresseFichier = o.adresseFichier ?? adresseDuHote;
  // Looked up when used: the window's store module may still be loading when this one is.
  const store = () => o.store ?? storeDeLaFenetre;
  const journal = o.journal ?? ((l: string) => console.info(l));

  /** Stores a new picture (a Blob, or its bytes): its vault file, then its cached copy; answers its key. */
  async function enregistrerImage(image: Blob | Uint8Array, type?: string): Promise<string> {
    const t = type || (image instanceof Uint8Array ? "" : image.type) || "image/png";
    const key = `img:${identifiantUnique()}.${extensionImage(t)}`;
    // Bytes already at hand are written as they are, not copied through a Blob first.
    const octets = image instanceof Uint8Array ? image : new Uint8Array(await image.arrayBuffer());
    await vault.vaultWrite(cheminImage(key), octets);
    await cache.cacheBlob(key, new Blob([octets as BlobPart], { type: t }));
    return key;
  }

  /** Stores a new picture and answers its key with an address to show it at once. */
  async function enregistrerImageUrl(image: Blob): Promise<{ key: string; url: string }> {
    const key = await enregistrerImage(image, image.type || "image/png");
    return { key, url: await urlImage(key) };
  }

  /** Puts a picture under a known key; an existing file is kept as it is. */
  async function poserImage(key: string, octets: ArrayLike<number> | ArrayBuffer, type: string): Promise<void> {
    const donnees = octets instanceof ArrayBuffer ? new Uint8Array(octets) : Uint8Array.from(octets);
    const chemin = cheminImage(key);
    if (!(await vault.vaultExists(chemin))) await vault.vaultWrite(chemin, donnees);
    await cache.cacheBlob(key, new Blob([donnees], { type }));
  }

  /** The picture's bytes: its vault file, else its cached copy, else nothing. */
  async function lireImage(key: string): Promise<Uint8Array | undefined> {
    const chemin = cheminImage(key);
    if (await vault.vaultExists(chemin)) return vault.vaultRead(chemin);
    const b = await cache.readBlob(key);
    return b ? new Uint8Array(await b.arrayBuffer()) : undefined;
  }

  // A picture known only to this device's cache is copied into the vault, so
  // that the other devices find it there. Each copy checks again that the
  // file is still absent; failures wait for the next showing.
  function copierDansLeCoffre(key: string): void {
    void (async () => {
      const chemin = cheminImage(key);
      if (await vault.vaultExists(chemin)) return;
      const b = await cache.readBlob(key);
      if (!b) return;
      const octets = new Uint8Array(await b.arrayBuffer());
      if (await vault.vaultExists(chemin)) return;
      await vault.vaultWrite(chemin, octets);
    })().catch(() => undefined);
  }

  /** An address the page can show the picture at. */
  async function urlImage(key: string): Promise<string> {
    const chemin = cheminImage(key);
    if (await vault.vaultExists(chemin)) return adresseFichier(await vault.vaultPath(chemin));
    if (await cache.hasBlob(key)) {
      const url = await cache.cachedUrl(key, () => Promise.reject(new Error(`octets absents de cette machine : ${key}`)));
      copierDansLeCoffre(key);
      return url;
    }
    if (estCleLocale(key)) throw new Error(`image absente de ce dossier Verolune : ${key}`);
    if (key.startsWith("local:")) throw new Error(`octets absents de cette machine : ${key}`);
    // A picture of the former online service: downloaded once, then kept.
    const url = await cache.cachedUrl(key, async () => (await service.noteMediaUrl(key)).url);
    copierDansLeCoffre(key);
    return url;
  }

  /** Forgets a picture: its cached copy and address, then its vault file; failures ignored. */
  async function supprimerImage(key: string): Promise<void> {
    try {
      await cache.oublierBlob(key);
    } catch {
      // nothing cached, or the cache is unavailable
    }
    const chemin = cheminImage(key);
    if (!nommeUnFichier(chemin)) return;
    try {
      await vault.vaultRemove(chemin);
    } catch {
      // the file is already gone or was never written here
    }
  }

  /** The HTML with every keyed picture given an address valid now; a picture that cannot be found keeps what it had. */
  async function resoudreImagesHtml(html: string): Promise<string> {
    if (!html || !html.includes("data-mkey")) return html;
    const modele = document.createElement("template");
    modele.innerHTML = html;
    const images = [...modele.content.querySelectorAll<HTMLImageElement>("img[data-mkey]")];
    await Promise.all(
      images.map(async (img) => {
        try {
          img.setAttribute("src", await urlImage(img.getAttribute("data-mkey") ?? ""));
        } catch {
          // shown as it was stored
        }
      }),
    );
    return modele.innerHTML;
  }

  /** Gives their keys back to pictures of notes that kept only an address in the images folder; answers how many notes changed. */
  async function reparerClesImages(): Promise<number> {
    const changees: { id: string; fields: Record<string, unknown> }[] = [];
    for (const note of store().localDB.getAllSync("notes")) {
      if (note.deleted_at) continue;
      const fields = note.fields;
      if (fields === null || typeof fields !== "object" || Array.isArray(fields)) continue;
      let nouveaux: Record<string, unknown> | null = null;
      // Field by field without a list of pairs per note: this pass runs at
      // every start over every note.
      for (const cle in fields) {
        if (!Object.hasOwn(fields, cle)) continue;
        const valeur = (fields as Record<string, unknown>)[cle];
        if (typeof valeur !== "string" || !valeur.includes(IMAGES_DIR)) continue;
        const repare = reparerHtmlImages(valeur);
        if (repare === valeur) continue;
        nouveaux ??= { ...(fields as Record<string, unknown>) };
        nouveaux[cle] = repare;
      }
      if (nouveaux) changees.push({ id: String(note.id), fields: nouveaux });
    }
    if (changees.length === 0) return 0;
    await store().withBulkWrites(async () => {
      for (const n of changees) await store().writeRow("notes", n.id, { fields: n.fields });
    });
    journal(`[images] ${changees.length} note(s) remise(s) sur leur clé d'image`);
    store().notifierChangement();
    return changees.length;
  }

  return {
    enregistrerImage,
    enregistrerImageUrl,
    poserImage,
    lireImage,
    urlImage,
    supprimerImage,
    resoudreImagesHtml,
    reparerClesImages,
  };
}

export type Images = ReturnType<typeof createImages>;

/** The note pictures of this window. */
export const images: Images = createImages();
export const {
  enregistrerImage,
  enregistrerImageUrl,
  poserImage,
  lireImage,
  urlImage,
  supprimerImage,
  resoudreImagesHtml,
  reparerClesImages,
} = images;
