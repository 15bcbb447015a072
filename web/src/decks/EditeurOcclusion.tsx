// The occlusion editor: masks drawn over a picture, each with an optional
// answer and hint, turned into cards by mode (all hidden, one hidden, groups),
// with undo and redo, the picture replaced or pasted, and the save.
import { useEffect, useRef, useState, type CSSProperties, type PointerEvent as EvPointeur } from "react";
import { ImagePlus, Redo2, Trash2, Undo2, X } from "lucide-react";
import { api } from "../lib/api";
import { messageOf } from "../lib/bridge";
import { pluriel, traduire, traduireMessage } from "../lib/i18n";
import { ecrireStockage } from "../lib/stockage";
import { enregistrerImageUrl } from "../lib/decks/images";
import { couleurDeGroupe, nettoyerMasque, styleDeMasque, type ModeOcclusion, type OcclusionMask } from "../lib/decks/occlusion";
import {
  CLE_MODE_OCC,
  appliquerGeste,
  groupesDisponibles,
  lireModeOcc,
  lireNumeroDeGroupe,
  masqueDuTrace,
  nombreDeCartes,
  rectangleEntre,
  type Geste,
  type Historique,
  type Rect,
} from "../lib/decks/editeurOcclusion";
import { useConfirm } from "../shell/dialogues";
import { marquerTraitee } from "../shell/echap";
import { actionBindingsLabel, matchesAction, modLabel } from "../settings/raccourcis";
import { ouvrirClavier } from "../input/clavier";
import { imageDuPressePapiers, imageDuTransfert } from "../input/transfert";
import { cadrageOcclusion, ZoomOcclusion } from "./cadrage";
import { dansUnChamp } from "../lib/champs";

export interface ImageOcclusion {
  key: string;
  url: string;
}

export interface EditeurOcclusionProps {
  deckId?: string | null;
  image: ImageOcclusion | null;
  /** Present when the host lets the picture be replaced. */
  onRemplacer?: (img: ImageOcclusion) => void;
  onRetirer?: () => void;
  onAdded?: () => void;
  sourceDocumentId?: string | null;
  /** Edit mode. */
  noteId?: string;
  masquesInitiaux?: OcclusionMask[];
  modeInitial?: ModeOcclusion;
  onSaved?: () => void;
  /** Masks dropped by the host itself (a new capture as background), without asking. */
  jetonVidage?: number;
}

const MODES: { mode: ModeOcclusion; bouton: string; titre: string; explication: string }[] = [
  {
    mode: "hideAll",
    bouton: "Tout caché",
    titre: "Tous les masques cachés, on en révèle un — apprentissage exhaustif",
    explication: "Chaque masque devient une carte, tous les autres restés cachés.",
  },
  {
    mode: "hideOne",
    bouton: "Un seul caché",
    titre: "Seul le masque testé est caché, le reste sert de contexte — rapports spatiaux",
    explication: "Chaque masque devient une carte, les autres visibles en contexte.",
  },
  {
    mode: "group",
    bouton: "Groupement",
    titre: "Plusieurs masques forment une seule carte (schéma numéroté + légende)",
    explication: "Chaque GROUPE devient une carte : tous ses masques s'ouvrent ensemble.",
  },
];

const DUREE_FLASH = 1400;

