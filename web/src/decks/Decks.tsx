// The Decks page: every deck as a tile with its counts, in subject sections
// that tiles can be dragged between, with the deck menus, the side panel's
// list choices and the panels of the page (card browser, difficult cards,
// study settings, transfers).
import { lazy, memo, Suspense, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Link, useNavigate } from "react-router-dom";
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type Collision,
  type CollisionDetection,
  type DragEndEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import type { DraggableAttributes, DraggableSyntheticListeners } from "@dnd-kit/core";
import { Plus } from "lucide-react";
import { api } from "../lib/api";
import type { DeckSummary } from "../lib/localdb/lecture";
import { pluriel, traduire } from "../lib/i18n";
import { requeteEnCache } from "../shell/requetes";
import { useNavSlot } from "../shell/AppLayout";
import { useConfirm } from "../shell/dialogues";
import { marquerTraitee } from "../shell/echap";
import { MenuVignette, ListeOptions, grouperEnSections, SECTION_SANS, SECTION_TOUT, type ItemMenu } from "../components/MenuVignette";
import { BadgeMatiere, BadgePartie, BarreRangement, EnteteSection, useReplis } from "../components/Rangement";
import { EchapDuGlisser } from "../components/EchapDuGlisser";
import { FormulaireNom } from "../components/FormulaireNom";
import { IconePoignee } from "../components/IconesPoints";
import { GrilleFenetree } from "../components/ListeFenetree";
import { intersectionDesRectangles, memesCollisions } from "../lib/glisser";
import { clicPourLeRouteur } from "../lib/liens";
import { PALETTE_MATIERES, couleursDesChapitres, couleursDesMatieres, listeDesMatieres } from "../lib/library/matieres";
import { echeancesDesDecks } from "../lib/study/echeances";
import { deckHasOwnSettings } from "../lib/study/moteur";
import { decksVisibles, groupementPossible, jourMoisDe, matiereConnue, reordonnerDansSection, type ChoixListe } from "../lib/decks/pageDecks";
import { GardePortrait } from "../input/GardePortrait";
import { ouvrirClavier } from "../input/clavier";
import { DecksDuDossier } from "./DecksDuDossier";
import { ImportExportDecks, type GestesDecks } from "./ImportExportDecks";
import { DateButoir } from "./DateButoir";
import { creerGlisseur, useDecalage, type Glisseur } from "./glisseur";
import "./ecrans.css";

const chargerNavigateur = () => import("./NavigateurCartes");
const NavigateurCartes = lazy(() => chargerNavigateur().then((m) => ({ default: m.NavigateurCartes })));
const CartesDifficiles = lazy(() => import("./CartesDifficiles").then((m) => ({ default: m.CartesDifficiles })));
const StudySettingsDialog = lazy(() => import("../settings/StudySettingsPanel").then((m) => ({ default: m.StudySettingsDialog })));
const ShortcutSheet = lazy(() => import("../settings/ShortcutEditor").then((m) => ({ default: m.ShortcutSheet })));
const FeuilleIA = lazy(() => import("../qcm/FeuilleIA").then((m) => ({ default: m.FeuilleIA })));

const CLE_REPLIS = "tressin.decks.replis";
const ID_SECTION = "section:";

interface Contexte {
  couleurs: Map<string, string>;
  couleursChapitres: Map<string, string>;
  nomsMatieres: Map<string, string>;
  echeances: Readonly<Record<string, string>>;
  sousSaMatiere: boolean;
  matieres: ReturnType<typeof listeDesMatieres>;
  relire: () => void;
  remplacer: (f: (l: DeckSummary[]) => DeckSummary[]) => void;
  gestes: GestesDecks | null;
  ouvrirCartes: (d: DeckSummary) => void;
  ouvrirReglages: (d: DeckSummary) => void;
  /** Goes to a page of the app, as a router link does. */
  naviguer: (vers: string) => void;
  glisseur: Glisseur;
}

function couleurDuDeck(d: DeckSummary, c: Contexte): string | null {
  return (d.subjectId && c.couleurs.get(d.subjectId)) || (d.chapterId && c.couleursChapitres.get(d.chapterId)) || null;
}

export function TiroirBadge({ deck, fermer, relire }: { deck: DeckSummary; fermer: () => void; relire: () => void }) {
  const [texte, setTexte] = useState(deck.badge ?? "");
  const [couleur, setCouleur] = useState(deck.badgeCouleur ?? PALETTE_MATIERES[0]);
  const propre = texte.trim();
  const poser = async () => {
    fermer();
    try {
      await api.updateDeck(deck.id, { badge: propre || null, badgeCouleur: propre ? couleur : null });
    } finally {
      relire();
    }
  };
  return (
    <div className="deck-badge-form">
      <input
        autoFocus
        value={texte}
        placeholder={traduire("cardio, neuro, pneumo…")}
        aria-label={traduire("Badge du paquet")}
        onChange={(e) => setTexte(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            void poser();
          }
        }}
      />
      <div className="deck-pastilles">
        {PALETTE_MATIERES.map((c) => (
          <button
            key={c}
            type="button"
            className={c === couleur ? "deck-pastille on" : "deck-pastille"}
            style={{ background: c }}
            title={traduire("Couleur du badge")}
            aria-label={traduire("Couleur du badge")}
            aria-pressed={c === couleur}
            onClick={() => setCouleur(c)}
          />
        ))}
      </div>
      <div className="deck-badge-pied">
        <button type="button" className="btn-add" onClick={() => void poser()}>
          {propre ? traduire("Poser") : traduire("Retirer")}
        </button>
        {propre && <BadgePartie nom={propre} couleur={couleur} />}
      </div>
    </div>
  );
}

