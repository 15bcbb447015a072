// What lies over a page in the workshop: its highlights, remark anchors,
// strokes and post-its, and the layer of the current tool that turns a
// gesture into an annotation or a mistake capture.
import { useEffect, useRef, useState, type PointerEvent as PE, type ReactNode } from "react";
import { ChevronDown, Trash2 } from "lucide-react";
import { traduire } from "../lib/i18n";
import {
  bandeRetenue,
  bandeSurligneur,
  boiteChangee,
  boiteDeplacee,
  boitePostit,
  boiteRedimensionnee,
  cadreCapture,
  pointRetenu,
  type OutilAtelier,
} from "../lib/library/atelier";
import { couleurDeFond, type AnnotationVue, type GenreAnnotation, type GeometriePostit, type GeometrieRemarque, type GeometrieSurlignage, type GeometrieTrace, type Point, type Rect } from "../lib/library/carnet";
import { ouvrirClavier } from "../input/clavier";
import { doigtAutorise, signalerDoigtRefuse } from "../input/doigt";
import type { ChangementAnnotation } from "./annotationsDuDocument";
import { carnet } from "../lib/library/carnetDeLaFenetre";

const pct = (r: Rect) => ({ left: `${r.x}%`, top: `${r.y}%`, width: `${r.l}%`, height: `${r.h}%` });

/** The pointer's place in percent of the page box. */
function dansLaPage(e: { clientX: number; clientY: number }, el: Element): Point {
  const b = el.getBoundingClientRect();
  return {
    x: Math.min(100, Math.max(0, ((e.clientX - b.left) / Math.max(1, b.width)) * 100)),
    y: Math.min(100, Math.max(0, ((e.clientY - b.top) / Math.max(1, b.height)) * 100)),
  };
}

/** A press a tool may use: the left button of a mouse, a pen, a finger that holds the tool. */
function pressionAutorisee(e: PE): boolean {
  if (e.pointerType === "mouse" && e.button !== 0) return false;
  if (!doigtAutorise(e.pointerType)) {
    signalerDoigtRefuse(e.pointerType);
    return false;
  }
  return true;
}

// ---- the type box ----

export function MenuType({
  kind,
  annotation,
  onModifier,
  inerte = false,
}: {
  kind: GenreAnnotation;
  annotation: AnnotationVue;
  onModifier: (id: string, c: ChangementAnnotation) => void;
  inerte?: boolean;
}) {
  const [ouvert, setOuvert] = useState(false);
  const racine = useRef<HTMLSpanElement>(null);
  const libelle = carnet.libelleType(kind, annotation.intention);
  useEffect(() => {
    if (!ouvert) return;
    const dehors = (e: PointerEvent) => {
      if (!racine.current?.contains(e.target as Node)) setOuvert(false);
    };
    const echap = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      setOuvert(false);
    };
    window.addEventListener("pointerdown", dehors, true);
    window.addEventListener("keydown", echap, true);
    return () => {
      window.removeEventListener("pointerdown", dehors, true);
      window.removeEventListener("keydown", echap, true);
    };
  }, [ouvert]);
  return (
    <span className="at-type" ref={racine}>
      <button
        type="button"
        className="at-type-puce"
        title={traduire("{type} : changer le type", { type: libelle })}
        disabled={inerte}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => setOuvert((o) => !o)}
      >
        <span className="at-point" style={{ background: annotation.couleur }} />
        {libelle}
        {!inerte && <ChevronDown size={11} aria-hidden />}
      </button>
      {ouvert && (
        <ul className="at-menu-type" role="menu">
          {carnet.listerTypes(kind).map((t) => (
            <li key={t.cle}>
              <button
                type="button"
                role="menuitemradio"
                aria-checked={t.cle === annotation.intention}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => {
                  setOuvert(false);
                  if (t.cle !== annotation.intention) onModifier(annotation.id, { intention: t.cle, couleur: t.couleur });
                }}
              >
                <span className="at-point" style={{ background: t.couleur }} />
                {carnet.libelleType(kind, t.cle)}
              </button>
            </li>
          ))}
        </ul>
      )}
    </span>
  );
}

// ---- a text that is written in place (post-its and margin cards) ----

