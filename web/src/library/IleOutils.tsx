// The tool island at the bottom of a workshop pane: the tools, the armed
// types and their editor, the pencil colours, the finger button, the
// notebook buttons, undo and redo, the line about scanned pages, and the
// instruction of the current tool.
import { useEffect, useReducer, useState } from "react";
import {
  BookMarked,
  Eraser,
  Hand,
  Highlighter,
  MessageSquareText,
  MousePointer2,
  NotebookPen,
  Pencil,
  Redo2,
  ScanLine,
  Settings2,
  StickyNote,
  Undo2,
  X,
} from "lucide-react";
import { useConfirm, usePrompt } from "../shell/dialogues";
import { aEcranTactile } from "../lib/shell/fenetres";
import { pluriel, traduire } from "../lib/i18n";
import {
  badge,
  consigneOutil,
  CONSIGNE_DOIGT,
  OUTILS_ATELIER,
  type OutilAtelier,
  type TypesArmes,
} from "../lib/library/atelier";
import { estTypeParDefaut, PALETTES_ANNOTATION, type FamilleType, type GenreAnnotation } from "../lib/library/carnet";
import { actionBindingsLabel } from "../settings/raccourcis";
import { choisirModeDoigt, EVENEMENT_DOIGT_REFUSE, styletVu, useModeDoigt } from "../input/doigt";
import type { ReconnaissanceDuDocument } from "./reconnaissanceDuDocument";
import { useRelecture } from "./relecture";
import { carnet } from "../lib/library/carnetDeLaFenetre";

const ICONES: Record<string, typeof Pencil> = {
  lecture: MousePointer2,
  surligneur: Highlighter,
  remarque: MessageSquareText,
  crayon: Pencil,
  postit: StickyNote,
  gomme: Eraser,
};

/** The family whose types a tool writes. */
export function familleDeLOutil(outil: OutilAtelier): FamilleType | null {
  if (outil === "surligneur") return "surlignage";
  if (outil === "postit") return "postit";
  if (outil === "remarque") return "remarque";
  return null;
}

const TITRES_EDITEUR: Record<FamilleType, string> = {
  surlignage: "Types de surlignage",
  postit: "Types de post-it",
  remarque: "Types de remarque",
};

