// A chart of one value per day, read with the pointer or the arrow keys.
import { useMemo, useRef } from "react";
import { localeDates } from "../lib/i18n";
import { aireSous, jourAuClavier, jourSousPointeur, morceaux, xDuJour } from "../lib/planning/graphe";
import { midiLocal } from "../lib/jours";

export interface ProprietesGraphe {
  jours: readonly string[];
  valeurs: readonly (number | null)[];
  top: number;
  graduations: readonly number[];
  aire?: boolean;
  label: string;
  selection: number | null;
  choisir: (i: number | null) => void;
  etiquette?: (g: number) => string;
}

export function GrapheJours({ jours, valeurs, top, graduations, aire = false, label, selection, choisir, etiquette = String }: ProprietesGraphe) {
  const zone = useRef<HTMLDivElement>(null);
  const n = jours.length;
  const pieces = useMemo(() => morceaux(valeurs, top), [valeurs, top]);
  const pasEtiquettes = Math.max(1, Math.round(n / 4));
  const court = useMemo(() => new Intl.DateTimeFormat(localeDates(), { day: "numeric", month: "short" }), []);
  const y = (v: number) => 100 - (v / (top || 1)) * 100;
  const choisie = selection !== null && selection < n ? selection : null;
  const valeurChoisie = choisie === null ? null : valeurs[choisie];

  return (
    <div className="gj">
      <div className="gj-axe" aria-hidden>
        {graduations.map((g) => (
          <span key={g} style={{ top: `${y(g)}%` }}>
            {etiquette(g)}
          </span>
        ))}
      </div>
      <div
        ref={zone}
        className="gj-zone"
        role="img"
        tabIndex={0}
        aria-label={label}
        onPointerMove={(e) => {
          const r = zone.current?.getBoundingClientRect();
          if (!r || r.width === 0) return;
          choisir(jourSousPointeur((e.clientX - r.left) / r.width, n));
        }}
        onPointerLeave={() => choisir(null)}
        onBlur={() => choisir(null)}
        onKeyDown={(e) => {
          if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
          e.preventDefault();
          choisir(jourAuClavier(choisie, e.key === "ArrowLeft" ? -1 : 1, n));
        }}
      >
        <svg viewBox="0 0 100 100" preserveAspectRatio="none" aria-hidden>
          {graduations.map((g) => (
            <line key={g} className={g === 0 ? "gj-base" : "gj-grille"} x1="0" x2="100" y1={y(g)} y2={y(g)} vectorEffect="non-scaling-stroke" />
          ))}
          {aire && pieces.map((p, i) => p.courbe && <path key={`a${i}`} className="gj-aire" d={aireSous(p)} />)}
          {pieces.map((p, i) =>
            p.courbe ? (
              <path key={`c${i}`} className="gj-courbe" d={p.courbe} vectorEffect="non-scaling-stroke" />
            ) : (
              <path key={`p${i}`} className="gj-point" d={`M${p.points[0].x} ${p.points[0].y}l0 0`} vectorEffect="non-scaling-stroke" />
            ),
          )}
          {choisie !== null && (
            <line className="gj-regle" x1={xDuJour(choisie, n)} x2={xDuJour(choisie, n)} y1="0" y2="100" vectorEffect="non-scaling-stroke" />
          )}
          {choisie !== null && valeurChoisie !== null && valeurChoisie !== undefined && (
            <path className="gj-choisi" d={`M${xDuJour(choisie, n)} ${y(valeurChoisie)}l0 0`} vectorEffect="non-scaling-stroke" />
          )}
        </svg>
      </div>
      <div className="gj-jours" aria-hidden>
        {jours.map((j, i) =>
          i % pasEtiquettes === 0 ? (
            <span key={j} style={{ left: `${xDuJour(i, n)}%` }}>
              {court.format(midiLocal(j))}
            </span>
          ) : null,
        )}
      </div>
    </div>
  );
}
