// The card browser: one deck's notes read 60 at a time, searched, paused,
// edited, deleted, moved to another deck, and added through the quick-add
// panel. Only the rows in view are drawn, so that a large deck stays quick.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type MutableRefObject, type RefObject } from "react";
import { flushSync } from "react-dom";
import { Plus, Trash2, X } from "lucide-react";
import { api } from "../lib/api";
import type { NoteSummary } from "../lib/localdb/lecture";
import { pluriel, traduire } from "../lib/i18n";
import { resoudreImagesHtml } from "../lib/decks/images";
import { nettoyerHtml } from "../lib/decks/nettoyage";
import { cartesDeLaNote, champsDe, CARD_TYPE_LABELS } from "../lib/decks/faces";
import { lireOcclusion, styleDeMasque } from "../lib/decks/occlusion";
import {
  TAILLE_PAGE,
  choixApresRetrait,
  hautPourMontrer,
  ligneEnPause,
  ligneVoisine,
  plageEnVue,
  resumeDeNote,
  selectionApresClic,
} from "../lib/decks/navigateur";
import { useConfirm } from "../shell/dialogues";
import { useEchap, marquerTraitee } from "../shell/echap";
import { ListeOptions } from "../components/MenuVignette";
import { AjoutRapide, ModifierNote } from "./AjoutRapide";
import { cadrageOcclusion, ZoomOcclusion } from "./cadrage";
import { dansUnChamp } from "../lib/champs";

export interface NavigateurCartesProps {
  deckId: string;
  deckNom: string;
  totalCartes: number;
  onClose: () => void;
  onChange?: () => void;
}

const HAUTEUR_LIGNE = 44;
// The same elements at every draw: each step through the rows draws the browser again, not its icons.
const ICONE_FERMER = <X size={16} aria-hidden />;
const ICONE_AJOUTER = <Plus size={14} aria-hidden />;
const ICONE_SUPPRIMER = <Trash2 size={14} aria-hidden />;
const MARGE_LIGNES = 8;
const CLES_AFFICHEES = ["front", "back", "text", "extra"] as const;
type Affichage = Partial<Record<(typeof CLES_AFFICHEES)[number], string>>;

function libelleDeNote(n: NoteSummary): string {
  return Object.hasOwn(CARD_TYPE_LABELS, n.type) ? CARD_TYPE_LABELS[n.type] : n.type;
}

function texteResume(n: NoteSummary): string {
  const r = resumeDeNote(n.type, n.fields);
  return "texte" in r ? r.texte : pluriel(r.zones, "Schéma — {n} zone", "Schéma — {n} zones");
}

