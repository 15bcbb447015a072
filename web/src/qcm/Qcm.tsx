// The QCM page: series listed as tiles by subject and chapter, filed and
// reordered by drag and drop, written in the editor, shared through the
// exchange dialog, taken in a session; and the history of papers.
import { useCallback, useMemo, useReducer, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import {
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import { Sparkles } from "lucide-react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { useNavSlot } from "../shell/AppLayout";
import { useConfirm, usePrompt } from "../shell/dialogues";
import { GrilleFenetree, ListeFenetree } from "../components/ListeFenetree";
import { couleursDesChapitres, couleursDesMatieres, listeDesMatieres } from "../lib/library/matieres";
import { ListeOptions, MenuVignette, type ItemMenu } from "../components/MenuVignette";
import { BarreRangement, EnteteSection, useReplis } from "../components/Rangement";
import { grouperEnSections, SECTION_SANS, SECTION_TOUT, type Section } from "../lib/sections";
import { api } from "../lib/api";
import { messageOf } from "../lib/bridge";
import { pluriel, traduire, traduireEnContexte, traduireEnNoeuds } from "../lib/i18n";
import type { Tree } from "../lib/localdb/lecture";
import { listerTentatives, pointsFaibles, questionsARejouer, supprimerTentative, type Tentative } from "../lib/qcm/copies";
import { exporterEpreuve, importerEpreuve } from "../lib/qcm/echange";
import {
  CLE_REPLIS_QCM,
  ECHANGE_REPOS,
  LISTE_TOUTES,
  SEUIL_BARRE_FILTRE,
  dansLaListe,
  echangeReducer,
  entreesLaterales,
  estARefaire,
  etatsDesSeries,
  filtrerParTitre,
  issueDuDepot,
  memeListe,
  ongletDeParametre,
  positionsApresReordre,
  type ListeLaterale,
  type OngletQcm,
  type Place,
} from "../lib/qcm/page";
import {
  comptesParSerie,
  creerSerie,
  dupliquerSerie,
  estEdn,
  listerSeries,
  modifierSerie,
  supprimerSerie,
  trouverSerie,
  type Serie,
} from "../lib/qcm/series";
import { ErreursAReprendreIci } from "../library/ErreursAReprendre";
import { EditeurSerie } from "./EditeurSerie";
import { ACCEPTE_EPREUVE, FenetreEchangeEpreuve } from "./FenetreEchangeEpreuve";
import { FeuilleIA } from "./FeuilleIA";
import { HistoriqueCopies } from "./HistoriqueCopies";
import { TuileEpreuve, idTuile } from "./TuileEpreuve";
import { useLecture } from "./useLecture";
import { useRejouer } from "./useRejouer";
import "./qcm.css";
import "./qcm-page.css";

const ecrire = (p: Promise<unknown>) => void p.catch((e: unknown) => console.warn("[qcm] écriture de la page échouée", e));

async function lirePage() {
  const tree = await api.tree();
  return {
    series: listerSeries(),
    comptes: comptesParSerie(),
    copies: listerTentatives(),
    points: pointsFaibles(),
    tree,
  };
}

const idSous = (p: Place) => `sous:${p.section}|${p.sous}`;
const placeDeId = (id: string): Place | null => {
  if (!id.startsWith("sous:")) return null;
  const [section, sous] = id.slice(5).split("|");
  return { section, sous };
};

// A tile under the pointer wins over the sub-section around it.
const collision: CollisionDetection = (args) => {
  const dedans = pointerWithin(args);
  if (dedans.length > 0) return [...dedans].sort((a, b) => Number(String(b.id).startsWith("tuile:")) - Number(String(a.id).startsWith("tuile:")));
  return rectIntersection(args);
};

export function Qcm() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const rejouer = useRejouer();
  const prompt = usePrompt();
  const confirmer = useConfirm();
  const placeNav = useNavSlot();
  const { valeur, relire } = useLecture(lirePage);
  const [onglet, setOnglet] = useState<OngletQcm>(() => ongletDeParametre(params.get("onglet")));
  const [liste, setListe] = useState<ListeLaterale>(LISTE_TOUTES);
  const [filtre, setFiltre] = useState("");
  const [groupe, setGroupe] = useState(true);
  const [editeur, setEditeur] = useState<string | null>(null);
  const [feuille, setFeuille] = useState(false);
  const [echange, dispatch] = useReducer(echangeReducer, ECHANGE_REPOS);
  const [glissee, setGlissee] = useState<string | null>(null);
  const [survol, setSurvol] = useState<string | null>(null);
  const { replis, basculer } = useReplis(CLE_REPLIS_QCM);
  const selecteur = useRef<HTMLInputElement>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }), useSensor(KeyboardSensor));

  const tree: Tree | undefined = valeur?.tree;
  const series = valeur?.series ?? [];
  const comptes = valeur?.comptes ?? new Map();
  const copies = valeur?.copies ?? [];
  const matieres = useMemo(() => listeDesMatieres(tree), [tree]);
  const connues = useMemo(() => new Set(matieres.map((m) => m.id)), [matieres]);
  const couleursM = useMemo(() => couleursDesMatieres(tree), [tree]);
  const couleursC = useMemo(() => couleursDesChapitres(tree), [tree]);
  const chapitres = useMemo(() => {
    const m = new Map<string, string>();
    for (const a of tree?.years ?? []) for (const s of a.semesters) for (const mat of s.subjects) for (const c of mat.chapters) m.set(c.id, c.name);
    return m;
  }, [tree]);
  const chapitresDe = useCallback(
    (subjectId: string | null) => {
      for (const a of tree?.years ?? []) for (const s of a.semesters) for (const mat of s.subjects) if (mat.id === subjectId) return mat.chapters;
      return [];
    },
    [tree],
  );
  const nomsMatieres = useMemo(() => new Map(matieres.map((m) => [m.id, m.name])), [matieres]);
  const etats = useMemo(() => etatsDesSeries(copies), [copies]);
  const pretes = (s: Serie) => comptes.get(s.id)?.pretes ?? 0;

  const commencer = (serieId: string) => navigate("/qcm/session", { state: { serieId } });
  const rejouerSerie = (s: Serie) =>
    rejouer({ titre: s.titre, questions: questionsARejouer({ serieId: s.id }), subjectId: s.subjectId, chapterId: s.chapterId, edn: estEdn(s.bareme) });
  const rejouerCopie = (t: Tentative) => {
    const s = trouverSerie(t.serieId);
    rejouer({
      titre: t.titre,
      questions: questionsARejouer({ tentativeId: t.id }),
      subjectId: s ? s.subjectId : null,
      chapterId: s ? s.chapterId : null,
      edn: estEdn(s?.bareme),
    });
  };

  const nouvelle = async () => {
    const titre = await prompt({
      title: traduire("Nouvelle série de QCM"),
      placeholder: traduire("Annales 2024, Colle du 12 septembre, Cardio — 40 questions…"),
    });
    if (!titre) return;
    try {
      const id = await creerSerie(titre, { bareme: null, feedback: "end", timerSec: 0 });
      setOnglet("edition");
      setEditeur(id);
    } catch (e) {
      console.warn("[qcm] série non créée", e);
    }
  };

  const importer = () => selecteur.current?.click();
  const exporter = async (serieId: string) => {
    try {
      dispatch({ type: "envoyee", resultat: await exporterEpreuve(serieId) });
    } catch (e) {
      dispatch({ type: "echec", message: messageOf(e) });
    }
  };
  const fichierChoisi = async (fichiers: FileList | null) => {
    const f = fichiers?.[0];
    if (selecteur.current) selecteur.current.value = "";
    if (!f) return;
    dispatch({ type: "lire", nom: f.name });
    try {
      const r = await importerEpreuve(f);
      dispatch({ type: "recue", resultat: r });
      relire();
    } catch (e) {
      dispatch({ type: "echec", message: messageOf(e) });
    }
  };

  // ---- what the side list and the filter keep ----
  const gardees = filtrerParTitre(
    series.filter((s) => dansLaListe(s, liste, etats, connues)),
    filtre,
  );
  const parMatiere = liste.genre === "matiere";
  const groupeEnForce = parMatiere || groupe;
  const pourOnglet = onglet === "passer" ? gardees.filter((s) => pretes(s) > 0) : gardees;
  const sections = grouperEnSections(pourOnglet, {
    groupe: groupeEnForce,
    matieres,
    matiereDe: (s) => s.subjectId,
    chapitreDe: (s) => s.chapterId,
    chapitres,
    nomPlat: traduire("Toutes les épreuves"),
  });
  const placeDe = new Map<string, Place>();
  for (const sec of sections) for (const sous of sec.sous) for (const s of sous.items) placeDe.set(s.id, { section: sec.cle, sous: sous.cle });
  const entetesVisibles = !parMatiere && !(sections.length === 1 && sections[0].cle === SECTION_TOUT);
  const plat = !entetesVisibles && !parMatiere;

  const surFin = (e: DragEndEvent) => {
    setGlissee(null);
    setSurvol(null);
    const id = String(e.active.id).replace(/^tuile:/, "");
    const depart = placeDe.get(id);
    if (!depart || !e.over) return;
    const cible = String(e.over.id);
    const serieCible = cible.startsWith("tuile:") ? cible.slice(6) : null;
    const arrivee = serieCible ? (placeDe.get(serieCible) ?? null) : placeDeId(cible);
    const issue = issueDuDepot(depart, arrivee, serieCible !== null && serieCible !== id);
    if (issue.genre === "ranger") {
      ecrire(modifierSerie(id, { subjectId: issue.subjectId, chapterId: issue.chapterId }));
    } else if (issue.genre === "reordonner" && serieCible) {
      const sous = sections.find((s) => s.cle === depart.section)?.sous.find((x) => x.cle === depart.sous);
      const ecritures = positionsApresReordre(series, sous?.items.map((s) => s.id) ?? [], id, serieCible);
      ecrire(
        (async () => {
          for (const w of ecritures) await modifierSerie(w.id, { position: w.position });
        })(),
      );
    }
  };
  const surSurvol = (e: DragOverEvent) => {
    const cible = e.over ? String(e.over.id) : null;
    if (!cible) return setSurvol(null);
    const p = cible.startsWith("tuile:") ? placeDe.get(cible.slice(6)) : placeDeId(cible);
    setSurvol(p ? idSous(p) : null);
  };

  const menuDe = (s: Serie): ItemMenu[] => {
    const items: ItemMenu[] = [];
    if (onglet === "passer") items.push({ cle: "editer", libelle: traduire("Éditer l'épreuve"), onChoisir: () => setEditeur(s.id) });
    else items.push({ cle: "composer", libelle: traduire("Composer"), onChoisir: () => commencer(s.id) });
    if ((etats.get(s.id)?.copies ?? 0) > 0 && questionsARejouer({ serieId: s.id }).length > 0) {
      items.push({ cle: "refaire", libelle: traduire("Refaire mes ratées"), onChoisir: () => rejouerSerie(s) });
    }
    const matiere = s.subjectId ? nomsMatieres.get(s.subjectId) : undefined;
    items.push({
      cle: "matiere",
      libelle: traduire("Changer de matière"),
      separe: true,
      indice: matiere ?? traduire("aucune"),
      tiroir: {
        titre: traduire("Matière de l'épreuve"),
        rendu: (fermer) => (
          <ListeOptions
            options={matieres.map((m) => ({ id: m.id, nom: m.name, groupe: m.group }))}
            valeur={s.subjectId}
            vide={traduire("Sans matière")}
            onChoisir={(id) => {
              fermer();
              ecrire(modifierSerie(s.id, { subjectId: id, chapterId: null }));
            }}
          />
        ),
      },
    });
    const chs = chapitresDe(s.subjectId);
    if (chs.length > 0) {
      items.push({
        cle: "chapitre",
        libelle: traduire("Changer de chapitre"),
        indice: (s.chapterId && chapitres.get(s.chapterId)) || traduire("aucun"),
        tiroir: {
          titre: traduire("Chapitre de l'épreuve"),
          rendu: (fermer) => (
            <ListeOptions
              options={chs.map((c) => ({ id: c.id, nom: c.name }))}
              valeur={s.chapterId}
              vide={traduire("Sans chapitre")}
              onChoisir={(id) => {
                fermer();
                ecrire(modifierSerie(s.id, { chapterId: id }));
              }}
            />
          ),
        },
      });
    }
    items.push({ cle: "dupliquer", libelle: traduire("Dupliquer"), separe: true, onChoisir: () => ecrire(dupliquerSerie(s.id)) });
    items.push({ cle: "partager", libelle: traduire("Partager l'épreuve"), onChoisir: () => void exporter(s.id) });
    items.push({
      cle: "supprimer",
      libelle: traduire("Supprimer l'épreuve"),
      danger: true,
      onChoisir: async () => {
        const oui = await confirmer({
          title: traduire("Supprimer « {titre} » ?", { titre: s.titre }),
          message: traduire("L'épreuve et ses questions seront supprimées définitivement."),
          okLabel: traduire("Supprimer"),
          danger: true,
        });
        if (oui) ecrire(supprimerSerie(s.id));
      },
    });
    return items;
  };

  const tuile = (s: Serie) => {
    const c = comptes.get(s.id) ?? { total: 0, pretes: 0 };
    const e = etats.get(s.id);
    const couleur = (s.subjectId && couleursM.get(s.subjectId)) || (s.chapterId && couleursC.get(s.chapterId)) || null;
    const action =
      onglet === "passer"
        ? { libelle: traduire("Composer"), principal: true, onClick: () => commencer(s.id) }
        : c.pretes === 0
          ? { libelle: traduire("Écrire les questions"), principal: true, onClick: () => setEditeur(s.id) }
          : { libelle: traduire("Éditer"), principal: false, onClick: () => setEditeur(s.id) };
    return (
      <TuileEpreuve
        key={s.id}
        serie={s}
        couleur={couleur}
        pretes={c.pretes}
        total={c.total}
        copies={e?.copies ?? 0}
        dernierTaux={e?.dernierTaux ?? null}
        badge={
          plat
            ? {
                nom: s.subjectId ? (nomsMatieres.get(s.subjectId) ?? null) : null,
                couleur: s.subjectId ? (couleursM.get(s.subjectId) ?? null) : null,
                chapitre: s.chapterId ? (chapitres.get(s.chapterId) ?? null) : null,
              }
            : null
        }
        menu={menuDe(s)}
        action={action}
        onOuvrir={() => setEditeur(s.id)}
      />
    );
  };

  // ---- head ----
  const nPretes = series.filter((s) => pretes(s) > 0).length;
  const nEcriture = series.length - nPretes;
  const tete = (
    <header className="screenhead qp-tete">
      <div>
        <h1>{traduire("QCM")}</h1>
        <p className="muted small">
          {pluriel(nPretes, "{n} épreuve prête", "{n} épreuves prêtes")}
          {nEcriture > 0 && ` · ${traduire("{n} en cours d'écriture", { n: nEcriture })}`}
        </p>
      </div>
      <div className="screenhead-actions">
        <MenuVignette
          items={[
            {
              cle: "ia",
              libelle: traduire("Générer un QCM"),
              indice: traduire("avec une IA"),
              icone: <Sparkles size={14} aria-hidden />,
              onChoisir: () => setFeuille(true),
            },
          ]}
        />
        <button type="button" title={traduire("Ouvrir une épreuve reçue (.qcm.json)")} onClick={importer}>
          {traduire("Importer")}
        </button>
        {onglet === "edition" && (
          <button type="button" className="btn-add" onClick={() => void nouvelle()}>
            {traduire("Série")}
          </button>
        )}
      </div>
    </header>
  );

  const onglets = (
    <div className="seg qp-onglets" role="tablist" aria-label={traduire("Sections des QCM")}>
      {(
        [
          ["passer", traduireEnContexte("onglet", "Passer")],
          ["edition", traduire("Édition")],
          ["historique", traduire("Historique")],
        ] as const
      ).map(([o, libelle]) => (
        <button key={o} type="button" role="tab" aria-selected={onglet === o} className={onglet === o ? "on" : undefined} onClick={() => setOnglet(o)}>
          {libelle}
          {o === "historique" && copies.length > 0 && <span className="rng-compte">{copies.length}</span>}
        </button>
      ))}
    </div>
  );

  // ---- side list ----
  const entrees = entreesLaterales(series, etats, matieres);
  const choisirListe = (l: ListeLaterale) => setListe((avant) => (memeListe(avant, l) ? LISTE_TOUTES : l));
  const entreeListe = (l: ListeLaterale, nom: string, n: number, extra?: { couleur?: string; fort?: boolean }) => (
    <li key={l.genre === "matiere" ? `m:${l.id}` : l.genre}>
      <button type="button" className={memeListe(liste, l) ? "qp-nav-entree on" : "qp-nav-entree"} aria-pressed={memeListe(liste, l)} onClick={() => choisirListe(l)}>
        {extra?.couleur && <span className="vgn-point" style={{ background: extra.couleur }} aria-hidden />}
        <span className="qp-nav-nom">{nom}</span>
        {n > 0 && <span className={extra?.fort ? "qp-nav-n fort" : "qp-nav-n"}>{n}</span>}
      </button>
    </li>
  );
  const rail = (
    <nav className="qp-nav" aria-label={traduire("Épreuves")}>
      <div className="qp-nav-titre">{traduire("Épreuves")}</div>
      <ul>
        {entreeListe(LISTE_TOUTES, traduire("Toutes les épreuves"), entrees.toutes)}
        {entrees.jamais > 0 && entreeListe({ genre: "jamais" }, traduire("Jamais passées"), entrees.jamais)}
        {entrees.refaire > 0 && entreeListe({ genre: "refaire" }, traduire("À refaire"), entrees.refaire, { fort: true })}
      </ul>
      {(entrees.matieres.length > 0 || entrees.sans > 0) && (
        <>
          <div className="qp-nav-titre">{traduire("Matières")}</div>
          <ul>
            {entrees.matieres.map((m) => entreeListe({ genre: "matiere", id: m.id }, m.nom, m.n, { couleur: couleursM.get(m.id) }))}
            {entrees.sans > 0 && entreeListe({ genre: "sans" }, traduire("Sans matière"), entrees.sans)}
          </ul>
        </>
      )}
    </nav>
  );
  const nomListe =
    liste.genre === "toutes"
      ? traduire("Mes épreuves")
      : liste.genre === "jamais"
        ? traduire("Jamais passées")
        : liste.genre === "refaire"
          ? traduire("À refaire")
          : liste.genre === "matiere"
            ? (nomsMatieres.get(liste.id) ?? traduire("Sans matière"))
            : traduire("Sans matière");

  // ---- the tab's content ----
  let contenu: ReactNode;
  if (!valeur) contenu = null;
  else if (onglet === "historique") {
    const ids = new Set(gardees.map((s) => s.id));
    // Every paper, draws included, under "Toutes les épreuves"; else those of the series the list and the filter keep.
    const montrees = liste.genre === "toutes" ? copies : copies.filter((t) => t.serieId !== null && ids.has(t.serieId));
    contenu = (
      <HistoriqueCopies
        copies={montrees}
        points={valeur.points}
        titresSeries={new Map(series.map((s) => [s.id, s.titre]))}
        nomsMatieres={nomsMatieres}
        nomsChapitres={chapitres}
        rejouer={rejouerCopie}
        supprimer={async (id) => {
          await supprimerTentative(id);
          relire();
        }}
        passer={() => setOnglet("passer")}
      />
    );
  } else {
    contenu = (
      <section className="panel qp-panneau">
        <div className="qp-panneau-tete">
          <h2>{nomListe}</h2>
          {onglet === "edition" && <span className="muted small">{traduire("brouillons compris")}</span>}
        </div>
        {series.length > SEUIL_BARRE_FILTRE && (
          <BarreRangement
            filtre={filtre}
            onFiltre={setFiltre}
            groupe={groupe}
            onGroupe={setGroupe}
            quoi={traduire("Filtrer par titre")}
            groupePossible={!parMatiere}
          />
        )}
        {pourOnglet.length === 0 ? (
          <Vide onglet={onglet} aucune={series.length === 0} pretes={nPretes} liste={liste} filtre={filtre} importer={importer} ecrire={() => void nouvelle()} versEdition={() => setOnglet("edition")} />
        ) : (
          <DndContext
            sensors={sensors}
            collisionDetection={collision}
            onDragStart={(e: DragStartEvent) => setGlissee(String(e.active.id).replace(/^tuile:/, ""))}
            onDragOver={surSurvol}
            onDragEnd={surFin}
            onDragCancel={() => {
              setGlissee(null);
              setSurvol(null);
            }}
          >
            <ListeFenetree
              className="qp-sections"
              elements={sections}
              cle={cleSection}
              estimation={HAUTEUR_SECTION}
              seuil={12}
              rendu={(sec) => (
                <SectionEpreuves
                  sec={sec}
                  entete={entetesVisibles}
                  replie={filtre.trim() === "" && replis.has(sec.cle)}
                  basculer={() => basculer(sec.cle)}
                  questions={sec.items.reduce((n, s) => n + pretes(s), 0)}
                  survol={survol}
                  tuile={tuile}
                />
              )}
            />
            <DragOverlay dropAnimation={null}>
              {glissee ? <div className="qp-fantome">{series.find((s) => s.id === glissee)?.titre}</div> : null}
            </DragOverlay>
          </DndContext>
        )}
      </section>
    );
  }

  return (
    <div className="page qp-page">
      {tete}
      {onglets}
      {onglet === "passer" && <ErreursAReprendreIci page="qcm" />}
      {contenu}
      {placeNav && createPortal(rail, placeNav)}
      <input ref={selecteur} type="file" accept={ACCEPTE_EPREUVE} hidden aria-hidden onChange={(e) => void fichierChoisi(e.target.files)} />
      <FenetreEchangeEpreuve etat={echange} fermer={() => dispatch({ type: "fermer" })} />
      {feuille && <FeuilleIA genre="qcm" fermer={() => setFeuille(false)} importer={importer} />}
      {editeur && (
        <EditeurSerie
          serieId={editeur}
          tree={tree}
          fermer={() => {
            setEditeur(null);
            relire();
          }}
          composer={(id) => {
            setEditeur(null);
            commencer(id);
          }}
        />
      )}
    </div>
  );
}