function EditeurTypes({
  famille,
  armer,
  fermer,
  surChangement,
}: {
  famille: FamilleType;
  armer: (cle: string) => void;
  fermer: () => void;
  surChangement: () => void;
}) {
  const kind: GenreAnnotation = famille;
  const demander = usePrompt();
  const confirmer = useConfirm();
  const palette = PALETTES_ANNOTATION[kind];
  const [nouvelle, setNouvelle] = useState(palette[0]);
  const [types, relire] = useRelecture(() => carnet.listerTypes(kind), [kind]);
  const apres = async (p: Promise<unknown>) => {
    await p;
    relire();
    surChangement();
  };

  const renommer = async (cle: string) => {
    const ancien = carnet.libelleType(kind, cle);
    const nom = await demander({ title: traduire("Nom du type"), defaultValue: ancien });
    if (!nom || !nom.trim()) return;
    const n = carnet.compterAnnotationsDuType(kind, cle);
    if (n > 0) {
      const ok = await confirmer({
        title: traduire("Renommer « {ancien} » en « {nouveau} » ?", { ancien, nouveau: nom.trim() }),
        message: pluriel(
          n,
          "{n} annotation porte déjà ce type : elle sera réétiquetée, sur tous les documents.",
          "{n} annotations portent déjà ce type : elles seront réétiquetées, sur tous les documents.",
          { n },
        ),
        okLabel: traduire("Renommer"),
      });
      if (!ok) return;
    }
    await apres(carnet.renommerType(kind, cle, nom));
  };

  const creer = async () => {
    const nom = await demander({
      title: traduire("Nouveau type"),
      placeholder: famille === "postit" ? traduire("À demander au prof, Définition…") : traduire("Important, Piège, Chiffre clé…"),
    });
    if (!nom || !nom.trim()) return;
    const cle = await carnet.ajouterType(kind, nom, nouvelle);
    await apres(Promise.resolve());
    if (cle) armer(cle);
  };

  return (
    <section className="at-editeur-types" aria-label={traduire(TITRES_EDITEUR[famille])}>
      <header>
        <h3>{traduire(TITRES_EDITEUR[famille])}</h3>
        <button type="button" className="icon-btn" aria-label={traduire("Fermer")} title={traduire("Fermer")} onClick={fermer}>
          <X size={14} aria-hidden />
        </button>
      </header>
      <p className="muted small">
        {traduire("Le type est écrit sur l'annotation : il se retrouve sur les autres appareils, et sa couleur ne veut plus dire « jaune » mais « important ».")}
      </p>
      <ul>
        {types.map((t) => {
          const n = carnet.compterAnnotationsDuType(kind, t.cle);
          const libelle = carnet.libelleType(kind, t.cle);
          return (
            <li key={t.cle} className="at-type-ligne">
              <button type="button" className="chip" title={traduire("Armer ce type")} onClick={() => armer(t.cle)}>
                <span className="at-point" style={{ background: t.couleur }} />
                {libelle}
                {n > 0 && <span className="at-compte-type">{n}</span>}
              </button>
              <span className="at-nuancier">
                {palette.map((c) => (
                  <button
                    key={c}
                    type="button"
                    className="at-nuance"
                    style={{ background: c }}
                    aria-pressed={c === t.couleur}
                    title={traduire("Peindre « {type} » en {couleur}", { type: libelle, couleur: c })}
                    aria-label={traduire("Peindre « {type} » en {couleur}", { type: libelle, couleur: c })}
                    onClick={() => void apres(carnet.recolorerType(kind, t.cle, c))}
                  />
                ))}
              </span>
              <button type="button" className="btn" onClick={() => void renommer(t.cle)}>
                {traduire("Renommer ce type")}
              </button>
              {n === 0 && !estTypeParDefaut(kind, t.cle) && (
                <button type="button" className="btn" onClick={() => void apres(carnet.retirerType(kind, t.cle))}>
                  {traduire("Retirer ce type de la liste")}
                </button>
              )}
            </li>
          );
        })}
      </ul>
      <div className="at-type-nouveau">
        <span className="at-nuancier">
          {palette.map((c) => (
            <button
              key={c}
              type="button"
              className="at-nuance"
              style={{ background: c }}
              aria-pressed={c === nouvelle}
              aria-label={traduire("Couleur {couleur}", { couleur: c })}
              onClick={() => setNouvelle(c)}
            />
          ))}
        </span>
        <button type="button" className="btn" onClick={() => void creer()}>
          {traduire("Nouveau type")}
        </button>
      </div>
    </section>
  );
}

const DUREE_SIGNAL_MS = 4000;

/** The finger's mode, on touch screens: whether a finger holds the tool or scrolls. */
export function BoutonDoigt({ surChangement }: { surChangement?: () => void }) {
  const mode = useModeDoigt();
  const [refus, setRefus] = useState(false);
  useEffect(() => {
    let t: ReturnType<typeof setTimeout> | undefined;
    const signal = () => {
      setRefus(true);
      clearTimeout(t);
      t = setTimeout(() => setRefus(false), DUREE_SIGNAL_MS);
    };
    window.addEventListener(EVENEMENT_DOIGT_REFUSE, signal);
    return () => {
      window.removeEventListener(EVENEMENT_DOIGT_REFUSE, signal);
      clearTimeout(t);
    };
  }, []);
  if (!aEcranTactile()) return null;
  if (styletVu() && mode === "defile" && !refus) return null;
  const tient = mode === "outil";
  return (
    <button
      type="button"
      className={`at-outil at-doigt${refus ? " signale" : ""}`}
      aria-pressed={tient}
      title={
        tient
          ? traduire("Le doigt trace. Deux doigts pour déplacer ou zoomer. Toucher pour rendre le doigt au défilement.")
          : traduire("Le doigt fait défiler (le stylet trace). Toucher pour donner l'outil au doigt.")
      }
      onClick={() => {
        choisirModeDoigt(tient ? "defile" : "outil");
        setRefus(false);
        surChangement?.();
      }}
    >
      <Hand size={16} aria-hidden />
      <span>{tient ? traduire("Le doigt trace") : traduire("Le doigt fait défiler")}</span>
    </button>
  );
}

