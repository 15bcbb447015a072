// One chapter: the course on one side (one document at a time, with the
// drawer of the chapter's files sorted into Rangements), the student's work
// on it on the other.
import { useEffect, useMemo, useRef, useState, type DragEvent as DragEventReact, type MouseEvent as MouseEventReact } from "react";
import { Link, useLocation, useParams, useSearchParams } from "react-router-dom";
import { ArrowDown, ArrowUp, CalendarDays, ChevronLeft, ChevronRight, FileText, FolderOpen, Image as ImageIcon, Pencil, Plus, Trash2, Upload, X } from "lucide-react";
import { DndContext, DragOverlay, PointerSensor, pointerWithin, useDraggable, useDroppable, useSensor, useSensors, type DragEndEvent, type DragStartEvent } from "@dnd-kit/core";
import { useConfirm, usePrompt } from "../shell/dialogues";
import { marquerTraitee, useEchap } from "../shell/echap";
import { requeteEnCache } from "../shell/requetes";
import { EchapDuGlisser } from "../components/EchapDuGlisser";
import { MenuVignette, type ItemMenu } from "../components/MenuVignette";
import { PassesRounds } from "../components/PassesWidget";
import { passagesDuDocument, usePassagesParDocument } from "../components/usePassages";
import { api } from "../lib/api";
import { messageOf, openUrl } from "../lib/bridge";
import { localeDates, traduire, traduireMessage } from "../lib/i18n";
import { ajouterRecent, cheminDansLArbre, filDAriane } from "../lib/library/arbre";
import { ATTRIBUT_LIEN, docxEnHtml, lienOuvrable } from "../lib/library/docx";
import { documentUrl } from "../lib/library/fichiers";
import {
  basculerDansListe,
  choisirDocument,
  CLE_DEPLIES,
  CLE_PILE_REPLIEE,
  cleDuDocumentVu,
  lireListe,
  PILE,
  reponseDateSeance,
  SANS_DOCUMENT,
  sectionsDuTiroir,
  type SectionDuTiroir,
} from "../lib/library/groupe";
import { aDuTravail, cartesDuDocument, progressionDuGroupe, type TravauxDuChapitre } from "../lib/library/progression";
import {
  creerRangement,
  daterRangement,
  ordonnerRangements,
  rangementDeSeance,
  rangerDocument,
  renommerRangement,
  supprimerRangement,
  trierParRangement,
  type Rangement,
} from "../lib/library/rangements";
import { estGenreAtelier, type GenreAtelier } from "../lib/library/visionneuse";
import type { DocumentEntry } from "../lib/localdb/lecture";
import { ecrireStockage, lireStockage } from "../lib/stockage";
import { libellePassages } from "../lib/study/passages";
import { useModuleActif } from "../settings/usage";
import { GardePortrait } from "../input/GardePortrait";
import { AtelierParDessus, BoutonConsulter, entreePdfAnnote, useDisponible, useEntreeSupprimer, useOuvrirDehors, usePdfAnnote } from "./actionsDocument";
import { ChampRenommer } from "./Arbre";
import { EnTeteBibliotheque } from "./Cadre";
import { CarteErreur } from "./CarteErreur";
import { useRelu } from "./changement";
import { carnetDuDocument, piecesDuDocument } from "./controleursCarnet";
import { OuJenSuis } from "./OuJenSuis";
import { PagesDocument } from "./PagesDocument";
import { PiecesJointes, SaisieErreur } from "./PanneauCarnet";
import { sourceDocument } from "./sourceDocument";
import { importerDansLeChapitre, useArbre, useRangements, useTravauxDuChapitre } from "./hooks";

const Symbole = ({ kind }: { kind: string }) => (kind === "image" ? <ImageIcon size={14} aria-hidden /> : <FileText size={14} aria-hidden />);

