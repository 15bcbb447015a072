// The side panel of a workshop pane: the document's notes and attachments,
// and its mistake notebook with the entry form fed by the capture.
import { useEffect, useMemo, useRef, useState } from "react";
import { FileText, Image as IconeImage, Link2, Mic, Paperclip, Trash2, X } from "lucide-react";
import { traduire } from "../lib/i18n";
import { decouperNomFichier, extensionMemo, extensionPhoto, libellePhoto, TAILLE_MIN_MEMO } from "../lib/library/atelier";
import { familleType, type AnnotationVue, type GenrePiece } from "../lib/library/carnet";
import { modLabel } from "../settings/raccourcis";
import { champEditable } from "../input/clavier";
import { imageDuPressePapiers, imageDuTransfert } from "../input/transfert";
import { CarteErreur, ChoixStatut } from "./CarteErreur";
import { brouillonVide, ouvrirPiece, type CarnetDuDocument, type PiecesDuDocument } from "./controleursCarnet";
import "./atelier.css";
import { carnet } from "../lib/library/carnetDeLaFenetre";

// ---- notes ----

export function ListeNotes({ notes, allerA }: { notes: readonly AnnotationVue[]; allerA: (page: number) => void }) {
  const [filtre, setFiltre] = useState<string | null>(null);
  const etiquettes = useMemo(() => {
    const m = new Map<string, { cle: string; texte: string; couleur: string; n: number }>();
    for (const a of notes) {
      const f = familleType(a.kind);
      const cle = `${f}/${a.intention ?? ""}`;
      const e = m.get(cle);
      if (e) e.n++;
      else m.set(cle, { cle, texte: carnet.libelleType(a.kind, a.intention), couleur: a.couleur, n: 1 });
    }
    return [...m.values()].sort((a, b) => b.n - a.n);
  }, [notes]);
  const cleDe = (a: AnnotationVue) => `${familleType(a.kind)}/${a.intention ?? ""}`;
  const montrees = [...notes].filter((a) => !filtre || cleDe(a) === filtre).sort((a, b) => a.page - b.page);
  return (
    <section className="at-notes">
      <h3>
        {traduire("Notes")}
        {notes.length > 0 && <span className="at-compte-titre">{montrees.length}</span>}
      </h3>
      {notes.length === 0 ? (
        <p className="muted small">
          {traduire(
            "Aucune note pour l'instant. Prends l'outil « Remarque » et sélectionne le passage qui te pose question — ou le post-it, pour marquer un endroit de la page.",
          )}
        </p>
      ) : (
        <>
          {etiquettes.length > 1 && (
            <div className="at-etiquettes" role="group">
              <button type="button" className="chip" aria-pressed={filtre === null} onClick={() => setFiltre(null)}>
                {traduire("Toutes")} <span className="at-compte-type">{notes.length}</span>
              </button>
              {etiquettes.map((e) => (
                <button key={e.cle} type="button" className="chip" aria-pressed={filtre === e.cle} onClick={() => setFiltre(filtre === e.cle ? null : e.cle)}>
                  <span className="at-point" style={{ background: e.couleur }} />
                  {e.texte} <span className="at-compte-type">{e.n}</span>
                </button>
              ))}
            </div>
          )}
          {montrees.length === 0 ? (
            <p className="muted small">{traduire("Aucune note avec cette étiquette.")}</p>
          ) : (
            <ul className="at-liste-notes">
              {montrees.map((a) => (
                <li key={a.id}>
                  <button type="button" className="at-ligne-note" title={a.texte ?? ""} onClick={() => allerA(a.page)}>
                    <span className="muted small">{traduire("p. {page}", { page: a.page })}</span>
                    <span className="at-etiquette" style={{ background: a.couleur }}>
                      {carnet.libelleType(a.kind, a.intention)}
                    </span>
                    <span className={a.texte?.trim() ? "" : "muted"}>{a.texte?.trim() || traduire("sans texte")}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}

// ---- the mistake entry form ----

export function SaisieErreur({
  carnet: c,
  armerCapture,
  captureArmee,
}: {
  carnet: CarnetDuDocument;
  armerCapture?: () => void;
  captureArmee: boolean;
}) {
  const b = c.brouillon;
  return (
    <form
      className="at-saisie-erreur"
      onSubmit={(e) => {
        e.preventDefault();
        void c.enregistrer().catch((err) => console.warn("[carnet] erreur non enregistrée", err));
      }}
    >
      <input
        className="input"
        value={b.titre}
        placeholder={traduire("Ce que j'ai raté (titre court)")}
        aria-label={traduire("Ce que j'ai raté (titre court)")}
        onChange={(e) => c.majBrouillon({ titre: e.target.value })}
      />
      <ChoixStatut statut={b.statut} choisir={(statut) => c.majBrouillon({ statut })} libelle={traduire("État")} />
      {b.extrait && (
        <div className="at-saisie-extrait">
          <blockquote className="err-extrait">{b.extrait.slice(0, 2000)}</blockquote>
          <button type="button" className="btn" onClick={() => c.majBrouillon({ extrait: "" })}>
            {traduire("Retirer le passage cité")}
          </button>
        </div>
      )}
      {b.image ? (
        <div className="at-saisie-capture">
          <img src={b.image.apercu} alt={traduire("Capture du passage")} />
          <button type="button" className="btn" onClick={c.retirerCapture}>
            {traduire("Retirer la capture")}
          </button>
        </div>
      ) : (
        armerCapture && (
          <button type="button" className="btn" aria-pressed={captureArmee} onClick={armerCapture}>
            {captureArmee ? traduire("Tire un rectangle sur le document…") : traduire("Capturer un passage")}
          </button>
        )
      )}
      <textarea
        className="input"
        rows={3}
        value={b.texte}
        placeholder={traduire("Pourquoi je me suis trompé, ce qu'il faut retenir…")}
        aria-label={traduire("Pourquoi je me suis trompé, ce qu'il faut retenir…")}
        onChange={(e) => c.majBrouillon({ texte: e.target.value })}
      />
      <footer className="at-saisie-pied">
        {b.page !== null && <span className="muted small">{traduire("p. {page}", { page: b.page })}</span>}
        <button type="submit" className="btn-add" disabled={c.enregistrement || brouillonVide(b)}>
          {c.enregistrement ? traduire("Enregistrement…") : traduire("Ajouter au carnet")}
        </button>
      </footer>
    </form>
  );
}

// ---- attachments ----

const GESTES_PIECE = [
  { cle: "fichier", libelle: "Fichier", aide: "Joindre un PDF, un Word, un tableur", icone: Paperclip },
  { cle: "photo", libelle: "Photo", aide: "Coller une capture, ou choisir une image du gestionnaire de fichiers", icone: IconeImage },
  { cle: "vocal", libelle: "Vocal", aide: "Dicter un mémo au micro", icone: Mic },
  { cle: "lien", libelle: "Lien", aide: "Garder l'adresse d'une page web", icone: Link2 },
] as const;
type Geste = (typeof GESTES_PIECE)[number]["cle"];

const ICONES_PIECE: Record<GenrePiece, typeof FileText> = { link: Link2, file: FileText, audio: Mic, image: IconeImage };

export function MemoVocal({ surFin, occupe }: { surFin: (m: { octets: Blob; secondes: number; titre: string }) => void; occupe: boolean }) {
  const [titre, setTitre] = useState("");
  const [debut, setDebut] = useState<number | null>(null);
  const [secondes, setSecondes] = useState(0);
  const [message, setMessage] = useState<string | null>(null);
  const enreg = useRef<{ r: MediaRecorder; flux: MediaStream; morceaux: Blob[] } | null>(null);
  const titreRef = useRef(titre);
  titreRef.current = titre;

  const lacher = () => {
    enreg.current?.flux.getTracks().forEach((t) => t.stop());
    enreg.current = null;
  };
  useEffect(() => () => {
    if (enreg.current?.r.state === "recording") enreg.current.r.onstop = null;
    lacher();
  }, []);
  useEffect(() => {
    if (debut === null) return;
    const t = setInterval(() => setSecondes(Math.floor((Date.now() - debut) / 1000)), 500);
    return () => clearInterval(t);
  }, [debut]);

  const commencer = async () => {
    setMessage(null);
    try {
      const flux = await navigator.mediaDevices.getUserMedia({ audio: true });
      const r = new MediaRecorder(flux);
      const morceaux: Blob[] = [];
      const depart = Date.now();
      r.ondataavailable = (e) => e.data.size > 0 && morceaux.push(e.data);
      r.onstop = () => {
        const octets = new Blob(morceaux, { type: r.mimeType || "audio/webm" });
        lacher();
        setDebut(null);
        if (octets.size <= TAILLE_MIN_MEMO) return;
        surFin({ octets, secondes: Math.round((Date.now() - depart) / 1000), titre: titreRef.current.trim() });
        setTitre("");
      };
      enreg.current = { r, flux, morceaux };
      r.start();
      setSecondes(0);
      setDebut(depart);
    } catch (e) {
      lacher();
      const nom = (e as { name?: string })?.name;
      setMessage(
        nom === "NotAllowedError" || nom === "SecurityError"
          ? traduire("Micro refusé. Autorise-le dans les réglages, ou dépose un fichier audio.")
          : traduire("Micro indisponible ici. Dépose un fichier audio à la place."),
      );
    }
  };

  return (
    <div className="at-memo">
      <input
        className="input"
        value={titre}
        onChange={(e) => setTitre(e.target.value)}
        placeholder={traduire("Titre du mémo (facultatif) — ex. : ce que je n'ai pas compris")}
        aria-label={traduire("Titre du mémo vocal")}
      />
      <button
        type="button"
        className="btn"
        disabled={occupe && debut === null}
        onClick={() => (debut === null ? void commencer() : enreg.current?.r.stop())}
      >
        {debut === null ? traduire("Enregistrer un mémo") : traduire("Arrêter ({secondes} s)", { secondes })}
      </button>
      {message && (
        <p className="qcm-erreur small" role="alert">
          {message}
        </p>
      )}
    </div>
  );
}

export function PiecesJointes({ pieces: c, titre = true }: { pieces: PiecesDuDocument; titre?: boolean }) {
  const [geste, setGeste] = useState<Geste | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [adresse, setAdresse] = useState("");
  const [nomLien, setNomLien] = useState("");
  const fichier = useRef<HTMLInputElement>(null);
  const image = useRef<HTMLInputElement>(null);
  const raccourci = modLabel("V");

  const ajouterFichier = async (f: File, genre?: GenrePiece) => {
    const { libelle, ext } = decouperNomFichier(f.name);
    await c.ajouter({ genre: genre ?? (f.type.startsWith("image/") ? "image" : "file"), libelle, fichier: f, ext });
    setGeste(null);
  };
  const ajouterPhoto = async (img: Blob) => {
    await c.ajouter({ genre: "image", libelle: libellePhoto(new Date()), fichier: img, ext: extensionPhoto(img.type) });
    setMessage(null);
    setGeste(null);
  };
  const rapporter = (p: Promise<unknown>) => p.catch((e) => setMessage(e instanceof Error ? e.message : String(e)));

  // While the photo panel is open, a paste outside a text field attaches the picture.
  const photoOuverte = geste === "photo";
  const ajouterPhotoRef = useRef(ajouterPhoto);
  ajouterPhotoRef.current = ajouterPhoto;
  useEffect(() => {
    if (!photoOuverte) return;
    const coller = (e: ClipboardEvent) => {
      if (champEditable(e.target)) return;
      const img = imageDuTransfert(e.clipboardData);
      if (!img) return;
      e.preventDefault();
      void ajouterPhotoRef.current(img);
    };
    window.addEventListener("paste", coller);
    return () => window.removeEventListener("paste", coller);
  }, [photoOuverte]);

  return (
    <section className="at-pieces">
      {titre && <h3>{traduire("Pièces jointes")}</h3>}
      <div className="at-gestes" role="group" aria-label={traduire("Qu'est-ce que tu accroches ?")}>
        {GESTES_PIECE.map((g) => (
          <button
            key={g.cle}
            type="button"
            className="chip"
            title={traduire(g.aide)}
            aria-pressed={geste === g.cle}
            onClick={() => {
              setMessage(null);
              setGeste(geste === g.cle ? null : g.cle);
            }}
          >
            <g.icone size={13} aria-hidden />
            {traduire(g.libelle)}
          </button>
        ))}
      </div>
      <input
        ref={fichier}
        type="file"
        hidden
        data-piece-fichier
        onChange={(e) => {
          const f = e.target.files?.[0];
          e.target.value = "";
          if (f) void rapporter(ajouterFichier(f));
        }}
      />
      <input
        ref={image}
        type="file"
        accept="image/*"
        hidden
        data-piece-image
        onChange={(e) => {
          const f = e.target.files?.[0];
          e.target.value = "";
          if (f) void rapporter(ajouterFichier(f, "image"));
        }}
      />
      {geste === "fichier" && (
        <div className="at-geste">
          <p className="muted small">
            {traduire("Un PDF, un Word, une photo du cahier. Le fichier est copié dans le dossier du groupe, à côté du poly dont il parle.")}
          </p>
          <button type="button" className="btn" disabled={c.occupe} onClick={() => fichier.current?.click()}>
            {c.occupe ? traduire("Copie en cours…") : traduire("Choisir un fichier")}
          </button>
        </div>
      )}
      {geste === "photo" && (
        <div className="at-geste">
          <p className="muted small">
            {traduire("Une capture d'écran, la photo du tableau, un bout de diaporama. Colle-la ({raccourci}) — ou va la chercher dans le gestionnaire de fichiers.", { raccourci })}
          </p>
          <button
            type="button"
            className="btn"
            disabled={c.occupe}
            onClick={async () => {
              const img = await imageDuPressePapiers();
              if (!img) setMessage(traduire("Le presse-papier ne se laisse pas lire : fais {raccourci} ici.", { raccourci }));
              else void rapporter(ajouterPhoto(img));
            }}
          >
            {traduire("Coller la photo")}
          </button>
          <button type="button" className="btn" disabled={c.occupe} onClick={() => image.current?.click()}>
            {traduire("Choisir une image…")}
          </button>
        </div>
      )}
      {geste === "vocal" && (
        <div className="at-geste">
          <MemoVocal
            occupe={c.occupe}
            surFin={(m) =>
              void rapporter(
                c.ajouter({
                  genre: "audio",
                  libelle: m.titre || traduire("Mémo {n} s", { n: m.secondes }),
                  fichier: m.octets,
                  ext: extensionMemo(m.octets.type),
                }),
              )
            }
          />
        </div>
      )}
      {geste === "lien" && (
        <form
          className="at-geste"
          onSubmit={(e) => {
            e.preventDefault();
            const url = adresse.trim();
            if (!url || c.occupe) return;
            void rapporter(
              c.ajouter({ genre: "link", libelle: nomLien.trim() || url, url }).then(() => {
                setAdresse("");
                setNomLien("");
                setGeste(null);
              }),
            );
          }}
        >
          <input className="input" autoFocus value={adresse} onChange={(e) => setAdresse(e.target.value)} placeholder="https://…" aria-label={traduire("Adresse du lien")} />
          <input
            className="input"
            value={nomLien}
            onChange={(e) => setNomLien(e.target.value)}
            placeholder={traduire("Nom du lien (facultatif)")}
            aria-label={traduire("Nom du lien")}
          />
          <button type="submit" className="btn" disabled={!adresse.trim() || c.occupe}>
            {traduire("Accrocher le lien")}
          </button>
        </form>
      )}
      {message && (
        <p className="qcm-erreur small" role="alert">
          {message}
        </p>
      )}
      {c.pieces.length === 0 ? (
        <p className="muted small">
          {traduire(
            "Rien d'accroché à ce poly. Le TD corrigé, la photo du tableau, le mémo vocal de la fin du cours : tout ce qui va AVEC le document se range ici.",
          )}
        </p>
      ) : (
        <ul className="at-liste-pieces">
          {c.pieces.map((p) => {
            const Icone = ICONES_PIECE[p.genre];
            return (
              <li key={p.id} data-piece={p.id}>
                <button type="button" className="at-ligne-piece" onClick={() => void rapporter(ouvrirPiece(p))}>
                  <Icone size={14} aria-hidden />
                  {p.libelle}
                </button>
                <button type="button" className="icon-btn" title={traduire("Retirer cette pièce")} aria-label={traduire("Retirer cette pièce")} onClick={() => c.supprimer(p.id)}>
                  <Trash2 size={13} aria-hidden />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

// ---- the panel ----

export function PanneauCarnet({
  onglet,
  choisirOnglet,
  fermer,
  notes,
  allerA,
  carnet: c,
  pieces,
  armerCapture,
  captureArmee,
}: {
  onglet: "notes" | "carnet";
  choisirOnglet: (o: "notes" | "carnet") => void;
  fermer: () => void;
  notes: readonly AnnotationVue[];
  allerA: (page: number) => void;
  carnet: CarnetDuDocument;
  pieces: PiecesDuDocument;
  armerCapture: () => void;
  captureArmee: boolean;
}) {
  return (
    <aside className="at-panneau" aria-label={traduire("Carnet")}>
      <header className="at-panneau-tete" role="tablist">
        <button type="button" role="tab" aria-selected={onglet === "notes"} className="at-onglet" onClick={() => choisirOnglet("notes")}>
          {traduire("Notes")}
          {notes.length > 0 && <span className="at-compte-titre">{notes.length}</span>}
        </button>
        <button type="button" role="tab" aria-selected={onglet === "carnet"} className="at-onglet" onClick={() => choisirOnglet("carnet")}>
          {traduire("Erreurs")}
          {c.nbOuvertes > 0 && <span className={`at-compte-titre${onglet === "carnet" ? " alerte" : ""}`}>{c.nbOuvertes}</span>}
        </button>
        <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={fermer}>
          <X size={14} aria-hidden />
        </button>
      </header>
      <div className="at-panneau-corps">
        {onglet === "notes" ? (
          <>
            <ListeNotes notes={notes} allerA={allerA} />
            <PiecesJointes pieces={pieces} />
          </>
        ) : (
          <>
            <SaisieErreur carnet={c} armerCapture={armerCapture} captureArmee={captureArmee} />
            {c.erreurs.length === 0 ? (
              <p className="muted small">
                {traduire(
                  "Rien dans le carnet pour ce document. Prends l'outil « erreur » et cadre ce que tu as raté, ou sélectionne le passage puis écris ici.",
                )}
              </p>
            ) : (
              <div className="at-erreurs">
                {c.erreurs.map((e) => (
                  <CarteErreur key={e.id} erreur={e} compacte surStatut={(s) => c.changerStatut(e.id, s)} surSupprimer={() => c.supprimer(e.id)} />
                ))}
              </div>
            )}
          </>
        )}
      </div>
    </aside>
  );
}

