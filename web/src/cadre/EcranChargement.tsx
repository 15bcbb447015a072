import { traduire } from "../lib/i18n";

export function EcranChargement() {
  return (
    <div className="center">
      <p className="muted">{traduire("Chargement…")}</p>
    </div>
  );
}