export function LibraryGroupe() {
  const { chapterId = "" } = useParams();
  const [query] = useSearchParams();
  const location = useLocation();
  const { arbre } = useArbre();
  const chemin = cheminDansLArbre(arbre, chapterId);
  const docs = requeteEnCache<DocumentEntry[]>(`docs:${chapterId}`, async () => (await api.listDocuments({ chapterId })).documents);
  const { importer, enCours } = importerDansLeChapitre(chapterId, () => void docs.relire());
  const [erreurImport, setErreurImport] = useState<string | null>(null);
  const entree = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (chemin.sem) setLastSemesterId(chemin.sem.id);
  }, [chemin.sem?.id]);

  // A failed import stops at its file and says why; the files before it stay.
  const importerAvecErreur = async (fichiers: File[], cible?: string | null) => {
    setErreurImport(null);
    try {
      await importer(fichiers, cible);
    } catch (e) {
      setErreurImport(traduireMessage(messageOf(e)));
    } finally {
      void docs.relire();
    }
  };

  const actions = (
    <>
      <input
        ref={entree}
        type="file"
        multiple
        hidden
        data-testid="import-groupe-fichiers"
        onChange={(e) => {
          const l = [...(e.target.files ?? [])];
          e.target.value = "";
          if (l.length > 0) void importerAvecErreur(l);
        }}
      />
      {enCours ? (
        <span className="small muted">{traduire("Import en cours…")}</span>
      ) : (
        <button type="button" className="btn-add" onClick={() => entree.current?.click()}>
          <Upload size={14} /> {traduire("Importer")}
        </button>
      )}
    </>
  );
  const sousTitre = [chemin.subject?.name, chemin.chapter?.name].filter(Boolean).join(" · ");
  return (
    <div className="content lib-page lib-groupe-page">
      <EnTeteBibliotheque fil={filDAriane(chemin)} chemin={chemin} actions={actions} />
      {erreurImport && (
        <p className="lib-avis" role="alert">
          ⚠ {erreurImport}
        </p>
      )}
      <GardePortrait pourquoi={traduire(
          "La page d'un cours se lit en deux colonnes : le poly d'un côté, ton travail de l'autre. Debout, il ne reste assez de place ni pour l'un ni pour l'autre.",
        )}>
        <EspaceDuGroupe
          key={chapterId}
          chapterId={chapterId}
          subjectId={chemin.subject?.id ?? null}
          documents={docs.valeur ?? []}
          charge={docs.valeur !== undefined}
          relire={() => void docs.relire()}
          sousTitre={sousTitre}
          importer={importerAvecErreur}
          demande={query.get("doc")}
          navigation={location.key}
        />
      </GardePortrait>
    </div>
  );
}

function setLastSemesterId(id: string) {
  void import("../settings/semestre").then((m) => m.setLastSemesterId(id));
}

