// The notebook and the attachments of a pane's document: lists read from the
// store, the mistake draft, and the actions that change them.
import { useCallback, useEffect, useRef, useState } from "react";
import { traduire } from "../lib/i18n";
import { lienOuvrable } from "../lib/library/atelier";
import { clePiece, type ErreurVue, type GenrePiece, type PieceVue, type StatutErreur } from "../lib/library/carnet";
import { openUrl } from "../lib/bridge";
import { useRelecture } from "./relecture";
import { carnet } from "../lib/library/carnetDeLaFenetre";

export interface AncreCarnet {
  documentId: string | null;
  subjectId: string | null;
  chapterId: string | null;
}

export interface BrouillonErreur {
  titre: string;
  texte: string;
  extrait: string;
  statut: StatutErreur;
  page: number | null;
  image: { png: Blob; apercu: string } | null;
}

export const BROUILLON_VIDE: BrouillonErreur = { titre: "", texte: "", extrait: "", statut: "a_voir", page: null, image: null };

/** A draft with nothing in it cannot be saved. */
export const brouillonVide = (b: BrouillonErreur) => !b.titre.trim() && !b.texte.trim() && !b.extrait.trim() && !b.image;

/**
 * The mistakes a notebook lists: its document's; without a document, when
 * `horsDocuments` is given, the chapter's mistakes that belong to none of
 * those documents (noted without a poly, or whose document left the
 * chapter), in the notebook's order.
 */
export function erreursDuCarnet(ancre: AncreCarnet, horsDocuments?: readonly string[]): ErreurVue[] {
  if (ancre.documentId) return carnet.listerErreurs({ documentId: ancre.documentId });
  if (!horsDocuments || !ancre.chapterId) return [];
  const ids = new Set(horsDocuments);
  return carnet.listerErreurs({ chapterId: ancre.chapterId }).filter((e) => !e.documentId || !ids.has(e.documentId));
}

export function carnetDuDocument(ancre: AncreCarnet, horsDocuments?: readonly string[]) {
  const doc = ancre.documentId;
  const cleHors = horsDocuments ? [...horsDocuments].sort().join(",") : null;
  const horsRef = useRef(horsDocuments);
  horsRef.current = horsDocuments;
  const [erreurs, relire, poserErreurs] = useRelecture<ErreurVue[]>(
    () => erreursDuCarnet({ documentId: doc, subjectId: null, chapterId: ancre.chapterId }, horsRef.current),
    [doc, ancre.chapterId, cleHors],
  );
  const [brouillon, setBrouillon] = useState<BrouillonErreur>(BROUILLON_VIDE);
  const [enregistrement, setEnregistrement] = useState(false);
  const enCours = useRef(false);
  const apercu = useRef<string | null>(null);
  const ancreRef = useRef(ancre);
  ancreRef.current = ancre;
  const brouillonRef = useRef(brouillon);
  brouillonRef.current = brouillon;

  const lacherApercu = () => {
    if (apercu.current) URL.revokeObjectURL(apercu.current);
    apercu.current = null;
  };
  useEffect(() => lacherApercu, []);

  const majBrouillon = useCallback((c: Partial<Omit<BrouillonErreur, "image">>) => setBrouillon((b) => ({ ...b, ...c })), []);

  const joindreCapture = useCallback((png: Blob, page: number) => {
    lacherApercu();
    const url = URL.createObjectURL(png);
    apercu.current = url;
    setBrouillon((b) => ({ ...b, image: { png, apercu: url }, page }));
  }, []);

  const retirerCapture = useCallback(() => {
    lacherApercu();
    setBrouillon((b) => ({ ...b, image: null }));
  }, []);

  const enregistrer = useCallback(async (): Promise<boolean> => {
    if (enCours.current) return false;
    enCours.current = true;
    setEnregistrement(true);
    try {
      const b = brouillonRef.current;
      await carnet.ajouterErreur({
        ...ancreRef.current,
        page: b.page,
        titre: b.titre,
        texte: b.texte,
        extrait: b.extrait,
        statut: b.statut,
        capture: b.image?.png ?? null,
      });
      lacherApercu();
      setBrouillon(BROUILLON_VIDE);
      relire();
      return true;
    } finally {
      enCours.current = false;
      setEnregistrement(false);
    }
  }, [relire]);

  const changerStatut = useCallback(
    (id: string, statut: StatutErreur) => {
      poserErreurs(erreurs.map((e) => (e.id === id ? { ...e, statut } : e)));
      void carnet.modifierErreur(id, { statut }).catch(relire);
    },
    [erreurs, poserErreurs, relire],
  );

  const supprimer = useCallback(
    (id: string) => {
      poserErreurs(erreurs.filter((e) => e.id !== id));
      void carnet.supprimerErreur(id).catch(relire);
    },
    [erreurs, poserErreurs, relire],
  );

  return {
    erreurs,
    nbOuvertes: erreurs.filter((e) => e.statut !== "archive").length,
    enregistrement,
    brouillon,
    majBrouillon,
    joindreCapture,
    retirerCapture,
    enregistrer,
    changerStatut,
    supprimer,
  };
}
export type CarnetDuDocument = ReturnType<typeof carnetDuDocument>;

export interface EntreePiece {
  genre: GenrePiece;
  libelle: string;
  fichier?: Blob;
  ext?: string;
  url?: string;
}

export function piecesDuDocument(ancre: AncreCarnet) {
  const doc = ancre.documentId;
  const [pieces, relire, poser] = useRelecture<PieceVue[]>(() => (doc ? carnet.listerPieces({ documentId: doc }) : []), [doc]);
  const [occupe, setOccupe] = useState(false);
  const ancreRef = useRef(ancre);
  ancreRef.current = ancre;

  const ajouter = useCallback(
    async (p: EntreePiece) => {
      setOccupe(true);
      try {
        await carnet.ajouterPiece({ ...ancreRef.current, ...p });
        relire();
      } finally {
        setOccupe(false);
      }
    },
    [relire],
  );

  const supprimer = useCallback(
    (id: string) => {
      poser(pieces.filter((x) => x.id !== id));
      void carnet.supprimerPiece(id).catch(relire);
    },
    [pieces, poser, relire],
  );

  return { pieces, ajouter, supprimer, occupe };
}
export type PiecesDuDocument = ReturnType<typeof piecesDuDocument>;

/**
 * Opens an attachment: a link with the system's handler, only for web and
 * mail addresses (a typed or synced address may name a file or another
 * program); any other attachment with the system application for its file.
 */
export async function ouvrirPiece(p: PieceVue, ouvrirLien: (url: string) => Promise<void> = openUrl): Promise<void> {
  if (p.genre === "link") {
    const url = (p.url ?? "").trim();
    if (!lienOuvrable(url)) throw new Error(traduire("Ce lien ne s'ouvre pas : seules les adresses web et mail s'ouvrent."));
    await ouvrirLien(url);
    return;
  }
  await carnet.ouvrirFichierCarnet(clePiece(p.id), p.r2Key);
}
