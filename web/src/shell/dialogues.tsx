// The dialog service: a prompt, a confirmation and a choice, drawn over the
// screens. Screens never use the web view's own prompt or confirm boxes.
import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { traduire } from "../lib/i18n";
import { focaliserApresClavier, ouvrirClavier } from "../input/clavier";
import type { DemandeChoix, DemandeConfirmation, DemandeSaisie, DemanderChoix, DemanderConfirmation, DemanderSaisie } from "../lib/shell/dialogues";
import { marquerTraitee } from "./echap";

export type { DemandeChoix, DemandeConfirmation, DemandeSaisie, OptionChoix } from "../lib/shell/dialogues";


interface Service {
  saisie: DemanderSaisie;
  confirmation: DemanderConfirmation;
  choix: DemanderChoix;
}

// Outside the service (setup, loading and error screens) every request is answered at once.
const SANS_SERVICE: Service = {
  saisie: async () => undefined,
  confirmation: async () => false,
  choix: async () => undefined,
};

const Contexte = createContext<Service>(SANS_SERVICE);

export const usePrompt = (): DemanderSaisie => useContext(Contexte).saisie;
export const useConfirm = (): DemanderConfirmation => useContext(Contexte).confirmation;
export const useChoix = (): DemanderChoix => useContext(Contexte).choix;

interface Ouverte<D, R> {
  demande: D;
  repondre: (r: R) => void;
}

/** One open request per kind; a later request of a kind takes the box over. */
function useDemande<D, R>(parDefaut: R) {
  const [ouverte, setOuverte] = useState<Ouverte<D, R> | null>(null);
  const courante = useRef<Ouverte<D, R> | null>(null);
  const demander = useRef((demande: D) =>
    new Promise<R>((ok) => {
      courante.current?.repondre(parDefaut);
      const o: Ouverte<D, R> = {
        demande,
        repondre: (r) => {
          if (courante.current === o) {
            courante.current = null;
            setOuverte(null);
          }
          ok(r);
        },
      };
      courante.current = o;
      setOuverte(o);
    }),
  ).current;
  return [ouverte, demander] as const;
}

const enDemande = <T extends { title: string }>(d: T | string): T => (typeof d === "string" ? ({ title: d } as T) : d);

export function DialogProvider({ children }: { children: ReactNode }) {
  const [saisie, demanderSaisie] = useDemande<DemandeSaisie, string | undefined>(undefined);
  const [confirmation, demanderConfirmation] = useDemande<DemandeConfirmation, boolean>(false);
  const [choix, demanderChoix] = useDemande<DemandeChoix<unknown>, unknown>(undefined);

  const service = useRef<Service>({
    saisie: (d) => {
      // Within the user's gesture, so that a touch device opens its keyboard.
      ouvrirClavier();
      return demanderSaisie(enDemande(d));
    },
    confirmation: (d) => demanderConfirmation(enDemande(d)),
    choix: <V,>(d: DemandeChoix<V>) => demanderChoix(d as DemandeChoix<unknown>) as Promise<V | undefined>,
  }).current;

  return (
    <Contexte.Provider value={service}>
      {children}
      {choix && <BoiteChoix {...choix} />}
      {confirmation && <BoiteConfirmation {...confirmation} />}
      {saisie && <BoiteSaisie {...saisie} />}
    </Contexte.Provider>
  );
}

function Fond({ annuler, children }: { annuler: () => void; children: ReactNode }) {
  return (
    <div
      className="prompt-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) annuler();
      }}
    >
      {children}
    </div>
  );
}

function BoiteSaisie({ demande, repondre }: Ouverte<DemandeSaisie, string | undefined>) {
  const [texte, setTexte] = useState(demande.defaultValue ?? "");
  const champ = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setTexte(demande.defaultValue ?? "");
    focaliserApresClavier(champ.current);
  }, [demande]);
  const valider = () => {
    const t = texte.trim();
    repondre(t === "" ? (demande.videPermis ? "" : undefined) : t);
  };
  return (
    <Fond annuler={() => repondre(undefined)}>
      <form
        className="prompt-box"
        role="dialog"
        aria-modal="true"
        aria-label={demande.title}
        onSubmit={(e) => {
          e.preventDefault();
          valider();
        }}
      >
        <label className="prompt-label" htmlFor="prompt-champ">
          {demande.title}
        </label>
        {demande.message && <p className="prompt-message">{demande.message}</p>}
        <input
          id="prompt-champ"
          ref={champ}
          type={demande.type === "number" ? "number" : "text"}
          value={texte}
          placeholder={demande.placeholder}
          onChange={(e) => setTexte(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Escape") return;
            marquerTraitee(e.nativeEvent);
            e.preventDefault();
            repondre(undefined);
          }}
        />
        <div className="prompt-actions">
          <button type="button" className="link" onClick={() => repondre(undefined)}>
            {traduire("Annuler")}
          </button>
          <button type="submit" className="btn-add">
            {demande.okLabel ?? traduire("OK")}
          </button>
        </div>
      </form>
    </Fond>
  );
}

function BoiteConfirmation({ demande, repondre }: Ouverte<DemandeConfirmation, boolean>) {
  const ok = useRef<HTMLButtonElement>(null);
  useEffect(() => ok.current?.focus(), [demande]);
  return (
    <Fond annuler={() => repondre(false)}>
      <div className="prompt-box" role="dialog" aria-modal="true" aria-label={demande.title}>
        <div className="prompt-label">{demande.title}</div>
        {demande.message && <p className="prompt-message">{demande.message}</p>}
        <div className="prompt-actions">
          <button type="button" className="link" onClick={() => repondre(false)}>
            {demande.cancelLabel ?? traduire("Annuler")}
          </button>
          <button
            type="button"
            ref={ok}
            className={demande.danger ? "btn-add btn-danger" : "btn-add"}
            onClick={() => repondre(true)}
          >
            {demande.okLabel ?? traduire("Confirmer")}
          </button>
        </div>
      </div>
    </Fond>
  );
}

function BoiteChoix({ demande, repondre }: Ouverte<DemandeChoix<unknown>, unknown>) {
  const premier = useRef<HTMLButtonElement>(null);
  useEffect(() => premier.current?.focus(), [demande]);
  return (
    <Fond annuler={() => repondre(undefined)}>
      <div
        className="prompt-box"
        role="dialog"
        aria-modal="true"
        aria-label={demande.title}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          marquerTraitee(e.nativeEvent);
          repondre(undefined);
        }}
      >
        <div className="prompt-label">{demande.title}</div>
        {demande.message && <p className="prompt-message">{demande.message}</p>}
        <div className="prompt-choix">
          {demande.options.map((o, i) => (
            <button
              key={i}
              type="button"
              ref={i === 0 ? premier : undefined}
              className="prompt-choix-item"
              onClick={() => repondre(o.valeur)}
            >
              <span>{o.libelle}</span>
              {o.aide && <span className="small muted">{o.aide}</span>}
            </button>
          ))}
        </div>
        <div className="prompt-actions">
          <button type="button" className="link" onClick={() => repondre(undefined)}>
            {demande.cancelLabel ?? traduire("Annuler")}
          </button>
        </div>
      </div>
    </Fond>
  );
}