export function EspaceDuGroupe({
  chapterId,
  subjectId,
  documents,
  charge,
  relire,
  sousTitre,
  importer,
  demande,
  navigation,
}: {
  chapterId: string;
  subjectId: string | null;
  documents: DocumentEntry[];
  charge: boolean;
  relire: () => void;
  sousTitre: string;
  importer: (fichiers: File[], cible?: string | null) => Promise<void>;
  demande: string | null;
  navigation: string;
}) {
  const rangements = useRangements(chapterId);
  const [selection, setSelection] = useState<string | null>(null);
  const [tiroir, setTiroir] = useState(false);
  // Each navigation's `doc` asks once, as soon as the list is there.
  const demandeEnAttente = useRef<{ nav: string; doc: string | null } | null>(null);
  if (demandeEnAttente.current?.nav !== navigation) demandeEnAttente.current = { nav: navigation, doc: demande };
  const ordre = useMemo(() => trierParRangement(documents, rangements), [documents, rangements]);
  const ids = useMemo(() => documents.map((d) => d.id), [documents]);
  const travaux = useTravauxDuChapitre(chapterId, ids);

  useEffect(() => {
    if (!charge) return;
    const d = demandeEnAttente.current;
    const voulu = documents.length > 0 ? (d?.doc ?? null) : null;
    if (documents.length > 0 && d) d.doc = null;
    const choix = choisirDocument({ documents, rangements, demande: voulu, selection, memorise: lireStockage(cleDuDocumentVu(chapterId)) });
    if (choix !== selection) setSelection(choix);
  }, [documents, rangements, selection, navigation, charge, chapterId]);
  useEffect(() => {
    if (!selection || selection === SANS_DOCUMENT) return;
    ecrireStockage(cleDuDocumentVu(chapterId), selection);
    ajouterRecent(selection, chapterId);
  }, [selection, chapterId]);

  const doc = documents.find((d) => d.id === selection) ?? null;
  const rang = doc ? ordre.findIndex((d) => d.id === doc.id) : -1;
  // The workshop over the page, for the shown document, at a page when one was asked for.
  const [atelier, setAtelier] = useState<{ page?: number } | null>(null);
  const consulter = (page?: number) => {
    if (!doc || !estGenreAtelier(doc.kind)) return;
    setAtelier(page ? { page } : {});
  };

  return (
    <div className="lib-espace">
      <section className="lib-cours" aria-label={traduire("Le cours")}>
        <div className="lib-cours-tete">
          <h2 className="lib-cours-titre">{traduire("Le cours")}</h2>
          {doc && (
            <>
              <button type="button" className="icon-btn" disabled={rang <= 0} title={traduire("Document précédent")} aria-label={traduire("Document précédent")} onClick={() => setSelection(ordre[rang - 1].id)}>
                <ChevronLeft size={14} />
              </button>
              <span className="small muted">
                {rang + 1} / {ordre.length}
              </span>
              <button
                type="button"
                className="icon-btn"
                disabled={rang >= ordre.length - 1}
                title={traduire("Document suivant")}
                aria-label={traduire("Document suivant")}
                onClick={() => setSelection(ordre[rang + 1].id)}
              >
                <ChevronRight size={14} />
              </button>
              <TitreDocument doc={doc} relire={relire} />
              {doc.pageCount ? <span className="small muted">{traduire("{n} p.", { n: doc.pageCount })}</span> : null}
              {doc.courseDate && (
                <span className="small muted">
                  {traduire("cours du {date}", { date: new Date(doc.courseDate).toLocaleDateString(localeDates()) })}
                </span>
              )}
            </>
          )}
          <button type="button" className="btn-ghost lib-tiroir-bouton" title={traduire("Les fichiers de ce groupe")} aria-label={traduire("Les fichiers de ce groupe")} onClick={() => setTiroir((t) => !t)} aria-expanded={tiroir}>
            <FolderOpen size={14} /> {documents.length}
            {travaux.sansDocument > 0 && <span className="badge lib-alerte">{travaux.sansDocument}</span>}
          </button>
        </div>
        <div className="lib-cours-corps">
          {tiroir && (
            <TiroirDuGroupe
              chapterId={chapterId}
              documents={documents}
              rangements={rangements}
              travaux={travaux}
              selection={selection}
              choisir={(id) => {
                setSelection(id);
                setTiroir(false);
              }}
              fermer={() => setTiroir(false)}
              importer={importer}
            />
          )}
          {doc ? (
            <ApercuDocument
              key={doc.id}
              doc={doc}
              consulter={() => consulter()}
              supprime={() => {
                setSelection(null);
                ecrireStockage(cleDuDocumentVu(chapterId), null);
                relire();
              }}
            />
          ) : selection === SANS_DOCUMENT ? (
            <p className="muted lib-vide">
              {traduire("Les erreurs notées ici ne viennent d'aucun poly : un TD, une colle, un cours pris à la main. Elles se lisent dans « Mon travail ».")}
            </p>
          ) : (
            charge && (
              <div className="muted lib-vide">
                <FileText size={28} aria-hidden />
                <p>
                  {traduire(
                    "Aucun document dans ce groupe. « Importer » ajoute un PDF, un DOCX ou une image — ou glisse des fichiers depuis le gestionnaire de fichiers sur un rangement du tiroir.",
                  )}
                </p>
              </div>
            )
          )}
        </div>
      </section>
      <PanneauMonTravail
        key={doc?.id ?? selection ?? "rien"}
        chapterId={chapterId}
        subjectId={subjectId}
        doc={doc}
        documents={documents}
        sousTitre={sousTitre}
        consulter={consulter}
      />
      {atelier && doc && estGenreAtelier(doc.kind) && (
        <AtelierParDessus
          doc={{ id: doc.id, kind: doc.kind as GenreAtelier, title: doc.title, subjectId, chapterId }}
          sousTitre={sousTitre}
          pageInitiale={atelier.page}
          fermer={() => setAtelier(null)}
        />
      )}
    </div>
  );
}

function TitreDocument({ doc, relire }: { doc: DocumentEntry; relire: () => void }) {
  const [edition, setEdition] = useState(false);
  if (edition)
    return (
      <ChampRenommer
        initial={doc.title}
        label={traduire("Renommer")}
        onFin={() => setEdition(false)}
        onValider={async (t) => {
          await api.updateDocument(doc.id, { title: t });
          relire();
        }}
      />
    );
  return (
    <button type="button" className="lib-doc-titre" title={doc.title} onClick={() => setEdition(true)}>
      <span>{doc.title}</span> <Pencil size={12} aria-hidden />
    </button>
  );
}

// ---- drawer ----

