// A reading kept current: done when shown and again at every change
// notification; a reading that ends after a newer one started is dropped.
import { useEffect, useRef, useState } from "react";
import { CHANGE_EVENT } from "../lib/localdb";

export function useLecture<T>(lire: () => T | Promise<T>, cles: readonly unknown[] = []): { valeur: T | undefined; relire: () => void } {
  const [valeur, setValeur] = useState<T | undefined>(undefined);
  const tour = useRef(0);
  const lecteur = useRef(lire);
  lecteur.current = lire;
  const relire = useRef(() => {
    const n = ++tour.current;
    Promise.resolve()
      .then(() => lecteur.current())
      .then(
        (v) => {
          if (n === tour.current) setValeur(() => v);
        },
        (e: unknown) => console.warn("[qcm] lecture impossible", e),
      );
  }).current;
  useEffect(() => {
    relire();
    window.addEventListener(CHANGE_EVENT, relire);
    return () => window.removeEventListener(CHANGE_EVENT, relire);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, cles);
  return { valeur, relire };
}
