// The review screen: one session of flashcards, by the keyboard or the
// buttons. The session itself lives in lib/study/seance; this view shows it,
// listens to the keys and asks before deleting.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type MouseEvent, type ReactNode } from "react";
import { Link, useParams, useSearchParams } from "react-router-dom";
import { Archive, ArrowLeft, Check, Pause, Trash2, Undo2 } from "lucide-react";
import { BadgePartie } from "../components/Rangement";
import { ThemeToggle } from "../components/ThemeToggle";
import { useConfirm } from "../shell/dialogues";
import { marquerTraitee, useEchap } from "../shell/echap";
import { cardTypeKey, couleurDeType, libelleDeType } from "../lib/decks/faces";
import { api } from "../lib/api";
import { pluriel, traduire, traduireEnNoeuds } from "../lib/i18n";
import {
  appliquerLesEcheances,
  buildStudyQueue,
  carteCourante,
  cleDemande,
  comptesParTranche,
  deterrerNote,
  diffSaisie,
  ecrireTranches,
  enterrerNote,
  estFinie,
  lignesVivantes,
  libelleEcheance,
  lireDemandeSeance,
  lireTranches,
  nextDueLocal,
  plafondsDuJour,
  RATING_WORDS,
  restantes,
  reviewCardLocal,
  Seance,
  suspendCardLocal,
  TRANCHE_LABELS,
  TRANCHES,
  undoReviewLocal,
  type DemandeSeance,
  type EtatSeance,
  type Flash,
  type Note,
  type OperationsSeance,
  type StudyQueueItem,
  type Tranche,
} from "../lib/study";
import { bindingLabel, bindingsOf, matchesAction, type ShortcutAction } from "../settings/raccourcis";
import { OcclusionCard } from "../decks/OcclusionCard";
import {
  estASaisir,
  facesImmediates,
  prechargerImages,
  preparerFacesRevision,
  reponseAttendue,
  tagsDe,
} from "./facesRevision";

const NOTES: readonly Note[] = [1, 2, 3, 4];

const OPERATIONS: OperationsSeance = {
  appliquerEcheances: () => appliquerLesEcheances(),
  construire: buildStudyQueue,
  noter: reviewCardLocal,
  annulerNote: undoReviewLocal,
  suspendre: suspendCardLocal,
  enterrer: enterrerNote,
  deterrer: deterrerNote,
  supprimerNote: (id) => api.deleteNote(id),
  comptes: comptesParTranche,
  prochaine: nextDueLocal,
  plafonds: (deckId) => plafondsDuJour(deckId),
  precharger: prechargerImages,
  preparer: preparerFacesRevision,
  maintenant: () => Date.now(),
};

/** The hint of an action: its first key combination. */
function touche(action: ShortcutAction): string {
  const b = bindingsOf(action)[0];
  return b ? bindingLabel(b) : "";
}

function texteFlash(f: Flash): string {
  switch (f.type) {
    case "misDeCote":
      return traduire(
        "Carte trop souvent oubliée : mise de côté. Elle t'attend dans « Cartes difficiles » — à réécrire plutôt qu'à répéter.",
      );
    case "suspendu":
      return traduire("Carte mise de côté — elle ne reviendra plus tant qu'elle est en pause.");
    case "enterre":
      return f.n > 1
        ? traduire("Notion enterrée — ses {n} cartes reviennent demain.", { n: f.n })
        : traduire("Notion enterrée — elle revient demain.");
    case "supprime":
      return f.n > 1 ? traduire("Note supprimée — ses {n} cartes avec elle.", { n: f.n }) : traduire("Carte supprimée.");
    case "suppressionEchouee":
      return traduire("La suppression n'a pas pu être enregistrée.");
    case "annule":
      return traduire("Note annulée — la carte a retrouvé son échéance d'avant.");
    case "remis":
      return traduire("Carte remise en circulation.");
    case "deterre":
      return traduire("Notion déterrée.");
  }
}

/** A press from a text field with no modifier held: typing, not a command. */
function enSaisie(e: KeyboardEvent): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return false;
  const t = e.target;
  if (!(t instanceof HTMLElement)) return false;
  return t.isContentEditable || t instanceof HTMLTextAreaElement || (t instanceof HTMLInputElement && t.type !== "checkbox");
}

