// One card of an image occlusion note: the picture with its masks, the tested
// ones hiding their answer until the card is revealed; any mask can be
// clicked to peek at it.
import { useEffect, useState, type CSSProperties } from "react";
import {
  couleurDeGroupe,
  groupeTeste,
  lireOcclusion,
  masquesTestes,
  styleDeMasque,
} from "../lib/decks/occlusion";
import { traduire } from "../lib/i18n";
import { cadrageOcclusion, ZoomOcclusion } from "./cadrage";

export interface OcclusionCardProps {
  fields: unknown;
  index: number;
  revele: boolean;
}

export function OcclusionCard({ fields, index, revele }: OcclusionCardProps) {
  const occ = lireOcclusion(fields);
  const imageKey = occ?.imageKey ?? "";
  const cadrage = cadrageOcclusion(imageKey);
  const [cliques, setCliques] = useState<ReadonlySet<number>>(() => new Set());

  useEffect(() => setCliques(new Set()), [index, imageKey]);

  if (!occ) return <div className="occ-illisible">{traduire("Occlusion illisible.")}</div>;

  const testes = masquesTestes(occ, index);
  const groupe = groupeTeste(occ, index);
  const couleur = groupe !== undefined ? couleurDeGroupe(groupe) : undefined;
  const basculer = (i: number) =>
    setCliques((avant) => {
      const s = new Set(avant);
      if (!s.delete(i)) s.add(i);
      return s;
    });
  const { adresse, cadre } = cadrage;

  return (
    <div className="occ-carte occ-review">
      <div className="occ-boite" ref={cadrage.refBoite}>
        <div className="occ-cadre" style={cadre ? { width: cadre.w, height: cadre.h } : undefined}>
          {adresse ? (
            <img
              className="occ-image"
              src={adresse}
              alt=""
              draggable={false}
              onLoad={(e) => cadrage.surImageChargee(e.currentTarget)}
            />
          ) : (
            <div className="occ-attente">{traduire("Chargement de l'image…")}</div>
          )}
          {occ.occlusions.map((m, i) => {
            const teste = testes[i];
            if (occ.mode === "hideOne" && !teste) return null;
            const ouvert = (revele && teste) || cliques.has(i);
            const brut = ouvert ? m.answer : teste ? m.hint : "";
            const texte = typeof brut === "string" ? brut : "";
            const style: CSSProperties = { ...styleDeMasque(m) };
            if (teste && !ouvert && couleur) {
              style.background = couleur;
              style.borderColor = couleur;
            }
            const classes = ["occ-masque", teste ? "occ-teste" : "", ouvert ? "occ-ouvert" : ""].filter(Boolean).join(" ");
            return (
              <button
                key={i}
                type="button"
                className={classes}
                style={style}
                title={traduire("Cliquer pour révéler")}
                aria-pressed={ouvert}
                onClick={() => basculer(i)}
              >
                {texte ? <span className="occ-texte">{texte}</span> : null}
              </button>
            );
          })}
        </div>
      </div>
      <ZoomOcclusion zoom={cadrage.zoom} setZoom={cadrage.setZoom} />
    </div>
  );
}
