// The series editor, over the QCM page: the series' title, filing and
// marking, its question list, the selected question's prompt, options and
// explanation, and a preview of the question as it will be asked. Every
// field is written when it loses focus, every option-list change at once;
// there is no save button.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { ArrowDown, ArrowUp, Check, Copy, Plus, Trash2, X } from "lucide-react";
import { useConfirm } from "../shell/dialogues";
import { listeDesMatieres } from "../lib/library/matieres";
import { pluriel, traduire } from "../lib/i18n";
import type { Tree } from "../lib/localdb/lecture";
import {
  MINUTES_MAX,
  MIN_PROPOSITIONS,
  SEUIL_FILTRE_QUESTIONS,
  ajouterOption,
  ajusterOptions,
  basculerJuste,
  basculerStatut,
  baremeAvec,
  echanger,
  filtrerQuestions,
  minutesAffichees,
  optionsNeuves,
  pointsDuChamp,
  retirerOption,
  secondesDeMinutes,
  type ChoixQuestions,
} from "../lib/qcm/editeur";
import { htmlAffichable, texteEnHtml } from "../lib/qcm/html";
import { formatDeQuestion, libelleFormat } from "../lib/qcm/notation";
import {
  BAREME_CLASSIQUE,
  BAREME_EDN,
  MAX_PROPOSITIONS,
  TABLE_QUESTIONS,
  ajouterQuestion,
  dupliquerQuestion,
  dupliquerSerie,
  estEdn,
  listerQuestions,
  modifierQuestion,
  modifierSerie,
  questionPrete,
  reordonnerQuestions,
  supprimerQuestion,
  texteDeProposition,
  trouverSerie,
  type Bareme,
  type PropositionQcm,
  type QuestionDeSerie,
  type Serie,
} from "../lib/qcm/series";
import { localDB } from "../lib/localdb";
import { useLecture } from "./useLecture";

const LETTRES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const lettre = (i: number) => LETTRES[i] ?? String(i + 1);
const MANQUE = traduire("Il manque un énoncé, deux propositions ou la bonne réponse");

const quitterSurEntree = (e: KeyboardEvent<HTMLInputElement>) => {
  if (e.key === "Enter") {
    e.preventDefault();
    e.currentTarget.blur();
  }
};

// Writes are not reported: the next reading shows what was stored.
const ecrire = (p: Promise<unknown>) => void p.catch((e: unknown) => console.warn("[qcm] écriture de l'éditeur échouée", e));

export interface EditeurSerieProps {
  serieId: string;
  tree: Tree | null | undefined;
  fermer: () => void;
  composer: (serieId: string) => void;
}

