// The one window in which every deck transfer runs and reports: importing a
// deck or progression file, sharing a deck, exporting progression, exporting
// to Anki. A page that has its own menus takes the gestures (surGestes) and
// the dialog then shows no button of its own.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { useConfirm } from "../shell/dialogues";
import { useEchap } from "../shell/echap";
import { api } from "../lib/api";
import { messageOf } from "../lib/bridge";
import { pluriel, traduire, traduireMessage } from "../lib/i18n";
import type { Tree } from "../lib/localdb/lecture";
import { choixDeDestination, estOccupe, messageSuppressionIci, progressionDejaAJour, remplissage, titreDuDialogue, type EtatDialogue } from "../lib/decks/dialogue";
import { IMPORT_ACCEPT, importerDeckOuProgression, resetDeckProgress, type DeckImportReport } from "../lib/decks/importDeck";
import { shareDeck, type ShareResult } from "../lib/decks/partage";
import { transferts, type Ecartee, type ExportAnki, type ProgressionExport, type ProgressionImportResult } from "../lib/decks/transferts";
import "./transferts.css";

export interface GestesDecks {
  importer: () => void;
  exporter: (deckId: string, nom: string) => void;
  progression: (deckId?: string, nom?: string) => void;
  anki: (deckId?: string, nom?: string) => void;
}

/** The line that tells where a produced file went. */
export function EmplacementDuFichier({ chemin }: { chemin?: string | null }) {
  if (!chemin) return null;
  return (
    <p className="tr-emplacement small" title={chemin}>
      <code>{chemin}</code>
    </p>
  );
}

/** The course tree as options: per semester a group with each subject and its chapters. */
export function OptionsDeDestination({ arbre }: { arbre: Tree | undefined }) {
  return (
    <>
      {(arbre?.years ?? []).flatMap((a) =>
        a.semesters.map((s) => (
          <optgroup key={s.id} label={`${a.label} · ${s.label}`}>
            {s.subjects.flatMap((m) => [
              <option key={m.id} value={`subj:${m.id}`}>
                {m.name}
              </option>,
              ...m.chapters.map((c) => (
                <option key={c.id} value={`chap:${c.id}`}>
                  {`${m.name} › ${c.name}`}
                </option>
              )),
            ])}
          </optgroup>
        )),
      )}
    </>
  );
}

const historique = (n: number) => pluriel(n, "{n} révision dans l'historique", "{n} révisions dans l'historique");
const images = (n: number) => pluriel(n, "{n} image", "{n} images");
const imagesAbsentes = (n: number) =>
  pluriel(n, "{n} image absente de cet appareil, donc pas dans le fichier.", "{n} images absentes de cet appareil, donc pas dans le fichier.");
const nombre = (v: number | string[]) => (Array.isArray(v) ? v.length : v);

function Ecartees({ titre, liste }: { titre: string; liste: { n: number; raison: string }[] }) {
  if (liste.length === 0) return null;
  return (
    <div className="tr-ecartees">
      {titre && <p className="small">{titre}</p>}
      <ul className="small">
        {liste.map((e) => (
          <li key={e.raison}>
            {e.n} × {traduireMessage(e.raison)}
          </li>
        ))}
      </ul>
    </div>
  );
}
const ecartees = (l: Ecartee[]) => l.map((e) => ({ n: e.nombre, raison: e.raison }));

function RapportPartage({ r }: { r: ShareResult }) {
  return (
    <>
      <p className="tr-titre-rapport">{traduire("{fichier} prêt à envoyer", { fichier: r.fichier.name })}</p>
      <p>{pluriel(r.notes, "{n} note", "{n} notes")}</p>
      <p>{r.medias > 0 ? pluriel(r.medias, "{n} image dans le fichier", "{n} images dans le fichier") : traduire("aucune image à joindre")}</p>
      <p className="muted small">{traduire("un seul fichier à joindre : le camarade l'importe tel quel")}</p>
      <EmplacementDuFichier chemin={r.chemin} />
      {r.manquantes.length > 0 && (
        <div className="tr-avertissement small">
          <p>{traduire("Images absentes de cet ordinateur, donc pas dans le fichier :")}</p>
          <ul>
            {r.manquantes.map((m) => (
              <li key={m}>{m}</li>
            ))}
          </ul>
        </div>
      )}
    </>
  );
}