export function NavigateurCartes({ deckId, deckNom, totalCartes, onClose, onChange }: NavigateurCartesProps) {
  const confirmer = useConfirm();
  const [rows, setRows] = useState<NoteSummary[]>([]);
  const [total, setTotal] = useState(0);
  const [enPause, setEnPause] = useState(0);
  const [charge, setCharge] = useState(false);
  const [lu, setLu] = useState(false);
  const [requete, setRequete] = useState("");
  const [filtrePause, setFiltrePause] = useState(false);
  const [choisi, setChoisi] = useState<string | null>(null);
  const [edition, setEdition] = useState(false);
  const [ajout, setAjout] = useState(false);
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [ancre, setAncre] = useState<string | null>(null);
  const [deplacer, setDeplacer] = useState(false);
  const [affichage, setAffichage] = useState<Map<string, Affichage>>(new Map());
  const [autres, setAutres] = useState<{ id: string; name: string }[] | null>(null);
  const generation = useRef(0);
  const etat = useRef({ rows, requete, filtrePause, choisi });
  etat.current = { rows, requete, filtrePause, choisi };
  const liste = useRef<HTMLDivElement>(null);
  // Set by the rows: follows the list's scrolling at once, for a key's scroll to draw its rows in the same pass.
  const suivreDefilement = useRef<(() => void) | null>(null);

  // Only the fields with pictures differ from what the note holds: only they are kept here.
  const remplirAffichage = useCallback(async (notes: NoteSummary[]) => {
    const ajouts = new Map<string, Affichage>();
    // A note whose last picture was taken out must lose its old entry, or its row would still show it.
    const sansImages: string[] = [];
    for (const n of notes) {
      const f = champsDe(n.fields);
      const a: Affichage = {};
      let images = false;
      for (const k of CLES_AFFICHEES) {
        const v = f[k];
        if (typeof v === "string" && v.includes("<img")) {
          a[k] = await resoudreImagesHtml(v).catch(() => v);
          images = true;
        }
      }
      if (images) ajouts.set(n.id, a);
      else sansImages.push(n.id);
    }
    setAffichage((avant) => {
      if (ajouts.size === 0 && !sansImages.some((id) => avant.has(id))) return avant;
      const apres = new Map(avant);
      for (const [id, a] of ajouts) apres.set(id, a);
      for (const id of sansImages) apres.delete(id);
      return apres;
    });
  }, []);

  const charger = useCallback(
    async (offset: number, q: string, pause: boolean) => {
      const g = ++generation.current;
      setCharge(true);
      try {
        const r = await api.listDeckNotes(deckId, { limit: TAILLE_PAGE, offset, q: q.trim() || null, onlySuspended: pause });
        if (g !== generation.current) return;
        setTotal(r.total);
        setEnPause(r.suspended);
        setRows((avant) => (offset === 0 ? r.notes : avant.concat(r.notes)));
        if (offset === 0) {
          const garde = etat.current.choisi;
          setChoisi(garde !== null && r.notes.some((n) => n.id === garde) ? garde : (r.notes[0]?.id ?? null));
        }
        setLu(true);
        void remplirAffichage(r.notes);
      } catch {
        // The rows stay as they were.
      } finally {
        if (g === generation.current) setCharge(false);
      }
    },
    [deckId, remplirAffichage],
  );

  const recharger = useCallback(() => {
    setRows([]);
    void charger(0, etat.current.requete, etat.current.filtrePause);
    onChange?.();
  }, [charger, onChange]);

  useEffect(() => {
    void charger(0, "", false);
  }, [charger]);

  // Search 300 ms after the last keystroke.
  const premiere = useRef(true);
  useEffect(() => {
    if (premiere.current) {
      premiere.current = false;
      return;
    }
    const t = setTimeout(() => {
      setRows([]);
      void charger(0, requete, filtrePause);
    }, 300);
    return () => clearTimeout(t);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [requete]);

  const changerFiltre = (pause: boolean) => {
    setFiltrePause(pause);
    setRows([]);
    void charger(0, requete, pause);
  };

  useEffect(() => {
    void api.listDecks().then(
      ({ decks }) => setAutres(decks.filter((d) => d.id !== deckId).map((d) => ({ id: d.id, name: d.name }))),
      () => setAutres([]),
    );
  }, [deckId]);

  // ---- keys ----

  useEchap(() => {
    if (edition) setEdition(false);
    else onClose();
  }, !deplacer);

  // The loaded rows' ids, listed when a key or a box needs them rather than again at each "Charger plus".
  const idsLus = useRef<{ rows: readonly NoteSummary[]; ids: string[] } | null>(null);
  const idsDe = useCallback((l: readonly NoteSummary[]) => {
    if (idsLus.current?.rows !== l) idsLus.current = { rows: l, ids: l.map((r) => r.id) };
    return idsLus.current.ids;
  }, []);
  useEffect(() => {
    const touche = (e: KeyboardEvent) => {
      if (deplacer || (e.key !== "ArrowDown" && e.key !== "ArrowUp")) return;
      if (dansUnChamp(e.target) || dansUnChamp(document.activeElement) || etat.current.rows.length === 0) return;
      const ids = idsDe(etat.current.rows);
      e.preventDefault();
      const suivant = ligneVoisine(ids, etat.current.choisi, e.key === "ArrowDown" ? 1 : -1);
      setChoisi(suivant);
      setEdition(false);
      const i = suivant === null ? -1 : ids.indexOf(suivant);
      const el = liste.current;
      if (el && i >= 0) {
        // Read before anything is written, so that no layout is forced.
        const haut = el.scrollTop;
        const apres = hautPourMontrer(i, haut, el.clientHeight, HAUTEUR_LIGNE);
        if (apres !== haut) {
          el.scrollTop = apres;
          // The rows drawn follow in this step's drawing, not in a pass of their own after the scroll event.
          suivreDefilement.current?.();
        }
      }
    };
    window.addEventListener("keydown", touche);
    return () => window.removeEventListener("keydown", touche);
  }, [idsDe, deplacer]);

  // ---- actions ----

  const basculerPause = async (n: NoteSummary) => {
    const pause = n.suspendedCount === 0;
    setRows((l) => ligneEnPause(l, n.id, pause));
    setEnPause((s) => Math.max(0, s + (pause ? 1 : -1)));
    try {
      await api.setNoteSuspended(n.id, pause);
      onChange?.();
    } catch {
      recharger();
    }
  };

  const supprimer = async (n: NoteSummary) => {
    const ok = await confirmer({
      title: traduire("Supprimer cette carte ?"),
      message:
        n.cardCount > 1
          ? traduire("Cette note et ses {n} cartes seront supprimées définitivement.", { n: n.cardCount })
          : traduire("Cette carte sera supprimée définitivement."),
      okLabel: traduire("Supprimer"),
      danger: true,
    });
    if (!ok) return;
    const retire = new Set([n.id]);
    setChoisi(choixApresRetrait(etat.current.rows, retire, etat.current.choisi));
    setRows((l) => l.filter((r) => r.id !== n.id));
    setTotal((t) => Math.max(0, t - 1));
    setEdition(false);
    try {
      await api.deleteNote(n.id);
      onChange?.();
    } catch {
      recharger();
    }
  };

  const deplacerVers = async (cible: string) => {
    setDeplacer(false);
    const tous = [...selection];
    const retire = new Set(tous);
    setChoisi(choixApresRetrait(etat.current.rows, retire, etat.current.choisi));
    setRows((l) => l.filter((r) => !retire.has(r.id)));
    setTotal((t) => Math.max(0, t - etat.current.rows.filter((r) => retire.has(r.id)).length));
    setSelection(new Set());
    setAncre(null);
    try {
      await api.moveNotes(tous, cible);
    } finally {
      recharger();
    }
  };

  const cliquerCase = (id: string, shift: boolean) => {
    setSelection((s) => selectionApresClic(idsDe(rows), s, ancre, id, shift));
    setAncre(id);
  };
  // The rows get callbacks that never change, so that a row redraws only when what it shows does.
  const gestesLigne = useRef({ choisir: (_id: string) => undefined as void, cocher: (_id: string, _shift: boolean) => undefined as void });
  gestesLigne.current = {
    choisir: (id) => {
      setChoisi(id);
      setEdition(false);
    },
    cocher: cliquerCase,
  };
  const choisirLigne = useCallback((id: string) => gestesLigne.current.choisir(id), []);
  const cocherLigne = useCallback((id: string, shift: boolean) => gestesLigne.current.cocher(id, shift), []);

  // ---- drawing ----

  const note = useMemo(() => rows.find((r) => r.id === choisi) ?? null, [rows, choisi]);
  const vide = !charge && lu && rows.length === 0;
  const texteVide = filtrePause
    ? traduire("Aucune carte en pause.")
    : requete.trim()
      ? traduire("Aucune carte ne correspond.")
      : traduire("Ce deck ne contient aucune carte.");

  return (
    <div className="modal-back nv-fond" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="nv" role="dialog" aria-modal="true" aria-label={deckNom}>
        <div className="nv-tete">
          <div>
            <h2>{deckNom}</h2>
            <span className="small muted">
              {pluriel(total, "{n} note", "{n} notes")} · {pluriel(totalCartes, "{n} carte", "{n} cartes")}
            </span>
          </div>
          <button type="button" className="icon-btn" title={traduire("Fermer (Échap)")} aria-label={traduire("Fermer (Échap)")} onClick={onClose}>
            {ICONE_FERMER}
          </button>
        </div>
        <div className="nv-outils">
          <input
            type="search"
            value={requete}
            placeholder={traduire("Rechercher dans ce deck…")}
            aria-label={traduire("Rechercher dans ce deck…")}
            onChange={(e) => setRequete(e.target.value)}
          />
          {(enPause > 0 || filtrePause) && (
            <div className="seg" role="group">
              <button type="button" className={!filtrePause ? "on" : undefined} aria-pressed={!filtrePause} onClick={() => changerFiltre(false)}>
                {traduire("Toutes")}
              </button>
              <button type="button" className={filtrePause ? "on" : undefined} aria-pressed={filtrePause} onClick={() => changerFiltre(true)}>
                {traduire("En pause")} {enPause}
              </button>
            </div>
          )}
          <button type="button" className={ajout ? "btn-ghost on" : "btn-ghost"} aria-pressed={ajout} onClick={() => setAjout((a) => !a)}>
            {ICONE_AJOUTER} {traduire("Nouvelle carte")}
          </button>
        </div>
        {ajout && <AjoutRapide deckId={deckId} onAdded={recharger} />}
        {selection.size > 0 && (
          <div className="nv-selection">
            <span>{pluriel(selection.size, "{n} note sélectionnée", "{n} notes sélectionnées")}</span>
            <button
              type="button"
              className="btn-inline"
              disabled={autres !== null && autres.length === 0}
              title={autres !== null && autres.length === 0 ? traduire("Aucun autre paquet où les mettre.") : undefined}
              onClick={() => setDeplacer(true)}
            >
              {traduire("Déplacer vers…")}
            </button>
            {selection.size < rows.length && (
              <button type="button" className="btn-inline" onClick={() => setSelection(new Set(idsDe(rows)))}>
                {traduire("Tout sélectionner ({n})", { n: rows.length })}
              </button>
            )}
            <button
              type="button"
              className="btn-inline"
              onClick={() => {
                setSelection(new Set());
                setAncre(null);
              }}
            >
              {traduire("Annuler la sélection")}
            </button>
          </div>
        )}
        {/* Each pane sits in a cell of its own: a grid's child is laid out with the whole grid, a cell's child on its own. */}
        <div className="nv-corps">
          <div className="nv-case">
            <div className="nv-liste" ref={liste} role="listbox" aria-label={traduire("Cartes")}>
              <LignesEnVue
                rows={rows}
                choisi={choisi}
                selection={selection}
                choisir={choisirLigne}
                cocher={cocherLigne}
                defileur={liste}
                suivi={suivreDefilement}
              />
              {rows.length < total && (
                <button type="button" className="btn-ghost nv-plus" disabled={charge} onClick={() => void charger(rows.length, requete, filtrePause)}>
                  {charge ? traduire("Chargement…") : traduire("Charger plus — {n}/{total}", { n: rows.length, total })}
                </button>
              )}
              {vide && <p className="deck-vide">{texteVide}</p>}
            </div>
          </div>
          <div className="nv-case">
            <div className="nv-detail">
              {note ? (
                <DetailNote
                  note={note}
                  affichage={affichage.get(note.id)}
                  edition={edition}
                  setEdition={setEdition}
                  basculerPause={() => void basculerPause(note)}
                  supprimer={() => void supprimer(note)}
                  enregistre={() => {
                    setEdition(false);
                    recharger();
                  }}
                />
              ) : rows.length > 0 ? (
                <p className="muted">{traduire("Sélectionne une carte.")}</p>
              ) : null}
            </div>
          </div>
        </div>
      </div>
      {deplacer && (
        <div
          className="modal-back"
          onMouseDown={(e) => {
            if (e.target === e.currentTarget) setDeplacer(false);
          }}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.stopPropagation();
              marquerTraitee(e.nativeEvent);
              setDeplacer(false);
            }
          }}
        >
          <div className="modal" role="dialog" aria-modal="true" aria-label={pluriel(selection.size, "Déplacer {n} note", "Déplacer {n} notes")}>
            <h2>{pluriel(selection.size, "Déplacer {n} note", "Déplacer {n} notes")}</h2>
            <p className="small">{traduire("Les cartes gardent leur avancement, leur historique et leurs pauses.")}</p>
            <ListeOptions options={(autres ?? []).map((d) => ({ id: d.id, nom: d.name }))} valeur={null} onChoisir={(id) => id && void deplacerVers(id)} />
            <div className="nv-pied">
              <button type="button" className="btn-ghost" onClick={() => setDeplacer(false)}>
                {traduire("Annuler")}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

/**
 * The rows in view (and a few more) of the loaded ones. It follows the list's
 * scrolling itself: a scroll step draws again only the rows, not the pane
 * and the header of the browser.
 */
const LignesEnVue = memo(function LignesEnVue({
  rows,
  choisi,
  selection,
  choisir,
  cocher,
  defileur,
  suivi,
}: {
  rows: readonly NoteSummary[];
  choisi: string | null;
  selection: ReadonlySet<string>;
  choisir: (id: string) => void;
  cocher: (id: string, shift: boolean) => void;
  defileur: RefObject<HTMLDivElement>;
  /** Set here to what follows the list's scrolling, for whoever scrolls it to call at once. */
  suivi: MutableRefObject<(() => void) | null>;
}) {
  // The rows to draw, before the end of the loaded ones is applied: a scroll within a row draws nothing again.
  const [plage, setPlage] = useState({ debut: 0, fin: Math.ceil(600 / HAUTEUR_LIGNE) + MARGE_LIGNES });
  const demandee = useRef(plage);
  const boite = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    // At the first drawing the list's own ref is not yet set when this runs
    // (a parent's ref comes after its children's effects): the rows' box,
    // whose parent the list is, is.
    const el = defileur.current ?? boite.current?.parentElement;
    if (!el) return;
    const mesurer = () => {
      const p = plageEnVue(el.scrollTop, el.clientHeight || 600, HAUTEUR_LIGNE, MARGE_LIGNES);
      // Compared here rather than in the state's update: a scroll within the rows drawn asks React for nothing.
      if (p.debut === demandee.current.debut && p.fin === demandee.current.fin) return;
      demandee.current = p;
      setPlage(p);
    };
    // The rows a scroll brings are drawn before the frame that follows the
    // scroll event is, rather than in a task after it, which would leave its
    // layout to the next frame's start on top of that frame's own.
    const surDefilement = () => flushSync(mesurer);
    mesurer();
    suivi.current = mesurer;
    el.addEventListener("scroll", surDefilement, { passive: true });
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(mesurer);
    ro?.observe(el);
    return () => {
      if (suivi.current === mesurer) suivi.current = null;
      el.removeEventListener("scroll", surDefilement);
      ro?.disconnect();
    };
  }, [defileur, suivi]);
  const debut = plage.debut;
  const fin = Math.min(rows.length, plage.fin);
  return (
    <div ref={boite} style={{ height: rows.length * HAUTEUR_LIGNE, position: "relative" }}>
      {rows.slice(debut, fin).map((n, k) => (
        <LigneNote key={n.id} note={n} rang={debut + k} choisie={n.id === choisi} cochee={selection.has(n.id)} choisir={choisir} cocher={cocher} />
      ))}
    </div>
  );
});

