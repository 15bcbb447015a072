// A value read from the store when a view starts, when its inputs change and
// at every change notification.
import { useEffect, useRef, useState, type DependencyList } from "react";
import { CHANGE_EVENT } from "../lib/localdb";

export function useRelecture<T>(lire: () => T, deps: DependencyList): [T, () => void, (v: T) => void] {
  const ref = useRef(lire);
  ref.current = lire;
  const [valeur, setValeur] = useState<T>(() => lire());
  const relire = useRef(() => setValeur(ref.current())).current;
  useEffect(() => {
    relire();
    window.addEventListener(CHANGE_EVENT, relire);
    return () => window.removeEventListener(CHANGE_EVENT, relire);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return [valeur, relire, setValeur];
}
