// The first-run choices (modules and studies), and the studies selector of
// the settings dialog.
import { useEffect, useRef, useState } from "react";
import { Check, SlidersHorizontal } from "lucide-react";
import { usePiegeFocus } from "../components/piegeFocus";
import { apresLaDisposition } from "../shell/marques";
import { traduire } from "../lib/i18n";
import {
  choisirModules,
  choisirParcours,
  estExternat,
  FILIERES,
  MODULES,
  modulesActifs,
  moduleJPourFiliere,
  PRESETS_USAGE,
  useModulesActifs,
  useParcours,
  parcours as parcoursCourant,
  usageChoisi,
  type ModuleId,
  type Parcours,
} from "./usage";

/** The selection after choosing a filiere: the J-method follows the studies, or is left alone. */
export function selectionPourFiliere(selection: readonly ModuleId[], filiere: string | null): ModuleId[] {
  const j = moduleJPourFiliere(filiere);
  if (j === true && !selection.includes("j")) return [...selection, "j"];
  if (j === false) return selection.filter((m) => m !== "j");
  return [...selection];
}

const memeEnsemble = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((x) => b.includes(x));

function noteSousJ(selection: readonly ModuleId[], p: Parcours): string | null {
  if (p.filiere === "lettres") return traduire("Utile pour les auteurs et les notions. La dissertation, elle, s'entraîne en écrivant.");
  if (!selection.includes("j")) return null;
  if (estExternat(p)) return traduire("Avec les 367 items des EDN, à chercher par numéro ou par mot.");
  if (p.filiere === "medecine" && p.etape !== "internat") return traduire("Tes polys et tes chapitres. Les items des EDN s'ajoutent à l'externat.");
  return null;
}

export function ChoixUsage({ variante = "premier" }: { variante?: "premier" }) {
  // It opens over the first screen once that screen is on view: drawn in
  // that screen's own frame, its veil and shadow, painted over the whole
  // window, would hold the frame back.
  const [ouvert, setOuvert] = useState(false);
  useEffect(() => {
    if (variante !== "premier" || usageChoisi()) return;
    let monte = true;
    void apresLaDisposition().then(() => {
      if (monte && !usageChoisi()) setOuvert(true);
    });
    return () => {
      monte = false;
    };
  }, [variante]);
  const [selection, setSelection] = useState<ModuleId[]>(() => [...modulesActifs()]);
  const [etudes, setEtudes] = useState<Parcours>(parcoursCourant);
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, ouvert);
  if (!ouvert) return null;

  const terminer = () => {
    choisirModules(selection);
    choisirParcours(etudes);
    setOuvert(false);
  };
  const filiere = FILIERES.find((f) => f.id === etudes.filiere);
  const note = noteSousJ(selection, etudes);

  return (
    <div
      className="modal-back"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) terminer();
      }}
    >
      <div ref={boite} className="modal usage" role="dialog" aria-modal="true" aria-labelledby="usage-titre">
        <h2 id="usage-titre" className="usage-titre">
          <SlidersHorizontal size={18} aria-hidden />
          {traduire("Qu'est-ce que tu viens faire ici ?")}
        </h2>
        <p className="usage-phrase">
          {traduire("Ce que tu n'utilises pas disparaît des onglets. Rien n'est effacé : tu peux tout rallumer ici quand tu veux.")}
        </p>
        <label className="usage-etudes">
          <span className="usage-legende">{traduire("Tes études")}</span>
          <select
            aria-label={traduire("Filière")}
            value={etudes.filiere ?? ""}
            onChange={(e) => {
              const id = e.target.value || null;
              setEtudes({ filiere: id, etape: null });
              setSelection((s) => selectionPourFiliere(s, id));
            }}
          >
            <option value="">{traduire("Je préfère ne pas dire")}</option>
            {FILIERES.map((f) => (
              <option key={f.id} value={f.id}>
                {f.label}
              </option>
            ))}
          </select>
        </label>
        {filiere && filiere.etapes.length > 0 && (
          <div className="seg usage-etapes" role="radiogroup" aria-label={traduire("Année")}>
            {filiere.etapes.map((e) => (
              <button
                key={e.id}
                type="button"
                role="radio"
                aria-checked={etudes.etape === e.id}
                className={etudes.etape === e.id ? "on" : undefined}
                onClick={() => setEtudes({ filiere: filiere.id, etape: e.id })}
              >
                {e.label}
              </button>
            ))}
          </div>
        )}
        <div className="usage-presets">
          {PRESETS_USAGE.map((p) => {
            const choisi = memeEnsemble(p.modules, selection);
            return (
              <button
                key={p.id}
                type="button"
                className={choisi ? "usage-preset on" : "usage-preset"}
                aria-pressed={choisi}
                onClick={() => setSelection([...p.modules])}
              >
                {p.label}
              </button>
            );
          })}
        </div>
        <ul className="usage-modules">
          {MODULES.map((m) => (
            <li key={m.id}>
              <label className="usage-module">
                <input
                  type="checkbox"
                  checked={selection.includes(m.id)}
                  onChange={(e) =>
                    setSelection((s) => (e.target.checked ? [...s.filter((x) => x !== m.id), m.id] : s.filter((x) => x !== m.id)))
                  }
                />
                <span>
                  <b>{m.label}</b>
                  <span className="usage-module-phrase">{m.phrase}</span>
                  {m.id === "j" && note && <span className="usage-note">{note}</span>}
                </span>
              </label>
            </li>
          ))}
        </ul>
        <div className="usage-pied">
          <button type="button" className="btn-add" disabled={selection.length === 0} onClick={terminer}>
            <Check size={14} aria-hidden />
            {traduire("Terminé")}
          </button>
        </div>
      </div>
    </div>
  );
}

export function ChoixEtudes() {
  const etudes = useParcours();
  const actifs = useModulesActifs();
  const filiere = FILIERES.find((f) => f.id === etudes.filiere);
  return (
    <div className="choix-etudes">
      <select
        aria-label={traduire("Filière")}
        value={etudes.filiere ?? ""}
        onChange={(e) => {
          const id = e.target.value || null;
          choisirParcours({ filiere: id, etape: null });
          const j = moduleJPourFiliere(id);
          if (j === true && !actifs.includes("j")) choisirModules([...actifs, "j"]);
          // Never the last module: switching everything off is not a choice.
          if (j === false && actifs.includes("j") && actifs.length > 1) choisirModules(actifs.filter((m) => m !== "j"));
        }}
      >
        <option value="">{traduire("Non précisées")}</option>
        {FILIERES.map((f) => (
          <option key={f.id} value={f.id}>
            {f.label}
          </option>
        ))}
      </select>
      {filiere && filiere.etapes.length > 0 && (
        <select
          aria-label={traduire("Année")}
          value={etudes.etape ?? ""}
          onChange={(e) => choisirParcours({ filiere: filiere.id, etape: e.target.value || null })}
        >
          <option value="">{traduire("Année ?")}</option>
          {filiere.etapes.map((et) => (
            <option key={et.id} value={et.id}>
              {et.label}
            </option>
          ))}
        </select>
      )}
    </div>
  );
}
