// The board of one subject: its chapters as cards listing their documents,
// and below them the subject's documents that belong to no chapter.
import { memo, useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from "react";
import { Link, useNavigate, useParams } from "react-router-dom";
import { ExternalLink, FileText, GripVertical, Image as ImageIcon, Pencil, Plus, Trash2 } from "lucide-react";
import {
  closestCenter,
  DndContext,
  DragOverlay,
  type CollisionDetection,
  type DragCancelEvent,
  type DragEndEvent,
  type DragStartEvent,
  type DroppableContainer,
  useDraggable,
} from "@dnd-kit/core";
import { rectSortingStrategy, SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { useConfirm } from "../shell/dialogues";
import { requeteEnCache } from "../shell/requetes";
import { EchapDuGlisser } from "../components/EchapDuGlisser";
import { GrilleFenetree, ListeFenetree, type BandeVue } from "../components/ListeFenetree";
import { ListeOptions, MenuVignette } from "../components/MenuVignette";
import { PassesRounds } from "../components/PassesWidget";
import { usePassagesParDocument, passagesDuDocument } from "../components/usePassages";
import { api } from "../lib/api";
import { plagePasFixe } from "../lib/fenetre";
import { clicPourLeRouteur } from "../lib/liens";
import { centreLePlusProche, pointeurDedans, transformDeTri } from "../lib/glisser";
import { pluriel, traduire } from "../lib/i18n";
import { cheminDansLArbre, confirmerSuppression, filDAriane } from "../lib/library/arbre";
import { documentAvailableOffline, documentUrl } from "../lib/library/fichiers";
import { renderFirstPage } from "../lib/library/pdf";
import { estGenreAtelier, type GenreAtelier } from "../lib/library/visionneuse";
import { progressionDeLaMatiere } from "../lib/library/progression";
import { cibleDUneLigne, regleDeDepot, type ElementGlisse } from "../lib/library/tableau";
import type { ChapterNode, DocumentEntry } from "../lib/localdb/lecture";
import { ecrireStockage, lireStockage } from "../lib/stockage";
import { libellePassages } from "../lib/study/passages";
import { setLastSemesterId } from "../settings/semestre";
import { AtelierParDessus, BoutonConsulter, useDisponible, useEntreeSupprimer, useOuvrirDehors } from "./actionsDocument";
import { ChampRenommer, useCapteurs, useCreerNoeud } from "./Arbre";
import { EnTeteBibliotheque, useTousLesDocuments } from "./Cadre";
import { useRelu } from "./changement";
import { creerSuiviDesLignes, useDecalageDeLigne, type SuiviDesLignes } from "./suiviDesLignes";
import { useArbre } from "./hooks";

const CLE_VUE_DOCS = "tressin.docsView";

const LIBELLES_GENRE: Record<string, string> = { pdf: "PDF", image: "Image", docx: "Word", text: "Texte", other: "Fichier" };
export const libelleDuGenre = (kind: string): string => (kind in LIBELLES_GENRE ? traduire(LIBELLES_GENRE[kind]) : kind);

const Symbole = ({ kind }: { kind: string }) => (kind === "image" ? <ImageIcon size={14} aria-hidden /> : <FileText size={14} aria-hidden />);

// The sizes the board draws (bibliotheque.css): a windowed board lays out
// what it has not drawn yet from them, until it has measured it.
const SEUIL_FENETRE = 150;
const LARGEUR_CARTE = 220;
const ECART_CARTES = 14;
const HAUTEUR_LIGNE = 24;
const ECART_LIGNES = 2;
/** A card's padding, head, footer and the gaps between them, without its lines. */
const CADRE_CARTE = 94;
const CARTE_VIDE = 130;
/** Where a card's lines begin: its padding, head and the gap under it. */
const DEBUT_LIGNES = 50;
/** The lines of a card are drawn a little past the view; the cards themselves further. */
const MARGE_LIGNES = 240;
const LARGEUR_TUILE = 180;
const ECART_TUILES = 12;
const HAUTEUR_TUILE = 176;
const HAUTEUR_TUILE_LISTE = 40;
const ECART_TUILES_LISTE = 6;
const AUCUN: DocumentEntry[] = [];
const cleDoc = (d: DocumentEntry) => d.id;
const cleNoeud = (c: ChapterNode) => c.id;

const hauteurDesLignes = (n: number) => (n === 0 ? CARTE_VIDE : CADRE_CARTE + n * HAUTEUR_LIGNE + (n - 1) * ECART_LIGNES);

/**
 * The chapter cards, by rows of the grid. On a large board the rows away
 * from the view are not drawn (and each card draws only its lines near the
 * view), so that the page and every drag frame handle what is seen.
 */
function TableauDeLaMatiere({
  chapitres,
  docsParChapitre,
  fenetre,
  carte,
}: {
  chapitres: ChapterNode[];
  docsParChapitre: Map<string, DocumentEntry[]>;
  fenetre: boolean;
  carte: (c: ChapterNode, vue: BandeVue | null) => ReactNode;
}) {
  const hauteurRangee = (r: readonly ChapterNode[]) => Math.max(...r.map((c) => hauteurDesLignes(docsParChapitre.get(c.id)?.length ?? 0)));
  return (
    <SortableContext items={chapitres.map((c) => c.id)} strategy={rectSortingStrategy}>
      {fenetre ? (
        <GrilleFenetree
          elements={chapitres}
          cle={cleNoeud}
          largeurMin={LARGEUR_CARTE}
          ecart={ECART_CARTES}
          estimation={hauteurRangee}
          className="lib-tableau"
          rendu={carte}
        />
      ) : (
        <div className="lib-grille lib-tableau">{chapitres.map((c) => carte(c, null))}</div>
      )}
    </SortableContext>
  );
}

function glisseDe(data: unknown): ElementGlisse | null {
  const d = (data as { current?: unknown } | undefined)?.current as ElementGlisse | undefined;
  return d && typeof d === "object" && "type" in d ? d : null;
}

interface DroppablesParGenre {
  chapitres: DroppableContainer[];
  chapitresEtLibres: DroppableContainer[];
  /** The lines of each chapter, by chapter. */
  lignes: Map<string, DroppableContainer[]>;
}

const parGenre = new WeakMap<DroppableContainer[], DroppablesParGenre>();

/** The droppables of a drag step by what they are, kept for as long as the drag layer keeps the same list of them. */
function droppablesParGenre(droppables: DroppableContainer[]): DroppablesParGenre {
  let t = parGenre.get(droppables);
  if (t) return t;
  t = { chapitres: [], chapitresEtLibres: [], lignes: new Map() };
  for (const c of droppables) {
    const e = glisseDe(c.data);
    if (!e) continue;
    if (e.type !== "doc") {
      if (e.type === "chapitre") t.chapitres.push(c);
      t.chapitresEtLibres.push(c);
      continue;
    }
    let l = t.lignes.get(e.chapterId);
    if (!l) t.lignes.set(e.chapterId, (l = []));
    l.push(c);
  }
  parGenre.set(droppables, t);
  return t;
}

export function LibrarySubjectGroupes() {
  const { subjectId = "" } = useParams();
  const { arbre, relire } = useArbre();
  const creer = useCreerNoeud();
  const chemin = cheminDansLArbre(arbre, subjectId);
  const matiere = chemin.subject;
  const tous = useTousLesDocuments();
  const libres = requeteEnCache<DocumentEntry[]>(`subjdocs:${subjectId}`, async () => (await api.listDocuments({ subjectId })).documents);
  const [ordreChapitres, setOrdreChapitres] = useState<ChapterNode[] | null>(null);
  useEffect(() => setOrdreChapitres(null), [matiere]);
  useEffect(() => {
    if (chemin.sem) setLastSemesterId(chemin.sem.id);
  }, [chemin.sem?.id]);
  const relireListes = () => Promise.all([tous.relire(), libres.relire()]);

  const chapitres = ordreChapitres ?? matiere?.chapters ?? [];
  // Computed once for the board, not once per card.
  const progression = useRelu(() => progressionDeLaMatiere(subjectId), [subjectId]);
  const passages = usePassagesParDocument();
  const docsParChapitre = useMemo(() => {
    const m = new Map<string, DocumentEntry[]>();
    for (const d of tous.valeur ?? []) {
      if (!d.chapterId) continue;
      let l = m.get(d.chapterId);
      if (!l) m.set(d.chapterId, (l = []));
      l.push(d);
    }
    return m;
  }, [tous.valeur]);
  const docsDe = (c: string) => docsParChapitre.get(c) ?? AUCUN;
  const listeLibres = libres.valeur ?? AUCUN;
  // The unclassified documents lie below the whole board: when they first come, they are drawn in a
  // render of their own after the board's first frame rather than holding it back. Once shown, the
  // section follows the list at once (a drop among its tiles must not show the old order for a frame).
  const libresDeja = useDeferredValue(listeLibres);
  // A large board draws only what is near the view: the drag context then measures only those items.
  const fenetre = (tous.valeur?.length ?? 0) + listeLibres.length > SEUIL_FENETRE;
  const capteurs = useCapteurs();
  const [actif, setActif] = useState<ElementGlisse | null>(null);
  const suivi = useMemo(() => creerSuiviDesLignes(HAUTEUR_LIGNE + ECART_LIGNES, HAUTEUR_LIGNE), []);
  /** The chapter whose lines follow a pointer drag of one of them (null: none). */
  const [suivie, setSuivie] = useState<string | null>(null);
  const traine = useRef(false);
  const naviguer = useNavigate();
  const versNaviguer = useRef(naviguer);
  versNaviguer.current = naviguer;
  const aller = useCallback((chemin: string) => versNaviguer.current(chemin), []);

  // Where a drop lands depends on what is dragged. Each pass looks only at
  // the droppables its rule can answer (pointer tests read every rectangle);
  // they are sorted out once for each set of droppables, not at every move.
  const collision: CollisionDetection = (args) => {
    const g = glisseDe(args.active.data);
    const parmi = droppablesParGenre(args.droppableContainers);
    if (!g || g.type === "chapitre") return closestCenter({ ...args, droppableContainers: parmi.chapitres });
    if (g.type === "docLibre") {
      const utiles = pointeurDedans({ ...args, droppableContainers: parmi.chapitresEtLibres });
      return utiles.length > 0 ? utiles : closestCenter(args);
    }
    const cartes = pointeurDedans({ ...args, droppableContainers: parmi.chapitres })
      .map((c) => glisseDe((c.data?.droppableContainer as { data?: unknown } | undefined)?.data))
      .filter((e): e is ElementGlisse => !!e);
    const dansSaCarte = cartes.some((e) => e.type === "chapitre" && e.id === g.chapterId);
    if (suivi.chapitre === g.chapterId) {
      // A line followed in its own card: the card answers, and the line under it is kept for the drop.
      const carte = args.droppableRects.get(g.chapterId);
      const y = args.collisionRect.top + args.collisionRect.height * 0.5;
      const cible = cibleDUneLigne(g, cartes, dansSaCarte, () => {
        const id = carte ? suivi.viser(y, carte.top) : null;
        return id === null ? null : { type: "doc", docId: id, chapterId: g.chapterId };
      });
      if (cible?.type !== "doc") suivi.quitter();
      return cible ? [{ id: cible.type === "doc" ? g.chapterId : cible.id }] : [];
    }
    const cible = cibleDUneLigne(g, cartes, dansSaCarte, () => {
      const proche = centreLePlusProche({ ...args, droppableContainers: parmi.lignes.get(g.chapterId) ?? [] });
      return proche ? glisseDe(proche.data) : null;
    });
    if (!cible) return [];
    const id = cible.type === "doc" ? `doc:${cible.docId}` : cible.id;
    return [{ id }];
  };

  const deplacerDoc = async (docId: string, chapitreId: string) => {
    await tous.remplacer((l) => l?.map((d) => (d.id === docId ? { ...d, chapterId: chapitreId } : d)), false);
    await libres.remplacer((l) => l?.filter((d) => d.id !== docId), false);
    try {
      await api.updateDocument(docId, { chapterId: chapitreId });
    } finally {
      await relireListes();
    }
  };

  const supprimerDoc = async (d: DocumentEntry) => {
    await tous.remplacer((l) => l?.filter((x) => x.id !== d.id), false);
    try {
      await api.deleteDocument(d.id);
    } finally {
      await relireListes();
    }
  };

  const finGlisse = (e: DragEndEvent) => {
    const g = glisseDe(e.active.data);
    const ligneVisee = suivi.cible;
    const c = g?.type === "doc" && ligneVisee !== null ? { type: "doc" as const, docId: ligneVisee, chapterId: g.chapterId } : e.over ? glisseDe(e.over.data) : null;
    // The lines followed are drawn as sortables again in the same render as the new order.
    suivi.remettre();
    setSuivie(null);
    setActif(null);
    // The click that ends a drag does not follow the line's link.
    setTimeout(() => (traine.current = false), 0);
    if (!g) return;
    const d = regleDeDepot(g, c, {
      chapitres: chapitres.map((x) => x.id),
      docsParChapitre: new Map(chapitres.map((x) => [x.id, docsDe(x.id).map((y) => y.id)])),
      libres: listeLibres.map((x) => x.id),
    });
    switch (d.k) {
      case "deplacer":
        void deplacerDoc(d.docId, d.chapitreId);
        break;
      case "ordonnerDocs": {
        const parId = new Map((tous.valeur ?? []).map((x) => [x.id, x]));
        void tous.remplacer((l) => [...(l ?? []).filter((x) => x.chapterId !== d.chapitreId), ...d.ids.map((i) => parId.get(i)!)], false);
        void api.reorderDocuments(d.ids).catch(() => {});
        break;
      }
      case "ordonnerLibres": {
        const parId = new Map(listeLibres.map((x) => [x.id, x]));
        void libres.remplacer(d.ids.map((i) => parId.get(i)!), false);
        void api.reorderDocuments(d.ids).catch(() => {});
        break;
      }
      case "ordonnerChapitres": {
        const parId = new Map(chapitres.map((x) => [x.id, x]));
        setOrdreChapitres(d.ids.map((i) => parId.get(i)!));
        void api.reorderChapters(subjectId, d.ids).then(() => relire(), () => {});
        break;
      }
    }
  };
  // While something is dragged, only the lines it can land on stay sortables (those of a dragged line's own
  // chapter): dnd-kit draws every mounted sortable again as the drag goes, and the others answer no drop rule.
  const lignesInscrites = (c: string) => !actif || (actif.type === "doc" && actif.chapterId === c);
  const debutGlisse = (e: DragStartEvent) => {
    traine.current = true;
    const g = glisseDe(e.active.data);
    setActif(g);
    // A line dragged with the pointer is followed among its card's lines from their fixed step; the
    // keyboard moves from one sortable to the next, and keeps them.
    if (g?.type !== "doc" || typeof PointerEvent === "undefined" || !(e.activatorEvent instanceof PointerEvent)) return;
    const ligne = e.activatorEvent.target instanceof Element ? e.activatorEvent.target.closest(".lib-ligne-doc") : null;
    const liste = ligne?.closest(".lib-groupe-docs");
    const carte = liste?.closest(".lib-groupe");
    if (!liste || !carte) return;
    suivi.commencer(g.chapterId, docsDe(g.chapterId).map((d) => d.id), g.docId, liste.getBoundingClientRect().top - carte.getBoundingClientRect().top);
    setSuivie(g.chapterId);
  };
  const rangerLignes = () => {
    if (suivi.chapitre !== null) suivi.ranger();
  };
  // A drag cancelled with the button still held (Escape): the click of its release follows no link
  // either, and the mark goes right after it, or at the next press if the release was missed.
  const annulerGlisse = (e: DragCancelEvent) => {
    suivi.remettre();
    setSuivie(null);
    setActif(null);
    if (typeof PointerEvent === "undefined" || !(e.activatorEvent instanceof PointerEvent)) {
      setTimeout(() => (traine.current = false), 0);
      return;
    }
    const lever = (ev: Event) => {
      window.removeEventListener("pointerup", lever, true);
      window.removeEventListener("pointerdown", lever, true);
      if (ev.type === "pointerdown") traine.current = false;
      else setTimeout(() => (traine.current = false), 0);
    };
    window.addEventListener("pointerup", lever, true);
    window.addEventListener("pointerdown", lever, true);
  };

  const actions = (
    <button
      type="button"
      className="btn-add"
      disabled={!matiere}
      onClick={() => void creer(traduire("Nouveau groupe"), "chapters", subjectId, (n) => api.createChapter(subjectId, n), relire)}
    >
      <Plus size={14} /> {traduire("Groupe")}
    </button>
  );

  const titreActif =
    actif?.type === "doc"
      ? (tous.valeur ?? []).find((d) => d.id === actif.docId)
      : actif?.type === "docLibre"
        ? listeLibres.find((d) => d.id === actif.id)
        : undefined;

  return (
    <div className="content lib-page">
      <EnTeteBibliotheque fil={filDAriane(chemin)} chemin={chemin} actions={actions} />
      {matiere && chapitres.length === 0 && <p className="muted">{traduire("Ajoute un groupe : les documents se rangent dedans.")}</p>}
      <DndContext sensors={capteurs} collisionDetection={collision} onDragStart={debutGlisse} onDragMove={rangerLignes} onDragOver={rangerLignes} onDragEnd={finGlisse} onDragCancel={annulerGlisse}>
        <TableauDeLaMatiere
          chapitres={chapitres}
          docsParChapitre={docsParChapitre}
          fenetre={fenetre}
          carte={(c, vue) => (
            <CarteDuGroupe
              key={c.id}
              chapitre={c}
              docs={docsDe(c.id)}
              {...lignesPres(docsDe(c.id).length, vue)}
              inscrites={lignesInscrites(c.id)}
              suivi={suivie === c.id ? suivi : null}
              progression={progression}
              passages={passages}
              traine={traine}
              aller={aller}
              relireArbre={relire}
              supprimerDoc={supprimerDoc}
            />
          )}
        />
        {listeLibres.length > 0 && libresDeja.length > 0 && (
          <NonClasses docs={listeLibres} fenetre={fenetre} subjectId={subjectId} chapitres={chapitres} deplacer={deplacerDoc} relireListes={relireListes} retirer={(id, revenir) => libres.remplacer((l) => (revenir ? revenir : l?.filter((x) => x.id !== id)), false)} />
        )}
        <DragOverlay dropAnimation={{ duration: 180, easing: "cubic-bezier(0.2, 0.8, 0.2, 1)" }}>
          {titreActif && (
            <div className="lib-fantome" aria-hidden>
              <Symbole kind={titreActif.kind} /> {titreActif.title}
            </div>
          )}
        </DragOverlay>
        <EchapDuGlisser />
      </DndContext>
    </div>
  );
}

interface ProprietesCarte {
  chapitre: ChapterNode;
  docs: DocumentEntry[];
  /** On a windowed board, the lines [debut, fin) near the view are drawn; all of them otherwise. */
  debut: number | null;
  fin: number;
  /** Whether its lines are sortables (not while something they answer no rule for is dragged). */
  inscrites: boolean;
  /** While one of its lines is dragged with the pointer, what follows them instead of the drag library. */
  suivi: SuiviDesLignes | null;
  progression: ReturnType<typeof progressionDeLaMatiere>;
  passages: ReturnType<typeof usePassagesParDocument>;
  traine: MutableRefObject<boolean>;
  aller: (chemin: string) => void;
  relireArbre: () => unknown;
  supprimerDoc: (d: DocumentEntry) => Promise<void>;
}

/**
 * The lines of a card drawn: all of them (debut null), or on a windowed board
 * those near its band in view (`vue`, in the card's coordinates), at their fixed step.
 */
function lignesPres(n: number, vue: BandeVue | null): { debut: number | null; fin: number } {
  if (!vue) return { debut: null, fin: n };
  return plagePasFixe(n, HAUTEUR_LIGNE + ECART_LIGNES, vue.haut - DEBUT_LIGNES - MARGE_LIGNES, vue.bas - DEBUT_LIGNES + MARGE_LIGNES);
}

// Drawn again by the board only when its own lines or the run drawn of them change (not at every scroll step).
const CarteDuGroupe = memo(function CarteDuGroupe(p: ProprietesCarte) {
  const { setNodeRef, setActivatorNodeRef, attributes, listeners, transform, transition, isOver, isSorting } = useSortable({
    id: p.chapitre.id,
    data: { type: "chapitre", id: p.chapitre.id },
  });
  // Every move of a drag draws each sortable again: only this box follows it, its content is kept.
  return (
    <div
      ref={setNodeRef}
      className={isOver && !p.suivi ? "card lib-carte lib-groupe survol" : "card lib-carte lib-groupe"}
      style={{ transform: transformDeTri(transform, isSorting), transition }}
      data-testid="carte-groupe"
    >
      <ContenuCarte {...p} poignee={setActivatorNodeRef} attributes={attributes} listeners={listeners} />
    </div>
  );
});

const ContenuCarte = memo(function ContenuCarte({
  chapitre,
  docs,
  debut,
  fin,
  inscrites,
  suivi,
  progression,
  passages,
  traine,
  aller,
  relireArbre,
  supprimerDoc,
  poignee,
  attributes,
  listeners,
}: ProprietesCarte & { poignee: (el: HTMLElement | null) => void } & Pick<ReturnType<typeof useSortable>, "attributes" | "listeners">) {
  const confirmer = useConfirm();
  const [edition, setEdition] = useState(false);
  // One function for every line, so that a line is drawn again only when its own document or progress changes.
  const aSupprimer = useRef(supprimerDoc);
  aSupprimer.current = supprimerDoc;
  const supprimer = useCallback(
    async (d: DocumentEntry) => {
      const oui = await confirmer({
        title: traduire("Supprimer « {nom} » ?", { nom: d.title }),
        message: traduire("Le document et ses annotations seront supprimés définitivement, y compris le fichier dans le dossier Verolune. Action irréversible."),
        okLabel: traduire("Supprimer définitivement"),
        danger: true,
      });
      if (oui) await aSupprimer.current(d);
    },
    [confirmer],
  );
  useLayoutEffect(() => {
    if (suivi) suivi.dessinees(debut ?? 0, debut === null ? docs.length : fin);
  }, [suivi, debut, fin, docs.length]);
  const Ligne = inscrites ? LigneDocument : LigneFixe;
  const ligne = (d: DocumentEntry) => {
    const p: ProprietesLigne = {
      d,
      chapitreId: chapitre.id,
      vu: progression.get(d.id)?.vu ?? 0,
      titrePassages: libellePassages(passagesDuDocument(passages, d.id)),
      traine,
      supprimer,
      aller,
    };
    return suivi ? <LigneSuivie {...p} suivi={suivi} glissee={d.id === suivi.actif} /> : <Ligne {...p} />;
  };
  return (
    <>
      <div className="lib-groupe-tete">
        <button type="button" ref={poignee} className="icon-btn lib-poignee" title={traduire("Glisser pour réordonner")} aria-label={traduire("Glisser pour réordonner")} {...attributes} {...listeners}>
          <GripVertical size={14} />
        </button>
        {edition ? (
          <ChampRenommer
            initial={chapitre.name}
            label={traduire("Renommer")}
            onFin={() => setEdition(false)}
            onValider={async (n) => {
              await api.renameChapter(chapitre.id, n);
              await relireArbre();
            }}
          />
        ) : (
          <Link className="lib-groupe-titre lib-defilant" to={`/library/groupe/${chapitre.id}`} title={chapitre.name}>
            <span>{chapitre.name}</span>
          </Link>
        )}
        <button type="button" className="icon-btn" title={traduire("Renommer")} aria-label={traduire("Renommer")} onClick={() => setEdition(true)}>
          <Pencil size={14} />
        </button>
        <button
          type="button"
          className="icon-btn icon-btn-danger"
          title={traduire("Supprimer")}
          aria-label={traduire("Supprimer")}
          onClick={() => void confirmerSuppression({ id: chapitre.id, kind: "le groupe", label: chapitre.name, del: () => api.deleteChapter(chapitre.id) }, confirmer)}
        >
          <Trash2 size={14} />
        </button>
      </div>
      {docs.length === 0 ? (
        <ul className="lib-groupe-docs">
          <li className="small muted">{traduire("Rien encore ici. « Importer », dans le groupe, y met un PDF. Un poly d'un autre groupe s'y glisse aussi.")}</li>
        </ul>
      ) : inscrites && !suivi ? (
        <SortableContext items={docs.map((d) => `doc:${d.id}`)} strategy={verticalListSortingStrategy}>
          <LignesDuGroupe docs={docs} debut={debut} fin={fin} ligne={ligne} />
        </SortableContext>
      ) : (
        <LignesDuGroupe docs={docs} debut={debut} fin={fin} ligne={ligne} />
      )}
      <Link className="lib-groupe-pied small" to={`/library/groupe/${chapitre.id}`}>
        {pluriel(docs.length, "{n} document", "{n} documents")} · {traduire("Ouvrir")}
      </Link>
    </>
  );
});

/** A card's lines: all of them, or, on a windowed board, the run [debut, fin) laid at their fixed step. */
function LignesDuGroupe({ docs, debut, fin, ligne }: { docs: DocumentEntry[]; debut: number | null; fin: number; ligne: (d: DocumentEntry) => ReactNode }) {
  if (debut === null) {
    return (
      <ul className="lib-groupe-docs">
        {docs.map((d) => (
          <li key={d.id}>{ligne(d)}</li>
        ))}
      </ul>
    );
  }
  const pas = HAUTEUR_LIGNE + ECART_LIGNES;
  return (
    <ul className="lib-groupe-docs" style={{ position: "relative", display: "block", height: docs.length * pas - ECART_LIGNES }}>
      {docs.slice(debut, fin).map((d, k) => (
        <li key={d.id} style={{ position: "absolute", top: (debut + k) * pas, left: 0, right: 0 }}>
          {ligne(d)}
        </li>
      ))}
    </ul>
  );
}

const LigneDocument = memo(function LigneDocument(p: ProprietesLigne) {
  const { setNodeRef, attributes, listeners, transform, transition, isDragging, isSorting } = useSortable({
    id: `doc:${p.d.id}`,
    data: { type: "doc", docId: p.d.id, chapterId: p.chapitreId },
  });
  // Every move of a drag draws each sortable again: only this box follows it, its content is kept.
  return (
    <div ref={setNodeRef} className={isDragging ? "lib-ligne-doc glisse" : "lib-ligne-doc"} style={{ transform: transformDeTri(transform, isSorting), transition }}>
      <ContenuLigne {...p} attributes={attributes} listeners={listeners} />
    </div>
  );
});

const TRANSITION_TRI = "transform 200ms ease";

/**
 * A line of the card whose line is dragged with the pointer, shifted as a sortable would be but
 * drawn again only when its own shift changes. The dragged one stays the drag's source node.
 */
const LigneSuivie = memo(function LigneSuivie({ suivi, glissee, ...p }: ProprietesLigne & { suivi: SuiviDesLignes; glissee: boolean }) {
  const y = useDecalageDeLigne(suivi, p.d.id);
  const style = { transform: transformDeTri({ x: 0, y, scaleX: 1, scaleY: 1 }, true), transition: TRANSITION_TRI };
  if (glissee) return <SourceDuGlisser {...p} style={style} />;
  return (
    <div className="lib-ligne-doc" style={style}>
      <ContenuLigne {...p} />
    </div>
  );
});

function SourceDuGlisser({ style, ...p }: ProprietesLigne & { style: { transform?: string; transition: string } }) {
  const { setNodeRef, attributes, listeners } = useDraggable({ id: `doc:${p.d.id}`, data: { type: "doc", docId: p.d.id, chapterId: p.chapitreId } });
  return (
    <div ref={setNodeRef} className="lib-ligne-doc glisse" style={style}>
      <ContenuLigne {...p} attributes={attributes} listeners={listeners} />
    </div>
  );
}

/** The same line, not a sortable (while a drag it answers no rule for goes on). */
const LigneFixe = memo(function LigneFixe(p: ProprietesLigne) {
  return (
    <div className="lib-ligne-doc">
      <ContenuLigne {...p} />
    </div>
  );
});

interface ProprietesLigne {
  d: DocumentEntry;
  chapitreId: string;
  vu: number;
  titrePassages: string;
  traine: MutableRefObject<boolean>;
  supprimer: (d: DocumentEntry) => unknown;
  aller: (chemin: string) => void;
}

const ContenuLigne = memo(function ContenuLigne({
  d,
  chapitreId,
  vu,
  titrePassages,
  traine,
  supprimer,
  aller,
  attributes,
  listeners,
}: ProprietesLigne & Partial<Pick<ReturnType<typeof useSortable>, "attributes" | "listeners">>) {
  const lien = `/library/groupe/${chapitreId}?doc=${encodeURIComponent(d.id)}`;
  // A plain link followed by the router (a router link per line costs several hooks); the symbol
  // and the bin are drawn by the line's styles: thousands of lines carry no SVG.
  return (
    <>
      <a
        href={lien}
        className={d.kind === "image" ? "lib-ligne-image" : undefined}
        onClick={(e) => {
          if (traine.current) return e.preventDefault();
          if (!clicPourLeRouteur(e)) return;
          e.preventDefault();
          aller(lien);
        }}
        {...attributes}
        {...listeners}
      >
        <span className="lib-ligne-titre lib-defilant">
          <span>{d.title}</span>
        </span>
        <PassesRounds valeur={vu} titre={titrePassages} taille="xs" />
      </a>
      <button
        type="button"
        className="icon-btn icon-btn-danger lib-ligne-suppr"
        title={traduire("Supprimer ce document")}
        aria-label={traduire("Supprimer ce document")}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={() => void supprimer(d)}
      />
    </>
  );
});

function NonClasses({
  docs,
  fenetre,
  subjectId,
  chapitres,
  deplacer,
  relireListes,
  retirer,
}: {
  docs: DocumentEntry[];
  fenetre: boolean;
  subjectId: string;
  chapitres: ChapterNode[];
  deplacer: (docId: string, chapitreId: string) => Promise<void>;
  relireListes: () => unknown;
  retirer: (id: string, revenir?: DocumentEntry[]) => unknown;
}) {
  const [vue, setVue] = useState<"grid" | "list">(() => (lireStockage(CLE_VUE_DOCS) === "list" ? "list" : "grid"));
  const changer = (v: "grid" | "list") => {
    setVue(v);
    ecrireStockage(CLE_VUE_DOCS, v);
  };
  const tuile = (d: DocumentEntry) => (
    <VignetteDocument key={d.id} d={d} subjectId={subjectId} vue={vue} chapitres={chapitres} deplacer={deplacer} relireListes={relireListes} retirer={(revenir) => retirer(d.id, revenir)} tous={docs} />
  );
  return (
    <section className="lib-libres">
      <h2 className="sechead">{traduire("Non classés · à ranger dans un groupe")}</h2>
      {chapitres.length > 0 && <p className="small muted">{traduire("Glisse-les par leur poignée sur un encadré de groupe, ou passe par le « ⋯ » de la vignette.")}</p>}
      <div className="lib-libres-barre">
        <span className="small">{pluriel(docs.length, "{n} document", "{n} documents")}</span>
        <div className="seg" role="group">
          <button type="button" className={vue === "grid" ? "on" : undefined} aria-pressed={vue === "grid"} onClick={() => changer("grid")}>
            {traduire("Aperçus")}
          </button>
          <button type="button" className={vue === "list" ? "on" : undefined} aria-pressed={vue === "list"} onClick={() => changer("list")}>
            {traduire("Liste")}
          </button>
        </div>
      </div>
      <SortableContext items={docs.map((d) => d.id)} strategy={vue === "list" ? verticalListSortingStrategy : rectSortingStrategy}>
        {!fenetre ? (
          <div className={vue === "list" ? "lib-libres-liste" : "lib-libres-grille"}>{docs.map(tuile)}</div>
        ) : vue === "list" ? (
          <ListeFenetree elements={docs} cle={cleDoc} estimation={HAUTEUR_TUILE_LISTE} ecart={ECART_TUILES_LISTE} seuil={0} rendu={tuile} />
        ) : (
          <GrilleFenetree elements={docs} cle={cleDoc} largeurMin={LARGEUR_TUILE} ecart={ECART_TUILES} estimation={HAUTEUR_TUILE} rendu={tuile} />
        )}
      </SortableContext>
    </section>
  );
}

/** The thumbnail of a document whose file is on this device; nothing otherwise or on failure. */
function useVignette(d: DocumentEntry, actif: boolean): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!actif || (d.kind !== "pdf" && d.kind !== "image")) return;
    let vivant = true;
    void (async () => {
      try {
        if (!(await documentAvailableOffline(d.id))) return;
        const adresse = await documentUrl({ id: d.id });
        const image = d.kind === "pdf" ? await renderFirstPage(adresse, d.id, 320) : adresse;
        if (vivant) setUrl(image);
      } catch (e) {
        console.warn("[cours] vignette", e);
      }
    })();
    return () => {
      vivant = false;
    };
  }, [d.id, d.kind, actif]);
  return url;
}

