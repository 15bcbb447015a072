// The session screen: a series or a replay of missed questions, taken,
// timed and corrected, then archived once as a paper. The session itself is
// the reducer of lib/qcm/session; this screen only shows it and dispatches.
import { useEffect, useReducer, useRef, useState } from "react";
import { Link, Navigate, useLocation } from "react-router-dom";
import { ThemeToggle } from "../components/ThemeToggle";
import { messageOf } from "../lib/bridge";
import { pluriel, traduire } from "../lib/i18n";
import { archiverTentative } from "../lib/qcm/copies";
import { htmlAffichable, questionEnSession } from "../lib/qcm/html";
import { libelleFormat } from "../lib/qcm/notation";
import { listerQuestions, questionPrete, trouverSerie } from "../lib/qcm/series";
import {
  ETAT_OUVERTURE,
  bilanSession,
  rateesDeSession,
  reglagesDeRejeu,
  reglagesDeSerie,
  sessionReducer,
  type EtatSession,
  type QuestionDeSession,
  type Rejeu,
} from "../lib/qcm/session";
import { CopieCorrigee, libelleRefaire } from "./CopieCorrigee";
import { TailleTexte, useTailleQcm } from "./TailleTexte";
import { useRejouer } from "./useRejouer";
import "./qcm.css";

const LETTRES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

/** The navigation state, read defensively: anything else opens nothing. */
function lireEntree(state: unknown): { serieId: string } | { rejeu: Rejeu } | null {
  if (!state || typeof state !== "object") return null;
  const s = state as Record<string, unknown>;
  if (typeof s.serieId === "string" && s.serieId !== "") return { serieId: s.serieId };
  const r = s.rejeu as Record<string, unknown> | undefined;
  if (r && typeof r === "object" && Array.isArray(r.questions)) {
    return {
      rejeu: {
        titre: typeof r.titre === "string" ? r.titre : "",
        questions: r.questions as QuestionDeSession[],
        subjectId: typeof r.subjectId === "string" ? r.subjectId : null,
        chapterId: typeof r.chapterId === "string" ? r.chapterId : null,
        edn: r.edn === true,
      },
    };
  }
  return null;
}

/** The session as it opens: the ready questions of the series, or the replay as given. */
function ouvrir(entree: { serieId: string } | { rejeu: Rejeu }, maintenant: number): EtatSession {
  if ("rejeu" in entree) {
    const { questions, edn } = entree.rejeu;
    if (questions.length === 0) return sessionReducer(ETAT_OUVERTURE, { type: "impossible" });
    return sessionReducer(ETAT_OUVERTURE, { type: "demarrer", questions, reglages: reglagesDeRejeu(edn), maintenant });
  }
  const s = trouverSerie(entree.serieId);
  const questions = s ? listerQuestions(s.id).filter(questionPrete).map(questionEnSession) : [];
  if (!s || questions.length === 0) return sessionReducer(ETAT_OUVERTURE, { type: "impossible" });
  return sessionReducer(ETAT_OUVERTURE, { type: "demarrer", questions, reglages: reglagesDeSerie(s), maintenant });
}

/** Each entry into the route (a replay from the results too) starts a session afresh. */
export function QcmSession({ horloge = Date.now }: { horloge?: () => number }) {
  const location = useLocation();
  const entree = lireEntree(location.state);
  const serie = entree && "serieId" in entree ? trouverSerie(entree.serieId) : undefined;
  if (!entree || ("serieId" in entree && !serie)) return <Navigate to="/qcm" replace />;
  return <Session key={location.key} entree={entree} horloge={horloge} />;
}