function NomDuDeck({ deck, edition, finir, ouvrir }: { deck: DeckSummary; edition: boolean; finir: (nom: string | null) => void; ouvrir: () => void }) {
  const [texte, setTexte] = useState(deck.name);
  const fini = useRef(false);
  useEffect(() => {
    if (edition) {
      fini.current = false;
      setTexte(deck.name);
    }
  }, [edition, deck.name]);
  if (!edition) {
    return (
      <button type="button" className="deck-nom" title={traduire("Voir et modifier les cartes")} onClick={ouvrir}>
        {deck.name}
      </button>
    );
  }
  const terminer = (garder: boolean) => {
    if (fini.current) return;
    fini.current = true;
    finir(garder ? texte : null);
  };
  return (
    <input
      className="deck-nom-champ"
      autoFocus
      value={texte}
      aria-label={traduire("Renommer")}
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setTexte(e.target.value)}
      onBlur={() => terminer(true)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          terminer(true);
        } else if (e.key === "Escape") {
          e.preventDefault();
          marquerTraitee(e.nativeEvent);
          terminer(false);
        }
      }}
    />
  );
}

// The grip as a sortable's: the drag library's "sortable" for assistive technologies.
const ATTRIBUTS_TUILE = { roleDescription: "sortable" };
const ICONE_POIGNEE = <IconePoignee />;
const TRANSITION_TUILE = "transform 200ms ease";

// A tile follows every step of a drag (its place in the grid), but what it
// shows only changes with its deck: the two are drawn apart, so that a drag
// over 300 tiles moves them without drawing their contents again. Its shift
// is a plain 2D one (a 3D one would put each shifted tile on a layer of its
// own), none when it does not move.
export const TuileDeck = memo(function TuileDeck({ deck, c, section }: { deck: DeckSummary; c: Contexte; section: string }) {
  // The same data while the section stays: the drag library keeps it with a layout effect that runs whenever it changes.
  const data = useMemo(() => ({ section }), [section]);
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, isDragging, active } = useDraggable({ id: deck.id, data, attributes: ATTRIBUTS_TUILE });
  const decalage = useDecalage(c.glisseur, deck.id);
  const retirer = useRef<(() => void) | null>(null);
  const noeud = useCallback(
    (el: HTMLElement | null) => {
      setNodeRef(el);
      retirer.current?.();
      retirer.current = el ? c.glisseur.inscrire(deck.id, section, el) : null;
    },
    [setNodeRef, c.glisseur, deck.id, section],
  );
  return (
    <article
      ref={noeud}
      className={isDragging ? "deck-tuile glisse" : "deck-tuile"}
      data-deck={deck.id}
      style={{ transform: decalage ? `translate(${decalage.x}px, ${decalage.y}px)` : undefined, transition: active ? TRANSITION_TUILE : undefined }}
    >
      <ContenuTuile deck={deck} c={c} attributes={attributes} listeners={listeners} poignee={setActivatorNodeRef} />
    </article>
  );
});