function SectionEpreuves({
  sec,
  entete,
  replie,
  basculer,
  questions,
  survol,
  tuile,
}: {
  sec: Section<Serie>;
  entete: boolean;
  replie: boolean;
  basculer: () => void;
  questions: number;
  survol: string | null;
  tuile: (s: Serie) => ReactNode;
}) {
  return (
    <section className="rng-section qp-section">
      {entete && (
        <EnteteSection
          nom={sec.nom}
          compte={sec.items.length}
          replie={replie}
          onBasculer={basculer}
          fin={<span className="muted small">{pluriel(questions, "{n} question", "{n} questions")}</span>}
        />
      )}
      {!replie &&
        sec.sous.map((sous) => (
          <SousSectionEpreuves
            key={sous.cle}
            place={{ section: sec.cle, sous: sous.cle }}
            nom={sec.sous.length > 1 || sous.cle !== SECTION_SANS ? sous.nom : null}
            n={sous.items.length}
            survolee={survol === idSous({ section: sec.cle, sous: sous.cle })}
            items={sous.items}
            tuile={tuile}
          />
        ))}
    </section>
  );
}

function SousSectionEpreuves({
  place,
  nom,
  n,
  survolee,
  items,
  tuile,
}: {
  place: Place;
  nom: string | null;
  n: number;
  survolee: boolean;
  items: readonly Serie[];
  tuile: (s: Serie) => ReactNode;
}) {
  const { setNodeRef } = useDroppable({ id: idSous(place) });
  return (
    <div ref={setNodeRef} className={survolee ? "rng-sous qp-sous rng-cible" : "rng-sous qp-sous"} data-sous={`${place.section}|${place.sous}`}>
      {nom !== null && (
        <div className="qp-sous-tete small">
          {nom} <span className="rng-compte">{n}</span>
        </div>
      )}
      {/* many tiles: drawn by rows of the grid, only those near the view */}
      {items.length > SEUIL_TUILES ? (
        <GrilleFenetree
          elements={items}
          cle={cleSerie}
          largeurMin={LARGEUR_TUILE}
          ecart={ECART_TUILES}
          estimation={HAUTEUR_TUILE}
          classeRangee="qp-tuiles"
          baliseRangee="ul"
          rendu={tuile}
        />
      ) : (
        <ul className="qp-tuiles">{items.map(tuile)}</ul>
      )}
    </div>
  );
}

