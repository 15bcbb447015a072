// The event editor: creates an event (once or every week up to a day),
// edits or deletes one, types it or marks it as an exam (guessed from the
// title until a type is picked), and links an exam with a subject to the
// flashcards by an exam deadline.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Check, Circle, Plus, X } from "lucide-react";
import { marquerTraitee, useEchap } from "../shell/echap";
import { PALETTE_MATIERES, listeDesMatieres } from "../lib/library/matieres";
import { api } from "../lib/api";
import { localeDates, pluriel, traduire } from "../lib/i18n";
import type { EventTypeEntry } from "../lib/localdb/lecture";
import {
  CLE_SANS_TYPE,
  CLE_TYPE_EXAMEN,
  DUREES_PROPOSEES,
  avecDuree,
  changerTitre,
  choisirType,
  cleDuType,
  contenuDuJour,
  couleurResolue,
  dureeMinutes,
  enregistrable,
  joursRepetes,
  suiteEcheance,
  type BrouillonEvenement,
} from "../lib/planning/editeur";
import { COULEUR_EXAMEN } from "../lib/planning/importCalendrier";
import { decksDeLaCible, lireEcheances, poserEcheance, ramenerCibleAvantEcheance, retirerEcheance } from "../lib/study/echeances";
import { midiLocal } from "../lib/jours";
import { useModuleActif } from "../settings/usage";

export interface ProprietesEditeur {
  valeurs: BrouillonEvenement;
  types: EventTypeEntry[];
  rechargerTypes: () => unknown;
  onClose: () => void;
  onSaved: () => void;
  onDelete: (id: string) => void;
}

/** A name and one of the eight colours; both create buttons stay disabled without a name. */
export function FormeNouveauType({
  onCreer,
  onAnnuler,
  libelle,
}: {
  onCreer: (nom: string, couleur: string) => unknown;
  onAnnuler: () => void;
  libelle: string;
}) {
  const [nom, setNom] = useState("");
  const [couleur, setCouleur] = useState(PALETTE_MATIERES[0]);
  const valide = nom.trim() !== "";
  const creer = () => valide && onCreer(nom.trim(), couleur);
  return (
    <div className="type-forme">
      <input
        autoFocus
        value={nom}
        placeholder={traduire("Nom du type (ex. TD, Sport…)")}
        aria-label={traduire("Nom du type (ex. TD, Sport…)")}
        onChange={(e) => setNom(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            creer();
          }
        }}
      />
      <Nuancier couleur={couleur} onChoix={setCouleur} />
      <div className="type-forme-actions">
        <button type="button" onClick={onAnnuler}>
          {traduire("Annuler")}
        </button>
        <button type="button" className="btn-add" disabled={!valide} onClick={creer}>
          {libelle}
        </button>
      </div>
    </div>
  );
}

export function Nuancier({ couleur, onChoix }: { couleur: string; onChoix: (c: string) => void }) {
  return (
    <div className="nuancier" role="radiogroup">
      {PALETTE_MATIERES.map((c) => (
        <button
          key={c}
          type="button"
          role="radio"
          aria-checked={c === couleur}
          aria-label={c}
          className={`nuance${c === couleur ? " choisie" : ""}`}
          style={{ background: c }}
          onClick={() => onChoix(c)}
        />
      ))}
    </div>
  );
}

export function ChoixDeType({
  types,
  cle,
  couleur,
  onChoix,
  onNouveau,
}: {
  types: EventTypeEntry[];
  cle: string;
  couleur: string;
  onChoix: (cle: string) => void;
  onNouveau: () => void;
}) {
  const [ouvert, setOuvert] = useState(false);
  const racine = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!ouvert) return;
    const dehors = (e: PointerEvent) => !racine.current?.contains(e.target as Node) && setOuvert(false);
    window.addEventListener("pointerdown", dehors, true);
    return () => window.removeEventListener("pointerdown", dehors, true);
  }, [ouvert]);
  const type = types.find((t) => t.id === cle);
  const nom = cle === CLE_TYPE_EXAMEN ? traduire("Examen") : (type?.name ?? traduire("Choisir un type…"));
  const choisir = (k: string) => {
    setOuvert(false);
    onChoix(k);
  };
  const echap = (e: KeyboardEvent) => {
    if (e.key === "Escape" && ouvert) {
      e.stopPropagation();
      marquerTraitee(e.nativeEvent);
      setOuvert(false);
    }
  };
  const entree = (k: string, contenu: ReactNode) => (
    <li key={k}>
      <button type="button" role="option" aria-selected={cle === k} onClick={() => choisir(k)}>
        {contenu}
        {cle === k && <Check size={13} className="choix-coche" aria-hidden />}
      </button>
    </li>
  );
  return (
    <div className="choix-type" ref={racine} onKeyDown={echap}>
      <button type="button" className="choix-type-champ" aria-haspopup="listbox" aria-expanded={ouvert} onClick={() => setOuvert((v) => !v)}>
        <span className="pastille" style={{ background: couleur }} />
        {nom}
      </button>
      {ouvert && (
        <ul className="choix-type-liste" role="listbox">
          {entree(
            CLE_TYPE_EXAMEN,
            <>
              <span className="pastille" style={{ background: COULEUR_EXAMEN }} />
              {traduire("Examen")} <span className="muted small">{traduire("compte à rebours")}</span>
            </>,
          )}
          {types.length > 0 && <li className="separateur" role="separator" />}
          {types.map((t) =>
            entree(
              t.id,
              <>
                <span className="pastille" style={{ background: t.color }} />
                {t.name}
              </>,
            ),
          )}
          <li className="separateur" role="separator" />
          {entree(
            CLE_SANS_TYPE,
            <>
              <Circle size={11} aria-hidden />
              {traduire("Sans type")}
            </>,
          )}
          <li>
            <button
              type="button"
              onClick={() => {
                setOuvert(false);
                onNouveau();
              }}
            >
              <Plus size={12} aria-hidden />
              {traduire("Nouveau type…")}
            </button>
          </li>
        </ul>
      )}
    </div>
  );
}

