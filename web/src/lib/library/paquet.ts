// The notes-and-mistakes package beside a document: a zip of its mistakes,
// annotations and attachments as JSON, a Markdown summary, the captures and
// the attached files, readable without the app. Rewritten a few seconds
// after its mistakes or attachments change, and when the workshop closes the
// document.
import { zipSync, strToU8, type Zippable } from "fflate";
import { safeName, vaultWrite } from "../bridge";
import { localDB } from "../localdb";
import type { AnnotationVue, Carnet, ErreurVue, PieceVue } from "./carnet";
import { compagnonsDe, nomDe } from "./chemins";
import { carteDocFiles, retirerFichier } from "./fichiers";

export const DELAI_PAQUET_MS = 5000;

/** The capture's name in the package and in its summary. */
export const nomCapture = (e: Pick<ErreurVue, "id" | "page">) => `p${e.page ?? 1}-${e.id.slice(0, 8)}.png`;

/** An attachment's file name in the package: its label, its id's start, the MIME subtype as extension. */
export function nomPiece(p: Pick<PieceVue, "id" | "libelle" | "mime">): string {
  const sous = (p.mime ?? "").split("/")[1] ?? "";
  const ext = sous.replace(/[^A-Za-z0-9]/g, "") || "bin";
  return `${safeName(p.libelle)}-${p.id.slice(0, 8)}.${ext}`;
}

/** A day in French long form ("14 décembre 2026"); empty when unreadable. */
export function dateLongue(iso: string | Date): string {
  const d = iso instanceof Date ? iso : new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "long", year: "numeric" }).format(d);
}

const LIBELLES_STATUT: Record<string, string> = { a_voir: "À voir", archive: "Archivé" };

export interface ContenuPaquet {
  titre: string;
  erreurs: readonly ErreurVue[];
  annotations: readonly AnnotationVue[];
  pieces: readonly PieceVue[];
  aujourdhui: Date;
  libelleType: (a: AnnotationVue) => string;
}

/** The Markdown summary of the package. */
export function notesMd(c: ContenuPaquet): string {
  const l: string[] = [`# ${c.titre}`, "", `_Travail exporté depuis Verolune le ${dateLongue(c.aujourdhui)}._`, ""];
  let rien = true;
  if (c.erreurs.length > 0) {
    rien = false;
    l.push("## Carnet d'erreurs", "");
    for (const e of c.erreurs) {
      l.push(`### ${e.titre}${e.page ? ` — p. ${e.page}` : ""}`, "");
      const quand = e.creeLe ? dateLongue(e.creeLe) : "";
      l.push(`*${LIBELLES_STATUT[e.statut] ?? "À voir"}*${quand ? ` · ${quand}` : ""}`, "");
      if (e.extrait) l.push(...e.extrait.split("\n").map((x) => `> ${x}`), "");
      if (e.texte) l.push(e.texte, "");
      if (e.avecImage) l.push(`![Capture](captures/${nomCapture(e)})`, "");
    }
  }
  const postits = c.annotations.filter((a) => a.kind === "postit" && (a.texte ?? "").trim()).sort((a, b) => a.page - b.page);
  if (postits.length > 0) {
    rien = false;
    l.push("## Notes dans le document", "");
    for (const a of postits) l.push(`- **p. ${a.page}** · ${c.libelleType(a)} — ${a.texte}`);
    l.push("");
  }
  if (c.pieces.length > 0) {
    rien = false;
    l.push("## Pièces", "");
    for (const p of c.pieces) {
      if (p.genre === "link" && p.url) l.push(`- [${p.libelle}](${p.url})`);
      else l.push(`- ${p.libelle} → \`pieces/${nomPiece(p)}\``);
    }
    l.push("");
  }
  if (rien) l.push("_Aucune note pour l'instant._", "");
  return l.join("\n");
}

/** The package's entries in their order, every one compressed. */
export function entreesPaquet(
  c: ContenuPaquet & { document: { id: string; titre: string; fichier: string } },
  captures: ReadonlyMap<string, Uint8Array>,
  fichiers: ReadonlyMap<string, Uint8Array>,
): Zippable {
  const z: Zippable = {};
  const donnees = {
    version: 1,
    exporteLe: c.aujourdhui.toISOString(),
    document: c.document,
    erreurs: c.erreurs,
    annotations: c.annotations,
    pieces: c.pieces,
  };
  z["donnees.json"] = [strToU8(JSON.stringify(donnees, null, 2)), { level: 6 }];
  z["notes.md"] = [strToU8(notesMd(c)), { level: 6 }];
  for (const e of c.erreurs) {
    const o = captures.get(e.id);
    if (o) z[`captures/${nomCapture(e)}`] = [o, { level: 6 }];
  }
  for (const p of c.pieces) {
    const o = fichiers.get(p.id);
    if (o) z[`pieces/${nomPiece(p)}`] = [o, { level: 6 }];
  }
  return z;
}