const LigneNote = memo(function LigneNote({
  note: n,
  rang,
  choisie,
  cochee,
  choisir,
  cocher,
}: {
  note: NoteSummary;
  rang: number;
  choisie: boolean;
  cochee: boolean;
  choisir: (id: string) => void;
  cocher: (id: string, shift: boolean) => void;
}) {
  const style: CSSProperties = { position: "absolute", top: rang * HAUTEUR_LIGNE, height: HAUTEUR_LIGNE, left: 0, right: 0 };
  const classes = ["nv-ligne", choisie ? "on" : "", n.suspendedCount > 0 ? "pause" : ""].filter(Boolean).join(" ");
  return (
    <div className={classes} style={style} role="option" aria-selected={choisie} data-note={n.id} onClick={() => choisir(n.id)}>
      <input
        type="checkbox"
        checked={cochee}
        title={traduire("Sélectionner (Maj+clic : jusqu'ici)")}
        aria-label={traduire("Sélectionner (Maj+clic : jusqu'ici)")}
        onClick={(e) => {
          // Not prevented: a prevented click has the browser put the box
          // back after React drew it checked, so it would show the old state.
          e.stopPropagation();
          cocher(n.id, e.shiftKey);
        }}
        onChange={() => undefined}
      />
      <span className="nv-type">{libelleDeNote(n)}</span>
      <span className="nv-resume">{texteResume(n)}</span>
      <span className="nv-n">{n.cardCount}</span>
    </div>
  );
});

