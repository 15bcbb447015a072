// The card workshop: a course document on one side, the note editor on the
// other, and a rectangle dragged over the document turned into a picture of
// the card or the background of an occlusion note. It also edits one note.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { Link, useLocation, useNavigate, useSearchParams } from "react-router-dom";
import { ArrowLeft, ArrowLeftRight, HelpCircle, Keyboard, Layers, Minus, Plus } from "lucide-react";
import { api } from "../lib/api";
import type { DeckSummary, NoteSummary, Tree } from "../lib/localdb/lecture";
import { messageOf } from "../lib/bridge";
import { pluriel, traduire, traduireEnContexte } from "../lib/i18n";
import { ecrireStockage, lireStockage } from "../lib/stockage";
import { enregistrerImageUrl } from "../lib/decks/images";
import { CARD_TYPE_COLORS, CARD_TYPE_LABELS } from "../lib/decks/faces";
import {
  CLES_STUDIO,
  SEUIL_LONG_CHOIX,
  SPLIT_DEFAUT,
  SPLIT_MAX,
  SPLIT_MIN,
  ZOOM_CARTES_MAX,
  ZOOM_CARTES_MIN,
  ZOOM_POLY_MAX,
  ZOOM_POLY_MIN,
  borner,
  correspond,
  genreDuFichier,
  idDuFichier,
  lireRetour,
  lireTypeStudio,
  nombreStocke,
  splitEchange,
  zoomPas,
  type TypeStudio,
} from "../lib/decks/studio";
import { requeteEnCache } from "../shell/requetes";
import { marquerTraitee, useEchap } from "../shell/echap";
import { FormulaireNom } from "../components/FormulaireNom";
import { ThemeToggle } from "../components/ThemeToggle";
import { bindingLabel, bindingsOf, matchesAction, type ShortcutAction } from "../settings/raccourcis";
import { useModuleActif } from "../settings/usage";
import { EditeurNote, type EditeurNoteHandle } from "./EditeurNote";
import { EditeurOcclusion, type ImageOcclusion } from "./EditeurOcclusion";
import { ModifierNote } from "./AjoutRapide";
import { VisionneusePoly, type DocumentStudio } from "./VisionneusePoly";
import "./ecrans.css";

const NavigateurCartes = lazy(() => import("./NavigateurCartes").then((m) => ({ default: m.NavigateurCartes })));
const ShortcutSheet = lazy(() => import("../settings/ShortcutEditor").then((m) => ({ default: m.ShortcutSheet })));

const TYPES: { type: TypeStudio; libelle: string; action: ShortcutAction; aide: string }[] = [
  { type: "cloze", libelle: "Cloze", action: "typeCloze", aide: "Mécanismes, cascades, énumérations, classifications — le type roi du texte médical (physio, pharmaco, immuno)." },
  { type: "basic", libelle: "Basique", action: "typeBasic", aide: "Définition, fait isolé, « qu'est-ce que X » (biochimie, sémio)." },
  { type: "basic_reversed", libelle: "Inversée", action: "typeReversed", aide: "Terme ↔ définition dans les deux sens (vocabulaire, éponymes)." },
  { type: "basic_typein", libelle: "Saisie", action: "typeTypein", aide: "Ce qu'il faut écrire exactement : posologies, valeurs biologiques." },
  { type: "image_occlusion", libelle: "Occlusion", action: "typeOcclusion", aide: "Masquer des zones d'un schéma (anatomie, histologie, radio)." },
];

interface Etat {
  editNote?: NoteSummary;
  sourceDoc?: { id: string; kind: string; title: string; chapterId: string | null };
}

interface Matiere {
  id: string;
  name: string;
}

function matieresEtChapitres(tree: Tree | undefined) {
  const matieres: Matiere[] = [];
  const chapitres: { id: string; titre: string; matiere: string }[] = [];
  for (const a of tree?.years ?? [])
    for (const s of a.semesters ?? [])
      for (const m of s.subjects ?? []) {
        if (!matieres.some((x) => x.id === m.id)) matieres.push({ id: m.id, name: m.name });
        for (const c of m.chapters ?? []) chapitres.push({ id: c.id, titre: `${m.name} · ${c.name}`, matiere: m.id });
      }
  return { matieres, chapitres };
}

