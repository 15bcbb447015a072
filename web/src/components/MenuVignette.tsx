// The "more actions" menu of a tile or a header, with optional drawers that
// show a small panel in place of the list; and the option list that such a
// drawer often holds (filterable past a few options, grouped by heading).
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Check, ChevronLeft, ChevronRight } from "lucide-react";
import { traduire } from "../lib/i18n";
import { marquerTraitee } from "../shell/echap";
import { normaliserFiltre } from "../lib/sections";
import { IconeMenu } from "./IconesPoints";
import { deplacerDansMenu, focalisables } from "./piegeFocus";

export { grouperEnSections, normaliserFiltre, SECTION_SANS, SECTION_TOUT } from "../lib/sections";
export type { OptionsSections, Section, SousSection } from "../lib/sections";

export interface Tiroir {
  titre: string;
  rendu: (fermer: () => void) => ReactNode;
}

export interface ItemMenu {
  cle: string;
  libelle: string;
  icone?: ReactNode;
  danger?: boolean;
  separe?: boolean;
  marque?: boolean;
  indice?: ReactNode;
  onChoisir?: () => void;
  tiroir?: Tiroir;
}

export interface MenuVignetteProps {
  items: readonly ItemMenu[];
  titre?: string;
  vers?: "bas" | "haut";
}

// One element for every menu button: drawn on every tile of a long grid.
const ICONE_MENU = <IconeMenu />;

