// The application's one settings dialog and the button that opens it. Every
// control saves at once: there is no save or cancel step.
import { useEffect, useState, type ReactNode } from "react";
import {
  AppWindow,
  BookOpen,
  CalendarDays,
  FolderOpen,
  GraduationCap,
  Keyboard,
  Languages,
  Layers,
  ListChecks,
  MessageCircle,
  RefreshCw,
  Repeat,
  Settings,
  SunMoon,
  Users,
  type LucideIcon,
} from "lucide-react";
import { changerLangue, choixDeLangue, traduire, type ChoixLangue } from "../lib/i18n";
import { choisirTheme, choixDeTheme, type ChoixTheme } from "../lib/theme";
import { openUrl, vaultRoot } from "../lib/bridge";
import { AutreFenetre } from "../cadre/AutreFenetre";
import { useEchap } from "../cadre/echap";
import { estFenetreSecondaire } from "../cadre/fenetres";
import { toutPerimer } from "../cadre/requetes";
import { FolderPanel, FolderSyncButton, IcloudPanel, StudySettingsPanel } from "../cadre/provisoiresCadre";
import { aRouvrirSurLeDossier } from "./rouvrir";
import { ChoixEtudes } from "./ChoixUsage";
import { modLabel } from "./raccourcis";
import { ShortcutEditor } from "./ShortcutEditor";
import { choisirModules, MODULES, useModulesActifs, type ModuleId } from "./usage";

export type OngletReglages = "general" | "etude" | "dossier" | "raccourcis" | "communaute";

interface Onglet {
  id: OngletReglages;
  nom: string;
  icone: LucideIcon;
  flashcards: boolean;
}

