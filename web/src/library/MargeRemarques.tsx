// The margin beside a page: one card per remark, in front of its passage,
// pushed down so that no two overlap. In narrow windows the column stands
// under its page instead, at the page's width: the page box keeps its own
// size (every layer over it is laid out in percent of it), and the room the
// column takes is kept as the page's bottom margin.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { GripVertical, Trash2, Undo2 } from "lucide-react";
import { traduire } from "../lib/i18n";
import { decalageChange, decalageGlisse, MARGE, placerCartes } from "../lib/library/atelier";
import type { AnnotationVue, GeometrieRemarque } from "../lib/library/carnet";
import type { ChangementAnnotation } from "./annotationsDuDocument";
import { MenuType, useEcriture } from "./CouchesAnnotations";

const geo = (a: AnnotationVue) => a.geometrie as GeometrieRemarque;
const hautDuPassage = (g: GeometrieRemarque) => (g.rects.length ? Math.min(...g.rects.map((r) => r.y)) : 0);

export interface ProprietesMarge {
  remarques: readonly AnnotationVue[];
  nouvelle: string | null;
  reancree: string | null;
  onModifier: (id: string, c: ChangementAnnotation) => void;
  onEffacer: (id: string) => void;
  onActive: (id: string | null) => void;
  onReancrer: (id: string | null) => void;
  largeur: number;
  ecart: number;
  /** The column stands under its page, at its width, the cards one under the other. */
  dessous?: boolean;
}