function Session({ entree, horloge }: { entree: { serieId: string } | { rejeu: Rejeu }; horloge: () => number }) {
  const [etat, dispatch] = useReducer(sessionReducer, null, () => ouvrir(entree, horloge()));
  const archive = useRef(false);
  const [erreurArchive, setErreurArchive] = useState<string | null>(null);
  const rejeu = "rejeu" in entree ? entree.rejeu : null;
  const serieId = "serieId" in entree ? entree.serieId : null;
  const motif = rejeu
    ? traduire("Rien à rejouer : aucune question ratée en mémoire.")
    : traduire("Aucune question prête dans cette série.");

  // The countdown: one step a second while running. A remount clears the
  // interval before making another, so a doubled effect never doubles it.
  const minute = etat.phase === "en-cours" && etat.restant !== null;
  useEffect(() => {
    if (!minute) return;
    const t = setInterval(() => dispatch({ type: "seconde", maintenant: horloge() }), 1000);
    return () => clearInterval(t);
  }, [minute, horloge]);

  // Finishing, however it comes, archives once for the life of this session.
  useEffect(() => {
    if (etat.phase !== "finie" || archive.current) return;
    archive.current = true;
    if (etat.reponses.length === 0) return;
    const s = serieId !== null ? trouverSerie(serieId) : undefined;
    const { max } = bilanSession(etat);
    archiverTentative(
      {
        serieId: s?.id ?? null,
        subjectId: s ? s.subjectId : (rejeu?.subjectId ?? null),
        chapterId: s ? s.chapterId : (rejeu?.chapterId ?? null),
        mode: s ? "serie" : "tirage",
        titre: s?.titre || rejeu?.titre || traduire("Sans titre"),
        debut: etat.debut,
        scoreMax: max,
      },
      etat.reponses.map((r, i) => ({ question: etat.questions[i], selected: r.selected, correct: r.correct, points: r.delta, ms: r.ms })),
      horloge,
    ).catch((e: unknown) => {
      console.warn("[qcm] copie non archivée", e);
      setErreurArchive(messageOf(e));
    });
  }, [etat, serieId, rejeu, horloge]);

  const serie = serieId !== null ? trouverSerie(serieId) : undefined;
  const titre = serie?.titre || rejeu?.titre || traduire("Tirage depuis les cartes");

  if (etat.phase === "ouverture") {
    return (
      <div className="page qcm-session">
        <div className="center muted">{traduire("Ouverture de l'épreuve…")}</div>
      </div>
    );
  }
  if (etat.phase === "impossible") {
    return (
      <div className="page qcm-session">
        <div className="qcm-impossible panel">
          <h1>{traduire("QCM impossible")}</h1>
          <p className="muted">{motif}</p>
          <Link className="backlink" to="/qcm">
            {traduire("← Retour")}
          </Link>
        </div>
      </div>
    );
  }
  if (etat.phase === "finie") {
    return <Resultats etat={etat} titre={titre} rejeu={rejeu} serie={serie} erreurArchive={erreurArchive} />;
  }
  return <EnCours etat={etat} dispatch={dispatch} horloge={horloge} />;
}

