// Folder synchronisation steps that record their calls, for the tests of the pass.
import type { ScanEntry } from "../../src/lib/bridge";
import type { FichierInconnu } from "../../src/lib/library/decouverte";
import type { EtapesDossier } from "../../src/lib/sync/dossier";

export const fichier = (rel: string): ScanEntry => ({ rel, name: rel.split("/").at(-1)!, size: 10, modified: 1 }) as ScanEntry;
export const inconnu = (rel: string, doublon = false) =>
  ({ ...fichier(rel), subjectId: null, chapterId: null, destLabel: "", create: {}, doublon: doublon ? { genre: "connu", titre: "x", rel } : null }) as FichierInconnu;

/** Steps that record their calls; `casse` names the steps that throw. */
export function etapes(o: { casse?: string[]; icloud?: boolean; permis?: boolean; scan?: (rel: string) => Promise<ScanEntry[]> } = {}) {
  const appels: string[] = [];
  const casse = new Set(o.casse ?? []);
  const pas =
    <T>(nom: string, v: T) =>
    async (..._a: unknown[]): Promise<T> => {
      appels.push(nom);
      if (casse.has(nom)) throw new Error(`${nom} en panne`);
      return v;
    };
  const e: EtapesDossier = {
    surBureau: () => true,
    iCloudActif: () => o.icloud ?? false,
    tirerMaintenant: pas("tirer", undefined),
    fusionnerDoublonsICloud: pas("doublons", 2),
    adoptionPermise: () => (o.permis === false ? { ok: false, raison: "pas encore lu" } : { ok: true }),
    reunirLesEquivalents: pas("equivalents", { reunis: [{ table: "subjects", garde: "a", fondu: "b" }], suggestions: [] }),
    lister: o.scan ?? pas("lister", [fichier("Cours/A/x.pdf")]),
    suivreLesDeplacements: pas("suivi", 1),
    findUnknownCourseFiles: pas("inconnus", [inconnu("Cours/n1.pdf"), inconnu("Cours/casse.pdf"), inconnu("Cours/d.pdf", true)]),
    adoptCourseFile: async (f) => {
      appels.push(`adopter ${f.name}`);
      if (f.name === "casse.pdf") throw new Error("illisible");
      return `id-${f.name}`;
    },
    oublierAdoptes: (c) => void appels.push(`oublier ${c.join(",")}`),
    findChangedCourseFiles: pas("modifies", [{ docId: "D", title: "Poly", rel: "Cours/p.pdf", size: 1, modified: 2, knownSize: 1 }]),
    reindexChangedFile: pas("relire", undefined),
    reconcileCourseFiles: pas("ranger", 3),
    compterLesPages: (ids) => void appels.push(`compter ${ids.join(",")}`),
    elaguerDossiersVides: pas("elaguer", 4),
    poserDossiersDeLArborescence: pas("poser", undefined),
    importNewDeckFolders: pas("importer", { importes: [{ nom: "Cardio", notes: 2, cartes: 3, imagesManquantes: 0 }], erreurs: ["deck.zip : abîmé"] }),
    writeAllDeckFolders: pas("ecrire", { ecrits: 5, medias: 6, manquantes: ["Cardio › a.png"] }),
    documentsSansFichier: pas("sansFichier", [
      { docId: "A", titre: "Absent", rel: "Cours/a.pdf" },
      { docId: "R", titre: "En route", rel: null, enRoute: true as const },
    ]),
    notifierChangement: () => void appels.push("notifier"),
    rafraichirDecouverte: pas("decouverte", undefined),
  };
  return { e, appels };
}