export function EditeurSerie({ serieId, tree, fermer, composer }: EditeurSerieProps) {
  const { valeur } = useLecture(() => ({ serie: trouverSerie(serieId), questions: listerQuestions(serieId) }), [serieId]);
  const [selection, setSelection] = useState<string | null>(null);
  const [reglages, setReglages] = useState(false);
  const [apercu, setApercu] = useState(true);
  const [filtre, setFiltre] = useState("");
  const [choix, setChoix] = useState<ChoixQuestions>("toutes");
  const ouverte = useRef(false);

  // One first question per opening: the guard lives as long as the editor,
  // so a doubled effect never makes a second one.
  useEffect(() => {
    if (ouverte.current) return;
    ouverte.current = true;
    if (!trouverSerie(serieId)) return;
    const qs = listerQuestions(serieId);
    if (qs.length > 0) setSelection(qs[0].id);
    else ajouterQuestion(serieId).then(setSelection, (e: unknown) => console.warn("[qcm] première question non créée", e));
  }, [serieId]);

  if (!valeur?.serie) return null;
  const { serie, questions } = valeur;
  const edn = estEdn(serie.bareme);
  const pretes = questions.filter(questionPrete).length;
  const afinir = questions.length - pretes;
  const listees = questions.length > SEUIL_FILTRE_QUESTIONS ? filtrerQuestions(questions, filtre, choix) : questions;
  const choisie = questions.find((q) => q.id === selection) ?? null;

  return (
    <div className="serie-overlay" role="dialog" aria-modal="true" aria-label={serie.titre}>
      <header className="ed-tete">
        <button type="button" className="backlink" onClick={fermer}>
          {traduire("Séries")}
        </button>
        <ChampTitre serie={serie} />
        <span className="muted small ed-comptes">
          {pluriel(pretes, "{n} prête", "{n} prêtes")}
          {afinir > 0 && ` · ${traduire("{n} à finir", { n: afinir })}`}
        </span>
        <span className="ed-tete-fin">
          <button type="button" className={reglages ? "on" : undefined} aria-pressed={reglages} onClick={() => setReglages((v) => !v)}>
            {traduire("Réglages")}
          </button>
          <button
            type="button"
            className={apercu ? "on" : undefined}
            aria-pressed={apercu}
            title={traduire("Voir la question telle qu'elle sera posée")}
            onClick={() => setApercu((v) => !v)}
          >
            {traduire("Aperçu")}
          </button>
          <button type="button" onClick={() => ecrire(dupliquerSerie(serie.id))}>
            {traduire("Dupliquer cette série")}
          </button>
          <button
            type="button"
            className="btn-add"
            disabled={pretes === 0}
            title={pretes === 0 ? traduire("Aucune question prête : il faut un énoncé, deux propositions et une bonne réponse") : undefined}
            onClick={() => composer(serie.id)}
          >
            {traduire("Composer")}
          </button>
          <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={fermer}>
            <X size={16} aria-hidden />
          </button>
        </span>
      </header>
      {reglages && <PanneauReglages serie={serie} tree={tree} />}
      <div className="ed-corps">
        <nav className="ed-liste" aria-label={traduire("Questions")}>
          {questions.length > SEUIL_FILTRE_QUESTIONS && (
            <div className="ed-filtre">
              <input
                type="search"
                value={filtre}
                placeholder={traduire("Filtrer (énoncé, réponse)")}
                aria-label={traduire("Filtrer (énoncé, réponse)")}
                onChange={(e) => setFiltre(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Escape" && filtre !== "") {
                    e.preventDefault();
                    setFiltre("");
                  }
                }}
              />
              <div className="seg" role="group">
                {(
                  [
                    ["toutes", traduire("Toutes")],
                    ["pretes", traduire("Prêtes")],
                    ["afinir", traduire("À finir")],
                  ] as const
                ).map(([c, libelle]) => (
                  <button key={c} type="button" className={choix === c ? "on" : undefined} aria-pressed={choix === c} onClick={() => setChoix(c)}>
                    {libelle}
                  </button>
                ))}
              </div>
            </div>
          )}
          <ol className="ed-entrees">
            {listees.map((q) => {
              const rang = questions.indexOf(q) + 1;
              const prete = questionPrete(q);
              return (
                <li key={q.id}>
                  <button type="button" className={q.id === selection ? "ed-entree on" : "ed-entree"} aria-current={q.id === selection} onClick={() => setSelection(q.id)}>
                    <span className="ed-rang">{rang}</span>
                    <span className="ed-apercu-texte">{q.enonce.trim() === "" ? traduire("Question vide") : q.enonce}</span>
                    {prete ? (
                      <Check size={13} className="ed-prete" aria-hidden />
                    ) : (
                      <span className="ed-afinir" title={MANQUE}>
                        {traduire("à finir")}
                      </span>
                    )}
                  </button>
                </li>
              );
            })}
          </ol>
          {listees.length === 0 && questions.length > 0 && <p className="muted small">{traduire("Aucune question ne correspond.")}</p>}
          <button
            type="button"
            className="ed-ajout"
            onClick={() => ajouterQuestion(serie.id).then(setSelection, (e: unknown) => console.warn("[qcm] question non créée", e))}
          >
            <Plus size={14} aria-hidden /> {traduire("Question")}
          </button>
        </nav>
        {choisie ? (
          <>
            <PanneauQuestion
              key={choisie.id}
              q={choisie}
              rang={questions.indexOf(choisie) + 1}
              total={questions.length}
              edn={edn}
              ids={questions.map((x) => x.id)}
              choisir={setSelection}
            />
            {apercu && <Apercu q={choisie} edn={edn} />}
          </>
        ) : (
          <p className="ed-rien muted">{traduire("Ajoute une première question.")}</p>
        )}
      </div>
    </div>
  );
}

