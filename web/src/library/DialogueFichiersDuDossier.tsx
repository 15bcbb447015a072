// "Fichiers du dossier": the banner of files found in `Cours` that the app
// does not know yet, and the dialog that reviews them, adopts the chosen ones
// and re-reads documents edited elsewhere.
import { useEffect, useState, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { X } from "lucide-react";
import { useEchap } from "../shell/echap";
import { messageOf, vaultScan } from "../lib/bridge";
import { pluriel, traduire, traduireEnNoeuds, traduireMessage } from "../lib/i18n";
import { notifierChangement } from "../lib/localdb";
import {
  adopterPuisRanger,
  aDecouvert,
  demarrerDecouverte,
  ecouterDecouverte,
  endormirDecouverte,
  findUnknownCourseFiles,
  lireDecouverte,
  oublierAdoptes,
  oublierModifies,
  rafraichirDecouverte,
  reindexChangedFile,
  suivreLesDeplacements,
  type EtatDecouverte,
  type FichierInconnu,
  type Trouvaille,
} from "../lib/library/decouverte";
import { COURSES_DIR } from "../lib/library/fichiers";
import { pageDesDocuments, tailleLisible } from "../lib/library/importCours";
import { elaguerDossiersVides } from "../lib/sync/dossier";

type Etat =
  | { k: "ferme" }
  | { k: "scan" }
  | { k: "revue"; t: Trouvaille }
  | { k: "import"; fait: number; total: number }
  | { k: "reindex"; fait: number; total: number }
  | { k: "fini"; ajoutes: number; reindexes: number; retrouves: number; page: string | null }
  | { k: "erreur"; message: string };

const DOSSIER = "Cours/";
const sansCours = (rel: string) => (rel.startsWith(COURSES_DIR + "/") ? rel.slice(COURSES_DIR.length + 1) : rel);

function useDecouverte(): EtatDecouverte {
  const [e, setE] = useState(lireDecouverte);
  useEffect(() => {
    const fin = ecouterDecouverte(setE);
    setE(lireDecouverte());
    demarrerDecouverte();
    return fin;
  }, []);
  return e;
}

export function DialogueFichiersDuDossier({ onFini }: { onFini: () => unknown }) {
  const decouverte = useDecouverte();
  const naviguer = useNavigate();
  const [etat, setEtat] = useState<Etat>({ k: "ferme" });
  const [decoches, setDecoches] = useState<ReadonlySet<string>>(new Set());
  const occupe = etat.k === "scan" || etat.k === "import" || etat.k === "reindex";
  const fermer = () => {
    if (!occupe) setEtat({ k: "ferme" });
  };
  useEchap(fermer, etat.k !== "ferme");

  const voir = async () => {
    setDecoches(new Set());
    setEtat({ k: "scan" });
    try {
      setEtat({ k: "revue", t: await rafraichirDecouverte() });
    } catch (e) {
      setEtat({ k: "erreur", message: traduireMessage(messageOf(e)) });
    }
  };

  const importer = async (t: Trouvaille) => {
    const choisis = t.nouveaux.filter((f) => !decoches.has(f.rel));
    const chemins = new Set(choisis.map((f) => f.rel));
    setEtat({ k: "import", fait: 0, total: choisis.length });
    try {
      const retrouves = await suivreLesDeplacements(await vaultScan(COURSES_DIR));
      let aAdopter: FichierInconnu[] = choisis;
      if (retrouves > 0) aAdopter = (await findUnknownCourseFiles()).filter((f) => !f.doublon && chemins.has(f.rel));
      const ids = await adopterPuisRanger(aAdopter, (fait) => setEtat({ k: "import", fait, total: aAdopter.length }));
      // Folders the adopted files left empty; a failure counts as none removed.
      await elaguerDossiersVides(COURSES_DIR).catch(() => 0);
      oublierAdoptes([...chemins]);
      setEtat({ k: "fini", ajoutes: ids.length, reindexes: 0, retrouves, page: pageDesDocuments(ids) });
      await onFini();
      void rafraichirDecouverte().catch(() => {});
    } catch (e) {
      setEtat({ k: "erreur", message: traduireMessage(messageOf(e)) });
    }
  };

  const reindexer = async (t: Trouvaille) => {
    const total = t.modifies.length;
    setEtat({ k: "reindex", fait: 0, total });
    try {
      let fait = 0;
      for (const m of t.modifies) {
        await reindexChangedFile(m);
        setEtat({ k: "reindex", fait: ++fait, total });
      }
      notifierChangement();
      oublierModifies();
      setEtat({ k: "fini", ajoutes: 0, reindexes: total, retrouves: 0, page: null });
      await onFini();
    } catch (e) {
      setEtat({ k: "erreur", message: traduireMessage(messageOf(e)) });
    }
  };

  if (etat.k === "ferme") {
    const t = decouverte.trouvaille;
    if (decouverte.sommeil || !aDecouvert(t)) return null;
    const gras = (n: number) => <strong>{n}</strong>;
    return (
      <div className="lib-banniere" role="status">
        <span>
          {t.nouveaux.length > 0 &&
            traduireEnNoeuds(
              t.nouveaux.length < 2
                ? "{n} fichier dans le dossier {dossier} n'est pas encore dans l'app"
                : "{n} fichiers dans le dossier {dossier} ne sont pas encore dans l'app",
              { n: gras(t.nouveaux.length), dossier: <code>{DOSSIER}</code> },
            )}
          {t.nouveaux.length > 0 && t.modifies.length > 0 && " · "}
          {t.modifies.length > 0 &&
            traduireEnNoeuds(
              t.modifies.length < 2 ? "{n} document a été réédité à l'extérieur" : "{n} documents ont été réédités à l'extérieur",
              { n: gras(t.modifies.length) },
            )}
        </span>
        <button type="button" className="btn-add" onClick={() => void voir()}>
          {traduire("Voir")}
        </button>
        <button type="button" className="icon-btn" title={traduire("Plus tard")} aria-label={traduire("Plus tard")} onClick={endormirDecouverte}>
          <X size={14} />
        </button>
      </div>
    );
  }

  const barre = (fait: number, total: number) => (
    <div className="lib-barre" role="progressbar" aria-valuenow={fait} aria-valuemax={total}>
      <span style={{ width: `${Math.round((fait / Math.max(1, total)) * 100)}%` }} />
    </div>
  );

  let corps: ReactNode;
  switch (etat.k) {
    case "scan":
      corps = <p className="muted">{traduire("Lecture du dossier…")}</p>;
      break;
    case "import":
      corps = (
        <>
          <p>{traduire("Enregistrement ({fait} / {total})…", { fait: etat.fait, total: etat.total })}</p>
          {barre(etat.fait, etat.total)}
        </>
      );
      break;
    case "reindex":
      corps = (
        <>
          <p>{traduire("Réindexation ({fait} / {total})…", { fait: etat.fait, total: etat.total })}</p>
          {barre(etat.fait, etat.total)}
        </>
      );
      break;
    case "erreur":
      corps = (
        <>
          <p className="lib-avis" role="alert">
            {etat.message}
          </p>
          <div className="prompt-actions">
            <button type="button" className="btn-add" onClick={fermer}>
              {traduire("Fermer")}
            </button>
          </div>
        </>
      );
      break;
    case "fini": {
      const page = etat.page;
      corps = (
        <>
          {etat.ajoutes > 0 && <p>{pluriel(etat.ajoutes, "{n} document ajouté", "{n} documents ajoutés")}</p>}
          {etat.retrouves > 0 && (
            <p>
              {pluriel(
                etat.retrouves,
                "{n} fichier retrouvé après un déplacement dans le dossier, et remis en place",
                "{n} fichiers retrouvés après un déplacement dans le dossier, et remis en place",
              )}
            </p>
          )}
          {etat.reindexes > 0 && (
            <>
              <p>{pluriel(etat.reindexes, "{n} document remis à jour", "{n} documents remis à jour")}</p>
              <p className="small muted">{traduire("Leur taille et leur nombre de pages ont été relus sur cet ordinateur.")}</p>
            </>
          )}
          {etat.ajoutes + etat.retrouves + etat.reindexes === 0 && <p>{traduire("Le dossier est d'accord avec l'app.")}</p>}
          <div className="prompt-actions">
            <button
              type="button"
              className="btn-add"
              onClick={() => {
                setEtat({ k: "ferme" });
                if (page) naviguer(page);
              }}
            >
              {page ? traduire("Voir les documents") : traduire("Terminé")}
            </button>
          </div>
        </>
      );
      break;
    }
    case "revue":
      corps = <Revue t={etat.t} decoches={decoches} setDecoches={setDecoches} fermer={fermer} importer={importer} reindexer={reindexer} />;
      break;
  }

  return (
    <div
      className="modal-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) fermer();
      }}
    >
      <div className="modal lib-dialogue lib-dossier" role="dialog" aria-modal="true" aria-label={traduire("Fichiers du dossier")}>
        <div className="lib-dialogue-tete">
          <h2>{traduire("Fichiers du dossier")}</h2>
          {!occupe && (
            <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={fermer}>
              <X size={14} />
            </button>
          )}
        </div>
        {corps}
      </div>
    </div>
  );
}

