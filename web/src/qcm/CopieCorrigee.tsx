// The graded paper: the score, the counts and the question grid on the side,
// every question with its verdict, its points, its options and its
// correction in the main column, and the hand-over of a missed question to
// the mistakes notebook. Shown after a session and on the paper screen.
import { useState, type ReactNode } from "react";
import { Check, X } from "lucide-react";
import { Link } from "react-router-dom";
import { ThemeToggle } from "../components/ThemeToggle";
import { localeDates, pluriel, traduire } from "../lib/i18n";
import {
  chiffresCopie,
  classeOption,
  deuxDecimales,
  dureeMmss,
  entreeCarnet,
  libellePoints,
  ligneEdn,
  surVingt,
  verdictDe,
  type VerdictCopie,
} from "../lib/qcm/corrige";
import { htmlAffichable } from "../lib/qcm/html";
import { libelleFormat } from "../lib/qcm/notation";
import type { QuestionDeSession, ReponseDeSession } from "../lib/qcm/session";
import { useModuleActif } from "../settings/usage";
import { TailleTexte, useTailleQcm } from "./TailleTexte";
import "./qcm.css";
import { carnet } from "../lib/library/carnetDeLaFenetre";

const LETTRES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

const LIBELLES_VERDICT: Record<VerdictCopie, string> = {
  passee: traduire("Passée sans réponse"),
  juste: traduire("Juste"),
  faux: traduire("Fausse"),
  partielle: traduire("Partielle"),
  "a-venir": traduire("Non traitée"),
};

export interface CopieCorrigeeProps {
  titre: string;
  questions: readonly QuestionDeSession[];
  reponses: readonly (ReponseDeSession | undefined)[];
  max: number;
  dureeSec: number;
  note?: ReactNode;
  actions?: ReactNode;
  retour: { vers: string; libelle: string };
  rangement: { subjectId: string | null; chapterId: string | null };
  edn: boolean;
}

