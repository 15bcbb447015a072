// The history tab of the QCM page: papers grouped by series (draws by
// subject), each group's papers as a chain of beads with the gaps between
// them, the selected paper's figures, a small menu per bead, and the weak
// spots.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { ArrowDown, ArrowUp } from "lucide-react";
import { useNavigate } from "react-router-dom";
import { Chaine, tailleChaine, type Maillon } from "../components/Chaine";
import { ListeFenetree } from "../components/ListeFenetree";
import { deplacerDansMenu } from "../components/piegeFocus";
import { useConfirm } from "../shell/dialogues";
import { marquerTraitee } from "../shell/echap";
import { localeDates, pluriel, traduire } from "../lib/i18n";
import { tauxDeReussite, type PointFaible, type Tentative } from "../lib/qcm/copies";
import {
  dureeCopie,
  ecartJours,
  groupesHistorique,
  libelleEcart,
  tauxDuPoint,
  tonDuTaux,
  type GroupeHistorique,
} from "../lib/qcm/historique";

const LARGEUR_MENU = 240;
/** A group as drawn with its chain and its figures, until measured. */
const HAUTEUR_GROUPE = 150;
const cleGroupe = (g: GroupeHistorique) => g.cle;
const MARGE_MENU = 8;

export interface HistoriqueCopiesProps {
  copies: readonly Tentative[];
  points: readonly PointFaible[];
  titresSeries: ReadonlyMap<string, string>;
  nomsMatieres: ReadonlyMap<string, string>;
  nomsChapitres: ReadonlyMap<string, string>;
  rejouer: (t: Tentative) => void;
  supprimer: (id: string) => Promise<void>;
  passer: () => void;
}

const dateDe = (iso: string, o: Intl.DateTimeFormatOptions): string => {
  const d = new Date(iso);
  return Number.isFinite(d.getTime()) ? d.toLocaleDateString(localeDates(), o) : "";
};

interface MenuOuvert {
  copie: Tentative;
  gauche: number;
  haut: number;
  /** The bead the menu hangs from, and where it stood when the menu opened. */
  perle: Element;
  depart: { x: number; y: number };
}

export function HistoriqueCopies(p: HistoriqueCopiesProps) {
  const groupes = groupesHistorique(p.copies, p.titresSeries, p.nomsMatieres);
  const [choisies, setChoisies] = useState<Record<string, string>>({});
  const [menu, setMenu] = useState<MenuOuvert | null>(null);
  const dernierClic = useRef<Element | null>(null);

  const ouvrirMenu = (g: GroupeHistorique, t: Tentative) => {
    setChoisies((c) => ({ ...c, [g.cle]: t.id }));
    const perle = dernierClic.current?.closest(".chn-perle");
    if (!perle) return;
    const r = perle.getBoundingClientRect();
    const gauche = Math.max(MARGE_MENU, Math.min(r.left, window.innerWidth - LARGEUR_MENU - MARGE_MENU));
    setMenu({ copie: t, gauche, haut: r.bottom + 6, perle, depart: { x: r.left, y: r.top } });
  };

  return (
    <div className="qp-historique" onClickCapture={(e) => (dernierClic.current = e.target as Element)}>
      <section className="panel qp-copies">
        <div className="qp-panneau-tete">
          <h2>{traduire("Mes copies")}</h2>
          {groupes.length > 0 && (
            <span className="muted small">{traduire("une perle = une copie (le chiffre, son score en %) · l'écart = le temps entre deux passages")}</span>
          )}
        </div>
        {groupes.length === 0 ? (
          <div className="qp-vide">
            <p>{traduire("Aucune copie enregistrée.")}</p>
            <p className="muted small">
              {traduire(
                "À partir de maintenant, chaque épreuve passée laisse une copie : le score, le temps, et question par question ce qui a été coché. C'est de là que viennent la progression d'une annale repassée et le « refaire mes ratées ».",
              )}
            </p>
            <button type="button" className="btn-add" onClick={p.passer}>
              {traduire("Passer une épreuve")}
            </button>
          </div>
        ) : (
          <ListeFenetree
            className="qp-groupes"
            elements={groupes}
            cle={cleGroupe}
            estimation={HAUTEUR_GROUPE}
            ecart={12}
            seuil={30}
            rendu={(g) => (
              <GroupeCopies
                g={g}
                matiere={g.subjectId ? (p.nomsMatieres.get(g.subjectId) ?? null) : null}
                choisie={g.copies.find((t) => t.id === choisies[g.cle]) ?? g.copies[g.copies.length - 1]}
                choisir={(t) => ouvrirMenu(g, t)}
              />
            )}
          />
        )}
      </section>
      {p.points.length > 0 && <PointsFaibles points={p.points} nomsMatieres={p.nomsMatieres} nomsChapitres={p.nomsChapitres} />}
      {menu && <MenuCopie menu={menu} fermer={() => setMenu(null)} rejouer={p.rejouer} supprimer={p.supprimer} />}
    </div>
  );
}

