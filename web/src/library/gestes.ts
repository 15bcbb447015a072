// Zoom gestures on the page column and the scroll anchoring that keeps the
// reader's place when the column changes width. Ctrl+wheel carries trackpad
// pinches; two fingers pinch on touch screens. WebKitGTK hands pages no
// gesture events, so the platform pinch has nothing to listen to here.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import {
  ancreDeLecture,
  bornerZoomGeste,
  fractionSousPoint,
  scrollPourAncre,
  scrollPourPoint,
  zoomApresMolette,
  type AncreLecture,
  type BoitePage,
  type ListeBoites,
} from "../lib/library/visionneuse";

/** The page boxes of a scroll area, their tops relative to its content. */
export function boitesDesPages(zone: HTMLElement): BoitePage[] {
  const l = boitesALaDemande(zone);
  return Array.from({ length: l.length }, (_, i) => l.boite(i));
}

/** The same boxes, each measured only when asked for (once). */
export function boitesALaDemande(zone: HTMLElement): ListeBoites {
  const haut = zone.getBoundingClientRect().top - zone.scrollTop;
  const els = zone.querySelectorAll<HTMLElement>("[data-page]");
  const lues: BoitePage[] = [];
  return {
    length: els.length,
    boite: (i) => {
      if (!lues[i]) {
        const r = els[i].getBoundingClientRect();
        lues[i] = { page: Number(els[i].dataset.page), haut: r.top - haut, hauteur: r.height };
      }
      return lues[i];
    },
  };
}

/** Scrolls smoothly until page n stands at the top of the area. */
export function allerALaPage(zone: HTMLElement | null, n: number): void {
  if (!zone) return;
  const b = boitesDesPages(zone).find((x) => x.page === n);
  if (b) zone.scrollTo({ top: b.haut, behavior: "smooth" });
}

interface Point {
  /** Offset of the fixed place in the scroll area. */
  dx: number;
  dy: number;
  /** The content point kept under it, as fractions of the page column (or of the scrollable size without one). */
  fx: number;
  fy: number;
}

/** The page column: the one child that scales with the zoom. */
const scene = (zone: HTMLElement) => zone.firstElementChild as HTMLElement | null;

// The column is centred while narrower than the area, so fractions of the
// scrollable size drift; fractions of the column itself stay exact.
function pointSous(zone: HTMLElement, clientX: number, clientY: number): Point {
  const r = zone.getBoundingClientRect();
  const dx = clientX - r.left;
  const dy = clientY - r.top;
  const s = scene(zone)?.getBoundingClientRect();
  if (s && s.width > 0 && s.height > 0) return { dx, dy, fx: (clientX - s.left) / s.width, fy: (clientY - s.top) / s.height };
  return {
    dx,
    dy,
    fx: fractionSousPoint(zone.scrollLeft, dx, zone.scrollWidth),
    fy: fractionSousPoint(zone.scrollTop, dy, zone.scrollHeight),
  };
}

/** Scrolls so that the remembered content point stands under its place again. */
function remettreSous(zone: HTMLElement, p: Point): void {
  const r = zone.getBoundingClientRect();
  const s = scene(zone)?.getBoundingClientRect();
  if (s && s.width > 0 && s.height > 0) {
    zone.scrollLeft += s.left + p.fx * s.width - (r.left + p.dx);
    zone.scrollTop += s.top + p.fy * s.height - (r.top + p.dy);
    return;
  }
  zone.scrollLeft = scrollPourPoint(p.fx, zone.scrollWidth, p.dx);
  zone.scrollTop = scrollPourPoint(p.fy, zone.scrollHeight, p.dy);
}

