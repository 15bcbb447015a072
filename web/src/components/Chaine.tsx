// A chain of beads: an ordered history or a path of states, each bead joined
// to the one before by a link whose length follows a weight (often a gap in
// days).
import { createElement, type CSSProperties, type ReactNode } from "react";
import type { Maillon } from "../lib/chaine";

export { tailleChaine, type Maillon, type TonPerle } from "../lib/chaine";

export interface ChaineProps {
  maillons: readonly Maillon[];
  taille?: "m" | "s";
  label?: string;
  className?: string;
  balise?: string;
  echelle?: "relative" | "fixe";
  note?: ReactNode;
}

function classes(...noms: (string | false | undefined)[]): string {
  return noms.filter(Boolean).join(" ");
}

function Perle({ m }: { m: Maillon }) {
  const nom = classes("chn-perle", m.ton ?? "neutre", m.futur && "futur", m.actif && "on");
  if (m.onChoisir) {
    return (
      <button type="button" className={nom} title={m.titre} aria-pressed={m.actif === true} onClick={m.onChoisir}>
        {m.perle}
      </button>
    );
  }
  return (
    <span className={nom} title={m.titre}>
      {m.perle}
    </span>
  );
}

export function Chaine({
  maillons,
  taille = "m",
  label,
  className,
  balise = "ol",
  echelle = "relative",
  note,
}: ChaineProps) {
  const liste = balise === "ol";
  const etapes = maillons.map((m, i) => {
    const poids = m.poids ?? 1;
    const style: CSSProperties | undefined =
      i === 0 ? undefined : echelle === "fixe" ? { flex: "0 0 auto" } : { flexGrow: poids, flexBasis: 0 };
    const lien =
      i === 0 ? null : (
        <span
          className={classes("chn-lien", m.futur && "pointille")}
          style={echelle === "fixe" ? { width: `${14 + 17 * poids}px`, flex: "none" } : undefined}
          aria-hidden
        >
          {m.ecart != null && m.ecart !== "" && <span className="chn-ecart">{m.ecart}</span>}
        </span>
      );
    const contenu = (
      <>
        {lien}
        <span className="chn-noeud">
          <Perle m={m} />
          {m.dessous != null && m.dessous !== "" && <span className="chn-dessous">{m.dessous}</span>}
        </span>
      </>
    );
    return liste ? (
      <li key={m.cle} className="chn-etape" style={style}>
        {contenu}
      </li>
    ) : (
      <span key={m.cle} className="chn-etape" role="listitem" style={style}>
        {contenu}
      </span>
    );
  });
  const racine = classes("chn", taille, echelle === "fixe" && "fixe", className);
  const chaine = liste ? (
    <ol className={racine} aria-label={label}>
      {etapes}
    </ol>
  ) : (
    createElement(balise, { className: racine, role: "list", "aria-label": label }, etapes)
  );
  if (note == null || note === "") return chaine;
  return liste ? (
    <figure className="chn-bloc">
      {chaine}
      <figcaption className="chn-note">{note}</figcaption>
    </figure>
  ) : (
    <div className="chn-bloc">
      {chaine}
      <div className="chn-note">{note}</div>
    </div>
  );
}
