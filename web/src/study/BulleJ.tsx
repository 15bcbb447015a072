// The bubble opened on one J of a tracked course: do it with a feeling,
// take it back, give the course its own sequence, or stop following it.
import { Check, ChevronDown, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useConfirm } from "../shell/dialogues";
import { traduire, traduireEnNoeuds } from "../lib/i18n";
import {
  annulerDernierJ,
  arreterSuivi,
  changerSequenceSuivi,
  jourAvecSemaine,
  jourCourt,
  jourLocal,
  marquerJFait,
  RESSENTIS,
  type Ressenti,
} from "../lib/study";
import { EditeurSequence } from "./EditeurSequence";
import { BoutonsRessenti, FriseJ } from "./FriseJ";
import { quandProchain } from "./textesJ";
import { useSuivisJ } from "./useSuivisJ";

export const LARGEUR_BULLE = 320;

/** Where the bubble goes for a press at (x, y), held inside the window. */
export function placerBulle(x: number, y: number, largeur: number, hauteur: number, reglages: boolean): { left: number; top: number } {
  const left = Math.max(8, Math.min(x - LARGEUR_BULLE / 2, largeur - LARGEUR_BULLE - 8));
  const top = Math.max(8, Math.min(y + 12, hauteur - (reglages ? 420 : 250)));
  return { left, top };
}

