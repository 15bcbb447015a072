// The editor in which the user rebinds the key actions, and the sheet that
// shows it over a page.
import { useEffect, useReducer, useState } from "react";
import { RotateCcw, X } from "lucide-react";
import { traduire } from "../lib/i18n";
import { marquerTraitee, useEchap } from "../shell/echap";
import {
  actionBindingsLabel,
  bindingFromEvent,
  EDITOR_ACTIONS,
  resetAllBindings,
  resetBinding,
  REVIEW_ACTIONS,
  setBinding,
  SHORTCUT_LABELS,
  type ShortcutAction,
} from "./raccourcis";

function Ligne({
  action,
  enregistre,
  onEnregistrer,
  onReinitialiser,
}: {
  action: ShortcutAction;
  enregistre: boolean;
  onEnregistrer: () => void;
  onReinitialiser: () => void;
}) {
  return (
    <div className="sc-ligne">
      <span className="sc-libelle">{SHORTCUT_LABELS[action]}</span>
      <button
        type="button"
        className={enregistre ? "sc-touche recording" : "sc-touche"}
        data-action={action}
        onClick={onEnregistrer}
      >
        {enregistre ? traduire("Appuie sur une touche…") : actionBindingsLabel(action)}
      </button>
      <button
        type="button"
        className="sc-reset"
        title={traduire("Réinitialiser")}
        aria-label={traduire("Réinitialiser")}
        onClick={onReinitialiser}
      >
        <RotateCcw size={13} aria-hidden />
      </button>
    </div>
  );
}

export function ShortcutEditor({ onEnregistre }: { onEnregistre?: (enregistre: boolean) => void }) {
  const [enCours, setEnCours] = useState<ShortcutAction | null>(null);
  const [, redessiner] = useReducer((n: number) => n + 1, 0);
  const actif = enCours !== null;

  useEffect(() => {
    if (!actif) return;
    onEnregistre?.(true);
    return () => onEnregistre?.(false);
    // Only the state change counts: the callback may change on every render.
  }, [actif]);

  useEffect(() => {
    if (enCours === null) return;
    // Before any other handler: while a row records, no shortcut, dialog
    // or page reacts to the keys, Escape included.
    const surTouche = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      marquerTraitee(e);
      if (e.code === "Escape") {
        setEnCours(null);
        return;
      }
      const b = bindingFromEvent(e);
      if (!b) return;
      setBinding(enCours, b);
      setEnCours(null);
    };
    window.addEventListener("keydown", surTouche, true);
    return () => window.removeEventListener("keydown", surTouche, true);
  }, [enCours]);

  const groupe = (titre: string, actions: readonly ShortcutAction[]) => (
    <section className="sc-groupe">
      <h3>{titre}</h3>
      {actions.map((a) => (
        <Ligne
          key={a}
          action={a}
          enregistre={enCours === a}
          onEnregistrer={() => setEnCours(a)}
          onReinitialiser={() => {
            resetBinding(a);
            redessiner();
          }}
        />
      ))}
    </section>
  );

  return (
    <div className="sc-editeur">
      <p className="sc-phrase">{traduire("Clique une combinaison puis appuie sur la ou les touches voulues.")}</p>
      {groupe(traduire("Révision"), REVIEW_ACTIONS)}
      {groupe(traduire("Studio de création"), EDITOR_ACTIONS)}
      <button
        type="button"
        className="link sc-tout"
        onClick={() => {
          resetAllBindings();
          setEnCours(null);
          redessiner();
        }}
      >
        {traduire("Tout réinitialiser")}
      </button>
    </div>
  );
}

export function ShortcutSheet({ onClose }: { onClose: () => void }) {
  const [enregistre, setEnregistre] = useState(false);
  useEchap(onClose, !enregistre);
  const titre = traduire("Raccourcis clavier");
  return (
    <div
      className="sc-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="sc-card" role="dialog" aria-modal="true" aria-label={titre}>
        <div className="sc-tete">
          <h2>{titre}</h2>
          <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <ShortcutEditor onEnregistre={setEnregistre} />
      </div>
    </div>
  );
}