/** The writing rules of a note: blur saves, Escape renounces, Ctrl/Cmd+Enter leaves. */
export function useEcriture(
  a: AnnotationVue,
  onModifier: (id: string, c: ChangementAnnotation) => void,
  onEffacer: (id: string) => void,
  ouvrirDabord: boolean,
) {
  const [ecrit, setEcrit] = useState(ouvrirDabord);
  const [brouillon, setBrouillon] = useState(a.texte ?? "");
  const champ = useRef<HTMLTextAreaElement>(null);
  const renonce = useRef(false);
  useEffect(() => {
    if (!ecrit) setBrouillon(a.texte ?? "");
  }, [a.texte, ecrit]);
  useEffect(() => {
    if (ecrit) champ.current?.focus({ preventScroll: true });
  }, [ecrit]);
  const garder = () => {
    setEcrit(false);
    if (renonce.current) {
      renonce.current = false;
      return;
    }
    if (brouillon !== (a.texte ?? "")) onModifier(a.id, { texte: brouillon.trim() === "" ? null : brouillon });
  };
  const renoncer = () => {
    renonce.current = true;
    setBrouillon(a.texte ?? "");
    setEcrit(false);
    if (!(a.texte ?? "").trim()) onEffacer(a.id);
  };
  const proprietes = {
    ref: champ,
    value: brouillon,
    onChange: (e: React.ChangeEvent<HTMLTextAreaElement>) => setBrouillon(e.target.value),
    onBlur: garder,
    onKeyDown: (e: React.KeyboardEvent<HTMLTextAreaElement>) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        renoncer();
      } else if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        champ.current?.blur();
      }
    },
  };
  const commencer = () => {
    ouvrirClavier();
    setEcrit(true);
  };
  return { ecrit, commencer, renoncer, garder: () => champ.current?.blur(), proprietes };
}

// ---- post-its ----

/** Follows a pointer drag from its press; the change is the move in percent of the page box. */
function useGlisser(fin: (dx: number, dy: number) => void) {
  const [delta, setDelta] = useState<{ dx: number; dy: number } | null>(null);
  const depart = useRef<{ x: number; y: number; l: number; h: number; id: number } | null>(null);
  const debut = (e: PE, page: Element | null) => {
    if (!page || (e.pointerType === "mouse" && e.button !== 0)) return;
    e.preventDefault();
    e.stopPropagation();
    const b = page.getBoundingClientRect();
    depart.current = { x: e.clientX, y: e.clientY, l: Math.max(1, b.width), h: Math.max(1, b.height), id: e.pointerId };
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    setDelta({ dx: 0, dy: 0 });
  };
  const bouge = (e: PE) => {
    const d = depart.current;
    if (!d || d.id !== e.pointerId) return;
    setDelta({ dx: ((e.clientX - d.x) / d.l) * 100, dy: ((e.clientY - d.y) / d.h) * 100 });
  };
  const termine = (e: PE, annule = false) => {
    const d = depart.current;
    if (!d || d.id !== e.pointerId) return;
    depart.current = null;
    setDelta(null);
    if (!annule) fin(((e.clientX - d.x) / d.l) * 100, ((e.clientY - d.y) / d.h) * 100);
  };
  return {
    delta,
    poignee: (page: () => Element | null) => ({
      onPointerDown: (e: PE) => debut(e, page()),
      onPointerMove: bouge,
      onPointerUp: (e: PE) => termine(e),
      onPointerCancel: (e: PE) => termine(e, true),
    }),
  };
}