function TiroirDuGroupe({
  chapterId,
  documents,
  rangements,
  travaux,
  selection,
  choisir,
  fermer,
  importer,
}: {
  chapterId: string;
  documents: DocumentEntry[];
  rangements: Rangement[];
  travaux: TravauxDuChapitre;
  selection: string | null;
  choisir: (id: string) => void;
  fermer: () => void;
  importer: (fichiers: File[], cible?: string | null) => Promise<void>;
}) {
  const demander = usePrompt();
  const confirmer = useConfirm();
  const [filtre, setFiltre] = useState("");
  const [deplies, setDeplies] = useState(() => lireListe(CLE_DEPLIES));
  const [pilesRepliees, setPilesRepliees] = useState(() => lireListe(CLE_PILE_REPLIEE));
  const [glisse, setGlisse] = useState<DocumentEntry | null>(null);
  const flashcards = useModuleActif("flashcards");
  const passages = usePassagesParDocument();
  useEchap(fermer);
  // A drag starts after 6 px, so a click on a line still chooses it (and the keyboard keeps Enter for that).
  const capteurs = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  const sections = sectionsDuTiroir(documents, rangements, filtre);
  const clePile = `${chapterId}:${PILE}`;
  const aRanger = documents.filter((d) => d.courseDate && !d.groupId);
  const deplie = (s: SectionDuTiroir<DocumentEntry>) =>
    filtre.trim() !== "" || (s.cle === PILE ? !pilesRepliees.includes(clePile) : deplies.includes(s.cle));
  const basculer = (s: SectionDuTiroir<DocumentEntry>) => {
    if (s.cle === PILE) setPilesRepliees(basculerDansListe(CLE_PILE_REPLIEE, clePile));
    else setDeplies(basculerDansListe(CLE_DEPLIES, s.cle));
  };

  const rangerParSeance = async () => {
    for (const d of aRanger) {
      const r = await rangementDeSeance(chapterId, d.courseDate);
      if (r) await rangerDocument(d.id, r);
    }
  };
  const nouveau = async () => {
    const nom = await demander({ title: traduire("Nom du rangement"), placeholder: traduire("Cours magistral 3, Annales, TD…") });
    if (nom) await creerRangement(chapterId, nom);
  };
  const finGlisse = (e: DragEndEvent) => {
    setGlisse(null);
    const d = documents.find((x) => x.id === e.active.id);
    if (!d || !e.over) return;
    const cible = e.over.id === PILE ? null : String(e.over.id);
    // The pile counts as no Rangement, whatever stale id the document carries.
    const actuel = d.groupId && rangements.some((r) => r.id === d.groupId) ? d.groupId : null;
    if (cible !== actuel) void rangerDocument(d.id, cible);
  };

  return (
    <>
      <div className="lib-voile" onMouseDown={fermer} aria-label={traduire("Fermer le tiroir")} />
      <aside className="card lib-tiroir" aria-label={traduire("Fichiers")}>
        <div className="lib-tiroir-tete">
          <strong>{traduire("Fichiers")}</strong> <span className="small muted">{documents.length}</span>
          <span className="lib-espace-flex" />
          {aRanger.length > 0 && (
            <button
              type="button"
              className="icon-btn"
              title={traduire("Ranger par séance les {n} document(s) datés et non rangés", { n: aRanger.length })}
              aria-label={traduire("Ranger par séance les {n} document(s) datés et non rangés", { n: aRanger.length })}
              onClick={() => void rangerParSeance()}
            >
              <CalendarDays size={14} />
            </button>
          )}
          <button type="button" className="btn-ghost" onClick={() => void nouveau()}>
            <Plus size={14} /> {traduire("Nouveau rangement")}
          </button>
          <button type="button" className="icon-btn" title={traduire("Fermer le tiroir")} aria-label={traduire("Fermer le tiroir")} onClick={fermer}>
            <X size={14} />
          </button>
        </div>
        <input
          autoFocus
          className="lib-tiroir-filtre"
          value={filtre}
          placeholder={traduire("Filtrer les documents")}
          aria-label={traduire("Filtrer les documents")}
          onChange={(e) => setFiltre(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape" && filtre !== "") {
              marquerTraitee(e.nativeEvent);
              setFiltre("");
            }
          }}
        />
        <DndContext
          sensors={capteurs}
          collisionDetection={pointerWithin}
          onDragStart={(e: DragStartEvent) => setGlisse(documents.find((d) => d.id === e.active.id) ?? null)}
          onDragEnd={finGlisse}
          onDragCancel={() => setGlisse(null)}
        >
          <div className="lib-tiroir-sections">
            {sections.map((s, i) => {
              const r = s.rangement;
              const erreurs = s.documents.reduce((n, d) => n + (travaux.parDocument.get(d.id)?.erreursOuvertes ?? 0), 0);
              const estPile = s.cle === PILE;
              const nom = estPile ? (rangements.length > 0 ? traduire("Sans rangement") : traduire("Tous les documents")) : r!.nom;
              const outils = r && (
                <span className="lib-outils-rangement">
                  {i > 0 && (
                    <button type="button" className="icon-btn" title={traduire("Monter")} aria-label={traduire("Monter")} onClick={() => void ordonnerRangements(echanger(rangements, i, i - 1))}>
                      <ArrowUp size={12} />
                    </button>
                  )}
                  {i < rangements.length - 1 && (
                    <button type="button" className="icon-btn" title={traduire("Descendre")} aria-label={traduire("Descendre")} onClick={() => void ordonnerRangements(echanger(rangements, i, i + 1))}>
                      <ArrowDown size={12} />
                    </button>
                  )}
                  <button
                    type="button"
                    className="icon-btn"
                    title={traduire("Date de la séance")}
                    aria-label={traduire("Date de la séance")}
                    onClick={async () => {
                      const rep = reponseDateSeance(
                        await demander({
                          title: traduire("Date de la séance"),
                          placeholder: traduire("AAAA-MM-JJ (vide pour retirer)"),
                          defaultValue: r.dateSeance ?? "",
                          videPermis: true,
                        }),
                      );
                      if ("jour" in rep) await daterRangement(r.id, rep.jour);
                    }}
                  >
                    <CalendarDays size={12} />
                  </button>
                  <button
                    type="button"
                    className="icon-btn"
                    title={traduire("Renommer le rangement")}
                    aria-label={traduire("Renommer le rangement")}
                    onClick={async () => {
                      const n = await demander({ title: traduire("Nom du rangement"), defaultValue: r.nom });
                      if (n) await renommerRangement(r.id, n);
                    }}
                  >
                    <Pencil size={12} />
                  </button>
                  <button
                    type="button"
                    className="icon-btn icon-btn-danger"
                    title={traduire("Supprimer le rangement (les documents sont conservés)")}
                    aria-label={traduire("Supprimer le rangement (les documents sont conservés)")}
                    onClick={async () => {
                      const oui = await confirmer({
                        title: traduire("Supprimer le rangement « {nom} » ?", { nom: r.nom }),
                        message: traduire("Les documents qu'il contient ne sont PAS supprimés : ils reviennent dans « Sans rangement »."),
                        okLabel: traduire("Supprimer le rangement"),
                        danger: true,
                      });
                      if (oui) await supprimerRangement(r.id);
                    }}
                  >
                    <Trash2 size={12} />
                  </button>
                </span>
              );
              return (
                <SectionTiroir
                  key={s.cle}
                  cle={s.cle}
                  nom={nom}
                  n={s.documents.length}
                  erreurs={erreurs}
                  ouverte={deplie(s)}
                  basculer={() => basculer(s)}
                  outils={outils}
                  deposer={(f) => void importer(f, estPile ? null : s.cle)}
                >
                  {s.documents.length === 0 ? (
                    <p className="small muted">
                      {documents.length === 0 && estPile
                        ? traduire("Aucun document. « Importer » ajoute un PDF, un DOCX ou une image — ou glisse des fichiers ici.")
                        : traduire("Vide — glisse un document ici, ou des fichiers depuis le gestionnaire de fichiers.")}
                    </p>
                  ) : (
                    s.documents.map((d) => (
                      <LigneTiroir
                        key={d.id}
                        d={d}
                        marque={d.id === selection}
                        travaux={travaux}
                        flashcards={flashcards}
                        titrePassages={libellePassages(passagesDuDocument(passages, d.id))}
                        nPassages={passagesDuDocument(passages, d.id).length}
                        choisir={() => choisir(d.id)}
                      />
                    ))
                  )}
                </SectionTiroir>
              );
            })}
            {travaux.sansDocument > 0 && (
              <button type="button" className={selection === SANS_DOCUMENT ? "lib-ligne-tiroir marque" : "lib-ligne-tiroir"} onClick={() => choisir(SANS_DOCUMENT)}>
                <span className="lib-ligne-titre">{traduire("Erreurs hors poly")}</span>
                <span className="badge lib-alerte">{travaux.sansDocument}</span>
              </button>
            )}
          </div>
          <DragOverlay dropAnimation={null}>{glisse && <div className="lib-fantome">{glisse.title}</div>}</DragOverlay>
          <EchapDuGlisser />
        </DndContext>
      </aside>
    </>
  );
}

