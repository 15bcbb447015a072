// The Planning page: the official planning (courses, exams and, on request,
// the J items) and the J page, in day, week, month and year views, with its
// toolbar in the title bar and its rail in the side navigation.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { ChevronLeft, ChevronRight, Plus, SlidersHorizontal, Tags, Upload } from "lucide-react";
import { useNavSlot, useTitlebarSlot } from "../shell/AppLayout";
import { useConfirm } from "../shell/dialogues";
import { useEchap } from "../shell/echap";
import { requeteEnCache } from "../shell/requetes";
import { api } from "../lib/api";
import { langueCourante, localeDates, traduire } from "../lib/i18n";
import { CHANGE_EVENT } from "../lib/localdb";
import type { CalendarEventView, EventTypeEntry } from "../lib/localdb/lecture";
import { lireDisponibilites } from "../lib/planning/disponibilites";
import { brouillonDeLEvenement, brouillonHoraire, brouillonJournee, type BrouillonEvenement } from "../lib/planning/editeur";
import { lireHhmm } from "../lib/planning/grille";
import { creerTypesDeBase, importerCalendrier } from "../lib/planning/importCalendrier";
import { placerSeance, seancesDuPlan, type SeancePlan } from "../lib/planning/seances";
import {
  CLE_METHODE_J,
  VUES_PLANNING,
  actionDeTouche,
  bornesDeLecture,
  cibleEditable,
  deplacerCurseur,
  ecrireMasques,
  ecrirePage,
  evenementsMontres,
  joursDeLaPlage,
  lirePreferences,
  pageEffective,
  plageDeVue,
  seancesMontrees,
  titreDeVue,
  type EvenementVu,
  type PagePlanning,
  type VuePlanning,
} from "../lib/planning/vues";
import { annulerJDeRef, appliquerLesEcheances, lireRefJ, reconstruirePlanJ } from "../lib/study";
import { ajouterJours, jourLocal, midiLocal } from "../lib/jours";
import { libelleAjoutJ, useModulesActifs } from "../settings/usage";
import { BulleJ } from "../study/BulleJ";
import { PanneauAjoutJ } from "../study/PanneauAjoutJ";
import { useSuivisJ } from "../study/useSuivisJ";
import { DialogueDisponibilites } from "./DialogueDisponibilites";
import { EditeurEvenement } from "./EditeurEvenement";
import { GrilleHoraire } from "./GrilleHoraire";
import { PanneauTypes } from "./PanneauTypes";
import { OngletsPage, RailPlanning } from "./RailPlanning";
import { TableauJ } from "./TableauJ";
import { VueAnnee, VueMois } from "./VueMois";
import "./planning.css";
import "./vues.css";

const LARGEUR_ETROITE_PX = 860;
const ignorer = () => undefined;

function reconstruire() {
  // A failed rebuild is tried again at the next change.
  reconstruirePlanJ().catch(ignorer);
}

interface Bulle {
  cle: number;
  suiviId: string;
  rang: number | null;
  x: number;
  y: number;
}

type Panneau = "types" | "j-ajout" | "j-options" | null;

function MessageImport({ texte, onClose }: { texte: string; onClose: () => void }) {
  useEchap(onClose);
  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal message-import" role="alertdialog" aria-modal="true">
        <p className="message-import-texte">{texte}</p>
        <button type="button" className="btn-add" autoFocus onClick={onClose}>
          {traduire("OK")}
        </button>
      </div>
    </div>
  );
}