const ONGLETS: readonly Onglet[] = [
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

const BADGES: Record<ModuleId, [LucideIcon, string]> = {
  cours: [BookOpen, "#0071e3"],
  flashcards: [Layers, "#ff9500"],
  qcm: [ListChecks, "#34c759"],
  planning: [CalendarDays, "#ff3b30"],
  j: [Repeat, "#af52de"],
};

// The community group's invitation link is a build setting, empty unless given.
const LIEN_COMMUNAUTE: string = import.meta.env.VITE_LIEN_COMMUNAUTE ?? "";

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

function Ligne({
  icone: Icone,
  couleur,
  titre,
  phrase,
  controle,
}: {
  icone: LucideIcon;
  couleur: string;
  titre: ReactNode;
  phrase?: ReactNode;
  controle?: ReactNode;
}) {
  return (
    <div className="rgl-ligne">
      <span className="rgl-badge" style={{ background: couleur }} aria-hidden>
        <Icone size={14} />
      </span>
      <span className="rgl-textes">
        <span className="rgl-titre">{titre}</span>
        {phrase != null && <span className="rgl-phrase">{phrase}</span>}
      </span>
      {controle != null && <span className="rgl-controle">{controle}</span>}
    </div>
  );
}

function Groupe({ titre, pied, children }: { titre?: string; pied?: ReactNode; children: ReactNode }) {
  return (
    <section className="rgl-groupe">
      {titre && <h3>{titre}</h3>}
      <div className="rgl-carte">{children}</div>
      {pied != null && <p className="rgl-pied">{pied}</p>}
    </section>
  );
}

function Interrupteur({ nom, actif, desactive, onChange }: { nom: string; actif: boolean; desactive: boolean; onChange: (v: boolean) => void }) {
  return (
    <input
      type="checkbox"
      role="switch"
      className="rgl-switch"
      aria-label={nom}
      checked={actif}
      disabled={desactive}
      onChange={(e) => onChange(e.target.checked)}
    />
  );
}

function OngletGeneral() {
  const actifs = useModulesActifs();
  const [theme, setTheme] = useState<ChoixTheme>(choixDeTheme);
  const langue = choixDeLangue();
  const choixTheme: [ChoixTheme, string][] = [
    ["auto", traduire("Automatique")],
    ["light", traduire("Clair")],
    ["dark", traduire("Sombre")],
  ];
  return (
    <>
      <Groupe
        titre={traduire("Ce que tu utilises")}
        pied={traduire("Ce que tu éteins disparaît de la barre latérale. Rien n'est effacé : tout se rallume ici.")}
      >
        {MODULES.map((m) => {
          const [icone, couleur] = BADGES[m.id];
          const on = actifs.includes(m.id);
          return (
            <Ligne
              key={m.id}
              icone={icone}
              couleur={couleur}
              titre={m.label}
              phrase={m.phrase}
              controle={
                <Interrupteur
                  nom={m.label}
                  actif={on}
                  desactive={on && actifs.length === 1}
                  onChange={(v) => choisirModules(v ? [...actifs, m.id] : actifs.filter((x) => x !== m.id))}
                />
              }
            />
          );
        })}
        <Ligne
          icone={GraduationCap}
          couleur="#8e8e93"
          titre={traduire("Tes études")}
          phrase={traduire("Ajoute ce qui est propre à ta filière")}
          controle={<ChoixEtudes />}
        />
      </Groupe>
      <Groupe titre={traduire("Apparence")}>
        <Ligne
          icone={SunMoon}
          couleur="#5856d6"
          titre={traduire("Clair ou sombre")}
          phrase={theme === "auto" ? traduire("Verolune suit le réglage de l'appareil, y compris le mode automatique.") : undefined}
          controle={
            <div className="seg" role="radiogroup" aria-label={traduire("Clair ou sombre")}>
              {choixTheme.map(([v, nom]) => (
                <button
                  key={v}
                  type="button"
                  role="radio"
                  aria-checked={theme === v}
                  className={theme === v ? "on" : undefined}
                  onClick={() => {
                    choisirTheme(v);
                    setTheme(v);
                  }}
                >
                  {nom}
                </button>
              ))}
            </div>
          }
        />
        <Ligne
          icone={Languages}
          couleur="#8e8e93"
          titre={traduire("Langue")}
          phrase={traduire("Automatique : français, ou anglais hors d'un pays francophone.")}
          controle={
            <select aria-label={traduire("Langue")} value={langue} onChange={(e) => changerLangue(e.target.value as ChoixLangue)}>
              <option value="auto">{traduire("Automatique")}</option>
              <option value="fr">Français</option>
              <option value="en">English</option>
            </select>
          }
        />
      </Groupe>
      {!estFenetreSecondaire() && (
        <Groupe titre={traduire("Fenêtres")}>
          <Ligne
            icone={AppWindow}
            couleur="#8e8e93"
            titre={traduire("Autre fenêtre")}
            phrase={traduire("Ouvre l'écran actuel à côté, par exemple le cours et le studio.")}
            controle={<AutreFenetre libelle />}
          />
        </Groupe>
      )}
    </>
  );
}

function OngletDossier() {
  const chemin = vaultRoot();
  return (
    <>
      <Groupe>
        <Ligne
          icone={FolderOpen}
          couleur="#0071e3"
          titre={nomDuDossier(chemin)}
          phrase={chemin ? <code title={chemin}>{cheminAffiche(chemin)}</code> : "…"}
        />
        <Ligne
          icone={RefreshCw}
          couleur="#34c759"
          titre={traduire("Synchroniser")}
          phrase={traduire("Relit le Finder et remet l'application d'accord avec lui.")}
          controle={<FolderSyncButton onFini={() => void toutPerimer()} />}
        />
        <IcloudPanel />
      </Groupe>
      <Groupe titre={traduire("Gérer le dossier")}>
        <FolderPanel integre />
      </Groupe>
    </>
  );
}

function OngletCommunaute() {
  if (!lienWeb(LIEN_COMMUNAUTE)) return null;
  return (
    <Groupe>
      <Ligne
        icone={MessageCircle}
        couleur="#25d366"
        titre={traduire("Groupe WhatsApp")}
        phrase={traduire("Les nouveautés, l'entraide, et tes idées pour l'application.")}
        controle={
          <button type="button" className="btn-ghost" onClick={() => void openUrl(LIEN_COMMUNAUTE).catch(() => {})}>
            {traduire("Rejoindre")}
          </button>
        }
      />
    </Groupe>
  );
}

function Dialogue({ onglet, choisir, fermer }: { onglet: OngletReglages; choisir: (o: OngletReglages) => void; fermer: () => void }) {
  const actifs = useModulesActifs();
  const [enregistre, setEnregistre] = useState(false);
  useEchap(fermer, !enregistre);
  const listes = ongletsListes(actifs);
  const courant = listes.includes(onglet) ? onglet : listes[0];
  const info = ONGLETS.find((o) => o.id === courant)!;
  return (
    <div
      className="modal-back"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) fermer();
      }}
    >
      <div className="modal rgl" role="dialog" aria-modal="true" aria-label={traduire("Réglages : {nom}", { nom: info.nom })}>
        <div className="rgl-tete">
          <h2>{info.nom}</h2>
          <button type="button" className="btn-add" onClick={fermer}>
            {traduire("OK")}
          </button>
        </div>
        <div className="rgl-onglets" role="tablist" aria-label={traduire("Volets des réglages")}>
          {ONGLETS.filter((o) => listes.includes(o.id)).map((o) => {
            const Icone = o.icone;
            return (
              <button
                key={o.id}
                type="button"
                role="tab"
                aria-selected={o.id === courant}
                className={o.id === courant ? "rgl-onglet on" : "rgl-onglet"}
                onClick={() => choisir(o.id)}
              >
                <Icone size={20} aria-hidden />
                <span>{o.nom}</span>
              </button>
            );
          })}
        </div>
        <div className="rgl-corps" role="tabpanel">
          {courant === "general" && <OngletGeneral />}
          {courant === "etude" && <StudySettingsPanel />}
          {courant === "dossier" && <OngletDossier />}
          {courant === "raccourcis" && <ShortcutEditor onEnregistre={setEnregistre} />}
          {courant === "communaute" && <OngletCommunaute />}
        </div>
      </div>
    </div>
  );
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
      {ouvert && <Dialogue onglet={onglet} choisir={setOnglet} fermer={() => setOuvert(false)} />}
    </>
  );
}