// Long lists are windowed; these are the sizes the grid draws (qcm-page.css).
const HAUTEUR_SECTION = 260;
const SEUIL_TUILES = 48;
const LARGEUR_TUILE = 320;
const ECART_TUILES = 10;
const HAUTEUR_TUILE = 92;
const cleSection = (s: Section<Serie>) => s.cle;
const cleSerie = (s: Serie) => s.id;

function Vide({
  onglet,
  aucune,
  pretes,
  liste,
  filtre,
  importer,
  ecrire: ecrireUne,
  versEdition,
}: {
  onglet: OngletQcm;
  aucune: boolean;
  pretes: number;
  liste: ListeLaterale;
  filtre: string;
  importer: () => void;
  ecrire: () => void;
  versEdition: () => void;
}) {
  const texte = filtre.trim();
  const ecrite = { ecrite: <strong>{traduire("écrite")}</strong> };
  if (onglet === "passer") {
    if (aucune || (pretes === 0 && liste.genre === "toutes" && texte === "")) {
      return (
        <div className="qp-vide">
          <p>
            <strong>{traduire("Aucune épreuve prête.")}</strong>
          </p>
          <p className="muted small">
            {traduireEnNoeuds(
              "Une épreuve est {ecrite} : une annale, une colle, les 40 questions d'un poly. Elle garde son ordre, son barème, ses explications — et se repasse à l'identique pour se comparer. Elle s'écrit ici, ou elle arrive d'un camarade en un fichier.",
              ecrite,
            )}
          </p>
          <div className="qcm-actions">
            <button type="button" onClick={importer}>
              {traduire("Ouvrir une épreuve reçue")}
            </button>
            <button type="button" className="btn-add" onClick={versEdition}>
              {traduire("En écrire une")}
            </button>
          </div>
        </div>
      );
    }
    return (
      <p className="qp-vide muted">
        {texte !== "" ? traduire("Aucune épreuve prête ne contient « {filtre} ».", { filtre: texte }) : traduire("Aucune épreuve prête dans cette liste.")}
      </p>
    );
  }
  if (aucune) {
    return (
      <div className="qp-vide">
        <p>
          <strong>{traduire("Aucune épreuve pour l'instant.")}</strong>
        </p>
        <p className="muted small">
          {traduireEnNoeuds(
            "Une épreuve est {ecrite} : une annale, une colle, les 40 questions d'un poly. Elle garde son ordre, son barème, ses explications — et se repasse à l'identique pour se comparer.",
            ecrite,
          )}
        </p>
        <div className="qcm-actions">
          <button type="button" className="btn-add" onClick={ecrireUne}>
            {traduire("Écrire ma première épreuve")}
          </button>
          <button type="button" onClick={importer}>
            {traduire("Ouvrir une épreuve reçue")}
          </button>
        </div>
      </div>
    );
  }
  return (
    <p className="qp-vide muted">
      {texte !== "" ? traduire("Aucune épreuve ne contient « {filtre} ».", { filtre: texte }) : traduire("Aucune épreuve dans cette liste.")}
    </p>
  );
}

