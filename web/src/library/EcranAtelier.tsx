// The workshop screen: one pane, or two side by side; the bar of the
// chapter's documents over each pane; the picker of a course to put beside;
// and the content of a workshop window.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ChevronDown, ChevronUp, FileText, Image as IconeImage, Loader2, Plus, SplitSquareHorizontal } from "lucide-react";
import { fermerFenetre, ouvrirFenetre, pointeurFin } from "../lib/shell/fenetres";
import { ouvrirOverlay, marquerTraitee } from "../shell/echap";
import { requeteEnCache } from "../shell/requetes";
import { api } from "../lib/api";
import { traduire } from "../lib/i18n";
import { flushLocalWrites, localDB } from "../lib/localdb";
import {
  bornerRatio,
  cibleDeGlisse,
  CLE_DUO,
  deplacerEntree,
  indexInsertion,
  lireRatio,
  rangementVoisin,
  sectionsDeChoix,
  type CibleBarre,
  type ChapitreChoix,
} from "../lib/library/atelier";
import { rangerDocument, trierParRangement } from "../lib/library/rangements";
import { estGenreAtelier, type DocumentAtelier } from "../lib/library/visionneuse";
import { ecrireStockage, lireStockage } from "../lib/stockage";
import { VoletAtelier } from "./VoletAtelier";
import { useRangements, importerDansLeChapitre } from "./hooks";
import { viderPaquetsEnAttente } from "../lib/library/carnetDeLaFenetre";

// ---- the split ----

export function DuoVolets({ gauche, droite }: { gauche: (actif: boolean) => ReactNode; droite?: ((actif: boolean) => ReactNode) | null }) {
  const [ratio, setRatio] = useState(() => lireRatio(lireStockage(CLE_DUO)));
  const [actif, setActif] = useState<0 | 1>(0);
  const boite = useRef<HTMLDivElement>(null);
  const glisse = useRef<number | null>(null);
  const ratioRef = useRef(ratio);
  ratioRef.current = ratio;
  const duo = !!droite;
  const actifVrai = duo ? actif : 0;
  const finir = (e: React.PointerEvent) => {
    if (glisse.current !== e.pointerId) return;
    glisse.current = null;
    ecrireStockage(CLE_DUO, String(ratioRef.current));
  };
  return (
    <div className={`at-duo${duo ? " deux" : ""}`} ref={boite}>
      <div className="at-duo-volet" style={duo ? { flexBasis: `${ratio * 100}%` } : undefined} onPointerDownCapture={() => setActif(0)}>
        {gauche(actifVrai === 0)}
      </div>
      {duo && (
        <>
          <div
            className="at-duo-poignee"
            role="separator"
            aria-orientation="vertical"
            aria-label={traduire("Largeur des deux volets")}
            title={traduire("Glisser pour partager la largeur · double-clic pour revenir au milieu")}
            onPointerDown={(e) => {
              if (e.pointerType === "mouse" && e.button !== 0) return;
              e.preventDefault();
              e.currentTarget.setPointerCapture?.(e.pointerId);
              glisse.current = e.pointerId;
            }}
            onPointerMove={(e) => {
              if (glisse.current !== e.pointerId || !boite.current) return;
              const b = boite.current.getBoundingClientRect();
              setRatio(bornerRatio((e.clientX - b.left) / Math.max(1, b.width)));
            }}
            onPointerUp={finir}
            onPointerCancel={finir}
            onDoubleClick={() => {
              setRatio(0.5);
              ecrireStockage(CLE_DUO, "0.5");
            }}
          />
          <div className="at-duo-volet" style={{ flexBasis: `${(1 - ratio) * 100}%` }} onPointerDownCapture={() => setActif(1)}>
            {droite(actifVrai === 1)}
          </div>
        </>
      )}
    </div>
  );
}

// ---- the document bar ----

interface EntreeBarre {
  id: string;
  kind: string;
  title: string;
  subjectId: string | null;
  chapterId: string | null;
  groupId: string | null;
}

interface Glisse {
  id: string;
  x0: number;
  y0: number;
  x: number;
  y: number;
  parti: boolean;
  cible: CibleBarre | null;
  index: number;
  pointeur: number;
}

const SEUIL_GLISSE_PX = 7;