export function CopieCorrigee({ titre, questions, reponses, max, dureeSec, note, actions, retour, rangement, edn }: CopieCorrigeeProps) {
  const [taille, changerTaille] = useTailleQcm();
  const [onglet, setOnglet] = useState<"toutes" | "areprendre">("toutes");
  const [auCarnet, setAuCarnet] = useState<ReadonlySet<number>>(new Set());
  const [enCours, setEnCours] = useState<ReadonlySet<number>>(new Set());
  const cartes = useModuleActif("flashcards");
  const c = chiffresCopie(reponses, edn);

  const montrer = (i: number) => {
    setOnglet("toutes");
    requestAnimationFrame(() => document.getElementById(`qcm-copie-q${i}`)?.scrollIntoView({ behavior: "smooth", block: "start" }));
  };

  const versCarnet = async (i: number) => {
    const r = reponses[i];
    if (!r || enCours.has(i) || auCarnet.has(i)) return;
    setEnCours((s) => new Set(s).add(i));
    try {
      const e = entreeCarnet(titre, questions[i], r);
      await carnet.ajouterErreur({
        documentId: null,
        subjectId: rangement.subjectId,
        chapterId: rangement.chapterId,
        page: null,
        titre: e.titre,
        texte: e.texte,
        extrait: e.extrait,
        statut: "a_voir",
      });
      setAuCarnet((s) => new Set(s).add(i));
    } catch (err) {
      // The button stays available for another try.
      console.warn("[qcm] question non remise au carnet", err);
    } finally {
      setEnCours((s) => {
        const n = new Set(s);
        n.delete(i);
        return n;
      });
    }
  };

  const visibles = questions
    .map((q, i) => ({ q, i, r: reponses[i] }))
    .filter(({ r }) => onglet === "toutes" || (r !== undefined && !r.correct));

  return (
    <div className="page qcm-session qcm-copie">
      <header className="qcm-barre">
        <Link className="backlink" to={retour.vers}>
          {retour.libelle}
        </Link>
        <span className="qcm-barre-fin">
          <TailleTexte taille={taille} changer={changerTaille} />
          <ThemeToggle />
        </span>
      </header>
      <div className="qcm-corps">
        <aside className="qcm-cote qcm-copie-cote">
          <section className="panel qcm-bilan">
            <h1 className="qcm-copie-titre">{titre}</h1>
            <div className="qcm-score">
              <strong>{deuxDecimales(c.total)}</strong> {traduire("/ {max} pts", { max: deuxDecimales(max) })}
            </div>
            <div className="qcm-jauge" aria-hidden>
              <span style={{ width: `${c.taux}%` }} />
            </div>
            <dl className="qcm-compteurs">
              <dt>{traduire("Justes")}</dt>
              <dd>{c.justes}</dd>
              {edn && (
                <>
                  <dt>{traduire("Partielles")}</dt>
                  <dd>{c.partielles}</dd>
                </>
              )}
              <dt>{traduire("Fausses")}</dt>
              <dd>{c.fausses}</dd>
              <dt>{traduire("Passées")}</dt>
              <dd>{c.passees}</dd>
              <dt>{traduire("Réussite")}</dt>
              <dd>{traduire("{pct} %", { pct: c.taux })}</dd>
              {edn && (
                <>
                  <dt>{traduire("Sur 20")}</dt>
                  <dd>{surVingt(c.total, max, localeDates())}</dd>
                </>
              )}
              <dt>{traduire("Durée")}</dt>
              <dd>{dureeMmss(dureeSec)}</dd>
            </dl>
            {note != null && <div className="small muted qcm-copie-note">{note}</div>}
            {actions != null && <div className="qcm-actions">{actions}</div>}
          </section>
          <section className="panel">
            <h2 className="label">{traduire("Questions")}</h2>
            <ol className="qcm-grille">
              {questions.map((_, i) => {
                const v = verdictDe(reponses[i], edn);
                return (
                  <li key={i}>
                    <button type="button" className={`qcm-cellule ${v}`} title={LIBELLES_VERDICT[v]} onClick={() => montrer(i)}>
                      {i + 1}
                    </button>
                  </li>
                );
              })}
            </ol>
          </section>
        </aside>
        <main className="qcm-question qcm-copie-corps" style={{ ["--qcm-taille" as string]: String(taille) }}>
          <div className="seg qcm-copie-onglets" role="tablist">
            <button type="button" role="tab" aria-selected={onglet === "toutes"} className={onglet === "toutes" ? "on" : undefined} onClick={() => setOnglet("toutes")}>
              {traduire("Toutes")} <span className="rng-compte">{questions.length}</span>
            </button>
            <button
              type="button"
              role="tab"
              aria-selected={onglet === "areprendre"}
              className={onglet === "areprendre" ? "on" : undefined}
              disabled={c.aReprendre === 0}
              onClick={() => setOnglet("areprendre")}
            >
              {traduire("À reprendre")} <span className="rng-compte">{c.aReprendre}</span>
            </button>
          </div>
          {visibles.map(({ q, i, r }) => {
            const v = verdictDe(r, edn);
            const cochees = new Set(r?.selected ?? []);
            const ligne = edn && r && r.selected.length > 0 ? ligneEdn(q.format, q.options, r.selected) : null;
            const dansCarnet = auCarnet.has(i);
            return (
              <article key={i} id={`qcm-copie-q${i}`} className={`qcm-copie-question ${v}`}>
                <div className="qcm-tete">
                  <span className="qcm-rang">{traduire("Q{n}", { n: i + 1 })}</span>
                  <span className={`qcm-verdict ${v}`}>{LIBELLES_VERDICT[v]}</span>
                  <span className={q.format === "qcu" ? "badge" : "badge warn"}>{libelleFormat(q.format, edn)}</span>
                  {r && <span className="qcm-points">{libellePoints(r.delta)}</span>}
                </div>
                <div className="qcm-enonce" dangerouslySetInnerHTML={{ __html: htmlAffichable(q.prompt) }} />
                {ligne && <p className="qcm-ligne-edn small">{ligne}</p>}
                <ol className="qcm-options">
                  {q.options.map((o, k) => {
                    const coche = cochees.has(k);
                    const classe = classeOption(o, coche);
                    return (
                      <li key={k} className={`qcm-option-corrigee ${classe}`}>
                        <span className={q.format === "qcu" ? "qcm-case ronde" : "qcm-case"} aria-hidden>
                          {coche && (o.correct ? <Check size={12} /> : <X size={12} />)}
                        </span>
                        <span className="qcm-lettre">{LETTRES[k] ?? k + 1}</span>
                        <span className="qcm-texte" dangerouslySetInnerHTML={{ __html: htmlAffichable(o.text) }} />
                        {edn && o.statut && (
                          <span className="badge">{o.statut === "indispensable" ? traduire("indispensable") : traduire("inacceptable")}</span>
                        )}
                        {classe === "oubliee" && <span className="qcm-tag-oubliee">{traduire("oubliée")}</span>}
                      </li>
                    );
                  })}
                </ol>
                {q.noteId !== "" ? (
                  cartes && (
                    <Link className="qcm-carte-source small" to={`/flashcards/studio?edit=${encodeURIComponent(q.noteId)}`}>
                      {traduire("Voir la carte source →")}
                    </Link>
                  )
                ) : q.answerHtml !== "" ? (
                  <div className="qcm-explication">
                    <div className="label">{traduire("Explication")}</div>
                    <div dangerouslySetInnerHTML={{ __html: htmlAffichable(q.answerHtml) }} />
                  </div>
                ) : null}
                {r && !r.correct && (
                  <button type="button" className="qcm-vers-carnet" disabled={dansCarnet || enCours.has(i)} onClick={() => void versCarnet(i)}>
                    {dansCarnet ? traduire("Dans le carnet") : traduire("Au carnet d'erreurs")}
                  </button>
                )}
              </article>
            );
          })}
        </main>
      </div>
    </div>
  );
}

/** "Refaire mes {n} ratée(s)", shared by the session's results and the paper screen. */
export const libelleRefaire = (n: number): string => pluriel(n, "Refaire mes {n} ratée", "Refaire mes {n} ratées");