export interface ProprietesIle {
  outil: OutilAtelier;
  choisirOutil: (o: OutilAtelier) => void;
  couleurCrayon: string;
  choisirCouleur: (c: string) => void;
  armes: TypesArmes;
  armer: (f: FamilleType, cle: string) => void;
  annuler: () => void;
  peutAnnuler: boolean;
  refaire: () => void;
  peutRefaire: boolean;
  panneau: "notes" | "carnet" | null;
  basculerPanneau: (t: "notes" | "carnet") => void;
  nbNotes: number;
  nbOuvertes: number;
  pageSansTexte: boolean;
  ocr: ReconnaissanceDuDocument | null;
  page: number;
}

function LigneOcr({ ocr, page }: { ocr: ReconnaissanceDuDocument; page: number }) {
  const a = ocr.avance;
  if (a) {
    return (
      <div className="at-ile-ocr" role="status">
        <span className="at-roue" aria-hidden="true" />
        {a.auto && a.total <= 1
          ? traduire("Reconnaissance de la page…")
          : `${a.faites} / ${a.total} ${a.reperage ? traduire("pages parcourues…") : traduire("pages reconnues…")}`}
        <button type="button" className="btn" onClick={ocr.arreter}>
          {traduire("Arrêter")}
        </button>
      </div>
    );
  }
  if (ocr.suspendu) {
    return (
      <div className="at-ile-ocr">
        {traduire("Reconnaissance arrêtée.")}
        <button type="button" className="btn" onClick={() => ocr.reconnaitreUne(page)}>
          {traduire("Reprendre sur cette page")}
        </button>
        <button type="button" className="btn" onClick={ocr.reconnaitreTout}>
          {traduire("Tout le document")}
        </button>
      </div>
    );
  }
  if (ocr.pages.has(page)) {
    return (
      <div className="at-ile-ocr">
        {traduire("Aucun mot reconnu sur cette page (schéma, ou photocopie trop pâle).")}
        <button type="button" className="btn" onClick={ocr.reconnaitreTout}>
          {traduire("Reconnaître le reste du document")}
        </button>
      </div>
    );
  }
  return (
    <div className="at-ile-ocr">
      <ScanLine size={14} aria-hidden />
      {traduire("Page scannée — reconnaissance en attente.")}
      <button type="button" className="btn" onClick={ocr.reconnaitreTout}>
        {traduire("Tout le document")}
      </button>
    </div>
  );
}