export function Review() {
  const { deckId } = useParams();
  const [q] = useSearchParams();
  const texteQ = q.toString();
  const demande = useMemo(() => lireDemandeSeance(deckId, new URLSearchParams(texteQ)), [deckId, texteQ]);
  // A new deck, deck list, size or band filter is a new session.
  return <SessionRevision key={cleDemande(demande)} demande={demande} />;
}

function SessionRevision({ demande }: { demande: DemandeSeance }) {
  const seance = useMemo(() => new Seance(demande.genre, demande.tranches, OPERATIONS), [demande]);
  const e = useSyncExternalStore(seance.abonner, seance.lire);
  const [, setQ] = useSearchParams();
  const confirmer = useConfirm();
  // While the delete confirmation is open the screen's keys are ignored.
  const confirmantRef = useRef(false);
  const [lightbox, setLightbox] = useState<string | null>(null);
  const corps = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void seance.demarrer();
    return () => seance.fermer();
  }, [seance]);

  const card = carteCourante(e);
  const finie = estFinie(e);

  useEffect(() => {
    corps.current?.scrollTo?.({ top: 0 });
  }, [card?.cardId, e.position, e.revele]);

  useEchap(() => setLightbox(null), lightbox !== null);

  const changerTranches = (suivant: ReadonlySet<Tranche> | null) => {
    const texte = ecrireTranches(lireTranches(suivant ? [...suivant] : null));
    setQ(
      (avant) => {
        const p = new URLSearchParams(avant);
        if (texte === "") p.delete("tranches");
        else p.set("tranches", texte);
        return p;
      },
      { replace: true },
    );
  };
  const basculerTranche = (t: Tranche) => {
    if (!e.tranches) return changerTranches(new Set([t]));
    const s = new Set(e.tranches);
    if (!s.delete(t)) s.add(t);
    changerTranches(s);
  };

  const supprimer = async () => {
    const c = carteCourante(seance.etat);
    if (!c) return;
    const n = lignesVivantes("cards").filter((x) => String(x.note_id) === c.noteId).length;
    confirmantRef.current = true;
    let ok = false;
    try {
      ok = await confirmer({
        title: traduire("Supprimer cette carte ?"),
        message:
          n > 1
            ? traduire(
                "Cette note et ses {n} cartes seront supprimées définitivement. C'est sans retour : pour la revoir plus tard, mets-la plutôt de côté.",
                { n },
              )
            : traduire(
                "Cette carte sera supprimée définitivement. C'est sans retour : pour la revoir plus tard, mets-la plutôt de côté.",
              ),
        okLabel: traduire("Supprimer"),
        danger: true,
      });
    } finally {
      confirmantRef.current = false;
    }
    if (ok) seance.supprimer(c.noteId, n);
  };

  // The keys read the session as it stands at the press.
  const lightboxRef = useRef(lightbox);
  lightboxRef.current = lightbox;
  const supprimerRef = useRef(supprimer);
  supprimerRef.current = supprimer;
  useEffect(() => {
    const surTouche = (ev: KeyboardEvent) => {
      if (confirmantRef.current) return;
      if (lightboxRef.current !== null) {
        if (ev.key === "Escape") {
          marquerTraitee(ev);
          ev.preventDefault();
          setLightbox(null);
        }
        return;
      }
      const s = seance.etat;
      const tape = enSaisie(ev);
      const agir = (fn: () => void) => {
        ev.preventDefault();
        fn();
      };
      if (!tape && matchesAction(ev, "undo") && s.annulations.length > 0) return agir(() => seance.annuler());
      if (estFinie(s) || !carteCourante(s)) return;
      if (!tape && matchesAction(ev, "suspend")) return agir(() => seance.mettreDeCote());
      if (!tape && matchesAction(ev, "enterrer")) return agir(() => seance.enterrer());
      if (matchesAction(ev, "supprimer")) return agir(() => void supprimerRef.current());
      if (tape) return;
      if (!s.revele) {
        if (matchesAction(ev, "reveal")) agir(() => seance.reveler());
        return;
      }
      if (matchesAction(ev, "revealContext")) return agir(() => seance.basculerContexte("tous"));
      for (const n of NOTES) if (matchesAction(ev, `rate${n}` as ShortcutAction)) return agir(() => seance.noter(n));
      if (matchesAction(ev, "reveal")) agir(() => seance.noter(3));
    };
    window.addEventListener("keydown", surTouche);
    return () => window.removeEventListener("keydown", surTouche);
  }, [seance]);

  const ouvrirImage = (ev: MouseEvent<HTMLElement>) => {
    const t = ev.target;
    if (!(t instanceof HTMLImageElement) || t.closest(".occ-review")) return;
    if (t.src) setLightbox(t.src);
  };

  const quitter = (
    <Link className="backlink" to="/flashcards">
      <ArrowLeft size={15} aria-hidden /> {traduire("Quitter")}
    </Link>
  );

  let contenu: ReactNode;
  if (finie) {
    contenu = (
      <>
        <header className="review-barre">
          {quitter}
          <span className="review-progres">{traduire("{n} révisées", { n: e.compte })}</span>
          <span className="review-barre-fin">
            <ThemeToggle />
          </span>
        </header>
        <FinDeSeance e={e} seance={seance} voirTout={() => changerTranches(null)} />
      </>
    );
  } else if (!card) {
    contenu = (
      <>
        <header className="review-barre">{quitter}</header>
        <div className="review-chargement muted">{traduire("Chargement…")}</div>
      </>
    );
  } else {
    contenu = (
      <>
        <BarreHaut e={e} seance={seance} quitter={quitter} supprimer={() => void supprimer()} />
        <BarreTranches e={e} basculer={basculerTranche} tout={() => changerTranches(null)} />
        {e.flash && <div className="review-flash">{texteFlash(e.flash)}</div>}
        <div className="review-avance" aria-hidden>
          <div
            className="review-avance-plein"
            style={{ width: `${Math.min(100, (e.position / Math.max(1, e.queue.length + (e.complete ? 0 : 1))) * 100)}%` }}
          />
        </div>
        <div className="review-corps-page">
          <div className={`review-colonne${card.noteType === "image_occlusion" ? " review-occlusion" : ""}`} ref={corps}>
            <CarteRevision e={e} card={card} seance={seance} ouvrirImage={ouvrirImage} />
          </div>
          <PanneauCote e={e} card={card} />
        </div>
      </>
    );
  }

  return (
    <div className="review-ecran">
      {contenu}
      {lightbox !== null && (
        <div className="lightbox" onClick={(ev) => ev.target === ev.currentTarget && setLightbox(null)}>
          <img src={lightbox} alt="" onClick={(ev) => ev.stopPropagation()} />
          <div className="lightbox-hint">{traduire("Clic ou Échap pour fermer")}</div>
        </div>
      )}
    </div>
  );
}

