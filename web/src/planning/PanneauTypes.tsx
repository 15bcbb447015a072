// The event-type panel: shows and hides the types, recolours, renames,
// deletes and creates them, and types the untyped events from their titles.
import { useState } from "react";
import { Lock, Pencil, Plus, Trash2, X } from "lucide-react";
import { useConfirm, usePrompt } from "../shell/dialogues";
import { api } from "../lib/api";
import { traduire, traduireEnNoeuds } from "../lib/i18n";
import type { EventTypeEntry } from "../lib/localdb/lecture";
import { COULEUR_EXAMEN, typerSansType } from "../lib/planning/importCalendrier";
import { CLE_EXAMEN, CLE_METHODE_J, COULEUR_J } from "../lib/planning/vues";
import { useModuleActif } from "../settings/usage";
import { FormeNouveauType, Nuancier } from "./EditeurEvenement";

export interface ProprietesPanneauTypes {
  types: EventTypeEntry[];
  masques: ReadonlySet<string>;
  setMasques: (m: Set<string>) => void;
  rechargerTypes: () => unknown;
  onClose: () => void;
  onEvenementsChanges: () => unknown;
}

function Interrupteur({ actif, libelle, onBascule }: { actif: boolean; libelle: string; onBascule: () => void }) {
  return <button type="button" role="switch" aria-checked={actif} aria-label={libelle} title={libelle} className="interrupteur" onClick={onBascule} />;
}