const echanger = (l: readonly Rangement[], i: number, j: number): string[] => {
  const ids = l.map((r) => r.id);
  [ids[i], ids[j]] = [ids[j], ids[i]];
  return ids;
};

function SectionTiroir({
  cle,
  nom,
  n,
  erreurs,
  ouverte,
  basculer,
  outils,
  deposer,
  children,
}: {
  cle: string;
  nom: string;
  n: number;
  erreurs: number;
  ouverte: boolean;
  basculer: () => void;
  outils?: React.ReactNode;
  deposer: (f: File[]) => void;
  children: React.ReactNode;
}) {
  const { setNodeRef, isOver } = useDroppable({ id: cle });
  const [survol, setSurvol] = useState(false);
  const fichiers = (e: DragEventReact) => e.dataTransfer?.types?.includes("Files");
  return (
    <div
      ref={setNodeRef}
      className={`lib-section${isOver || survol ? " survol" : ""}`}
      data-section={cle}
      onDragOver={(e) => {
        if (!fichiers(e)) return;
        e.preventDefault();
        setSurvol(true);
      }}
      onDragLeave={() => setSurvol(false)}
      onDrop={(e) => {
        if (!fichiers(e)) return;
        e.preventDefault();
        setSurvol(false);
        const l = [...e.dataTransfer.files];
        if (l.length > 0) deposer(l);
      }}
    >
      <div className="lib-section-tete">
        <button type="button" className="lib-section-nom" aria-expanded={ouverte} onClick={basculer}>
          {ouverte ? <ChevronRight size={12} style={{ transform: "rotate(90deg)" }} /> : <ChevronRight size={12} />} {nom}{" "}
          <span className="small muted">{n}</span>
          {erreurs > 0 && <span className="badge lib-alerte">{erreurs}</span>}
        </button>
        {outils}
      </div>
      {ouverte && <div className="lib-section-corps">{children}</div>}
    </div>
  );
}

