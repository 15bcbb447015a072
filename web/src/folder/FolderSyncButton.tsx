// The "Synchroniser" button of the folder settings: one folder pass with its
// step shown on the button, then its report in a dialog, from which missing
// documents can be removed and look-alike tree nodes merged.
import { useState } from "react";
import { RefreshCw } from "lucide-react";
import { useConfirm } from "../shell/dialogues";
import { useEchap } from "../shell/echap";
import { isDesktop, messageOf } from "../lib/bridge";
import { pluriel, traduire, traduireEnNoeuds, traduireMessage } from "../lib/i18n";
import { LIBELLE_ETAPE, retirerLesAbsents, synchroniser, type EtapeSynchro, type FolderSyncReport } from "../lib/sync/dossier";
import { toutEstDAccord } from "../lib/sync/affichage";
import { libelleDe, reunirDeux } from "../lib/sync/equivalence";
import { useModuleActif } from "../settings/usage";
import { Section, TeteDeDialogue } from "./pieces";
import "./dossier.css";

type Etat =
  | { k: "repos" }
  | { k: "en-cours"; etape: EtapeSynchro }
  | { k: "rapport"; r: FolderSyncReport; retires: number }
  | { k: "echec"; message: string };

export function FolderSyncButton({ onFini, icone = true }: { onFini?: () => void; icone?: boolean }) {
  const [etat, setEtat] = useState<Etat>({ k: "repos" });
  if (!isDesktop()) return null;
  const enCours = etat.k === "en-cours";

  const lancer = async () => {
    setEtat({ k: "en-cours", etape: "lecture" });
    try {
      const r = await synchroniser((etape) => setEtat({ k: "en-cours", etape }));
      setEtat({ k: "rapport", r, retires: 0 });
    } catch (e) {
      setEtat({ k: "echec", message: traduireMessage(messageOf(e)) });
    }
    onFini?.();
  };

  return (
    <>
      <button
        type="button"
        className="btn-ghost dos-synchro"
        title={traduire("Relire le dossier et le remettre d'accord avec l'application")}
        disabled={enCours}
        aria-busy={enCours}
        onClick={() => void lancer()}
      >
        {icone && <RefreshCw size={14} aria-hidden className={enCours ? "dos-tourne" : undefined} />}
        <span>{enCours ? traduire(LIBELLE_ETAPE[etat.etape]) : traduire("Synchroniser")}</span>
      </button>
      {(etat.k === "rapport" || etat.k === "echec") && (
        <RapportSynchro etat={etat} onChange={setEtat} onFermer={() => setEtat({ k: "repos" })} />
      )}
    </>
  );
}

function RapportSynchro({
  etat,
  onChange,
  onFermer,
}: {
  etat: Extract<Etat, { k: "rapport" } | { k: "echec" }>;
  onChange: (e: Etat) => void;
  onFermer: () => void;
}) {
  const [demande, setDemande] = useState(false);
  useEchap(onFermer, !demande);
  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && !demande && onFermer()}>
      <div className="modal dos-rapport" role="dialog" aria-modal="true" aria-labelledby="dos-rapport-titre">
        <TeteDeDialogue id="dos-rapport-titre" titre={traduire("Synchronisation")} onFermer={onFermer} />
        {etat.k === "echec" ? (
          <>
            <p className="dos-danger">{etat.message}</p>
            <div className="dos-actions">
              <button type="button" className="btn-add" onClick={onFermer}>
                {traduire("Fermer")}
              </button>
            </div>
          </>
        ) : (
          <CorpsDuRapport r={etat.r} retires={etat.retires} onChange={(r, retires) => onChange({ k: "rapport", r, retires })} onFermer={onFermer} onDemande={setDemande} />
        )}
      </div>
    </div>
  );
}

const LIGNES_DE_COMPTE = [
  ["suivis", "fichier retrouvé après un déplacement dans le gestionnaire de fichiers", "fichier(s) retrouvé(s) après un déplacement dans le gestionnaire de fichiers"],
  ["adoptes", "fichier du dossier ajouté à l'application", "fichier(s) du dossier ajouté(s) à l'application"],
  ["doublons", "fichier ignoré : l'application a déjà ce document", "fichier(s) ignoré(s) : l'application a déjà ce document"],
  ["relus", "document modifié dehors, relu", "document(s) modifié(s) dehors, relu(s)"],
  ["ranges", "fichier rangé selon l'application (annotés et notes compris)", "fichier(s) rangé(s) selon l'application (annotés et notes compris)"],
  ["dossiersVides", "dossier vide retiré du dossier Verolune", "dossier(s) vide(s) retiré(s) du dossier Verolune"],
] as const;

const MEME: Record<string, string> = {
  academic_years: "même année",
  semesters: "même semestre",
  subjects: "même matière",
  chapters: "même groupe",
};