function DetailNote({
  note,
  affichage,
  edition,
  setEdition,
  basculerPause,
  supprimer,
  enregistre,
}: {
  note: NoteSummary;
  affichage: Affichage | undefined;
  edition: boolean;
  setEdition: (e: boolean) => void;
  basculerPause: () => void;
  supprimer: () => void;
  enregistre: () => void;
}) {
  const titre = edition ? traduire("Modification") : libelleDeNote(note);
  const bouton = (
    <button type="button" className="icon-btn icon-btn-danger" title={traduire("Supprimer")} aria-label={traduire("Supprimer")} onClick={supprimer}>
      {ICONE_SUPPRIMER}
    </button>
  );
  return (
    <div className="nv-note">
      <div className="nv-note-tete">
        <div>
          <b>{titre}</b>
          <span className="small muted">
            {" "}
            {pluriel(note.cardCount, "{n} carte", "{n} cartes")}
            {note.suspendedCount > 0 && <> · {traduire("{n} en pause", { n: note.suspendedCount })}</>}
          </span>
        </div>
        <div className="nv-note-actions">
          {edition ? (
            <button type="button" className="btn-inline" onClick={() => setEdition(false)}>
              {traduire("Voir les cartes")}
            </button>
          ) : (
            <>
              <button type="button" className="btn-inline" onClick={basculerPause}>
                {note.suspendedCount > 0 ? traduire("Reprendre") : traduire("Mettre en pause")}
              </button>
              <button type="button" className="btn-inline" onClick={() => setEdition(true)}>
                {traduire("Modifier")}
              </button>
            </>
          )}
          {bouton}
        </div>
      </div>
      {edition ? (
        <ModifierNote key={note.id} note={note} onSaved={enregistre} onCancel={() => setEdition(false)} />
      ) : note.type === "image_occlusion" ? (
        <ApercuOcclusion key={note.id} fields={note.fields} />
      ) : (
        <CartesDeNote note={note} affichage={affichage} />
      )}
    </div>
  );
}

