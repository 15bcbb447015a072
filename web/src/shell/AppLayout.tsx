// The shell of most screens: the side navigation, the title bar and the
// main area, with two places the current page may fill with its own content.
import { createContext, useCallback, useContext, useEffect, useState, type ReactNode } from "react";
import {
  BookOpen,
  CalendarClock,
  GraduationCap,
  LayoutDashboard,
  ListChecks,
  Search,
  type LucideIcon,
} from "lucide-react";
import { NavLink, Outlet, useLocation, useNavigate } from "react-router-dom";
import { traduire } from "../lib/i18n";
import { ecrireStockage } from "../lib/stockage";
import { lastSemesterId } from "../settings/semestre";
import { aUnModule, modulesActifs, useModuleActif, useModulesActifs, type ModuleId } from "../settings/usage";
import { CompteARebours } from "./CompteARebours";
import { MARQUES, marquerApresImage } from "./marques";
import { PaletteRecherche } from "./PaletteRecherche";
import { ChoixUsage } from "../settings/ChoixUsage";
import { ToastDocumentsRepris } from "../library/ToastDocumentsRepris";
import { Reglages } from "../settings/Reglages";
import { LocalWriteBadge, SendsBlockedPanel } from "../folder/Badges";

export interface EntreeNav {
  chemin: string;
  label: string;
  icone: LucideIcon;
  exact: boolean;
  modules: readonly ModuleId[];
}

export const NAV_ENTRIES: readonly EntreeNav[] = [
  { chemin: "/", label: traduire("Tableau de bord"), icone: LayoutDashboard, exact: true, modules: ["flashcards"] },
  { chemin: "/planning", label: traduire("Planning"), icone: CalendarClock, exact: false, modules: ["planning", "j"] },
  { chemin: "/library", label: traduire("Cours"), icone: BookOpen, exact: false, modules: ["cours"] },
  { chemin: "/flashcards", label: traduire("Flashcards"), icone: GraduationCap, exact: false, modules: ["flashcards"] },
  { chemin: "/qcm", label: traduire("QCM"), icone: ListChecks, exact: false, modules: ["qcm"] },
];

// One context per place: a page that fills one is not drawn again when the other comes or goes.
const ContexteNav = createContext<HTMLElement | null>(null);
const ContexteTitre = createContext<HTMLElement | null>(null);

/** The layout's navigation place for the current page; none while the navigation is compact. */
export const useNavSlot = (): HTMLElement | null => useContext(ContexteNav);
export const useTitlebarSlot = (): HTMLElement | null => useContext(ContexteTitre);

/**
 * The title bar's place, made with the layout rather than drawn in it: the
 * page has it from its own first drawing, so the first screen's header goes
 * straight into the bar, with no second drawing of the page once the bar
 * exists and no header moved into it.
 */
function nouvellePlaceTitre(): HTMLElement | null {
  if (typeof document === "undefined") return null;
  const place = document.createElement("div");
  place.className = "titlebar-page";
  return place;
}

const REQUETE_ETROITE = "(max-width: 900px)";

function compacteMaintenant(): boolean {
  if (typeof document === "undefined") return false;
  const etroite = globalThis.matchMedia?.(REQUETE_ETROITE).matches ?? false;
  return document.documentElement.classList.contains("doigt") && etroite;
}

/** A finger device with a narrow window gets the compact navigation. */
export function useNavCompacte(): boolean {
  const [compacte, setCompacte] = useState(compacteMaintenant);
  useEffect(() => {
    setCompacte(compacteMaintenant());
    const requete = globalThis.matchMedia?.(REQUETE_ETROITE);
    if (!requete) return;
    const suivre = () => setCompacte(compacteMaintenant());
    requete.addEventListener("change", suivre);
    return () => requete.removeEventListener("change", suivre);
  }, []);
  return compacte;
}