function ChampTitre({ serie }: { serie: Serie }) {
  const [texte, setTexte] = useState(serie.titre);
  const focus = useRef(false);
  useEffect(() => {
    if (!focus.current) setTexte(serie.titre);
  }, [serie.titre]);
  return (
    <input
      className="ed-titre"
      value={texte}
      placeholder={traduire("Titre de l'épreuve")}
      aria-label={traduire("Titre de l'épreuve")}
      onFocus={() => (focus.current = true)}
      onChange={(e) => setTexte(e.target.value)}
      onKeyDown={quitterSurEntree}
      onBlur={() => {
        focus.current = false;
        if (texte !== serie.titre) ecrire(modifierSerie(serie.id, { titre: texte }));
      }}
    />
  );
}

/** A number field whose text is the user's while focused, written at each change. */
function ChampNombre({ valeur, libelle, ecrireValeur }: { valeur: number; libelle: string; ecrireValeur: (n: number) => void }) {
  const [texte, setTexte] = useState(String(valeur));
  const focus = useRef(false);
  useEffect(() => {
    if (!focus.current) setTexte(String(valeur));
  }, [valeur]);
  return (
    <label className="ed-champ">
      <span className="label">{libelle}</span>
      <input
        type="number"
        step={0.25}
        value={texte}
        onFocus={() => (focus.current = true)}
        onBlur={() => {
          focus.current = false;
          setTexte(String(valeur));
        }}
        onChange={(e) => {
          setTexte(e.target.value);
          ecrireValeur(pointsDuChamp(e.target.value));
        }}
      />
    </label>
  );
}