export function IleOutils(p: ProprietesIle) {
  const [editeur, setEditeur] = useState(false);
  const [modeChange, setModeChange] = useState(false);
  const mode = useModeDoigt();
  const [, relire] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    void carnet.chargerTypes().then(relire);
  }, []);
  useEffect(() => {
    if (!modeChange) return;
    const t = setTimeout(() => setModeChange(false), DUREE_SIGNAL_MS);
    return () => clearTimeout(t);
  }, [modeChange]);

  const famille = familleDeLOutil(p.outil);
  const consigne = modeChange
    ? traduire(mode === "outil" ? CONSIGNE_DOIGT.outil : CONSIGNE_DOIGT.defile)
    : consigneOutil(p.outil, mode === "outil", p.pageSansTexte);
  const annulerTouche = actionBindingsLabel("undo");
  const refaireTouche = actionBindingsLabel("redo");

  return (
    <div className="at-ile-zone" data-ile>
      {editeur && famille && <EditeurTypes famille={famille} armer={(c) => p.armer(famille, c)} fermer={() => setEditeur(false)} surChangement={relire} />}
      {famille && (
        <div className="at-ile-types" role="group" aria-label={traduire(TITRES_EDITEUR[famille])}>
          {carnet.listerTypes(famille).map((t) => (
            <button
              key={t.cle}
              type="button"
              className="chip at-type-arme"
              aria-pressed={p.armes[famille] === t.cle}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => p.armer(famille, t.cle)}
            >
              <span className="at-point" style={{ background: t.couleur }} />
              {carnet.libelleType(famille, t.cle)}
            </button>
          ))}
          <button
            type="button"
            className="icon-btn"
            title={traduire("Nommer, recolorer ou supprimer des types")}
            aria-label={traduire("Nommer, recolorer ou supprimer des types")}
            aria-pressed={editeur}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => setEditeur((o) => !o)}
          >
            <Settings2 size={14} aria-hidden />
          </button>
        </div>
      )}
      {p.outil === "crayon" && (
        <div className="at-ile-types" role="group" aria-label={traduire("Couleur du crayon")}>
          {PALETTES_ANNOTATION.trace.map((c) => (
            <button
              key={c}
              type="button"
              className="at-nuance"
              style={{ background: c }}
              aria-pressed={p.couleurCrayon === c}
              title={traduire("Couleur {couleur}", { couleur: c })}
              aria-label={traduire("Couleur {couleur}", { couleur: c })}
              onClick={() => p.choisirCouleur(c)}
            />
          ))}
        </div>
      )}
      <div className="at-ile" role="toolbar" aria-label={traduire("Outils du document")}>
        {OUTILS_ATELIER.map((o) => {
          const Icone = ICONES[o.cle];
          return (
            <button
              key={o.cle}
              type="button"
              className="at-outil"
              aria-pressed={p.outil === o.cle}
              title={traduire(o.aide)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => p.choisirOutil(p.outil === o.cle && o.cle !== "lecture" ? "lecture" : o.cle)}
            >
              <Icone size={16} aria-hidden />
              <span>{traduire(o.libelle)}</span>
            </button>
          );
        })}
        <BoutonDoigt surChangement={() => setModeChange(true)} />
        <span className="at-ile-sep" aria-hidden="true" />
        <button
          type="button"
          className="at-outil"
          aria-pressed={p.outil === "erreur"}
          title={traduire("Noter une erreur sur ce passage (carnet d'erreurs)")}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => p.choisirOutil("erreur")}
        >
          <NotebookPen size={16} aria-hidden />
          <span>{traduire("Noter une erreur")}</span>
        </button>
        <button
          type="button"
          className="at-outil"
          aria-pressed={p.panneau === "carnet"}
          title={traduire("Mon carnet d'erreurs sur ce document")}
          onClick={() => p.basculerPanneau("carnet")}
        >
          <BookMarked size={16} aria-hidden />
          <span>{traduire("Carnet d'erreurs")}</span>
          {badge(p.nbOuvertes) && <span className="at-badge alerte">{badge(p.nbOuvertes)}</span>}
        </button>
        <button
          type="button"
          className="at-outil"
          aria-pressed={p.panneau === "notes"}
          title={traduire("Mes notes et pièces jointes sur ce document")}
          onClick={() => p.basculerPanneau("notes")}
        >
          <StickyNote size={16} aria-hidden />
          <span>{traduire("Mes notes")}</span>
          {badge(p.nbNotes) && <span className="at-badge">{badge(p.nbNotes)}</span>}
        </button>
        <span className="at-ile-sep" aria-hidden="true" />
        <button
          type="button"
          className="icon-btn"
          disabled={!p.peutAnnuler}
          title={traduire("Annuler la dernière action ({raccourci})", { raccourci: annulerTouche })}
          aria-label={traduire("Annuler la dernière action ({raccourci})", { raccourci: annulerTouche })}
          onClick={p.annuler}
        >
          <Undo2 size={16} aria-hidden />
        </button>
        <button
          type="button"
          className="icon-btn"
          disabled={!p.peutRefaire}
          title={traduire("Refaire l'action annulée ({raccourci})", { raccourci: refaireTouche })}
          aria-label={traduire("Refaire l'action annulée ({raccourci})", { raccourci: refaireTouche })}
          onClick={p.refaire}
        >
          <Redo2 size={16} aria-hidden />
        </button>
      </div>
      {p.ocr && p.pageSansTexte && <LigneOcr ocr={p.ocr} page={p.page} />}
      {consigne && <p className="at-consigne">{consigne}</p>}
    </div>
  );
}

