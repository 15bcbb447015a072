// The settings dialog's tabs. Loaded the first time the dialog opens.
import { useState, type ReactNode } from "react";
import {
  AppWindow,
  BookOpen,
  CalendarDays,
  FolderOpen,
  GraduationCap,
  Languages,
  Layers,
  ListChecks,
  MessageCircle,
  RefreshCw,
  Repeat,
  SunMoon,
  type LucideIcon,
} from "lucide-react";
import { changerLangue, choixDeLangue, traduire, type ChoixLangue } from "../lib/i18n";
import { choisirTheme, choixDeTheme, type ChoixTheme } from "../lib/theme";
import { openUrl, vaultRoot } from "../lib/bridge";
import { AutreFenetre } from "../shell/AutreFenetre";
import { useEchap } from "../shell/echap";
import { estFenetreSecondaire } from "../lib/shell/fenetres";
import { toutPerimer } from "../shell/requetes";
import { FolderPanel, FolderSyncButton, IcloudPanel, StudySettingsPanel } from "../shell/provisoiresCadre";
import { ChoixEtudes } from "./ChoixUsage";
import { ShortcutEditor } from "./ShortcutEditor";
import { choisirModules, MODULES, useModulesActifs, type ModuleId } from "./usage";
import { cheminAffiche, lienWeb, nomDuDossier, ONGLETS, ongletsListes, type OngletReglages } from "./onglets";

const BADGES: Record<ModuleId, [LucideIcon, string]> = {
  cours: [BookOpen, "#0071e3"],
  flashcards: [Layers, "#ff9500"],
  qcm: [ListChecks, "#34c759"],
  planning: [CalendarDays, "#ff3b30"],
  j: [Repeat, "#af52de"],
};

// The community group's invitation link is a build setting, empty unless given.
const LIEN_COMMUNAUTE: string = import.meta.env.VITE_LIEN_COMMUNAUTE ?? "";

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
    <div className="prm-ligne">
      <span className="prm-badge" style={{ background: couleur }} aria-hidden>
        <Icone size={14} />
      </span>
      <span className="prm-textes">
        <span className="prm-titre">{titre}</span>
        {phrase != null && <span className="prm-phrase">{phrase}</span>}
      </span>
      {controle != null && <span className="prm-controle">{controle}</span>}
    </div>
  );
}

function Groupe({ titre, pied, children }: { titre?: string; pied?: ReactNode; children: ReactNode }) {
  return (
    <section className="prm-groupe">
      {titre && <h3>{titre}</h3>}
      <div className="prm-carte">{children}</div>
      {pied != null && <p className="prm-pied">{pied}</p>}
    </section>
  );
}

function Interrupteur({ nom, actif, desactive, onChange }: { nom: string; actif: boolean; desactive: boolean; onChange: (v: boolean) => void }) {
  return (
    <input
      type="checkbox"
      role="switch"
      className="prm-switch"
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
          phrase={traduire("Relit le dossier et remet l'application d'accord avec lui.")}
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

export function Dialogue({ onglet, choisir, fermer }: { onglet: OngletReglages; choisir: (o: OngletReglages) => void; fermer: () => void }) {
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
        <div className="prm-tete">
          <h2>{info.nom}</h2>
          <button type="button" className="btn-add" onClick={fermer}>
            {traduire("OK")}
          </button>
        </div>
        <div className="prm-onglets" role="tablist" aria-label={traduire("Volets des réglages")}>
          {ONGLETS.filter((o) => listes.includes(o.id)).map((o) => {
            const Icone = o.icone;
            return (
              <button
                key={o.id}
                type="button"
                role="tab"
                aria-selected={o.id === courant}
                className={o.id === courant ? "prm-onglet on" : "prm-onglet"}
                onClick={() => choisir(o.id)}
              >
                <Icone size={20} aria-hidden />
                <span>{o.nom}</span>
              </button>
            );
          })}
        </div>
        <div className="prm-corps" role="tabpanel">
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

