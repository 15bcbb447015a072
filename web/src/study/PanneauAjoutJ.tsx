// The J side panel: the add form, or the default sequence with the shared
// rhythm and the display options.
import { CalendarPlus, SlidersHorizontal, X } from "lucide-react";
import { useState } from "react";
import { useConfirm } from "../shell/dialogues";
import { traduire } from "../lib/i18n";
import {
  cartesAuRythmeDesCours,
  coursAuRythmeDesCartes,
  etatDuRythme,
  exigencePourSequence,
  memesJours,
  pourcentage,
  sequenceParDefaut,
  sequencePourExigence,
  texteChangementRythme,
  type Sequence,
} from "../lib/study";
import { libelleAjoutJ, useModuleActif } from "../settings/usage";
import { EditeurSequence } from "./EditeurSequence";
import { FormulaireAjoutJ } from "./FormulaireAjoutJ";
import { joursSansJ0 } from "./textesJ";

export function AccordRythme({
  defaut,
  occupe,
  onAligner,
}: {
  defaut: readonly number[];
  occupe: boolean;
  onAligner: (action: () => Promise<void>) => void;
}) {
  const etat = etatDuRythme();
  if (etat.accordes) {
    return <p className="accord-j ok">{traduire("Tes flashcards suivent le même rythme ({pct} d'exigence).", { pct: pourcentage(etat.exigence) })}</p>;
  }
  return (
    <div className="accord-j">
      <p>
        {traduire("Tes flashcards ont un autre rythme : {sequence} ({pct}).", {
          sequence: joursSansJ0(sequencePourExigence(etat.exigence)),
          pct: pourcentage(etat.exigence),
        })}
      </p>
      <div className="accord-j-actions">
        <button type="button" className="btn-inline" disabled={occupe} onClick={() => onAligner(() => cartesAuRythmeDesCours(defaut))}>
          {traduire("Cartes au rythme des cours ({pct})", { pct: pourcentage(exigencePourSequence(defaut)) })}
        </button>
        <button type="button" className="btn-inline" disabled={occupe} onClick={() => onAligner(() => coursAuRythmeDesCartes(etat.exigence))}>
          {traduire("Cours au rythme des cartes")}
        </button>
      </div>
    </div>
  );
}

export function PanneauAjoutJ({
  ajout,
  onAjout,
  onClose,
  onChange,
  visible,
  onVisible,
}: {
  ajout: boolean;
  onAjout: (v: boolean) => void;
  onClose: () => void;
  onChange: () => void;
  visible: boolean;
  onVisible: (v: boolean) => void;
}) {
  const confirmer = useConfirm();
  const planning = useModuleActif("planning");
  const [defaut, setDefaut] = useState<Sequence>(sequenceParDefaut);
  const [occupe, setOccupe] = useState(false);

  async function occuper(action: () => Promise<void>) {
    setOccupe(true);
    try {
      await action();
      onChange();
    } catch {
      // Nothing to report: the panel stays as it was.
    } finally {
      setOccupe(false);
    }
  }

  async function choisir(v: Sequence | null) {
    const voulue = v ?? defaut;
    const avant = etatDuRythme();
    if (memesJours(voulue, defaut) && avant.accordes) return;
    const exigence = exigencePourSequence(voulue);
    const ok = await confirmer({
      title: traduire("Changer le rythme de tes cours et de tes cartes ?"),
      message: texteChangementRythme(avant, { sequence: voulue, exigence }),
      okLabel: traduire("Changer pour tous"),
    });
    if (!ok) return;
    await occuper(() => cartesAuRythmeDesCours(voulue));
    setDefaut(sequenceParDefaut());
  }

  const titre = ajout ? libelleAjoutJ() : traduire("Séquence et options");
  return (
    <aside className="panneau-j" aria-label={titre}>
      <div className="panneau-j-tete">
        {ajout ? <CalendarPlus size={16} aria-hidden /> : <SlidersHorizontal size={16} aria-hidden />}
        <h2>{titre}</h2>
        <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={onClose}>
          <X size={15} aria-hidden />
        </button>
      </div>
      {ajout ? (
        <FormulaireAjoutJ
          onFini={() => {
            onAjout(false);
            onChange();
          }}
        />
      ) : (
        <div className="panneau-j-corps">
          <section>
            <h3>{traduire("Séquence de tes cours")}</h3>
            <EditeurSequence valeur={defaut} onChoisir={(v) => void choisir(v)} />
            <AccordRythme
              defaut={defaut}
              occupe={occupe}
              onAligner={(action) =>
                void occuper(action).then(() => {
                  setDefaut(sequenceParDefaut());
                })
              }
            />
          </section>
          <section>
            <h3>{traduire("Affichage")}</h3>
            {planning && (
              <label className="interrupteur-j">
                <input type="checkbox" role="switch" checked={visible} onChange={(e) => onVisible(e.target.checked)} />
                <span>
                  <span>{traduire("Aussi dans le planning officiel")}</span>
                  <span className="muted small">{traduire("Tes J à côté de tes cours et examens.")}</span>
                </span>
              </label>
            )}
          </section>
        </div>
      )}
    </aside>
  );
}