function DialogueNouveauType({ onClose, onCree }: { onClose: () => void; onCree: (id: string) => void }) {
  useEchap(onClose);
  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal nouveau-type" role="dialog" aria-modal="true" aria-label={traduire("Nouveau type")}>
        <h3>{traduire("Nouveau type")}</h3>
        <FormeNouveauType
          libelle={traduire("Créer le type")}
          onAnnuler={onClose}
          onCreer={async (name, color) => {
            try {
              const t = await api.createEventType({ name, color, position: 9999 });
              onCree(t.id);
            } catch {
              // Nothing is created: the dialog stays.
            }
          }}
        />
      </div>
    </div>
  );
}

export function EditeurEvenement({ valeurs, types, rechargerTypes, onClose, onSaved, onDelete }: ProprietesEditeur) {
  const [b, setB] = useState(valeurs);
  const [typeChoisi, setTypeChoisi] = useState(valeurs.isExam || valeurs.typeId !== null);
  const [avaitEcheance] = useState(
    () => valeurs.id !== undefined && lireEcheances().some((e) => e.portee === "examen" && e.cibleId === valeurs.id),
  );
  const [echeanceVoulue, setEcheanceVoulue] = useState(valeurs.id === undefined || avaitEcheance);
  const [enCours, setEnCours] = useState(false);
  const [nouveauType, setNouveauType] = useState(false);
  const [matieres, setMatieres] = useState<ReturnType<typeof listeDesMatieres>>([]);
  const cartes = useModuleActif("flashcards");
  useEchap(onClose, !nouveauType);
  useEffect(() => {
    api.tree().then((t) => setMatieres(listeDesMatieres(t)), () => undefined);
  }, []);

  const nouveau = b.id === undefined;
  const couleur = couleurResolue(b, types);
  const duree = dureeMinutes(b);
  const decks = b.isExam && b.subjectId ? decksDeLaCible("matiere", b.subjectId).length : 0;
  const dateLongue = new Intl.DateTimeFormat(localeDates(), { day: "numeric", month: "long" }).format(midiLocal(b.day));

  const enregistrer = async () => {
    if (!enregistrable(b, enCours)) return;
    setEnCours(true);
    try {
      if (nouveau && b.repeat === "weekly") {
        await api.createEventsBulk(joursRepetes(b.day, b.until).map((j) => contenuDuJour(b, j, types)));
      } else {
        let id = b.id;
        if (id !== undefined) await api.updateEvent(id, contenuDuJour(b, b.day, types));
        else id = (await api.createEvent(contenuDuJour(b, b.day, types))).id;
        const suite = suiteEcheance(b, echeanceVoulue, avaitEcheance);
        if (suite === "poser") {
          await poserEcheance("examen", id, b.day);
          await ramenerCibleAvantEcheance("examen", id, b.day);
        } else if (suite === "retirer") await retirerEcheance("examen", id);
      }
      onClose();
      onSaved();
    } catch {
      // The editor stays open with its values.
    } finally {
      setEnCours(false);
    }
  };

  const champ = (k: keyof BrouillonEvenement) => (e: { target: { value: string } }) => setB((x) => ({ ...x, [k]: e.target.value }));

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal editeur-evenement" role="dialog" aria-modal="true" aria-labelledby="editeur-titre">
        <div className="dispo-tete">
          <h2 id="editeur-titre">{nouveau ? traduire("Nouvel événement") : traduire("Modifier")}</h2>
          <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <input
          autoFocus
          className="editeur-titre"
          value={b.title}
          placeholder={traduire("Titre (ex. CM Anatomie)")}
          aria-label={traduire("Titre (ex. CM Anatomie)")}
          onChange={(e) => setB((x) => changerTitre(x, e.target.value, typeChoisi, types))}
        />
        <div className="editeur-ligne">
          <span className="editeur-etiquette">{traduire("Type")}</span>
          <ChoixDeType
            types={types}
            cle={cleDuType(b)}
            couleur={couleur}
            onChoix={(k) => {
              setTypeChoisi(true);
              setB((x) => choisirType(x, k));
            }}
            onNouveau={() => setNouveauType(true)}
          />
        </div>
        {b.isExam && (
          <div className="editeur-bloc">
            <label className="editeur-ligne">
              <span className="editeur-etiquette">{traduire("Matière")}</span>
              <select value={b.subjectId ?? ""} onChange={(e) => setB((x) => ({ ...x, subjectId: e.target.value || null }))}>
                <option value="">{traduire("Aucune")}</option>
                {matieres.map((m) => (
                  <option key={m.id} value={m.id}>{`${m.name} (${m.group})`}</option>
                ))}
              </select>
            </label>
            {b.subjectId && cartes && (
              <>
                <label className="editeur-case">
                  <input type="checkbox" checked={echeanceVoulue} onChange={(e) => setEcheanceVoulue(e.target.checked)} />
                  {traduire("Réviser mes cartes avant l'épreuve")}
                </label>
                <p className="muted small">
                  {decks > 0
                    ? pluriel(
                        decks,
                        "Les cartes de {n} paquet qui reviendraient après le {date} sont ramenées avant, étalées sur les jours qui restent.",
                        "Les cartes de {n} paquets qui reviendraient après le {date} sont ramenées avant, étalées sur les jours qui restent.",
                        { date: dateLongue },
                      )
                    : traduire("Aucun paquet dans cette matière pour l'instant. Ceux que tu y créeras suivront.")}
                </p>
              </>
            )}
          </div>
        )}
        <label className="editeur-ligne">
          <span className="editeur-etiquette">{traduire("Date")}</span>
          <input type="date" value={b.day} onChange={(e) => e.target.value && setB((x) => ({ ...x, day: e.target.value }))} />
        </label>
        <div className="editeur-ligne" role="radiogroup" aria-label={traduire("Quand")}>
          <span className="editeur-etiquette">{traduire("Quand")}</span>
          <div className="segment">
            <button type="button" aria-pressed={!b.allDay} onClick={() => setB((x) => ({ ...x, allDay: false }))}>
              {traduire("Horaire")}
            </button>
            <button type="button" aria-pressed={b.allDay} onClick={() => setB((x) => ({ ...x, allDay: true }))}>
              {traduire("Journée entière")}
            </button>
          </div>
        </div>
        {!b.allDay && (
          <>
            <div className="editeur-ligne">
              <label>
                <span className="editeur-etiquette">{traduire("Début")}</span>
                <input type="time" value={b.start} onChange={champ("start")} />
              </label>
              <label>
                <span className="editeur-etiquette">{traduire("Fin")}</span>
                <input type="time" value={b.end} onChange={champ("end")} />
              </label>
            </div>
            <div className="editeur-ligne">
              <span className="editeur-etiquette">{traduire("Durée")}</span>
              <div className="segment">
                {DUREES_PROPOSEES.map((n) => {
                  const libelle = n === 60 ? traduire("{h} h", { h: 1 }) : traduire("{n} min", { n });
                  return (
                    <button
                      key={n}
                      type="button"
                      aria-pressed={duree === n}
                      title={traduire("Durée : {duree}", { duree: libelle })}
                      onClick={() => setB((x) => avecDuree(x, n))}
                    >
                      {libelle}
                    </button>
                  );
                })}
              </div>
            </div>
          </>
        )}
        {nouveau && (
          <div className="editeur-ligne">
            <span className="editeur-etiquette">{traduire("Répétition")}</span>
            <select value={b.repeat} aria-label={traduire("Répétition")} onChange={(e) => setB((x) => ({ ...x, repeat: e.target.value as "none" | "weekly" }))}>
              <option value="none">{traduire("Ne pas répéter")}</option>
              <option value="weekly">{traduire("Chaque semaine")}</option>
            </select>
            {b.repeat === "weekly" && (
              <label>
                <span className="editeur-etiquette">{traduire("Jusqu'au")}</span>
                <input type="date" value={b.until} min={b.day} onChange={champ("until")} />
              </label>
            )}
          </div>
        )}
        <input value={b.location} placeholder={traduire("Lieu (optionnel)")} aria-label={traduire("Lieu (optionnel)")} onChange={champ("location")} />
        <textarea rows={2} value={b.notes} placeholder={traduire("Notes (optionnel)")} aria-label={traduire("Notes (optionnel)")} onChange={champ("notes")} />
        <div className="editeur-actions">
          {!nouveau && (
            <button type="button" className="btn-ghost danger" onClick={() => onDelete(b.id!)}>
              {traduire("Supprimer")}
            </button>
          )}
          <button type="button" className="btn-add" disabled={!enregistrable(b, enCours)} onClick={enregistrer}>
            {enCours ? "…" : traduire("Enregistrer")}
          </button>
        </div>
      </div>
      {nouveauType && (
        <DialogueNouveauType
          onClose={() => setNouveauType(false)}
          onCree={async (id) => {
            setNouveauType(false);
            await rechargerTypes();
            setTypeChoisi(true);
            setB((x) => choisirType(x, id));
          }}
        />
      )}
    </div>
  );
}
