// A value computed from the window's rows, computed again at each change notification.
import { useEffect, useState } from "react";
import { CHANGE_EVENT } from "../lib/localdb";

export function useRelu<T>(lire: () => T, deps: readonly unknown[] = []): T {
  const [v, setV] = useState(lire);
  useEffect(() => {
    const relire = () => setV(lire());
    relire();
    window.addEventListener(CHANGE_EVENT, relire);
    return () => window.removeEventListener(CHANGE_EVENT, relire);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return v;
}
