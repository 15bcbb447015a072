import { useEffect } from "react";
import { traduire } from "../lib/i18n";
import { MARQUES, marquerApresImage } from "./marques";

export function EcranChargement() {
  useEffect(() => marquerApresImage(MARQUES.chargement), []);
  return (
    <div className="center">
      <p className="muted">{traduire("Chargement…")}</p>
    </div>
  );
}
