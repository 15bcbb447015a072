// The tile of one series on the QCM page: its subject rail, a grip to drag
// it, its title that opens the editor, its menu, its line of counts and its
// main action. Dragging is handled by the page's drag context.
import type { ReactNode } from "react";
import { useDraggable, useDroppable } from "@dnd-kit/core";
import { GripVertical } from "lucide-react";
import { BadgeMatiere } from "../components/Rangement";
import { MenuVignette, type ItemMenu } from "../components/MenuVignette";
import { pluriel, traduire } from "../lib/i18n";
import type { Serie } from "../lib/qcm/series";

export interface TuileEpreuveProps {
  serie: Serie;
  couleur: string | null;
  pretes: number;
  total: number;
  copies: number;
  dernierTaux: number | null;
  badge: { nom: string | null; couleur: string | null; chapitre: string | null } | null;
  menu: readonly ItemMenu[];
  action: { libelle: string; principal: boolean; onClick: () => void };
  onOuvrir: () => void;
}

export const idTuile = (serieId: string) => `tuile:${serieId}`;

export function TuileEpreuve(p: TuileEpreuveProps) {
  const id = idTuile(p.serie.id);
  const drag = useDraggable({ id, data: { serieId: p.serie.id } });
  const drop = useDroppable({ id, data: { serieId: p.serie.id } });
  const ref = (el: HTMLElement | null) => {
    drag.setNodeRef(el);
    drop.setNodeRef(el);
  };
  const afinir = p.total - p.pretes;
  const ligne: ReactNode[] = [<span key="q">{pluriel(p.pretes, "{n} question", "{n} questions")}</span>];
  if (afinir > 0) ligne.push(<span key="f">{" · " + traduire("{n} à finir", { n: afinir })}</span>);
  if (p.copies > 0) {
    ligne.push(
      <span key="c" title={traduire("Copies rendues sur cette épreuve")}>
        {" · " + pluriel(p.copies, "{n} copie", "{n} copies")}
      </span>,
    );
    if (p.dernierTaux !== null) {
      ligne.push(
        <span key="t" title={traduire("Score de la dernière copie")}>
          {" · " + traduire("{pct} % la dernière", { pct: p.dernierTaux })}
        </span>,
      );
    }
  }
  return (
    <li
      ref={ref}
      className={`qp-tuile${drag.isDragging ? " glissee" : ""}${drop.isOver && !drag.isDragging ? " survolee" : ""}`}
      data-serie={p.serie.id}
    >
      <span
        className="qp-rail"
        style={p.couleur ? { background: p.couleur } : undefined}
        title={p.couleur ? traduire("Matière") : traduire("Non rattachée à une matière")}
        aria-hidden
      />
      <button
        type="button"
        className="qp-poignee"
        title={traduire("Glisser pour réordonner ou changer de groupe")}
        aria-label={traduire("Glisser pour réordonner ou changer de groupe")}
        {...drag.listeners}
        {...drag.attributes}
      >
        <GripVertical size={14} aria-hidden />
      </button>
      <div className="qp-tuile-corps">
        <div className="qp-tuile-haut">
          <button type="button" className="qp-titre" title={traduire("Ouvrir l'éditeur")} onClick={p.onOuvrir}>
            {p.serie.titre}
          </button>
          <MenuVignette items={p.menu} titre={traduire("Actions sur « {titre} »", { titre: p.serie.titre })} />
        </div>
        {p.badge && <BadgeMatiere nom={p.badge.nom} couleur={p.badge.couleur} second={p.badge.chapitre} />}
        <div className="qp-ligne small muted">{ligne}</div>
      </div>
      <button type="button" className={p.action.principal ? "btn-add qp-action" : "qp-action quiet"} onClick={p.action.onClick}>
        {p.action.libelle}
      </button>
    </li>
  );
}
