// The live list of tracked courses, computed again on every change.
import { useEffect, useState } from "react";
import { CHANGE_EVENT } from "../lib/localdb";
import { jourLocal, suivisJ, type SuiviJ } from "../lib/study";

export function useSuivisJ(): SuiviJ[] {
  const [liste, setListe] = useState<SuiviJ[]>(() => suivisJ(jourLocal()));
  useEffect(() => {
    const relire = () => setListe(suivisJ(jourLocal()));
    relire();
    window.addEventListener(CHANGE_EVENT, relire);
    return () => window.removeEventListener(CHANGE_EVENT, relire);
  }, []);
  return liste;
}