export function EditeurOcclusion(props: EditeurOcclusionProps) {
  const { deckId, image, onRemplacer, onRetirer, onAdded, sourceDocumentId, noteId, onSaved } = props;
  const edition = noteId !== undefined;
  const confirmer = useConfirm();
  const [h, setH] = useState<Historique>({ masques: props.masquesInitiaux ?? [], refaire: [] });
  const [mode, setModeBrut] = useState<ModeOcclusion>(() => props.modeInitial ?? lireModeOcc());
  const [groupe, setGroupe] = useState(1);
  const [choisi, setChoisi] = useState<string | null>(null);
  const [trace, setTrace] = useState<Rect | null>(null);
  const [occupe, setOccupe] = useState(false);
  const [erreur, setErreur] = useState<string | null>(null);
  const [flash, setFlash] = useState<string | null>(null);
  const pointeurs = useRef(new Set<number>());
  const depart = useRef<{ id: number; x: number; y: number } | null>(null);
  const cadreEl = useRef<HTMLDivElement>(null);
  const racine = useRef<HTMLDivElement>(null);
  const reponse = useRef<HTMLInputElement>(null);
  const fichier = useRef<HTMLInputElement>(null);
  const cadrage = cadrageOcclusion(image?.key ?? "", image?.url ?? null);
  const masques = h.masques;
  const etatRef = useRef({ masques, choisi });
  etatRef.current = { masques, choisi };

  const setMode = (m: ModeOcclusion) => {
    setModeBrut(m);
    ecrireStockage(CLE_MODE_OCC, m);
  };
  useEffect(() => {
    if (props.modeInitial) ecrireStockage(CLE_MODE_OCC, props.modeInitial);
  }, [props.modeInitial]);

  const geste = (g: Geste) => {
    setH((avant) => appliquerGeste(avant, g));
    if (g.genre === "annuler") setChoisi(null);
  };

  // A new picture (outside edit mode) starts a new set of masks.
  const cleImage = image?.key ?? "";
  const premiereImage = useRef(cleImage);
  useEffect(() => {
    if (premiereImage.current === cleImage) return;
    premiereImage.current = cleImage;
    if (edition) return;
    setH({ masques: [], refaire: [] });
    setChoisi(null);
    setTrace(null);
    setGroupe(1);
  }, [cleImage, edition]);

  useEffect(() => {
    if (props.jetonVidage === undefined) return;
    setH({ masques: [], refaire: [] });
    setChoisi(null);
    setGroupe(1);
  }, [props.jetonVidage]);

  // ---- replacing the picture ----

  const remplacerPar = async (f: Blob) => {
    if (!onRemplacer) return;
    const n = etatRef.current.masques.length;
    if (n > 0) {
      const ok = await confirmer({
        title: traduire("Remplacer l'image de fond ?"),
        message: pluriel(
          n,
          "Les {n} masque déjà tracé seront perdu : ils visent l'image actuelle.",
          "Les {n} masques déjà tracés seront perdus : ils visent l'image actuelle.",
        ),
        okLabel: traduire("Remplacer"),
        danger: true,
      });
      if (!ok) return;
    }
    try {
      const img = await enregistrerImageUrl(f);
      setErreur(null);
      onRemplacer(img);
    } catch (err) {
      setErreur(traduire("Échec de l'image : {erreur}", { erreur: messageOf(err) }));
    }
  };

  const collerDepuisLePressePapier = async () => {
    const f = await imageDuPressePapiers().catch(() => null);
    if (f) await remplacerPar(f);
    else setErreur(traduire("Le presse-papier ne se laisse pas lire : fais {touche} ici.", { touche: modLabel("V") }));
  };

  useEffect(() => {
    if (!onRemplacer) return;
    const coller = (e: ClipboardEvent) => {
      if (dansUnChamp(e.target) || (e.target instanceof Element && e.target.closest(".st-poly"))) return;
      const f = imageDuTransfert(e.clipboardData);
      if (!f) return;
      e.preventDefault();
      void remplacerPar(f);
    };
    window.addEventListener("paste", coller);
    return () => window.removeEventListener("paste", coller);
  });

  // ---- keys ----

  useEffect(() => {
    const touche = (e: KeyboardEvent) => {
      if (matchesAction(e, "save")) {
        e.preventDefault();
        void enregistrer();
        return;
      }
      if (etatRef.current.choisi !== null || dansUnChamp(e.target) || dansUnChamp(document.activeElement)) return;
      if (matchesAction(e, "undo")) {
        e.preventDefault();
        geste({ genre: "annuler" });
      } else if (matchesAction(e, "redo")) {
        e.preventDefault();
        geste({ genre: "retablir" });
      } else if (matchesAction(e, "occGroupeSuivant")) {
        e.preventDefault();
        setGroupe((g) => g + 1);
      } else if (matchesAction(e, "occGroupePrecedent")) {
        e.preventDefault();
        setGroupe((g) => Math.max(1, g - 1));
      }
    };
    window.addEventListener("keydown", touche);
    return () => window.removeEventListener("keydown", touche);
  });

  // ---- drawing ----

  const fraction = (e: { clientX: number; clientY: number }) => {
    const r = cadreEl.current!.getBoundingClientRect();
    return { x: (e.clientX - r.left) / r.width, y: (e.clientY - r.top) / r.height };
  };

  const appui = (e: EvPointeur<HTMLDivElement>) => {
    if (choisi !== null) return;
    if (e.pointerType === "mouse" && e.button !== 0) return;
    if ((e.target as Element).closest(".occ-ed-masque")) return;
    pointeurs.current.add(e.pointerId);
    if (pointeurs.current.size > 1) {
      depart.current = null;
      setTrace(null);
      return;
    }
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const p = fraction(e);
    depart.current = { id: e.pointerId, ...p };
    setTrace({ x: p.x, y: p.y, w: 0, h: 0 });
  };
  const bouge = (e: EvPointeur<HTMLDivElement>) => {
    const d = depart.current;
    if (!d || d.id !== e.pointerId) return;
    setTrace(rectangleEntre(d, fraction(e)));
  };
  const relache = (e: EvPointeur<HTMLDivElement>) => {
    pointeurs.current.delete(e.pointerId);
    const d = depart.current;
    if (!d || d.id !== e.pointerId) return;
    depart.current = null;
    setTrace(null);
    const m = masqueDuTrace(rectangleEntre(d, fraction(e)), mode, groupe);
    if (m) geste({ genre: "ajouter", masque: m });
  };
  const annule = (e: EvPointeur<HTMLDivElement>) => {
    pointeurs.current.delete(e.pointerId);
    if (depart.current?.id === e.pointerId) {
      depart.current = null;
      setTrace(null);
    }
  };

  const changerMasque = (id: string, change: Partial<OcclusionMask>) =>
    setH((avant) => ({ ...avant, masques: avant.masques.map((m) => (m.id === id ? { ...m, ...change } : m)) }));

  const fermerPanneau = (focusImage = false) => {
    setChoisi(null);
    if (focusImage) racine.current?.focus();
  };

  // ---- save ----

  const cartes = nombreDeCartes(masques, mode);
  const peutEnregistrer = masques.length > 0 && image !== null && (edition || Boolean(deckId)) && !occupe;

  async function enregistrer() {
    const { masques: liste } = etatRef.current;
    if (liste.length === 0 || !image || (!edition && !deckId) || occupe) return;
    setOccupe(true);
    setErreur(null);
    const champs = { imageKey: image.key, mode, occlusions: liste.map(nettoyerMasque) };
    try {
      if (edition) {
        const { note } = await api.getNote(noteId!);
        const stockes = (note.fields ?? {}) as Record<string, unknown>;
        await api.updateNote(noteId!, { ...stockes, ...champs });
        onSaved?.();
      } else {
        const n = nombreDeCartes(liste, mode);
        await api.createNote(deckId!, "image_occlusion", champs, sourceDocumentId ?? null);
        setFlash(pluriel(n, "{n} carte ajoutée ✓", "{n} cartes ajoutées ✓"));
        setTimeout(() => setFlash(null), DUREE_FLASH);
        setH({ masques: [], refaire: [] });
        setChoisi(null);
        setGroupe(1);
        onAdded?.();
      }
    } catch (err) {
      setErreur(traduireMessage(messageOf(err)));
    } finally {
      setOccupe(false);
    }
  }

  const explication = MODES.find((m) => m.mode === mode)!.explication;
  const groupes = groupesDisponibles(masques, groupe);
  const libelleAjout = edition
    ? traduire("Enregistrer les modifications")
    : cartes === 0
      ? traduire("Ajouter des cartes")
      : pluriel(cartes, "Ajouter {n} carte", "Ajouter {n} cartes");

  const choixFichier = (
    <input
      ref={fichier}
      type="file"
      accept="image/*"
      hidden
      onChange={(e) => {
        const f = e.target.files?.[0];
        e.target.value = "";
        if (f) void remplacerPar(f);
      }}
    />
  );

  if (!image) {
    return (
      <div className="occ-ed occ-ed-vide" ref={racine} tabIndex={-1}>
        <p>
          {traduireEnLignes(traduire("Capture une zone du poly (tire un rectangle dessus),{br}ou colle une photo — elle deviendra le fond à masquer.", { br: "\n" }))}
        </p>
        {onRemplacer && (
          <div className="occ-ed-vide-actions">
            <button type="button" className="btn-ghost" onClick={() => fichier.current?.click()}>
              {traduire("Choisir une image…")}
            </button>
            <button type="button" className="btn-ghost" onClick={() => void collerDepuisLePressePapier()}>
              {traduire("Coller une image ({touche})", { touche: modLabel("V") })}
            </button>
            {choixFichier}
          </div>
        )}
        {erreur && <p className="ed-message">{erreur}</p>}
      </div>
    );
  }

  const masqueChoisi = masques.find((m) => m.id === choisi) ?? null;

  return (
    <div
      className="occ-ed"
      ref={racine}
      tabIndex={-1}
      onMouseDown={(e) => {
        if (!onRemplacer) return;
        const t = e.target as Element;
        if (t.closest("input, textarea, button, select, [contenteditable]")) return;
        racine.current?.focus({ preventScroll: true });
      }}
    >
      <div className="occ-ed-barre">
        <div className="seg" role="group" aria-label={traduire("Mode")}>
          {MODES.map((m) => (
            <button key={m.mode} type="button" className={mode === m.mode ? "on" : undefined} aria-pressed={mode === m.mode} title={traduire(m.titre)} onClick={() => setMode(m.mode)}>
              {traduire(m.bouton)}
            </button>
          ))}
        </div>
        <button
          type="button"
          className="icon-btn"
          disabled={masques.length === 0}
          title={traduire("Annuler le dernier masque ({touche})", { touche: actionBindingsLabel("undo") })}
          aria-label={traduire("Annuler le dernier masque ({touche})", { touche: actionBindingsLabel("undo") })}
          onClick={() => geste({ genre: "annuler" })}
        >
          <Undo2 size={14} aria-hidden />
        </button>
        <button
          type="button"
          className="icon-btn"
          disabled={h.refaire.length === 0}
          title={traduire("Rétablir ({touche})", { touche: actionBindingsLabel("redo") })}
          aria-label={traduire("Rétablir ({touche})", { touche: actionBindingsLabel("redo") })}
          onClick={() => geste({ genre: "retablir" })}
        >
          <Redo2 size={14} aria-hidden />
        </button>
        <ZoomOcclusion zoom={cadrage.zoom} setZoom={cadrage.setZoom} />
        {onRemplacer && (
          <>
            <button type="button" className="icon-btn" title={traduire("Choisir une autre image (ou colle-en une)")} aria-label={traduire("Choisir une autre image (ou colle-en une)")} onClick={() => fichier.current?.click()}>
              <ImagePlus size={14} aria-hidden />
            </button>
            {choixFichier}
          </>
        )}
        {!edition && onRetirer && (
          <button type="button" className="icon-btn" title={traduire("Retirer l'image")} aria-label={traduire("Retirer l'image")} onClick={onRetirer}>
            <Trash2 size={14} aria-hidden />
          </button>
        )}
      </div>

      {mode === "group" && (
        <div className="occ-ed-groupes" role="group" aria-label={traduire("Groupe à tracer")}>
          <span className="small">{traduire("Groupe à tracer")}</span>
          {groupes.map((g) => {
            const n = masques.filter((m) => m.g === g).length;
            return (
              <button
                key={g}
                type="button"
                className={g === groupe ? "occ-ed-groupe on" : "occ-ed-groupe"}
                style={{ "--g": couleurDeGroupe(g) } as CSSProperties}
                aria-pressed={g === groupe}
                title={traduire("Tracer dans le groupe {g} ({n} masque(s)) — une carte", { g, n })}
                onClick={() => setGroupe(g)}
              >
                G{g}
                {n > 0 && <span className="occ-ed-n">{n}</span>}
              </button>
            );
          })}
          <button type="button" className="icon-btn" disabled={groupe <= 1} title={traduire("Groupe précédent ({touche})", { touche: actionBindingsLabel("occGroupePrecedent") })} onClick={() => setGroupe((g) => Math.max(1, g - 1))}>
            −
          </button>
          <input
            type="number"
            min={1}
            className="occ-ed-numero"
            value={groupe}
            aria-label={traduire("Numéro du groupe à tracer")}
            onChange={(e) => setGroupe(lireNumeroDeGroupe(e.target.value))}
          />
          <button type="button" className="icon-btn" title={traduire("Groupe suivant ({touche})", { touche: actionBindingsLabel("occGroupeSuivant") })} onClick={() => setGroupe((g) => g + 1)}>
            +
          </button>
        </div>
      )}

      <div className="occ-boite occ-ed-boite" ref={cadrage.refBoite}>
        <div
          ref={cadreEl}
          className="occ-cadre occ-ed-cadre"
          style={cadrage.cadre ? { width: cadrage.cadre.w, height: cadrage.cadre.h } : undefined}
          onPointerDown={appui}
          onPointerMove={bouge}
          onPointerUp={relache}
          onPointerCancel={annule}
        >
          {cadrage.adresse ? (
            <img className="occ-image" src={cadrage.adresse} alt="" draggable={false} onLoad={(e) => cadrage.surImageChargee(e.currentTarget)} />
          ) : (
            <div className="occ-attente">{traduire("Chargement de l'image…")}</div>
          )}
          {masques.map((m, i) => {
            const couleur = mode === "group" && m.g && m.g > 0 ? couleurDeGroupe(m.g) : undefined;
            const style: CSSProperties = { ...styleDeMasque(m), ...(couleur ? { background: couleur + "b3", borderColor: couleur } : {}) };
            return (
              <div
                key={m.id}
                className={m.id === choisi ? "occ-ed-masque on" : "occ-ed-masque"}
                style={style}
                data-masque={m.id}
                onPointerDown={(e) => {
                  e.stopPropagation();
                  setChoisi(m.id);
                  ouvrirClavier();
                }}
              >
                <span className="occ-ed-numero-masque">{mode === "group" && m.g && m.g > 0 ? `G${m.g}` : i + 1}</span>
                <button
                  type="button"
                  className="occ-ed-suppr"
                  title={traduire("Supprimer")}
                  aria-label={traduire("Supprimer")}
                  onPointerDown={(e) => e.stopPropagation()}
                  onClick={() => {
                    geste({ genre: "supprimer", id: m.id });
                    if (choisi === m.id) setChoisi(null);
                  }}
                >
                  <X size={10} aria-hidden />
                </button>
              </div>
            );
          })}
          {trace && <div className="occ-ed-trace" style={styleDeMasque(trace)} />}
        </div>
      </div>

      {masqueChoisi && (
        <PanneauReponse
          masque={masqueChoisi}
          groupes={mode === "group" ? groupes : null}
          changer={(c) => changerMasque(masqueChoisi.id, c)}
          fermer={fermerPanneau}
          refReponse={reponse}
        />
      )}

      <p className="small muted">{traduire(explication)}</p>
      <div className="occ-ed-pied">
        <span className="small">
          {pluriel(masques.length, "{n} masque", "{n} masques")} · {pluriel(cartes, "{n} carte", "{n} cartes")}
        </span>
        {flash && <span className="ed-flash">{flash}</span>}
        {erreur && <span className="ed-message">{erreur}</span>}
        <button type="button" className="btn-add" disabled={!peutEnregistrer} onClick={() => void enregistrer()}>
          {occupe ? traduire("Enregistrement…") : libelleAjout}
        </button>
      </div>
    </div>
  );
}

