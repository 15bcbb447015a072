// A document on its own in a workshop window: the pages with their zoom, the
// search box and the recognition of scanned pages. The workshop pane, with
// its tools and notebook panel, builds on the same pieces.
import { useCallback, useEffect, useRef, useState } from "react";
import { traduire } from "../lib/i18n";
import { localDB } from "../lib/localdb";
import {
  estGenreAtelier,
  pourcentageZoom,
  zoomInitial,
  zoomMoins,
  zoomPlus,
  ZOOM_DE_DEPART,
  type DocumentAtelier,
} from "../lib/library/visionneuse";
import { allerALaPage, useGestesVisionneuse } from "./gestes";
import { PagesDocument } from "./PagesDocument";
import { rechercheDocument } from "./rechercheDocument";
import { reconnaissanceDuDocument } from "./reconnaissanceDuDocument";
import { sourceDocument } from "./sourceDocument";

/** The workshop copy of a document row, or null when it is missing or of another kind. */
export function documentAtelier(id: string): DocumentAtelier | null {
  const r = localDB.getSync("documents", id);
  if (!r || (r.deleted_at !== null && r.deleted_at !== undefined) || !estGenreAtelier(r.kind)) return null;
  return {
    id,
    kind: r.kind,
    title: typeof r.title === "string" ? r.title : "",
    subjectId: (r.subject_id as string | null) ?? null,
    chapterId: (r.chapter_id as string | null) ?? null,
  };
}

