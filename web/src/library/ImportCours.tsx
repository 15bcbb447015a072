// The library's "Importer": chosen documents go into one chapter, and a zip of
// a whole course folder into one semester, its folders becoming subjects and
// chapters.
import { useRef, useState, type ReactNode } from "react";
import { Upload } from "lucide-react";
import { marquerTraitee } from "../shell/echap";
import { ListeOptions, type OptionListe } from "../components/MenuVignette";
import { api } from "../lib/api";
import { messageOf } from "../lib/bridge";
import { traduire, traduireMessage } from "../lib/i18n";
import {
  ErreurArchive,
  importerPlan,
  MESSAGE_ARCHIVE_ABIMEE,
  MESSAGE_ARCHIVE_VIDE,
  nombreDeFichiers,
  planDepuisArchive,
  resumeDuPlan,
  type PlanArchive,
} from "../lib/library/importCours";
import type { Tree } from "../lib/localdb/lecture";
import { ecrireStockage, lireStockage } from "../lib/stockage";
import { lastSemesterId } from "../settings/semestre";

export const CLE_DESTINATION = "tressin.import.destination";

type Dialogue =
  | { k: "aucun" }
  | { k: "archive"; plan: PlanArchive; nom: string }
  | { k: "documents"; fichiers: File[] };

/** Whether a single chosen file is read as an archive of a course folder. */
export const estArchiveDeCours = (nom: string): boolean => /\.zip$/i.test(nom) && !/\.apkg$/i.test(nom);

const sansExtension = (nom: string) => {
  const i = nom.lastIndexOf(".");
  return i > 0 ? nom.slice(0, i) : nom;
};

export function ImportCours({ arbre, onImporte }: { arbre: Tree; onImporte: () => unknown }) {
  const entree = useRef<HTMLInputElement>(null);
  const [dialogue, setDialogue] = useState<Dialogue>({ k: "aucun" });
  const [avis, setAvis] = useState<string | null>(null);
  const semestres = arbre.years.flatMap((y) => y.semesters.map((s) => ({ id: s.id, nom: `${y.label} · ${s.label}` })));
  const chapitres = arbre.years.flatMap((y) =>
    y.semesters.flatMap((s) =>
      s.subjects.flatMap((m) => m.chapters.map((c) => ({ id: c.id, nom: `${m.name} · ${c.name}`, groupe: `${y.label} · ${s.label}` }))),
    ),
  );
  const sansSemestre = semestres.length === 0;

  const choisir = async (fichiers: File[]) => {
    setAvis(null);
    if (fichiers.length === 0) return;
    if (fichiers.length === 1 && estArchiveDeCours(fichiers[0].name)) {
      try {
        const plan = planDepuisArchive(new Uint8Array(await fichiers[0].arrayBuffer()), fichiers[0].name);
        if (nombreDeFichiers(plan) === 0) {
          setAvis(traduire(MESSAGE_ARCHIVE_VIDE));
          return;
        }
        setDialogue({ k: "archive", plan, nom: plan.racine ?? sansExtension(fichiers[0].name) });
      } catch (e) {
        setAvis(traduire(e instanceof ErreurArchive ? e.message : MESSAGE_ARCHIVE_ABIMEE));
      }
      return;
    }
    setDialogue({ k: "documents", fichiers });
  };

  return (
    <span className="lib-import">
      <input
        ref={entree}
        type="file"
        multiple
        hidden
        data-testid="import-cours-fichiers"
        onChange={(e) => {
          const l = [...(e.target.files ?? [])];
          e.target.value = "";
          void choisir(l);
        }}
      />
      <button
        type="button"
        className="btn-ghost"
        disabled={sansSemestre}
        title={
          sansSemestre
            ? traduire("Crée d'abord une année et un semestre : c'est là que les cours se rangent.")
            : traduire("Importer des polys, ou un dossier de cours entier (.zip)")
        }
        onClick={() => entree.current?.click()}
      >
        <Upload size={14} /> {traduire("Importer")}
      </button>
      {avis && (
        <span className="lib-avis" role="alert">
          ⚠ {avis}
        </span>
      )}
      {dialogue.k === "archive" && (
        <DialogueImport
          titre={traduire("Importer le dossier « {nom} »", { nom: dialogue.nom })}
          options={semestres}
          initial={semestres.some((s) => s.id === lastSemesterId()) ? lastSemesterId()! : (semestres[0]?.id ?? null)}
          question={traduire("Dans quel semestre ?")}
          haut={<p>{resumeDuPlan(dialogue.plan)}</p>}
          bas={<p className="small muted">{traduire("Les matières et les groupes qui existent déjà sont réutilisés : rien n'est créé en double.")}</p>}
          fermer={() => setDialogue({ k: "aucun" })}
          lancer={async (semestre, _titre, progres) => {
            await importerPlan(dialogue.plan, semestre, (f, t) => progres(traduire("{faits} sur {total} importés…", { faits: f, total: t })));
            await onImporte();
          }}
        />
      )}
      {dialogue.k === "documents" && (
        <DialogueImport
          titre={
            dialogue.fichiers.length === 1
              ? traduire("Où ranger ce poly ?")
              : traduire("Où ranger ces {n} polys ?", { n: dialogue.fichiers.length })
          }
          options={chapitres}
          initial={chapitres.some((c) => c.id === lireStockage(CLE_DESTINATION)) ? lireStockage(CLE_DESTINATION)! : (chapitres[0]?.id ?? null)}
          vide={traduire(
            "Aucun groupe où ranger : crée une matière puis un groupe, ou compresse ton dossier de cours et importe l'archive, qui les apportera.",
          )}
          titreInitial={dialogue.fichiers.length === 1 ? sansExtension(dialogue.fichiers[0].name) : undefined}
          placeholder={dialogue.fichiers.length === 1 ? dialogue.fichiers[0].name : undefined}
          haut={
            dialogue.fichiers.length > 1 ? (
              <p className="small muted">{traduire("Chacun garde le nom de son fichier. Un titre se change ensuite en cliquant dessus.")}</p>
            ) : null
          }
          bas={
            <p className="small muted">
              {traduire(
                "Sur ordinateur, ce choix décide du dossier réel dans le dossier Verolune. Sur tablette, il range le poly dans tes cours : iOS n'accorde pas de dossier visible à une application.",
              )}
            </p>
          }
          fermer={() => setDialogue({ k: "aucun" })}
          lancer={async (chapitre, titre) => {
            ecrireStockage(CLE_DESTINATION, chapitre);
            const seul = dialogue.fichiers.length === 1;
            for (const f of dialogue.fichiers) {
              await api.uploadDocument(f, { chapterId: chapitre, titre: seul ? titre : null });
              await onImporte();
            }
          }}
        />
      )}
    </span>
  );
}

