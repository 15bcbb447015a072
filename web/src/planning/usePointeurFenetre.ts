// A gesture's moves and release are followed on the whole window, so that
// a drag keeps going when the pointer leaves the element it started on.
import { useEffect, useRef } from "react";

export interface Suivi {
  bouger: (e: PointerEvent) => void;
  lacher: (e: PointerEvent) => void;
  annuler: () => void;
}

/** Always calls the latest handlers given. */
export function usePointeurFenetre(suivi: Suivi): void {
  const ref = useRef(suivi);
  ref.current = suivi;
  useEffect(() => {
    const bouger = (e: PointerEvent) => ref.current.bouger(e);
    const lacher = (e: PointerEvent) => ref.current.lacher(e);
    const annuler = () => ref.current.annuler();
    window.addEventListener("pointermove", bouger);
    window.addEventListener("pointerup", lacher);
    window.addEventListener("pointercancel", annuler);
    return () => {
      window.removeEventListener("pointermove", bouger);
      window.removeEventListener("pointerup", lacher);
      window.removeEventListener("pointercancel", annuler);
    };
  }, []);
}