export function PostIt({
  a,
  outil,
  onEffacer,
  onModifier,
  inerte,
}: {
  a: AnnotationVue;
  outil: OutilAtelier;
  onEffacer: (id: string) => void;
  onModifier: (id: string, c: ChangementAnnotation) => void;
  inerte: boolean;
}) {
  const boite = (a.geometrie as GeometriePostit).boite;
  const el = useRef<HTMLDivElement>(null);
  const page = () => el.current?.closest(".at-page") ?? null;
  const gomme = outil === "gomme";
  const ecriture = useEcriture(a, onModifier, onEffacer, !inerte && !(a.texte ?? "").trim());
  const deplacement = useGlisser((dx, dy) => {
    const n = boiteDeplacee(boite, dx, dy);
    if (boiteChangee(boite, n)) onModifier(a.id, { boite: n });
  });
  const taille = useGlisser((dl, dh) => {
    const n = boiteRedimensionnee(boite, dl, dh);
    if (boiteChangee(boite, n)) onModifier(a.id, { boite: n });
  });
  if (inerte) {
    return (
      <div className="at-postit inerte" style={{ ...pct(boite), background: a.couleur }}>
        <p className="at-postit-texte">{a.texte}</p>
      </div>
    );
  }
  let vue = boite;
  if (deplacement.delta) vue = boiteDeplacee(boite, deplacement.delta.dx, deplacement.delta.dy);
  if (taille.delta) vue = boiteRedimensionnee(boite, taille.delta.dx, taille.delta.dy);
  const effacer = (e: PE) => {
    if (!gomme) return;
    e.stopPropagation();
    if (e.type === "pointerdown" || e.buttons > 0) onEffacer(a.id);
  };
  return (
    <div
      ref={el}
      className={`at-postit${gomme ? " effacable" : ""}`}
      data-annotation={a.id}
      style={{ ...pct(vue), background: a.couleur }}
      onPointerDown={effacer}
      onPointerEnter={effacer}
    >
      <div className="at-postit-tete" {...(gomme ? {} : deplacement.poignee(page))}>
        <MenuType kind="postit" annotation={a} onModifier={onModifier} />
        <span className="at-postit-actions" onPointerDown={(e) => e.stopPropagation()}>
          {ecriture.ecrit ? (
            <>
              <button type="button" className="at-mini" title={traduire("Renoncer (Échap)")} aria-label={traduire("Renoncer à cette note")} onMouseDown={(e) => e.preventDefault()} onClick={ecriture.renoncer}>
                ✕
              </button>
              <button type="button" className="at-mini" aria-label={traduire("Garder cette note")} onMouseDown={(e) => e.preventDefault()} onClick={ecriture.garder}>
                {traduire("Garder")}
              </button>
            </>
          ) : (
            <button type="button" className="at-mini" title={traduire("Supprimer ce post-it")} aria-label={traduire("Supprimer ce post-it")} onClick={() => onEffacer(a.id)}>
              <Trash2 size={12} aria-hidden />
            </button>
          )}
        </span>
      </div>
      {ecriture.ecrit ? (
        <textarea className="at-postit-champ" placeholder={traduire("Ta note…")} {...ecriture.proprietes} />
      ) : (
        <p className={`at-postit-texte${a.texte ? "" : " vide"}`} onClick={() => !gomme && ecriture.commencer()}>
          {a.texte || traduire("Ta note…")}
        </p>
      )}
      {!gomme && <span className="at-postit-coin" title={traduire("Redimensionner")} {...taille.poignee(page)} />}
    </div>
  );
}

// ---- the layers of one page ----

