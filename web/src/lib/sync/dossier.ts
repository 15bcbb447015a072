// One pass that puts the database and the vault folder back in agreement:
// what iCloud brought, files moved, added or edited outside the application,
// files the tree wants elsewhere, empty folders, deck folders, and what is
// still missing. Each step belongs to the module that owns its data; this
// module only fixes their order, collects their counts and keeps one
// failing step from stopping the others.
import { isDesktop, messageOf, vaultList, vaultRetirerSiVide, vaultScan, type ScanEntry } from "../bridge";
import { traduire } from "../i18n";
import type { DocumentSansFichier, FichierInconnu, FichierModifie } from "../library/decouverte";
import type { TableArbo, TreeFusionReport } from "./equivalence";
import type { Autorisation } from "./icloud";

export type EtapeSynchro = "lecture" | "suivi" | "adoption" | "relecture" | "rangement" | "decks" | "constat";

/** Progress labels of the steps, in the order of the pass (French; shown through the translation). */
export const LIBELLE_ETAPE: Readonly<Record<EtapeSynchro, string>> = Object.freeze({
  lecture: "Lecture du dossier…",
  suivi: "Ce qui a été déplacé…",
  adoption: "Nouveaux fichiers…",
  relecture: "Fichiers modifiés…",
  rangement: "Rangement des fichiers…",
  decks: "Paquets de cartes…",
  constat: "Vérification…",
});

export interface DocumentAbsent {
  docId: string;
  titre: string;
  rel: string | null;
}

export interface FolderSyncReport {
  suivis: number;
  adoptes: number;
  doublons: number;
  relus: number;
  ranges: number;
  dossiersVides: number;
  decksEcrits: number;
  decksImportes: { nom: string; notes: number; cartes: number; imagesManquantes: number }[];
  images: number;
  imagesManquantes: string[];
  absents: DocumentAbsent[];
  enRoute: DocumentAbsent[];
  adoptionReportee: string | null;
  fusionnes: number;
  equivalents: { table: TableArbo; garde: string; fondu: string }[];
  suggestions: TreeFusionReport["suggestions"];
  erreurs: string[];
  dossierVide: boolean;
}

export function rapportVide(): FolderSyncReport {
  return {
    suivis: 0,
    adoptes: 0,
    doublons: 0,
    relus: 0,
    ranges: 0,
    dossiersVides: 0,
    decksEcrits: 0,
    decksImportes: [],
    images: 0,
    imagesManquantes: [],
    absents: [],
    enRoute: [],
    adoptionReportee: null,
    fusionnes: 0,
    equivalents: [],
    suggestions: [],
    erreurs: [],
    dossierVide: false,
  };
}

const COURS = "Cours";

/** What the pass calls; each is carried out by the module that owns the data. */
export interface EtapesDossier {
  surBureau: () => boolean;
  iCloudActif: () => boolean;
  tirerMaintenant: () => Promise<void>;
  fusionnerDoublonsICloud: () => Promise<number>;
  adoptionPermise: () => Autorisation;
  reunirLesEquivalents: () => Promise<TreeFusionReport>;
  lister: (rel: string) => Promise<ScanEntry[]>;
  suivreLesDeplacements: (scan: readonly ScanEntry[]) => Promise<number>;
  findUnknownCourseFiles: (scan: readonly ScanEntry[]) => Promise<FichierInconnu[]>;
  adoptCourseFile: (f: FichierInconnu) => Promise<string>;
  oublierAdoptes: (chemins: readonly string[]) => void;
  findChangedCourseFiles: (scan: readonly ScanEntry[]) => Promise<FichierModifie[]>;
  reindexChangedFile: (f: FichierModifie) => Promise<void>;
  reconcileCourseFiles: () => Promise<number>;
  /** Counts the pages of adopted documents, once they stand where the tree puts them. */
  compterLesPages: (ids: readonly string[]) => void;
  elaguerDossiersVides: (rel: string) => Promise<number>;
  poserDossiersDeLArborescence: () => Promise<void>;
  importNewDeckFolders: () => Promise<{ importes: FolderSyncReport["decksImportes"]; erreurs: string[] }>;
  writeAllDeckFolders: () => Promise<{ ecrits: number; medias: number; manquantes: string[] }>;
  documentsSansFichier: (scan: readonly ScanEntry[]) => Promise<DocumentSansFichier[]>;
  notifierChangement: () => void;
  rafraichirDecouverte: () => Promise<unknown>;
}