function RapportExportProgression({ r }: { r: ProgressionExport }) {
  const manquantes = nombre(r.manquantes);
  return (
    <>
      <p className="tr-titre-rapport">{traduire("{fichier} prêt", { fichier: r.fichier.name })}</p>
      <p>
        {pluriel(r.decks, "{n} deck", "{n} decks")}, {pluriel(r.cartes, "{n} carte", "{n} cartes")}
      </p>
      <p>{historique(r.revisions)}</p>
      {r.medias > 0 && <p>{images(r.medias)}</p>}
      {r.suivisJ > 0 && (
        <p>
          {pluriel(
            r.suivisJ,
            "{n} cours suivi en méthode des J, avec leurs J faits et leurs réglages",
            "{n} cours suivis en méthode des J, avec leurs J faits et leurs réglages",
          )}
        </p>
      )}
      <p className="muted small">
        {traduire("sur l'autre appareil : « Importer un deck », puis ce fichier. Ce qui y est déjà est mis à jour, rien n'est dupliqué.")}
      </p>
      <EmplacementDuFichier chemin={r.chemin} />
      {manquantes > 0 && <p className="tr-avertissement small">{imagesAbsentes(manquantes)}</p>}
    </>
  );
}

function RapportAnki({ r }: { r: ExportAnki }) {
  return (
    <>
      <p className="tr-titre-rapport">{traduire("{fichier} prêt", { fichier: r.fichier.name })}</p>
      <p>
        {pluriel(r.notes, "{n} note", "{n} notes")} → {pluriel(r.cartes, "{n} carte, échéances comprises", "{n} cartes, échéances comprises")}
      </p>
      <p>{historique(r.revisions)}</p>
      {r.medias > 0 && <p>{images(r.medias)}</p>}
      <p className="muted small">{traduire("s'ouvre dans Anki, AnkiDroid et AnkiMobile ; l'exporter à nouveau met à jour les mêmes cartes")}</p>
      <EmplacementDuFichier chemin={r.chemin} />
      {r.manquantes > 0 && <p className="tr-avertissement small">{imagesAbsentes(r.manquantes)}</p>}
      <Ecartees titre="" liste={ecartees(r.ecartees)} />
    </>
  );
}