const ContenuTuile = memo(function ContenuTuile({
  deck,
  c,
  attributes,
  listeners,
  poignee,
}: {
  deck: DeckSummary;
  c: Contexte;
  attributes: DraggableAttributes;
  listeners: DraggableSyntheticListeners;
  poignee: (el: HTMLElement | null) => void;
}) {
  const confirmer = useConfirm();
  const [edition, setEdition] = useState(false);
  const couleur = couleurDuDeck(deck, c);
  const echeance = c.echeances[deck.id];
  const jm = echeance ? jourMoisDe(echeance) : null;
  const nomMatiere = deck.subjectId ? c.nomsMatieres.get(deck.subjectId) : undefined;

  const renommer = async (nom: string | null) => {
    setEdition(false);
    const propre = nom?.trim() ?? "";
    if (propre === "" || propre === deck.name) return;
    c.remplacer((l) => l.map((d) => (d.id === deck.id ? { ...d, name: propre } : d)));
    try {
      await api.renameDeck(deck.id, propre);
    } finally {
      c.relire();
    }
  };

  const supprimer = async () => {
    const ok = await confirmer({
      title: traduire("Supprimer le deck « {nom} » ?", { nom: deck.name }),
      message: pluriel(
        deck.total,
        "Ce deck et ses {n} carte seront supprimés définitivement. Action irréversible.",
        "Ce deck et ses {n} cartes seront supprimés définitivement. Action irréversible.",
      ),
      okLabel: traduire("Supprimer définitivement"),
      danger: true,
    });
    if (!ok) return;
    c.remplacer((l) => l.filter((d) => d.id !== deck.id));
    try {
      await api.deleteDeck(deck.id);
    } finally {
      c.relire();
    }
  };

  const choisirMatiere = async (id: string | null, fermer: () => void) => {
    fermer();
    try {
      await api.updateDeck(deck.id, { subjectId: id });
    } finally {
      c.relire();
    }
  };

  const items: ItemMenu[] = [
    { cle: "renommer", libelle: traduire("Renommer"), onChoisir: () => setEdition(true) },
    {
      cle: "matiere",
      libelle: traduire("Changer de matière"),
      indice: nomMatiere ?? traduire("aucune"),
      tiroir: {
        titre: traduire("Matière du paquet"),
        rendu: (fermer) => (
          <ListeOptions
            options={c.matieres.map((m) => ({ id: m.id, nom: m.name, groupe: m.group }))}
            valeur={nomMatiere ? deck.subjectId : null}
            vide={traduire("Sans matière")}
            onChoisir={(id) => void choisirMatiere(id, fermer)}
          />
        ),
      },
    },
    {
      cle: "badge",
      libelle: traduire("Badge du paquet"),
      indice: deck.badge ?? traduire("aucun"),
      tiroir: { titre: traduire("Partie de la matière"), rendu: (fermer) => <TiroirBadge deck={deck} fermer={fermer} relire={c.relire} /> },
    },
    { cle: "cartes", libelle: traduire("Voir les cartes"), onChoisir: () => c.ouvrirCartes(deck) },
    { cle: "reglages", libelle: traduire("Réglages d'étude"), marque: deckHasOwnSettings(deck.id), onChoisir: () => c.ouvrirReglages(deck) },
    {
      cle: "butoir",
      libelle: traduire("Date butoir"),
      indice: echeance ? traduire("posée") : undefined,
      tiroir: { titre: traduire("À savoir pour le…"), rendu: () => <DateButoir deckId={deck.id} onChange={c.relire} /> },
    },
    { cle: "partager", libelle: traduire("Partager le deck"), indice: traduire("images comprises"), onChoisir: () => c.gestes?.exporter(deck.id, deck.name) },
    { cle: "progression", libelle: traduire("Exporter la progression"), onChoisir: () => c.gestes?.progression(deck.id, deck.name) },
    { cle: "anki", libelle: traduire("Exporter pour Anki"), indice: ".apkg", onChoisir: () => c.gestes?.anki(deck.id, deck.name) },
    { cle: "supprimer", libelle: traduire("Supprimer le deck"), separe: true, danger: true, onChoisir: () => void supprimer() },
  ];

  const avecEtiquettes = !c.sousSaMatiere || jm !== null;
  const revision = `/flashcards/${deck.id}/review`;
  return (
    <>
      <span
        className={couleur ? "deck-rail" : "deck-rail neutre"}
        style={couleur ? { background: couleur } : undefined}
        title={couleur ? traduire("Matière") : traduire("Non rattaché à une matière")}
      />
      <div className="deck-tete">
        <button
          type="button"
          ref={poignee}
          className="deck-poignee"
          title={traduire("Glisser pour réordonner")}
          aria-label={traduire("Glisser pour réordonner")}
          {...attributes}
          {...listeners}
        >
          {ICONE_POIGNEE}
        </button>
        <NomDuDeck deck={deck} edition={edition} finir={(n) => void renommer(n)} ouvrir={() => c.ouvrirCartes(deck)} />
        <BadgePartie nom={deck.badge} couleur={deck.badgeCouleur} />
        <MenuVignette items={items} titre={traduire("Actions sur « {nom} »", { nom: deck.name })} />
      </div>
      {avecEtiquettes && (
        <div className="deck-etiquettes">
          {!c.sousSaMatiere && <BadgeMatiere nom={nomMatiere ?? null} couleur={couleur} />}
          {jm && echeance && (
            <span className="vgn-tag deck-butoir" title={traduire("Ce paquet est à savoir pour le {date}", { date: echeance })}>
              {traduire("pour le {jour}/{mois}", jm)}
            </span>
          )}
        </div>
      )}
      <div className="deck-comptes">
        <span className={deck.due > 0 ? "deck-compte marque" : "deck-compte"}>
          <b>{deck.due}</b> {traduire("dues")}
        </span>
        <span className={deck.fresh > 0 ? "deck-compte marque" : "deck-compte"}>
          <b>{deck.fresh}</b> {traduire("nouvelles")}
        </span>
        <span className="deck-compte">
          <b>{deck.total}</b> {traduire("cartes")}
        </span>
      </div>
      {/* A plain link that the page's router follows: a router link per tile costs more than the rest of the tile to draw, for every row drawn as the page scrolls. */}
      <a
        className={deck.due > 0 ? "deck-reviser" : "deck-reviser discret"}
        href={revision}
        onClick={(e) => {
          if (!clicPourLeRouteur(e, e.currentTarget.target)) return;
          e.preventDefault();
          c.naviguer(revision);
        }}
      >
        {deck.due > 0 ? traduire("Réviser") : traduire("Revoir")}
      </a>
    </>
  );
});

