// The arrangement tools of list pages: folded sections remembered per page,
// the filter and grouping bar, section headers, and subject and part badges.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { ChevronDown, ChevronRight, Pencil, Search } from "lucide-react";
import { traduire } from "../lib/i18n";
import { ecrireStockage, lireStockage } from "../lib/stockage";

/**
 * The stored folded keys. Storage may hold anything (hand edits, another
 * version): only an array counts, and only its text entries.
 */
export function lireReplis(cle: string): Set<string> {
  const brut = lireStockage(cle);
  if (brut === null) return new Set();
  try {
    const lu: unknown = JSON.parse(brut);
    return Array.isArray(lu) ? new Set(lu.filter((v): v is string => typeof v === "string")) : new Set();
  } catch {
    return new Set();
  }
}

export function useReplis(cle: string): { replis: ReadonlySet<string>; basculer: (section: string) => void } {
  const [replis, setReplis] = useState<ReadonlySet<string>>(() => lireReplis(cle));
  const cleRef = useRef(cle);
  cleRef.current = cle;
  const basculer = useCallback((section: string) => {
    setReplis((avant) => {
      const apres = new Set(avant);
      if (apres.has(section)) apres.delete(section);
      else apres.add(section);
      ecrireStockage(cleRef.current, JSON.stringify([...apres]));
      return apres;
    });
  }, []);
  return { replis, basculer };
}

export interface BarreRangementProps {
  filtre: string;
  onFiltre: (texte: string) => void;
  groupe: boolean;
  onGroupe: (groupe: boolean) => void;
  quoi?: string;
  groupePossible?: boolean;
}

export function BarreRangement({ filtre, onFiltre, groupe, onGroupe, quoi, groupePossible = true }: BarreRangementProps) {
  return (
    <div className="rng-barre">
      <label className="rng-filtre">
        <Search size={13} aria-hidden />
        <input
          type="search"
          value={filtre}
          placeholder={quoi ?? traduire("Filtrer par nom")}
          aria-label={quoi ?? traduire("Filtrer par nom")}
          onChange={(e) => onFiltre(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape" && filtre !== "") {
              e.preventDefault();
              onFiltre("");
            }
          }}
        />
      </label>
      {groupePossible && (
        <div className="seg rng-seg" role="group">
          <button type="button" className={groupe ? "on" : undefined} aria-pressed={groupe} onClick={() => onGroupe(true)}>
            {traduire("Par matière")}
          </button>
          <button type="button" className={!groupe ? "on" : undefined} aria-pressed={!groupe} onClick={() => onGroupe(false)}>
            {traduire("À plat")}
          </button>
        </div>
      )}
    </div>
  );
}

export interface EnteteSectionProps {
  nom: string;
  compte?: ReactNode;
  replie: boolean;
  onBasculer: () => void;
  onRenomme?: (nom: string) => void;
  fin?: ReactNode;
}

function NomRenommable({ nom, onRenomme }: { nom: string; onRenomme: (nom: string) => void }) {
  const [edition, setEdition] = useState(false);
  const [texte, setTexte] = useState(nom);
  const champ = useRef<HTMLInputElement>(null);
  const fini = useRef(false);
  useEffect(() => {
    if (edition) champ.current?.select();
  }, [edition]);
  const terminer = (garder: boolean) => {
    if (fini.current) return;
    fini.current = true;
    setEdition(false);
    const propre = texte.trim();
    if (garder && propre !== "" && propre !== nom) onRenomme(propre);
  };
  if (edition) {
    return (
      <input
        ref={champ}
        className="rng-nom-champ"
        value={texte}
        autoFocus
        aria-label={traduire("Renommer cette matière (partout dans l'application)")}
        onClick={(e) => e.stopPropagation()}
        onMouseDown={(e) => e.stopPropagation()}
        onChange={(e) => setTexte(e.target.value)}
        onBlur={() => terminer(true)}
        onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
          e.stopPropagation();
          if (e.key === "Enter") {
            e.preventDefault();
            terminer(true);
          } else if (e.key === "Escape") {
            e.preventDefault();
            terminer(false);
          }
        }}
      />
    );
  }
  return (
    <button
      type="button"
      className="rng-nom renommable"
      title={traduire("Renommer cette matière (partout dans l'application)")}
      onClick={(e) => {
        e.stopPropagation();
        fini.current = false;
        setTexte(nom);
        setEdition(true);
      }}
    >
      {nom}
      <Pencil size={11} aria-hidden className="rng-crayon" />
    </button>
  );
}

export function EnteteSection({ nom, compte, replie, onBasculer, onRenomme, fin }: EnteteSectionProps) {
  return (
    <div className="rng-section-head" onClick={onBasculer}>
      <button
        type="button"
        className="rng-plier"
        title={replie ? traduire("Déplier") : traduire("Replier")}
        aria-label={replie ? traduire("Déplier") : traduire("Replier")}
        aria-expanded={!replie}
        onClick={(e) => {
          e.stopPropagation();
          onBasculer();
        }}
      >
        {replie ? <ChevronRight size={14} aria-hidden /> : <ChevronDown size={14} aria-hidden />}
      </button>
      {onRenomme ? <NomRenommable nom={nom} onRenomme={onRenomme} /> : <span className="rng-nom">{nom}</span>}
      {compte != null && <span className="rng-compte">{compte}</span>}
      {fin != null && <span className="rng-fin">{fin}</span>}
    </div>
  );
}

export function BadgeMatiere({ nom, couleur, second }: { nom?: string | null; couleur?: string | null; second?: string | null }) {
  if (!nom) {
    return (
      <span className="vgn-tag sans" title={traduire("Non rattaché à une matière")}>
        {traduire("Sans matière")}
      </span>
    );
  }
  return (
    <span className="vgn-tag" title={traduire("Matière : {nom}", { nom })}>
      <span className="vgn-point" style={{ background: couleur || "var(--neutral)" }} aria-hidden />
      <span className="vgn-nom">{nom}</span>
      {second ? (
        <>
          <span className="vgn-sep" aria-hidden>
            /
          </span>
          <span className="vgn-nom">{second}</span>
        </>
      ) : null}
    </span>
  );
}

export function BadgePartie({ nom, couleur }: { nom?: string | null; couleur?: string | null }) {
  if (!nom) return null;
  return (
    <span className="vgn-tag sousrang" title={traduire("Partie : {nom}", { nom })}>
      <span className="vgn-point" style={{ background: couleur || "var(--neutral)" }} aria-hidden />
      <span className="vgn-nom">{nom}</span>
    </span>
  );
}