export function BulleJ({
  suiviId,
  rang,
  x,
  y,
  onClose,
  onChange,
}: {
  suiviId: string;
  rang?: number | null;
  x: number;
  y: number;
  onClose: () => void;
  onChange: () => void;
}) {
  const suivis = useSuivisJ();
  const confirmer = useConfirm();
  const racine = useRef<HTMLDivElement>(null);
  const [enAvance, setEnAvance] = useState(false);
  const [reglages, setReglages] = useState(false);
  const [occupe, setOccupe] = useState(false);
  const fermer = useRef(onClose);
  fermer.current = onClose;

  useEffect(() => {
    const surTouche = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      fermer.current();
    };
    const surPression = (e: PointerEvent) => {
      const cible = e.target instanceof Element ? e.target : null;
      if (cible && racine.current?.contains(cible)) return;
      if (cible?.closest(".modal-back, .modal")) return;
      fermer.current();
    };
    window.addEventListener("keydown", surTouche);
    document.addEventListener("pointerdown", surPression, true);
    return () => {
      window.removeEventListener("keydown", surTouche);
      document.removeEventListener("pointerdown", surPression, true);
    };
  }, []);

  const suivi = suivis.find((s) => s.id === suiviId);
  if (!suivi) return null;
  const aujourdhui = jourLocal();

  async function agir(action: () => Promise<void>, ferme: boolean) {
    setOccupe(true);
    try {
      await action();
      onChange();
      if (ferme) fermer.current();
    } catch {
      // The bubble stays open; the store reports its own failures.
    } finally {
      setOccupe(false);
    }
  }

  const { etat } = suivi;
  const prochain = etat.prochain;
  const fait = rang ? etat.cases.find((c) => c.rang === rang && c.statut === "fait") : undefined;
  const nomRessenti = (r: Ressenti | null) => RESSENTIS.find((x) => x.id === r)?.nom.toLowerCase();

  let ligneFaite = null;
  if (fait) {
    const quand = fait.jour === aujourdhui ? traduire("aujourd'hui") : traduire("le {date}", { date: jourAvecSemaine(fait.jour) });
    ligneFaite = (
      <p className="bulle-j-fait">
        <Check size={13} aria-hidden /> {traduireEnNoeuds("{j} fait {quand}", { j: <b>{fait.nom}</b>, quand })}
        {fait.ressenti && ` · ${nomRessenti(fait.ressenti)}`}
      </p>
    );
  }

  let action;
  if (etat.demarre && prochain) {
    const du = prochain.jour <= aujourdhui;
    const quand = quandProchain(prochain, aujourdhui);
    const veille = prochain.veilleExamen ? ` · ${traduire("veille d'examen")}` : "";
    if (du || enAvance) {
      action = (
        <>
          <p className={prochain.statut === "retard" ? "bulle-j-ligne retard" : "bulle-j-ligne"}>
            <span className="bulle-j-quand">
              <b>{prochain.nom}</b> {quand}
            </span>
            {veille}. {traduire("Comment ça s'est passé ?")}
          </p>
          <BoutonsRessenti occupe={occupe} onChoisir={(r) => void agir(() => marquerJFait(suivi, r), true)} />
        </>
      );
    } else {
      action = (
        <>
          <p className="bulle-j-ligne">
            {fait
              ? traduireEnNoeuds("Ensuite {j}, {quand}", { j: <b>{prochain.nom}</b>, quand })
              : traduireEnNoeuds("Prochain : {j}, {quand}", { j: <b>{prochain.nom}</b>, quand })}
            {veille}
          </p>
          <button type="button" className="btn-inline" onClick={() => setEnAvance(true)}>
            <Check size={13} aria-hidden /> {traduire("Faire {j} aujourd'hui", { j: prochain.nom })}
          </button>
        </>
      );
    }
  } else if (etat.demarre) {
    action = (
      <>
        <p className="bulle-j-ligne">{traduire("Séquence terminée")}</p>
        <button type="button" className="btn-inline" disabled={occupe} onClick={() => void agir(() => marquerJFait(suivi, null), false)}>
          {traduire("Un passage de plus")}
        </button>
      </>
    );
  } else {
    action = (
      <>
        <p className="bulle-j-ligne">{traduire("Pas encore commencé")}</p>
        <button type="button" className="btn-add" disabled={occupe} onClick={() => void agir(() => marquerJFait(suivi, null), false)}>
          {traduire("Appris aujourd'hui")}
        </button>
      </>
    );
  }

  const n = suivi.passages.length;
  const dernier = n > suivi.sequence.length ? traduire("le dernier") : `J${suivi.sequence[n - 1]}`;
  const place = placerBulle(x, y, window.innerWidth, window.innerHeight, reglages);

  return (
    <div
      ref={racine}
      className="bulle-j"
      role="dialog"
      aria-label={suivi.nom}
      style={{
        left: place.left,
        top: place.top,
        width: LARGEUR_BULLE,
        maxHeight: `calc(100vh - ${place.top + 8}px)`,
        borderTopColor: suivi.couleur ?? "var(--accent-solid)",
      }}
    >
      <div className="bulle-j-tete">
        <div>
          <div className="bulle-j-nom">{suivi.nom}</div>
          {suivi.sousTitre && <div className="muted small">{suivi.sousTitre}</div>}
        </div>
        <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={() => fermer.current()}>
          <X size={14} aria-hidden />
        </button>
      </div>
      <FriseJ suivi={suivi} aujourdhui={aujourdhui} />
      {ligneFaite}
      <div className="bulle-j-action">{action}</div>
      <button type="button" className="bulle-j-disclosure link" aria-expanded={reglages} onClick={() => setReglages((r) => !r)}>
        {traduire("Réglages")} <ChevronDown size={13} aria-hidden className={reglages ? "tourne" : undefined} />
      </button>
      {reglages && (
        <div className="bulle-j-reglages">
          {suivi.examen && (
            <p className="muted small">{traduire("Examen le {date} : le J qui tomberait après est avancé à la veille.", { date: jourCourt(suivi.examen) })}</p>
          )}
          <EditeurSequence
            menu
            avecDefaut
            valeur={suivi.sequence}
            propre={suivi.sequencePropre}
            onChoisir={(s) => void agir(() => changerSequenceSuivi(suivi.id, s), false)}
          />
          <div className="bulle-j-boutons">
            {n > 0 && (
              <button type="button" className="btn-inline" disabled={occupe} onClick={() => void agir(() => annulerDernierJ(suivi), false)}>
                {traduire("Décocher {j}", { j: dernier })}
              </button>
            )}
            <button
              type="button"
              className="btn-inline icon-btn-danger"
              disabled={occupe}
              onClick={async () => {
                const ok = await confirmer({
                  title: traduire("Ne plus suivre ce cours ?"),
                  message:
                    suivi.cible === "poly"
                      ? traduire("Ses J quittent le calendrier. Les ronds du poly restent cochés.")
                      : traduire("Ses J quittent le calendrier, avec ses passages."),
                  okLabel: traduire("Ne plus suivre"),
                  danger: true,
                });
                if (ok) await agir(() => arreterSuivi(suivi.id), true);
              }}
            >
              {traduire("Ne plus suivre")}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
