// The settings' iCloud row: who this device is linked to and what is on its
// way, putting the vault into iCloud, or linking this device to an iCloud
// folder another device already fills, after a preview of the merge.
import { useEffect, useRef, useState } from "react";
import { Cloud } from "lucide-react";
import { useConfirm } from "../shell/dialogues";
import { useEchap } from "../shell/echap";
import { bridge, messageOf, tailleCoffre, type IcloudProgress, type TailleCoffre } from "../lib/bridge";
import { pluriel, traduire, traduireEnNoeuds, traduireMessage } from "../lib/i18n";
import { store } from "../lib/localdb";
import { appareilsParNom, noteDeTaille, quand, suivreVague, taille, VAGUE_VIDE, type Vague } from "../lib/sync/affichage";
import { passerDansICloud, tirerMaintenant } from "../lib/sync/icloud";
import { etatIci, lireICloudAvantLiaison, planDeLiaison, relierAvecFusion, type LinkPlan, type LinkSide } from "../lib/sync/liaison";
import { useLien } from "./FolderPanel";
import { rouvrirSurLeDossier } from "../settings/rouvrir";
import { useDurable } from "./durable";
import { Section, TeteDeDialogue } from "./pieces";
import "./dossier.css";

export const INTERVALLE_PROGRESSION_MS = 2_000;
const APPAREIL = () => traduire("cet ordinateur");
const Appareil = () => {
  const a = APPAREIL();
  return a.charAt(0).toUpperCase() + a.slice(1);
};

function Barre({ fait, total, envoi, octets }: { fait: number; total: number; envoi: boolean; octets: boolean }) {
  const pct = Math.max(3, Math.round((100 * fait) / Math.max(1, total)));
  const f = octets ? taille(fait) : String(fait);
  const t = octets ? taille(total) : String(total);
  return (
    <div className="dos-progres">
      <div
        className="dos-barre"
        role="progressbar"
        aria-label={envoi ? traduire("Envoi vers iCloud") : traduire("Réception depuis iCloud")}
        aria-valuenow={pct}
        aria-valuemin={0}
        aria-valuemax={100}
      >
        <span style={{ width: `${pct}%` }} />
      </div>
      <span className="small muted">
        {envoi ? traduire("{fait} sur {total} envoyés", { fait: f, total: t }) : traduire("{fait} sur {total} reçus", { fait: f, total: t })}
      </span>
    </div>
  );
}

