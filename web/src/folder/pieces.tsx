// Small pieces the folder views share: a dialog's head with its close
// button, and a titled section with its explanation.
import type { ReactNode } from "react";
import { X } from "lucide-react";
import { traduire } from "../lib/i18n";

export function TeteDeDialogue({ id, titre, onFermer }: { id: string; titre: string; onFermer?: () => void }) {
  return (
    <div className="dos-tete">
      <h2 id={id}>{titre}</h2>
      {onFermer && (
        <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={onFermer}>
          <X size={16} aria-hidden />
        </button>
      )}
    </div>
  );
}

export function Section({ titre, aide, children }: { titre: string; aide?: string; children?: ReactNode }) {
  return (
    <section>
      <h3>{titre}</h3>
      {aide && <p className="muted small">{aide}</p>}
      {children}
    </section>
  );
}