/** A folder synchronisation over the given steps; one pass at a time. */
export function creerSynchronisation(etapes: () => EtapesDossier | Promise<EtapesDossier>) {
  let enCours: Promise<FolderSyncReport> | null = null;

  async function passe(progres: (etape: EtapeSynchro) => void): Promise<FolderSyncReport> {
    const e = await etapes();
    const r = rapportVide();
    if (!e.surBureau()) return r;
    const noter = (texte: string, erreur: unknown) => r.erreurs.push(traduire(texte, { erreur: messageOf(erreur) }));
    const garde = async (texte: string, f: () => Promise<void>) => {
      try {
        await f();
      } catch (err) {
        noter(texte, err);
      }
    };

    if (e.iCloudActif()) {
      await garde("doublons iCloud : {erreur}", async () => {
        await e.tirerMaintenant();
        r.fusionnes = await e.fusionnerDoublonsICloud();
      });
    }
    const permis = e.adoptionPermise();
    if (!permis.ok) r.adoptionReportee = permis.raison;
    else {
      await garde("cohérence de l'arborescence : {erreur}", async () => {
        const f = await e.reunirLesEquivalents();
        r.equivalents = f.reunis;
        r.suggestions = f.suggestions;
      });
    }

    progres("lecture");
    let scan: ScanEntry[];
    try {
      scan = await e.lister(COURS);
    } catch (err) {
      r.erreurs.push(traduire("dossier {dossier} illisible : {erreur}", { dossier: COURS, erreur: messageOf(err) }));
      r.dossierVide = true;
      return r;
    }

    progres("suivi");
    await garde("suivi des déplacements : {erreur}", async () => {
      r.suivis = await e.suivreLesDeplacements(scan);
    });

    progres("adoption");
    const nouveaux: string[] = [];
    if (permis.ok) {
      await garde("lecture des nouveaux fichiers : {erreur}", async () => {
        const inconnus = await e.findUnknownCourseFiles(scan);
        const adoptes: string[] = [];
        for (const f of inconnus) {
          if (f.doublon) {
            r.doublons++;
            continue;
          }
          try {
            nouveaux.push(await e.adoptCourseFile(f));
            r.adoptes++;
            adoptes.push(f.rel);
          } catch (err) {
            r.erreurs.push(traduire("{nom} : {erreur}", { nom: f.name, erreur: messageOf(err) }));
          }
        }
        e.oublierAdoptes(adoptes);
      });
    }

    progres("relecture");
    await garde("relecture des fichiers modifiés : {erreur}", async () => {
      for (const f of await e.findChangedCourseFiles(scan)) {
        try {
          await e.reindexChangedFile(f);
          r.relus++;
        } catch (err) {
          r.erreurs.push(traduire("{nom} : {erreur}", { nom: f.title, erreur: messageOf(err) }));
        }
      }
    });

    progres("rangement");
    await garde("rangement des fichiers : {erreur}", async () => {
      r.ranges = await e.reconcileCourseFiles();
    });
    // Counted only now: started at adoption, the count would ask for the path the file has just left.
    if (nouveaux.length > 0) e.compterLesPages(nouveaux);
    await garde("dossiers vides : {erreur}", async () => {
      r.dossiersVides = await e.elaguerDossiersVides(COURS);
    });
    await garde("dossiers des matières : {erreur}", () => e.poserDossiersDeLArborescence());

    progres("decks");
    if (permis.ok) {
      await garde("import des paquets : {erreur}", async () => {
        const d = await e.importNewDeckFolders();
        r.decksImportes = d.importes;
        r.erreurs.push(...d.erreurs);
      });
    }
    await garde("écriture des paquets : {erreur}", async () => {
      const d = await e.writeAllDeckFolders();
      r.decksEcrits = d.ecrits;
      r.images = d.medias;
      r.imagesManquantes = d.manquantes;
    });

    progres("constat");
    await garde("vérification finale : {erreur}", async () => {
      const fin = await e.lister(COURS);
      r.dossierVide = fin.length === 0;
      for (const d of await e.documentsSansFichier(fin)) {
        const item = { docId: d.docId, titre: d.titre, rel: d.rel };
        (d.enRoute ? r.enRoute : r.absents).push(item);
      }
    });

    e.notifierChangement();
    e.rafraichirDecouverte().catch(() => undefined);
    return r;
  }

  /** Runs a pass, or answers the one already running (whose progress goes to its own caller). */
  function synchroniser(progres: (etape: EtapeSynchro) => void = () => undefined): Promise<FolderSyncReport> {
    enCours ??= passe(progres).finally(() => {
      enCours = null;
    });
    return enCours;
  }

  return { synchroniser };
}

