// The frame shared by the library pages: the header with the breadcrumb and
// the page's actions, the banner of files found in the folder, and the
// semester panel in the side navigation with the recent documents.
import { useEffect, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Link, useLocation } from "react-router-dom";
import { ChevronDown, ChevronRight } from "lucide-react";
import { useNavSlot } from "../shell/AppLayout";
import { toutPerimer, requeteEnCache } from "../shell/requetes";
import { couleurMatiere } from "../lib/library/matieres";
import { api } from "../lib/api";
import { traduire } from "../lib/i18n";
import { EVENEMENT_RECENTS, lireRecents, type CheminArbre, type ElementFil } from "../lib/library/arbre";
import type { DocumentEntry } from "../lib/localdb/lecture";
import { DialogueFichiersDuDossier } from "./DialogueFichiersDuDossier";

export function FilDAriane({ elements }: { elements: ElementFil[] }) {
  return (
    <nav className="breadcrumb" aria-label={traduire("Fil d'Ariane")}>
      {elements.map((e, i) => (
        <span key={i} className="lib-fil-element">
          {i > 0 && <span className="crumb-sep">/</span>}
          {e.vers ? (
            <Link to={e.vers}>{e.libelle}</Link>
          ) : (
            // The page's own place is its title.
            <h1 className="lib-titre" aria-current={e.actuel ? "page" : undefined}>
              {e.libelle}
            </h1>
          )}
        </span>
      ))}
    </nav>
  );
}

export function EnTeteBibliotheque({
  fil,
  actions,
  chemin,
}: {
  fil: ElementFil[];
  actions?: ReactNode;
  chemin?: CheminArbre;
}) {
  return (
    <>
      {chemin?.sem && <PanneauSemestre chemin={chemin} />}
      <div className="screenhead lib-entete">
        <FilDAriane elements={fil} />
        <div className="screenhead-actions lib-actions">{actions}</div>
      </div>
      <DialogueFichiersDuDossier onFini={() => void toutPerimer()} />
    </>
  );
}

/** Every live document, cached under "alldocs". */
export function useTousLesDocuments() {
  return requeteEnCache<DocumentEntry[]>("alldocs", async () => (await api.listDocuments()).documents);
}

function useRecents() {
  const [recents, setRecents] = useState(lireRecents);
  useEffect(() => {
    const relire = () => setRecents(lireRecents());
    window.addEventListener(EVENEMENT_RECENTS, relire);
    return () => window.removeEventListener(EVENEMENT_RECENTS, relire);
  }, []);
  return recents;
}

export function PanneauSemestre({ chemin }: { chemin: CheminArbre }) {
  const place = useNavSlot();
  const { pathname } = useLocation();
  const sem = chemin.sem!;
  const [ouverte, setOuverte] = useState<string | null>(chemin.subject?.id ?? null);
  useEffect(() => setOuverte(chemin.subject?.id ?? null), [chemin.subject?.id]);
  const recents = useRecents();
  const { valeur: docs } = useTousLesDocuments();
  const titres = new Map((docs ?? []).map((d) => [d.id, d.title]));
  const presents = docs && docs.length > 0 ? recents.filter((r) => titres.has(r.doc)) : [];
  if (!place) return null;
  return createPortal(
    <div className="lib-panneau">
      <Link className="lib-panneau-titre" to={`/library/semestre/${sem.id}`} title={traduire("Toutes les matières du semestre")}>
        {chemin.year ? `${chemin.year.label} · ${sem.label}` : sem.label}
      </Link>
      <ul className="lib-panneau-matieres">
        {sem.subjects.map((m, i) => {
          const ici = pathname === `/library/matiere/${m.id}`;
          const ouvert = ouverte === m.id;
          return (
            <li key={m.id}>
              <div className="lib-panneau-ligne">
                <Link to={`/library/matiere/${m.id}`} className={ici ? "lib-panneau-lien actif" : "lib-panneau-lien"} aria-current={ici ? "page" : undefined}>
                  <span className="type-dot" style={{ background: couleurMatiere(m.color, i) }} />
                  {m.name}
                </Link>
                {m.chapters.length > 0 && (
                  <button
                    type="button"
                    className="icon-btn"
                    aria-expanded={ouvert}
                    title={ouvert ? traduire("Replier") : traduire("Voir les groupes")}
                    aria-label={ouvert ? traduire("Replier") : traduire("Voir les groupes")}
                    onClick={() => setOuverte(ouvert ? null : m.id)}
                  >
                    {ouvert ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                  </button>
                )}
              </div>
              {ouvert && (
                <ul className="lib-panneau-groupes">
                  {m.chapters.map((c) => (
                    <li key={c.id}>
                      <Link to={`/library/groupe/${c.id}`} className={pathname === `/library/groupe/${c.id}` ? "actif" : undefined}>
                        {c.name}
                      </Link>
                    </li>
                  ))}
                </ul>
              )}
            </li>
          );
        })}
      </ul>
      {presents.length > 0 && (
        <>
          <div className="lib-panneau-soustitre">{traduire("Récents")}</div>
          <ul className="lib-panneau-recents">
            {presents.map((r) => (
              <li key={r.doc}>
                <Link to={`/library/groupe/${r.groupe}?doc=${encodeURIComponent(r.doc)}`}>{titres.get(r.doc)}</Link>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>,
    place,
  );
}