function traduireEnLignes(texte: string) {
  return texte.split("\n").map((l, i) => (
    <span key={i}>
      {i > 0 && <br />}
      {l}
    </span>
  ));
}

function PanneauReponse({
  masque,
  groupes,
  changer,
  fermer,
  refReponse,
}: {
  masque: OcclusionMask;
  groupes: number[] | null;
  changer: (c: Partial<OcclusionMask>) => void;
  fermer: (focusImage?: boolean) => void;
  refReponse: React.RefObject<HTMLInputElement>;
}) {
  useEffect(() => {
    refReponse.current?.focus();
  }, [masque.id, refReponse]);
  return (
    <div className="occ-ed-panneau">
      {groupes && (
        <div className="occ-ed-groupes">
          <span className="small">{traduire("Groupe")}</span>
          {groupes.map((g) => (
            <button
              key={g}
              type="button"
              className={masque.g === g ? "occ-ed-groupe on" : "occ-ed-groupe"}
              title={traduire("Mettre ce masque dans le groupe {g}", { g })}
              onClick={() => changer({ g })}
            >
              G{g}
            </button>
          ))}
        </div>
      )}
      <input
        ref={refReponse}
        value={masque.answer ?? ""}
        placeholder={traduire("Note / réponse (optionnel — l'image suffit)")}
        aria-label={traduire("Note / réponse (optionnel — l'image suffit)")}
        onChange={(e) => changer({ answer: e.target.value })}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
            e.preventDefault();
            fermer(true);
          } else if (e.key === "Escape") {
            e.preventDefault();
            marquerTraitee(e.nativeEvent);
            fermer();
          }
        }}
      />
      <input
        value={masque.hint ?? ""}
        placeholder={traduire("Indice (optionnel)")}
        aria-label={traduire("Indice (optionnel)")}
        onChange={(e) => changer({ hint: e.target.value })}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
            e.preventDefault();
            fermer();
          }
        }}
      />
      <button type="button" className="btn-add" onClick={() => fermer()}>
        {traduire("OK")}
      </button>
    </div>
  );
}