function RapportImportProgression({
  r,
  remettre,
  supprimerIci,
}: {
  r: ProgressionImportResult;
  remettre: () => void;
  supprimerIci: () => void;
}) {
  const b = r.bilan;
  const lignes: ReactNode[] = [];
  const ligne = (n: number, texte: string) => n > 0 && lignes.push(<p key={lignes.length}>{texte}</p>);
  const noms = (l: string[]) => l.join(", ");
  ligne(b.decksCrees.length, pluriel(b.decksCrees.length, "{n} deck ajouté : {noms}", "{n} decks ajoutés : {noms}", { noms: noms(b.decksCrees) }));
  ligne(
    b.decksFusionnes.length,
    pluriel(b.decksFusionnes.length, "{n} deck déjà là, mis à jour : {noms}", "{n} decks déjà là, mis à jour : {noms}", { noms: noms(b.decksFusionnes) }),
  );
  ligne(b.notesAjoutees, pluriel(b.notesAjoutees, "{n} note ajoutée", "{n} notes ajoutées"));
  ligne(b.notesMisesAJour, pluriel(b.notesMisesAJour, "{n} note modifiée plus récemment là-bas", "{n} notes modifiées plus récemment là-bas"));
  ligne(b.cartesAvancees, pluriel(b.cartesAvancees, "{n} carte révisée plus récemment là-bas", "{n} cartes révisées plus récemment là-bas"));
  ligne(b.revisionsAjoutees, pluriel(b.revisionsAjoutees, "{n} révision ajoutée à l'historique", "{n} révisions ajoutées à l'historique"));
  ligne(r.medias, images(r.medias));
  ligne(b.j?.suivisAjoutes ?? 0, pluriel(b.j?.suivisAjoutes ?? 0, "{n} cours suivi en méthode des J", "{n} cours suivis en méthode des J"));
  ligne(b.j?.passagesAjoutes ?? 0, pluriel(b.j?.passagesAjoutes ?? 0, "{n} J fait sur l'autre appareil", "{n} J faits sur l'autre appareil"));
  const introuvables = b.j?.introuvables ?? 0;
  const ici = b.supprimesIci.decks.length + b.supprimesIci.notes.length + (b.j?.supprimesIci.length ?? 0);
  const laBas = b.supprimesLaBas.decks.length + b.supprimesLaBas.notes.length + (b.j?.supprimesLaBas.length ?? 0);
  return (
    <>
      <p className="tr-titre-rapport">{progressionDejaAJour(b) ? traduire("Déjà à jour") : traduire("Progression reprise")}</p>
      {lignes}
      {introuvables > 0 && (
        <p className="tr-avertissement small">
          {pluriel(
            introuvables,
            "{n} cours suivi en méthode des J porte sur un poly ou un chapitre absent de cet appareil : ajoute-le, puis réimporte ce fichier.",
            "{n} cours suivis en méthode des J portent sur un poly ou un chapitre absent de cet appareil : ajoute-le, puis réimporte ce fichier.",
          )}
        </p>
      )}
      {ici > 0 && (
        <div className="tr-avertissement small">
          <p>
            {pluriel(
              ici,
              "{n} élément que tu avais supprimé ici existe encore sur l'autre appareil. Ils n'ont pas été remis.",
              "{n} éléments que tu avais supprimés ici existent encore sur l'autre appareil. Ils n'ont pas été remis.",
            )}
          </p>
          {r.restaurer && (
            <button type="button" onClick={remettre}>
              {traduire("Les remettre")}
            </button>
          )}
        </div>
      )}
      {laBas > 0 && (
        <div className="tr-avertissement small">
          <p>
            {pluriel(
              laBas,
              "{n} élément supprimé sur l'autre appareil existe encore ici. Rien n'a été effacé.",
              "{n} éléments supprimés sur l'autre appareil existent encore ici. Rien n'a été effacé.",
            )}
          </p>
          {r.supprimerCommeLaBas && (
            <button type="button" className="btn-add btn-danger" onClick={supprimerIci}>
              {traduire("Les supprimer ici aussi")}
            </button>
          )}
        </div>
      )}
      <Ecartees titre={traduire("Écarté :")} liste={ecartees(b.ecartees)} />
    </>
  );
}

function RapportImport({
  r,
  arbre,
  rangement,
  ranger,
  repartir,
}: {
  r: DeckImportReport;
  arbre: Tree | undefined;
  rangement: string;
  ranger: (v: string) => void;
  repartir: () => void;
}) {
  return (
    <>
      <p className="tr-titre-rapport">{traduire("{nom} importé", { nom: r.deckName })}</p>
      <p>
        {pluriel(r.notes, "{n} note", "{n} notes")} → {pluriel(r.cards, "{n} carte", "{n} cartes")}
      </p>
      {r.media > 0 && <p>{pluriel(r.media, "{n} média", "{n} médias")}</p>}
      {r.cartesEtudiees > 0 && (
        <div className="tr-reprise small">
          <p>
            {pluriel(r.cartesEtudiees, "progression reprise : {n} carte déjà étudiée, {revisions}", "progression reprise : {n} cartes déjà étudiées, {revisions}", {
              revisions: historique(r.revisions),
            })}
          </p>
          <p className="muted">
            {traduire("Ce fichier contenait des échéances. Si ce ne sont pas les tiennes (un deck reçu d'un camarade),")}{" "}
            <button type="button" className="lien-bouton" onClick={repartir}>
              {traduire("repartir de zéro")}
            </button>
          </p>
        </div>
      )}
      <label className="tr-ranger">
        <span className="label">{traduire("Ranger dans")}</span>
        <select value={rangement} onChange={(e) => ranger(e.target.value)}>
          <option value="aucune:">{traduire("Sans matière")}</option>
          <OptionsDeDestination arbre={arbre} />
        </select>
      </label>
      {r.mediaManquants > 0 && (
        <div className="tr-avertissement small">
          <p>{pluriel(r.mediaManquants, "{n} image manque dans ce fichier.", "{n} images manquent dans ce fichier.")}</p>
          <p>
            {traduire(
              "Ce deck a été envoyé sans ses images (un {json} seul les laisse derrière lui). Demande à son auteur de le repartager depuis le menu « ⋯ » de sa vignette : il obtiendra un fichier {zip} qui les contient.",
              { json: "deck.json", zip: ".verolune.zip" },
            )}
          </p>
        </div>
      )}
      <Ecartees titre={traduire("Notes écartées :")} liste={r.skipped.map((s) => ({ n: s.count, raison: s.reason }))} />
    </>
  );
}