export function Planning() {
  const modules = useModulesActifs();
  const planningActif = modules.includes("planning");
  const jActif = modules.includes("j");
  const cartes = modules.includes("flashcards");
  const [prefs] = useState(lirePreferences);
  const [pageStockee, setPageStockee] = useState<PagePlanning>(prefs.page);
  const [masques, setMasquesEtat] = useState<Set<string>>(prefs.masques);
  const page = pageEffective(pageStockee, planningActif, jActif);
  const officiel = page === "officiel";
  const [vue, setVue] = useState<VuePlanning>("week");
  const [curseur, setCurseur] = useState(() => new Date());
  const [editeur, setEditeur] = useState<{ cle: number; valeurs: BrouillonEvenement } | null>(null);
  const [panneau, setPanneau] = useState<Panneau>(null);
  const [bulle, setBulle] = useState<Bulle | null>(null);
  const [dispos, setDispos] = useState<{ jour: string; semaine: number } | null>(null);
  const [message, setMessage] = useState<{ texte: string; fin: () => void } | null>(null);
  const [importEnCours, setImportEnCours] = useState(false);
  const confirmer = useConfirm();
  const slotNav = useNavSlot();
  const slotTitre = useTitlebarSlot();
  const suivis = useSuivisJ();
  const dernierAppui = useRef({ x: 200, y: 200 });
  const fichier = useRef<HTMLInputElement>(null);
  const compteur = useRef(0);

  const setMasques = useCallback((m: Set<string>) => {
    setMasquesEtat(m);
    ecrireMasques(m);
  }, []);
  const basculer = (cle: string) => {
    const m = new Set(masques);
    if (m.has(cle)) m.delete(cle);
    else m.add(cle);
    setMasques(m);
  };
  const choisirPage = (p: PagePlanning) => {
    setPageStockee(p);
    ecrirePage(p);
    setPanneau(null);
  };

  // ---- span and loads ----
  const plage = useMemo(() => plageDeVue(vue, curseur), [vue, curseur]);
  const jours = useMemo(() => joursDeLaPlage(plage), [plage]);
  const [de, a] = bornesDeLecture(plage);
  const evenementsQ = requeteEnCache(["planning:evenements", de, a], () => api.listEvents(de, a));
  const relireTypes = useRef<() => unknown>(ignorer);
  const typesQ = requeteEnCache("planning:types", async () => {
    const { types } = await api.listEventTypes();
    creerTypesDeBase(types, () => relireTypes.current()).catch(ignorer);
    return types;
  });
  relireTypes.current = typesQ.relire;
  const arbreQ = requeteEnCache("planning:arbre", () => api.tree());
  const types: EventTypeEntry[] = typesQ.valeur ?? [];

  const premierJour = jourLocal(plage.debut);
  const finJour = jourLocal(plage.fin);
  const lireSeances = useCallback(
    () => ({ seances: seancesDuPlan(ajouterJours(premierJour, -7), ajouterJours(finJour, 7)), dispos: lireDisponibilites() }),
    [premierJour, finJour],
  );
  const [plan, setPlan] = useState(lireSeances);
  const relireSeances = useCallback(() => setPlan(lireSeances()), [lireSeances]);
  useEffect(() => {
    relireSeances();
    window.addEventListener(CHANGE_EVENT, relireSeances);
    return () => window.removeEventListener(CHANGE_EVENT, relireSeances);
  }, [relireSeances]);
  useEffect(() => {
    if (!cartes) return;
    appliquerLesEcheances().then(relireSeances, ignorer);
  }, [cartes, premierJour, finJour]);
  useEffect(() => {
    reconstruire();
    window.addEventListener(CHANGE_EVENT, reconstruire);
    return () => window.removeEventListener(CHANGE_EVENT, reconstruire);
  }, []);

  // The place of the last press anywhere in the window, where a J bubble opens.
  useEffect(() => {
    const noter = (e: PointerEvent) => (dernierAppui.current = { x: e.clientX, y: e.clientY });
    window.addEventListener("pointerdown", noter, true);
    return () => window.removeEventListener("pointerdown", noter, true);
  }, []);

  // ---- keys ----
  useEffect(() => {
    const touche = (e: KeyboardEvent) => {
      if (e.defaultPrevented || cibleEditable(e.target)) return;
      const action = actionDeTouche(e, langueCourante() === "en" ? "en" : "fr");
      if (action === null) return;
      e.preventDefault();
      if (action === "today") setCurseur(new Date());
      else setVue(action);
    };
    window.addEventListener("keydown", touche);
    return () => window.removeEventListener("keydown", touche);
  }, []);

  // ---- what is shown ----
  const evenementsCharges: CalendarEventView[] = evenementsQ.valeur?.events ?? [];
  const evenements = useMemo(
    () => (officiel ? evenementsMontres(evenementsCharges, types, masques) : []),
    [officiel, evenementsCharges, types, masques],
  );
  const seances = useMemo(() => seancesMontrees(plan.seances, page, jActif, masques), [plan.seances, page, jActif, masques]);
  const matieres = useMemo(() => {
    const m = new Map<string, { name: string; color: string | null }>();
    for (const y of arbreQ.valeur?.years ?? [])
      for (const s of y.semesters) for (const sub of s.subjects) m.set(sub.id, { name: sub.name, color: sub.color });
    return m;
  }, [arbreQ.valeur]);

  // ---- actions ----
  const ouvrirEditeur = (valeurs: BrouillonEvenement) => {
    setEditeur({ cle: ++compteur.current, valeurs });
  };
  const ouvrirBulle = (suiviId: string, rang: number | null, x = dernierAppui.current.x, y = dernierAppui.current.y) =>
    setBulle({ cle: ++compteur.current, suiviId, rang, x, y });
  const cocher = async (s: SeancePlan) => {
    if (s.genre !== "j") return;
    if (s.fait) {
      await annulerJDeRef(s.jRef).catch(ignorer);
      relireSeances();
      return;
    }
    const ref = lireRefJ(s.jRef);
    if (ref) ouvrirBulle(ref.suiviId, null);
  };
  const placer = async (s: SeancePlan, jour: string, debut: number | null) => {
    setPlan((p) => ({ ...p, seances: p.seances.map((x) => (x.id === s.id ? { ...x, jour, debut, epinglee: true } : x)) }));
    await placerSeance(s.id, jour, debut).catch(ignorer);
    relireSeances();
  };
  const deplacer = async (e: EvenementVu, debut: Date, fin: Date) => {
    const startsAt = debut.toISOString();
    const endsAt = fin.toISOString();
    await evenementsQ.remplacer(
      (v) => v && { events: v.events.map((x) => (x.id === e.id ? { ...x, startsAt, endsAt } : x)) },
      false,
    );
    await api.updateEvent(e.id, { startsAt, endsAt }).catch(ignorer);
    await evenementsQ.relire();
  };
  const supprimer = async (id: string) => {
    const ok = await confirmer({
      title: traduire("Supprimer cet événement ?"),
      message: traduire("Il sera supprimé définitivement du calendrier."),
      okLabel: traduire("Supprimer"),
      danger: true,
    });
    if (!ok) return;
    setEditeur(null);
    await evenementsQ.remplacer((v) => v && { events: v.events.filter((x) => x.id !== id) }, false);
    await api.deleteEvent(id).catch(ignorer);
    await evenementsQ.relire();
  };
  const importer = async (f: File) => {
    if (importEnCours) return;
    setImportEnCours(true);
    try {
      const afficher = (texte: string) => new Promise<void>((fin) => setMessage({ texte, fin }));
      const r = await importerCalendrier(f, afficher);
      if (r.crees > 0) await evenementsQ.relire();
    } finally {
      setImportEnCours(false);
    }
  };
  const ouvrirJour = (jour: string, v: VuePlanning = "day") => {
    setCurseur(midiLocal(jour));
    setVue(v);
  };

  // ---- toolbar ----
  // The toolbar's own frame decides, not the window: in the title bar it
  // shares the width with the search and the countdown. At 860 px or less the
  // views go into a drop-down. It starts narrow, the choice that takes the
  // least room: a frame measured wider with it is wider still with the
  // segments, so the two never chase each other.
  const [cadreBarre, setCadreBarre] = useState<HTMLDivElement | null>(null);
  const [etroite, setEtroite] = useState(true);
  useLayoutEffect(() => {
    if (!cadreBarre) return;
    const mesurer = () => setEtroite(cadreBarre.getBoundingClientRect().width <= LARGEUR_ETROITE_PX);
    mesurer();
    if (typeof ResizeObserver === "undefined") return;
    const suivi = new ResizeObserver(mesurer);
    suivi.observe(cadreBarre);
    return () => suivi.disconnect();
  }, [cadreBarre]);

  const { titre, sousTitre } = titreDeVue(vue, curseur, localeDates());
  const langue = langueCourante() === "en" ? "en" : "fr";
  const deuxPages = planningActif && jActif;
  const aucunMasque = masques.size === 0;
  const barre = (
    <div className="barre-planning" ref={setCadreBarre}>
      <div className="barre-nav">
        <button type="button" className="icon-btn" aria-label={traduire("Précédent")} title={traduire("Précédent")} onClick={() => setCurseur(deplacerCurseur(vue, curseur, -1))}>
          <ChevronLeft size={16} aria-hidden />
        </button>
        <button type="button" className="btn-ghost" onClick={() => setCurseur(new Date())}>
          {traduire("Aujourd'hui")}
        </button>
        <button type="button" className="icon-btn" aria-label={traduire("Suivant")} title={traduire("Suivant")} onClick={() => setCurseur(deplacerCurseur(vue, curseur, 1))}>
          <ChevronRight size={16} aria-hidden />
        </button>
      </div>
      <div className="pl-titre">
        <h1>{titre}</h1>
        {sousTitre && !etroite && <span className="muted small pl-sous-titre">{sousTitre}</span>}
      </div>
      {deuxPages && !slotNav && <OngletsPage page={page} onPage={choisirPage} />}
      {etroite ? (
        <select className="barre-vues-liste" aria-label={traduire("Vue")} value={vue} onChange={(e) => setVue(e.target.value as VuePlanning)}>
          {VUES_PLANNING.map((v) => (
            <option key={v.vue} value={v.vue}>{`${traduire(v.nom)} (${langue === "en" ? v.en : v.fr})`}</option>
          ))}
        </select>
      ) : (
        <div className="segment barre-vues" role="group" aria-label={traduire("Vue")}>
          {VUES_PLANNING.map((v) => (
            <button key={v.vue} type="button" aria-pressed={vue === v.vue} title={`${traduire(v.nom)} (${langue === "en" ? v.en : v.fr})`} onClick={() => setVue(v.vue)}>
              {traduire(v.nom)}
            </button>
          ))}
        </div>
      )}
      {officiel ? (
        <>
          <button
            type="button"
            className={`icon-btn${aucunMasque ? "" : " marque"}`}
            aria-pressed={panneau === "types"}
            aria-label={traduire("Types d'événements")}
            title={traduire("Types d'événements")}
            onClick={() => setPanneau((p) => (p === "types" ? null : "types"))}
          >
            <Tags size={16} aria-hidden />
          </button>
          <button
            type="button"
            className="icon-btn"
            disabled={importEnCours}
            aria-label={traduire("Importer un calendrier (.ics)")}
            title={traduire("Importer un calendrier (.ics)")}
            onClick={() => fichier.current?.click()}
          >
            <Upload size={16} aria-hidden />
          </button>
          <input
            ref={fichier}
            type="file"
            hidden
            accept=".ics,text/calendar"
            data-import-ics
            onChange={(e) => {
              const f = e.target.files?.[0];
              e.target.value = "";
              if (f) void importer(f);
            }}
          />
          <button
            type="button"
            className="btn-add"
            title={traduire("Nouvel événement")}
            aria-label={traduire("Nouvel événement")}
            onClick={() => ouvrirEditeur(brouillonHoraire(jourLocal(curseur), 8 * 60, 9 * 60))}
          >
            <Plus size={14} aria-hidden />
          </button>
        </>
      ) : (
        <>
          <button
            type="button"
            className="icon-btn"
            aria-pressed={panneau === "j-options"}
            aria-label={traduire("Séquence et options")}
            title={[
              traduire("Séquence et options"),
              traduire("La séquence des J (J1, J3, J7…), pour tous les cours ou un seul"),
              traduire("Afficher les J dans le planning officiel"),
            ].join("\n")}
            onClick={() => setPanneau((p) => (p === "j-options" ? null : "j-options"))}
          >
            <SlidersHorizontal size={16} aria-hidden />
          </button>
          <button type="button" className="btn-add" title={libelleAjoutJ()} aria-label={libelleAjoutJ()} onClick={() => setPanneau("j-ajout")}>
            <Plus size={14} aria-hidden />
          </button>
        </>
      )}
    </div>
  );

  const rail = (
    <RailPlanning
      page={page}
      deuxPages={deuxPages}
      onPage={choisirPage}
      types={types}
      masques={masques}
      basculer={basculer}
      jActif={jActif}
      onGerer={() => setPanneau("types")}
      suivis={suivis}
      matieres={matieres}
      onOuvrirSuivi={(id) => ouvrirBulle(id, null)}
      curseur={curseur}
      plage={jours.length <= 8 ? plage : null}
      onChoix={setCurseur}
    />
  );

  const grilleOuTableau = (): ReactNode => {
    if (vue === "month")
      return (
        <VueMois
          curseur={curseur}
          evenements={evenements}
          seances={seances}
          dispos={plan.dispos}
          cartes={cartes}
          officiel={officiel}
          onJour={(j) => ouvrirJour(j)}
          onCreerJournee={(j) => ouvrirEditeur(brouillonJournee(j))}
          onOuvrir={(e) => ouvrirEditeur(brouillonDeLEvenement(e))}
          onCocher={cocher}
          onPlacer={(s, j) => placer(s, j, s.debut)}
        />
      );
    if (vue === "year") return <VueAnnee curseur={curseur} evenements={evenements} seances={seances} onJour={(j) => ouvrirJour(j, "week")} />;
    if (!officiel)
      return (
        <TableauJ
          jours={jours}
          seances={seances}
          suivis={suivis}
          onDeplacer={(s, j) => placer(s, j, s.debut)}
          onCarte={(id, rang, x, y) => ouvrirBulle(id, rang, x, y)}
          onOuvrir={(id, rang) => ouvrirBulle(id, rang ?? null)}
          onSuivre={() => setPanneau("j-ajout")}
          onJour={(j) => ouvrirJour(j)}
          placeFenetres={jours.some((j) => plan.dispos.parDate.has(j) || plan.dispos.parSemaine.has(midiLocal(j).getDay()))}
        />
      );
    const nouveau =
      editeur && editeur.valeurs.id === undefined && !editeur.valeurs.allDay
        ? { jour: editeur.valeurs.day, debut: lireHhmm(editeur.valeurs.start) ?? 0, fin: lireHhmm(editeur.valeurs.end) ?? 0 }
        : null;
    return (
      <GrilleHoraire
        jours={jours}
        evenements={evenements}
        nouveau={nouveau}
        seances={seances}
        dispos={plan.dispos}
        cartes={cartes}
        onCreer={(j, d, f) => ouvrirEditeur(brouillonHoraire(j, d, f))}
        onCreerJournee={(j) => ouvrirEditeur(brouillonJournee(j))}
        onOuvrir={(e) => ouvrirEditeur(brouillonDeLEvenement(e))}
        onDeplacer={deplacer}
        onPlacer={(s, j, d) => placer(s, j, d)}
        onCocher={cocher}
        onJour={(j) => ouvrirJour(j)}
        onDispos={(jour, semaine) => setDispos({ jour, semaine })}
      />
    );
  };

  return (
    <div className={`content planning-page page-${page} vue-${vue}`}>
      {slotTitre ? createPortal(barre, slotTitre) : barre}
      {slotNav && createPortal(rail, slotNav)}
      <div className="planning-corps">
        <div className="planning-vue">{grilleOuTableau()}</div>
        {panneau === "types" && officiel && (
          <PanneauTypes
            types={types}
            masques={masques}
            setMasques={setMasques}
            rechargerTypes={typesQ.relire}
            onClose={() => setPanneau(null)}
            onEvenementsChanges={evenementsQ.relire}
          />
        )}
        {(panneau === "j-ajout" || panneau === "j-options") && (
          <PanneauAjoutJ
            ajout={panneau === "j-ajout"}
            onAjout={(v) => setPanneau(v ? "j-ajout" : null)}
            onClose={() => setPanneau(null)}
            onChange={reconstruire}
            visible={!masques.has(CLE_METHODE_J)}
            onVisible={(v) => {
              const m = new Set(masques);
              if (v) m.delete(CLE_METHODE_J);
              else m.add(CLE_METHODE_J);
              setMasques(m);
            }}
          />
        )}
      </div>
      {editeur && (
        <EditeurEvenement
          key={editeur.cle}
          valeurs={editeur.valeurs}
          types={types}
          rechargerTypes={typesQ.relire}
          onClose={() => setEditeur(null)}
          onSaved={() => void evenementsQ.relire()}
          onDelete={supprimer}
        />
      )}
      {bulle && (
        <BulleJ
          key={bulle.cle}
          suiviId={bulle.suiviId}
          rang={bulle.rang}
          x={bulle.x}
          y={bulle.y}
          onClose={() => setBulle(null)}
          onChange={() => {
            reconstruire();
            relireSeances();
          }}
        />
      )}
      {dispos && (
        <DialogueDisponibilites jour={dispos.jour} semaine={dispos.semaine} onClose={() => setDispos(null)} onChange={relireSeances} />
      )}
      {message && (
        <MessageImport
          texte={message.texte}
          onClose={() => {
            message.fin();
            setMessage(null);
          }}
        />
      )}
    </div>
  );
}
