// The day and week grid: one column per day with its hours, the all-day
// row, each day's revision window, the events and timed plan items placed
// by their clock times, and the gestures that create, move and resize.
// One gesture at a time lives in a ref; its state is cleared before the
// release acts.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as PE, type ReactNode } from "react";
import { Check } from "lucide-react";
import { localeDates, pluriel, traduire } from "../lib/i18n";
import { fenetreDuJour, libelleFenetre, type Disponibilites } from "../lib/planning/disponibilites";
import {
  APPUI_LONG_MS,
  DUREE_MIN,
  GOUTTIERE_PX,
  HAUTEUR_MIN_EVENEMENT_PX,
  HAUTEUR_MIN_SEANCE_PX,
  MINUTES_JOUR,
  PX_PAR_HEURE,
  SEUIL_APPUI_PX,
  SEUIL_GLISSER_PX,
  colonnesDeChevauchement,
  debutDeSeanceGlissee,
  defilementInitial,
  fantome,
  finirSelection,
  glisserEvenement,
  hhmm,
  instantDuJour,
  libelleFuseau,
  minutesDePx,
  minutesDuPointeur,
  minutesLocales,
  placeDEvenement,
  pxDeMinutes,
  type ModeGlisser,
} from "../lib/planning/grille";
import type { SeancePlan } from "../lib/planning/seances";
import { couleurDeTexte, type EvenementVu } from "../lib/planning/vues";
import { jourLocal, midiLocal } from "../lib/jours";
import { usePointeurFenetre, type Suivi } from "./usePointeurFenetre";

export interface ActionsGrille {
  onCreer: (jour: string, debut: number, fin: number) => void;
  onCreerJournee: (jour: string) => void;
  onOuvrir: (e: EvenementVu) => void;
  onDeplacer: (e: EvenementVu, debut: Date, fin: Date) => void;
  onPlacer: (s: SeancePlan, jour: string, debut: number | null) => void;
  onCocher: (s: SeancePlan) => void;
  onJour: (jour: string) => void;
  onDispos: (jour: string, semaine: number) => void;
}

export interface ProprietesGrille extends ActionsGrille {
  jours: string[];
  evenements: EvenementVu[];
  nouveau: { jour: string; debut: number; fin: number } | null;
  seances: SeancePlan[];
  dispos: Disponibilites;
  cartes: boolean;
}

type Geste =
  | { genre: "selection"; col: number; a: number; b: number }
  | { genre: "appui"; col: number; x: number; y: number; minute: number; timer: number; id: number }
  | {
      genre: "evenement";
      ev: EvenementVu;
      mode: ModeGlisser;
      x0: number;
      y0: number;
      debut: number;
      fin: number;
      col0: number;
      col: number;
      apres: { debut: number; fin: number };
      bouge: boolean;
    }
  | { genre: "seance"; s: SeancePlan; x0: number; y0: number; col: number; debut: number | null; duree: number; prise: number; bouge: boolean; id: number };

const HAUTEUR = PX_PAR_HEURE * 24;
const plage = (debut: number, fin: number) => `${hhmm(debut)}–${hhmm(fin)}`;

function libelleSeance(s: SeancePlan): ReactNode {
  if (s.genre !== "j") return s.titre;
  const i = s.titre.indexOf(" · ");
  if (i < 0) return <b>{s.titre}</b>;
  return (
    <>
      <b>{s.titre.slice(0, i)}</b> {s.titre.slice(i + 3)}
    </>
  );
}

export function cartesAFaire(s: SeancePlan, cartes: boolean): number {
  return cartes && !s.fait && s.cartes ? s.cartes.dues : 0;
}

export function infobulleSeance(s: SeancePlan, cartes: boolean, suite: string): string {
  const n = cartesAFaire(s, cartes);
  const titre = n > 0 ? pluriel(n, "{titre} — {n} carte à faire", "{titre} — {n} cartes à faire", { titre: s.titre }) : s.titre;
  const tete = s.debut !== null ? `${hhmm(s.debut)} · ${titre}` : titre;
  return `${tete}\n${s.fait ? traduire("Fait : cliquer pour décocher") : suite}`;
}