function BoutonBarre(p: { titre: string; nom: string; disabled?: boolean; danger?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={p.danger ? "icon-btn icon-btn-danger" : "icon-btn"}
      disabled={p.disabled}
      title={p.titre}
      aria-label={p.nom}
      onClick={p.onClick}
    >
      {p.children}
    </button>
  );
}

function BarreHaut({
  e,
  seance,
  quitter,
  supprimer,
}: {
  e: EtatSeance;
  seance: Seance;
  quitter: ReactNode;
  supprimer: () => void;
}) {
  const vide = e.annulations.length === 0;
  return (
    <header className="review-barre">
      {quitter}
      <span className="review-progres">
        {e.position + 1} / {e.queue.length}
        {e.complete ? "" : "+"}
      </span>
      <span className="review-barre-fin">
        <BoutonBarre
          titre={vide ? traduire("Rien à annuler") : traduire("Annuler la dernière action ({touche})", { touche: touche("undo") })}
          nom={traduire("Annuler")}
          disabled={vide}
          onClick={() => seance.annuler()}
        >
          <Undo2 size={16} aria-hidden />
        </BoutonBarre>
        {[
          {
            titre: traduire("Enterrer la notion — elle revient demain ({touche})", { touche: touche("enterrer") }),
            nom: traduire("Enterrer"),
            agir: () => seance.enterrer(),
            icone: <Archive size={16} aria-hidden />,
          },
          {
            titre: traduire("Mettre cette carte de côté ({touche})", { touche: touche("suspend") }),
            nom: traduire("Mettre de côté"),
            agir: () => seance.mettreDeCote(),
            icone: <Pause size={16} aria-hidden />,
          },
          {
            titre: traduire("Supprimer cette carte définitivement ({touche})", { touche: touche("supprimer") }),
            nom: traduire("Supprimer"),
            agir: supprimer,
            icone: <Trash2 size={16} aria-hidden />,
            danger: true,
          },
        ].map((b) => (
          <BoutonBarre key={b.nom} titre={b.titre} nom={b.nom} danger={b.danger} onClick={b.agir}>
            {b.icone}
          </BoutonBarre>
        ))}
        <ThemeToggle />
      </span>
    </header>
  );
}