export function MenuVignette({ items, titre, vers = "bas" }: MenuVignetteProps) {
  const [ouvert, setOuvert] = useState(false);
  const [tiroir, setTiroir] = useState<string | null>(null);
  const racine = useRef<HTMLDivElement>(null);
  const bouton = useRef<HTMLButtonElement>(null);
  const panneau = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const nom = titre ?? traduire("Autres actions");

  const fermer = () => {
    setOuvert(false);
    setTiroir(null);
  };
  // Closing by the keyboard or by a choice gives the focus back to the
  // button, so that the keyboard goes on from where the menu was.
  const fermerVersLeBouton = () => {
    fermer();
    bouton.current?.focus();
  };

  // The first entry (or the drawer's first control) takes the focus.
  useEffect(() => {
    if (!ouvert || !panneau.current) return;
    if (panneau.current.contains(document.activeElement)) return;
    focalisables(panneau.current)[0]?.focus();
  }, [ouvert, tiroir]);

  useEffect(() => {
    if (!ouvert) return;
    const dehors = (e: MouseEvent) => {
      if (racine.current && e.target instanceof Node && !racine.current.contains(e.target)) {
        fermer();
        // A press on something that takes the focus keeps it; elsewhere the focus comes back to the button.
        setTimeout(() => {
          if (document.activeElement === document.body || document.activeElement === null) bouton.current?.focus();
        }, 0);
      }
    };
    const echap = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      marquerTraitee(e);
      setTiroir((t) => {
        if (t === null) {
          setOuvert(false);
          bouton.current?.focus();
        }
        return null;
      });
    };
    document.addEventListener("mousedown", dehors);
    window.addEventListener("keydown", echap, true);
    return () => {
      document.removeEventListener("mousedown", dehors);
      window.removeEventListener("keydown", echap, true);
    };
  }, [ouvert]);

  // The panel is placed in the window itself: a scrolling page or the side
  // navigation beside it would otherwise cut it. It keeps to the button's end
  // and side, moved back inside the window when it would leave it.
  useLayoutEffect(() => {
    if (!ouvert) {
      setPlace(null);
      return;
    }
    const placer = () => {
      const b = bouton.current?.getBoundingClientRect();
      const p = panneau.current?.getBoundingClientRect();
      if (!b || !p) return;
      const marge = 8;
      const entre = (v: number, min: number, max: number) => Math.max(min, Math.min(v, max));
      const left = entre(b.right - p.width, marge, window.innerWidth - marge - p.width);
      const dessous = b.bottom + 4;
      const dessus = b.top - 4 - p.height;
      let top = vers === "haut" ? dessus : dessous;
      if (vers === "haut" && top < marge && dessous + p.height <= window.innerHeight - marge) top = dessous;
      if (vers === "bas" && top + p.height > window.innerHeight - marge && dessus >= marge) top = dessus;
      top = entre(top, marge, window.innerHeight - marge - p.height);
      setPlace((avant) => (avant && avant.left === left && avant.top === top ? avant : { left, top }));
    };
    placer();
    window.addEventListener("resize", placer);
    window.addEventListener("scroll", placer, true);
    return () => {
      window.removeEventListener("resize", placer);
      window.removeEventListener("scroll", placer, true);
    };
  }, [ouvert, tiroir, vers]);

  if (items.length === 0) return null;
  const actif = tiroir === null ? undefined : items.find((i) => i.cle === tiroir && i.tiroir);

  return (
    <div className={`mvi${ouvert ? " ouvert" : ""}`} ref={racine}>
      <button
        ref={bouton}
        type="button"
        className="mvi-bouton"
        title={nom}
        aria-label={nom}
        aria-haspopup="menu"
        aria-expanded={ouvert}
        onClick={(e) => {
          e.stopPropagation();
          setTiroir(null);
          setOuvert((o) => !o);
        }}
      >
        {ICONE_MENU}
      </button>
      {ouvert && (
        <div
          ref={panneau}
          className={`mvi-panneau${vers === "haut" ? " vers-haut" : ""}${actif ? " avec-tiroir" : ""}${place ? " place" : ""}`}
          style={place ? { left: place.left, top: place.top } : undefined}
          role="menu"
          aria-label={nom}
          onClick={(e) => e.stopPropagation()}
          onKeyDown={(e) => {
            if (panneau.current) deplacerDansMenu(e, panneau.current);
          }}
        >
          {actif?.tiroir ? (
            <>
              <div className="mvi-entete">
                <button
                  type="button"
                  className="mvi-retour"
                  title={traduire("Retour au menu")}
                  aria-label={traduire("Retour au menu")}
                  onClick={() => setTiroir(null)}
                >
                  <ChevronLeft size={14} aria-hidden />
                </button>
                <strong>{actif.tiroir.titre}</strong>
              </div>
              <div className="mvi-tiroir">{actif.tiroir.rendu(fermer)}</div>
            </>
          ) : (
            items.map((item) => (
              <button
                key={item.cle}
                type="button"
                role="menuitem"
                className={`mvi-item${item.danger ? " danger" : ""}${item.separe ? " separe" : ""}`}
                onClick={() => {
                  if (item.tiroir) {
                    setTiroir(item.cle);
                    return;
                  }
                  fermerVersLeBouton();
                  item.onChoisir?.();
                }}
              >
                {item.icone != null && <span className="mvi-icone">{item.icone}</span>}
                <span className="mvi-libelle">{item.libelle}</span>
                {item.marque && <span className="mvi-marque" aria-hidden />}
                {item.indice != null && <span className="mvi-indice">{item.indice}</span>}
                {item.tiroir && <ChevronRight size={13} aria-hidden className="mvi-chevron" />}
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}

export interface OptionListe {
  id: string;
  nom: string;
  groupe?: string | null;
}

export interface ListeOptionsProps {
  options: readonly OptionListe[];
  valeur: string | null | undefined;
  onChoisir: (id: string | null) => void;
  vide?: string;
  seuilFiltre?: number;
}

export function ListeOptions({ options, valeur, onChoisir, vide, seuilFiltre = 9 }: ListeOptionsProps) {
  const [filtre, setFiltre] = useState("");
  const avecFiltre = options.length >= seuilFiltre;
  const plie = normaliserFiltre(filtre.trim());
  const gardees = useMemo(
    () => (plie === "" ? options : options.filter((o) => normaliserFiltre(o.nom).includes(plie))),
    [options, plie],
  );
  const lignes: ReactNode[] = [];
  let groupe: string | null | undefined;
  for (const o of gardees) {
    if (o.groupe && o.groupe !== groupe) {
      lignes.push(
        <div key={`g:${lignes.length}:${o.groupe}`} className="mvi-groupe" role="presentation">
          {o.groupe}
        </div>,
      );
    }
    groupe = o.groupe;
    const choisi = o.id === valeur;
    lignes.push(
      <button
        key={o.id}
        type="button"
        role="menuitemradio"
        aria-checked={choisi}
        className={`mvi-choix${choisi ? " on" : ""}`}
        onClick={() => onChoisir(o.id)}
      >
        <span className="mvi-libelle">{o.nom}</span>
        {choisi && <Check size={13} aria-hidden />}
      </button>,
    );
  }
  return (
    <div className="mvi-options">
      {avecFiltre && (
        <input
          className="mvi-filtre"
          type="search"
          autoFocus
          value={filtre}
          placeholder={traduire("Chercher…")}
          aria-label={traduire("Chercher…")}
          onChange={(e) => setFiltre(e.target.value)}
        />
      )}
      <div className="mvi-liste" role="menu">
        {vide !== undefined && plie === "" && (
          <button
            type="button"
            role="menuitemradio"
            aria-checked={valeur == null}
            className={`mvi-choix sourd${valeur == null ? " on" : ""}`}
            onClick={() => onChoisir(null)}
          >
            <span className="mvi-libelle">{vide}</span>
            {valeur == null && <Check size={13} aria-hidden />}
          </button>
        )}
        {lignes}
        {gardees.length === 0 && <div className="mvi-vide">{traduire("Rien à ce nom.")}</div>}
      </div>
    </div>
  );
}