// Past this many tiles a section is drawn by rows, only those near the view; the sizes are the grid's (ecrans.css).
const SEUIL_TUILES = 48;
const LARGEUR_TUILE = 240;
const ECART_TUILES = 10;
// A row of tiles without a tag line, as drawn: a row drawn at its estimate lays the rows out only once.
const HAUTEUR_TUILE = 93;
// Four rows of tiles above and below the view, so that scrolling finds them drawn.
const MARGE_TUILES = 400;
// Two rows while a tile is dragged: each step of the drag's autoscroll then builds fewer tiles, and
// even at its fastest the rows are drawn before they come into view.
const MARGE_GLISSE = 200;
const cleDeck = (d: DeckSummary) => d.id;
const AUCUN: readonly string[] = [];

export function SectionDecks({
  cle,
  nom,
  decks,
  c,
  entete,
  replie,
  onBasculer,
  onRenomme,
  glisseEnCours,
  origine,
  marge = MARGE_TUILES,
}: {
  cle: string;
  nom: string;
  decks: DeckSummary[];
  c: Contexte;
  entete: boolean;
  replie: boolean;
  onBasculer: () => void;
  onRenomme?: (nom: string) => void;
  glisseEnCours: boolean;
  /** The section of the tile being dragged: over its own section it is sorted, not moved, and the section is not marked. */
  origine: string | null;
  /** Pixels of rows drawn above and below the view (a long section). */
  marge?: number;
}) {
  const { setNodeRef, isOver } = useDroppable({ id: ID_SECTION + cle, data: { section: cle } });
  const total = decks.reduce((s, d) => s + d.total, 0);
  const dues = decks.reduce((s, d) => s + d.due, 0);
  const ouvert = !replie || glisseEnCours;
  return (
    <section ref={setNodeRef} className={isOver && cle !== origine ? "deck-section cible" : "deck-section"} data-section={cle}>
      {entete && (
        <EnteteSection
          nom={nom}
          replie={!ouvert}
          onBasculer={onBasculer}
          onRenomme={onRenomme}
          compte={
            <>
              {decks.length} · {pluriel(total, "{n} carte", "{n} cartes")}
              {dues > 0 && <span className="deck-dues"> · {pluriel(dues, "{n} due", "{n} dues")}</span>}
            </>
          }
        />
      )}
      {ouvert &&
        (decks.length > SEUIL_TUILES ? (
          <GrilleFenetree
            className="deck-grille-fenetree"
            classeRangee="deck-grille deck-rangee"
            elements={decks}
            cle={cleDeck}
            rendu={(d) => <TuileDeck key={d.id} deck={d} c={c} section={cle} />}
            largeurMin={LARGEUR_TUILE}
            ecart={ECART_TUILES}
            estimation={HAUTEUR_TUILE}
            marge={marge}
          />
        ) : (
          <div className="deck-grille">
            {decks.map((d) => (
              <TuileDeck key={d.id} deck={d} c={c} section={cle} />
            ))}
            {decks.length === 0 && glisseEnCours && (
              <div className="deck-deposer">{traduire("Déposer ici pour ranger dans « {nom} »", { nom })}</div>
            )}
          </div>
        ))}
    </section>
  );
}

const memeChoix = (a: ChoixListe, b: ChoixListe) => a.genre === b.genre && (a.genre !== "matiere" || (b.genre === "matiere" && a.id === b.id));

