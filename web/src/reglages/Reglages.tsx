// The application's one settings dialog and the button that opens it. Every
// control saves at once: there is no save or cancel step.
import { lazy, Suspense, useEffect, useState } from "react";
import { FolderOpen, Keyboard, Layers, Settings, Users, type LucideIcon } from "lucide-react";
import { traduire } from "../lib/i18n";
import { aRouvrirSurLeDossier } from "./rouvrir";
import { modLabel } from "./raccourcis";
import type { ModuleId } from "./usage";

// The dialog and its panels load when it is first opened, not with the window.
const Dialogue = lazy(() => import("./DialogueReglages").then((m) => ({ default: m.Dialogue })));

export type OngletReglages = "general" | "etude" | "dossier" | "raccourcis" | "communaute";

interface Onglet {
  id: OngletReglages;
  nom: string;
  icone: LucideIcon;
  flashcards: boolean;
}

export const ONGLETS: readonly Onglet[] = [
  { id: "general", nom: traduire("Général"), icone: Settings, flashcards: false },
  { id: "etude", nom: traduire("Étude"), icone: Layers, flashcards: true },
  { id: "dossier", nom: traduire("Dossier"), icone: FolderOpen, flashcards: false },
  { id: "raccourcis", nom: traduire("Raccourcis"), icone: Keyboard, flashcards: true },
  { id: "communaute", nom: traduire("Communauté"), icone: Users, flashcards: false },
];

/** The tabs listed with these modules on, in order. */
export function ongletsListes(actifs: readonly ModuleId[]): OngletReglages[] {
  const cartes = actifs.includes("flashcards");
  return ONGLETS.filter((o) => !o.flashcards || cartes).map((o) => o.id);
}

/** Only a web address may be handed to the system's browser. */
export function lienWeb(lien: string): boolean {
  try {
    const u = new URL(lien);
    return u.protocol === "https:" || u.protocol === "http:";
  } catch {
    return false;
  }
}

/** The vault path as shown: a home folder ("/Users/name", "/home/name") reads "~". */
export function cheminAffiche(chemin: string): string {
  return chemin.replace(/^\/(?:Users|home)\/[^/\\]+(?=$|\/)/, "~");
}

/** The vault folder's own name: the path's last component. */
export function nomDuDossier(chemin: string | null): string {
  if (!chemin) return "Verolune";
  const parts = chemin.split(/[/\\]/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? chemin;
}

export function Reglages({ enTitre = false }: { enTitre?: boolean }) {
  const [rouvert] = useState(aRouvrirSurLeDossier);
  const [ouvert, setOuvert] = useState(rouvert);
  // Remembered while this button stays on screen.
  const [onglet, setOnglet] = useState<OngletReglages>(rouvert ? "dossier" : "general");
  const nom = traduire("Réglages");

  useEffect(() => {
    const surTouche = (e: KeyboardEvent) => {
      if (!(e.metaKey || e.ctrlKey) || e.key !== ",") return;
      e.preventDefault();
      setOuvert(true);
    };
    window.addEventListener("keydown", surTouche);
    return () => window.removeEventListener("keydown", surTouche);
  }, []);

  return (
    <>
      <button
        type="button"
        className={enTitre ? "icon-btn titlebar-reglages" : "btn-ghost appnav-reglages"}
        title={traduire("Réglages ({touche})", { touche: modLabel(",") })}
        aria-label={nom}
        onClick={() => setOuvert(true)}
      >
        <Settings size={enTitre ? 16 : 14} aria-hidden />
        {!enTitre && <span>{nom}</span>}
      </button>
      {ouvert && (
        <Suspense fallback={null}>
          <Dialogue onglet={onglet} choisir={setOnglet} fermer={() => setOuvert(false)} />
        </Suspense>
      )}
    </>
  );
}