// Stepping through the rows redraws the pane in place; a note's faces are cleaned once per look of the note.
const CartesDeNote = memo(function CartesDeNote({ note, affichage }: { note: NoteSummary; affichage: Affichage | undefined }) {
  const { cartes, extra } = useMemo(() => {
    const champs = { ...champsDe(note.fields), ...(affichage ?? {}) };
    const brut = typeof champs.extra === "string" ? champs.extra : "";
    return {
      cartes: cartesDeLaNote(note.type, champs).map((c) => ({ ...c, recto: nettoyerHtml(c.recto), verso: nettoyerHtml(c.verso) })),
      extra: brut && nettoyerHtml(brut),
    };
  }, [note.type, note.fields, affichage]);
  return (
    <div className="nv-cartes">
      {cartes.map((c) => (
        <div key={c.index} className="nv-carte">
          {cartes.length > 1 && <div className="nv-carte-titre">{c.titre}</div>}
          <div className="label">{traduire("Question")}</div>
          <Face html={c.recto} />
          <div className="label">{traduire("Réponse")}</div>
          <Face html={c.verso} />
        </div>
      ))}
      {extra && (
        <div className="nv-extra">
          <div className="label">{traduire("Extra (verso)")}</div>
          <Face html={extra} />
        </div>
      )}
    </div>
  );
});