function BarreTranches({ e, basculer, tout }: { e: EtatSeance; basculer: (t: Tranche) => void; tout: () => void }) {
  if (!e.comptes) return null;
  const c = e.comptes;
  return (
    <div className="review-tranches">
      {TRANCHES.filter((t) => c.parTranche[t] > 0).map((t) => (
        <button
          key={t}
          type="button"
          className={`review-tranche review-t-${t}${!e.tranches || e.tranches.has(t) ? " allumee" : ""}`}
          aria-pressed={e.tranches ? e.tranches.has(t) : undefined}
          title={traduire("{tranche} — {dues} à faire sur {total}", {
            tranche: TRANCHE_LABELS[t],
            dues: c.parTrancheDues[t],
            total: c.parTranche[t],
          })}
          onClick={() => basculer(t)}
        >
          {TRANCHE_LABELS[t]} <span className="review-tranche-n">{c.parTrancheDues[t]}/{c.parTranche[t]}</span>
        </button>
      ))}
      {e.tranches && (
        <button type="button" className="btn-inline" onClick={tout}>
          {traduire("tout")}
        </button>
      )}
    </div>
  );
}

function CarteRevision({
  e,
  card,
  seance,
  ouvrirImage,
}: {
  e: EtatSeance;
  card: StudyQueueItem;
  seance: Seance;
  ouvrirImage: (ev: MouseEvent<HTMLElement>) => void;
}) {
  const faces = e.faces.get(card.cardId) ?? facesImmediates(card);
  const cle = cardTypeKey(card.noteType, card.fields);
  const tags = tagsDe(card);
  const saisie = estASaisir(card);
  const occlusion = card.noteType === "image_occlusion";
  return (
    <>
      <div className="review-carte">
        <div className="review-carte-tete">
          <span className="review-type" style={{ ["--c" as string]: couleurDeType(cle) }}>
            <span className="review-type-pastille" aria-hidden />
            {libelleDeType(cle)}
          </span>
          {tags.length > 0 && <span className="review-tags-tete">{tags.slice(0, 2).join(" · ")}</span>}
          <span className="review-numero">{traduire("carte {n}", { n: e.position + 1 })}</span>
        </div>
        <div className="review-carte-corps" onClick={ouvrirImage}>
          {card.badge && <BadgePartie nom={card.badge} couleur={card.badgeCouleur} />}
          {occlusion ? (
            <>
              <OcclusionCard fields={card.fields} index={card.templateIndex} revele={e.revele} />
              {e.revele && faces.extra !== "" && <div className="review-extra" dangerouslySetInnerHTML={{ __html: faces.extra }} />}
            </>
          ) : (
            <>
              <div className="review-question" dangerouslySetInnerHTML={{ __html: faces.front }} />
              {!e.revele && saisie && (
                <input
                  className="review-saisie"
                  autoFocus
                  value={e.saisie}
                  placeholder={traduire("Tape la réponse…")}
                  aria-label={traduire("Tape la réponse…")}
                  onChange={(ev) => seance.saisir(ev.target.value)}
                  onKeyDown={(ev) => {
                    if (ev.key === "Enter" && !ev.ctrlKey && !ev.metaKey && !ev.altKey && !ev.shiftKey) {
                      ev.preventDefault();
                      seance.reveler();
                    }
                  }}
                />
              )}
              {e.revele && (
                <>
                  <hr className="review-regle" />
                  {saisie && (
                    <div className="review-diff" dangerouslySetInnerHTML={{ __html: diffSaisie(reponseAttendue(card), e.saisie) }} />
                  )}
                  <div className="review-reponse" dangerouslySetInnerHTML={{ __html: faces.back }} />
                  {faces.extra !== "" && <div className="review-extra" dangerouslySetInnerHTML={{ __html: faces.extra }} />}
                </>
              )}
            </>
          )}
          {e.revele &&
            faces.context.map((c, i) => {
              const ouvert = e.ouverts.has(i);
              return (
                <div className="review-contexte" key={i}>
                  <button type="button" className="review-contexte-bouton" aria-expanded={ouvert} onClick={() => seance.basculerContexte(i)}>
                    {ouvert ? "▾" : "▸"} {c.label || traduire("Contexte")}
                  </button>
                  {ouvert && <div className="review-contexte-corps" dangerouslySetInnerHTML={{ __html: c.html }} />}
                </div>
              );
            })}
          {e.revele && <Tags tags={tags} />}
        </div>
      </div>
      <div className="review-actions">
        {!e.revele ? (
          <button type="button" className="btn-add review-reveler" onClick={() => seance.reveler()}>
            {traduire("Afficher la réponse")}
          </button>
        ) : (
          <div className="review-notes">
            {NOTES.map((n) => (
              <button key={n} type="button" className={`rating r${n}`} onClick={() => seance.noter(n)}>
                <span className="review-note-mot">
                  {traduire(RATING_WORDS[n])} <span className="review-note-touche">{touche(`rate${n}` as ShortcutAction)}</span>
                </span>
                <span className="review-note-delai">
                  {libelleEcheance(card.preview[n], card.previewAt)} · {n}
                </span>
              </button>
            ))}
          </div>
        )}
      </div>
    </>
  );
}