const sansCours = (rel: string) => rel.replace(/^Cours\//, "");

function Compte({ n, singulier, plurielFr }: { n: number; singulier: string; plurielFr: string }) {
  return (
    <li>
      <b>{n}</b> {pluriel(n, singulier, plurielFr)}
    </li>
  );
}

function CorpsDuRapport({
  r,
  retires,
  onChange,
  onFermer,
  onDemande,
}: {
  r: FolderSyncReport;
  retires: number;
  onChange: (r: FolderSyncReport, retires: number) => void;
  onFermer: () => void;
  onDemande: (ouverte: boolean) => void;
}) {
  const confirmer = useConfirm();
  const flashcards = useModuleActif("flashcards");
  const [reunis, setReunis] = useState<Set<number>>(new Set());
  const [occupe, setOccupe] = useState(false);
  const change = r.suivis + r.adoptes + r.relus + r.ranges + r.dossiersVides + r.decksImportes.length > 0;
  const n = r.absents.length;

  const retirer = async () => {
    onDemande(true);
    const ok = await confirmer({
      title: pluriel(n, "Retirer {n} document de l'application ?", "Retirer {n} documents de l'application ?"),
      message: traduire(
        "Leur fichier n'est plus dans le dossier. Les retirer efface leur fiche, leur rangement et le compte de leurs relectures. Ce qui RESTE : les erreurs du carnet et les pièces jointes, qui gardent leur matière. Aucun fichier n'est touché sur le disque.",
      ),
      okLabel: pluriel(n, "Retirer {n} document", "Retirer {n} documents"),
      danger: true,
    });
    onDemande(false);
    if (!ok) return;
    setOccupe(true);
    try {
      const partis = await retirerLesAbsents(r.absents);
      onChange({ ...r, absents: [] }, retires + partis);
    } finally {
      setOccupe(false);
    }
  };

  const reunir = async (i: number) => {
    const s = r.suggestions[i];
    await reunirDeux(s.table, String(s.a.id), String(s.b.id));
    setReunis((x) => new Set(x).add(i));
  };

  return (
    <div className="dos-corps">
      {r.dossierVide && (
        <p className="dos-avertissement">
          {traduireEnNoeuds(
            "Le dossier {cours} est vide ou illisible. Si tu l'as déplacé, remets-le en place (ou change de dossier dans {dossier}) avant de retirer quoi que ce soit.",
            { cours: <code>Cours/</code>, dossier: <b>{traduire("Dossier Verolune")}</b> },
          )}
        </p>
      )}
      {toutEstDAccord(r) && <p>{traduire("Tout est déjà d'accord avec le dossier.")}</p>}
      {change && (
        <ul className="dos-comptes">
          {LIGNES_DE_COMPTE.map(([cle, s, p]) => (r[cle] > 0 ? <Compte key={cle} n={r[cle]} singulier={s} plurielFr={p} /> : null))}
        </ul>
      )}
      {flashcards && (r.decksEcrits > 0 || r.images > 0 || r.decksImportes.length > 0 || r.imagesManquantes.length > 0) && (
        <section>
          <h3>{traduire("Paquets de cartes")}</h3>
          <ul className="dos-comptes">
            {r.decksEcrits > 0 && (
              <Compte n={r.decksEcrits} singulier="paquet écrit dans le dossier, rangé comme les cours" plurielFr="paquet(s) écrit(s) dans le dossier, rangés comme les cours" />
            )}
            {r.images > 0 && (
              <Compte n={r.images} singulier="image de carte posée à côté de son paquet" plurielFr="image(s) de carte posée(s) à côté de leur paquet" />
            )}
            {r.decksImportes.length > 0 && (
              <Compte n={r.decksImportes.length} singulier="paquet apporté par le dossier" plurielFr="paquet(s) apporté(s) par le dossier" />
            )}
          </ul>
          {r.decksImportes.length > 0 && (
            <ul className="dos-liste">
              {r.decksImportes.map((d, i) => (
                <li key={i}>
                  {d.nom} · {pluriel(d.cartes, "{n} carte", "{n} cartes")}
                  {d.imagesManquantes > 0 && <> · {pluriel(d.imagesManquantes, "{n} image absente", "{n} images absentes")}</>}
                </li>
              ))}
            </ul>
          )}
          {r.imagesManquantes.length > 0 && (
            <>
              <p className="dos-avertissement">
                {traduireEnNoeuds(
                  r.imagesManquantes.length < 2
                    ? "{n} image réclamée par des cartes est introuvable sur cet ordinateur : ces cartes partiront {sansPhoto} si tu partages le paquet."
                    : "{n} images réclamées par des cartes sont introuvables sur cet ordinateur : ces cartes partiront {sansPhoto} si tu partages le paquet.",
                  { n: String(r.imagesManquantes.length), sansPhoto: <b>{traduire("sans leur photo")}</b> },
                )}
              </p>
              <ul className="dos-liste">
                {r.imagesManquantes.slice(0, 12).map((m) => (
                  <li key={m}>{m}</li>
                ))}
              </ul>
            </>
          )}
        </section>
      )}
      {retires > 0 && <p>{pluriel(retires, "{n} document retiré de l'application.", "{n} documents retirés de l'application.")}</p>}
      {r.equivalents.length > 0 && (
        <section>
          <h3>{traduire("Arborescence remise d'accord")}</h3>
          <ul className="dos-liste">
            {r.equivalents.map((e, i) => (
              <li key={i}>
                {traduire("« {fondu} » réuni à « {garde} »", { fondu: e.fondu, garde: e.garde })} · {traduire(MEME[e.table] ?? "même matière")}
              </li>
            ))}
          </ul>
        </section>
      )}
      {r.suggestions.length > 0 && (
        <Section
          titre={traduire("Ça se ressemble : est-ce la même chose ?")}
          aide={traduire(
            "Verolune ne réunit jamais seul ce qui n'est que ressemblant. Si c'est la même chose, réunis-les : tout ce que contient le second passe dans le premier.",
          )}
        >
          <ul className="dos-liste">
            {r.suggestions.map((s, i) => (
              <li key={i}>
                {libelleDe(s.table, s.a)} / {libelleDe(s.table, s.b)}{" "}
                {reunis.has(i) ? (
                  <span className="muted">{traduire("réunis")}</span>
                ) : (
                  <button type="button" className="btn-inline" onClick={() => void reunir(i)}>
                    {traduire("Réunir")}
                  </button>
                )}
              </li>
            ))}
          </ul>
        </Section>
      )}
      {r.fusionnes > 0 && (
        <p>
          {pluriel(
            r.fusionnes,
            "{n} poly arrivé deux fois par iCloud, réuni en un seul document (annotations et passages gardés).",
            "{n} polys arrivés deux fois par iCloud, réunis en un seul document (annotations et passages gardés).",
          )}
        </p>
      )}
      {r.adoptionReportee !== null && (
        <section>
          <h3>{traduire("Nouveaux fichiers : un peu de patience")}</h3>
          <p>{r.adoptionReportee}</p>
          <p className="muted small">
            {traduire(
              "Les nouveaux fichiers du dossier seront ajoutés dès que tout sera arrivé : rien n'est perdu, et tu n'as rien à faire. Relance « Synchroniser » dans un moment.",
            )}
          </p>
        </section>
      )}
      {r.enRoute.length > 0 && (
        <section>
          <h3>{traduire("En route depuis ton autre appareil")}</h3>
          <p>
            {pluriel(
              r.enRoute.length,
              "{n} poly est déjà dans l'application mais son fichier n'est pas encore arrivé par iCloud. Il arrivera tout seul.",
              "{n} polys sont déjà dans l'application mais leur fichier n'est pas encore arrivé par iCloud. Ils arriveront tout seul.",
            )}
          </p>
          <p className="muted small">{traduire("Si ça dure, l'espace iCloud est peut-être plein : l'autre appareil te le signale.")}</p>
          <ListeDeDocuments docs={r.enRoute} />
        </section>
      )}
      {n > 0 && (
        <section>
          <h3>{traduire("Fichiers disparus du dossier")}</h3>
          <p>
            {traduireEnNoeuds(
              n < 2
                ? "{n} document de l'application n'a plus de fichier dans {cours}. Il ne s'ouvrira pas."
                : "{n} documents de l'application n'ont plus de fichier dans {cours}. Ils ne s'ouvriront pas.",
              { n: String(n), cours: <code>Cours/</code> },
            )}
          </p>
          <p className="muted small">{traduire("Rien n'a été supprimé : à toi de décider.")}</p>
          <ListeDeDocuments docs={r.absents} />
          <div className="dos-actions">
            <button type="button" className="dos-btn-danger" disabled={r.dossierVide || occupe} onClick={() => void retirer()}>
              {n < 2 ? traduire("Retirer ce document") : traduire("Retirer ces {n} documents", { n })}
            </button>
            <button type="button" className="btn-ghost" onClick={onFermer}>
              {traduire("Les garder")}
            </button>
          </div>
        </section>
      )}
      {r.erreurs.length > 0 && (
        <section>
          <h3>{traduire("Ce qui n'a pas marché")}</h3>
          <ul className="dos-liste dos-danger">
            {r.erreurs.map((e, i) => (
              <li key={i}>{e}</li>
            ))}
          </ul>
        </section>
      )}
      {n === 0 && (
        <div className="dos-actions">
          <button type="button" className="btn-add" onClick={onFermer}>
            {traduire("Terminé")}
          </button>
        </div>
      )}
    </div>
  );
}

function ListeDeDocuments({ docs }: { docs: { docId: string; titre: string; rel: string | null }[] }) {
  return (
    <ul className="dos-liste">
      {docs.slice(0, 40).map((d) => (
        <li key={d.docId}>
          {d.titre} · <span className="muted">{d.rel ? sansCours(d.rel) : traduire("jamais posé sur ce disque")}</span>
        </li>
      ))}
    </ul>
  );
}