function VignetteDocument({
  d,
  subjectId,

  vue,
  chapitres,
  deplacer,
  relireListes,
  retirer,
  tous,
}: {
  d: DocumentEntry;
  subjectId: string;
  vue: "grid" | "list";
  chapitres: ChapterNode[];
  deplacer: (docId: string, chapitreId: string) => Promise<void>;
  relireListes: () => unknown;
  retirer: (revenir?: DocumentEntry[]) => unknown;
  tous: DocumentEntry[];
}) {
  const [edition, setEdition] = useState(false);
  const [atelier, setAtelier] = useState(false);
  const { setNodeRef, setActivatorNodeRef, attributes, listeners, transform, transition, isDragging, isSorting } = useSortable({ id: d.id, data: { type: "docLibre", id: d.id } });
  // The list view never loads a thumbnail.
  const vignette = useVignette(d, vue === "grid");
  const disponible = useDisponible(d);
  const { ouvrir, ouverture, erreur } = useOuvrirDehors(d, disponible);
  const travail = estGenreAtelier(d.kind);
  // The tile goes at once and comes back when the deletion fails.
  const supprimer = useEntreeSupprimer(d, { avant: () => retirer(), apres: relireListes, echec: () => retirer(tous) });
  const items = [
    ...(chapitres.length > 0
      ? [
          {
            cle: "ranger",
            libelle: traduire("Ranger dans un groupe"),
            tiroir: {
              titre: traduire("Dans quel groupe ?"),
              rendu: (fermer: () => void) => (
                <ListeOptions
                  options={chapitres.map((c) => ({ id: c.id, nom: c.name }))}
                  valeur={null}
                  onChoisir={(id) => {
                    fermer();
                    if (id) void deplacer(d.id, id);
                  }}
                />
              ),
            },
          },
        ]
      : []),
    supprimer,
  ];
  return (
    <div
      ref={setNodeRef}
      className={`card lib-vignette lib-vignette-${vue}${isDragging ? " glisse" : ""}`}
      style={{ transform: transformDeTri(transform, isSorting), transition }}
      data-testid="vignette-document"
    >
      {vue === "grid" && (
        <button
          type="button"
          className="lib-vignette-apercu"
          title={travail ? traduire("Travailler sur ce document") : traduire("Ouvrir le document")}
          disabled={!disponible}
          onClick={() => (travail ? setAtelier(true) : void ouvrir())}
        >
          {vignette ? <img src={vignette} alt="" /> : <Symbole kind={d.kind} />}
          {d.pageCount ? <span className="small">{traduire("{n} p.", { n: d.pageCount })}</span> : null}
          {["docx", "text", "other"].includes(d.kind) && <span className="badge">{libelleDuGenre(d.kind)}</span>}
        </button>
      )}
      <div className="lib-vignette-ligne">
        <button type="button" ref={setActivatorNodeRef} className="icon-btn lib-poignee" title={traduire("Glisser pour réordonner")} aria-label={traduire("Glisser pour réordonner")} {...attributes} {...listeners}>
          <GripVertical size={14} />
        </button>
        {vue === "list" && <span className="badge">{libelleDuGenre(d.kind)}</span>}
        {edition ? (
          <ChampRenommer
            initial={d.title}
            label={traduire("Renommer")}
            onFin={() => setEdition(false)}
            onValider={async (t) => {
              await api.updateDocument(d.id, { title: t });
              await relireListes();
            }}
          />
        ) : (
          <button type="button" className="lib-vignette-titre" title={traduire("Renommer")} onClick={() => setEdition(true)}>
            {d.title} <Pencil size={12} aria-hidden />
          </button>
        )}
        {vue === "list" && d.pageCount ? <span className="small muted">{traduire("{n} p.", { n: d.pageCount })}</span> : null}
        {travail && <BoutonConsulter disponible={disponible} consulter={() => setAtelier(true)} />}
        <button
          type="button"
          className="icon-btn"
          title={traduire("Ouvrir hors de l'app")}
          aria-label={traduire("Ouvrir hors de l'app")}
          disabled={!disponible || ouverture}
          onClick={() => void ouvrir()}
        >
          <ExternalLink size={14} />
        </button>
        <MenuVignette items={items} titre={traduire("Ranger ou supprimer « {nom} »", { nom: d.title })} vers={vue === "list" ? "bas" : "haut"} />
      </div>
      {erreur && <p className="lib-avis">{erreur}</p>}
      {atelier && travail && (
        <AtelierParDessus doc={{ id: d.id, kind: d.kind as GenreAtelier, title: d.title, subjectId, chapterId: d.chapterId }} fermer={() => setAtelier(false)} />
      )}
    </div>
  );
}