export function ChoixPaquet({
  decks,
  tree,
  dernier,
  choisir,
  quitter,
  creer,
}: {
  decks: DeckSummary[];
  tree: Tree | undefined;
  dernier: string | null;
  choisir: (id: string) => void;
  quitter: () => void;
  creer: (nom: string) => Promise<void>;
}) {
  const [requete, setRequete] = useState("");
  // Until the student switches, the creation form shows only while there is
  // no deck: a list first read from a stale cache as empty, then read again,
  // brings the decks back to choose from, unless a name is being typed.
  const [formeChoisie, setForme] = useState<boolean | null>(null);
  const [nom, setNom] = useState("");
  const forme = formeChoisie ?? (decks.length === 0 || nom !== "");
  const [occupe, setOccupe] = useState(false);
  const [actif, setActif] = useState(0);
  const { matieres } = useMemo(() => matieresEtChapitres(tree), [tree]);
  const nomsMatieres = new Map(matieres.map((m) => [m.id, m.name]));
  const premier = decks.find((d) => d.id === dernier) ?? null;
  const autres = decks.filter((d) => d !== premier);
  const long = autres.length >= SEUIL_LONG_CHOIX;
  const gardes = long ? autres.filter((d) => correspond(requete, `${d.name} ${d.subjectId ? (nomsMatieres.get(d.subjectId) ?? "") : ""}`)) : autres;
  const groupes: { nom: string | null; decks: DeckSummary[] }[] = [];
  if (long) {
    for (const m of matieres) {
      const l = gardes.filter((d) => d.subjectId === m.id);
      if (l.length) groupes.push({ nom: m.name, decks: l });
    }
    const sans = gardes.filter((d) => !d.subjectId || !nomsMatieres.has(d.subjectId));
    if (sans.length) groupes.push({ nom: traduire("Sans matière"), decks: sans });
  } else groupes.push({ nom: null, decks: gardes });
  const ordre = [...(premier ? [premier] : []), ...groupes.flatMap((g) => g.decks)];
  useEffect(() => setActif(0), [requete]);

  const touche = (e: React.KeyboardEvent) => {
    if (forme) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setActif((i) => borner(i + (e.key === "ArrowDown" ? 1 : -1), 0, Math.max(0, ordre.length - 1)));
    } else if (e.key === "Enter" && ordre[actif]) {
      e.preventDefault();
      choisir(ordre[actif].id);
    }
  };
  const entree = (d: DeckSummary, i: number, texte: string, titre?: string) => (
    <button
      key={d.id}
      type="button"
      className={i === actif ? "st-choix-deck on" : "st-choix-deck"}
      title={titre}
      onMouseEnter={() => setActif(i)}
      onClick={() => choisir(d.id)}
    >
      <span className="st-choix-nom">{d.name}</span>
      <span className="small muted">{texte}</span>
    </button>
  );
  let k = premier ? 1 : 0;
  return (
    <div className="modal-back" onMouseDown={(e) => e.target === e.currentTarget && quitter()}>
      <div className="modal st-choix" role="dialog" aria-modal="true" aria-label={traduire("Dans quel paquet ranger ces cartes ?")} onKeyDown={touche}>
        <h2>{traduire("Dans quel paquet ranger ces cartes ?")}</h2>
        {forme ? (
          <form
            className="st-choix-forme"
            onSubmit={async (e) => {
              e.preventDefault();
              if (!nom.trim() || occupe) return;
              setOccupe(true);
              try {
                await creer(nom.trim());
              } finally {
                setOccupe(false);
              }
            }}
          >
            <input
              autoFocus
              value={nom}
              placeholder={traduire("Nom du paquet")}
              aria-label={traduire("Nom du paquet")}
              onChange={(e) => setNom(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Escape" && decks.length > 0) {
                  e.preventDefault();
                  e.stopPropagation();
                  marquerTraitee(e.nativeEvent);
                  setForme(false);
                }
              }}
            />
            <button type="submit" className="btn-add" disabled={occupe || !nom.trim()}>
              {traduire("Créer et continuer")}
            </button>
            {decks.length > 0 && (
              <button type="button" className="btn-ghost" onClick={() => setForme(false)}>
                {traduire("Retour à la liste")}
              </button>
            )}
          </form>
        ) : (
          <>
            {long && (
              <input
                autoFocus
                type="search"
                value={requete}
                placeholder={traduire("Chercher un paquet, une matière…")}
                aria-label={traduire("Chercher un paquet, une matière…")}
                onChange={(e) => setRequete(e.target.value)}
              />
            )}
            <div className="st-choix-liste" tabIndex={long ? undefined : 0} ref={(el) => !long && el?.focus()}>
              {premier && entree(premier, 0, pluriel(premier.total, "Dernier paquet utilisé · {n} carte", "Dernier paquet utilisé · {n} cartes"))}
              {groupes.map((g) => (
                <div key={g.nom ?? "tous"}>
                  {g.nom && <div className="mvi-groupe">{g.nom}</div>}
                  {g.decks.map((d) => {
                    const n = pluriel(d.total, "{n} carte", "{n} cartes");
                    return entree(d, k++, String(d.total), n);
                  })}
                </div>
              ))}
              {!premier && gardes.length === 0 && <p className="muted">{traduire("Aucun paquet ne correspond.")}</p>}
            </div>
            <button type="button" className="btn-inline" onClick={() => setForme(true)}>
              <Plus size={12} aria-hidden /> {traduire("Nouveau paquet")}
            </button>
          </>
        )}
        <div className="st-choix-pied">
          <button type="button" className="btn-ghost" onClick={quitter}>
            {traduire("Quitter l'atelier")}
          </button>
        </div>
      </div>
    </div>
  );
}