export function GrilleHoraire(p: ProprietesGrille) {
  const { jours, evenements, seances } = p;
  const defile = useRef<HTMLDivElement>(null);
  const corps = useRef<HTMLDivElement>(null);
  const geste = useRef<Geste | null>(null);
  const [, rendre] = useState(0);
  const redessiner = () => rendre((n) => n + 1);
  const [survol, setSurvol] = useState<{ col: number; debut: number } | null>(null);
  const [deplie, setDeplie] = useState(false);
  const [maintenant, setMaintenant] = useState(() => Date.now());
  const actions = useRef(p);
  actions.current = p;
  const compteur = useRef(0);

  useEffect(() => {
    const t = window.setInterval(() => setMaintenant(Date.now()), 60_000);
    return () => window.clearInterval(t);
  }, []);

  const aujourdhui = jourLocal(maintenant);
  const locale = localeDates();
  const jourSemaine = new Intl.DateTimeFormat(locale, { weekday: "short" });

  const parJour = useMemo(() => {
    const m = new Map<string, { ev: EvenementVu[]; journee: EvenementVu[]; se: SeancePlan[]; libres: SeancePlan[] }>();
    for (const j of jours) m.set(j, { ev: [], journee: [], se: [], libres: [] });
    for (const e of evenements) {
      if (e.debutMs === null) continue;
      const c = m.get(jourLocal(e.debutMs));
      if (c) (e.allDay ? c.journee : c.ev).push(e);
    }
    for (const s of seances) {
      const c = m.get(s.jour);
      if (!c) continue;
      if (s.debut !== null) c.se.push(s);
      else if (!s.fait) c.libres.push(s);
    }
    return m;
  }, [jours, evenements, seances]);

  // ---- opening scroll ----
  const vide = useRef(false);
  const debutsMontres = () => {
    const d: number[] = [];
    for (const c of parJour.values()) {
      for (const e of c.ev) d.push(minutesLocales(e.debutMs!));
      for (const s of c.se) d.push(s.debut!);
    }
    return d;
  };
  const defiler = () => {
    const el = defile.current;
    if (!el) return;
    const d = debutsMontres();
    vide.current = d.length === 0;
    const ici = jours.includes(jourLocal());
    el.scrollTop = defilementInitial(d, ici ? minutesLocales(Date.now()) : null, el.clientHeight);
  };
  useLayoutEffect(defiler, [jours[0], jours.length]);
  useLayoutEffect(() => {
    if (vide.current && debutsMontres().length > 0) defiler();
  }, [parJour]);

  // Page scrolling is held back while a touch selection or drag runs.
  useEffect(() => {
    const el = defile.current;
    if (!el) return;
    const bloquer = (e: TouchEvent) => {
      const g = geste.current;
      if (g && (g.genre === "selection" || (g.genre !== "appui" && g.bouge))) e.preventDefault();
    };
    el.addEventListener("touchmove", bloquer, { passive: false });
    return () => el.removeEventListener("touchmove", bloquer);
  }, []);

  const yDansGrille = (clientY: number) => clientY - (corps.current?.getBoundingClientRect().top ?? 0);
  const colonneSous = (clientX: number): number | null => {
    const r = corps.current?.getBoundingClientRect();
    if (!r) return null;
    const largeur = (r.width - GOUTTIERE_PX) / jours.length;
    const c = Math.floor((clientX - r.left - GOUTTIERE_PX) / largeur);
    return c >= 0 && c < jours.length ? c : null;
  };
  const dansLaGrille = (clientX: number, clientY: number) => {
    const r = defile.current?.getBoundingClientRect();
    return !!r && clientX >= r.left && clientX <= r.right && clientY >= r.top && clientY <= r.bottom;
  };

  // ---- window-level move and release ----
  const suivi = ((): Suivi => {
    const bouger = (e: PointerEvent) => {
      const g = geste.current;
      if (!g) return;
      if (g.genre === "appui") {
        if (Math.hypot(e.clientX - g.x, e.clientY - g.y) > SEUIL_APPUI_PX) {
          window.clearTimeout(g.timer);
          geste.current = null;
        }
        return;
      }
      if (g.genre === "selection") {
        g.b = minutesDuPointeur(yDansGrille(e.clientY), "proche");
        redessiner();
        return;
      }
      if (!g.bouge && Math.hypot(e.clientX - g.x0, e.clientY - g.y0) <= SEUIL_GLISSER_PX) return;
      g.bouge = true;
      const col = colonneSous(e.clientX);
      if (g.genre === "evenement") {
        if (g.mode === "deplacer" && col !== null) g.col = col;
        g.apres = glisserEvenement(g.mode, g.debut, g.fin, minutesDePx(e.clientY - g.y0));
      } else {
        if (col !== null) g.col = col;
        g.debut = dansLaGrille(e.clientX, e.clientY)
          ? debutDeSeanceGlissee(minutesDePx(yDansGrille(e.clientY)), g.prise, g.duree)
          : null;
      }
      redessiner();
    };
    const lacher = (e: PointerEvent) => {
      const g = geste.current;
      if (!g) return;
      geste.current = null;
      const a = actions.current;
      if (g.genre === "appui") {
        window.clearTimeout(g.timer);
        // A tap: one hour from the touched quarter.
        const f = finirSelection(g.minute, g.minute);
        a.onCreer(jours[g.col], f.debut, f.fin);
      } else if (g.genre === "selection") {
        const f = finirSelection(g.a, g.b);
        a.onCreer(jours[g.col], f.debut, f.fin);
      } else if (g.genre === "evenement") {
        if (!g.bouge) a.onOuvrir(g.ev);
        else if (g.col !== g.col0 || g.apres.debut !== g.debut || g.apres.fin !== g.fin) {
          const jour = jours[g.col];
          a.onDeplacer(g.ev, instantDuJour(jour, g.apres.debut), instantDuJour(jour, g.apres.fin));
        }
      } else if (!g.bouge) a.onCocher(g.s);
      else if (g.debut !== null && dansLaGrille(e.clientX, e.clientY)) a.onPlacer(g.s, jours[g.col], g.debut);
      redessiner();
    };
    const annuler = () => {
      const g = geste.current;
      if (g?.genre === "appui") window.clearTimeout(g.timer);
      geste.current = null;
      redessiner();
    };
    return { bouger, lacher, annuler };
  })();
  usePointeurFenetre(suivi);

  const presserColonne = (col: number) => (e: PE<HTMLDivElement>) => {
    if (geste.current || e.target !== e.currentTarget) return;
    const minute = minutesDuPointeur(yDansGrille(e.clientY), "bas");
    setSurvol(null);
    if (e.pointerType === "touch") {
      const id = ++compteur.current;
      const timer = window.setTimeout(() => {
        const g = geste.current;
        if (g?.genre !== "appui" || g.id !== id) return;
        geste.current = { genre: "selection", col, a: minute, b: minute };
        if (typeof navigator.vibrate === "function") navigator.vibrate(8);
        redessiner();
      }, APPUI_LONG_MS);
      geste.current = { genre: "appui", col, x: e.clientX, y: e.clientY, minute, timer, id };
      return;
    }
    if (e.button !== 0) return;
    e.preventDefault();
    geste.current = { genre: "selection", col, a: minute, b: minute };
    redessiner();
  };

  const survoler = (col: number) => (e: PE<HTMLDivElement>) => {
    if (e.pointerType !== "mouse" || geste.current || e.target !== e.currentTarget) {
      if (survol) setSurvol(null);
      return;
    }
    const debut = fantome(minutesDuPointeur(yDansGrille(e.clientY), "bas")).debut;
    if (survol?.col !== col || survol.debut !== debut) setSurvol({ col, debut });
  };

  const presserEvenement = (ev: EvenementVu, col: number, mode: ModeGlisser) => (e: PE<HTMLElement>) => {
    if (geste.current || (e.pointerType === "mouse" && e.button !== 0)) return;
    e.stopPropagation();
    if (e.pointerType === "mouse") e.preventDefault();
    const place = placeDEvenement(ev.debutMs!, ev.finMs);
    geste.current = { genre: "evenement", ev, mode, x0: e.clientX, y0: e.clientY, debut: place.debut, fin: place.fin, col0: col, col, apres: place, bouge: false };
  };

  const presserSeance = (s: SeancePlan, col: number) => (e: PE<HTMLElement>) => {
    if (geste.current || (e.pointerType === "mouse" && e.button !== 0)) return;
    if ((e.target as HTMLElement).closest("button")) return;
    e.stopPropagation();
    if (e.pointerType === "mouse") e.preventDefault();
    const prise = s.debut !== null ? minutesDePx(yDansGrille(e.clientY)) - s.debut : 0;
    geste.current = {
      genre: "seance",
      s,
      x0: e.clientX,
      y0: e.clientY,
      col,
      debut: s.debut,
      duree: Math.max(DUREE_MIN, s.minutes),
      prise,
      bouge: false,
      id: ++compteur.current,
    };
  };

  const g = geste.current;
  const colonnes = `${GOUTTIERE_PX}px repeat(${jours.length}, minmax(0, 1fr))`;
  const enDrag = (id: string) =>
    (g?.genre === "evenement" && g.bouge && g.ev.id === id) || (g?.genre === "seance" && g.bouge && g.s.id === id);

  return (
    <div className="grille" data-jours={jours.length}>
      <div className="grille-tetes" style={{ gridTemplateColumns: colonnes }}>
        <div />
        {jours.map((j) => {
          const d = midiLocal(j);
          const f = fenetreDuJour(p.dispos, j, d.getDay());
          const exception = p.dispos.parDate.has(j);
          const libelle = libelleFenetre(f);
          return (
            <div key={j} className={`grille-tete${j === aujourdhui ? " aujourdhui" : ""}`}>
              <span className="grille-jsem">{jourSemaine.format(d)}</span>
              <button type="button" className="grille-num" title={traduire("Voir cette journée")} onClick={() => p.onJour(j)}>
                {d.getDate()}
              </button>
              <button
                type="button"
                className={`grille-dispo${libelle ? "" : " vide"}${f?.closed ? " barre" : ""}`}
                title={traduire("Régler mes disponibilités ce jour-là")}
                onClick={() => p.onDispos(j, d.getDay())}
              >
                {libelle ? (libelle === "barré" ? traduire("barré") : libelle) : traduire("dispos")}
                {exception && <span className="grille-dispo-point" aria-hidden />}
              </button>
            </div>
          );
        })}
      </div>
      <div className="grille-journee" style={{ gridTemplateColumns: colonnes }}>
        <div className="grille-fuseau">{libelleFuseau(midiLocal(jours[0]))}</div>
        {jours.map((j, col) => {
          const c = parJour.get(j)!;
          const tout = [...c.journee.map((e) => ({ e })), ...c.libres.map((s) => ({ s }))];
          const autres = tout.length - 2;
          const montres = deplie ? tout : tout.slice(0, 2);
          return (
            <div
              key={j}
              className="grille-journee-cellule"
              title={traduire("Ajouter un événement sur toute la journée")}
              onClick={(e) => e.target === e.currentTarget && p.onCreerJournee(j)}
            >
              {montres.map((x) =>
                "e" in x ? (
                  <button
                    key={x.e.id}
                    type="button"
                    className="grille-bande"
                    style={{ background: x.e.couleurVue, color: couleurDeTexte(x.e.couleurVue) }}
                    onClick={() => p.onOuvrir(x.e)}
                  >
                    <span className="bande-titre">{x.e.title}</span>
                  </button>
                ) : (
                  <div
                    key={x.s.id}
                    className={`grille-puce${enDrag(x.s.id) ? " prise" : ""}`}
                    data-id={x.s.id}
                    style={{ borderColor: x.s.couleur ?? undefined }}
                    title={infobulleSeance(
                      x.s,
                      p.cartes,
                      `${traduire("Cliquer pour cocher · glisser pour déplacer")}\n${traduire("Glisser dans la grille pour lui donner une heure")}`,
                    )}
                    onPointerDown={presserSeance(x.s, col)}
                  >
                    <button type="button" className="grille-coche" aria-label={traduire("Cocher")} title={traduire("Cocher")} onClick={() => p.onCocher(x.s)}>
                      <Check size={11} aria-hidden />
                    </button>
                    <span className="grille-puce-texte">{libelleSeance(x.s)}</span>
                    {cartesAFaire(x.s, p.cartes) > 0 && <span className="grille-cartes">{cartesAFaire(x.s, p.cartes)}</span>}
                  </div>
                ),
              )}
              {autres > 0 && (
                <button type="button" className="grille-plus" onClick={() => setDeplie((v) => !v)}>
                  {deplie ? traduire("Réduire") : `+ ${autres}`}
                </button>
              )}
            </div>
          );
        })}
      </div>
      <div className="grille-defile" ref={defile}>
        <div className="grille-corps" ref={corps} style={{ height: HAUTEUR, gridTemplateColumns: colonnes }}>
          <div className="grille-heures">
            {Array.from({ length: 23 }, (_, i) => (
              <span key={i} style={{ top: (i + 1) * PX_PAR_HEURE }}>{`${String(i + 1).padStart(2, "0")}:00`}</span>
            ))}
          </div>
          {jours.map((j, col) => {
            const c = parJour.get(j)!;
            const d = midiLocal(j);
            const f = fenetreDuJour(p.dispos, j, d.getDay());
            const items = [
              ...c.ev.map((e) => ({ id: `e:${e.id}`, debutMs: e.debutMs!, finMs: e.finMs ?? e.debutMs! })),
              ...c.se.map((s) => ({
                id: `s:${s.id}`,
                debutMs: instantDuJour(j, s.debut!).getTime(),
                finMs: instantDuJour(j, Math.min(MINUTES_JOUR, s.debut! + Math.max(DUREE_MIN, s.minutes))).getTime(),
              })),
            ];
            const places = colonnesDeChevauchement(items);
            const position = (id: string) => {
              const pl = places.get(id) ?? { colonne: 0, colonnes: 1 };
              return { left: `calc(${(pl.colonne / pl.colonnes) * 100}% + 2px)`, width: `calc(${100 / pl.colonnes}% - 4px)` };
            };
            const bande =
              g?.genre === "selection" && g.col === col
                ? finirSelection(g.a, g.b)
                : p.nouveau && p.nouveau.jour === j
                  ? p.nouveau
                  : null;
            return (
              <div
                key={j}
                className={`grille-colonne${j === aujourdhui ? " aujourdhui" : ""}`}
                data-jour={j}
                onPointerDown={presserColonne(col)}
                onPointerMove={survoler(col)}
                onPointerLeave={() => setSurvol(null)}
              >
                {f && !f.closed && f.end > f.start && (
                  <div className="grille-fenetre" style={{ top: pxDeMinutes(f.start), height: pxDeMinutes(Math.min(f.end, MINUTES_JOUR) - f.start) }} />
                )}
                {survol?.col === col && !g && (
                  <div className="grille-fantome" style={{ top: pxDeMinutes(survol.debut), height: PX_PAR_HEURE }}>
                    {plage(survol.debut, survol.debut + 60)}
                  </div>
                )}
                {bande && (
                  <div className="grille-selection" style={{ top: pxDeMinutes(bande.debut), height: Math.max(20, pxDeMinutes(bande.fin - bande.debut)) }}>
                    {plage(bande.debut, bande.fin)}
                  </div>
                )}
                {c.ev.map((ev) => {
                  const pris = g?.genre === "evenement" && g.bouge && g.ev.id === ev.id;
                  if (pris && g.col !== col) return null;
                  const pl = pris ? g.apres : placeDEvenement(ev.debutMs!, ev.finMs);
                  return (
                    <BlocEvenement key={ev.id} ev={ev} debut={pl.debut} fin={pl.fin} pris={pris} style={position(`e:${ev.id}`)} presser={(m) => presserEvenement(ev, col, m)} />
                  );
                })}
                {g?.genre === "evenement" && g.bouge && g.col === col && g.col0 !== col && (
                  <BlocEvenement ev={g.ev} debut={g.apres.debut} fin={g.apres.fin} pris style={{ left: "2px", width: "calc(100% - 4px)" }} presser={() => () => undefined} />
                )}
                {c.se.map((s) => {
                  if (g?.genre === "seance" && g.bouge && g.s.id === s.id) return null;
                  return <BlocSeance key={s.id} s={s} debut={s.debut!} cartes={p.cartes} style={position(`s:${s.id}`)} presser={presserSeance(s, col)} />;
                })}
                {g?.genre === "seance" && g.bouge && g.col === col && g.debut !== null && (
                  <BlocSeance s={g.s} debut={g.debut} cartes={p.cartes} pris style={{ left: "2px", width: "calc(100% - 4px)" }} presser={() => undefined} />
                )}
                {j === aujourdhui && <div className="grille-maintenant" style={{ top: pxDeMinutes(minutesLocales(maintenant)) }} />}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

function BlocEvenement({
  ev,
  debut,
  fin,
  pris,
  style,
  presser,
}: {
  ev: EvenementVu;
  debut: number;
  fin: number;
  pris: boolean;
  style: { left: string; width: string };
  presser: (m: ModeGlisser) => (e: PE<HTMLElement>) => void;
}) {
  const hauteur = Math.max(HAUTEUR_MIN_EVENEMENT_PX, pxDeMinutes(Math.max(fin - debut, DUREE_MIN)));
  const court = hauteur < 34;
  return (
    <div
      className={`grille-evenement${pris ? " pris" : ""}`}
      data-id={ev.id}
      style={{ ...style, top: pxDeMinutes(debut), height: hauteur, background: ev.couleurVue, color: couleurDeTexte(ev.couleurVue) }}
      title={traduire("Glisser pour déplacer · bords haut/bas pour changer la durée")}
      onPointerDown={presser("deplacer")}
    >
      <span className="grille-bord haut" onPointerDown={presser("haut")} />
      {court ? (
        <span className="grille-ev-ligne">
          <b>{ev.title}</b> {hhmm(debut)}
        </span>
      ) : (
        <>
          <b className="grille-ev-titre">{ev.title}</b>
          <span className="grille-ev-heures">
            {`${hhmm(debut)} – ${hhmm(Math.min(fin, MINUTES_JOUR))}`}
            {ev.location ? `, ${ev.location}` : ""}
          </span>
        </>
      )}
      <span className="grille-bord bas" onPointerDown={presser("bas")} />
    </div>
  );
}

function BlocSeance({
  s,
  debut,
  cartes,
  pris = false,
  style,
  presser,
}: {
  s: SeancePlan;
  debut: number;
  cartes: boolean;
  pris?: boolean;
  style: { left: string; width: string };
  presser: (e: PE<HTMLElement>) => void;
}) {
  const n = cartesAFaire(s, cartes);
  const classes = ["grille-seance", s.fait && "fait", pris && "pris", s.epinglee && "epinglee"].filter(Boolean).join(" ");
  return (
    <div
      className={classes}
      data-id={s.id}
      style={{
        ...style,
        top: pxDeMinutes(debut),
        height: Math.max(HAUTEUR_MIN_SEANCE_PX, pxDeMinutes(Math.max(DUREE_MIN, s.minutes))),
        borderColor: s.couleur ?? undefined,
      }}
      title={infobulleSeance({ ...s, debut }, cartes, traduire("Cliquer pour cocher · glisser pour déplacer"))}
      onPointerDown={presser}
    >
      <span className="grille-coche" aria-hidden>
        {s.fait && <Check size={11} />}
      </span>
      <span className="grille-puce-texte">{libelleSeance(s)}</span>
      {n > 0 && <span className="grille-cartes">{n}</span>}
    </div>
  );
}
