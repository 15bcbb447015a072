// A long list that draws only the items near the view: each item keeps its
// measured height (an estimate until it has been drawn once), the list keeps
// its full height, and the items are laid at their tops. Short lists are
// drawn whole, exactly as the same markup without the window.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { colonnesPour, disposer, enRangees, plageVisible } from "../lib/fenetre";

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

export interface BandeVue {
  haut: number;
  bas: number;
}

export interface ProprietesListeFenetree<T> {
  elements: readonly T[];
  cle: (e: T) => string;
  /**
   * Draws an item; `vue` is the band of the item in view, in the item's own
   * coordinates (null when the list is drawn whole), for an item that windows
   * its own content.
   */
  rendu: (e: T, index: number, vue: BandeVue | null) => ReactNode;
  /** Height assumed for an item not yet drawn (one figure, or one per item). */
  estimation: number | ((e: T) => number);
  /** Room between two items (the list's own gap is not used once windowed). */
  ecart?: number;
  /** Up to this many items the list is drawn whole. */
  seuil?: number;
  /** Pixels drawn above and below what is in view. */
  marge?: number;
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
  marge = MARGE,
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
  // Nothing is drawn until the view has been read (before the first paint):
  // a guess would draw items only to take them away again.
  const [vue, setVue] = useState<BandeVue | null>(null);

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
      setVue((p) => (p && Math.abs(p.haut - haut) < PAS && Math.abs(p.bas - bas) < PAS ? p : { haut, bas }));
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

  // The height each item was laid out with (measured, or the estimate): an item
  // drawn at that height needs no second layout, which would draw every item again.
  const prevues = useRef<{ index: ReadonlyMap<string, number>; tailles: readonly number[] }>({ index: new Map(), tailles: [] });

  // Items report their drawn height; a change of half a pixel or more from the one laid out lays the list again.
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
              if (k === undefined) continue;
              const connue = hauteurs.current.get(k);
              if (connue !== undefined && Math.abs(connue - h) < 0.5) continue;
              hauteurs.current.set(k, h);
              const i = connue === undefined ? prevues.current.index.get(k) : undefined;
              const prevue = connue ?? (i === undefined ? undefined : prevues.current.tailles[i]);
              if (prevue === undefined || Math.abs(prevue - h) >= 0.5) change = true;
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
    () => cles.map((k, i) => hauteurs.current.get(k) ?? (typeof estimation === "number" ? estimation : estimation(elements[i]))),
    // mesures: the heights map changed
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [cles, elements, estimation, mesures],
  );
  const disposition = useMemo(() => disposer(tailles, ecart), [tailles, ecart]);
  const indexDesCles = useMemo(() => new Map(cles.map((k, i) => [k, i])), [cles]);
  prevues.current = { index: indexDesCles, tailles };

  if (!fenetre) {
    return (
      <Racine className={className} {...aria}>
        {elements.map((e, i) => (
          <Element key={cles[i]} className={classeElement}>
            {rendu(e, i, null)}
          </Element>
        ))}
      </Racine>
    );
  }
  const bande = vue ?? { haut: 0, bas: 0 };
  const { debut, fin } = vue ? plageVisible(disposition, tailles, bande.haut - marge, bande.bas + marge) : { debut: 0, fin: 0 };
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
            {rendu(e, i, { haut: bande.haut - disposition.debuts[i], bas: bande.bas - disposition.debuts[i] })}
          </Element>
        );
      })}
    </Racine>
  );
}

export interface ProprietesGrilleFenetree<T> {
  elements: readonly T[];
  /** A stable function (the rows' keys are made from it). */
  cle: (e: T) => string;
  /** Narrowest tile: the row holds as many as fit, like a grid of auto-filled columns. */
  largeurMin: number;
  /** Room between tiles and between rows. */
  ecart: number;
  /** Height assumed for a row not yet drawn. */
  estimation: number | ((rangee: readonly T[]) => number);
  className?: string;
  classeRangee?: string;
  /** The row's element: a list row holds tiles drawn as list items. */
  baliseRangee?: "div" | "ul";
  /** Pixels drawn above and below what is in view. */
  marge?: number;
  /** Draws a tile (with its key); `vue` is the band of its row in view. */
  rendu: (e: T, vue: BandeVue | null) => ReactNode;
}

/** Many tiles drawn by rows of a grid, only the rows near the view. */
export function GrilleFenetree<T>({
  elements,
  cle,
  largeurMin,
  ecart,
  estimation,
  className,
  classeRangee,
  baliseRangee: Rangee = "div",
  marge,
  rendu,
}: ProprietesGrilleFenetree<T>) {
  const [boite, setBoite] = useState<HTMLDivElement | null>(null);
  const [largeur, setLargeur] = useState(0);
  useLayoutEffect(() => {
    if (!boite) return;
    setLargeur(boite.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setLargeur(boite.clientWidth));
    ro.observe(boite);
    return () => ro.disconnect();
  }, [boite]);
  const colonnes = colonnesPour(largeur, largeurMin, ecart);
  // No row until the width is known (before the first paint): rows cut for another width would be drawn for nothing.
  const rangees = useMemo(() => (largeur > 0 ? enRangees(elements, colonnes) : []), [largeur, elements, colonnes]);
  const cleRangee = useCallback((r: readonly T[]) => r.map(cle).join(" "), [cle]);
  const style: CSSProperties = { display: "grid", gap: ecart, gridTemplateColumns: `repeat(${colonnes}, minmax(0, 1fr))` };
  return (
    <div ref={setBoite} className={className}>
      <ListeFenetree
        elements={rangees}
        cle={cleRangee}
        estimation={estimation}
        ecart={ecart}
        seuil={0}
        marge={marge}
        rendu={(r, _i, vue) => (
          <Rangee className={classeRangee} style={style}>
            {r.map((e) => rendu(e, vue))}
          </Rangee>
        )}
      />
    </div>
  );
}