export function CouchesAnnotations({
  annotations,
  outil,
  onEffacer,
  onModifier,
  remarqueActive = null,
  inerte = false,
}: {
  annotations: readonly AnnotationVue[];
  outil: OutilAtelier;
  onEffacer: (id: string) => void;
  onModifier: (id: string, c: ChangementAnnotation) => void;
  remarqueActive?: string | null;
  inerte?: boolean;
}) {
  const gomme = outil === "gomme" && !inerte;
  const effacer = (id: string) => (e: PE) => {
    if (!gomme) return;
    e.stopPropagation();
    if (e.type === "pointerdown" || e.buttons > 0) onEffacer(id);
  };
  const surlignages = annotations.filter((a) => a.kind === "surlignage");
  const remarques = annotations.filter((a) => a.kind === "remarque");
  const traces = annotations.filter((a) => a.kind === "trace");
  const postits = annotations.filter((a) => a.kind === "postit");
  const touche = gomme ? { pointerEvents: "auto" as const } : undefined;
  return (
    <>
      <div className={`at-couche at-couche-surlignages${gomme ? " gomme" : ""}`} aria-hidden="true">
        {surlignages.flatMap((a) =>
          (a.geometrie as GeometrieSurlignage).rects.map((r, i) => (
            <div
              key={`${a.id}-${i}`}
              className="at-surlignage"
              data-annotation={a.id}
              style={{ ...pct(r), background: couleurDeFond(a.couleur), ...touche }}
              onPointerDown={effacer(a.id)}
              onPointerEnter={effacer(a.id)}
            />
          )),
        )}
        {remarques.flatMap((a) =>
          (a.geometrie as GeometrieRemarque).rects.map((r, i) => (
            <div
              key={`${a.id}-${i}`}
              className={`at-ancre${a.id === remarqueActive ? " active" : ""}`}
              data-annotation={a.id}
              title={a.texte || traduire("Remarque")}
              style={{
                ...pct(r),
                background: a.id === remarqueActive ? a.couleur : couleurDeFond(a.couleur, 0.35),
                borderBottomColor: a.couleur,
                ...touche,
              }}
              onPointerDown={effacer(a.id)}
              onPointerEnter={effacer(a.id)}
            />
          )),
        )}
      </div>
      {traces.length > 0 && (
        <svg className={`at-couche at-traits${gomme ? " gomme" : ""}`} viewBox="0 0 100 100" preserveAspectRatio="none" aria-hidden="true">
          {traces.flatMap((a) => {
            const g = a.geometrie as GeometrieTrace;
            return g.traits.map((t, i) => {
              const points = t.map((p) => `${p.x},${p.y}`).join(" ");
              return (
                <g key={`${a.id}-${i}`} data-annotation={a.id}>
                  <polyline points={points} className="at-trait" style={{ stroke: a.couleur, strokeWidth: g.epaisseur }} />
                  {gomme && (
                    <polyline
                      points={points}
                      className="at-trait-prise"
                      style={{ strokeWidth: Math.max(14, 4 * g.epaisseur) }}
                      onPointerDown={effacer(a.id)}
                      onPointerEnter={effacer(a.id)}
                    />
                  )}
                </g>
              );
            });
          })}
        </svg>
      )}
      {postits.map((a) => (
        <PostIt key={a.id} a={a} outil={outil} onEffacer={onEffacer} onModifier={onModifier} inerte={inerte} />
      ))}
    </>
  );
}

// ---- tool layers ----

/** The layer of a tool: over the page, taking the presses the tool allows. */
function CalqueOutil({ children, ...p }: { children?: ReactNode } & React.HTMLAttributes<HTMLDivElement>) {
  return (
    <div className="at-calque-outil" {...p}>
      {children}
    </div>
  );
}

export function Crayon({ couleur, onTrait }: { couleur: string; onTrait: (points: Point[]) => void }) {
  const [trait, setTrait] = useState<Point[] | null>(null);
  const points = useRef<Point[] | null>(null);
  const id = useRef<number | null>(null);
  return (
    <CalqueOutil
      onPointerDown={(e) => {
        if (!pressionAutorisee(e)) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        id.current = e.pointerId;
        points.current = [dansLaPage(e, e.currentTarget)];
        setTrait(points.current);
      }}
      onPointerMove={(e) => {
        if (id.current !== e.pointerId || !points.current) return;
        const p = dansLaPage(e, e.currentTarget);
        if (!pointRetenu(points.current[points.current.length - 1], p)) return;
        points.current = [...points.current, p];
        setTrait(points.current);
      }}
      onPointerUp={(e) => {
        if (id.current !== e.pointerId) return;
        const t = points.current;
        id.current = null;
        points.current = null;
        setTrait(null);
        if (t && t.length >= 2) onTrait(t);
      }}
      onPointerCancel={() => {
        id.current = null;
        points.current = null;
        setTrait(null);
      }}
    >
      {trait && (
        <svg className="at-couche" viewBox="0 0 100 100" preserveAspectRatio="none" aria-hidden="true">
          <polyline points={trait.map((p) => `${p.x},${p.y}`).join(" ")} className="at-trait" style={{ stroke: couleur, strokeWidth: 2 }} />
        </svg>
      )}
    </CalqueOutil>
  );
}