export function BarrePolys({
  doc,
  ouvrirIci,
  poserACote,
  ouvrirEnFenetre,
  comparer,
}: {
  doc: DocumentAtelier;
  ouvrirIci: (d: DocumentAtelier) => void;
  poserACote: (d: DocumentAtelier) => void;
  ouvrirEnFenetre?: (d: DocumentAtelier) => void;
  comparer: () => void;
}) {
  const chapitre = doc.chapterId ?? null;
  const { valeur, relire } = requeteEnCache(chapitre ? `atelier:onglets:${chapitre}` : null, () => api.listDocuments({ chapterId: chapitre }));
  const rangements = useRangements(chapitre);
  const { importer, enCours } = importerDansLeChapitre(chapitre, () => void relire());
  const [survol, setSurvol] = useState(false);
  const [epingle, setEpingle] = useState(false);
  const [glisse, setGlisse] = useState<Glisse | null>(null);
  const barre = useRef<HTMLDivElement>(null);
  const fichiers = useRef<HTMLInputElement>(null);

  const entrees: EntreeBarre[] = useMemo(() => {
    const docs = (valeur?.documents ?? [])
      .filter((d) => estGenreAtelier(d.kind))
      .map((d) => ({ id: d.id, kind: d.kind, title: d.title, subjectId: doc.subjectId ?? null, chapterId: d.chapterId, groupId: d.groupId }));
    const l = trierParRangement(docs, rangements);
    if (!l.some((e) => e.id === doc.id)) l.unshift({ id: doc.id, kind: doc.kind, title: doc.title, subjectId: doc.subjectId ?? null, chapterId: chapitre, groupId: null });
    return l;
  }, [valeur, rangements, doc, chapitre]);

  const versDoc = (e: EntreeBarre): DocumentAtelier => ({ id: e.id, kind: e.kind as DocumentAtelier["kind"], title: e.title, subjectId: e.subjectId, chapterId: e.chapterId });
  const ouvert = survol || epingle || glisse?.parti === true;
  const aide = pointeurFin() && ouvrirEnFenetre
    ? traduire("Cliquer pour lire ici · tirer dans la barre pour changer son rang · dans la page pour poser à côté · hors de la fenêtre pour un autre écran")
    : traduire("Cliquer pour lire ici · tirer dans la barre pour changer son rang · dans la page pour poser à côté");

  const suivre = (g: Glisse, x: number, y: number): Glisse => {
    const parti = g.parti || Math.hypot(x - g.x0, y - g.y0) > SEUIL_GLISSE_PX;
    if (!parti || !barre.current) return { ...g, x, y, parti };
    const b = barre.current.getBoundingClientRect();
    const cible = cibleDeGlisse(
      { x, y },
      { gauche: b.left, haut: b.top, droite: b.right, bas: b.bottom },
      { gauche: 0, haut: 0, droite: window.innerWidth, bas: window.innerHeight },
      !!ouvrirEnFenetre,
    );
    const milieux = [...barre.current.querySelectorAll<HTMLElement>("[data-entree]")].map((el) => {
      const r = el.getBoundingClientRect();
      return r.left + r.width / 2;
    });
    return { ...g, x, y, parti, cible, index: indexInsertion(milieux, x) };
  };

  const deposer = async (g: Glisse) => {
    const e = entrees.find((x) => x.id === g.id);
    if (!e) return;
    if (!g.parti) {
      if (e.id !== doc.id) ouvrirIci(versDoc(e));
      return;
    }
    if (g.cible === "fenetre") ouvrirEnFenetre?.(versDoc(e));
    else if (g.cible === "cote") poserACote(versDoc(e));
    else if (g.cible === "barre") {
      const de = entrees.findIndex((x) => x.id === g.id);
      const ordre = deplacerEntree(entrees, de, g.index);
      if (ordre.every((x, i) => x.id === entrees[i].id)) return;
      const groupe = rangementVoisin(ordre, g.id);
      if (groupe !== e.groupId) await rangerDocument(e.id, groupe);
      await api.reorderDocuments(ordre.map((x) => x.id));
      void relire();
    }
  };

  return (
    <div
      className={`at-barre${ouvert ? " ouverte" : ""}`}
      ref={barre}
      onMouseLeave={() => setSurvol(false)}
      data-glisse={glisse?.parti ? glisse.cible ?? "" : undefined}
    >
      <button
        type="button"
        className="icon-btn at-barre-fleche"
        aria-label={ouvert ? traduire("Replier la liste des polys de ce groupe") : traduire("Déplier la liste des polys de ce groupe")}
        title={ouvert ? traduire("Replier la liste des polys de ce groupe") : traduire("Déplier la liste des polys de ce groupe")}
        aria-expanded={ouvert}
        onMouseEnter={() => setSurvol(true)}
        onClick={() => {
          if (ouvert) {
            setEpingle(false);
            setSurvol(false);
          } else setEpingle(true);
        }}
      >
        {ouvert ? <ChevronUp size={14} aria-hidden /> : <ChevronDown size={14} aria-hidden />}
      </button>
      {ouvert && (
        <div className="at-barre-entrees">
          {entrees.map((e, i) => {
            const Icone = e.kind === "image" ? IconeImage : FileText;
            return (
              <span key={e.id} className="at-barre-place">
                {glisse?.parti && glisse.cible === "barre" && glisse.index === i && <span className="at-barre-caret" aria-hidden="true" />}
                <button
                  type="button"
                  data-entree={e.id}
                  className="at-barre-entree"
                  aria-current={e.id === doc.id ? "page" : undefined}
                  title={`${e.title} — ${aide}`}
                  onPointerDown={(ev) => {
                    if (ev.pointerType !== "mouse" || ev.button !== 0) return;
                    ev.currentTarget.setPointerCapture?.(ev.pointerId);
                    setGlisse({ id: e.id, x0: ev.clientX, y0: ev.clientY, x: ev.clientX, y: ev.clientY, parti: false, cible: null, index: i, pointeur: ev.pointerId });
                  }}
                  onPointerMove={(ev) => setGlisse((g) => (g && g.pointeur === ev.pointerId ? suivre(g, ev.clientX, ev.clientY) : g))}
                  onPointerUp={(ev) => {
                    if (!glisse || glisse.pointeur !== ev.pointerId) return;
                    const g = suivre(glisse, ev.clientX, ev.clientY);
                    setGlisse(null);
                    void deposer(g);
                  }}
                  onPointerCancel={() => setGlisse(null)}
                  onKeyDown={(ev) => {
                    if ((ev.key === "Enter" || ev.key === " ") && e.id !== doc.id) {
                      ev.preventDefault();
                      ouvrirIci(versDoc(e));
                    }
                  }}
                >
                  <Icone size={13} aria-hidden />
                  {e.title}
                </button>
              </span>
            );
          })}
          {glisse?.parti && glisse.cible === "barre" && glisse.index >= entrees.length && <span className="at-barre-caret" aria-hidden="true" />}
          <input
            ref={fichiers}
            type="file"
            multiple
            hidden
            data-barre-import
            onChange={(ev) => {
              const l = [...(ev.target.files ?? [])];
              ev.target.value = "";
              if (l.length) void importer(l).catch((err) => console.warn("[atelier] import impossible", err));
            }}
          />
          <button
            type="button"
            className="icon-btn"
            title={traduire("Ajouter un document à ce groupe")}
            aria-label={traduire("Ajouter un document à ce groupe")}
            disabled={enCours || !chapitre}
            onClick={() => fichiers.current?.click()}
          >
            {enCours ? <Loader2 size={14} className="at-tourne" aria-hidden /> : <Plus size={14} aria-hidden />}
          </button>
          <button type="button" className="icon-btn" title={traduire("Comparer avec un cours d'un autre groupe")} aria-label={traduire("Comparer avec un cours d'un autre groupe")} onClick={comparer}>
            <SplitSquareHorizontal size={14} aria-hidden />
          </button>
        </div>
      )}
      {glisse?.parti && glisse.cible && (
        <span className="at-glisse-etiquette" style={{ left: glisse.x + 14, top: glisse.y + 16 }}>
          {glisse.cible === "barre" ? traduire("Changer de rang") : glisse.cible === "cote" ? traduire("Poser à côté") : traduire("Ouvrir dans une fenêtre")}
        </span>
      )}
    </div>
  );
}

