// Progression archives over this window's store, vault and note pictures.
import * as bridge from "../bridge";
import * as images from "../decks/images";
import * as decouverte from "../library/decouverte";
import * as fichiers from "../library/fichiers";
import { estVivant } from "../localdb/catalogue";
import { store } from "../localdb";
import * as methodeJ from "../study/methodeJ";
import {
  buildProgressionZip,
  importerProgression,
  lireArchiveProgression,
  type CibleImport,
  type ProgressionExport,
  type ProgressionImportResult,
  type SourceArchive,
} from "./progression";

const txt = (v: unknown): string => (v === null || v === undefined ? "" : String(v));

function sourceDeLApplication(): SourceArchive {
  const vivant = (t: string, id: unknown) => {
    const r = id === null || id === undefined || id === "" ? undefined : store.localDB.getSync(t, String(id));
    return r && estVivant(r) ? r : undefined;
  };
  return {
    lignes: (t) => store.localDB.getAllSync(t),
    suppressions: () => store.lireSuppressions(),
    rangement: (deck) => {
      const chapitre = vivant("chapters", deck.chapter_id);
      if (!vivant("subjects", deck.subject_id ?? chapitre?.subject_id)) return [];
      return fichiers.destFolder(txt(deck.subject_id) || null, txt(deck.chapter_id) || null).split("/");
    },
    cheminImage: images.cheminImage,
    lireImage: images.lireImage,
    safeName: bridge.safeName,
    maintenant: Date.now,
  };
}

function cibleDeLApplication(): CibleImport {
  return {
    lignes: (t) => store.localDB.getAllSync(t),
    put: (t, r) => store.localDB.put(t, r),
    supprimer: (t, id) => store.localDelete(t, id),
    enMasse: (f) => store.withBulkWrites(f),
    suppressions: () => store.lireSuppressions(),
    oublierSuppressions: (ids) => store.oublierSuppressions(ids),
    poserImage: (k, o, t) => images.poserImage(k, o, t),
    placer: decouverte.assurerDestination,
    ecrireDeck: (id, change) => store.writeRow("decks", id, change),
    reconstruirePlanJ: () => methodeJ.reconstruirePlanJ(),
    notifierChangement: () => store.notifierChangement(),
    removeDeckCascade: (id) => store.removeDeckCascade(id),
    removeFlashNote: (id) => store.removeFlashNote(id),
    arreterSuivi: methodeJ.arreterSuivi,
    maintenant: Date.now,
  };
}

/** Builds the archive and, on the desktop, writes it into the vault's Exports folder and shows it. */
export async function exportProgression(deckId?: string | null): Promise<ProgressionExport> {
  const r = await buildProgressionZip(sourceDeLApplication(), deckId);
  if (!bridge.isDesktop()) return r;
  const rel = `Exports/${r.fichier.name}`;
  await bridge.vaultWrite(rel, r.fichier.octets);
  const chemin = await bridge.vaultPath(rel);
  bridge.revealPath(chemin).catch(() => undefined);
  return { ...r, chemin };
}

/** Reads a chosen archive and merges it here. */
export async function importerProgressionFichier(f: { arrayBuffer(): Promise<ArrayBuffer> }): Promise<ProgressionImportResult> {
  const lu = lireArchiveProgression(new Uint8Array(await f.arrayBuffer()), images.cheminImage);
  return importerProgression(cibleDeLApplication(), lu);
}