function GroupeCopies({
  g,
  matiere,
  choisie,
  choisir,
}: {
  g: GroupeHistorique;
  matiere: string | null;
  choisie: Tentative;
  choisir: (t: Tentative) => void;
}) {
  const defile = useRef<HTMLDivElement>(null);
  const n = g.copies.length;
  useLayoutEffect(() => {
    const el = defile.current;
    if (el) el.scrollLeft = el.scrollWidth;
  }, [n]);
  const locale = localeDates();
  const maillons: Maillon[] = g.copies.map((t, i) => {
    const pct = tauxDeReussite(t);
    const jours = i === 0 ? 0 : ecartJours(g.copies[i - 1].debutLe, t.debutLe);
    return {
      cle: t.id,
      perle: pct,
      ton: tonDuTaux(pct),
      ecart: i === 0 ? undefined : libelleEcart(jours),
      poids: i === 0 ? undefined : tailleChaine(jours),
      titre: traduire("{pct} % le {date} — {justes} sur {total}", {
        pct,
        date: dateDe(t.debutLe, { day: "numeric", month: "long", year: "numeric" }),
        justes: t.justes,
        total: t.questions,
      }),
      actif: t.id === choisie.id,
      dessous: dateDe(t.debutLe, { day: "numeric", month: "short" }),
      onChoisir: () => choisir(t),
    };
  });
  const pct = tauxDeReussite(choisie);
  const nombre = (v: number) => v.toLocaleString(locale, { maximumFractionDigits: 2 });
  return (
    <article className="qp-groupe" data-groupe={g.cle}>
      <header className="qp-groupe-tete">
        <strong className="qp-groupe-titre">{g.titre}</strong>
        {matiere && <span className="muted small">{matiere}</span>}
        <span className="muted small">{pluriel(n, "{n} copie", "{n} copies")}</span>
        <span className="muted small">{traduire("meilleure {score}", { score: traduire("{pct} %", { pct: g.meilleure }) })}</span>
        {g.ecart !== 0 && (
          <span className={`qp-ecart ${g.ecart > 0 ? "monte" : "baisse"}`} title={traduire("Écart avec la fois d'avant")}>
            {g.ecart > 0 ? <ArrowUp size={12} aria-hidden /> : <ArrowDown size={12} aria-hidden />}
            {traduire("{signe}{v} pts", { signe: g.ecart > 0 ? "+" : "", v: g.ecart })}
          </span>
        )}
      </header>
      <div className="qp-chaine" ref={defile}>
        <Chaine maillons={maillons} echelle="fixe" label={traduire("Les copies de cette épreuve, dans l'ordre")} />
      </div>
      <div className="qp-detail small">
        <strong className={`qp-taux ${tonDuTaux(pct)}`}>{traduire("{pct} %", { pct })}</strong>
        <span>
          {choisie.justes}/{choisie.questions}
        </span>
        <span>{traduire("{score} / {max} pts", { score: nombre(choisie.score), max: nombre(choisie.scoreMax) })}</span>
        <span>{dureeCopie(choisie.dureeMs)}</span>
      </div>
    </article>
  );
}