export function IcloudPanel() {
  const lien = useLien();
  const confirmer = useConfirm();
  const [occupe, setOccupe] = useState<null | "activer" | "tirer">(null);
  const [note, setNote] = useDurable<string | null>("icloud.note", null);
  const [progres, setProgres] = useState<IcloudProgress | null>(null);
  const [relier, setRelier] = useDurable("icloud.relier", false);
  const vagues = useRef<{ envoi: Vague; reception: Vague }>({ envoi: VAGUE_VIDE, reception: VAGUE_VIDE });
  const actif = lien.icloud?.actif === true;

  useEffect(() => {
    if (!actif) return;
    let vivant = true;
    const demander = () =>
      bridge.icloudProgression().then(
        (p) => vivant && setProgres(p),
        () => undefined,
      );
    void demander();
    const t = setInterval(demander, INTERVALLE_PROGRESSION_MS);
    return () => {
      vivant = false;
      clearInterval(t);
    };
  }, [actif]);

  if (!lien.connu || !lien.icloud || (!lien.icloud.disponible && !actif)) return null;

  const envois = lien.envois;
  const bloques = envois?.bloques ?? 0;
  const bloque = bloques > 0 || envois?.journalBloque === true;
  vagues.current.envoi = suivreVague(vagues.current.envoi, bloques > 0 ? 0 : (envois?.enCours ?? 0));
  vagues.current.reception = suivreVague(vagues.current.reception, lien.enAttente);
  const envoiMesure = progres?.mesure === true && progres.envoi.total > 0 && bloques === 0;
  const receptionMesuree = progres?.mesure === true && progres.reception.total > 0;

  const activer = async () => {
    setOccupe("activer");
    setNote(null);
    try {
      let t: TailleCoffre | null = null;
      try {
        t = await tailleCoffre();
      } catch {
        t = null;
      }
      const ok = await confirmer({
        title: traduire("Mettre tes cours dans iCloud ?"),
        message: [
          traduire("Tes polys et tes decks sont copiés dans iCloud Drive, dossier « Verolune »."),
          " ",
          traduire("Ta base de révision reste sur l'appareil, et chaque modification est recopiée dans iCloud pour tes autres appareils."),
          " ",
          noteDeTaille(t),
          traduire("L'ancien dossier n'est pas touché : il reste une sauvegarde. Il faut assez de place libre dans ton iCloud."),
        ].join(""),
        okLabel: traduire("Mettre dans iCloud"),
      });
      if (!ok) return;
      rouvrirSurLeDossier();
      const r = await passerDansICloud(store);
      setNote(r.fichiers > 0 ? pluriel(r.fichiers, "{n} fichier copié dans iCloud.", "{n} fichiers copiés dans iCloud.") : traduire("Cet appareil est relié à iCloud."));
    } catch (e) {
      setNote(traduireMessage(messageOf(e)));
    } finally {
      setOccupe(null);
    }
  };

  const tirer = async () => {
    setOccupe("tirer");
    try {
      await tirerMaintenant();
    } finally {
      setOccupe(null);
    }
  };

  let corps: JSX.Element;
  let action: JSX.Element;
  if (actif) {
    const appareils = appareilsParNom(lien.appareils);
    const autres = appareils.map((a) => traduire("{nom} (vu {quand})", { nom: a.nom, quand: quand(a.vu) })).join(", ");
    corps = (
      <>
        <span>
          {appareils.length > 0
            ? traduire("Relié à {autres}.", { autres })
            : traduire("Activé. Ouvre Verolune sur ton autre appareil et relie-le : il retrouvera tout.")}
          {lien.enAttente > 0 && <> {pluriel(lien.enAttente, "{n} envoi en route depuis iCloud.", "{n} envois en route depuis iCloud.")}</>}
        </span>
        {bloque && (
          <span className="dos-avertissement dos-ligne">
            {traduire("{souci} : {quoi}. Rien n'est perdu (détails dans l'alerte en haut).", {
              souci: envois?.quotaPlein ? traduire("Ton iCloud est plein") : traduire("iCloud refuse l'envoi"),
              quoi:
                bloques > 0
                  ? pluriel(bloques, "{n} fichier en attente sur cet appareil", "{n} fichiers en attente sur cet appareil")
                  : traduire("tes dernières modifications attendent sur cet appareil"),
            })}
          </span>
        )}
        {!bloque && (envois?.enCours ?? 0) > 0 && (
          <span className="dos-ligne">{pluriel(envois!.enCours, "{n} fichier en cours d'envoi.", "{n} fichiers en cours d'envoi.")}</span>
        )}
        {envoiMesure ? (
          <Barre fait={progres!.envoi.fait} total={progres!.envoi.total} envoi octets />
        ) : (
          vagues.current.envoi.total > 0 && <Barre fait={vagues.current.envoi.fait} total={vagues.current.envoi.total} envoi octets={false} />
        )}
        {receptionMesuree ? (
          <Barre fait={progres!.reception.fait} total={progres!.reception.total} envoi={false} octets />
        ) : (
          vagues.current.reception.total > 0 && (
            <Barre fait={vagues.current.reception.fait} total={vagues.current.reception.total} envoi={false} octets={false} />
          )
        )}
        {lien.erreur && <span className="dos-danger dos-ligne">{lien.erreur}</span>}
      </>
    );
    action = (
      <button type="button" disabled={occupe !== null} onClick={() => void tirer()}>
        {occupe === "tirer" ? "…" : traduire("Synchroniser")}
      </button>
    );
  } else if (lien.icloud.donneesPresentes) {
    corps = (
      <span>
        {traduire(
          "Des cours Verolune sont déjà dans ton iCloud. Relie cet appareil pour les retrouver ici : tu verras d'abord comment ils seront réunis.",
        )}
      </span>
    );
    action = (
      <button type="button" disabled={occupe !== null} onClick={() => setRelier(true)}>
        {traduire("Relier…")}
      </button>
    );
  } else {
    corps = <span>{traduire("Range tes cours et ta progression dans ton iCloud : récupérables, et partagés avec ton autre appareil.")}</span>;
    action = (
      <button type="button" disabled={occupe !== null} onClick={() => void activer()}>
        {occupe === "activer" ? traduire("Copie…") : traduire("Activer")}
      </button>
    );
  }

  return (
    <div className="prm-ligne dos-icloud" data-testid="icloud-ligne">
      <span className="prm-badge" style={{ background: "#0a84ff" }} aria-hidden>
        <Cloud size={14} strokeWidth={2} color="#ffffff" />
      </span>
      <div className="prm-texte">
        <div className="prm-titre">iCloud</div>
        <div className="prm-phrase dos-phrase">
          {corps}
          {note && <span className="dos-ligne">{note}</span>}
        </div>
      </div>
      <div className="prm-controle">{action}</div>
      {relier && <DialogueDeLiaison onFermer={() => setRelier(false)} />}
    </div>
  );
}