function EntreeNavigation({ entree }: { entree: EntreeNav }) {
  const naviguer = useNavigate();
  const label = entree.label;
  const Icone = entree.icone;
  return (
    <NavLink
      to={entree.chemin}
      end={entree.exact}
      className={({ isActive }) => (isActive ? "appnav-item active" : "appnav-item")}
      title={label}
      onClick={(e) => {
        if (entree.chemin !== "/library") return;
        // Read at each press: the library records the semester it shows.
        const semestre = lastSemesterId();
        if (!semestre) return;
        e.preventDefault();
        naviguer(`/library/semestre/${encodeURIComponent(semestre)}`);
      }}
    >
      <Icone size={16} strokeWidth={1.75} aria-hidden />
      <span className="appnav-label">{label}</span>
    </NavLink>
  );
}

function surAccueilOuPlanning(chemin: string): boolean {
  return chemin === "/" || chemin.startsWith("/planning");
}

export function AppLayout({ children }: { children?: ReactNode }) {
  const actifs = useModulesActifs();
  const cours = useModuleActif("cours");
  const planning = useModuleActif("planning");
  const compacte = useNavCompacte();
  const { pathname } = useLocation();
  const [placeNav, setPlaceNav] = useState<HTMLElement | null>(null);
  const [placeTitre] = useState(nouvellePlaceTitre);
  // The place is the bar's first child, before the layout's own buttons.
  const poserPlaceTitre = useCallback(
    (barre: HTMLElement | null) => {
      if (barre && placeTitre && placeTitre.parentNode !== barre) barre.insertBefore(placeTitre, barre.firstChild);
    },
    [placeTitre],
  );
  const [palette, setPalette] = useState(false);

  useEffect(() => marquerApresImage(MARQUES.disposition), []);

  useEffect(() => {
    // Nothing reads this older setting any more.
    ecrireStockage("tressin.navmode", null);
  }, []);

  useEffect(() => {
    const surTouche = (e: KeyboardEvent) => {
      if (!(e.metaKey || e.ctrlKey) || e.code !== "KeyK") return;
      // Read at each press: the modules may have changed since the layout came.
      if (!aUnModule(modulesActifs(), "cours")) return;
      e.preventDefault();
      setPalette((p) => !p);
    };
    window.addEventListener("keydown", surTouche);
    return () => window.removeEventListener("keydown", surTouche);
  }, []);

  const ici = surAccueilOuPlanning(pathname);
  return (
    <ContexteTitre.Provider value={placeTitre}>
      <ContexteNav.Provider value={compacte ? null : placeNav}>
        <div className="shell">
          <div className="shell-body">
            <nav className="appnav" aria-label={traduire("Navigation")}>
              <div className="brand">
                <span className="brand-nom">Verolune</span>
              </div>
              {NAV_ENTRIES.filter((e) => aUnModule(actifs, e.modules)).map((e) => (
                <EntreeNavigation key={e.chemin} entree={e} />
              ))}
              {!compacte && <div className="appnav-page" ref={setPlaceNav} />}
              {!compacte && (
                <div className="appnav-foot">
                  <div className="appnav-foot-row rangee">
                    <Reglages />
                  </div>
                </div>
              )}
            </nav>
            <div className="appcol">
              <header className="titlebar" ref={poserPlaceTitre}>
                <div className="titlebar-right">
                  <LocalWriteBadge />
                  <SendsBlockedPanel />
                  {ici && cours && (
                    <button
                      type="button"
                      className="titlebar-search"
                      title={traduire("Chercher un poly")}
                      onClick={() => setPalette(true)}
                    >
                      <Search size={13} aria-hidden />
                      <span>{traduire("Chercher un poly…")}</span>
                    </button>
                  )}
                  {ici && planning && <CompteARebours />}
                  {compacte && <Reglages enTitre />}
                </div>
              </header>
              <main className="appmain">{children ?? <Outlet />}</main>
            </div>
          </div>
          <PaletteRecherche open={palette && cours} onClose={() => setPalette(false)} />
          <ChoixUsage variante="premier" />
          <ToastDocumentsRepris />
        </div>
      </ContexteNav.Provider>
    </ContexteTitre.Provider>
  );
}
