// One course document at work: its header (passes, search, page, zoom,
// margin, export, close), the bar of the chapter's documents, the pages with
// their annotation layers, the notebook panel, the chronometer and the tool
// island; and the keys of the active pane.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Download, MessageSquareText, Minus, Plus, Search, X } from "lucide-react";
import { ChronoAffichage, useChrono } from "../components/Chrono";
import { PassesWidget } from "../components/PassesWidget";
import { usePassages } from "../components/usePassages";
import { marquerTraitee } from "../shell/echap";
import { pluriel, traduire } from "../lib/i18n";
import {
  actionEchap,
  chiffresSeuls,
  CLE_MARGE,
  COULEUR_CRAYON_DEPART,
  disposeMarge,
  EPAISSEUR_CRAYON,
  lireMarge,
  messageExport,
  OUTILS_AU_TOUCHER,
  OUTILS_DE_SELECTION,
  pageSaisie,
  TYPES_ARMES_DEPART,
  type OutilAtelier,
  type TypesArmes,
} from "../lib/library/atelier";
import { exporterPdfAnnote } from "../lib/library/annote";
import { COULEURS_PAR_DEFAUT, estNote, type FamilleType, type GeometrieRemarque, type Rect } from "../lib/library/carnet";
import { openDocument } from "../lib/library/fichiers";
import { pourcentageZoom, zoomInitial, zoomMoins, zoomPlus, ZOOM_DE_DEPART, type DocumentAtelier } from "../lib/library/visionneuse";
import { dureeLisible, libellePassages } from "../lib/study";
import { matchesAction, enterLabel } from "../settings/raccourcis";
import { champEditable, ouvrirClavier } from "../input/clavier";
import { useSelectionAuDoigt, useToucherPage } from "../input/page";
import { ecrireStockage, lireStockage } from "../lib/stockage";
import { annotationsDuDocument } from "./annotationsDuDocument";
import { carnetDuDocument, piecesDuDocument } from "./controleursCarnet";
import { rectsDeSelection, texteSelectionne } from "./coucheTexte";
import { BandeSurligneur, CadreCapture, CouchePostits, CouchesAnnotations, Crayon } from "./CouchesAnnotations";
import { allerALaPage, useGestesVisionneuse } from "./gestes";
import { IleOutils } from "./IleOutils";
import { MargeRemarques } from "./MargeRemarques";
import { PagesDocument } from "./PagesDocument";
import { PanneauCarnet } from "./PanneauCarnet";
import { rechercheDocument } from "./rechercheDocument";
import { reconnaissanceDuDocument } from "./reconnaissanceDuDocument";
import { sourceDocument } from "./sourceDocument";
import "./atelier.css";
import { carnet, viderPaquetsEnAttente } from "../lib/library/carnetDeLaFenetre";

export const DUREE_MESSAGE_EXPORT_MS = 8000;
export const DUREE_MESSAGE_PASSAGE_MS = 4000;
const DUREE_NOUVELLE_REMARQUE_MS = 1500;
/** How long a double click's release waits for a third press. */
const ATTENTE_TRIPLE_CLIC_MS = 500;

export interface ProprietesVolet {
  doc: DocumentAtelier;
  sousTitre?: string;
  pageInitiale?: number;
  fermer: () => void;
  libelleFermer?: string;
  /** The document bar over the pages, built by the screen. */
  barre?: ReactNode;
  disposition: "seul" | "duo";
  actif: boolean;
}

/** Escape belongs to these while they are open. */
const QUI_GARDENT_ECHAP = ".prompt-overlay, .at-choix-fond, .at-menu-type";

function seMesureTemporaire<T>(duree: number): [T | null, (v: T | null) => void] {
  const [v, setV] = useState<T | null>(null);
  useEffect(() => {
    if (v === null) return;
    const t = setTimeout(() => setV(null), duree);
    return () => clearTimeout(t);
  }, [v, duree]);
  return [v, setV];
}