function PanneauReglages({ serie, tree }: { serie: Serie; tree: Tree | null | undefined }) {
  const matieres = listeDesMatieres(tree);
  const groupes = [...new Set(matieres.map((m) => m.group))];
  const edn = estEdn(serie.bareme);
  const bareme: Bareme = serie.bareme ?? BAREME_CLASSIQUE;
  const [minutes, setMinutes] = useState(minutesAffichees(serie.timerSec));
  const changer = (b: Bareme) => ecrire(modifierSerie(serie.id, { bareme: b }));
  return (
    <section className="ed-reglages panel">
      <label className="ed-champ">
        <span className="label">{traduire("Matière")}</span>
        <select
          value={serie.subjectId ?? ""}
          title={traduire("Rattacher à une matière")}
          onChange={(e) => ecrire(modifierSerie(serie.id, { subjectId: e.target.value === "" ? null : e.target.value }))}
        >
          <option value="">{traduire("— Matière —")}</option>
          {groupes.map((g) => (
            <optgroup key={g} label={g}>
              {matieres
                .filter((m) => m.group === g)
                .map((m) => (
                  <option key={m.id} value={m.id}>
                    {m.name}
                  </option>
                ))}
            </optgroup>
          ))}
        </select>
      </label>
      <label className="ed-champ">
        <span className="label">{traduire("Correction")}</span>
        <select value={serie.feedback} onChange={(e) => ecrire(modifierSerie(serie.id, { feedback: e.target.value === "immediate" ? "immediate" : "end" }))}>
          <option value="end">{traduire("À la fin, comme une épreuve")}</option>
          <option value="immediate">{traduire("Après chaque question")}</option>
        </select>
      </label>
      <label className="ed-champ">
        <span className="label">{traduire("Minuteur")}</span>
        <span className="ed-unite">
          <input
            type="number"
            min={0}
            max={MINUTES_MAX}
            value={minutes}
            placeholder={traduire("Aucun")}
            onChange={(e) => setMinutes(e.target.value)}
            onKeyDown={quitterSurEntree}
            onBlur={() => {
              const s = secondesDeMinutes(minutes);
              setMinutes(minutesAffichees(s));
              if (s !== serie.timerSec) ecrire(modifierSerie(serie.id, { timerSec: s }));
            }}
          />
          {traduire("min")}
        </span>
      </label>
      <label className="ed-champ">
        <span className="label">{traduire("Notation")}</span>
        <select value={edn ? "edn" : "classique"} onChange={(e) => changer(e.target.value === "edn" ? { ...BAREME_EDN } : { ...BAREME_CLASSIQUE })}>
          <option value="classique">{traduire("Classique, points réglables")}</option>
          <option value="edn">{traduire("EDN, pour la médecine")}</option>
        </select>
      </label>
      {edn ? (
        <div className="ed-regles small">
          <strong>{traduire("Règles des EDN de médecine : 1 point par question, jamais de points négatifs")}</strong>
          <dl>
            <dt>QRU</dt>
            <dd>{traduire("Tout ou rien.")}</dd>
            <dt>QRM</dt>
            <dd>{traduire("1 point sans discordance, 0,5 pour une, 0,2 pour deux, 0 au-delà.")}</dd>
            <dt>QRP</dt>
            <dd>{traduire("Bonnes réponses cochées sur réponses attendues.")}</dd>
            <dt>{traduire("Annulation")}</dt>
            <dd>{traduire("Une proposition indispensable oubliée ou inacceptable cochée donne 0.")}</dd>
          </dl>
        </div>
      ) : (
        <div className="ed-points">
          <ChampNombre valeur={bareme.correct} libelle={traduire("Bonne réponse")} ecrireValeur={(n) => changer(baremeAvec(serie.bareme, "correct", n))} />
          <ChampNombre valeur={bareme.wrong} libelle={traduire("Mauvaise réponse")} ecrireValeur={(n) => changer(baremeAvec(serie.bareme, "wrong", n))} />
          <ChampNombre valeur={bareme.blank} libelle={traduire("Sans réponse")} ecrireValeur={(n) => changer(baremeAvec(serie.bareme, "blank", n))} />
          <label className="ed-champ">
            <span className="label">QRM</span>
            <select
              value={bareme.qrm}
              onChange={(e) => changer(baremeAvec(serie.bareme, "qrm", e.target.value === "allOrNothing" ? "allOrNothing" : "partial"))}
            >
              <option value="partial">{traduire("Note partielle")}</option>
              <option value="allOrNothing">{traduire("Tout ou rien")}</option>
            </select>
          </label>
        </div>
      )}
    </section>
  );
}

/** The options as stored, blank ones included, for the comparison of a field that loses focus. */
function optionsStockees(id: string): unknown[] {
  const r = localDB.getSync(TABLE_QUESTIONS, id);
  return Array.isArray(r?.options) ? (r!.options as unknown[]) : [];
}