type EtatLiaison =
  | { k: "lecture" }
  | { k: "pret"; ici: LinkSide; icloud: LinkSide }
  | { k: "liaison" }
  | { k: "fait"; fichiers: number }
  | { k: "echec"; message: string };

const TITRES: [string, string][] = [
  ["academic_years", "Années"],
  ["semesters", "Semestres"],
  ["subjects", "Matières"],
  ["chapters", "Chapitres"],
  ["doc_groups", "Groupes"],
  ["documents", "Polys"],
  ["decks", "Decks"],
];
const titreDe = (table: string) => TITRES.find(([t]) => t === table)?.[1] ?? table;

function DialogueDeLiaison({ onFermer }: { onFermer: () => void }) {
  const [etat, setEtat] = useDurable<EtatLiaison>("icloud.liaison", { k: "lecture" });
  const [aPart, setAPart] = useState<Set<string>>(new Set());
  const fermable = etat.k !== "liaison";
  const fermer = () => fermable && onFermer();
  useEchap(fermer, fermable);

  useEffect(() => {
    if (etat.k !== "lecture") return;
    let vivant = true;
    Promise.all([etatIci(store), lireICloudAvantLiaison(store.bridge)]).then(
      ([ici, icloud]) => vivant && setEtat({ k: "pret", ici, icloud }),
      (e) => vivant && setEtat({ k: "echec", message: traduireMessage(messageOf(e)) }),
    );
    return () => {
      vivant = false;
    };
    // Read once per opening; a dialog redrawn after the store reopened keeps its state.
  }, []);

  const plan = etat.k === "pret" ? planDeLiaison(etat.ici, etat.icloud, aPart) : null;
  // Unticked matches stay in the list, unticked, so that they can be ticked again.
  const complet = etat.k === "pret" && aPart.size > 0 ? planDeLiaison(etat.ici, etat.icloud) : plan;

  const lier = async () => {
    if (etat.k !== "pret" || !plan) return;
    const { ici } = etat;
    setEtat({ k: "liaison" });
    rouvrirSurLeDossier();
    try {
      const r = await relierAvecFusion(store, ici, plan);
      setEtat({ k: "fait", fichiers: r.fichiers });
    } catch (e) {
      setEtat({ k: "echec", message: traduireMessage(messageOf(e)) });
    }
  };

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && fermer()}>
      <div className="modal dos-liaison" role="dialog" aria-modal="true" aria-labelledby="dos-liaison-titre">
        <TeteDeDialogue id="dos-liaison-titre" titre={traduire("Relier {appareil} à ton iCloud", { appareil: APPAREIL() })} onFermer={fermable ? fermer : undefined} />
        {etat.k === "lecture" && <p role="status">{traduire("Lecture de ce qui est déjà dans ton iCloud…")}</p>}
        {etat.k === "echec" && (
          <>
            <p className="dos-danger">{etat.message}</p>
            <p>{traduire("Rien n'a été modifié, ni ici ni dans iCloud.")}</p>
            <div className="dos-actions">
              <button type="button" className="btn-add" onClick={onFermer}>
                {traduire("Fermer")}
              </button>
            </div>
          </>
        )}
        {etat.k === "liaison" && <p role="status">{traduire("Fusion et copie dans iCloud… Ne ferme pas l'application.")}</p>}
        {etat.k === "fait" && (
          <>
            <p>
              {traduire("{appareil} est relié.", { appareil: Appareil() })}
              {etat.fichiers > 0 && <> {pluriel(etat.fichiers, "{n} fichier copié dans iCloud.", "{n} fichiers copiés dans iCloud.")}</>}
            </p>
            <p className="muted small">{traduire("Les fichiers ajoutés depuis cet appareil sont rangés sous les noms de l'arborescence réunie.")}</p>
            <div className="dos-actions">
              <button type="button" className="btn-add" onClick={onFermer}>
                {traduire("Terminé")}
              </button>
            </div>
          </>
        )}
        {plan && complet && <PlanDeLiaison plan={plan} rapprochements={complet.rapprochements} aPart={aPart} onAPart={setAPart} onRelier={() => void lier()} onAnnuler={onFermer} />}
      </div>
    </div>
  );
}