function LigneTiroir({
  d,
  marque,
  travaux,
  flashcards,
  titrePassages,
  nPassages,
  choisir,
}: {
  d: DocumentEntry;
  marque: boolean;
  travaux: TravauxDuChapitre;
  flashcards: boolean;
  titrePassages: string;
  nPassages: number;
  choisir: () => void;
}) {
  const { setNodeRef, attributes, listeners, isDragging } = useDraggable({ id: d.id });
  const t = travaux.parDocument.get(d.id) ?? { erreurs: 0, erreursOuvertes: 0, notes: 0, pieces: 0, cartes: 0 };
  const neutre = t.notes + t.pieces + (flashcards ? t.cartes : 0);
  const titre = aDuTravail(t)
    ? flashcards
      ? traduire("{erreurs} erreur(s), {notes} note(s), {pieces} pièce(s), {cartes} carte(s)", t as unknown as Record<string, number>)
      : traduire("{erreurs} erreur(s), {notes} note(s), {pieces} pièce(s)", t as unknown as Record<string, number>)
    : d.title;
  return (
    <button
      ref={setNodeRef}
      type="button"
      className={`lib-ligne-tiroir${marque ? " marque" : ""}${isDragging ? " glisse" : ""}`}
      title={titre}
      aria-current={marque || undefined}
      onClick={choisir}
      {...attributes}
      {...listeners}
    >
      <Symbole kind={d.kind} />
      <span className="lib-ligne-titre">{d.title}</span>
      <span title={titrePassages}>
        <PassesRounds valeur={nPassages} titre={titrePassages} taille="s" />
      </span>
      {t.erreursOuvertes > 0 && <span className="badge lib-alerte">{t.erreursOuvertes}</span>}
      {neutre > 0 && <span className="badge">{neutre}</span>}
    </button>
  );
}

// ---- preview ----