function PanneauQuestion({
  q,
  rang,
  total,
  edn,
  ids,
  choisir,
}: {
  q: QuestionDeSerie;
  rang: number;
  total: number;
  edn: boolean;
  ids: string[];
  choisir: (id: string | null) => void;
}) {
  const confirmer = useConfirm();
  const [enonce, setEnonce] = useState(q.enonce);
  const [options, setOptions] = useState<PropositionQcm[]>(() => (q.options.length > 0 ? q.options : optionsNeuves()));
  const [explication, setExplication] = useState(q.explication);
  const [qrp, setQrp] = useState(q.qrp);
  const format = formatDeQuestion(options, qrp);
  const justes = options.filter((o) => o.correct).length;
  const i = ids.indexOf(q.id);

  const changerOptions = (liste: PropositionQcm[]) => {
    const propres = ajusterOptions(liste);
    setOptions(propres);
    ecrire(modifierQuestion(q.id, { options: propres }));
  };

  return (
    <section className="ed-question" aria-label={traduire("Question {rang} / {total}", { rang, total })}>
      <div className="ed-question-tete">
        <strong>{traduire("Question {rang} / {total}", { rang, total })}</strong>
        <span className={format === "qcu" ? "badge" : "badge warn"}>{libelleFormat(format, edn)}</span>
        {justes > 1 && (
          <label className="ed-annonce" title={traduire("Le nombre de réponses attendues est annoncé à l'élève, qui ne peut pas en cocher davantage")}>
            <input
              type="checkbox"
              checked={qrp}
              onChange={(e) => {
                setQrp(e.target.checked);
                ecrire(modifierQuestion(q.id, { qrp: e.target.checked }));
              }}
            />
            {traduire("Annoncer le nombre de réponses")}
          </label>
        )}
        <span className="ed-outils">
          <button
            type="button"
            className="icon-btn"
            title={traduire("Dupliquer cette question")}
            aria-label={traduire("Dupliquer cette question")}
            onClick={() => dupliquerQuestion(q.id).then((id) => id && choisir(id), () => undefined)}
          >
            <Copy size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="icon-btn"
            title={traduire("Monter")}
            aria-label={traduire("Monter")}
            disabled={i <= 0}
            onClick={() => ecrire(reordonnerQuestions(echanger(ids, i, -1)))}
          >
            <ArrowUp size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="icon-btn"
            title={traduire("Descendre")}
            aria-label={traduire("Descendre")}
            disabled={i < 0 || i >= ids.length - 1}
            onClick={() => ecrire(reordonnerQuestions(echanger(ids, i, 1)))}
          >
            <ArrowDown size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="icon-btn danger"
            title={traduire("Supprimer la question")}
            aria-label={traduire("Supprimer la question")}
            onClick={async () => {
              const oui = await confirmer({
                title: traduire("Supprimer cette question ?"),
                message: traduire("Elle sera retirée de la série. Action irréversible."),
                okLabel: traduire("Supprimer"),
                danger: true,
              });
              if (!oui) return;
              choisir(null);
              ecrire(supprimerQuestion(q.id));
            }}
          >
            <Trash2 size={14} aria-hidden />
          </button>
        </span>
      </div>
      <label className="ed-champ large">
        <span className="label">{traduire("Énoncé")}</span>
        <textarea
          rows={3}
          value={enonce}
          placeholder={traduire("Parmi les propositions suivantes, laquelle…")}
          onChange={(e) => setEnonce(e.target.value)}
          onBlur={() => {
            if (enonce !== q.enonce) ecrire(modifierQuestion(q.id, { enonce }));
          }}
        />
      </label>
      <div className="ed-propositions">
        <span className="label">{traduire("Propositions")}</span>
        <p className="muted small">{traduire("Coche les bonnes réponses. Plusieurs bonnes réponses font une QRM.")}</p>
        <ol>
          {options.map((o, k) => (
            <li key={k} className={o.correct ? "ed-option juste" : "ed-option"}>
              <button
                type="button"
                className="ed-coche"
                aria-pressed={o.correct}
                title={o.correct ? traduire("Bonne réponse") : traduire("Marquer comme bonne réponse")}
                aria-label={o.correct ? traduire("Bonne réponse") : traduire("Marquer comme bonne réponse")}
                onClick={() => changerOptions(basculerJuste(options, k))}
              >
                {o.correct ? <Check size={13} aria-hidden /> : lettre(k)}
              </button>
              <input
                value={o.text}
                placeholder={traduire("Proposition {lettre}", { lettre: lettre(k) })}
                aria-label={traduire("Proposition {lettre}", { lettre: lettre(k) })}
                onChange={(e) => {
                  const t = e.target.value;
                  setOptions((l) => l.map((x, j) => (j === k ? { ...x, text: t } : x)));
                }}
                onKeyDown={quitterSurEntree}
                onBlur={() => {
                  const stockees = optionsStockees(q.id);
                  if (stockees.length === 0 || texteDeProposition(stockees[k]) !== o.text) changerOptions(options);
                }}
              />
              {edn && format !== "qcu" && (
                <button
                  type="button"
                  className={o.statut ? "ed-statut on" : "ed-statut"}
                  aria-pressed={!!o.statut}
                  title={
                    o.correct
                      ? traduire("Indispensable : non cochée, elle annule la question")
                      : traduire("Inacceptable : cochée, elle annule la question")
                  }
                  onClick={() => changerOptions(basculerStatut(options, k))}
                >
                  {o.correct ? traduire("Indispensable") : traduire("Inacceptable")}
                </button>
              )}
              <button
                type="button"
                className="icon-btn"
                title={traduire("Retirer cette proposition")}
                aria-label={traduire("Retirer cette proposition")}
                disabled={options.length <= MIN_PROPOSITIONS}
                onClick={() => changerOptions(retirerOption(options, k))}
              >
                <X size={13} aria-hidden />
              </button>
            </li>
          ))}
        </ol>
        {options.length < MAX_PROPOSITIONS && (
          <button type="button" className="ed-ajout" onClick={() => changerOptions(ajouterOption(options))}>
            <Plus size={14} aria-hidden /> {traduire("Proposition")}
          </button>
        )}
      </div>
      <label className="ed-champ large">
        <span className="label">{traduire("Explication, lue à la correction")}</span>
        <textarea
          rows={3}
          value={explication}
          placeholder={traduire("Pourquoi c'est celle-là, et le piège des autres…")}
          onChange={(e) => setExplication(e.target.value)}
          onBlur={() => {
            if (explication !== q.explication) ecrire(modifierQuestion(q.id, { explication }));
          }}
        />
      </label>
    </section>
  );
}