export function MargeRemarques({ remarques, nouvelle, reancree, onModifier, onEffacer, onActive, onReancrer, largeur, ecart, dessous = false }: ProprietesMarge) {
  const colonne = useRef<HTMLDivElement>(null);
  const hauteurs = useRef(new Map<string, number>());
  const [hauteurPage, setHauteurPage] = useState(0);
  const [glisses, setGlisses] = useState<{ id: string; decalage: number } | null>(null);
  const [places, setPlaces] = useState<{ tops: Map<string, number>; hauteur: number }>({ tops: new Map(), hauteur: 0 });
  const [mesure, setMesure] = useState(0);

  useLayoutEffect(() => {
    const page = colonne.current?.closest(".at-page");
    if (!page) return;
    const ro = new ResizeObserver(() => {
      setHauteurPage(page.getBoundingClientRect().height);
      setMesure((m) => m + 1);
    });
    ro.observe(page);
    if (colonne.current) ro.observe(colonne.current);
    return () => ro.disconnect();
  }, []);

  useLayoutEffect(() => {
    const cartes = remarques.map((a) => {
      const g = geo(a);
      const decalage = glisses?.id === a.id ? glisses.decalage : (g.decalage ?? 0);
      return { id: a.id, haut: ((hautDuPassage(g) + decalage) / 100) * hauteurPage, hauteur: hauteurs.current.get(a.id) };
    });
    const n = placerCartes(cartes, dessous);
    setPlaces((p) => {
      const bouge = [...n.tops].some(([id, t]) => Math.abs((p.tops.get(id) ?? -1e9) - t) >= 0.5) || n.tops.size !== p.tops.size;
      return bouge || Math.abs(p.hauteur - n.hauteur) >= 0.5 ? n : p;
    });
  }, [remarques, hauteurPage, glisses, mesure, dessous]);

  useLayoutEffect(() => {
    const page = colonne.current?.closest<HTMLElement>(".at-page");
    if (!page || !dessous) return;
    page.style.marginBottom = `${places.hauteur + MARGE.ecart}px`;
    return () => {
      page.style.marginBottom = "";
    };
  }, [dessous, places.hauteur]);

  // Every change of a card's height, however late (fonts, wrapping, an edit), moves the ones after it and the room kept.
  const mesurer = useCallback((id: string, h: number) => {
    if (Math.abs((hauteurs.current.get(id) ?? -1) - h) < 0.1) return;
    hauteurs.current.set(id, h);
    setMesure((m) => m + 1);
  }, []);

  return (
    <div
      ref={colonne}
      className={dessous ? "at-marge dessous" : "at-marge"}
      style={dessous ? { top: `calc(100% + ${MARGE.ecart}px)`, left: 0, right: 0, height: places.hauteur } : { left: `calc(100% + ${ecart}px)`, width: largeur, minHeight: places.hauteur }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      {remarques.map((a) => (
        <CarteRemarque
          key={a.id}
          a={a}
          top={places.tops.get(a.id) ?? 0}
          nouvelle={a.id === nouvelle}
          reancree={a.id === reancree}
          hauteurPage={hauteurPage}
          glissable={!dessous}
          mesurer={mesurer}
          onGlisse={(d) => setGlisses(d === null ? null : { id: a.id, decalage: d })}
          onModifier={onModifier}
          onEffacer={onEffacer}
          onActive={onActive}
          onReancrer={onReancrer}
        />
      ))}
    </div>
  );
}

function CarteRemarque({
  a,
  top,
  nouvelle,
  reancree,
  hauteurPage,
  glissable,
  mesurer,
  onGlisse,
  onModifier,
  onEffacer,
  onActive,
  onReancrer,
}: {
  a: AnnotationVue;
  top: number;
  nouvelle: boolean;
  reancree: boolean;
  hauteurPage: number;
  glissable: boolean;
  mesurer: (id: string, h: number) => void;
  onGlisse: (d: number | null) => void;
  onModifier: (id: string, c: ChangementAnnotation) => void;
  onEffacer: (id: string) => void;
  onActive: (id: string | null) => void;
  onReancrer: (id: string | null) => void;
}) {
  const el = useRef<HTMLElement>(null);
  const g = geo(a);
  const decalage = g.decalage ?? 0;
  const ecriture = useEcriture(a, onModifier, onEffacer, nouvelle || !(a.texte ?? "").trim());
  const glisse = useRef<{ y: number; id: number } | null>(null);

  useLayoutEffect(() => {
    const c = el.current;
    if (!c) return;
    // The border box in layout pixels, unrounded: a rounded height left the next page overlapping by a fraction.
    const ro = new ResizeObserver(([e]) => mesurer(a.id, e?.borderBoxSize?.[0]?.blockSize ?? c.getBoundingClientRect().height));
    ro.observe(c, { box: "border-box" });
    return () => ro.disconnect();
  }, [a.id, mesurer]);

  useEffect(() => {
    if (nouvelle) el.current?.scrollIntoView({ block: "nearest", behavior: "smooth" });
  }, [nouvelle]);

  // Released or cancelled, the card keeps where it was dragged to.
  const finGlisse = (e: React.PointerEvent) => {
    const s = glisse.current;
    if (!s || s.id !== e.pointerId) return;
    glisse.current = null;
    const d = decalageGlisse(decalage, e.clientY - s.y, hauteurPage);
    onGlisse(null);
    if (decalageChange(decalage, d)) onModifier(a.id, { remarque: { decalage: d } });
  };

  return (
    <article
      ref={el}
      className={`at-carte-remarque${reancree ? " reancree" : ""}`}
      data-annotation={a.id}
      style={{ top, borderLeftColor: a.couleur }}
      onPointerEnter={() => onActive(a.id)}
      onPointerLeave={() => onActive(null)}
      onClick={() => onActive(a.id)}
    >
      <header
        className="at-carte-tete"
        onPointerDown={(e) => {
          // Under the page a card's place is its rank, not its height: nothing to drag.
          if (!glissable) return;
          if (e.pointerType === "mouse" && e.button !== 0) return;
          if ((e.target as Element).closest("button")) return;
          e.preventDefault();
          e.currentTarget.setPointerCapture?.(e.pointerId);
          glisse.current = { y: e.clientY, id: e.pointerId };
          onGlisse(decalage);
        }}
        onPointerMove={(e) => {
          const s = glisse.current;
          if (s && s.id === e.pointerId) onGlisse(decalageGlisse(decalage, e.clientY - s.y, hauteurPage));
        }}
        onPointerUp={finGlisse}
        onPointerCancel={finGlisse}
      >
        {glissable && <GripVertical size={12} aria-hidden className="at-carte-prise" />}
        <MenuType kind="remarque" annotation={a} onModifier={onModifier} />
        <span className="at-carte-actions">
          {ecriture.ecrit ? (
            <>
              <button type="button" className="at-mini" title={traduire("Renoncer (Échap)")} aria-label={traduire("Renoncer à cette remarque")} onMouseDown={(e) => e.preventDefault()} onClick={ecriture.renoncer}>
                ✕
              </button>
              <button type="button" className="at-mini" aria-label={traduire("Garder cette remarque")} onMouseDown={(e) => e.preventDefault()} onClick={ecriture.garder}>
                {traduire("Garder")}
              </button>
            </>
          ) : (
            <>
              {decalage !== 0 && (
                <button
                  type="button"
                  className="at-mini"
                  title={traduire("Remettre en face du passage")}
                  aria-label={traduire("Remettre la carte en face du passage")}
                  onClick={() => onModifier(a.id, { remarque: { decalage: 0 } })}
                >
                  <Undo2 size={12} aria-hidden />
                </button>
              )}
              <button type="button" className="at-mini" title={traduire("Supprimer cette remarque")} aria-label={traduire("Supprimer cette remarque")} onClick={() => onEffacer(a.id)}>
                <Trash2 size={12} aria-hidden />
              </button>
            </>
          )}
        </span>
      </header>
      {reancree ? (
        <p className="at-carte-reancrage small">
          {traduire("Sélectionne le nouveau passage sur la page.")}
          <button type="button" className="btn" onClick={() => onReancrer(null)}>
            {traduire("Annuler")}
          </button>
        </p>
      ) : (
        <button type="button" className="at-carte-extrait" title={traduire("Choisir un autre passage pour cette remarque")} onClick={() => onReancrer(a.id)}>
          {g.extrait ? `« ${g.extrait} »` : traduire("Choisir le passage…")}
        </button>
      )}
      {ecriture.ecrit ? (
        <textarea className="at-carte-champ" rows={3} placeholder={traduire("Ta remarque…")} {...ecriture.proprietes} />
      ) : (
        <p className={`at-carte-texte${a.texte ? "" : " vide"}`} onClick={ecriture.commencer}>
          {a.texte || traduire("Ta remarque…")}
        </p>
      )}
    </article>
  );
}