function ApercuDocument({ doc, consulter, supprime }: { doc: DocumentEntry; consulter: () => void; supprime: () => void }) {
  const atelier = estGenreAtelier(doc.kind);
  const { source, erreur: erreurSource } = sourceDocument(atelier ? { id: doc.id, kind: doc.kind as "pdf" | "image" } : null);
  const [zone, setZone] = useState<HTMLElement | null>(null);
  const [format, setFormat] = useState<number | null>(null);
  const disponible = useDisponible(doc);
  const { ouvrir: ouvrirDehors, erreur: erreurOuvrir } = useOuvrirDehors(doc, disponible);
  const pdfAnnote = usePdfAnnote(doc);
  // A failed deletion leaves the document shown; the next change re-reads the list.
  const supprimer = useEntreeSupprimer(doc, { apres: supprime });
  const items: ItemMenu[] = [
    { cle: "ouvrir", libelle: traduire("Ouvrir hors de l'app"), onChoisir: () => void ouvrirDehors() },
    ...entreePdfAnnote(pdfAnnote),
    supprimer,
  ];
  let corps: React.ReactNode;
  if (atelier && erreurSource) {
    // Nothing more is coming: the message below says why.
    corps = null;
  } else if (atelier) {
    corps = (
      <div className="lib-apercu-pages" ref={setZone} style={format ? { aspectRatio: String(format) } : undefined}>
        <PagesDocument source={source} racine={zone} zoom={1} surFormat={doc.kind === "pdf" ? setFormat : undefined} />
      </div>
    );
  } else if (doc.kind === "docx") {
    corps = <ApercuWord id={doc.id} />;
  } else if (doc.kind === "text") {
    corps = <p className="muted">{traduire("Ce document est du texte collé : il n'a pas de fichier.")}</p>;
  } else {
    corps = <p className="muted">{traduire("Ce format ne s'affiche pas ici — « Ouvrir » le passe à l'application du système.")}</p>;
  }
  const erreur = erreurOuvrir ?? erreurSource;
  return (
    <div className="lib-apercu" data-testid="apercu-document">
      {corps}
      {erreur && <p className="lib-avis">{traduireMessage(erreur)}</p>}
      <div className="lib-apercu-pied">
        {atelier && <BoutonConsulter disponible={disponible} consulter={consulter} accent />}
        <MenuVignette items={items} titre={traduire("Autres actions sur « {nom} »", { nom: doc.title })} vers="haut" />
      </div>
    </div>
  );
}

type EtatWord = { k: "lecture" } | { k: "html"; html: string } | { k: "erreur"; message: string };

function ApercuWord({ id }: { id: string }) {
  const [etat, setEtat] = useState<EtatWord>({ k: "lecture" });
  useEffect(() => {
    let vivant = true;
    void (async () => {
      try {
        const r = await fetch(await documentUrl({ id }));
        if (!r.ok) throw new Error(traduire("Lecture impossible ({statut})", { statut: r.status }));
        const html = await docxEnHtml(await r.arrayBuffer());
        if (vivant) setEtat({ k: "html", html });
      } catch (e) {
        if (vivant) setEtat({ k: "erreur", message: traduireMessage(messageOf(e)) });
      }
    })();
    return () => {
      vivant = false;
    };
  }, [id]);
  // Links never take the window elsewhere: the web ones open in the system's browser.
  const clic = (e: MouseEventReact) => {
    const a = (e.target as HTMLElement).closest("a");
    if (!a) return;
    e.preventDefault();
    const lien = a.getAttribute(ATTRIBUT_LIEN);
    if (lienOuvrable(lien)) void openUrl(lien!).catch(() => {});
  };
  if (etat.k === "lecture") return <p className="muted">{traduire("Lecture du document…")}</p>;
  if (etat.k === "erreur")
    return <p className="lib-avis">{traduire("Ce Word ne s'affiche pas ici ({erreur}). « Ouvrir » le passe à Word.", { erreur: etat.message })}</p>;
  if (etat.html === "")
    return (
      <p className="muted">
        <em>{traduire("Ce document ne contient pas de texte lisible ici (zones de texte, images seules…). « Ouvrir » l'affichera dans Word.")}</em>
      </p>
    );
  return <div className="lib-word" onClick={clic} dangerouslySetInnerHTML={{ __html: etat.html }} />;
}

// ---- the student's work ----

type Onglet = "flashcards" | "documents" | "erreurs";