function DialogueImport({
  titre,
  options,
  initial,
  question,
  vide,
  titreInitial,
  placeholder,
  haut,
  bas,
  fermer,
  lancer,
}: {
  titre: string;
  options: OptionListe[];
  initial: string | null;
  question?: string;
  vide?: string;
  titreInitial?: string;
  placeholder?: string;
  haut?: ReactNode;
  bas?: ReactNode;
  fermer: () => void;
  lancer: (choix: string, titre: string, progres: (texte: string) => void) => Promise<void>;
}) {
  const [choix, setChoix] = useState<string | null>(initial);
  const [titreDoc, setTitreDoc] = useState(titreInitial ?? "");
  const [occupe, setOccupe] = useState(false);
  const [progres, setProgres] = useState<string | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);
  const fermerSiLibre = () => {
    if (!occupe) fermer();
  };
  const soumettre = async () => {
    if (occupe || !choix) return;
    setOccupe(true);
    setErreur(null);
    try {
      await lancer(choix, titreDoc.trim(), setProgres);
      fermer();
    } catch (e) {
      setErreur(traduireMessage(messageOf(e)));
      setOccupe(false);
      setProgres(null);
    }
  };
  return (
    <div
      className="modal-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) fermerSiLibre();
      }}
      onKeyDown={(e) => {
        // Escape never goes past an open dialog, even while it is busy.
        if (e.key === "Escape") marquerTraitee(e.nativeEvent);
      }}
    >
      <form
        className="modal lib-dialogue"
        role="dialog"
        aria-modal="true"
        aria-label={titre}
        onSubmit={(e) => {
          e.preventDefault();
          void soumettre();
        }}
      >
        <h2>{titre}</h2>
        {haut}
        {question && <div className="label">{question}</div>}
        {options.length === 0 && vide ? (
          <p className="muted">{vide}</p>
        ) : (
          <ListeOptions options={options} valeur={choix} onChoisir={(id) => id && setChoix(id)} />
        )}
        {titreInitial !== undefined && (
          <input
            value={titreDoc}
            placeholder={placeholder}
            aria-label={traduire("Titre")}
            onChange={(e) => setTitreDoc(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                marquerTraitee(e.nativeEvent);
                fermerSiLibre();
              }
            }}
          />
        )}
        {bas}
        {progres && <p className="small">{progres}</p>}
        {erreur && (
          <p className="lib-avis" role="alert">
            ⚠ {erreur}
          </p>
        )}
        <div className="prompt-actions">
          <button type="button" className="link" disabled={occupe} onClick={fermerSiLibre}>
            {traduire("Annuler")}
          </button>
          <button type="submit" className="btn-add" disabled={occupe || !choix}>
            {occupe ? traduire("Import…") : traduire("Importer")}
          </button>
        </div>
      </form>
    </div>
  );
}