export interface DependancesPaquet {
  carnet: () => Carnet;
  docFiles: () => Promise<Record<string, string>>;
  ecrire: (rel: string, octets: Uint8Array) => Promise<unknown>;
  retirer: (rel: string) => Promise<unknown>;
  maintenant: () => Date;
  titre: (documentId: string) => string | null;
  journal: (ligne: string, detail?: unknown) => void;
}

export function createPaquets(d: Partial<DependancesPaquet> & Pick<DependancesPaquet, "carnet">) {
  const dep: DependancesPaquet = {
    carnet: d.carnet,
    docFiles: d.docFiles ?? carteDocFiles,
    ecrire: d.ecrire ?? ((rel, o) => vaultWrite(rel, o)),
    retirer: d.retirer ?? retirerFichier,
    maintenant: d.maintenant ?? (() => new Date()),
    titre:
      d.titre ??
      ((id) => {
        const r = localDB.getSync("documents", id);
        return typeof r?.title === "string" ? r.title : null;
      }),
    journal: d.journal ?? ((l, x) => console.warn(l, x ?? "")),
  };
  const minuteries = new Map<string, ReturnType<typeof setTimeout>>();
  const enCours = new Map<string, Promise<void>>();

  async function ecrire(documentId: string): Promise<void> {
    try {
      const carte = await dep.docFiles();
      const rel = Object.hasOwn(carte, documentId) ? carte[documentId] : undefined;
      if (rel === undefined) return;
      const chemin = compagnonsDe(rel)[1];
      const c = dep.carnet();
      const erreurs = c.listerErreurs({ documentId });
      const annotations = c.listerAnnotations(documentId);
      const pieces = c.listerPieces({ documentId });
      if (erreurs.length === 0 && annotations.length === 0 && pieces.length === 0) {
        await Promise.resolve(dep.retirer(chemin)).catch(() => undefined);
        return;
      }
      const octets = async (cle: string, mime: string) => {
        const b = await c.lireFichierCarnet(cle, mime).catch(() => undefined);
        return b ? new Uint8Array(await b.arrayBuffer()) : undefined;
      };
      const captures = new Map<string, Uint8Array>();
      for (const e of erreurs) {
        if (!e.avecImage) continue;
        const o = await octets(`err:${e.id}`, "image/png");
        if (o) captures.set(e.id, o);
      }
      const fichiers = new Map<string, Uint8Array>();
      for (const p of pieces) {
        if (p.genre === "link") continue;
        const o = await octets(`att:${p.id}`, p.mime ?? "application/octet-stream");
        if (o) fichiers.set(p.id, o);
      }
      const titre = dep.titre(documentId) ?? "";
      const z = entreesPaquet(
        {
          titre: titre || "document",
          erreurs,
          annotations,
          pieces,
          aujourdhui: dep.maintenant(),
          libelleType: (a) => c.libelleType(a.kind, a.intention),
          document: { id: documentId, titre, fichier: nomDe(rel) },
        },
        captures,
        fichiers,
      );
      await dep.ecrire(chemin, zipSync(z));
    } catch (e) {
      dep.journal("[paquet] écriture impossible, le travail reste en base", e);
    }
  }

  /** Writes now, after any write of the same document still running. */
  function ecrirePaquet(documentId: string): Promise<void> {
    const id = String(documentId);
    const avant = enCours.get(id) ?? Promise.resolve();
    const p = avant.then(() => ecrire(id));
    enCours.set(id, p);
    void p.finally(() => {
      if (enCours.get(id) === p) enCours.delete(id);
    });
    return p;
  }

  function planifierPaquet(documentId: string | null | undefined): void {
    if (!documentId) return;
    const id = String(documentId);
    const t = minuteries.get(id);
    if (t !== undefined) clearTimeout(t);
    minuteries.set(
      id,
      setTimeout(() => {
        minuteries.delete(id);
        void ecrirePaquet(id);
      }, DELAI_PAQUET_MS),
    );
  }

  function viderPaquetsEnAttente(documentId: string): Promise<void> {
    const id = String(documentId);
    const t = minuteries.get(id);
    if (t !== undefined) clearTimeout(t);
    minuteries.delete(id);
    return ecrirePaquet(id);
  }

  /** Resolves once every package write running now has ended. */
  const paquetsEcrits = () => Promise.allSettled([...enCours.values()]).then(() => undefined);

  return { ecrirePaquet, planifierPaquet, viderPaquetsEnAttente, paquetsEcrits };
}

