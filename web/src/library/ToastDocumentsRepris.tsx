// The short notice that documents edited in another program were taken in.
import { useEffect, useRef, useState } from "react";
import { traduire } from "../lib/i18n";
import { EVENEMENT_DOCUMENTS_REPRIS } from "../lib/library/decouverte";

const DUREE_MS = 5000;

export function texteDeReprise(repris: readonly { titre: string }[]): string {
  return repris.length === 1
    ? traduire("« {titre} » a été modifié hors de l'app — c'est pris en compte.", { titre: repris[0].titre })
    : traduire("{n} documents modifiés hors de l'app — c'est pris en compte.", { n: repris.length });
}

export function ToastDocumentsRepris() {
  const [annonces, setAnnonces] = useState<{ cle: number; texte: string }[]>([]);
  const suivante = useRef(0);
  useEffect(() => {
    const minuteurs = new Set<ReturnType<typeof setTimeout>>();
    const surReprise = (e: Event) => {
      const repris = (e as CustomEvent<{ docId: string; titre: string }[]>).detail;
      if (!Array.isArray(repris) || repris.length === 0) return;
      const cle = suivante.current++;
      setAnnonces((a) => [...a, { cle, texte: texteDeReprise(repris) }]);
      const m = setTimeout(() => {
        minuteurs.delete(m);
        setAnnonces((a) => a.filter((x) => x.cle !== cle));
      }, DUREE_MS);
      minuteurs.add(m);
    };
    window.addEventListener(EVENEMENT_DOCUMENTS_REPRIS, surReprise);
    return () => {
      window.removeEventListener(EVENEMENT_DOCUMENTS_REPRIS, surReprise);
      for (const m of minuteurs) clearTimeout(m);
    };
  }, []);
  if (annonces.length === 0) return null;
  return (
    <div className="annonces" role="status" aria-live="polite">
      {annonces.map((a) => (
        <div key={a.cle} className="annonce">
          {a.texte}
        </div>
      ))}
    </div>
  );
}
