// The formatting toolbar above the fields of the note editor. Its buttons act
// on the last field that had the focus and never take the focus from it, so
// the selection being formatted stays where it was.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Bold, Highlighter, Italic, Palette, Sigma, Subscript, Superscript, Type, Underline } from "lucide-react";
import { renderMath } from "../lib/renderMath";
import {
  COULEUR_SENTINELLE,
  lireCouleursRecentes,
  nomDeCouleur,
  noterCouleurRecente,
  PALETTES,
  POLICE_SENTINELLE,
  POLICES,
  retirerSentinelle,
  SURLIGNAGES,
  TAILLES,
  type ProprieteEffacee,
} from "../lib/decks/champRiche";
import { nettoyerHtml } from "../lib/decks/nettoyage";
import { traduire } from "../lib/i18n";
import { modLabel } from "../settings/raccourcis";
import { useEchap } from "../shell/echap";
import type { ChampRicheHandle } from "./ChampRiche";

export interface BarreFormatProps {
  /** The last field that had the focus, or null while none has. */
  champ: () => ChampRicheHandle | null;
  /** The note editor's change handling, after each command. */
  onChange?: () => void;
  /** The editor's own controls, after the formatting ones (cloze, picture). */
  children?: ReactNode;
}

type Panneau = "surligner" | "couleur" | "ecriture";

// A press on the toolbar must not move the focus out of the field.
const garderLeFocus = (e: React.MouseEvent) => e.preventDefault();

function executer(champ: ChampRicheHandle, commande: string, valeur?: string): void {
  champ.focaliser();
  document.execCommand("styleWithCSS", false, "true");
  document.execCommand(commande, false, valeur);
}

