// The inline form that names a new thing or renames one: a field that takes
// the focus (Enter saves, Escape cancels without the screen going back),
// what the screen adds after it (a colour choice), then save and cancel.
import type { ReactNode } from "react";
import { marquerTraitee } from "../shell/echap";
import { traduire } from "../lib/i18n";

export interface FormulaireNomProps {
  className: string;
  nom: string;
  onNom: (nom: string) => void;
  /** The field's accessible name; also its placeholder unless one is given. */
  libelle: string;
  indication?: string;
  onValider: () => void;
  onAnnuler: () => void;
  /** The save button's text. */
  valider: string;
  validerDesactive?: boolean;
  /** The cancel button's class: a text link unless the screen says otherwise. */
  classeAnnuler?: string;
  /** Escape alone cancels: no cancel button. */
  sansBoutonAnnuler?: boolean;
  /** The two buttons in a row of their own, under the field. */
  boutonsEnRangee?: boolean;
  children?: ReactNode;
}

export function FormulaireNom(p: FormulaireNomProps) {
  const boutons = (
    <>
      <button type="submit" className="btn-add" disabled={p.validerDesactive}>
        {p.valider}
      </button>
      {!p.sansBoutonAnnuler && (
        <button type="button" className={p.classeAnnuler ?? "link"} onClick={p.onAnnuler}>
          {traduire("Annuler")}
        </button>
      )}
    </>
  );
  return (
    <form
      className={p.className}
      onSubmit={(e) => {
        e.preventDefault();
        p.onValider();
      }}
    >
      <input
        autoFocus
        value={p.nom}
        placeholder={p.indication}
        aria-label={p.libelle}
        onChange={(e) => p.onNom(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            marquerTraitee(e.nativeEvent);
            p.onAnnuler();
          }
        }}
      />
      {p.children}
      {p.boutonsEnRangee ? <div className="rangee">{boutons}</div> : boutons}
    </form>
  );
}