function Revue({
  t,
  decoches,
  setDecoches,
  fermer,
  importer,
  reindexer,
}: {
  t: Trouvaille;
  decoches: ReadonlySet<string>;
  setDecoches: (s: ReadonlySet<string>) => void;
  fermer: () => void;
  importer: (t: Trouvaille) => void;
  reindexer: (t: Trouvaille) => void;
}) {
  const dossier = <code>{DOSSIER}</code>;
  const rien = t.nouveaux.length === 0 && t.modifies.length === 0;
  const restants = t.nouveaux.filter((f) => !decoches.has(f.rel)).length;
  const boutonFermer = (
    <div className="prompt-actions">
      <button type="button" className="btn-add" onClick={fermer}>
        {traduire("Fermer")}
      </button>
    </div>
  );
  return (
    <div className="lib-revue">
      {rien && t.doublons.length === 0 && (
        <>
          <p>
            {traduireEnNoeuds("Rien de nouveau ni de modifié dans {dossier}. Tout ce qui est sur le disque est dans l'app, et à jour.", {
              dossier,
            })}
          </p>
          {boutonFermer}
        </>
      )}
      {t.doublons.length > 0 && (
        <section>
          <p>
            {traduireEnNoeuds(
              t.doublons.length < 2
                ? "{n} fichier déjà dans l'app, {ignore} : même nom et même taille, au bit près, qu'un document existant. Les importer ferait un second exemplaire."
                : "{n} fichiers déjà dans l'app, {ignore} : même nom et même taille, au bit près, qu'un document existant. Les importer ferait un second exemplaire.",
              { n: String(t.doublons.length), ignore: <strong>{t.doublons.length < 2 ? traduire("ignoré") : traduire("ignorés")}</strong> },
            )}
          </p>
          {t.doublons.some((d) => d.doublon?.genre === "égaré") && (
            <p className="small">
              {traduireEnNoeuds(
                "Ceux marqués {egare} ressemblent au fichier d'un document de l'app qui a quitté sa place. Ils ne sont pas importés : {suivi}.",
                {
                  egare: <strong>{traduire("égaré")}</strong>,
                  suivi: <strong>{traduire("le document suit son fichier à sa nouvelle place quand un seul fichier a son nom et sa taille")}</strong>,
                },
              )}
            </p>
          )}
          <ul className="lib-fichiers">
            {t.doublons.map((d) => {
              const chemin = sansCours(d.doublon!.rel);
              const genre = d.doublon!.genre;
              return (
                <li key={d.rel} className="dim">
                  <span>{d.name}</span>
                  <span className="small muted">
                    {genre === "copie"
                      ? traduire("copie de : {chemin}", { chemin })
                      : genre === "égaré"
                        ? traduire("égaré : {chemin}", { chemin })
                        : traduire("déjà : {chemin}", { chemin })}
                  </span>
                  <span className="small muted">{tailleLisible(d.size)}</span>
                </li>
              );
            })}
          </ul>
          {rien && boutonFermer}
        </section>
      )}
      {t.modifies.length > 0 && (
        <section>
          <p>
            {pluriel(
              t.modifies.length,
              "{n} document modifié depuis leur import. Leur texte indexé — celui que la recherche interroge — est resté sur l'ancienne version.",
              "{n} documents modifiés depuis leur import. Leur texte indexé — celui que la recherche interroge — est resté sur l'ancienne version.",
            )}
          </p>
          <ul className="lib-fichiers">
            {t.modifies.map((m) => (
              <li key={m.docId}>
                <span>{m.title}</span>
                <span className="small muted">{sansCours(m.rel)}</span>
                <span className="small muted">
                  {m.knownSize !== null && m.knownSize !== m.size ? `${tailleLisible(m.knownSize)} → ${tailleLisible(m.size)}` : tailleLisible(m.size)}
                </span>
              </li>
            ))}
          </ul>
          <div className="prompt-actions">
            <button type="button" className="btn-add" onClick={() => reindexer(t)}>
              {traduire("Réindexer ({n})", { n: t.modifies.length })}
            </button>
          </div>
        </section>
      )}
      {t.nouveaux.length > 0 && (
        <section>
          <p>
            {traduireEnNoeuds(
              t.nouveaux.length < 2
                ? "{n} fichier trouvé. L'arborescence du dossier devient celle de l'app : les matières et groupes manquants seront créés (marqués {nouveau}). Rien n'est déplacé ni recopié."
                : "{n} fichiers trouvés. L'arborescence du dossier devient celle de l'app : les matières et groupes manquants seront créés (marqués {nouveau}). Rien n'est déplacé ni recopié.",
              { n: String(t.nouveaux.length), nouveau: <span className="badge">{traduire("nouveau")}</span> },
            )}
          </p>
          <ul className="lib-fichiers">
            {t.nouveaux.map((f) => {
              const coche = !decoches.has(f.rel);
              const cree = Object.keys(f.create).length > 0;
              return (
                <li key={f.rel} className={coche ? undefined : "dim"}>
                  <label>
                    <input
                      type="checkbox"
                      checked={coche}
                      onChange={() => {
                        const s = new Set(decoches);
                        if (coche) s.add(f.rel);
                        else s.delete(f.rel);
                        setDecoches(s);
                      }}
                    />
                    <span>{f.name}</span>
                  </label>
                  <span className="small muted">
                    {f.destLabel} {cree && <span className="badge">{traduire("nouveau")}</span>}
                  </span>
                  <span className="small muted">{tailleLisible(f.size)}</span>
                </li>
              );
            })}
          </ul>
          <div className="prompt-actions">
            <button type="button" className="link" onClick={fermer}>
              {traduire("Annuler")}
            </button>
            <button type="button" className="btn-add" disabled={restants === 0} onClick={() => importer(t)}>
              {traduire("Importer ({n})", { n: restants })}
            </button>
          </div>
        </section>
      )}
    </div>
  );
}