export function BarreFormat({ champ, onChange, children }: BarreFormatProps) {
  const [ouvert, setOuvert] = useState<Panneau | null>(null);
  const [recentes, setRecentes] = useState<string[]>([]);
  const barre = useRef<HTMLDivElement>(null);

  useEchap(() => setOuvert(null), ouvert !== null);

  useEffect(() => {
    if (!ouvert) return;
    const dehors = (e: MouseEvent) => {
      const p = barre.current?.querySelector(".barre-panneau");
      const bouton = barre.current?.querySelector(`[data-panneau="${ouvert}"]`);
      if (e.target instanceof Node && (p?.contains(e.target) || bouton?.contains(e.target))) return;
      setOuvert(null);
    };
    document.addEventListener("mousedown", dehors);
    return () => document.removeEventListener("mousedown", dehors);
  }, [ouvert]);

  const basculer = (p: Panneau) => {
    if (p === "couleur" && ouvert !== "couleur") setRecentes(lireCouleursRecentes());
    setOuvert((o) => (o === p ? null : p));
  };

  const commande = (nom: string, valeur?: string) => {
    const c = champ();
    if (!c) return;
    executer(c, nom, valeur);
    onChange?.();
  };

  const effacer = (propriete: ProprieteEffacee, nom: string, sentinelle: string) => {
    const c = champ();
    setOuvert(null);
    if (!c) return;
    executer(c, nom, sentinelle);
    const el = c.element();
    if (el) retirerSentinelle(el, propriete);
    onChange?.();
  };

  const choisir = (fn: () => void) => {
    setOuvert(null);
    fn();
  };

  const formule = () => {
    const c = champ();
    if (!c) return;
    c.focaliser();
    const el = c.element();
    const sel = document.getSelection();
    const choisi = sel && el && sel.rangeCount > 0 && el.contains(sel.getRangeAt(0).commonAncestorContainer) ? sel.toString() : "";
    document.execCommand("insertText", false, `$${choisi || "x^2"}$`);
    onChange?.();
  };

  const bouton = (titre: string, icone: ReactNode, action: () => void, extra?: { panneau?: Panneau }) => (
    <button
      type="button"
      className={`barre-btn${extra?.panneau && ouvert === extra.panneau ? " on" : ""}`}
      title={titre}
      aria-label={titre}
      aria-expanded={extra?.panneau ? ouvert === extra.panneau : undefined}
      data-panneau={extra?.panneau}
      onMouseDown={garderLeFocus}
      onClick={action}
    >
      {icone}
    </button>
  );

  const pastille = (titre: string, couleur: string, action: () => void, classe = "barre-pastille") => (
    <button
      key={`${classe}-${couleur}`}
      type="button"
      className={classe}
      title={titre}
      aria-label={titre}
      style={{ background: couleur }}
      onMouseDown={garderLeFocus}
      onClick={() => choisir(action)}
    />
  );

  const texteDuPanneau = (texte: string, action: () => void) => (
    <button type="button" className="barre-lien" onMouseDown={garderLeFocus} onClick={() => choisir(action)}>
      {texte}
    </button>
  );

  const couleurDuTexte = (valeur: string) => {
    commande("foreColor", valeur);
    setRecentes(noterCouleurRecente(valeur));
  };

  return (
    <div className="barre-format" ref={barre} role="toolbar" aria-label={traduire("Mise en forme")}>
      {bouton(traduire("Gras ({touche})", { touche: modLabel("B") }), <Bold size={15} />, () => commande("bold"))}
      {bouton(traduire("Italique ({touche})", { touche: modLabel("I") }), <Italic size={15} />, () => commande("italic"))}
      {bouton(traduire("Souligné ({touche})", { touche: modLabel("U") }), <Underline size={15} />, () => commande("underline"))}
      <span className="barre-groupe">
        {bouton(traduire("Surligner"), <Highlighter size={15} />, () => basculer("surligner"), { panneau: "surligner" })}
        {ouvert === "surligner" ? (
          <div className="barre-panneau" role="dialog" aria-label={traduire("Surligner")}>
            <div className="barre-pastilles barre-six">
              {SURLIGNAGES.map((s) =>
                pastille(s.nom ? traduire(s.nom) : traduire("Surlignage"), s.valeur, () => commande("backColor", s.valeur)),
              )}
            </div>
            {texteDuPanneau(traduire("Retirer le surlignage"), () => effacer("couleurs", "backColor", COULEUR_SENTINELLE))}
          </div>
        ) : null}
      </span>
      <span className="barre-groupe">
        {bouton(traduire("Couleur du texte"), <Palette size={15} />, () => basculer("couleur"), { panneau: "couleur" })}
        {ouvert === "couleur" ? (
          <div className="barre-panneau" role="dialog" aria-label={traduire("Couleur du texte")}>
            {recentes.length > 0 ? (
              <>
                <div className="barre-titre">{traduire("Récentes")}</div>
                <div className="barre-pastilles barre-six">
                  {recentes.map((v) => {
                    const nom = nomDeCouleur(v);
                    return pastille(nom ? traduire(nom) : traduire("Couleur"), v, () => couleurDuTexte(v), "barre-pastille barre-recente");
                  })}
                </div>
              </>
            ) : null}
            {PALETTES.map((p) => (
              <div key={p.nom}>
                <div className="barre-titre">{traduire(p.nom)}</div>
                <div className="barre-pastilles">
                  {p.couleurs.map((c) => pastille(traduire(c.nom), c.valeur, () => couleurDuTexte(c.valeur)))}
                </div>
              </div>
            ))}
            {texteDuPanneau(traduire("Couleur du thème"), () => effacer("couleurs", "foreColor", COULEUR_SENTINELLE))}
          </div>
        ) : null}
      </span>
      <span className="barre-groupe">
        {bouton(traduire("Écriture (police et taille)"), <Type size={15} />, () => basculer("ecriture"), { panneau: "ecriture" })}
        {ouvert === "ecriture" ? (
          <div className="barre-panneau" role="dialog" aria-label={traduire("Écriture (police et taille)")}>
            <div className="barre-titre">{traduire("Taille")}</div>
            <div className="barre-tailles">
              {TAILLES.map((t) => (
                <button
                  key={t.nom}
                  type="button"
                  className="barre-taille"
                  title={traduire(t.nom)}
                  aria-label={traduire(t.nom)}
                  style={{ fontSize: t.apercu }}
                  onMouseDown={garderLeFocus}
                  onClick={() => choisir(() => commande("fontSize", String(t.pas)))}
                >
                  A
                </button>
              ))}
            </div>
            <div className="barre-titre">{traduire("Police")}</div>
            <div className="barre-polices">
              {POLICES.map((p) => (
                <button
                  key={p.nom}
                  type="button"
                  className="barre-police"
                  style={{ fontFamily: p.famille }}
                  onMouseDown={garderLeFocus}
                  onClick={() => choisir(() => commande("fontName", p.famille))}
                >
                  {p.nom}
                </button>
              ))}
            </div>
            {texteDuPanneau(traduire("Écriture par défaut"), () => effacer("police", "fontName", POLICE_SENTINELLE))}
          </div>
        ) : null}
      </span>
      {bouton(traduire("Exposant"), <Superscript size={15} />, () => commande("superscript"))}
      {bouton(traduire("Indice"), <Subscript size={15} />, () => commande("subscript"))}
      {bouton(traduire("Formule LaTeX ($…$) — aperçu live"), <Sigma size={15} />, formule)}
      {children}
    </div>
  );
}

/** The live preview of the formulas of a field's HTML; nothing when it has none. */
export function ApercuFormule({ html }: { html: string }) {
  if (!html.includes("$")) return null;
  return (
    <div className="barre-apercu" role="region" aria-label={traduire("Aperçu")}>
      <div className="barre-titre">{traduire("Aperçu")}</div>
      <div className="barre-apercu-corps" dangerouslySetInnerHTML={{ __html: renderMath(nettoyerHtml(html)) }} />
    </div>
  );
}