function MenuCopie({
  menu,
  fermer,
  rejouer,
  supprimer,
}: {
  menu: MenuOuvert;
  fermer: () => void;
  rejouer: (t: Tentative) => void;
  supprimer: (id: string) => Promise<void>;
}) {
  const navigate = useNavigate();
  const confirmer = useConfirm();
  const racine = useRef<HTMLDivElement>(null);
  const t = menu.copie;
  const pct = tauxDeReussite(t);
  useEffect(() => {
    const dehors = (e: MouseEvent) => {
      if (racine.current && e.target instanceof Node && !racine.current.contains(e.target)) fermer();
    };
    const echap = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      marquerTraitee(e);
      fermer();
      // Back to the copy's bead, where the keyboard was.
      if (menu.perle instanceof HTMLElement) menu.perle.focus();
    };
    // Scrolling the bead away closes the menu. The windowed list also
    // scrolls by itself when it measures what it has just drawn (at the end
    // of the list, its height changes): the bead does not move then, and the
    // menu stays.
    const defilement = () => {
      const r = menu.perle.isConnected ? menu.perle.getBoundingClientRect() : null;
      if (!r || Math.abs(r.left - menu.depart.x) > 2 || Math.abs(r.top - menu.depart.y) > 2) fermer();
    };
    document.addEventListener("mousedown", dehors);
    window.addEventListener("keydown", echap, true);
    window.addEventListener("scroll", defilement, true);
    return () => {
      document.removeEventListener("mousedown", dehors);
      window.removeEventListener("keydown", echap, true);
      window.removeEventListener("scroll", defilement, true);
    };
  }, [fermer, menu]);
  const date = dateDe(t.debutLe, { day: "2-digit", month: "short", year: "2-digit" });
  return (
    <div
      ref={racine}
      className="mvi-panneau qp-menu-copie"
      role="menu"
      aria-label={traduire("Copie du {date} · {pct} %", { date, pct })}
      style={{ position: "fixed", left: menu.gauche, top: menu.haut, width: LARGEUR_MENU }}
      onKeyDown={(e) => {
        if (racine.current) deplacerDansMenu(e, racine.current);
      }}
    >
      <div className="mvi-entete">
        <strong>{traduire("Copie du {date} · {pct} %", { date, pct })}</strong>
      </div>
      <button
        type="button"
        role="menuitem"
        className="mvi-item"
        autoFocus
        onClick={() => {
          fermer();
          navigate(`/qcm/copie/${encodeURIComponent(t.id)}`);
        }}
      >
        <span className="mvi-libelle">{traduire("Revoir la correction")}</span>
      </button>
      {t.justes < t.questions && (
        <button
          type="button"
          role="menuitem"
          className="mvi-item"
          onClick={() => {
            fermer();
            rejouer(t);
          }}
        >
          <span className="mvi-libelle">{traduire("Refaire mes ratées")}</span>
        </button>
      )}
      <button
        type="button"
        role="menuitem"
        className="mvi-item danger separe"
        onClick={async () => {
          fermer();
          const oui = await confirmer({
            title: traduire("Supprimer cette copie ?"),
            message: traduire("Le score et le détail des réponses seront perdus. L'épreuve, elle, reste."),
            okLabel: traduire("Supprimer"),
            danger: true,
          });
          if (oui) await supprimer(t.id).catch(() => undefined);
        }}
      >
        <span className="mvi-libelle">{traduire("Supprimer cette copie")}</span>
      </button>
    </div>
  );
}

function PointsFaibles({
  points,
  nomsMatieres,
  nomsChapitres,
}: {
  points: readonly PointFaible[];
  nomsMatieres: ReadonlyMap<string, string>;
  nomsChapitres: ReadonlyMap<string, string>;
}) {
  const aide = [
    traduire("Le rattachement vient de l'épreuve : une série porte son groupe, un tirage sa matière."),
    traduire("Une copie non rattachée apparaît en « non rangé »."),
  ].join("\n");
  return (
    <section className="panel qp-faibles">
      <div className="qp-panneau-tete">
        <h2>{traduire("Où je chute")}</h2>
        <span className="muted small" title={aide}>
          {traduire("le plus bas d'abord")}
        </span>
      </div>
      <ul className="qp-faibles-liste">
        {points.map((pt) => {
          const pct = tauxDuPoint(pt);
          const nom =
            (pt.chapterId && nomsChapitres.get(pt.chapterId)) || (pt.subjectId && nomsMatieres.get(pt.subjectId)) || traduire("Non rangé");
          return (
            <li key={`${pt.chapterId ?? ""}|${pt.subjectId ?? ""}`}>
              <span className="qp-faible-nom">{nom}</span>
              <span className="qp-jauge" aria-hidden>
                <span className={tonDuTaux(pct)} style={{ width: `${pct}%` }} />
              </span>
              <span className="qp-faible-pct">{traduire("{pct} %", { pct })}</span>
              <span className="muted small">
                {pt.justes}/{pt.posees}
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