// ---- the course picker ----

export function ChoixCours({
  exclu,
  choisir,
  fermer,
}: {
  exclu: string | null;
  choisir: (d: { id: string; kind: string; title: string; chapterId: string | null }) => void;
  fermer: () => void;
}) {
  const { valeur: docs } = requeteEnCache("local:documents:tous", () => api.listDocuments());
  const { valeur: arbre } = requeteEnCache("local:tree", () => api.tree());
  const [requete, setRequete] = useState("");
  const [replies, setReplies] = useState<ReadonlySet<string>>(new Set());

  useEffect(() => {
    const echap = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      marquerTraitee(e);
      fermer();
    };
    window.addEventListener("keydown", echap, true);
    return () => window.removeEventListener("keydown", echap, true);
  }, [fermer]);

  const chapitres: ChapitreChoix[] = useMemo(
    () =>
      (arbre?.years ?? []).flatMap((y) =>
        y.semesters.flatMap((s) => s.subjects.flatMap((m) => m.chapters.map((c) => ({ id: c.id, nom: c.name, matiere: m.name })))),
      ),
    [arbre],
  );
  const sections = useMemo(
    () => sectionsDeChoix((docs?.documents ?? []).map((d) => ({ id: d.id, kind: d.kind, title: d.title, chapterId: d.chapterId })), chapitres, requete, exclu, estGenreAtelier),
    [docs, chapitres, requete, exclu],
  );
  const premier = sections.find((s) => !replies.has(s.matiere))?.groupes[0]?.docs[0];

  return (
    <div className="at-choix-fond" onPointerDown={(e) => e.target === e.currentTarget && fermer()}>
      <div className="at-choix" role="dialog" aria-modal="true" aria-label={traduire("Choisir un cours à comparer")}>
        <header className="at-choix-tete">
          <input
            className="input"
            autoFocus
            value={requete}
            placeholder={traduire("Quel cours mettre à côté ?")}
            aria-label={traduire("Quel cours mettre à côté ?")}
            onChange={(e) => setRequete(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && premier) {
                e.preventDefault();
                choisir(premier);
              }
            }}
          />
          <button type="button" className="btn" onClick={fermer}>
            {traduire("Fermer (Échap)")}
          </button>
        </header>
        <div className="at-choix-liste">
          {sections.length === 0 ? (
            <p className="muted">{docs ? traduire("Aucun cours ne correspond.") : traduire("Lecture de la bibliothèque…")}</p>
          ) : (
            sections.map((s, i) => {
              const replie = replies.has(s.matiere);
              return (
                <section key={`${s.matiere}-${i}`} className="at-choix-section">
                  <button
                    type="button"
                    className="at-choix-matiere"
                    aria-expanded={!replie}
                    onClick={() =>
                      setReplies((r) => {
                        const n = new Set(r);
                        if (n.has(s.matiere)) n.delete(s.matiere);
                        else n.add(s.matiere);
                        return n;
                      })
                    }
                  >
                    {s.matiere} <span className="muted">{s.total}</span>
                  </button>
                  {!replie &&
                    s.groupes.map((g, j) => (
                      <div key={j} className="at-choix-groupe">
                        <h4>{g.chapitre}</h4>
                        <ul>
                          {g.docs.map((d) => {
                            const Icone = d.kind === "image" ? IconeImage : FileText;
                            return (
                              <li key={d.id}>
                                <button type="button" className="at-choix-doc" onClick={() => choisir(d)}>
                                  <Icone size={13} aria-hidden />
                                  {d.title}
                                </button>
                              </li>
                            );
                          })}
                        </ul>
                      </div>
                    ))}
                </section>
              );
            })
          )}
        </div>
      </div>
    </div>
  );
}