/** Where the pruning looks and what it may remove. */
export interface Elagueur {
  surBureau: () => boolean;
  lister: (rel: string) => Promise<{ name: string; isDir: boolean }[]>;
  retirerSiVide: (rel: string) => Promise<boolean>;
  proteges: (rel: string) => ReadonlySet<string>;
}

/**
 * Removes the empty sub-folders of a folder, depth first, and answers how
 * many went. A folder holds something when it has a file, a sub-folder that
 * holds something, a protected sub-folder, or one the host would not remove
 * (it keeps a folder holding anything it does not consider ignorable, such
 * as a file still in iCloud). The folder itself always stays.
 */
export async function elaguerAvec(dossier: string, o: Elagueur): Promise<number> {
  if (!o.surBureau()) return 0;
  const proteges = o.proteges(dossier);
  let retires = 0;
  const visiter = async (rel: string): Promise<boolean> => {
    let entrees: { name: string; isDir: boolean }[];
    try {
      entrees = await o.lister(rel);
    } catch {
      entrees = [];
    }
    let plein = false;
    for (const e of entrees) {
      if (e.name.startsWith(".")) continue;
      if (!e.isDir) {
        plein = true;
        continue;
      }
      const sous = `${rel}/${e.name}`;
      const sousPlein = await visiter(sous);
      if (sousPlein || proteges.has(sous) || proteges.has(sous.normalize("NFC"))) {
        plein = true;
        continue;
      }
      let parti = false;
      try {
        parti = await o.retirerSiVide(sous);
      } catch {
        parti = false;
      }
      if (parti) retires++;
      else plein = true;
    }
    return plein;
  };
  await visiter(dossier);
  return retires;
}

export async function elaguerDossiersVides(dossier: string): Promise<number> {
  const { dossiersDeLArborescence } = await import("../library/fichiers");
  return elaguerAvec(dossier, {
    surBureau: isDesktop,
    lister: vaultList,
    retirerSiVide: vaultRetirerSiVide,
    proteges: (rel) => (rel === COURS ? dossiersDeLArborescence() : new Set()),
  });
}

/** Removes from the application the listed documents whose file is gone (not those on their way). */
export async function retirerLesAbsents(liste: readonly (DocumentAbsent & { enRoute?: boolean })[]): Promise<number> {
  const [{ deleteDocument }, { notifierChangement }] = await Promise.all([import("../library/ecriture"), import("../localdb")]);
  let n = 0;
  for (const d of liste) {
    if (d.enRoute) continue;
    try {
      await deleteDocument(d.docId);
      n++;
    } catch (e) {
      console.warn("[sync] retrait impossible", d.docId, e);
    }
  }
  if (n > 0) notifierChangement();
  return n;
}

async function etapesDeLApplication(): Promise<EtapesDossier> {
  const [decouverte, fichiers, trouves, deckFile, equivalence, icloud, localdb] = await Promise.all([
    import("../library/decouverte"),
    import("../library/fichiers"),
    import("../decks/trouves"),
    import("../decks/deckFile"),
    import("./equivalence"),
    import("./icloud"),
    import("../localdb"),
  ]);
  return {
    surBureau: isDesktop,
    iCloudActif: icloud.iCloudActif,
    tirerMaintenant: icloud.tirerMaintenant,
    fusionnerDoublonsICloud: decouverte.fusionnerDoublonsICloud,
    adoptionPermise: icloud.adoptionPermise,
    reunirLesEquivalents: () => equivalence.reunirLesEquivalents(),
    lister: vaultScan,
    suivreLesDeplacements: decouverte.suivreLesDeplacements,
    findUnknownCourseFiles: decouverte.findUnknownCourseFiles,
    adoptCourseFile: decouverte.adoptCourseFile,
    oublierAdoptes: decouverte.oublierAdoptes,
    findChangedCourseFiles: decouverte.findChangedCourseFiles,
    reindexChangedFile: decouverte.reindexChangedFile,
    reconcileCourseFiles: fichiers.reconcileCourseFiles,
    compterLesPages: (ids) => ids.forEach((id) => void fichiers.compterLesPages(id)),
    elaguerDossiersVides,
    poserDossiersDeLArborescence: fichiers.poserDossiersDeLArborescence,
    importNewDeckFolders: trouves.importNewDeckFolders,
    writeAllDeckFolders: deckFile.writeAllDeckFolders,
    documentsSansFichier: decouverte.documentsSansFichier,
    notifierChangement: localdb.notifierChangement,
    rafraichirDecouverte: decouverte.rafraichirDecouverte,
  };
}

/** The folder synchronisation of this window. */
export const { synchroniser } = creerSynchronisation(etapesDeLApplication);