export function Visionneuse({ doc, pageInitiale }: { doc: DocumentAtelier; pageInitiale?: number }) {
  const zone = useRef<HTMLDivElement | null>(null);
  const [racine, setRacine] = useState<HTMLDivElement | null>(null);
  const { source, erreur } = sourceDocument(doc);
  const { zoom, setZoom } = useGestesVisionneuse(zone, ZOOM_DE_DEPART);
  const [page, setPage] = useState(1);
  const [chercher, setChercher] = useState(false);
  const pdf = source?.genre === "pdf" ? source.pdf : null;
  const ocr = reconnaissanceDuDocument(pdf, pdf ? doc.id : null, page);
  const recherche = rechercheDocument(pdf, ocr.pages);
  const ajuste = useRef(false);
  const saisie = useRef<HTMLInputElement>(null);

  useEffect(() => {
    ajuste.current = false;
  }, [doc.id]);

  const surFormat = useCallback(
    (format: number | null) => {
      const z = zone.current;
      if (ajuste.current || !z) return;
      ajuste.current = true;
      setZoom(zoomInitial({ format, largeur: z.clientWidth, hauteur: z.clientHeight, gouttiere: false, largeurFenetre: window.innerWidth }));
      if (pageInitiale && pageInitiale > 1) requestAnimationFrame(() => allerALaPage(zone.current, pageInitiale));
    },
    [setZoom, pageInitiale],
  );

  const surSpans = useCallback(
    (p: number, n: number) => {
      if (n === 0) ocr.signalerPageVide(p);
    },
    [ocr],
  );

  // The active result's page comes into view when it is not drawn.
  const courant = recherche.courant;
  useEffect(() => {
    if (!courant || !zone.current) return;
    const boite = zone.current.querySelector<HTMLElement>(`[data-page="${courant.page}"]`);
    if (!boite?.querySelector(".textLayer span")) allerALaPage(zone.current, courant.page);
  }, [courant]);

  const clavier = (e: React.KeyboardEvent) => {
    if (!(e.ctrlKey || e.metaKey)) return;
    if (e.key === "f") {
      e.preventDefault();
      setChercher(true);
      requestAnimationFrame(() => saisie.current?.focus());
    } else if (e.key === "+" || e.key === "=") {
      e.preventDefault();
      setZoom(zoomPlus);
    } else if (e.key === "-") {
      e.preventDefault();
      setZoom(zoomMoins);
    } else if (e.key === "0") {
      e.preventDefault();
      setZoom(1);
    }
  };

  const avance = ocr.avance;
  const nbPages = source?.genre === "pdf" ? source.pages : 1;

  return (
    <div className="at-visionneuse page" onKeyDown={clavier}>
      <header className="at-entete">
        <h1 className="at-titre">{doc.title}</h1>
        <span className="at-position" aria-live="polite">
          {traduire("p. {page} / {total}", { page, total: nbPages })}
        </span>
        <div className="at-zoom" role="group" aria-label={traduire("Zoom")}>
          <button type="button" className="btn" onClick={() => setZoom(zoomMoins)} aria-label={traduire("Zoom arrière")}>
            −
          </button>
          <span className="at-pourcent">{pourcentageZoom(zoom)} %</span>
          <button type="button" className="btn" onClick={() => setZoom(zoomPlus)} aria-label={traduire("Zoom avant")}>
            +
          </button>
          <button type="button" className="btn" onClick={() => setZoom(1)}>
            {traduire("Taille normale")}
          </button>
        </div>
        {pdf && (
          <button type="button" className="btn" onClick={() => setChercher((c) => !c)} aria-pressed={chercher}>
            {traduire("Chercher")}
          </button>
        )}
        {pdf && (
          <div className="at-ocr">
            {avance ? (
              <>
                <span className="at-ocr-etat" role="status">
                  {avance.reperage
                    ? traduire("Repérage des pages scannées… {faites} / {total}", { faites: avance.faites, total: avance.total })
                    : traduire("Reconnaissance du texte… {faites} / {total}", { faites: avance.faites, total: avance.total })}
                </span>
                <button type="button" className="btn" onClick={ocr.arreter}>
                  {traduire("Arrêter")}
                </button>
              </>
            ) : (
              <>
                <button type="button" className="btn" onClick={() => ocr.reconnaitreUne(page)} disabled={ocr.pages.has(page)}>
                  {traduire("Reconnaître cette page")}
                </button>
                <button type="button" className="btn" onClick={ocr.reconnaitreTout}>
                  {traduire("Reconnaître tout le document")}
                </button>
                {ocr.suspendu && <span className="at-ocr-etat">{traduire("Reconnaissance arrêtée")}</span>}
              </>
            )}
          </div>
        )}
      </header>
      {chercher && pdf && (
        <div className="at-recherche" role="search">
          <input
            ref={saisie}
            type="search"
            className="input"
            value={recherche.motif}
            placeholder={traduire("Chercher dans le document")}
            aria-label={traduire("Chercher dans le document")}
            onChange={(e) => recherche.saisir(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                if (e.shiftKey) recherche.precedent();
                else recherche.suivant();
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                recherche.effacer();
                setChercher(false);
              }
            }}
          />
          {recherche.attendFeuVert ? (
            <>
              <span>{traduire("{n} pages à parcourir", { n: nbPages })}</span>
              <button type="button" className="btn" onClick={recherche.lancerIndexation}>
                {traduire("Chercher")}
              </button>
            </>
          ) : recherche.indexation ? (
            <span role="status">
              {traduire("Lecture des pages… {faites} / {total}", { faites: recherche.indexation.faites, total: recherche.indexation.total })}
            </span>
          ) : (
            <span className="at-compte" role="status">
              {recherche.rangAffiche} / {recherche.resultats.length}
            </span>
          )}
          <button type="button" className="btn" onClick={recherche.precedent} aria-label={traduire("Résultat précédent")}>
            ↑
          </button>
          <button type="button" className="btn" onClick={recherche.suivant} aria-label={traduire("Résultat suivant")}>
            ↓
          </button>
        </div>
      )}
      <div
        className="at-defilement"
        ref={(el) => {
          zone.current = el;
          if (el !== racine) setRacine(el);
        }}
        tabIndex={0}
      >
        {erreur ? (
          <p className="at-erreur" role="alert">
            {erreur}
          </p>
        ) : (
          <PagesDocument
            source={source}
            racine={racine}
            zoom={zoom}
            texte
            motif={chercher ? recherche.motif : ""}
            actif={recherche.courant}
            ocr={ocr.pages}
            surSpans={surSpans}
            surFormat={surFormat}
            surPageCourante={setPage}
          />
        )}
      </div>
    </div>
  );
}

/** A workshop window's document: the viewer, or a message when it cannot be shown here. */
export function FenetreVisionneuse({ doc, page }: { doc: string; page?: number }) {
  const d = documentAtelier(doc);
  if (!d) {
    return (
      <div className="page at-visionneuse">
        <p className="at-erreur" role="alert">
          {traduire("Ce document ne s'ouvre pas dans l'atelier.")}
        </p>
      </div>
    );
  }
  return <Visionneuse doc={d} pageInitiale={page} />;
}