export function useGestesVisionneuse(zoneRef: RefObject<HTMLElement | null>, zoomDeDepart: number) {
  const [zoom, setZoomEtat] = useState(zoomDeDepart);
  const ancre = useRef<Point | null>(null);
  const apresGeste = useRef(false);
  const zoomCourant = useRef(zoom);
  zoomCourant.current = zoom;

  /** Buttons and keys: no anchor, the scroll offsets stay. */
  const setZoom = useCallback((z: number | ((z: number) => number)) => {
    ancre.current = null;
    setZoomEtat(z);
  }, []);

  const zoomerAutour = useCallback((z: number, p: Point) => {
    ancre.current = p;
    apresGeste.current = true;
    setZoomEtat(z);
  }, []);

  // After a gesture's zoom is laid out, the remembered point goes back under its place.
  useLayoutEffect(() => {
    const zone = zoneRef.current;
    const p = ancre.current;
    if (!zone || !p) return;
    ancre.current = null;
    remettreSous(zone, p);
  }, [zoom, zoneRef]);

  useEffect(() => {
    const zone = zoneRef.current;
    if (!zone) return;
    const molette = (e: WheelEvent) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      zoomerAutour(zoomApresMolette(zoomCourant.current, e.deltaY), pointSous(zone, e.clientX, e.clientY));
    };
    let pincement: { distance: number; zoom: number; fx: number; fy: number } | null = null;
    const milieu = (t: TouchList) => ({ x: (t[0].clientX + t[1].clientX) / 2, y: (t[0].clientY + t[1].clientY) / 2 });
    const ecart = (t: TouchList) => Math.max(1, Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY));
    const debut = (e: TouchEvent) => {
      if (e.touches.length !== 2) return;
      const m = milieu(e.touches);
      const p = pointSous(zone, m.x, m.y);
      pincement = { distance: ecart(e.touches), zoom: zoomCourant.current, fx: p.fx, fy: p.fy };
    };
    const mouvement = (e: TouchEvent) => {
      if (!pincement || e.touches.length !== 2) return;
      e.preventDefault();
      const m = milieu(e.touches);
      const r = zone.getBoundingClientRect();
      const p: Point = { dx: m.x - r.left, dy: m.y - r.top, fx: pincement.fx, fy: pincement.fy };
      const z = bornerZoomGeste((pincement.zoom * ecart(e.touches)) / pincement.distance);
      if (Math.abs(z - zoomCourant.current) < 0.001) remettreSous(zone, p);
      else zoomerAutour(z, p);
    };
    const fin = (e: TouchEvent) => {
      if (e.touches.length < 2) pincement = null;
    };
    zone.addEventListener("wheel", molette, { passive: false });
    zone.addEventListener("touchstart", debut, { passive: true });
    zone.addEventListener("touchmove", mouvement, { passive: false });
    zone.addEventListener("touchend", fin);
    zone.addEventListener("touchcancel", fin);
    return () => {
      zone.removeEventListener("wheel", molette);
      zone.removeEventListener("touchstart", debut);
      zone.removeEventListener("touchmove", mouvement);
      zone.removeEventListener("touchend", fin);
      zone.removeEventListener("touchcancel", fin);
    };
  }, [zoneRef, zoomerAutour]);

  // Scroll anchoring: the user's place is remembered on each scroll of theirs
  // and restored when the area's width changes.
  useEffect(() => {
    const zone = zoneRef.current;
    if (!zone) return;
    let lecture: AncreLecture | null = null;
    let fx = 0;
    let fy = 0;
    let pose = { x: zone.scrollLeft, y: zone.scrollTop };
    let largeur = zone.clientWidth;
    const defilement = () => {
      if (Math.abs(zone.scrollTop - pose.y) < 1 && Math.abs(zone.scrollLeft - pose.x) < 1) return;
      pose = { x: zone.scrollLeft, y: zone.scrollTop };
      fx = zone.scrollWidth > 0 ? zone.scrollLeft / zone.scrollWidth : 0;
      fy = zone.scrollHeight > 0 ? zone.scrollTop / zone.scrollHeight : 0;
      lecture = ancreDeLecture(boitesALaDemande(zone), zone.scrollTop);
    };
    const observateur = new ResizeObserver(() => {
      if (zone.clientWidth === largeur) return;
      largeur = zone.clientWidth;
      if (apresGeste.current) {
        apresGeste.current = false;
        return;
      }
      const haut = lecture ? scrollPourAncre(boitesDesPages(zone), lecture) : null;
      zone.scrollTop = haut ?? fy * zone.scrollHeight;
      zone.scrollLeft = fx * zone.scrollWidth;
      pose = { x: zone.scrollLeft, y: zone.scrollTop };
    });
    zone.addEventListener("scroll", defilement, { passive: true });
    observateur.observe(zone);
    return () => {
      zone.removeEventListener("scroll", defilement);
      observateur.disconnect();
    };
  }, [zoneRef]);

  useEffect(() => {
    // a gesture's zoom that changed nothing of the width must not hold the flag
    const t = setTimeout(() => (apresGeste.current = false), 100);
    return () => clearTimeout(t);
  }, [zoom]);

  return { zoom, setZoom };
}