export function NavPaquets({
  decks,
  matieres,
  couleurs,
  matieresConnues,
  echeances,
  choix,
  choisir,
}: {
  decks: readonly DeckSummary[];
  matieres: ReturnType<typeof listeDesMatieres>;
  couleurs: Map<string, string>;
  matieresConnues: ReadonlySet<string>;
  echeances: Readonly<Record<string, string>>;
  choix: ChoixListe;
  choisir: (c: ChoixListe) => void;
}) {
  const dues = decks.reduce((s, d) => s + d.due, 0);
  const avecEcheance = decks.some((d) => Object.hasOwn(echeances, d.id));
  const parMatiere = new Map<string, DeckSummary[]>();
  for (const d of decks) {
    const m = matiereConnue(d, matieresConnues);
    if (m) parMatiere.set(m, [...(parMatiere.get(m) ?? []), d]);
  }
  const sans = decks.some((d) => matiereConnue(d, matieresConnues) === null);
  const entree = (cible: ChoixListe, libelle: ReactNode, n?: number, point?: string) => {
    const actif = memeChoix(choix, cible);
    return (
      <button
        type="button"
        className={actif ? "deck-nav-entree on" : "deck-nav-entree"}
        aria-current={actif ? "true" : undefined}
        onClick={() => choisir(actif && cible.genre !== "tous" ? { genre: "tous" } : cible)}
      >
        {point && <span className="vgn-point" style={{ background: point }} aria-hidden />}
        <span className="deck-nav-nom">{libelle}</span>
        {n !== undefined && n > 0 && <span className="deck-nav-n">{n}</span>}
      </button>
    );
  };
  const vues = new Set<string>();
  return (
    <nav className="deck-nav" aria-label={traduire("Paquets")}>
      <h3>{traduire("Paquets")}</h3>
      {entree({ genre: "tous" }, traduire("Tous les paquets"))}
      {entree({ genre: "dues" }, traduire("À réviser aujourd'hui"), dues)}
      {avecEcheance && entree({ genre: "echeance" }, traduire("Avec une date butoir"))}
      {parMatiere.size > 0 && (
        <>
          <h3>{traduire("Matières")}</h3>
          {matieres.map((m) => {
            const liste = parMatiere.get(m.id);
            if (!liste || vues.has(m.id)) return null;
            vues.add(m.id);
            return (
              <div key={m.id}>
                {entree(
                  { genre: "matiere", id: m.id },
                  m.name,
                  liste.reduce((s, d) => s + d.due, 0),
                  couleurs.get(m.id),
                )}
              </div>
            );
          })}
          {sans && entree({ genre: "sans" }, traduire("Sans matière"))}
        </>
      )}
    </nav>
  );
}

function NouveauDeck({ fermer, cree }: { fermer: () => void; cree: () => void }) {
  const [nom, setNom] = useState("");
  const [occupe, setOccupe] = useState(false);
  useEffect(() => ouvrirClavier(), []);
  const creer = async () => {
    const propre = nom.trim();
    if (!propre || occupe) return;
    setOccupe(true);
    try {
      await api.createDeck(propre);
      setNom("");
      fermer();
    } finally {
      setOccupe(false);
      cree();
    }
  };
  const annuler = () => {
    setNom("");
    fermer();
  };
  return (
    <FormulaireNom
      className="deck-nouveau"
      nom={nom}
      onNom={setNom}
      libelle={traduire("Nom du deck (ex. Anatomie — Foie)")}
      indication={traduire("Nom du deck (ex. Anatomie — Foie)")}
      onValider={() => void creer()}
      onAnnuler={annuler}
      valider={occupe ? traduire("Création…") : traduire("Créer")}
      validerDesactive={occupe || nom.trim() === ""}
      classeAnnuler="btn-ghost"
    />
  );
}

type Panneau =
  | { genre: "cartes"; deck: DeckSummary }
  | { genre: "reglages"; deck: DeckSummary | null }
  | { genre: "difficiles" }
  | { genre: "raccourcis" }
  | { genre: "ia" };

export function Decks() {
  return (
    <GardePortrait
      pourquoi={traduire(
        "Les paquets s'affichent en grille, avec leurs compteurs. Debout, la grille se replie en une seule colonne et l'écran devient une liste à faire défiler.",
      )}
    >
      <PageDecks />
    </GardePortrait>
  );
}