// ---- the screen ----

function documentDeLaBase(id: string, repli: Partial<DocumentAtelier> = {}): DocumentAtelier | null {
  const r = localDB.getSync("documents", id);
  if (!r || (r.deleted_at !== null && r.deleted_at !== undefined) || !estGenreAtelier(r.kind)) return null;
  return {
    id,
    kind: r.kind,
    title: typeof r.title === "string" && r.title ? r.title : (repli.title ?? traduire("Document")),
    subjectId: (r.subject_id as string | null) ?? null,
    chapterId: (r.chapter_id as string | null) ?? null,
  };
}

export function EcranAtelier({
  doc,
  fermer,
  sousTitre,
  pageInitiale,
}: {
  doc: DocumentAtelier;
  fermer: () => void;
  sousTitre?: string;
  pageInitiale?: number;
}) {
  const [gauche, setGauche] = useState<DocumentAtelier>(doc);
  const [droite, setDroite] = useState<DocumentAtelier | null>(null);
  const [choix, setChoix] = useState(false);
  const [refus, setRefus] = useState(false);
  const [clefDroite, setClefDroite] = useState(0);

  // The screen counts as an open overlay: the app's Escape-back and the portrait guard stand aside.
  useEffect(() => ouvrirOverlay(), []);
  const donne = useRef(doc.id);
  useEffect(() => {
    if (donne.current === doc.id) return;
    donne.current = doc.id;
    setGauche(doc);
  }, [doc]);

  const fenetres = pointeurFin();
  const versFenetre = useCallback(
    async (d: DocumentAtelier, volet: 0 | 1) => {
      const ok = await ouvrirFenetre({ type: "atelier", doc: d.id }, d.title);
      if (!ok) {
        setRefus(true);
        return;
      }
      if (volet === 0 && d.id === gauche.id) {
        if (droite) {
          setGauche(droite);
          setDroite(null);
        } else fermer();
      } else if (volet === 1 && droite && d.id === droite.id) setDroite(null);
    },
    [gauche, droite, fermer],
  );

  const mettreADroite = (d: DocumentAtelier) => {
    setDroite(d);
    setClefDroite((k) => k + 1);
  };

  const barre = (d: DocumentAtelier, volet: 0 | 1) => (
    <BarrePolys
      doc={d}
      ouvrirIci={(x) => (volet === 0 ? setGauche(x) : mettreADroite(x))}
      poserACote={(x) => {
        if (volet === 0 && x.id === gauche.id) return;
        mettreADroite(x);
      }}
      ouvrirEnFenetre={fenetres ? (x) => void versFenetre(x, volet) : undefined}
      comparer={() => setChoix(true)}
    />
  );

  const donneeEstAGauche = gauche.id === doc.id;
  return (
    <div className="at-overlay at-ecran">
      {refus && (
        <p className="at-refus" role="alert">
          {traduire("La fenêtre n'a pas pu s'ouvrir. Si le navigateur bloque les fenêtres surgissantes, autorise-les pour Verolune.")}
          <button type="button" className="btn" onClick={() => setRefus(false)}>
            {traduire("Fermer")}
          </button>
        </p>
      )}
      <DuoVolets
        gauche={(actif) => (
          <VoletAtelier
            doc={gauche}
            sousTitre={donneeEstAGauche ? sousTitre : undefined}
            pageInitiale={donneeEstAGauche ? pageInitiale : undefined}
            fermer={fermer}
            libelleFermer={droite ? traduire("Fermer les deux cours (Échap)") : traduire("Fermer (Échap)")}
            barre={barre(gauche, 0)}
            disposition={droite ? "duo" : "seul"}
            actif={actif}
          />
        )}
        droite={
          droite
            ? (actif) => (
                <VoletAtelier
                  key={`${droite.id}-${clefDroite}`}
                  doc={droite}
                  fermer={() => setDroite(null)}
                  libelleFermer={traduire("Refermer ce volet")}
                  barre={barre(droite, 1)}
                  disposition="duo"
                  actif={actif}
                />
              )
            : null
        }
      />
      {choix && (
        <ChoixCours
          exclu={gauche.id}
          fermer={() => setChoix(false)}
          choisir={(d) => {
            setChoix(false);
            const complet = documentDeLaBase(d.id, { title: d.title });
            if (complet) mettreADroite(complet);
          }}
        />
      )}
    </div>
  );
}

