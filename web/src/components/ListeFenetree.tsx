// A long list that draws only the items near the view: each item keeps its
// measured height (an estimate until it has been drawn once), the list keeps
// its full height, and the items are laid at their tops. Short lists are
// drawn whole, exactly as the same markup without the window.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { disposer, plageVisible } from "../lib/fenetre";

/** Pixels drawn above and below what is in view. */
const MARGE = 800;
/** The view is re-read when it has moved by this much. */
const PAS = 64;

/** The nearest ancestor that scrolls vertically, or null for the window. */
function defileurDe(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const o = getComputedStyle(p).overflowY;
    if (o === "auto" || o === "scroll" || o === "overlay") return p;
  }
  return null;
}

export interface ProprietesListeFenetree<T> {
  elements: readonly T[];
  cle: (e: T) => string;
  rendu: (e: T, index: number) => ReactNode;
  /** Height assumed for an item not yet drawn. */
  estimation: number;
  /** Room between two items (the list's own gap is not used once windowed). */
  ecart?: number;
  /** Up to this many items the list is drawn whole. */
  seuil?: number;
  balise?: "ul" | "ol" | "div";
  className?: string;
  classeElement?: string;
  role?: string;
  "aria-label"?: string;
}

export function ListeFenetree<T>({
  elements,
  cle,
  rendu,
  estimation,
  ecart = 0,
  seuil = 60,
  balise: Racine = "div",
  className,
  classeElement,
  ...aria
}: ProprietesListeFenetree<T>) {
  const Element = Racine === "div" ? "div" : "li";
  const fenetre = elements.length > seuil;
  const racine = useRef<HTMLElement | null>(null);
  const hauteurs = useRef(new Map<string, number>());
  const [mesures, setMesures] = useState(0);
  const [vue, setVue] = useState({ haut: 0, bas: 2 * MARGE });

  // Where the view stands over the list, in list coordinates.
  useLayoutEffect(() => {
    const el = racine.current;
    if (!fenetre || !el) return;
    const defileur = defileurDe(el);
    let image = 0;
    const lire = () => {
      image = 0;
      const r = el.getBoundingClientRect();
      const v = defileur ? defileur.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
      const haut = v.top - r.top;
      const bas = v.bottom - r.top;
      setVue((p) => (Math.abs(p.haut - haut) < PAS && Math.abs(p.bas - bas) < PAS ? p : { haut, bas }));
    };
    const plusTard = () => {
      if (image === 0) image = requestAnimationFrame(lire);
    };
    lire();
    const cible: HTMLElement | Window = defileur ?? window;
    cible.addEventListener("scroll", plusTard, { passive: true });
    window.addEventListener("resize", plusTard);
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(plusTard);
    if (defileur) ro?.observe(defileur);
    return () => {
      cible.removeEventListener("scroll", plusTard);
      window.removeEventListener("resize", plusTard);
      ro?.disconnect();
      if (image !== 0) cancelAnimationFrame(image);
    };
  }, [fenetre]);

  // Items report their drawn height; a change of half a pixel or more lays the list again.
  const observateur = useMemo(
    () =>
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver((entrees) => {
            let change = false;
            for (const e of entrees) {
              // an item taken out of the list reports a height of 0: it keeps its last one
              if (!e.target.isConnected) continue;
              const k = (e.target as HTMLElement).dataset.fenetreCle;
              const h = (e.target as HTMLElement).offsetHeight;
              if (k === undefined || Math.abs((hauteurs.current.get(k) ?? -1) - h) < 0.5) continue;
              hauteurs.current.set(k, h);
              change = true;
            }
            if (change) setMesures((m) => m + 1);
          }),
    [],
  );
  useLayoutEffect(() => () => observateur?.disconnect(), [observateur]);
  const suivre = useCallback(
    (el: HTMLElement | null) => {
      if (el) observateur?.observe(el);
    },
    [observateur],
  );

  const cles = useMemo(() => elements.map(cle), [elements, cle]);
  const tailles = useMemo(
    () => cles.map((k) => hauteurs.current.get(k) ?? estimation),
    // mesures: the heights map changed
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [cles, estimation, mesures],
  );
  const disposition = useMemo(() => disposer(tailles, ecart), [tailles, ecart]);

  if (!fenetre) {
    return (
      <Racine className={className} {...aria}>
        {elements.map((e, i) => (
          <Element key={cles[i]} className={classeElement}>
            {rendu(e, i)}
          </Element>
        ))}
      </Racine>
    );
  }
  const { debut, fin } = plageVisible(disposition, tailles, vue.haut - MARGE, vue.bas + MARGE);
  const style: CSSProperties = { position: "relative", height: disposition.total, display: "block" };
  return (
    <Racine ref={(el: HTMLElement | null) => void (racine.current = el)} className={className} style={style} data-fenetree="" {...aria}>
      {elements.slice(debut, fin).map((e, k) => {
        const i = debut + k;
        return (
          <Element
            key={cles[i]}
            ref={suivre}
            className={classeElement}
            data-fenetre-cle={cles[i]}
            style={{ position: "absolute", top: disposition.debuts[i], left: 0, right: 0 }}
          >
            {rendu(e, i)}
          </Element>
        );
      })}
    </Racine>
  );
}