function Apercu({ q, edn }: { q: QuestionDeSerie; edn: boolean }) {
  const format = formatDeQuestion(q.options, q.qrp);
  const attendues = q.options.filter((o) => o.correct).length;
  return (
    <aside className="ed-apercu panel" aria-label={traduire("Tel que ce sera posé")}>
      <div className="label">{traduire("Tel que ce sera posé")}</div>
      <div className="qcm-tete">
        <span className={format === "qcu" ? "badge" : "badge warn"}>{libelleFormat(format, edn)}</span>
        {format === "qrp" && <span className="qcm-attendues">{pluriel(attendues, "{n} réponse attendue", "{n} réponses attendues")}</span>}
      </div>
      {q.enonce.trim() === "" ? (
        <p className="muted">{traduire("Énoncé vide")}</p>
      ) : (
        <div className="qcm-enonce" dangerouslySetInnerHTML={{ __html: htmlAffichable(texteEnHtml(q.enonce)) }} />
      )}
      <ol className="ed-apercu-options">
        {q.options.map((o, k) => (
          <li key={k} className={o.correct ? "juste" : undefined}>
            <span className="qcm-lettre">{lettre(k)}</span>
            <span dangerouslySetInnerHTML={{ __html: htmlAffichable(texteEnHtml(o.text)) }} />
            {o.correct && <Check size={13} aria-label={traduire("Bonne réponse")} />}
            {edn && format !== "qcu" && o.statut && (
              <span className="badge">{o.statut === "indispensable" ? traduire("indispensable") : traduire("inacceptable")}</span>
            )}
          </li>
        ))}
      </ol>
      {q.options.length < 2 && <p className="qcm-erreur small">{traduire("Il faut au moins deux propositions.")}</p>}
      {attendues === 0 && <p className="qcm-erreur small">{traduire("Aucune bonne réponse cochée.")}</p>}
      {q.explication.trim() !== "" && (
        <div className="qcm-explication">
          <div className="label">{traduire("À la correction")}</div>
          <div dangerouslySetInnerHTML={{ __html: htmlAffichable(texteEnHtml(q.explication)) }} />
        </div>
      )}
    </aside>
  );
}