export function ChoixPoly({
  documents,
  tree,
  courant,
  choisir,
}: {
  documents: { id: string; title: string; kind: string; chapterId: string | null }[];
  tree: Tree | undefined;
  courant: DocumentStudio | null;
  choisir: (d: DocumentStudio) => void;
}) {
  const [ouvert, setOuvert] = useState(false);
  const [requete, setRequete] = useState("");
  const [actif, setActif] = useState(0);
  const racine = useRef<HTMLDivElement>(null);
  const { chapitres } = useMemo(() => matieresEtChapitres(tree), [tree]);
  const tous = documents.filter((d) => d.kind === "pdf" || d.kind === "image");
  const sections: { titre: string; docs: typeof tous }[] = [];
  for (const c of chapitres) {
    const l = tous.filter((d) => d.chapterId === c.id);
    if (l.length) sections.push({ titre: c.titre, docs: l });
  }
  const connus = new Set(chapitres.map((c) => c.id));
  const sans = tous.filter((d) => !d.chapterId || !connus.has(d.chapterId));
  if (sans.length) sections.push({ titre: traduire("Sans groupe"), docs: sans });
  const filtrees = sections.map((s) => ({ ...s, docs: s.docs.filter((d) => correspond(requete, `${d.title} ${s.titre}`)) })).filter((s) => s.docs.length);
  const plat = filtrees.flatMap((s) => s.docs);
  useEffect(() => setActif(0), [requete]);
  useEffect(() => {
    if (!ouvert) return;
    const dehors = (e: MouseEvent) => {
      if (racine.current && e.target instanceof Node && !racine.current.contains(e.target)) setOuvert(false);
    };
    document.addEventListener("mousedown", dehors);
    return () => document.removeEventListener("mousedown", dehors);
  }, [ouvert]);
  useEffect(() => {
    racine.current?.querySelector(".st-poly-entree.on")?.scrollIntoView({ block: "nearest" });
  }, [actif]);
  const prendre = (d: (typeof tous)[number]) => {
    choisir({ id: d.id, kind: d.kind, title: d.title, chapterId: d.chapterId });
    setOuvert(false);
    setRequete("");
  };
  let k = 0;
  return (
    <div className="st-choix-poly" ref={racine}>
      <button type="button" className="btn-ghost" title={traduire("Choisir un PDF")} onClick={() => setOuvert((o) => !o)}>
        {courant?.title ?? traduire("Choisir un PDF…")}
      </button>
      {ouvert && (
        <div
          className="st-poly-panneau"
          role="dialog"
          aria-label={traduire("Choisir un PDF")}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown" || e.key === "ArrowUp") {
              e.preventDefault();
              setActif((i) => borner(i + (e.key === "ArrowDown" ? 1 : -1), 0, Math.max(0, plat.length - 1)));
            } else if (e.key === "Enter" && plat[actif]) {
              e.preventDefault();
              prendre(plat[actif]);
            } else if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              marquerTraitee(e.nativeEvent);
              setOuvert(false);
            }
          }}
        >
          <input
            autoFocus
            type="search"
            value={requete}
            placeholder={traduire("Rechercher un poly, une matière…")}
            aria-label={traduire("Rechercher un poly, une matière…")}
            onChange={(e) => setRequete(e.target.value)}
          />
          <div className="st-poly-liste">
            {tous.length === 0 ? (
              <p className="muted">{traduire("Aucun PDF importé pour l'instant.")}</p>
            ) : plat.length === 0 ? (
              <p className="muted">{traduire("Aucun document ne correspond.")}</p>
            ) : (
              filtrees.map((s) => (
                <div key={s.titre}>
                  <div className="mvi-groupe">{s.titre}</div>
                  {s.docs.map((d) => {
                    const i = k++;
                    return (
                      <button
                        key={d.id}
                        type="button"
                        className={`st-poly-entree${i === actif ? " on" : ""}${courant?.id === d.id ? " courant" : ""}`}
                        aria-current={courant?.id === d.id ? "true" : undefined}
                        onMouseEnter={() => setActif(i)}
                        onClick={() => prendre(d)}
                      >
                        {d.title}
                      </button>
                    );
                  })}
                </div>
              ))
            )}
          </div>
        </div>
      )}
    </div>
  );
}