function Tags({ tags }: { tags: string[] }) {
  if (tags.length === 0) return null;
  return (
    <div className="review-tags">
      {tags.map((t) => (
        <span key={t} className="review-tag">
          #{t}
        </span>
      ))}
    </div>
  );
}

function PanneauCote({ e, card }: { e: EtatSeance; card: StudyQueueItem }) {
  const now = Date.now();
  const minutes = Math.round((now - e.debutSession) / 60_000);
  const parCarte = e.compte > 0 ? Math.round((now - e.debutSession) / 1000 / e.compte) : 0;
  const cle = cardTypeKey(card.noteType, card.fields);
  const tags = tagsDe(card);
  return (
    <aside className="review-cote">
      <section>
        <h2 className="label">{traduire("Session")}</h2>
        <dl className="review-chiffres">
          <div>
            <dt>{e.compte}</dt>
            <dd>{traduire("révisées")}</dd>
          </div>
          <div>
            <dt>
              {restantes(e)}
              {e.complete ? "" : "+"}
            </dt>
            <dd>{traduire("restantes")}</dd>
          </div>
          <div>
            <dt>{minutes}</dt>
            <dd>{traduire("minutes")}</dd>
          </div>
          <div>
            <dt>{parCarte}</dt>
            <dd>{traduire("s / carte")}</dd>
          </div>
        </dl>
      </section>
      <section>
        <h2 className="label">{traduire("Carte")}</h2>
        <dl className="review-lignes">
          <div>
            <dt>{traduire("Type")}</dt>
            <dd>{libelleDeType(cle)}</dd>
          </div>
          <div>
            <dt>{traduire("Modèle")}</dt>
            <dd>{card.noteType}</dd>
          </div>
        </dl>
        <Tags tags={tags} />
      </section>
      <section>
        <h2 className="label">{traduire("Prochaine échéance")}</h2>
        <dl className="review-lignes">
          {NOTES.map((n) => (
            <div key={n}>
              <dt>{traduire(RATING_WORDS[n])}</dt>
              <dd>{libelleEcheance(card.preview[n], card.previewAt)}</dd>
            </div>
          ))}
        </dl>
      </section>
      <section className="review-raccourcis">
        <h2 className="label">{traduire("Raccourcis")}</h2>
        <dl className="review-lignes">
          <div>
            <dt>{traduire("Révéler")}</dt>
            <dd className="kbd">{touche("reveal")}</dd>
          </div>
          <div>
            <dt>{traduire("Noter")}</dt>
            <dd className="kbd">1 – 4</dd>
          </div>
          <div>
            <dt>{traduire("Contexte")}</dt>
            <dd className="kbd">{touche("revealContext")}</dd>
          </div>
          <div>
            <dt>{traduire("Enterrer")}</dt>
            <dd className="kbd">{touche("enterrer")}</dd>
          </div>
          <div>
            <dt>{traduire("Supprimer")}</dt>
            <dd className="kbd">{touche("supprimer")}</dd>
          </div>
        </dl>
      </section>
    </aside>
  );
}