export function PanneauTypes({ types, masques, setMasques, rechargerTypes, onClose, onEvenementsChanges }: ProprietesPanneauTypes) {
  const confirmer = useConfirm();
  const demander = usePrompt();
  const j = useModuleActif("j");
  const [nuancierDe, setNuancierDe] = useState<string | null>(null);
  const [forme, setForme] = useState(false);
  const [bilan, setBilan] = useState<string | null>(null);
  const [typage, setTypage] = useState(false);

  const cles = [CLE_EXAMEN, ...types.map((t) => t.id)];
  const aucunMasque = cles.every((c) => !masques.has(c));
  const toutMasque = cles.every((c) => masques.has(c));
  const basculer = (cle: string) => {
    const m = new Set(masques);
    if (m.has(cle)) m.delete(cle);
    else m.add(cle);
    setMasques(m);
  };
  const apres = async (action: () => Promise<unknown>) => {
    try {
      await action();
    } catch {
      // The panel stays as it was; the reloads show the stored state.
    }
    await rechargerTypes();
    await onEvenementsChanges();
  };

  return (
    <aside className="panneau-types" aria-label={traduire("Types d'événements")}>
      <div className="dispo-tete">
        <h2>{traduire("Types d'événements")}</h2>
        <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="segment">
        <button type="button" aria-pressed={aucunMasque} onClick={() => setMasques(new Set([...masques].filter((c) => !cles.includes(c))))}>
          {traduire("Tout afficher")}
        </button>
        <button type="button" aria-pressed={toutMasque} onClick={() => setMasques(new Set(cles))}>
          {traduire("Tout masquer")}
        </button>
      </div>
      <ul className="types-liste">
        <li className="type-ligne">
          <span className="pastille" style={{ background: COULEUR_EXAMEN }} />
          <span className="type-nom">
            {traduire("Examen")} <span className="muted small">{traduire("intégré, compte à rebours")}</span>
          </span>
          <span title={traduire("Type intégré (non supprimable)")}>
            <Lock size={13} aria-hidden />
          </span>
          <Interrupteur actif={!masques.has(CLE_EXAMEN)} libelle={traduire("Afficher les examens")} onBascule={() => basculer(CLE_EXAMEN)} />
        </li>
        {types.map((t) => (
          <li key={t.id} className="type-ligne" data-type={t.name}>
            <button
              type="button"
              className="pastille bouton"
              style={{ background: t.color }}
              title={traduire("Changer la couleur")}
              aria-label={traduire("Couleur de {nom}", { nom: t.name })}
              onClick={() => setNuancierDe(nuancierDe === t.id ? null : t.id)}
            />
            <span className="type-nom">{t.name}</span>
            <button
              type="button"
              className="icon-btn"
              title={traduire("Renommer")}
              aria-label={traduire("Renommer {nom}", { nom: t.name })}
              onClick={async () => {
                const nom = await demander({ title: traduire("Renommer le type"), defaultValue: t.name, okLabel: traduire("Renommer") });
                if (nom && nom !== t.name) await apres(() => api.updateEventType(t.id, { name: nom }));
              }}
            >
              <Pencil size={13} aria-hidden />
            </button>
            <button
              type="button"
              className="icon-btn icon-btn-danger"
              title={traduire("Supprimer")}
              aria-label={traduire("Supprimer {nom}", { nom: t.name })}
              onClick={async () => {
                const ok = await confirmer({
                  title: traduire("Supprimer le type « {nom} » ?", { nom: t.name }),
                  message: traduire("Les événements de ce type ne seront pas supprimés : ils perdront simplement leur type."),
                  okLabel: traduire("Supprimer"),
                  danger: true,
                });
                if (ok) await apres(() => api.deleteEventType(t.id));
              }}
            >
              <Trash2 size={13} aria-hidden />
            </button>
            <Interrupteur actif={!masques.has(t.id)} libelle={traduire("Afficher {nom}", { nom: t.name })} onBascule={() => basculer(t.id)} />
            {nuancierDe === t.id && (
              <Nuancier
                couleur={t.color}
                onChoix={async (c) => {
                  setNuancierDe(null);
                  if (c !== t.color) await apres(() => api.updateEventType(t.id, { color: c }));
                }}
              />
            )}
          </li>
        ))}
        {j && (
          <li className="type-ligne">
            <span className="pastille" style={{ background: COULEUR_J }} />
            <span className="type-nom">
              {traduire("Méthode des J")} <span className="muted small">{traduire("tes révisions")}</span>
            </span>
            <Interrupteur actif={!masques.has(CLE_METHODE_J)} libelle={traduire("Méthode des J")} onBascule={() => basculer(CLE_METHODE_J)} />
          </li>
        )}
      </ul>
      {types.length === 0 && <p className="muted small">{traduire("Ajoute tes propres types (ex. CM, TD, Révision…) ci-dessous.")}</p>}
      {forme ? (
        <FormeNouveauType
          libelle={traduire("Créer")}
          onAnnuler={() => setForme(false)}
          onCreer={async (name, color) => {
            try {
              await api.createEventType({ name, color, position: 9999 });
              setForme(false);
            } catch {
              // The form stays.
            }
            await rechargerTypes();
          }}
        />
      ) : (
        <button type="button" className="btn-ghost" onClick={() => setForme(true)}>
          <Plus size={13} aria-hidden /> {traduire("Nouveau type")}
        </button>
      )}
      <p className="muted small">
        {traduireEnNoeuds("Un intitulé qui commence par {cm}, {ed}, {td} ou {tp} prend ce type tout seul, à l'import d'un {ics} comme à la saisie.", {
          cm: <b>CM</b>,
          ed: <b>ED</b>,
          td: <b>TD</b>,
          tp: <b>TP</b>,
          ics: <code>.ics</code>,
        })}
      </p>
      {bilan && <p className="small">{bilan}</p>}
      <button
        type="button"
        className="btn-ghost"
        disabled={typage}
        onClick={async () => {
          setTypage(true);
          try {
            const r = await typerSansType(types, (title, message, okLabel) => confirmer({ title, message, okLabel }));
            if (r !== null) setBilan(r);
            await onEvenementsChanges();
          } catch {
            // Nothing typed.
          } finally {
            setTypage(false);
          }
        }}
      >
        {typage ? traduire("Lecture du calendrier…") : traduire("Typer les événements sans type")}
      </button>
    </aside>
  );
}
