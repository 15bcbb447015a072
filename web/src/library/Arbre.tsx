// The pages of the course tree: the years, the semesters of a year, and the
// subjects of a semester with their card gauges.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Link, Navigate, useParams } from "react-router-dom";
import { Folder, GripVertical, Pencil, Plus, Trash2 } from "lucide-react";
import {
  DndContext,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type DragEndEvent,
} from "@dnd-kit/core";
import { SortableContext, rectSortingStrategy, sortableKeyboardCoordinates, useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { marquerTraitee } from "../shell/echap";
import { useConfirm, usePrompt } from "../shell/dialogues";
import { EchapDuGlisser } from "../components/EchapDuGlisser";
import { FormulaireNom } from "../components/FormulaireNom";
import { couleurMatiere, PALETTE_MATIERES } from "../lib/library/matieres";
import { api } from "../lib/api";
import { pluriel, traduire } from "../lib/i18n";
import { cheminDansLArbre, confirmerNouveauNom, confirmerSuppression, deplacer, ecrireVueMatieres, etatsDesMatieres, etatVide, filDAriane, ligneDEtat, lireVueMatieres, type EtatMatiere, type VueMatieres } from "../lib/library/arbre";
import type { SubjectNode } from "../lib/localdb/lecture";
import type { TableArbo } from "../lib/sync/equivalence";
import { clearLastSemesterId, setLastSemesterId } from "../settings/semestre";
import { useRelu } from "./changement";
import { EnTeteBibliotheque } from "./Cadre";
import { ErreursAReprendreIci } from "./ErreursAReprendre";
import { ImportCours } from "./ImportCours";
import { useArbre } from "./hooks";

/** A name field that commits on Enter or leaving, and restores on Escape. */
export function ChampRenommer({
  initial,
  onValider,
  onFin,
  label,
}: {
  initial: string;
  onValider: (nom: string) => unknown;
  onFin: () => void;
  label: string;
}) {
  const [texte, setTexte] = useState(initial);
  const fini = useRef(false);
  const finir = (garder: boolean) => {
    if (fini.current) return;
    fini.current = true;
    const t = texte.trim();
    if (garder && t !== "" && t !== initial) void Promise.resolve(onValider(t)).finally(onFin);
    else onFin();
  };
  return (
    <input
      className="lib-champ-nom"
      autoFocus
      aria-label={label}
      value={texte}
      onChange={(e) => setTexte(e.target.value)}
      onBlur={() => finir(true)}
      onKeyDown={(e: KeyboardEvent) => {
        if (e.key === "Enter") {
          e.preventDefault();
          finir(true);
        } else if (e.key === "Escape") {
          marquerTraitee(e.nativeEvent);
          e.preventDefault();
          finir(false);
        }
      }}
    />
  );
}

/** Asks for a name, checks it against the siblings, creates, and re-reads the tree. */
export function useCreerNoeud() {
  const demander = usePrompt();
  const confirmer = useConfirm();
  return async (
    titre: string,
    table: TableArbo,
    parentId: string | null,
    creer: (nom: string) => Promise<unknown>,
    relire: () => unknown,
  ) => {
    const nom = await demander({ title: titre });
    if (!nom) return;
    try {
      if (await confirmerNouveauNom(table, parentId, nom, confirmer)) await creer(nom);
    } finally {
      await relire();
    }
  };
}

function CarteArbre({
  vers,
  petit,
  nom,
  compte,
  renommer,
  supprimer,
}: {
  vers: string;
  petit: string;
  nom: string;
  compte: string;
  renommer: (nom: string) => Promise<unknown>;
  supprimer: () => void;
}) {
  const [edition, setEdition] = useState(false);
  return (
    <div className="card lib-carte">
      {edition ? (
        <ChampRenommer initial={nom} label={traduire("Renommer")} onValider={renommer} onFin={() => setEdition(false)} />
      ) : (
        <Link to={vers} className="lib-carte-lien">
          <span className="label">{petit}</span>
          <span className="lib-carte-nom">{nom}</span>
          <span className="small muted">{compte}</span>
        </Link>
      )}
      <div className="lib-carte-outils">
        <button type="button" className="icon-btn" title={traduire("Renommer")} aria-label={traduire("Renommer")} onClick={() => setEdition(true)}>
          <Pencil size={14} />
        </button>
        <button type="button" className="icon-btn icon-btn-danger" title={traduire("Supprimer")} aria-label={traduire("Supprimer")} onClick={supprimer}>
          <Trash2 size={14} />
        </button>
      </div>
    </div>
  );
}

export function LibraryYears() {
  const { arbre, relire } = useArbre();
  const creer = useCreerNoeud();
  const confirmer = useConfirm();
  const actions = (
    <>
      {arbre && <ImportCours arbre={arbre} onImporte={relire} />}
      <button
        type="button"
        className="btn-add"
        onClick={() =>
          void creer(traduire("Nouvelle année (ex. DFGSM2 2025-2026)"), "academic_years", null, (n) => api.createYear(n), relire)
        }
      >
        <Plus size={14} /> {traduire("Année")}
      </button>
    </>
  );
  return (
    <div className="content lib-page">
      <EnTeteBibliotheque fil={[{ libelle: traduire("Cours") }]} actions={actions} />
      {arbre && arbre.years.length === 0 && <p className="muted">{traduire("Crée une année pour commencer.")}</p>}
      <ErreursAReprendreIci page="cours" />
      <div className="lib-grille">
        {arbre?.years.map((y) => (
          <CarteArbre
            key={y.id}
            vers={`/library/annee/${y.id}`}
            petit={traduire("Année")}
            nom={y.label}
            compte={pluriel(y.semesters.length, "{n} semestre", "{n} semestres")}
            renommer={async (n) => {
              await api.renameYear(y.id, n);
              await relire();
            }}
            supprimer={() => void confirmerSuppression({ id: y.id, kind: "l'année", label: y.label, del: () => api.deleteYear(y.id) }, confirmer)}
          />
        ))}
      </div>
    </div>
  );
}

export function LibrarySemesters() {
  const { yearId = "" } = useParams();
  const { arbre, relire } = useArbre();
  const creer = useCreerNoeud();
  const confirmer = useConfirm();
  const chemin = cheminDansLArbre(arbre, yearId);
  const annee = chemin.year;
  return (
    <div className="content lib-page">
      <EnTeteBibliotheque
        fil={filDAriane(chemin)}
        chemin={chemin}
        actions={
          <button
            type="button"
            className="btn-add"
            disabled={!annee}
            onClick={() =>
              void creer(traduire("Nouveau semestre (ex. S1)"), "semesters", yearId, (n) => api.createSemester(yearId, n), relire)
            }
          >
            <Plus size={14} /> {traduire("Semestre")}
          </button>
        }
      />
      <div className="lib-grille">
        {annee?.semesters.map((s) => (
          <CarteArbre
            key={s.id}
            vers={`/library/semestre/${s.id}`}
            petit={traduire("Semestre")}
            nom={s.label}
            compte={pluriel(s.subjects.length, "{n} matière", "{n} matières")}
            renommer={async (n) => {
              await api.renameSemester(s.id, n);
              await relire();
            }}
            supprimer={() =>
              void confirmerSuppression({ id: s.id, kind: "le semestre", label: s.label, del: () => api.deleteSemester(s.id) }, confirmer)
            }
          />
        ))}
      </div>
    </div>
  );
}

/** The card states, recomputed at each change notification. */
export function useEtatsDesMatieres(): Map<string, EtatMatiere> {
  return useRelu(() => etatsDesMatieres());
}

export function Jauge({ etat }: { etat: EtatMatiere }) {
  if (etat.total === 0) return <span className="lib-jauge lib-jauge-vide" />;
  const parts: [number, string][] = [
    [etat.neuves, "neuves"],
    [etat.apprentissage, "apprentissage"],
    [etat.jeunes, "jeunes"],
    [etat.mures, "mures"],
  ];
  return (
    <span
      className="lib-jauge"
      title={traduire("{neuves} neuves · {apprentissage} en apprentissage · {jeunes} jeunes · {mures} mûres", {
        neuves: etat.neuves,
        apprentissage: etat.apprentissage,
        jeunes: etat.jeunes,
        mures: etat.mures,
      })}
    >
      {parts
        .filter(([n]) => n > 0)
        .map(([n, k]) => (
          <span key={k} className={`lib-jauge-${k}`} style={{ flexGrow: n }} />
        ))}
    </span>
  );
}

function ChoixCouleur({ couleur, onChoix }: { couleur: string; onChoix: (c: string) => void }) {
  return (
    <div className="lib-couleurs" role="radiogroup" aria-label={traduire("Couleur")}>
      {PALETTE_MATIERES.map((c) => {
        const choisie = c.toLowerCase() === couleur.toLowerCase();
        return (
          <button
            key={c}
            type="button"
            role="radio"
            aria-checked={choisie}
            aria-label={c}
            className={choisie ? "lib-couleur choisie" : "lib-couleur"}
            style={{ background: c }}
            onClick={() => onChoix(c)}
          />
        );
      })}
    </div>
  );
}

function CarteMatiere({
  m,
  couleur,
  etat,
  relire,
}: {
  m: SubjectNode;
  couleur: string;
  etat: EtatMatiere;
  relire: () => unknown;
}) {
  const confirmer = useConfirm();
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({ id: m.id });
  const [edition, setEdition] = useState(false);
  const [nom, setNom] = useState(m.name);
  const [teinte, setTeinte] = useState(couleur);
  const ouvrir = () => {
    setNom(m.name);
    setTeinte(couleur);
    setEdition(true);
  };
  const enregistrer = async () => {
    setEdition(false);
    await api.updateSubject(m.id, { name: nom.trim() || m.name, color: teinte });
    await relire();
  };
  return (
    <div
      ref={setNodeRef}
      className={isDragging ? "card lib-carte lib-matiere glisse" : "card lib-carte lib-matiere"}
      style={{ transform: CSS.Transform.toString(transform), transition, borderTopColor: couleur }}
      data-testid="carte-matiere"
    >
      {edition ? (
        <FormulaireNom
          className="lib-edition"
          nom={nom}
          onNom={setNom}
          libelle={traduire("Nom de la matière")}
          onValider={() => void enregistrer()}
          onAnnuler={() => setEdition(false)}
          valider={traduire("Enregistrer")}
          boutonsEnRangee
        >
          <ChoixCouleur couleur={teinte} onChoix={setTeinte} />
        </FormulaireNom>
      ) : (
        <Link to={`/library/matiere/${m.id}`} className="lib-carte-lien">
          <span className="lib-carte-nom">
            <Folder size={16} style={{ color: couleur }} /> {m.name}
          </span>
          <span className="small muted">
            {pluriel(m.chapters.length, "{n} groupe", "{n} groupes")} · {pluriel(etat.polys, "{n} poly", "{n} polys")}
          </span>
          <span className="lib-mesure">
            <span className="label">{traduire("Cartes")}</span> {etat.total > 0 ? etat.total : traduire("aucune")}
          </span>
          <Jauge etat={etat} />
          <span className={etat.aRevoir > 0 ? "lib-etat lib-etat-due" : "lib-etat"}>{ligneDEtat(etat)}</span>
        </Link>
      )}
      {!edition && (
        <div className="lib-carte-outils">
          <button
            type="button"
            ref={setActivatorNodeRef}
            className="icon-btn lib-poignee"
            title={traduire("Glisser pour réordonner")}
            aria-label={traduire("Glisser pour réordonner")}
            {...attributes}
            {...listeners}
          >
            <GripVertical size={14} />
          </button>
          <button type="button" className="icon-btn" title={traduire("Renommer / changer la couleur")} aria-label={traduire("Renommer / changer la couleur")} onClick={ouvrir}>
            <Pencil size={14} />
          </button>
          <button
            type="button"
            className="icon-btn icon-btn-danger"
            title={traduire("Supprimer")}
            aria-label={traduire("Supprimer")}
            onClick={() => void confirmerSuppression({ id: m.id, kind: "la matière", label: m.name, del: () => api.deleteSubject(m.id) }, confirmer)}
          >
            <Trash2 size={14} />
          </button>
        </div>
      )}
    </div>
  );
}

/** Pointer drags start after 6 px, so a click on a card still follows its link. */
export function useCapteurs() {
  return useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 6 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
}

export function LibrarySubjects() {
  const { semesterId = "" } = useParams();
  const { arbre, relire, lu } = useArbre();
  const confirmer = useConfirm();
  const chemin = cheminDansLArbre(arbre, semesterId);
  const sem = chemin.sem;
  const etats = useEtatsDesMatieres();
  const [vue, setVue] = useState<VueMatieres>(lireVueMatieres);
  const [form, setForm] = useState(false);
  const [nom, setNom] = useState("");
  const [couleur, setCouleur] = useState(PALETTE_MATIERES[0]);
  const [ordre, setOrdre] = useState<SubjectNode[] | null>(null);
  const capteurs = useCapteurs();

  useEffect(() => {
    if (sem) setLastSemesterId(sem.id);
  }, [sem?.id]);
  useEffect(() => setOrdre(null), [sem]);

  if (arbre && lu && !sem) {
    clearLastSemesterId();
    return <Navigate to="/library" replace />;
  }
  const matieres = ordre ?? sem?.subjects ?? [];
  const changerVue = (v: VueMatieres) => {
    setVue(v);
    ecrireVueMatieres(v);
  };
  const basculerForm = () => {
    setCouleur(PALETTE_MATIERES[(sem?.subjects.length ?? 0) % PALETTE_MATIERES.length]);
    setForm((f) => !f);
  };
  const fermerForm = () => {
    setNom("");
    setForm(false);
  };
  const creer = async () => {
    const n = nom.trim();
    if (!n || !sem) return;
    try {
      if (await confirmerNouveauNom("subjects", sem.id, n, confirmer)) await api.createSubject(sem.id, n, couleur);
    } finally {
      fermerForm();
      await relire();
    }
  };
  const finGlisse = (e: DragEndEvent) => {
    if (!e.over || e.over.id === e.active.id) return;
    const de = matieres.findIndex((m) => m.id === e.active.id);
    const vers = matieres.findIndex((m) => m.id === e.over!.id);
    const nouvel = deplacer(matieres, de, vers);
    setOrdre(nouvel);
    void api
      .reorderSubjects(semesterId, nouvel.map((m) => m.id))
      .catch(() => {})
      .finally(() => void relire());
  };

  const actions = (
    <>
      <div className="seg" role="group" aria-label={traduire("Affichage des matières")}>
        <button type="button" aria-pressed={vue === "blocs"} className={vue === "blocs" ? "on" : undefined} onClick={() => changerVue("blocs")}>
          {traduire("Blocs")}
        </button>
        <button type="button" aria-pressed={vue === "lignes"} className={vue === "lignes" ? "on" : undefined} onClick={() => changerVue("lignes")}>
          {traduire("Lignes")}
        </button>
      </div>
      {arbre && <ImportCours arbre={arbre} onImporte={relire} />}
      <button type="button" className="btn-add" onClick={basculerForm} aria-expanded={form}>
        <Plus size={14} /> {traduire("Matière")}
      </button>
    </>
  );

  return (
    <div className="content lib-page">
      <EnTeteBibliotheque fil={filDAriane(chemin)} chemin={chemin} actions={actions} />
      {form && (
        <FormulaireNom
          className="card lib-creation"
          nom={nom}
          onNom={setNom}
          libelle={traduire("Nom de la matière (ex. Anatomie)")}
          indication={traduire("Nom de la matière (ex. Anatomie)")}
          onValider={() => void creer()}
          onAnnuler={fermerForm}
          valider={traduire("Créer")}
          validerDesactive={nom.trim() === ""}
        >
          <ChoixCouleur couleur={couleur} onChoix={setCouleur} />
        </FormulaireNom>
      )}
      {vue === "blocs" ? (
        <DndContext sensors={capteurs} collisionDetection={closestCenter} onDragEnd={finGlisse}>
          <SortableContext items={matieres.map((m) => m.id)} strategy={rectSortingStrategy}>
            <div className="lib-grille">
              {matieres.map((m, i) => (
                <CarteMatiere key={m.id} m={m} couleur={couleurMatiere(m.color, i)} etat={etats.get(m.id) ?? etatVide()} relire={relire} />
              ))}
            </div>
          </SortableContext>
          <EchapDuGlisser />
        </DndContext>
      ) : (
        <>
          <table className="lib-lignes">
            <thead>
              <tr>
                <th>{traduire("Matière")}</th>
                <th>{traduire("Groupes")}</th>
                <th>{traduire("Cartes")}</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {matieres.map((m, i) => {
                const e = etats.get(m.id) ?? etatVide();
                const c = couleurMatiere(m.color, i);
                return (
                  <tr key={m.id}>
                    <td>
                      <Link to={`/library/matiere/${m.id}`}>
                        <span className="type-dot" style={{ background: c }} /> <Folder size={14} style={{ color: c }} /> {m.name}
                      </Link>
                    </td>
                    <td>{m.chapters.length}</td>
                    <td>
                      {e.total > 0 ? (
                        <span className="lib-ligne-jauge">
                          <Jauge etat={e} /> <span className={e.aRevoir > 0 ? "lib-a-revoir" : undefined}>{e.aRevoir}</span>
                        </span>
                      ) : (
                        <span className="muted">{traduire("pas de cartes")}</span>
                      )}
                    </td>
                    <td />
                  </tr>
                );
              })}
            </tbody>
          </table>
          <p className="small muted">{traduire("Le chiffre orange compte les cartes à revoir aujourd'hui.")}</p>
        </>
      )}
    </div>
  );
}