// ---- a workshop window ----

export function FenetreAtelier({ cible }: { cible: { doc: string; page?: number } }) {
  const [etat, setEtat] = useState<{ id: string; doc: DocumentAtelier | null; genre: "absent" | "autre" | "ok" } | null>(null);
  useEffect(() => {
    const r = localDB.getSync("documents", cible.doc);
    if (!r || (r.deleted_at !== null && r.deleted_at !== undefined)) setEtat({ id: cible.doc, doc: null, genre: "absent" });
    else if (!estGenreAtelier(r.kind)) setEtat({ id: cible.doc, doc: null, genre: "autre" });
    else {
      const d = documentDeLaBase(cible.doc)!;
      document.title = d.title;
      setEtat({ id: cible.doc, doc: d, genre: "ok" });
    }
  }, [cible.doc]);

  const fermer = useCallback(async () => {
    // The package of the closing pane is made whole before the window goes.
    await Promise.allSettled([flushLocalWrites(), viderPaquetsEnAttente(cible.doc)]);
    await fermerFenetre();
  }, [cible.doc]);

  if (!etat || etat.id !== cible.doc) {
    return (
      <div className="page at-fenetre-vide" role="status">
        {traduire("Ouverture du cours…")}
      </div>
    );
  }
  if (!etat.doc) {
    return (
      <div className="page at-fenetre-vide">
        <h1>{traduire("Rien à montrer ici")}</h1>
        <p>{etat.genre === "absent" ? traduire("Ce cours n'est plus dans la bibliothèque.") : traduire("L'atelier ne sait travailler que sur un PDF ou une image.")}</p>
        <button type="button" className="btn" onClick={() => void fermerFenetre()}>
          {traduire("Fermer la fenêtre")}
        </button>
      </div>
    );
  }
  return (
    <div className="page at-fenetre">
      <EcranAtelier doc={etat.doc} pageInitiale={cible.page} fermer={() => void fermer()} />
    </div>
  );
}