export function VoletAtelier({ doc, sousTitre, pageInitiale, fermer, libelleFermer, barre, disposition, actif }: ProprietesVolet) {
  const zone = useRef<HTMLDivElement | null>(null);
  const [racine, setRacine] = useState<HTMLDivElement | null>(null);
  // One callback for the pane's life: a new one on each render would hand every
  // listener of the scroll area a null area and back, every second the timer ticks.
  const poserZone = useCallback((el: HTMLDivElement | null) => {
    zone.current = el;
    setRacine(el);
  }, []);
  const { source, erreur } = sourceDocument(doc);
  const { zoom, setZoom } = useGestesVisionneuse(zone, ZOOM_DE_DEPART);
  const [page, setPage] = useState(1);
  const [outil, setOutilEtat] = useState<OutilAtelier>("lecture");
  const [chercher, setChercher] = useState(false);
  const [saisiePage, setSaisiePage] = useState<string | null>(null);
  const [panneau, setPanneau] = useState<"notes" | "carnet" | null>(null);
  // Pages whose text layer came out empty: only a change of that redraws the pane.
  const [sansTexteConnu, setSansTexteConnu] = useState<ReadonlySet<number>>(new Set());
  const [nouvelle, setNouvelle] = seMesureTemporaire<string>(DUREE_NOUVELLE_REMARQUE_MS);
  const [reancree, setReancree] = useState<string | null>(null);
  const [active, setActive] = useState<string | null>(null);
  const [couleurCrayon, setCouleurCrayon] = useState(COULEUR_CRAYON_DEPART);
  const [armes, setArmes] = useState<TypesArmes>(TYPES_ARMES_DEPART);
  const [marge, setMargeEtat] = useState(() => lireMarge(lireStockage(CLE_MARGE)));
  const [export_, setExport] = useState(false);
  const [message, setMessage] = seMesureTemporaire<{ texte: string; echec: boolean }>(DUREE_MESSAGE_EXPORT_MS);
  const [messagePassage, setMessagePassage] = seMesureTemporaire<string>(DUREE_MESSAGE_PASSAGE_MS);
  const [largeurFenetre, setLargeurFenetre] = useState(() => window.innerWidth);
  const saisieRecherche = useRef<HTMLInputElement>(null);
  const champPage = useRef<HTMLInputElement>(null);

  const pdf = source?.genre === "pdf" ? source.pdf : null;
  const nbPages = source?.genre === "pdf" ? source.pages : 1;
  const ocr = reconnaissanceDuDocument(pdf, pdf ? doc.id : null, page);
  const recherche = rechercheDocument(pdf, ocr.pages);
  const annotations = annotationsDuDocument(doc.id);
  const ancre = useMemo(() => ({ documentId: doc.id, subjectId: doc.subjectId ?? null, chapterId: doc.chapterId ?? null }), [doc.id, doc.subjectId, doc.chapterId]);
  const carnetC = carnetDuDocument(ancre);
  const piecesC = piecesDuDocument(ancre);
  const passages = usePassages(doc.id);
  const chrono = useChrono(doc.id);

  useToucherPage(racine, OUTILS_AU_TOUCHER.includes(outil));
  useSelectionAuDoigt(racine, OUTILS_DE_SELECTION.includes(outil));

  useEffect(() => {
    const r = () => setLargeurFenetre(window.innerWidth);
    window.addEventListener("resize", r);
    return () => window.removeEventListener("resize", r);
  }, []);

  const setMarge = (v: boolean) => {
    setMargeEtat(v);
    ecrireStockage(CLE_MARGE, v ? "1" : "0");
  };

  // A new document: what is known of its pages starts again.
  useEffect(() => {
    setSansTexteConnu(new Set());
    setReancree(null);
  }, [doc.id]);

  const notes = useMemo(() => annotations.liste.filter((a) => estNote(a.kind)), [annotations.liste]);
  const nbRemarques = notes.filter((a) => a.kind === "remarque").length;
  const margeVisible = marge && nbRemarques > 0;
  const place = disposeMarge(largeurFenetre, disposition === "duo");
  const gouttiere = margeVisible && !place.dessous ? place.largeur + place.ecart : 0;

  // The zoom is fitted once per document and again when the arrangement changes.
  const format = useRef<number | null | undefined>(undefined);
  const ajuste = useRef(false);
  const ajuster = useCallback(() => {
    const z = zone.current;
    if (!z || format.current === undefined) return;
    ajuste.current = true;
    setZoom(zoomInitial(format.current, z.clientWidth, z.clientHeight, gouttiere > 0, window.innerWidth));
  }, [setZoom, gouttiere]);
  useEffect(() => {
    ajuste.current = false;
    format.current = undefined;
  }, [doc.id]);
  useEffect(() => {
    if (ajuste.current) ajuster();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [disposition]);
  const [pageAOuvrir, setPageAOuvrir] = useState<number | null>(null);
  const premierePage = useRef(pageInitiale);
  premierePage.current = pageInitiale;
  const surFormat = useCallback(
    (f: number | null) => {
      if (ajuste.current) return;
      format.current = f;
      ajuster();
      const p = premierePage.current;
      if (p && p > 1) setPageAOuvrir(p);
    },
    [ajuster],
  );
  // The first page is scrolled to once the fitted zoom is laid out: scrolled
  // to before, it lands where that page stood at the starting zoom.
  useEffect(() => {
    if (pageAOuvrir === null) return;
    setPageAOuvrir(null);
    requestAnimationFrame(() => allerALaPage(zone.current, pageAOuvrir));
  }, [pageAOuvrir]);

  const surSpans = useCallback(
    (p: number, n: number) => {
      setSansTexteConnu((s) => {
        if (s.has(p) === (n === 0)) return s;
        const t = new Set(s);
        if (n === 0) t.add(p);
        else t.delete(p);
        return t;
      });
      if (n === 0) ocr.signalerPageVide(p);
    },
    [ocr],
  );
  const sansTexte = (p: number) => sansTexteConnu.has(p);

  const allerA = useCallback((n: number) => allerALaPage(zone.current, Math.min(Math.max(1, n), nbPages)), [nbPages]);

  // The active result's page comes into view when it is not drawn.
  const courant = recherche.courant;
  useEffect(() => {
    if (!courant || !zone.current) return;
    const boite = zone.current.querySelector<HTMLElement>(`[data-page="${courant.page}"]`);
    if (!boite?.querySelector(".textLayer span")) allerALaPage(zone.current, courant.page);
  }, [courant]);

  // ---- tools ----

  const typeArme = (f: FamilleType) => {
    const t = carnet.trouverType(f, armes[f]);
    return t ? { couleur: t.couleur, cle: t.cle } : { couleur: COULEURS_PAR_DEFAUT[f], cle: armes[f] };
  };

  const creerRemarque = useCallback(
    async (cle: string) => {
      const vue = zone.current;
      if (!vue) return;
      const parPage = rectsDeSelection(vue);
      const pages = [...parPage.keys()].sort((a, b) => a - b);
      if (pages.length === 0) return;
      const n = pages[0];
      const extrait = texteSelectionne(vue).slice(0, 300);
      const t = carnet.trouverType("remarque", cle);
      document.getSelection()?.removeAllRanges();
      ouvrirClavier();
      const geometrie: GeometrieRemarque = { rects: parPage.get(n)!, ...(extrait ? { extrait } : {}) };
      const id = await annotations.ajouter({
        page: n,
        kind: "remarque",
        geometrie,
        couleur: t?.couleur ?? COULEURS_PAR_DEFAUT.remarque,
        intention: t?.cle ?? cle,
      });
      if (id) {
        setMarge(true);
        setNouvelle(id);
        setOutilEtat("lecture");
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [annotations.ajouter],
  );

  // A pointer release ends a selection: it highlights, writes a remark, or re-anchors one.
  const etat = useRef({ outil, reancree, armes, pdf });
  etat.current = { outil, reancree, armes, pdf };
  // The release of a double click waits out the double-click time with its
  // word selected: a third press (a triple click) drops it and nothing is
  // added; any other press, or the end of the wait, hands it to the tool.
  const clics = useRef(0);
  const enAttente = useRef<{ minuterie: ReturnType<typeof setTimeout>; faire: () => void } | null>(null);
  const executerEnAttente = useCallback(() => {
    const a = enAttente.current;
    enAttente.current = null;
    if (!a) return;
    clearTimeout(a.minuterie);
    a.faire();
  }, []);
  useEffect(() => {
    const presse = (e: MouseEvent) => {
      clics.current = e.detail;
      const a = enAttente.current;
      if (!a) return;
      if (e.detail >= 3) {
        clearTimeout(a.minuterie);
        enAttente.current = null;
        document.getSelection()?.removeAllRanges();
      } else executerEnAttente();
    };
    window.addEventListener("mousedown", presse, true);
    return () => {
      window.removeEventListener("mousedown", presse, true);
      executerEnAttente();
    };
  }, [executerEnAttente]);
  useEffect(() => {
    const agir = () => {
      const vue = zone.current;
      const { outil: o, armes: a } = etat.current;
      if (!vue) return;
      if (o === "surligneur") {
        const parPage = rectsDeSelection(vue);
        const pages = [...parPage.keys()].sort((x, y) => x - y);
        if (pages.length === 0) return;
        const t = carnet.trouverType("surlignage", a.surlignage);
        const texte = texteSelectionne(vue).replace(/\s+/g, " ").trim().slice(0, 300);
        pages.forEach((n, i) => {
          void annotations.ajouter({
            page: n,
            kind: "surlignage",
            geometrie: { rects: parPage.get(n)! },
            couleur: t?.couleur ?? COULEURS_PAR_DEFAUT.surlignage,
            intention: t?.cle ?? a.surlignage,
            texte: i === 0 && texte ? texte : null,
          });
        });
        document.getSelection()?.removeAllRanges();
      } else if (o === "remarque") {
        void creerRemarque(a.remarque);
      }
    };
    const relache = (e: PointerEvent) => {
      const vue = zone.current;
      const { outil: o, reancree: r, pdf: p } = etat.current;
      if (!vue || !p) return;
      if ((e.target as Element | null)?.closest?.("[data-ile]")) return;
      if (r) {
        const parPage = rectsDeSelection(vue);
        const pages = [...parPage.keys()].sort((x, y) => x - y);
        if (pages.length === 0) return;
        const texte = texteSelectionne(vue).slice(0, 300);
        document.getSelection()?.removeAllRanges();
        setReancree(null);
        void annotations.modifier(r, { page: pages[0], remarque: { rects: parPage.get(pages[0])!, extrait: texte, decalage: 0 } });
        return;
      }
      if (o !== "surligneur" && o !== "remarque") return;
      executerEnAttente();
      if (e.pointerType === "mouse" && clics.current === 2) {
        enAttente.current = { minuterie: setTimeout(executerEnAttente, ATTENTE_TRIPLE_CLIC_MS), faire: agir };
        return;
      }
      agir();
    };
    window.addEventListener("pointerup", relache);
    return () => window.removeEventListener("pointerup", relache);
  }, [annotations, creerRemarque, executerEnAttente]);

  const boutonErreur = () => {
    if (outil === "erreur") {
      setOutilEtat("lecture");
      return;
    }
    const vue = zone.current;
    const texte = vue ? texteSelectionne(vue).trim() : "";
    if (texte) {
      carnetC.majBrouillon({ extrait: texte, ...(carnetC.brouillon.page === null ? { page } : {}) });
      document.getSelection()?.removeAllRanges();
      setPanneau("carnet");
      return;
    }
    setOutilEtat("erreur");
  };

  const choisirOutil = (o: OutilAtelier) => {
    if (o === "erreur") boutonErreur();
    else setOutilEtat(o);
  };

  const armer = (f: FamilleType, cle: string) => {
    setArmes((a) => ({ ...a, [f]: cle }));
    if (f === "remarque" && outil === "remarque") void creerRemarque(cle);
  };

  const surCapture = (png: Blob, n: number) => {
    carnetC.joindreCapture(png, n);
    setPanneau("carnet");
    setOutilEtat("lecture");
  };

  // ---- closing, export ----

  const fermerVolet = useCallback(() => {
    void viderPaquetsEnAttente(doc.id).catch(() => undefined);
    fermer();
  }, [doc.id, fermer]);

  const exporter = async () => {
    if (export_ || doc.kind !== "pdf") return;
    setMessage(null);
    setExport(true);
    try {
      const r = await exporterPdfAnnote({ id: doc.id, kind: doc.kind, title: doc.title });
      setMessage({ texte: messageExport(r.nom, r.annotations, r.erreurs), echec: false });
    } catch (e) {
      const raison = e instanceof Error && e.message ? e.message : traduire("erreur inconnue");
      setMessage({ texte: traduire("Export impossible : {raison}", { raison }), echec: true });
    } finally {
      setExport(false);
    }
  };

  // ---- keys, for the active pane only ----

  const cles = useRef({ outil, chercher, panneau, reancree, annotations, fermerVolet });
  cles.current = { outil, chercher, panneau, reancree, annotations, fermerVolet };
  useEffect(() => {
    if (!actif) return;
    const touche = (e: KeyboardEvent) => {
      const c = cles.current;
      const focus = document.activeElement;
      if (e.key === "Escape") {
        if (focus instanceof HTMLTextAreaElement) return;
        if (document.querySelector(QUI_GARDENT_ECHAP)) return;
        if (focus === champPage.current) return;
        e.preventDefault();
        e.stopImmediatePropagation();
        marquerTraitee(e);
        if (c.reancree) {
          setReancree(null);
          return;
        }
        switch (actionEchap({ outil: c.outil, recherche: c.chercher, panneau: c.panneau !== null })) {
          case "lecture":
            setOutilEtat("lecture");
            break;
          case "recherche":
            setChercher(false);
            recherche.effacer();
            break;
          case "panneau":
            setPanneau(null);
            break;
          case "fermer":
            c.fermerVolet();
        }
        return;
      }
      const mod = e.ctrlKey || e.metaKey;
      if (mod && e.key.toLowerCase() === "f") {
        e.preventDefault();
        e.stopImmediatePropagation();
        setChercher(true);
        requestAnimationFrame(() => saisieRecherche.current?.focus());
        return;
      }
      if (champEditable(e.target) || champEditable(focus)) return;
      if (matchesAction(e, "redo")) {
        e.preventDefault();
        e.stopImmediatePropagation();
        void c.annotations.refaire();
      } else if (matchesAction(e, "undo")) {
        e.preventDefault();
        e.stopImmediatePropagation();
        void c.annotations.annuler();
      } else if (mod && (e.key === "+" || e.key === "=")) {
        e.preventDefault();
        setZoom(zoomPlus);
      } else if (mod && e.key === "-") {
        e.preventDefault();
        setZoom(zoomMoins);
      }
    };
    window.addEventListener("keydown", touche, true);
    return () => window.removeEventListener("keydown", touche, true);
    // recherche.effacer is stable in effect: it clears the pattern
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [actif, setZoom]);

  const quitterChampPage = () => {
    if (saisiePage !== null) {
      const p = pageSaisie(saisiePage, nbPages);
      if (p !== null) allerA(p);
    }
    setSaisiePage(null);
  };

  // ---- what lies over each page ----

  const calques = (n: number) => {
    const surPage = annotations.parPage.get(n) ?? [];
    let outilCalque: ReactNode = null;
    if (outil === "erreur") outilCalque = <CadreCapture onCapture={(png) => surCapture(png, n)} />;
    else if (pdf && outil === "crayon")
      outilCalque = (
        <Crayon
          couleur={couleurCrayon}
          onTrait={(t) => void annotations.ajouter({ page: n, kind: "trace", geometrie: { traits: [t], epaisseur: EPAISSEUR_CRAYON }, couleur: couleurCrayon })}
        />
      );
    else if (pdf && outil === "postit") {
      const t = typeArme("postit");
      outilCalque = <CouchePostits onPoser={(boite: Rect) => void annotations.ajouter({ page: n, kind: "postit", geometrie: { boite }, couleur: t.couleur, intention: t.cle })} />;
    } else if (pdf && outil === "surligneur" && sansTexte(n)) {
      const t = typeArme("surlignage");
      outilCalque = (
        <BandeSurligneur
          couleur={t.couleur}
          onBande={(b) => void annotations.ajouter({ page: n, kind: "surlignage", geometrie: { rects: [b] }, couleur: t.couleur, intention: t.cle })}
        />
      );
    }
    const remarques = surPage.filter((a) => a.kind === "remarque");
    return (
      <>
        <CouchesAnnotations
          annotations={surPage}
          outil={pdf ? outil : "lecture"}
          onEffacer={(id) => void annotations.effacer(id)}
          onModifier={(id, c) => void annotations.modifier(id, c)}
          remarqueActive={active}
        />
        {outilCalque}
        {margeVisible && remarques.length > 0 && (
          <MargeRemarques
            remarques={remarques}
            nouvelle={nouvelle}
            reancree={reancree}
            onModifier={(id, c) => void annotations.modifier(id, c)}
            onEffacer={(id) => void annotations.effacer(id)}
            onActive={setActive}
            onReancrer={(id) => {
              setReancree(id);
              if (id) {
                setOutilEtat("lecture");
                setMarge(true);
              }
            }}
            largeur={place.dessous ? 0 : place.largeur}
            ecart={place.ecart}
            dessous={place.dessous}
          />
        )}
      </>
    );
  };

  // A far page's margin follows its remarks (undone, folded, their text
  // changed) so that the room it keeps under or beside it stays right.
  const cleCalques = (n: number) =>
    margeVisible
      ? `${place.dessous ? "d" : "c"}${(annotations.parPage.get(n) ?? [])
          .filter((a) => a.kind === "remarque")
          .map((a) => `|${a.id}:${a.texte ?? ""}`)
          .join("")}`
      : "";

  const texteVoulu = outil === "lecture" || outil === "surligneur" || outil === "remarque" || chercher || reancree !== null;
  const titreExport = doc.kind === "pdf" ? traduire("Écrire le PDF annoté maintenant, et le montrer dans son dossier") : traduire("L'export annoté ne vaut que pour un PDF");

  return (
    <div className={`at-volet${actif ? " actif" : ""}${outil === "gomme" ? " outil-gomme" : ""}`} data-outil={outil}>
      <header className="at-entete">
        <div className="at-titres">
          <h1 className="at-titre">{doc.title}</h1>
          {sousTitre && <span className="muted small">{sousTitre}</span>}
        </div>
        <div className="at-relu" title={libellePassages(passages.liste)}>
          <span className="muted small">{traduire("Relu")}</span>
          <PassesWidget
            documentId={doc.id}
            passages={passages.liste}
            taille="l"
            minutesMesurees={chrono.minutes}
            onChange={(c) => {
              passages.relire();
              if (c.declare) {
                setMessagePassage(c.minutes ? traduire("Passage enregistré · {duree}", { duree: dureeLisible(c.minutes) }) : traduire("Passage enregistré"));
                chrono.remettreAZero();
              }
            }}
          />
          {messagePassage && (
            <span className="at-message-passage" role="status">
              {messagePassage}
            </span>
          )}
        </div>
        {pdf &&
          (chercher ? (
            <div className="at-recherche" role="search">
              <input
                ref={saisieRecherche}
                type="search"
                className="input"
                value={recherche.motif}
                placeholder={traduire("Chercher dans le document…")}
                aria-label={traduire("Chercher dans le document…")}
                onChange={(e) => recherche.saisir(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key !== "Enter") return;
                  e.preventDefault();
                  if (e.shiftKey) recherche.precedent();
                  else recherche.suivant();
                }}
              />
              {recherche.indexation ? (
                <>
                  <span role="status">
                    {recherche.indexation.faites} / {recherche.indexation.total}
                  </span>
                  <button type="button" className="btn" onClick={recherche.arreter}>
                    {traduire("Arrêter")}
                  </button>
                </>
              ) : recherche.attendFeuVert ? (
                <>
                  <span>{pluriel(nbPages, "{n} page à parcourir", "{n} pages à parcourir", { n: nbPages })}</span>
                  <button type="button" className="btn" onClick={recherche.lancerIndexation}>
                    {traduire("Chercher")}
                  </button>
                </>
              ) : (
                <>
                  <span className="at-compte" role="status">
                    {recherche.rangAffiche} / {recherche.resultats.length}
                  </span>
                  <button type="button" className="btn" onClick={recherche.precedent}>
                    {traduire("Précédent ({touche})", { touche: enterLabel(true) })}
                  </button>
                  <button type="button" className="btn" onClick={recherche.suivant}>
                    {traduire("Suivant ({touche})", { touche: enterLabel() })}
                  </button>
                </>
              )}
              <button
                type="button"
                className="icon-btn"
                title={traduire("Fermer la recherche")}
                aria-label={traduire("Fermer la recherche")}
                onClick={() => {
                  setChercher(false);
                  recherche.effacer();
                }}
              >
                <X size={14} aria-hidden />
              </button>
            </div>
          ) : (
            <button
              type="button"
              className="btn"
              onClick={() => {
                setChercher(true);
                requestAnimationFrame(() => saisieRecherche.current?.focus());
              }}
            >
              <Search size={14} aria-hidden /> {traduire("Chercher")}
            </button>
          ))}
        {pdf && (
          <span className="at-champ-page">
            <input
              ref={champPage}
              className="input"
              inputMode="numeric"
              aria-label={traduire("Page")}
              value={saisiePage ?? String(page)}
              onFocus={(e) => e.currentTarget.select()}
              onChange={(e) => setSaisiePage(chiffresSeuls(e.target.value))}
              onBlur={quitterChampPage}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  e.currentTarget.blur();
                } else if (e.key === "Escape") {
                  e.preventDefault();
                  setSaisiePage(null);
                  requestAnimationFrame(() => champPage.current?.blur());
                }
              }}
            />
            <span className="muted">/ {nbPages}</span>
          </span>
        )}
        <div className="at-zoom" role="group" aria-label={traduire("Zoom")}>
          <button type="button" className="icon-btn" title={traduire("Réduire")} aria-label={traduire("Réduire")} onClick={() => setZoom(zoomMoins)}>
            <Minus size={14} aria-hidden />
          </button>
          <button type="button" className="btn at-pourcent" title={traduire("Taille normale")} onClick={() => setZoom(1)}>
            {pourcentageZoom(zoom)}%
          </button>
          <button type="button" className="icon-btn" title={traduire("Agrandir")} aria-label={traduire("Agrandir")} onClick={() => setZoom(zoomPlus)}>
            <Plus size={14} aria-hidden />
          </button>
        </div>
        {nbRemarques > 0 && (
          <button
            type="button"
            className="icon-btn"
            aria-pressed={marge}
            title={
              marge
                ? traduire("Replier la colonne des remarques")
                : pluriel(nbRemarques, "Montrer la remarque dans la marge", "Montrer les {n} remarques dans la marge", { n: nbRemarques })
            }
            onClick={() => setMarge(!marge)}
          >
            <MessageSquareText size={15} aria-hidden />
          </button>
        )}
        <button type="button" className="icon-btn at-export" title={titreExport} aria-label={titreExport} disabled={doc.kind !== "pdf" || export_} onClick={() => void exporter()}>
          {export_ ? <span className="at-roue" aria-hidden="true" /> : <Download size={15} aria-hidden />}
        </button>
        <button type="button" className="icon-btn" title={libelleFermer ?? traduire("Fermer (Échap)")} aria-label={libelleFermer ?? traduire("Fermer (Échap)")} onClick={fermerVolet}>
          <X size={16} aria-hidden />
        </button>
      </header>
      {message && (
        <p className={`at-message-export${message.echec ? " echec" : ""}`} role="status">
          {message.texte}
        </p>
      )}
      <div className="at-corps">
        <div className="at-colonne">
          {barre}
          <div
            className="at-defilement"
            ref={poserZone}
            tabIndex={0}
          >
            {erreur ? (
              <div className="at-echec" role="alert">
                <p>{traduire("Ce document ne s'affiche pas dans l'atelier.")}</p>
                <p className="muted small">{erreur}</p>
                <button type="button" className="btn" onClick={() => void openDocument({ id: doc.id }).catch(() => undefined)}>
                  {traduire("Ouvrir hors de l'app")}
                </button>
              </div>
            ) : (
              <PagesDocument
                source={source}
                racine={racine}
                zoom={zoom}
                texte={texteVoulu}
                motif={chercher ? recherche.motif : ""}
                actif={recherche.courant}
                ocr={ocr.pages}
                surSpans={surSpans}
                surFormat={surFormat}
                surPageCourante={setPage}
                calques={calques}
                cleCalques={cleCalques}
                gouttiere={gouttiere}
              />
            )}
          </div>
        </div>
        {panneau && (
          <PanneauCarnet
            onglet={panneau}
            choisirOnglet={setPanneau}
            fermer={() => setPanneau(null)}
            notes={notes}
            allerA={allerA}
            carnet={carnetC}
            pieces={piecesC}
            armerCapture={boutonErreur}
            captureArmee={outil === "erreur"}
          />
        )}
      </div>
      {!erreur && (
        <footer className="at-pied">
          <ChronoAffichage chrono={chrono} />
          <IleOutils
            outil={outil}
            choisirOutil={choisirOutil}
            couleurCrayon={couleurCrayon}
            choisirCouleur={setCouleurCrayon}
            armes={armes}
            armer={armer}
            annuler={() => void annotations.annuler()}
            peutAnnuler={annotations.peutAnnuler}
            refaire={() => void annotations.refaire()}
            peutRefaire={annotations.peutRefaire}
            panneau={panneau}
            basculerPanneau={(t) => setPanneau((p) => (p === t ? null : t))}
            nbNotes={notes.length + piecesC.pieces.length}
            nbOuvertes={carnetC.nbOuvertes}
            pageSansTexte={pdf !== null && sansTexte(page)}
            ocr={pdf ? ocr : null}
            page={page}
          />
        </footer>
      )}
    </div>
  );
}