function PageDecks() {
  const slotNav = useNavSlot();
  const { valeur: lus, relire: relireDecks, remplacer } = requeteEnCache("decks", api.listDecks);
  const { valeur: stats, relire: relireStats } = requeteEnCache("fcstats", api.stats);
  const { valeur: tree, relire: relireTree } = requeteEnCache("tree", api.tree);
  const decks = useMemo(() => lus?.decks ?? [], [lus]);
  const [echeances, setEcheancesLues] = useState<Record<string, string>>(() => echeancesDesDecks());
  // The same deadlines read again keep their object: the tiles then have nothing to draw again.
  const setEcheances = useCallback(
    (lues: Record<string, string>) => setEcheancesLues((avant) => (JSON.stringify(avant) === JSON.stringify(lues) ? avant : lues)),
    [],
  );
  useEffect(() => setEcheances(echeancesDesDecks()), [decks, setEcheances]);

  const [choixBrut, setChoix] = useState<ChoixListe>({ genre: "tous" });
  const choix: ChoixListe = slotNav ? choixBrut : { genre: "tous" };
  const [filtre, setFiltre] = useState("");
  const [groupeVoulu, setGroupeVoulu] = useState(true);
  const [nouveau, setNouveau] = useState(false);
  const [panneau, setPanneau] = useState<Panneau | null>(null);
  const [glisse, setGlisse] = useState<DeckSummary | null>(null);
  const glisseur = useMemo(creerGlisseur, []);
  // The router's navigate changes with the location: the tiles keep one function that calls the latest.
  const navigate = useNavigate();
  const navigateActuel = useRef(navigate);
  navigateActuel.current = navigate;
  const naviguer = useCallback((vers: string) => navigateActuel.current(vers), []);
  const [gestes, setGestes] = useState<GestesDecks | null>(null);
  const { replis, basculer } = useReplis(CLE_REPLIS);

  const relire = useCallback(() => {
    void relireDecks();
    void relireStats();
    // A deadline set or removed leaves the deck list as it was: read the deadlines here too.
    setEcheances(echeancesDesDecks());
  }, [relireDecks, relireStats, setEcheances]);

  const matieres = useMemo(() => listeDesMatieres(tree), [tree]);
  const matieresConnues = useMemo(() => new Set(matieres.map((m) => m.id)), [matieres]);
  const couleurs = useMemo(() => couleursDesMatieres(tree), [tree]);
  const couleursChapitres = useMemo(() => couleursDesChapitres(tree), [tree]);
  const nomsMatieres = useMemo(() => new Map(matieres.map((m) => [m.id, m.name])), [matieres]);

  const possible = groupementPossible(decks, matieresConnues);
  const groupe = choix.genre === "matiere" ? false : !possible || groupeVoulu;
  const visibles = useMemo(() => decksVisibles(decks, choix, filtre, matieresConnues, echeances), [decks, choix, filtre, matieresConnues, echeances]);
  const sections = useMemo(
    () =>
      grouperEnSections(visibles, {
        groupe,
        matieres,
        matiereDe: (d) => d.subjectId,
        nomPlat: traduire("Tous les decks"),
        toutesLesSections: glisse !== null,
      }),
    [visibles, groupe, matieres, glisse],
  );
  const sousSaMatiere = choix.genre === "matiere" || sections.length > 1 || groupe;
  const avecEntetes = sections.length > 1 || (groupe && matieres.length > 0);

  // One object for every tile, made again only when what it carries changes: the tiles are drawn again only then.
  const c: Contexte = useMemo(
    () => ({
      couleurs,
      couleursChapitres,
      nomsMatieres,
      echeances,
      sousSaMatiere,
      matieres,
      relire,
      remplacer: (f) => void remplacer((l) => ({ decks: f(l?.decks ?? []) }), false),
      gestes,
      ouvrirCartes: (deck) => setPanneau({ genre: "cartes", deck }),
      ouvrirReglages: (deck) => setPanneau({ genre: "reglages", deck }),
      naviguer,
      glisseur,
    }),
    [couleurs, couleursChapitres, nomsMatieres, echeances, sousSaMatiere, matieres, relire, remplacer, gestes, naviguer, glisseur],
  );

  // The card browser's code is fetched once the page is drawn, so that opening a deck waits for no download.
  useEffect(() => {
    const t = setTimeout(() => void chargerNavigateur().catch(() => undefined), 500);
    return () => clearTimeout(t);
  }, []);

  // The first frame with tiles draws only the rows in view: the rows above and below it, there for
  // scrolling, come in the task after that frame, so that the page's first draw waits for no more
  // tiles than it shows.
  const [margesTuiles, setMargesTuiles] = useState(false);
  const avecDecks = decks.length > 0;
  useEffect(() => {
    if (!avecDecks || margesTuiles) return;
    let t: ReturnType<typeof setTimeout> | undefined;
    const image = requestAnimationFrame(() => (t = setTimeout(() => setMargesTuiles(true), 0)));
    return () => {
      cancelAnimationFrame(image);
      clearTimeout(t);
    };
  }, [avecDecks, margesTuiles]);

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  // Each section's order of deck ids and each deck's section, made once per arrangement rather than at every step of a drag.
  const { ordres, sectionDes } = useMemo(() => {
    const ordres = new Map<string, string[]>();
    const sectionDes = new Map<string, string>();
    for (const s of sections) {
      ordres.set(s.cle, s.items.map((d) => d.id));
      for (const d of s.items) if (!sectionDes.has(d.id)) sectionDes.set(d.id, s.cle);
    }
    return { ordres, sectionDes };
  }, [sections]);
  const sectionDe = (id: string) => sectionDes.get(id) ?? null;
  // The drop target as the drag library's rectangle intersection would find it among the sections and
  // the drawn tiles: the tile (or section) the dragged tile shares the most with. A tile answers for its
  // section, and is kept by the glisseur as the place to sort to.
  // The same answer as the step before is given as the same list: the drag library's context then stays
  // as it was, and the page's components are not looked through again for its readers.
  const derniereCollision = useRef<Collision[]>([]);
  const collision: CollisionDetection = useCallback(
    (args) => {
      const parSection = intersectionDesRectangles(args);
      const tuile = glisseur.survoler(args.collisionRect, (parSection[0]?.data?.value as number | undefined) ?? 0);
      const reponse = tuile ? [{ id: ID_SECTION + tuile.section, data: { value: tuile.valeur } }] : parSection;
      if (!memesCollisions(reponse, derniereCollision.current)) derniereCollision.current = reponse;
      return derniereCollision.current;
    },
    [glisseur],
  );
  // Each step (a move, or the page scrolled under the pointer) shifts the tiles of the dragged one's section.
  const ranger = (id: string) => {
    const de = sectionDe(id);
    const t = glisseur.survol;
    glisseur.ranger((de !== null && ordres.get(de)) || AUCUN, id, t && t.section === de ? t.id : null);
  };
  const finGlisse = async (e: DragEndEvent) => {
    const survol = glisseur.survol;
    glisseur.remettre();
    setGlisse(null);
    const id = String(e.active.id);
    const over = e.over;
    if (!over) return;
    const de = sectionDe(id);
    const vers = (over.data.current?.section as string | undefined) ?? null;
    if (de === null || vers === null) return;
    if (vers !== de) {
      if (vers === SECTION_TOUT) return;
      const sujet = vers === SECTION_SANS ? null : vers;
      c.remplacer((l) => l.map((d) => (d.id === id ? { ...d, subjectId: sujet } : d)));
      try {
        await api.updateDeck(id, { subjectId: sujet });
      } finally {
        relire();
      }
      return;
    }
    const cible = survol?.section === de ? survol.id : null;
    if (cible === null || cible === id) return;
    const section = sections.find((s) => s.cle === de)!;
    const ordre = reordonnerDansSection(
      decks.map((d) => d.id),
      section.items.map((d) => d.id),
      id,
      cible,
    );
    const parId = new Map(decks.map((d) => [d.id, d]));
    c.remplacer(() => ordre.map((k) => parId.get(k)!));
    try {
      await api.reorderDecks(ordre);
    } catch {
      // The shown order stays until the next reading.
    }
  };

  const renommerMatiere = async (id: string, nom: string) => {
    try {
      await api.renameSubject(id, nom);
    } finally {
      void relireTree();
    }
  };

  const titre =
    choix.genre === "dues"
      ? traduire("À réviser aujourd'hui")
      : choix.genre === "echeance"
        ? traduire("Avec une date butoir")
        : choix.genre === "sans"
          ? traduire("Sans matière")
          : choix.genre === "matiere" && nomsMatieres.has(choix.id)
            ? nomsMatieres.get(choix.id)!
            : traduire("Mes decks");

  const autres: ItemMenu[] = [
    { cle: "nouveau", libelle: traduire("Nouveau deck"), onChoisir: () => setNouveau(true) },
    { cle: "importer", libelle: traduire("Importer un deck"), indice: ".apkg, .csv, .zip", onChoisir: () => gestes?.importer() },
    { cle: "ia", libelle: traduire("Générer des flashcards"), indice: traduire("avec une IA"), onChoisir: () => setPanneau({ genre: "ia" }) },
    { cle: "progression", libelle: traduire("Exporter toute la progression"), indice: traduire("vers un autre appareil"), onChoisir: () => gestes?.progression() },
    { cle: "anki", libelle: traduire("Tout exporter pour Anki"), indice: ".apkg", onChoisir: () => gestes?.anki() },
    { cle: "reglages", libelle: traduire("Réglages d'étude"), separe: true, onChoisir: () => setPanneau({ genre: "reglages", deck: null }) },
    { cle: "raccourcis", libelle: traduire("Raccourcis clavier"), onChoisir: () => setPanneau({ genre: "raccourcis" }) },
  ];

  const fermerPanneau = () => {
    setPanneau(null);
    relire();
  };

  const vide =
    decks.length === 0
      ? traduire("Aucun deck. Crée-en un pour commencer.")
      : visibles.length === 0 && filtre.trim() !== ""
        ? traduire("Aucun deck ne contient « {texte} ».", { texte: filtre.trim() })
        : visibles.length === 0
          ? traduire("Aucun paquet dans cette liste.")
          : null;

  const nav = (
    <NavPaquets
      decks={decks}
      matieres={matieres}
      couleurs={couleurs}
      matieresConnues={matieresConnues}
      echeances={echeances}
      choix={choix}
      choisir={setChoix}
    />
  );

  return (
    <div className="content deck-page">
      {slotNav && createPortal(nav, slotNav)}
      <div className="screenhead">
        <div>
          <h1>{traduire("Flashcards")}</h1>
          <div className="screenhead-sub">
            {pluriel(decks.length, "{n} deck", "{n} decks")} · {pluriel(stats?.total ?? 0, "{n} carte", "{n} cartes")}
          </div>
        </div>
        <div className="screenhead-actions">
          <MenuVignette items={autres} />
          <Link className="btn-ghost" to="/flashcards/studio">
            <Plus size={14} aria-hidden /> {traduire("Créer des cartes")}
          </Link>
          <Link className="btn-add" to="/flashcards/mix">
            {(stats?.due ?? 0) > 0 ? traduire("Réviser") : traduire("Revoir")}
          </Link>
        </div>
      </div>

      <DecksDuDossier
        onImported={() => {
          relire();
          void relireTree();
        }}
      />
      <ImportExportDecks onImported={relire} surGestes={setGestes} />

      <div className="deck-compteurs">
        <Link
          to="/flashcards/mix"
          className={(stats?.due ?? 0) > 0 ? "deck-compteur marque" : "deck-compteur"}
          title={traduire("Réviser les cartes dues de tous les decks")}
        >
          <b>{stats?.due ?? 0}</b>
          <span>{traduire("Dues aujourd'hui")}</span>
        </Link>
        <div className="deck-compteur">
          <b>{stats?.fresh ?? 0}</b>
          <span>{traduire("Nouvelles")}</span>
        </div>
        <div className="deck-compteur">
          <b>{stats?.total ?? 0}</b>
          <span>{traduire("Cartes au total")}</span>
        </div>
        <button
          type="button"
          className={(stats?.leeches ?? 0) > 0 ? "deck-compteur marque mauvais" : "deck-compteur"}
          title={traduire("Voir et traiter les cartes difficiles")}
          onClick={() => setPanneau({ genre: "difficiles" })}
        >
          <b>{stats?.leeches ?? 0}</b>
          <span>{traduire("Cartes difficiles")}</span>
        </button>
      </div>

      <div className="deck-modes">
        <Link to="/flashcards/partiels" className="deck-mode">
          <b>{traduire("Réviser en vue des partiels")}</b>
          <span>{traduire("Plusieurs paquets mélangés, sans échéance. Les réponses comptent.")}</span>
        </Link>
        <Link to="/flashcards/autotest" className="deck-mode">
          <b>{traduire("S'auto-tester")}</b>
          <span>{traduire("Vrai ou faux, une note à la fin. Rien n'est reprogrammé.")}</span>
        </Link>
      </div>

      {nouveau && <NouveauDeck fermer={() => setNouveau(false)} cree={relire} />}

      <div className="deck-panneau">
        <div className="deck-panneau-tete">
          <h2>{titre}</h2>
          <BarreRangement
            filtre={filtre}
            onFiltre={setFiltre}
            groupe={groupe}
            onGroupe={setGroupeVoulu}
            groupePossible={possible && choix.genre !== "matiere"}
          />
        </div>
        {lus !== undefined && vide && <p className="deck-vide">{vide}</p>}
        <DndContext
          sensors={sensors}
          collisionDetection={collision}
          onDragStart={(e: DragStartEvent) => {
            glisseur.remettre();
            setGlisse(decks.find((d) => d.id === String(e.active.id)) ?? null);
          }}
          onDragMove={(e) => ranger(String(e.active.id))}
          onDragOver={(e) => ranger(String(e.active.id))}
          onDragCancel={() => {
            glisseur.remettre();
            setGlisse(null);
          }}
          onDragEnd={(e) => void finGlisse(e)}
        >
          {sections.map((s) =>
            s.items.length === 0 && glisse === null ? null : (
              <SectionDecks
                key={s.cle}
                cle={s.cle}
                nom={s.nom}
                decks={s.items}
                c={c}
                entete={avecEntetes}
                replie={filtre.trim() === "" && replis.has(s.cle)}
                onBasculer={() => basculer(s.cle)}
                onRenomme={s.cle !== SECTION_SANS && s.cle !== SECTION_TOUT ? (nom) => void renommerMatiere(s.cle, nom) : undefined}
                glisseEnCours={glisse !== null}
                origine={glisse ? sectionDe(glisse.id) : null}
                marge={!margesTuiles ? 0 : glisse !== null ? MARGE_GLISSE : MARGE_TUILES}
              />
            ),
          )}
          <DragOverlay>{glisse ? <div className="deck-fantome">{glisse.name}</div> : null}</DragOverlay>
          <EchapDuGlisser />
        </DndContext>
      </div>

      <Suspense fallback={null}>
        {panneau?.genre === "cartes" && (
          <NavigateurCartes
            deckId={panneau.deck.id}
            deckNom={panneau.deck.name}
            totalCartes={decks.find((d) => d.id === panneau.deck.id)?.total ?? panneau.deck.total}
            onClose={fermerPanneau}
            onChange={relire}
          />
        )}
        {panneau?.genre === "reglages" && (
          <StudySettingsDialog deckId={panneau.deck?.id ?? null} deckNom={panneau.deck?.name} onClose={fermerPanneau} />
        )}
        {panneau?.genre === "difficiles" && <CartesDifficiles onClose={() => setPanneau(null)} onChange={relire} />}
        {panneau?.genre === "raccourcis" && <ShortcutSheet onClose={() => setPanneau(null)} />}
        {panneau?.genre === "ia" && (
          <FeuilleIA
            genre="cartes"
            fermer={() => setPanneau(null)}
            importer={() => {
              setPanneau(null);
              gestes?.importer();
            }}
          />
        )}
      </Suspense>
    </div>
  );
}
