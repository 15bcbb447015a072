// The paper screen: one archived paper read back as a graded paper, with
// the series' current explanations; a paper that kept only its score says
// so, and a missing one says it is gone.
import { Link, useParams } from "react-router-dom";
import { localeDates, traduire } from "../lib/i18n";
import { listerReponses, listerTentatives } from "../lib/qcm/copies";
import { copieArchivee, deuxDecimales } from "../lib/qcm/corrige";
import { estEdn, listerQuestions, trouverSerie } from "../lib/qcm/series";
import { CopieCorrigee, libelleRefaire } from "./CopieCorrigee";
import { useLecture } from "./useLecture";
import { useRejouer } from "./useRejouer";
import "./qcm.css";

const HISTORIQUE = "/qcm?onglet=historique";

function lirePapier(id: string) {
  const t = listerTentatives().find((x) => x.id === id);
  if (!t) return null;
  const serie = trouverSerie(t.serieId);
  const archivees = listerReponses(t.id);
  const actuelles = new Map(serie ? listerQuestions(serie.id).map((q) => [q.id, q] as const) : []);
  return { t, serie, ...copieArchivee(archivees, actuelles) };
}

export function QcmCopie() {
  const { id = "" } = useParams();
  const rejouer = useRejouer();
  const { valeur } = useLecture(() => ({ papier: lirePapier(id) }), [id]);
  if (!valeur) return <div className="page qcm-session" />;
  const p = valeur.papier;
  if (!p) {
    return (
      <div className="page qcm-session">
        <div className="qcm-impossible panel">
          <h1>{traduire("Copie introuvable")}</h1>
          <p className="muted">{traduire("Elle a peut-être été supprimée.")}</p>
          <Link className="backlink" to={HISTORIQUE}>
            {traduire("Historique")}
          </Link>
        </div>
      </div>
    );
  }
  const titre = p.serie?.titre || p.t.titre;
  if (p.reponses.length === 0) {
    return (
      <div className="page qcm-session">
        <div className="qcm-impossible panel">
          <h1>{titre}</h1>
          <p className="muted">
            {traduire(
              "Cette copie n'a gardé que son score ({justes}/{total}, {score} / {max} pts) : le détail des réponses n'a pas été enregistré.",
              { justes: p.t.justes, total: p.t.questions, score: deuxDecimales(p.t.score), max: deuxDecimales(p.t.scoreMax) },
            )}
          </p>
          <Link className="backlink" to={HISTORIQUE}>
            {traduire("← Retour à l'historique")}
          </Link>
        </div>
      </div>
    );
  }
  const edn = estEdn(p.serie?.bareme);
  const ratees = p.questions.filter((_, i) => !p.reponses[i].correct);
  const rendue = new Date(p.t.finLe ?? p.t.debutLe);
  const date = Number.isFinite(rendue.getTime())
    ? rendue.toLocaleDateString(localeDates(), { weekday: "long", day: "numeric", month: "long", year: "numeric" })
    : "";
  const refaire = () => rejouer({ titre, questions: ratees, subjectId: p.t.subjectId, chapterId: p.t.chapterId, edn });
  return (
    <CopieCorrigee
      titre={titre}
      questions={p.questions}
      reponses={p.reponses}
      max={p.t.scoreMax}
      dureeSec={Math.round((p.t.dureeMs ?? 0) / 1000)}
      note={date !== "" ? <p>{traduire("Copie rendue le {date}.", { date })}</p> : undefined}
      retour={{ vers: HISTORIQUE, libelle: traduire("Historique") }}
      rangement={{ subjectId: p.t.subjectId, chapterId: p.t.chapterId }}
      edn={edn}
      actions={
        <>
          {ratees.length > 0 && (
            <button type="button" className="btn-add" onClick={refaire}>
              {libelleRefaire(ratees.length)}
            </button>
          )}
          <Link className="qcm-lien-bouton" to={HISTORIQUE}>
            {traduire("Retour à l'historique")}
          </Link>
        </>
      }
    />
  );
}