export function Studio() {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const location = useLocation();
  const etat = (location.state ?? {}) as Etat;
  const retour = lireRetour(params.get("retour"));
  const idEdition = params.get("edit");
  const edition = Boolean(idEdition || etat.editNote);
  const coursActif = useModuleActif("cours");

  const { valeur: lus, relire: relireDecks } = requeteEnCache("decks", api.listDecks);
  const decks = useMemo(() => lus?.decks ?? [], [lus]);
  const { valeur: tree } = requeteEnCache("tree", api.tree);
  const { valeur: docsLus } = requeteEnCache("studio-docs", () => api.listDocuments());
  const documents = useMemo(() => docsLus?.documents ?? [], [docsLus]);
  const { valeur: noteLue } = requeteEnCache(idEdition && !etat.editNote ? `note:${idEdition}` : null, () => api.getNote(idEdition!));
  const note = etat.editNote ?? noteLue?.note ?? null;

  const [type, setTypeBrut] = useState<TypeStudio>(() => lireTypeStudio());
  const [deck, setDeckBrut] = useState<string | null>(() => params.get("deck"));
  const dernierDeck = useRef(lireStockage(CLES_STUDIO.deck));
  const [split, setSplit] = useState(() => nombreStocke(lireStockage(CLES_STUDIO.split), SPLIT_MIN, SPLIT_MAX, SPLIT_DEFAUT));
  const [echange, setEchange] = useState(() => lireStockage(CLES_STUDIO.swap) === "1");
  const [zoomCartes, setZoomCartes] = useState(() => nombreStocke(lireStockage(CLES_STUDIO.zoomCartes), ZOOM_CARTES_MIN, ZOOM_CARTES_MAX, 1));
  const [zoomPoly, setZoomPoly] = useState(1);
  const [cible, setCible] = useState<"poly" | "cartes">("poly");
  const [annotationsVisibles, setAnnotationsVisibles] = useState(() => lireStockage(CLES_STUDIO.annotations) !== "0");
  const [doc, setDoc] = useState<DocumentStudio | null>(() => (etat.sourceDoc ? { ...etat.sourceDoc } : null));
  const [infos, setInfos] = useState<{ pages: number | null; annotations: number; image: boolean }>({ pages: null, annotations: 0, image: false });
  const [imageOcc, setImageOcc] = useState<ImageOcclusion | null>(null);
  const [vidage, setVidage] = useState(0);
  const [choixOuvert, setChoixOuvert] = useState(false);
  const [navigateur, setNavigateur] = useState(false);
  const [aide, setAide] = useState(false);
  const [raccourcis, setRaccourcis] = useState(false);
  const [nouveau, setNouveau] = useState<string | null>(null);
  const editeur = useRef<EditeurNoteHandle>(null);
  const zonePoly = useRef<HTMLDivElement>(null);
  const corps = useRef<HTMLDivElement>(null);
  const fichier = useRef<HTMLInputElement>(null);
  const premierType = useRef(true);

  const setDeck = (id: string | null) => {
    setDeckBrut(id);
    if (id) ecrireStockage(CLES_STUDIO.deck, id);
  };
  const setType = (t: TypeStudio) => {
    setTypeBrut(t);
    if (!edition) ecrireStockage(CLES_STUDIO.type, t);
  };

  // The document: the one handed over, else the one named by the address or the edited note.
  const idDoc = params.get("doc") ?? note?.sourceDocumentId ?? null;
  useEffect(() => {
    if (etat.sourceDoc || !idDoc || !docsLus) return;
    const d = documents.find((x) => x.id === idDoc);
    setDoc(d ? { id: d.id, kind: d.kind, title: d.title, chapterId: d.chapterId } : null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [idDoc, docsLus]);

  // A chosen deck that is gone is dropped; without a deck the chooser opens.
  useEffect(() => {
    if (!lus) return;
    if (deck && !decks.some((d) => d.id === deck)) setDeckBrut(null);
    else if (!edition && !deck) setChoixOuvert(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lus, deck]);

  useEffect(() => {
    if (premierType.current) {
      premierType.current = false;
      return;
    }
    if (type !== "image_occlusion") setTimeout(() => editeur.current?.focaliser(), 0);
  }, [type]);

  // The type shortcuts, from anywhere but the card browser.
  useEffect(() => {
    if (edition) return;
    const touche = (e: KeyboardEvent) => {
      if (navigateur) return;
      for (const t of TYPES) {
        if (matchesAction(e, t.action)) {
          e.preventDefault();
          setType(t.type);
          return;
        }
      }
    };
    window.addEventListener("keydown", touche);
    return () => window.removeEventListener("keydown", touche);
  });

  useEchap(() => setAide(false), aide);

  const creerDeck = async (nom: string) => {
    const chapitre = doc && !doc.fichier ? doc.chapterId : null;
    const d = await api.createDeck(nom, chapitre);
    await relireDecks();
    setDeck(d.id);
    setChoixOuvert(false);
    setNouveau(null);
  };

  const surCapture = useCallback(
    async (png: Blob) => {
      try {
        const img = await enregistrerImageUrl(png);
        if (type === "image_occlusion") {
          setImageOcc(img);
          setVidage((v) => v + 1);
        } else if (!edition) editeur.current?.insererImage(img.key, img.url);
      } catch (err) {
        window.alert(traduire("Échec de la capture : {erreur}", { erreur: messageOf(err) }));
      }
    },
    [type, edition],
  );

  const changerSplit = (v: number) => {
    setSplit(v);
    ecrireStockage(CLES_STUDIO.split, String(v));
  };
  const glisserSplit = (e: React.PointerEvent) => {
    e.preventDefault();
    const b = corps.current?.getBoundingClientRect();
    if (!b) return;
    document.body.classList.add("st-redimension");
    const bouge = (ev: PointerEvent) => changerSplit(borner((ev.clientX - b.left) / b.width, SPLIT_MIN, SPLIT_MAX));
    const fin = () => {
      document.body.classList.remove("st-redimension");
      window.removeEventListener("pointermove", bouge);
      window.removeEventListener("pointerup", fin);
    };
    window.addEventListener("pointermove", bouge);
    window.addEventListener("pointerup", fin);
  };
  const echanger = () => {
    const e = !echange;
    setEchange(e);
    ecrireStockage(CLES_STUDIO.swap, e ? "1" : "0");
    changerSplit(splitEchange(split));
  };

  const zoomer = (sens: 1 | -1 | 0) => {
    if (cible === "poly") setZoomPoly((z) => (sens === 0 ? 1 : zoomPas(z, sens, ZOOM_POLY_MIN, ZOOM_POLY_MAX)));
    else
      setZoomCartes((z) => {
        const v = sens === 0 ? 1 : zoomPas(z, sens, ZOOM_CARTES_MIN, ZOOM_CARTES_MAX);
        ecrireStockage(CLES_STUDIO.zoomCartes, String(v));
        return v;
      });
  };
  const zoomCible = cible === "poly" ? zoomPoly : zoomCartes;

  const choisirFichier = (f: File | undefined) => {
    if (!f) return;
    setDoc({ id: idDuFichier(f), kind: genreDuFichier(f), title: f.name, chapterId: null, fichier: f });
  };

  const deckCourant = decks.find((d) => d.id === deck) ?? null;
  const sourceId = doc && !doc.fichier ? doc.id : null;

  const panneauPoly = (
    <div className="st-panneau st-panneau-poly" onPointerDown={() => setCible("poly")}>
      <VisionneusePoly doc={doc} zoom={zoomPoly} annotationsVisibles={annotationsVisibles} zoneRef={zonePoly} surCapture={(b) => void surCapture(b)} surEtat={setInfos} />
    </div>
  );
  const panneauCartes = (
    <div
      className="st-panneau st-panneau-cartes"
      onPointerDown={() => setCible("cartes")}
      onKeyDown={() => setCible("cartes")}
      style={{ zoom: zoomCartes } as CSSProperties}
    >
      {edition ? (
        note && <ModifierNote note={note} onSaved={() => navigate(retour)} onCancel={() => navigate(retour)} />
      ) : type === "image_occlusion" ? (
        <EditeurOcclusion
          deckId={deck}
          image={imageOcc}
          onRemplacer={setImageOcc}
          onRetirer={() => setImageOcc(null)}
          onAdded={() => void relireDecks()}
          sourceDocumentId={sourceId}
          jetonVidage={vidage || undefined}
        />
      ) : (
        <EditeurNote ref={editeur} deckId={deck} type={type} sourceDocumentId={sourceId} onAdded={() => void relireDecks()} />
      )}
    </div>
  );
  const gauche = edition && !doc ? null : echange ? panneauCartes : panneauPoly;
  const droite = edition && !doc ? panneauCartes : echange ? panneauPoly : panneauCartes;

  return (
    <div className="st-page-atelier">
      <header className="st-tete">
        <Link className="backlink" to={retour} title={retour.startsWith("/library") ? traduire("Retour au cours") : traduire("Retour aux paquets")}>
          <ArrowLeft size={15} aria-hidden />
        </Link>
        <h1>{edition ? traduire("Modifier une carte") : traduire("Créer des cartes")}</h1>
        {!edition && (
          <>
            <label className="st-champ">
              <span>{traduire("Deck")}</span>
              <select value={deck ?? ""} onChange={(e) => setDeck(e.target.value || null)} aria-label={traduire("Deck")}>
                {!deck && <option value="">{traduire("— aucun deck —")}</option>}
                {decks.map((d) => (
                  <option key={d.id} value={d.id}>
                    {d.name}
                  </option>
                ))}
              </select>
            </label>
            {nouveau === null ? (
              <button type="button" className="icon-btn" title={traduire("Nouveau deck")} aria-label={traduire("Nouveau deck")} onClick={() => setNouveau("")}>
                <Plus size={14} aria-hidden />
              </button>
            ) : (
              <FormulaireNom
                className="st-nouveau"
                nom={nouveau}
                onNom={setNouveau}
                libelle={traduire("Nom du deck")}
                indication={traduire("Nom du deck")}
                onValider={() => {
                  if (nouveau.trim()) void creerDeck(nouveau.trim());
                }}
                onAnnuler={() => setNouveau(null)}
                valider={traduire("Créer")}
                validerDesactive={!nouveau.trim()}
                sansBoutonAnnuler
              />
            )}
            <button
              type="button"
              className="icon-btn"
              disabled={!deckCourant}
              title={deckCourant ? traduire("Voir et modifier les cartes de ce paquet") : traduire("Choisir un paquet d'abord")}
              aria-label={traduire("Voir et modifier les cartes de ce paquet")}
              onClick={() => setNavigateur(true)}
            >
              <Layers size={14} aria-hidden />
            </button>
            <span className="st-champ">
              <span>{traduire("Poly")}</span>
              {coursActif ? (
                <ChoixPoly documents={documents} tree={tree} courant={doc} choisir={setDoc} />
              ) : (
                <>
                  <button type="button" className="btn-ghost" onClick={() => fichier.current?.click()}>
                    {doc?.title ?? traduire("Ouvrir un fichier…")}
                  </button>
                  <input
                    ref={fichier}
                    type="file"
                    accept="application/pdf,.pdf,image/*"
                    hidden
                    onChange={(e) => {
                      choisirFichier(e.target.files?.[0]);
                      e.target.value = "";
                    }}
                  />
                </>
              )}
            </span>
            <button
              type="button"
              className="icon-btn"
              title={echange ? traduire("Remettre le poly à gauche") : traduire("Passer le poly à droite")}
              aria-label={echange ? traduire("Remettre le poly à gauche") : traduire("Passer le poly à droite")}
              onClick={echanger}
            >
              <ArrowLeftRight size={14} aria-hidden />
            </button>
            <button type="button" className="icon-btn" title={traduire("Quel type pour quoi ?")} aria-label={traduire("Quel type pour quoi ?")} onClick={() => setAide(true)}>
              <HelpCircle size={14} aria-hidden />
            </button>
            <button type="button" className="icon-btn" title={traduire("Raccourcis clavier")} aria-label={traduire("Raccourcis clavier")} onClick={() => setRaccourcis(true)}>
              <Keyboard size={14} aria-hidden />
            </button>
          </>
        )}
        <ThemeToggle />
      </header>

      <div className="st-rangee">
        {!edition && (
          <div className="st-types" role="group" aria-label={traduire("Type de carte")}>
            {TYPES.map((t) => {
              const touche = bindingsOf(t.action)[0];
              return (
                <button
                  key={t.type}
                  type="button"
                  className={type === t.type ? "st-type on" : "st-type"}
                  aria-pressed={type === t.type}
                  title={traduire(t.aide)}
                  style={{ "--c": CARD_TYPE_COLORS[t.type] } as CSSProperties}
                  onClick={() => setType(t.type)}
                >
                  {traduire(t.libelle)}
                  {touche && <span className="kbd">{bindingLabel(touche)}</span>}
                </button>
              );
            })}
          </div>
        )}
        <div className="st-outils-poly">
          {infos.pages !== null && infos.pages > 1 && !infos.image && <span className="small muted">{pluriel(infos.pages, "{n} page", "{n} pages")}</span>}
          {doc && !doc.fichier && infos.annotations > 0 && !infos.image && (
            <button
              type="button"
              className={annotationsVisibles ? "btn-inline on" : "btn-inline"}
              title={
                annotationsVisibles
                  ? traduire("Masquer les annotations du cours ({n})", { n: infos.annotations })
                  : traduire("Afficher les annotations du cours ({n})", { n: infos.annotations })
              }
              onClick={() => {
                const v = !annotationsVisibles;
                setAnnotationsVisibles(v);
                ecrireStockage(CLES_STUDIO.annotations, v ? "1" : "0");
              }}
            >
              {infos.annotations}
            </button>
          )}
          <div className="seg" role="group">
            <button type="button" className={cible === "poly" ? "on" : undefined} aria-pressed={cible === "poly"} title={traduire("Les boutons de zoom agissent sur le poly")} onClick={() => setCible("poly")}>
              {traduire("Poly")}
            </button>
            <button type="button" className={cible === "cartes" ? "on" : undefined} aria-pressed={cible === "cartes"} title={traduire("Les boutons de zoom agissent sur la rédaction des cartes")} onClick={() => setCible("cartes")}>
              {traduire("Cartes")}
            </button>
          </div>
          <button type="button" className="icon-btn" title={traduireEnContexte("zoom", "Réduire")} aria-label={traduireEnContexte("zoom", "Réduire")} onClick={() => zoomer(-1)}>
            <Minus size={13} aria-hidden />
          </button>
          <button type="button" className="btn-inline" title={traduire("Réinitialiser le zoom")} onClick={() => zoomer(0)}>
            {Math.round(zoomCible * 100)}%
          </button>
          <button type="button" className="icon-btn" title={traduire("Agrandir")} aria-label={traduire("Agrandir")} onClick={() => zoomer(1)}>
            <Plus size={13} aria-hidden />
          </button>
          <span className="small muted st-indice">{traduire("Doigt : naviguer · Pencil ou souris : tirer un rectangle pour capturer")}</span>
        </div>
      </div>

      {edition && !note ? (
        <p className="st-attente muted">{traduire("Chargement de la carte…")}</p>
      ) : (
        <div className="st-corps" ref={corps}>
          {gauche && (
            <>
              <div className="st-gauche" style={{ flexBasis: `${split * 100}%` }}>
                {gauche}
              </div>
              <div className="st-separateur" title={traduire("Glisser pour redimensionner")} onPointerDown={glisserSplit} />
            </>
          )}
          <div className="st-droite">{droite}</div>
        </div>
      )}

      {choixOuvert && !edition && (
        <ChoixPaquet
          decks={decks}
          tree={tree}
          dernier={dernierDeck.current}
          choisir={(id) => {
            setDeck(id);
            setChoixOuvert(false);
          }}
          quitter={() => navigate(retour)}
          creer={creerDeck}
        />
      )}
      {aide && (
        <div className="modal-back" onClick={() => setAide(false)}>
          <div className="modal st-aide" role="dialog" aria-label={traduire("Quel type pour quoi ?")}>
            <h2>{traduire("Quel type pour quoi ?")}</h2>
            {TYPES.map((t) => (
              <p key={t.type}>
                <b>{CARD_TYPE_LABELS[t.type] ?? traduire(t.libelle)}</b> — {traduire(t.aide)}
              </p>
            ))}
            <p className="small">{traduire("Occlusion « tout caché » = apprentissage exhaustif ; « un seul caché » = rapports spatiaux.")}</p>
          </div>
        </div>
      )}
      <Suspense fallback={null}>
        {navigateur && deckCourant && (
          <NavigateurCartes
            deckId={deckCourant.id}
            deckNom={deckCourant.name || traduire("Paquet")}
            totalCartes={deckCourant.total}
            onClose={() => setNavigateur(false)}
            onChange={() => void relireDecks()}
          />
        )}
        {raccourcis && <ShortcutSheet onClose={() => setRaccourcis(false)} />}
      </Suspense>
    </div>
  );
}
