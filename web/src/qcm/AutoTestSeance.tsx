// A self-test session: each drawn card shown, its answer revealed, known or
// not; at the end one row records the mark. Nothing else is written: the
// cards keep their schedule and their history.
import { useEffect, useReducer, useRef, useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router-dom";
import { BadgePartie } from "../components/Rangement";
import { ThemeToggle } from "../components/ThemeToggle";
import { OcclusionCard } from "../decks/OcclusionCard";
import { api } from "../lib/api";
import { messageOf } from "../lib/bridge";
import { localeDates, pluriel, traduire } from "../lib/i18n";
import {
  AUTOTEST_TIRAGE,
  autotestReducer,
  enregistrerAutotest,
  noteAutotest,
  parametresSeance,
  tirerAutotest,
  type ElementAutotest,
  type PaquetAutotest,
} from "../lib/qcm/autotest";
import type { FacesPretes } from "../lib/study";
import { facesImmediates, preparerFacesRevision } from "../study/facesRevision";
import "./qcm.css";
import "./qcm-page.css";

const MENTIONS: Record<string, string> = {
  "séance vide": traduire("séance vide"),
  excellent: traduire("excellent"),
  solide: traduire("solide"),
  correct: traduire("correct"),
  "juste la moyenne": traduire("juste la moyenne"),
  "à reprendre": traduire("à reprendre"),
};

const VIDE: FacesPretes = { front: "", back: "", extra: "", context: [] };

/** The faces of a card, typeset at once and then with their pictures; a card whose faces cannot be made shows empty. */
function useFaces(e: ElementAutotest | undefined): FacesPretes {
  const [faces, setFaces] = useState<FacesPretes>(VIDE);
  useEffect(() => {
    if (!e) return;
    let vivant = true;
    try {
      setFaces(facesImmediates(e));
    } catch {
      setFaces(VIDE);
    }
    preparerFacesRevision(e).then(
      (f) => vivant && setFaces(f),
      () => undefined,
    );
    return () => {
      vivant = false;
    };
  }, [e]);
  return faces;
}

export function AutoTestSeance() {
  const [params] = useSearchParams();
  const cle = params.toString();
  return <Seance key={cle} params={params} />;
}

function Seance({ params }: { params: URLSearchParams }) {
  const naviguer = useNavigate();
  const { decks, taille } = parametresSeance(params);
  const [etat, dispatch] = useReducer(autotestReducer, AUTOTEST_TIRAGE);
  const [tour, setTour] = useState(0);
  const paquets = useRef<PaquetAutotest[]>([]);
  const ecrit = useRef<number | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);

  useEffect(() => {
    let vivant = true;
    Promise.all([Promise.resolve().then(() => tirerAutotest(decks, taille)), api.listDecks()])
      .then(([lot, liste]) => {
        const demandes = new Set(decks);
        paquets.current = liste.decks.filter((d) => demandes.has(d.id)).map((d) => ({ id: d.id, nom: d.name }));
        return lot;
      })
      .catch(() => [] as ElementAutotest[])
      .then((lot) => vivant && dispatch({ type: "pret", lot, maintenant: Date.now() }));
    return () => {
      vivant = false;
    };
    // A new draw with the same decks and size is a new turn.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tour]);

  // One row per finished draw, whatever renders again.
  useEffect(() => {
    if (etat.phase !== "fin" || ecrit.current === etat.debut) return;
    ecrit.current = etat.debut;
    setErreur(null);
    enregistrerAutotest(paquets.current, etat.lot.length, etat.justes, new Date(etat.debut), new Date(etat.fin)).catch((e: unknown) => {
      console.warn("[autotest] séance non enregistrée", e);
      setErreur(messageOf(e));
    });
  }, [etat]);

  const carte = etat.phase === "question" ? etat.lot[etat.index] : undefined;
  const faces = useFaces(carte);

  useEffect(() => {
    if (etat.phase !== "question") return;
    const surTouche = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey || e.repeat) return;
      if (!etat.revele && (e.code === "Space" || e.code === "Enter")) {
        e.preventDefault();
        dispatch({ type: "reveler" });
      } else if (etat.revele && (e.code === "KeyF" || e.code === "KeyV")) {
        e.preventDefault();
        dispatch({ type: "repondre", su: e.code === "KeyV", maintenant: Date.now() });
      }
    };
    window.addEventListener("keydown", surTouche);
    return () => window.removeEventListener("keydown", surTouche);
  }, [etat]);

  const quitter = (
    <Link className="backlink" to="/flashcards/autotest">
      {traduire("Quitter")}
    </Link>
  );

  if (etat.phase === "tirage") {
    return (
      <div className="page at-seance">
        <div className="center muted">{traduire("Tirage du lot…")}</div>
      </div>
    );
  }
  if (etat.phase === "vide") {
    return (
      <div className="page at-seance">
        <div className="qcm-impossible panel at-bloc">
          <p>{traduire("Aucune carte dans les paquets choisis. Les cartes mises de côté ne comptent pas.")}</p>
          {quitter}
        </div>
      </div>
    );
  }
  if (etat.phase === "fin") {
    const note = noteAutotest(etat.justes, etat.lot.length);
    return (
      <div className="page at-seance">
        <div className="panel at-bloc at-fin">
          <div className="at-note-finale">
            <strong>{note.sur20.toLocaleString(localeDates())}</strong> / 20
          </div>
          <div className="at-mention">{MENTIONS[note.mention]}</div>
          <p>
            {pluriel(etat.justes, "{n} juste sur {total}", "{n} justes sur {total}", { total: etat.lot.length })}
            {" · "}
            {traduire("{pct} %", { pct: note.pourcent })}
          </p>
          {erreur !== null && (
            <p className="qcm-erreur" role="alert">
              {traduire("Séance non enregistrée : {erreur}", { erreur })}
            </p>
          )}
          <p className="muted small">
            {traduire(
              "Cet auto-test n'a rien reprogrammé : aucune carte n'a changé d'échéance, et vos statistiques de révision sont intactes.",
            )}
          </p>
          <div className="qcm-actions">
            <button
              type="button"
              onClick={() => {
                dispatch({ type: "tirer" });
                setTour((t) => t + 1);
              }}
            >
              {traduire("Refaire un tirage")}
            </button>
            <button type="button" className="btn-add" onClick={() => naviguer("/flashcards/autotest?onglet=historique")}>
              {traduire("Voir l'historique")}
            </button>
          </div>
        </div>
      </div>
    );
  }

  const total = etat.lot.length;
  const c = carte!;
  return (
    <div className="page at-seance">
      <header className="qcm-barre">
        {quitter}
        <span className="qcm-progres-texte">
          {etat.index + 1} / {total}
        </span>
        <span className="muted">{pluriel(etat.justes, "{n} juste", "{n} justes")}</span>
        <span className="qcm-barre-fin">
          <ThemeToggle />
        </span>
      </header>
      <div className="qcm-progres" aria-hidden>
        <div style={{ width: `${(etat.index / total) * 100}%` }} />
      </div>
      <div className="at-carte review-carte">
        <div className="review-carte-corps">
          {c.badge && <BadgePartie nom={c.badge} couleur={c.badgeCouleur} />}
          {c.noteType === "image_occlusion" ? (
            <OcclusionCard fields={c.fields} index={c.templateIndex} revele={etat.revele} />
          ) : (
            <>
              <div className="review-question" dangerouslySetInnerHTML={{ __html: faces.front }} />
              {etat.revele && (
                <>
                  <hr className="review-regle" />
                  <div className="review-reponse" dangerouslySetInnerHTML={{ __html: faces.back }} />
                </>
              )}
            </>
          )}
        </div>
      </div>
      <div className="qcm-actions at-actions">
        {etat.revele ? (
          <>
            <button type="button" onClick={() => dispatch({ type: "repondre", su: false, maintenant: Date.now() })}>
              {traduire("Je ne savais pas")} <kbd>F</kbd>
            </button>
            <button type="button" className="btn-add" onClick={() => dispatch({ type: "repondre", su: true, maintenant: Date.now() })}>
              {traduire("Je savais")} <kbd>V</kbd>
            </button>
          </>
        ) : (
          <button type="button" className="btn-add" onClick={() => dispatch({ type: "reveler" })}>
            {traduire("Afficher la réponse")}
          </button>
        )}
      </div>
    </div>
  );
}