export function BandeSurligneur({ couleur, onBande }: { couleur: string; onBande: (r: Rect) => void }) {
  const [bande, setBande] = useState<Rect | null>(null);
  const depart = useRef<{ p: Point; id: number } | null>(null);
  return (
    <CalqueOutil
      onPointerDown={(e) => {
        if (!pressionAutorisee(e)) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        const p = dansLaPage(e, e.currentTarget);
        depart.current = { p, id: e.pointerId };
        setBande(bandeSurligneur(p, p));
      }}
      onPointerMove={(e) => {
        const d = depart.current;
        if (d && d.id === e.pointerId) setBande(bandeSurligneur(d.p, dansLaPage(e, e.currentTarget)));
      }}
      onPointerUp={(e) => {
        const d = depart.current;
        if (!d || d.id !== e.pointerId) return;
        depart.current = null;
        setBande(null);
        const b = bandeSurligneur(d.p, dansLaPage(e, e.currentTarget));
        if (bandeRetenue(b)) onBande(b);
      }}
      onPointerCancel={() => {
        depart.current = null;
        setBande(null);
      }}
    >
      {bande && <div className="at-surlignage" style={{ ...pct(bande), background: couleurDeFond(couleur) }} />}
    </CalqueOutil>
  );
}

export function CouchePostits({ onPoser }: { onPoser: (r: Rect) => void }) {
  const presse = useRef<number | null>(null);
  return (
    <CalqueOutil
      className="at-calque-outil at-calque-postit"
      onPointerDown={(e) => {
        if (!pressionAutorisee(e)) return;
        e.preventDefault();
        presse.current = e.pointerId;
      }}
      onPointerUp={(e) => {
        if (presse.current !== e.pointerId) return;
        presse.current = null;
        ouvrirClavier();
        const p = dansLaPage(e, e.currentTarget);
        onPoser(boitePostit(p.x, p.y));
      }}
      onPointerCancel={() => (presse.current = null)}
    />
  );
}

/** Cuts the rectangle drawn over the page bitmap out as a PNG. */
export function CadreCapture({ onCapture }: { onCapture: (png: Blob) => void }) {
  const [cadre, setCadre] = useState<{ x: number; y: number; l: number; h: number } | null>(null);
  const depart = useRef<{ x: number; y: number; id: number } | null>(null);
  const rect = (e: { clientX: number; clientY: number }, el: Element) => {
    const b = el.getBoundingClientRect();
    const d = depart.current!;
    const x = Math.min(Math.max(0, e.clientX - b.left), b.width);
    const y = Math.min(Math.max(0, e.clientY - b.top), b.height);
    return { x: Math.min(d.x, x), y: Math.min(d.y, y), l: Math.abs(x - d.x), h: Math.abs(y - d.y) };
  };
  return (
    <CalqueOutil
      className="at-calque-outil at-calque-capture"
      onPointerDown={(e) => {
        if (!pressionAutorisee(e)) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        const b = e.currentTarget.getBoundingClientRect();
        depart.current = { x: e.clientX - b.left, y: e.clientY - b.top, id: e.pointerId };
        setCadre({ x: depart.current.x, y: depart.current.y, l: 0, h: 0 });
      }}
      onPointerMove={(e) => {
        if (depart.current?.id === e.pointerId) setCadre(rect(e, e.currentTarget));
      }}
      onPointerUp={(e) => {
        if (depart.current?.id !== e.pointerId) return;
        const r = rect(e, e.currentTarget);
        depart.current = null;
        setCadre(null);
        const b = e.currentTarget.getBoundingClientRect();
        const canvas = e.currentTarget.closest(".at-page")?.querySelector<HTMLCanvasElement>("canvas.at-bitmap");
        if (!canvas || canvas.width === 0) return;
        const c = cadreCapture(r, { l: b.width, h: b.height }, { l: canvas.width, h: canvas.height });
        if (!c) return;
        const sortie = document.createElement("canvas");
        sortie.width = c.l;
        sortie.height = c.h;
        sortie.getContext("2d")?.drawImage(canvas, c.x, c.y, c.l, c.h, 0, 0, c.l, c.h);
        sortie.toBlob((png) => png && onCapture(png), "image/png");
      }}
      onPointerCancel={() => {
        depart.current = null;
        setCadre(null);
      }}
    >
      {cadre && <div className="at-cadre" style={{ left: cadre.x, top: cadre.y, width: cadre.l, height: cadre.h }} />}
    </CalqueOutil>
  );
}