/** A cleaned face: plain text is drawn as text, with no markup to parse at each row stepped to. */
function Face({ html }: { html: string }) {
  if (!/[<&\r\0]/.test(html)) return <div className="nv-html">{html}</div>;
  return <div className="nv-html" dangerouslySetInnerHTML={{ __html: html }} />;
}

function ApercuOcclusion({ fields }: { fields: unknown }) {
  const occ = lireOcclusion(fields);
  const cadrage = cadrageOcclusion(occ?.imageKey ?? "");
  if (!occ) return <div className="occ-illisible">{traduire("Occlusion illisible.")}</div>;
  return (
    <div className="occ-carte">
      <div className="occ-boite" ref={cadrage.refBoite}>
        <div className="occ-cadre" style={cadrage.cadre ? { width: cadrage.cadre.w, height: cadrage.cadre.h } : undefined}>
          {cadrage.adresse ? (
            <img className="occ-image" src={cadrage.adresse} alt="" draggable={false} onLoad={(e) => cadrage.surImageChargee(e.currentTarget)} />
          ) : (
            <div className="occ-attente">{traduire("Chargement de l'image…")}</div>
          )}
          {occ.occlusions.map((m, i) => (
            <div key={i} className="occ-masque" style={styleDeMasque(m)}>
              <span className="occ-texte">{i + 1}</span>
            </div>
          ))}
        </div>
      </div>
      <ZoomOcclusion zoom={cadrage.zoom} setZoom={cadrage.setZoom} />
    </div>
  );
}