function PlanDeLiaison({
  plan,
  rapprochements,
  aPart,
  onAPart,
  onRelier,
  onAnnuler,
}: {
  plan: LinkPlan;
  rapprochements: LinkPlan["rapprochements"];
  aPart: Set<string>;
  onAPart: (s: Set<string>) => void;
  onRelier: () => void;
  onAnnuler: () => void;
}) {
  const appareil = APPAREIL();
  const basculer = (id: string) => {
    const s = new Set(aPart);
    if (s.has(id)) s.delete(id);
    else s.add(id);
    onAPart(s);
  };
  const ajoutsNoeuds = plan.ajouts.filter((a) => a.table !== "doc_groups");
  const docsAjoutes = plan.ajouts.filter((a) => a.table === "documents").length;
  const cartes = plan.cartes.ajoutees;
  const rien = plan.rapprochements.length === 0 && ajoutsNoeuds.length === 0 && cartes === 0;
  const polys = pluriel(docsAjoutes, "{n} poly", "{n} polys");
  const cartesTxt = pluriel(cartes, "{n} carte", "{n} cartes");
  const quoi = docsAjoutes > 0 ? polys : cartesTxt;

  return (
    <div className="dos-plan">
      <p>
        {traduireEnNoeuds(
          "Ton iCloud a déjà des cours, et {appareil} aussi. Voici comment Verolune va les réunir. {rien}, et l'ancien dossier de cet appareil reste intact.",
          { appareil, rien: <b>{traduire("Rien n'est écrit tant que tu n'as pas touché « Relier »")}</b> },
        )}
      </p>
      {rapprochements.length > 0 && (
        <section>
          <h3>{traduire("Déjà des deux côtés : réunis en un seul")}</h3>
          {TITRES.map(([table, titre]) => {
            const liste = rapprochements.filter((r) => r.table === table);
            if (liste.length === 0) return null;
            const max = table === "documents" ? 8 : 40;
            return (
              <div key={table} className="dos-table">
                <h4>
                  {traduire(titre)} <span className="muted">{liste.length}</span>
                </h4>
                <ul className="dos-liste">
                  {liste.slice(0, max).map((r) => (
                    <li key={r.localId}>
                      {r.niveau === "probable" ? (
                        <label>
                          <input type="checkbox" checked={!aPart.has(r.localId)} onChange={() => basculer(r.localId)} /> {r.libelleLocal} = {r.libelleDistant}{" "}
                          <span className="muted">{traduire("(à vérifier)")}</span>
                        </label>
                      ) : r.libelleLocal === r.libelleDistant ? (
                        r.libelleDistant
                      ) : (
                        <>
                          {r.libelleLocal} = {r.libelleDistant}
                        </>
                      )}
                      {r.chemin && <span className="muted small"> · {r.chemin}</span>}
                    </li>
                  ))}
                  {liste.length > max && <li className="muted">{pluriel(liste.length - max, "et {n} autre", "et {n} autres")}</li>}
                </ul>
              </div>
            );
          })}
          {aPart.size > 0 && <p className="muted small">{traduire("Ce que tu décoches est ajouté à part, avec tout ce qu'il contient.")}</p>}
          {(plan.cartes.reunies > 0 || plan.cartes.revisions > 0) && (
            <p className="small">
              {pluriel(
                plan.cartes.reunies,
                "{n} carte présente des deux côtés garde leur état le plus récent ;",
                "{n} cartes présentes des deux côtés gardent leur état le plus récent ;",
              )}{" "}
              {pluriel(plan.cartes.revisions, "{n} révision de cet appareil rejoigne leur historique.", "{n} révisions de cet appareil rejoignent leur historique.")}
            </p>
          )}
        </section>
      )}
      {(ajoutsNoeuds.length > 0 || cartes > 0) && (
        <section>
          <h3>{traduire("Seulement sur {appareil} : ajouté à iCloud", { appareil })}</h3>
          <ul className="dos-liste">
            {ajoutsNoeuds
              .filter((a) => a.table !== "documents")
              .slice(0, 40)
              .map((a, i) => (
                <li key={i}>
                  {a.libelle} <span className="muted small">{traduire(titreDe(a.table)).replace(/s$/, "")}</span>
                  {a.chemin && <span className="muted small"> · {a.chemin}</span>}
                </li>
              ))}
          </ul>
          {docsAjoutes + cartes > 0 && (
            <p className="small">
              {docsAjoutes > 0 && cartes > 0
                ? traduire("{polys} et {cartes} qui n'existent qu'ici.", { polys, cartes: cartesTxt })
                : docsAjoutes + cartes > 1
                  ? traduire("{quoi} qui n'existent qu'ici.", { quoi })
                  : traduire("{quoi} qui n'existe qu'ici.", { quoi })}
            </p>
          )}
        </section>
      )}
      {plan.ambigus.length > 0 && (
        <Section
          titre={traduire("Verolune n'a pas su trancher : gardé en double")}
          aide={traduire(
            "Chacun de ces noms ressemble à plusieurs éléments d'iCloud. Plutôt que de deviner, les deux sont gardés : tu pourras renommer ou réunir ensuite.",
          )}
        >
          <ul className="dos-liste">
            {plan.ambigus.map((a) => (
              <li key={a.localId}>
                {a.libelle} {traduire("ressemble à {candidats}", { candidats: a.candidats.join(traduire(" et ")) })}
              </li>
            ))}
          </ul>
        </Section>
      )}
      {rien && <p>{traduire("{appareil} est vide : tout va arriver d'iCloud.", { appareil: Appareil() })}</p>}
      <div className="dos-actions">
        <button type="button" className="btn-add" onClick={onRelier}>
          {traduire("Relier")}
        </button>
        <button type="button" onClick={onAnnuler}>
          {traduire("Annuler")}
        </button>
      </div>
    </div>
  );
}