function PanneauMonTravail({
  chapterId,
  subjectId,
  doc,
  documents,
  consulter,
}: {
  chapterId: string;
  subjectId: string | null;
  doc: DocumentEntry | null;
  documents: DocumentEntry[];
  sousTitre: string;
  consulter: (page?: number) => void;
}) {
  const flashcards = useModuleActif("flashcards");
  const [onglet, setOnglet] = useState<Onglet>(flashcards ? "flashcards" : "documents");
  const progression = useRelu(() => progressionDuGroupe(chapterId), [chapterId]);
  const ancre = { documentId: doc?.id ?? null, subjectId, chapterId };
  // Without a document, the notebook lists the chapter's mistakes that belong to none of its documents.
  const ids = useMemo(() => documents.map((d) => d.id), [documents]);
  const c = carnetDuDocument(ancre, doc ? undefined : ids);
  const pieces = piecesDuDocument(ancre);
  const cartes = useRelu(() => (doc ? cartesDuDocument(doc.id) : null), [doc?.id]);
  const erreurs = c.erreurs;
  const ouvertes = c.nbOuvertes;
  const effectif: Onglet = !doc ? "erreurs" : onglet === "flashcards" && !flashcards ? "documents" : onglet;
  const [formulaire, setFormulaire] = useState(false);
  const onglets: { id: Onglet; libelle: string; n: number }[] = [
    ...(doc && flashcards ? [{ id: "flashcards" as const, libelle: traduire("Flashcards"), n: cartes?.total ?? 0 }] : []),
    ...(doc ? [{ id: "documents" as const, libelle: traduire("Documents"), n: pieces.pieces.length }] : []),
    { id: "erreurs", libelle: traduire("Erreurs"), n: ouvertes },
  ];
  const retour = typeof location !== "undefined" ? location.pathname + location.search : "";
  const studio = (deck?: string) =>
    `/flashcards/studio?doc=${encodeURIComponent(doc!.id)}${deck ? `&deck=${encodeURIComponent(deck)}` : ""}&retour=${encodeURIComponent(retour)}`;
  return (
    <section className="lib-travail" aria-label={traduire("Mon travail")}>
      <div className="lib-travail-tete">
        <h2 className="lib-cours-titre">{traduire("Mon travail")}</h2>
        <OuJenSuis progression={progression} documentId={doc?.id ?? null} />
      </div>
      <div className="seg lib-onglets" role="tablist">
        {onglets.map((o) => (
          <button key={o.id} type="button" role="tab" aria-selected={effectif === o.id} className={effectif === o.id ? "on" : undefined} onClick={() => setOnglet(o.id)}>
            {o.libelle}
            {o.n > 0 && <span className="badge">{o.n}</span>}
          </button>
        ))}
      </div>
      <div className="lib-travail-corps" role="tabpanel">
        {effectif === "flashcards" && doc && cartes && (
          cartes.total === 0 ? (
            <div className="lib-invitation">
              <h3>{traduire("Retenir sans relire")}</h3>
              <p>{traduire("Transforme ce poly en questions : on te les repose au moment où tu es sur le point de les oublier. Dix cartes suffisent pour commencer.")}</p>
              <Link className="btn-add" to={studio()} state={{ source: { id: doc.id, kind: doc.kind, title: doc.title, chapterId } }}>
                {traduire("Créer mes premières cartes")}
              </Link>
            </div>
          ) : (
            <>
              <Link className="btn-add" to={studio()}>
                {traduire("Fabriquer des cartes")}
              </Link>
              <h3 className="sechead">{traduire("Cartes tirées de ce document")}</h3>
              <ul className="lib-decks">
                {cartes.parDeck.map((k) => (
                  <li key={k.deckId}>
                    <span>{k.nom}</span> <span className="small muted">{k.total}</span>
                    <Link className="btn-ghost" to={studio(k.deckId)} title={traduire("Créer des cartes dans ce paquet, le poly à côté")}>
                      {traduire("Créer des cartes")}
                    </Link>
                    <Link to={`/flashcards/${k.deckId}/review`}>{traduire("Réviser")}</Link>
                  </li>
                ))}
              </ul>
            </>
          )
        )}
        {effectif === "documents" && <PiecesJointes pieces={pieces} titre={false} />}
        {effectif === "erreurs" && (
          <>
            {erreurs.length === 0 && !formulaire ? (
              <div className="lib-invitation lib-invitation-danger">
                <h3>{traduire("Ne pas refaire deux fois la même faute")}</h3>
                <p>
                  {doc
                    ? traduire("Note ce qui a coincé, et ce qu'il fallait faire. Dans l'atelier, l'outil « erreur » cadre le passage raté et le range ici tout seul.")
                    : traduire("Les erreurs qui ne viennent d'aucun poly — un TD, une colle, un cours pris à la main — se notent ici, et reviennent avec les autres.")}
                </p>
                <button type="button" className="btn-add" onClick={() => setFormulaire(true)}>
                  {traduire("Noter ma première erreur")}
                </button>
              </div>
            ) : (
              <>
                <SaisieErreur carnet={c} armerCapture={doc && estGenreAtelier(doc.kind) ? () => consulter(c.brouillon.page ?? undefined) : undefined} captureArmee={false} />
                <div className="lib-erreurs">
                  {erreurs.map((e) => (
                    <CarteErreur
                      key={e.id}
                      erreur={e}
                      compacte
                      surStatut={(s) => c.changerStatut(e.id, s)}
                      surSupprimer={() => c.supprimer(e.id)}
                    />
                  ))}
                </div>
              </>
            )}
          </>
        )}
      </div>
    </section>
  );
}
