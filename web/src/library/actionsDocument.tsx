// What the chapter page and the subject page's tiles do alike with one
// document: tell whether its file can be had here, open it outside the app,
// delete it for good after asking, open the workshop over the page, and
// show its annotated PDF once the background projection has caught up.
import { lazy, Suspense, useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { useConfirm } from "../shell/dialogues";
import type { ItemMenu } from "../components/MenuVignette";
import { api } from "../lib/api";
import { isDesktop, messageOf, revealPath, vaultPath } from "../lib/bridge";
import { traduire, traduireMessage } from "../lib/i18n";
import { documentAvailableOffline, openDocument } from "../lib/library/fichiers";
import { attendrePdfAnnote, ESSAIS_PDF_ANNOTE, etapesDeSuppression, INTERVALLE_PDF_ANNOTE_MS } from "../lib/library/groupe";
import type { DocumentAtelier } from "../lib/library/visionneuse";

interface DocumentVu {
  id: string;
  kind: string;
  title: string;
}

/** The file is on this device, or the web view is online; pasted text never has one. */
export function useDisponible(doc: { id: string; kind: string }): boolean {
  const [disponible, setDisponible] = useState(doc.kind !== "text" && typeof navigator !== "undefined" && navigator.onLine);
  useEffect(() => {
    if (doc.kind === "text") return;
    let vivant = true;
    void documentAvailableOffline(doc.id).then((ici) => vivant && setDisponible(ici || navigator.onLine), () => {});
    return () => {
      vivant = false;
    };
  }, [doc.id, doc.kind]);
  return disponible;
}

/** Opening with the system's application: one opening at a time, its failure kept to be shown. */
export function useOuvrirDehors(doc: { id: string; kind: string }, disponible: boolean) {
  const [ouverture, setOuverture] = useState(false);
  const [erreur, setErreur] = useState<string | null>(null);
  const ouvrir = async () => {
    if (!disponible || doc.kind === "text" || ouverture) return;
    setOuverture(true);
    setErreur(null);
    try {
      await openDocument({ id: doc.id });
    } catch (e) {
      setErreur(traduireMessage(messageOf(e)));
    } finally {
      setOuverture(false);
    }
  };
  return { ouvrir, ouverture, erreur };
}

/**
 * The menu entry that deletes a document and its file after asking. `avant`
 * runs once confirmed (a view hiding it at once), `apres` once deleted,
 * `echec` when the deletion failed (see etapesDeSuppression).
 */
export function useEntreeSupprimer(
  doc: DocumentVu,
  suite: { avant?: () => unknown; apres: () => unknown; echec?: () => unknown },
): ItemMenu {
  const confirmer = useConfirm();
  return {
    cle: "supprimer",
    libelle: traduire("Supprimer définitivement"),
    danger: true,
    separe: true,
    onChoisir: async () => {
      const oui = await confirmer({
        title: traduire("Supprimer « {nom} » ?", { nom: doc.title }),
        message: traduire("Ce document sera supprimé définitivement, y compris le fichier sur ton disque. Action irréversible."),
        okLabel: traduire("Supprimer définitivement"),
        danger: true,
      });
      if (!oui) return;
      await etapesDeSuppression({ ...suite, supprimer: () => api.deleteDocument(doc.id) });
    },
  };
}

/** "Consulter": the workshop for this document, offered only when its file can be had. */
export function BoutonConsulter({ disponible, consulter, accent = false }: { disponible: boolean; consulter: () => void; accent?: boolean }) {
  return (
    <button
      type="button"
      className={accent ? "btn-add" : "btn-ghost"}
      disabled={!disponible}
      title={disponible ? traduire("Travailler sur ce document (surligner, noter, carnet d'erreurs)") : traduire("Le fichier de ce document n'est pas sur cet ordinateur")}
      onClick={consulter}
    >
      {traduire("Consulter")}
    </button>
  );
}

const EcranAtelier = lazy(() => import("./EcranAtelier").then((m) => ({ default: m.EcranAtelier })));

/** The workshop over the whole page, for one document; closing it gives the page back. */
export function AtelierParDessus({
  doc,
  sousTitre,
  pageInitiale,
  fermer,
}: {
  doc: DocumentAtelier;
  sousTitre?: string;
  pageInitiale?: number;
  fermer: () => void;
}) {
  // Out of the page's own boxes, so that no scroll or transform of theirs holds it.
  return createPortal(
    <Suspense fallback={<div className="at-ecran at-fenetre-vide" role="status">{traduire("Ouverture du cours…")}</div>}>
      <EcranAtelier doc={doc} sousTitre={sousTitre} pageInitiale={pageInitiale} fermer={fermer} />
    </Suspense>,
    document.body,
  );
}

/**
 * The absolute path of the document's annotated PDF once the projection has
 * written it with the document's current notebook; null until then, and for
 * a document that has none to show (not a PDF, no notebook, too heavy, not
 * on the desktop). The notebook's signature is taken once per shown document.
 */
export function usePdfAnnote(doc: DocumentVu & { sizeBytes: number | null }): string | null {
  const [chemin, setChemin] = useState<string | null>(null);
  useEffect(() => {
    setChemin(null);
    if (!isDesktop() || doc.kind !== "pdf") return;
    let vivant = true;
    void (async () => {
      const annote = await import("../lib/library/annote");
      if (!vivant || (doc.sizeBytes ?? 0) > annote.PLAFOND_PROJECTION) return;
      const signature = annote.signatureAnnotations(doc.id, doc.title);
      if (!signature) return;
      const rel = await attendrePdfAnnote({
        signature,
        lire: () => annote.projectionAnnotee(doc.id),
        attendre: () => new Promise((r) => setTimeout(r, INTERVALLE_PDF_ANNOTE_MS)),
        vivant: () => vivant,
        essais: ESSAIS_PDF_ANNOTE,
      });
      if (rel === null || !vivant) return;
      const absolu = await vaultPath(rel);
      if (vivant) setChemin(absolu);
    })().catch((e) => console.warn("[cours] PDF annoté introuvable", e));
    return () => {
      vivant = false;
    };
    // The signature is taken when the document is shown, not at each change of its notebook.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc.id]);
  return chemin;
}

/** The menu entry that shows the annotated PDF in the file manager, when there is one. */
export function entreePdfAnnote(chemin: string | null): ItemMenu[] {
  if (!chemin) return [];
  return [{ cle: "annote", libelle: traduire("Montrer le PDF annoté dans son dossier"), onChoisir: () => void revealPath(chemin).catch(() => {}) }];
}