export function ImportExportDecks({ onImported, surGestes }: { onImported?: () => void; surGestes?: (g: GestesDecks) => void }) {
  const [etat, setEtat] = useState<EtatDialogue>({ k: "idle" });
  const [rangement, setRangement] = useState("aucune:");
  const [arbre, setArbre] = useState<Tree | undefined>(undefined);
  const entree = useRef<HTMLInputElement>(null);
  const confirmer = useConfirm();
  const signaler = useRef(onImported);
  signaler.current = onImported;
  const occupe = estOccupe(etat);
  const fermer = useCallback(() => setEtat((e) => (estOccupe(e) ? e : { k: "idle" })), []);
  // While busy, Escape is taken and does nothing.
  useEchap(fermer, etat.k !== "idle");

  const echec = (e: unknown) => setEtat({ k: "error", message: traduireMessage(messageOf(e)) });
  const tenir = () => signaler.current?.();

  const importer = useCallback(async (f: File) => {
    setEtat({ k: "reading", nom: f.name });
    try {
      const r = await importerDeckOuProgression(f, (fait, total) => setEtat({ k: "writing", nom: f.name, fait, total }));
      setRangement("aucune:");
      if (r.k === "deck") {
        setArbre(await api.tree().catch(() => undefined));
        setEtat({ k: "done", r: r.report });
      } else setEtat({ k: "progression-done", r: r.resultat });
      tenir();
    } catch (e) {
      echec(e);
    }
  }, []);

  const gestes = useRef<GestesDecks>({
    importer: () => entree.current?.click(),
    exporter: (deckId, nom) => {
      setEtat({ k: "sending", nom });
      shareDeck(deckId).then((r) => setEtat({ k: "sent", r }), echec);
    },
    progression: (deckId, nom) => {
      setEtat({ k: "sending", nom: nom ?? traduire("tous les decks") });
      transferts.exportProgression(deckId).then((r) => setEtat({ k: "progression-sent", r }), echec);
    },
    anki: (deckId, nom) => {
      setEtat({ k: "sending", nom: nom ?? traduire("tous les decks") });
      transferts.exporterApkg(deckId).then((r) => setEtat({ k: "anki-sent", r }), echec);
    },
  });
  useEffect(() => {
    surGestes?.(gestes.current);
  }, [surGestes]);

  const suite = async (action: (() => Promise<ProgressionImportResult | null | undefined>) | undefined, avant: ProgressionImportResult, vider: "ici" | "laBas") => {
    if (!action) return;
    setEtat({ k: "reading", nom: traduire("la progression") });
    try {
      const nouveau = await action();
      const b = avant.bilan;
      const sans = vider === "ici"
        ? { ...b, supprimesIci: { decks: [], notes: [] }, j: b.j && { ...b.j, supprimesIci: [] } }
        : { ...b, supprimesLaBas: { decks: [], notes: [] }, j: b.j && { ...b.j, supprimesLaBas: [] } };
      setEtat({ k: "progression-done", r: nouveau ?? { ...avant, bilan: sans } });
      tenir();
    } catch (e) {
      echec(e);
    }
  };

  const corps = (): ReactNode => {
    switch (etat.k) {
      case "idle":
        return null;
      case "reading":
        return <p className="tr-attente">{traduire("Lecture de {nom}…", { nom: etat.nom })}</p>;
      case "writing":
        return (
          <>
            <p className="tr-attente">{traduire("Écriture des cartes ({fait} / {total})…", { fait: etat.fait, total: etat.total })}</p>
            <div className="tr-barre" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={remplissage(etat.fait, etat.total)}>
              <span style={{ width: `${remplissage(etat.fait, etat.total)}%` }} />
            </div>
          </>
        );
      case "sending":
        return <p className="tr-attente">{traduire("Préparation de {nom}, images comprises…", { nom: etat.nom })}</p>;
      case "sent":
        return <RapportPartage r={etat.r} />;
      case "progression-sent":
        return <RapportExportProgression r={etat.r} />;
      case "anki-sent":
        return <RapportAnki r={etat.r} />;
      case "progression-done": {
        const r = etat.r;
        return (
          <RapportImportProgression
            r={r}
            remettre={() => void suite(r.restaurer, r, "ici")}
            supprimerIci={async () => {
              const ok = await confirmer({
                title: traduire("Supprimer ici aussi ?"),
                message: messageSuppressionIci(r.bilan),
                okLabel: traduire("Supprimer ici aussi"),
                danger: true,
              });
              if (ok) await suite(r.supprimerCommeLaBas, r, "laBas");
            }}
          />
        );
      }
      case "done": {
        const r = etat.r;
        return (
          <RapportImport
            r={r}
            arbre={arbre}
            rangement={rangement}
            ranger={async (v) => {
              setRangement(v);
              const d = choixDeDestination(v, arbre) ?? { subjectId: null, chapterId: null };
              try {
                await api.updateDeck(r.deckId, d);
                tenir();
              } catch (e) {
                echec(e);
              }
            }}
            repartir={async () => {
              try {
                await resetDeckProgress(r.deckId);
                setEtat({ k: "done", r: { ...r, cartesEtudiees: 0, revisions: 0 } });
                tenir();
              } catch (e) {
                echec(e);
              }
            }}
          />
        );
      }
      case "error":
        return <p className="tr-erreur" role="alert">{etat.message}</p>;
    }
  };

  const estRapport = etat.k !== "idle" && etat.k !== "error" && !occupe;
  return (
    <>
      <input
        ref={entree}
        type="file"
        accept={IMPORT_ACCEPT}
        hidden
        data-testid="import-deck-fichier"
        onChange={(e) => {
          const f = e.target.files?.[0];
          e.target.value = "";
          if (f) void importer(f);
        }}
      />
      {!surGestes && (
        <button type="button" className="btn-add" title={traduire("Importer un deck (.apkg, .zip, .json)")} disabled={occupe} onClick={gestes.current.importer}>
          {traduire("Importer un deck")}
        </button>
      )}
      {etat.k !== "idle" && (
        <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && fermer()}>
          <div className="modal tr-dialogue" role="dialog" aria-modal="true" aria-labelledby="tr-titre" aria-busy={occupe}>
            <div className="tr-tete">
              <h2 id="tr-titre">{titreDuDialogue(etat)}</h2>
              {!occupe && (
                <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={fermer}>
                  <X size={16} aria-hidden />
                </button>
              )}
            </div>
            <div className="tr-corps">{corps()}</div>
            {!occupe && (
              <div className="tr-pied">
                {estRapport ? (
                  <button type="button" className="btn-add" onClick={fermer} autoFocus>
                    {traduire("Terminé")}
                  </button>
                ) : (
                  <button type="button" onClick={fermer} autoFocus>
                    {traduire("Fermer")}
                  </button>
                )}
              </div>
            )}
          </div>
        </div>
      )}
    </>
  );
}