const mmss = (s: number) => `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;

type EtatCase = "passee" | "juste" | "faux" | "faite" | "courante" | "a-venir";
const LIBELLES_CASE: Record<EtatCase, string> = {
  passee: traduire("Passée sans réponse"),
  juste: traduire("Juste"),
  faux: traduire("Fausse"),
  faite: traduire("Traitée"),
  courante: traduire("Question en cours"),
  "a-venir": traduire("À venir"),
};

function etatDeCase(etat: EtatSession, i: number): EtatCase {
  const r = etat.reponses[i];
  if (r) {
    if (r.selected.length === 0) return "passee";
    if (etat.reglages.feedback === "immediate") return r.correct ? "juste" : "faux";
    return "faite";
  }
  return i === etat.index ? "courante" : "a-venir";
}

function EnCours({
  etat,
  dispatch,
  horloge,
}: {
  etat: EtatSession;
  dispatch: (a: Parameters<typeof sessionReducer>[1]) => void;
  horloge: () => number;
}) {
  const [taille, changerTaille] = useTailleQcm();
  const q = etat.questions[etat.index];
  const total = etat.questions.length;
  const edn = etat.reglages.bareme.mode === "edn";
  const cochees = new Set(etat.selection);
  const attendues = q.options.filter((o) => o.correct).length;
  const dernier = etat.index === total - 1;
  const immediat = etat.reglages.feedback === "immediate";
  return (
    <div className="page qcm-session">
      <header className="qcm-barre">
        <Link className="backlink" to="/qcm">
          {traduire("Quitter")}
        </Link>
        <span className="qcm-progres-texte">
          {etat.index + 1} / {total}
        </span>
        {etat.restant !== null && (
          <span className={etat.restant <= 10 ? "qcm-minuteur urgent" : "qcm-minuteur"} role="timer">
            {mmss(etat.restant)}
          </span>
        )}
        <span className="qcm-barre-fin">
          <TailleTexte taille={taille} changer={changerTaille} />
          <ThemeToggle />
        </span>
      </header>
      <div className="qcm-progres" aria-hidden>
        <div style={{ width: `${(etat.index / total) * 100}%` }} />
      </div>
      <div className="qcm-corps">
        <main className="qcm-question" style={{ ["--qcm-taille" as string]: String(taille) }}>
          <div className="qcm-tete">
            <span className="qcm-rang">{traduire("Q {rang} / {total}", { rang: etat.index + 1, total })}</span>
            <span className={q.format === "qcu" ? "badge" : "badge warn"}>{libelleFormat(q.format, edn)}</span>
            {q.format === "qrp" && (
              <span className="qcm-attendues">
                {pluriel(attendues, "{n} réponse attendue", "{n} réponses attendues")}
                {" · "}
                {pluriel(etat.selection.length, "{n} cochée", "{n} cochées")}
              </span>
            )}
            {edn && (
              <span className="badge" title={traduire("QRU tout ou rien, QRM par discordances, QRP en x/n")}>
                {traduire("Notation EDN")}
              </span>
            )}
          </div>
          <div className="qcm-enonce" dangerouslySetInnerHTML={{ __html: htmlAffichable(q.prompt) }} />
          <ol className="qcm-options">
            {q.options.map((o, i) => {
              const coche = cochees.has(i);
              let classe = coche ? "qcm-option cochee" : "qcm-option";
              if (etat.correction) {
                const r = etat.reponses[etat.index];
                const choisie = r.selected.includes(i);
                if (o.correct) classe += " juste";
                else if (choisie) classe += " faux";
              }
              return (
                <li key={i}>
                  <button
                    type="button"
                    className={classe}
                    role={q.format === "qcu" ? "radio" : "checkbox"}
                    aria-checked={etat.correction ? etat.reponses[etat.index].selected.includes(i) : coche}
                    disabled={etat.correction}
                    onClick={() => dispatch({ type: "cocher", indice: i })}
                  >
                    <span className={q.format === "qcu" ? "qcm-case ronde" : "qcm-case"} aria-hidden />
                    <span className="qcm-lettre">{LETTRES[i] ?? i + 1}</span>
                    <span className="qcm-texte" dangerouslySetInnerHTML={{ __html: htmlAffichable(o.text) }} />
                  </button>
                </li>
              );
            })}
          </ol>
          {etat.correction && q.answerHtml !== "" && (
            <div className="qcm-explication" dangerouslySetInnerHTML={{ __html: htmlAffichable(q.answerHtml) }} />
          )}
          <div className="qcm-actions">
            {etat.correction ? (
              <button type="button" className="btn-add" autoFocus onClick={() => dispatch({ type: "suivante", maintenant: horloge() })}>
                {dernier ? traduire("Voir les résultats") : traduire("Question suivante")}
              </button>
            ) : (
              <>
                <button type="button" onClick={() => dispatch({ type: "passer", maintenant: horloge() })}>
                  {traduire("Passer")}
                </button>
                <button
                  type="button"
                  className="btn-add"
                  disabled={etat.selection.length === 0}
                  onClick={() => dispatch({ type: "valider", maintenant: horloge() })}
                >
                  {traduire("Valider")}
                </button>
              </>
            )}
          </div>
        </main>
        <aside className="qcm-cote">
          <section className="panel">
            <h2 className="label">{traduire("Avancement")}</h2>
            <ol className="qcm-grille">
              {etat.questions.map((_, i) => {
                const c = etatDeCase(etat, i);
                return (
                  <li key={i} className={`qcm-cellule ${c}`} title={LIBELLES_CASE[c]}>
                    {i + 1}
                  </li>
                );
              })}
            </ol>
            <p className="qcm-legende small muted">
              {immediat
                ? [traduire("juste"), traduire("faux"), traduire("passée")].join(" · ")
                : [traduire("traitée"), traduire("passée")].join(" · ")}
            </p>
          </section>
          <section className="panel">
            <h2 className="label">{traduire("Compteurs")}</h2>
            <dl className="qcm-compteurs">
              <dt>{traduire("Traitées")}</dt>
              <dd>
                {etat.reponses.length} / {total}
              </dd>
              {etat.restant !== null && (
                <>
                  <dt>{traduire("Temps restant")}</dt>
                  <dd>{mmss(etat.restant)}</dd>
                </>
              )}
            </dl>
          </section>
          <button type="button" className="qcm-terminer" onClick={() => dispatch({ type: "terminer", maintenant: horloge() })}>
            {traduire("Terminer l'épreuve")}
          </button>
        </aside>
      </div>
    </div>
  );
}

/** The graded paper of the session, with the catch-up of the misses and the way back. */
function Resultats({
  etat,
  titre,
  rejeu,
  serie,
  erreurArchive,
}: {
  etat: EtatSession;
  titre: string;
  rejeu: Rejeu | null;
  serie: ReturnType<typeof trouverSerie>;
  erreurArchive: string | null;
}) {
  const rejouer = useRejouer();
  const b = bilanSession(etat);
  const ratees = rateesDeSession(etat);
  const edn = etat.reglages.bareme.mode === "edn";
  const subjectId = serie ? serie.subjectId : (rejeu?.subjectId ?? null);
  const chapterId = serie ? serie.chapterId : (rejeu?.chapterId ?? null);
  const refaire = () => rejouer({ titre, questions: ratees, subjectId, chapterId, edn });
  return (
    <CopieCorrigee
      titre={titre}
      questions={etat.questions}
      reponses={etat.reponses}
      max={b.max}
      dureeSec={b.dureeSec}
      edn={edn}
      retour={{ vers: "/qcm", libelle: traduire("QCM") }}
      rangement={{ subjectId, chapterId }}
      note={
        <>
          <p>
            {rejeu
              ? traduire("Rattrapage sur tes questions ratées : il ne compte pas comme une copie de l'épreuve.")
              : traduire("Épreuve écrite à la main.")}
          </p>
          {erreurArchive !== null && (
            <p className="qcm-erreur" role="alert">
              {traduire("Copie non enregistrée : {erreur}", { erreur: erreurArchive })}
            </p>
          )}
        </>
      }
      actions={
        <>
          {ratees.length > 0 && (
            <button type="button" className="btn-add" onClick={refaire}>
              {libelleRefaire(ratees.length)}
            </button>
          )}
          <Link className={ratees.length > 0 ? "qcm-lien-bouton" : "qcm-lien-bouton principal"} to="/qcm">
            {traduire("Une autre épreuve")}
          </Link>
        </>
      }
    />
  );
}
