// The button that opens the current screen in another window, beside this one.
import { useState } from "react";
import { AppWindow } from "lucide-react";
import { useLocation } from "react-router-dom";
import { traduire } from "../lib/i18n";
import { estFenetreSecondaire, ouvrirFenetre, pointeurFin } from "../lib/shell/fenetres";

export function AutreFenetre({ libelle = false }: { libelle?: boolean }) {
  const lieu = useLocation();
  const [refusee, setRefusee] = useState(false);
  if (!pointeurFin() || estFenetreSecondaire()) return null;
  const texte = traduire("Ouvrir cet écran dans une autre fenêtre");
  const conseil = refusee ? traduire("La fenêtre n'a pas pu s'ouvrir (bloquée par le navigateur ?)") : texte;
  const ouvrir = async () => {
    const ouverte = await ouvrirFenetre({ type: "route", chemin: lieu.pathname + lieu.search }, "Verolune");
    setRefusee(!ouverte);
  };
  return (
    <button
      type="button"
      className={libelle ? "btn-ghost" : "icon-btn"}
      title={conseil}
      aria-label={texte}
      onClick={ouvrir}
    >
      {libelle ? traduire("Ouvrir") : <AppWindow size={15} aria-hidden />}
    </button>
  );
}
