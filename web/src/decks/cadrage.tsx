// Framing of an occlusion picture, shared by the study card and the
// occlusion editor: the picture fitted into its box, then zoomed; the masks
// are placed in the same frame, so they follow the zoom.
import { useCallback, useEffect, useState, type SetStateAction } from "react";
import { urlImage } from "../lib/decks/images";
import {
  borneZoom,
  PAS_BOUTON,
  tailleDuCadre,
  ZOOM_MAX,
  ZOOM_MIN,
  zoomApresMolette,
  type Taille,
} from "../lib/decks/occlusion";
import { traduire } from "../lib/i18n";

export interface Cadrage {
  /** The address to show the picture at; null until it is known. */
  adresse: string | null;
  /** To put on the box that holds the picture: its size is followed. */
  refBoite: (el: HTMLElement | null) => void;
  /** The frame of the picture and its masks; null until the sizes are known. */
  cadre: Taille | null;
  zoom: number;
  setZoom: (z: SetStateAction<number>) => void;
  /** To call with the picture once it has loaded. */
  surImageChargee: (img: HTMLImageElement) => void;
}

export function cadrageOcclusion(imageKey: string, adressePrete?: string | null): Cadrage {
  const [adresse, setAdresse] = useState<string | null>(adressePrete ?? null);
  const [naturelle, setNaturelle] = useState<Taille | null>(null);
  const [boite, setBoite] = useState<Taille | null>(null);
  const [zoom, setZoomBrut] = useState(ZOOM_MIN);
  const [el, setEl] = useState<HTMLElement | null>(null);

  const setZoom = useCallback((z: SetStateAction<number>) => {
    setZoomBrut((avant) => borneZoom(typeof z === "function" ? z(avant) : z));
  }, []);

  // Another picture: its own size and no zoom.
  useEffect(() => {
    setNaturelle(null);
    setZoomBrut(ZOOM_MIN);
    if (adressePrete) {
      setAdresse(adressePrete);
      return;
    }
    setAdresse(null);
    if (!imageKey) return;
    let courant = true;
    urlImage(imageKey).then(
      (u) => courant && setAdresse(u),
      // The placeholder stays.
      () => undefined,
    );
    return () => {
      courant = false;
    };
  }, [imageKey, adressePrete]);

  useEffect(() => {
    if (!el) return;
    const mesurer = () => {
      const r = el.getBoundingClientRect();
      setBoite((b) => (b && b.w === r.width && b.h === r.height ? b : { w: r.width, h: r.height }));
    };
    mesurer();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(mesurer);
    ro.observe(el);
    return () => ro.disconnect();
  }, [el]);

  // Ctrl or Cmd with the wheel zooms instead of scrolling the page; the
  // listener must not be passive to keep the page still.
  useEffect(() => {
    if (!el) return;
    const molette = (e: WheelEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      e.preventDefault();
      setZoomBrut((z) => zoomApresMolette(z, e.deltaY));
    };
    el.addEventListener("wheel", molette, { passive: false });
    return () => el.removeEventListener("wheel", molette);
  }, [el]);

  const surImageChargee = useCallback((img: HTMLImageElement) => {
    if (img.naturalWidth > 0 && img.naturalHeight > 0) setNaturelle({ w: img.naturalWidth, h: img.naturalHeight });
  }, []);

  return { adresse, refBoite: setEl, cadre: tailleDuCadre(naturelle, boite, zoom), zoom, setZoom, surImageChargee };
}

/** The three zoom buttons under an occlusion picture. */
export function ZoomOcclusion({ zoom, setZoom }: { zoom: number; setZoom: (z: SetStateAction<number>) => void }) {
  return (
    <div className="occ-zoom" role="group" aria-label={traduire("Zoom")}>
      <button
        type="button"
        className="occ-zoom-btn"
        title={traduire("Dézoomer")}
        aria-label={traduire("Dézoomer")}
        disabled={zoom <= ZOOM_MIN}
        onClick={() => setZoom((z) => z / PAS_BOUTON)}
      >
        −
      </button>
      <button type="button" className="occ-zoom-btn occ-zoom-taux" title={traduire("Ajuster à l'écran")} onClick={() => setZoom(ZOOM_MIN)}>
        {`${Math.round(zoom * 100)}%`}
      </button>
      <button
        type="button"
        className="occ-zoom-btn"
        title={traduire("Zoomer")}
        aria-label={traduire("Zoomer")}
        disabled={zoom >= ZOOM_MAX}
        onClick={() => setZoom((z) => z * PAS_BOUTON)}
      >
        +
      </button>
    </div>
  );
}