function FinDeSeance({ e, seance, voirTout }: { e: EtatSeance; seance: Seance; voirTout: () => void }) {
  const mix = e.genre.type === "mix";
  const p = e.plafonds;
  const paragraphes: ReactNode[] = [];
  if (e.compte > 0) {
    paragraphes.push(
      <p key="compte">
        {pluriel(e.compte, "{n} carte révisée dans cette session.", "{n} cartes révisées dans cette session.", { n: e.compte })}
      </p>,
    );
  }
  if (!mix && p?.atteint) {
    const parts: string[] = [];
    if (p.revisionsRetenues > 0) parts.push(pluriel(p.revisionsRetenues, "{n} révision", "{n} révisions", { n: p.revisionsRetenues }));
    if (p.nouvellesRetenues > 0) parts.push(pluriel(p.nouvellesRetenues, "{n} nouvelle", "{n} nouvelles", { n: p.nouvellesRetenues }));
    const liste = parts.length === 2 ? traduire("{a} et {b}", { a: parts[0], b: parts[1] }) : (parts[0] ?? "");
    paragraphes.push(
      <div key="plafonds" className="review-avis">
        <p>
          {p.revisionsRetenues + p.nouvellesRetenues >= 2
            ? traduire("Plafond du jour atteint : {liste} restent dues.", { liste })
            : traduire("Plafond du jour atteint : {liste} reste due.", { liste })}
        </p>
        <p>
          {traduireEnNoeuds("{lien} ou continuer avec « Réviser à nouveau ».", {
            lien: (
              <Link key="l" to="/flashcards">
                {traduire("Régler les plafonds")}
              </Link>
            ),
          })}
        </p>
      </div>,
    );
  }
  if (!mix && !e.sansEnterrement && p && p.soeursEnterrees > 0) {
    paragraphes.push(
      <div key="soeurs" className="review-avis">
        <p>
          {pluriel(
            p.soeursEnterrees,
            "{n} carte de notions déjà vues aujourd'hui est gardée pour demain : répondre six fois à la même notion dans la journée fait croire qu'on la sait.",
            "{n} cartes de notions déjà vues aujourd'hui sont gardées pour demain : répondre six fois à la même notion dans la journée fait croire qu'on la sait.",
            { n: p.soeursEnterrees },
          )}
        </p>
        <p>
          {traduireEnNoeuds("{bouton} ou {lien}.", {
            bouton: (
              <button key="b" type="button" className="btn-inline" onClick={() => seance.revoirSansEnterrement()}>
                {traduire("Les réviser quand même")}
              </button>
            ),
            lien: (
              <Link key="l" to="/flashcards">
                {traduire("couper l'enterrement des sœurs")}
              </Link>
            ),
          })}
        </p>
      </div>,
    );
  }
  if (e.tranches && e.compte === 0) {
    const liste = TRANCHES.filter((t) => e.tranches!.has(t))
      .map((t) => TRANCHE_LABELS[t].toLowerCase())
      .join(", ");
    paragraphes.push(
      <div key="tranches">
        <p>{traduire("Rien à faire aujourd'hui dans les tranches choisies ({liste}).", { liste })}</p>
        <p>
          <button type="button" className="btn-inline" onClick={voirTout}>
            {traduire("Voir toutes les cartes")}
          </button>
        </p>
      </div>,
    );
  }
  let suite: ReactNode;
  if (mix) suite = traduire("Session de révision partiels terminée.");
  else if (!e.prochaine) suite = "…";
  else if (e.prochaine.nextDue === null) suite = traduire("Aucune carte programmée pour ce deck.");
  else {
    const delai = <strong key="d">{libelleEcheance(e.prochaine.nextDue)}</strong>;
    suite =
      e.prochaine.scheduled > 1
        ? traduireEnNoeuds("Prochaine révision dans {delai} · {n} cartes programmées.", { delai, n: String(e.prochaine.scheduled) })
        : traduireEnNoeuds("Prochaine révision dans {delai}.", { delai });
  }
  paragraphes.push(
    <p key="suite" className="review-suite">
      {suite}
    </p>,
  );
  return (
    <div className="review-fin">
      <div className="review-fin-panneau">
        <Check className="review-fin-icone" size={34} aria-hidden />
        <h1>{traduire("Terminé")}</h1>
        {paragraphes}
        <div className="review-fin-actions">
          <button type="button" className="btn-add" onClick={() => seance.reviserANouveau()}>
            {mix ? traduire("Remélanger") : traduire("Réviser à nouveau")}
          </button>
          {e.annulations.length > 0 && (
            <button type="button" className="btn-ghost" onClick={() => seance.annuler()}>
              <Undo2 size={15} aria-hidden /> {traduire("Annuler la dernière")}
            </button>
          )}
          <Link className="backlink" to={mix ? "/flashcards/partiels" : "/flashcards"}>
            {mix ? traduire("← Choisir d'autres decks") : traduire("← Retour aux decks")}
          </Link>
        </div>
      </div>
    </div>
  );
}
