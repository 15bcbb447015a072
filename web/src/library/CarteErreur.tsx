// One mistake of the notebook, as the workshop panel, the chapter page and
// the review of open mistakes show it; and its captured picture.
import { useEffect, useState } from "react";
import { Archive, CircleDot, Trash2 } from "lucide-react";
import { traduire } from "../lib/i18n";
import { cleErreur, STATUTS_ERREUR, type ErreurVue, type StatutErreur } from "../lib/library/carnet";
import "./carnet.css";
import { carnet } from "../lib/library/carnetDeLaFenetre";

export function CaptureErreur({ erreur }: { erreur: Pick<ErreurVue, "id" | "imageR2Key"> }) {
  const [etat, setEtat] = useState<{ cle: string; url: string | null } | null>(null);
  const cle = cleErreur(erreur.id);
  const ancienne = erreur.imageR2Key;
  useEffect(() => {
    let actuel = true;
    setEtat(null);
    carnet.urlFichierCarnet(cle, ancienne).then(
      (url) => actuel && setEtat({ cle, url }),
      () => actuel && setEtat({ cle, url: null }),
    );
    return () => {
      actuel = false;
    };
  }, [cle, ancienne]);
  if (!etat || etat.cle !== cle) return <div className="err-capture err-capture-attente" aria-busy="true" />;
  if (!etat.url) return <p className="err-capture err-capture-absente muted small">{traduire("Capture indisponible sur cet appareil.")}</p>;
  return (
    <div className="err-capture">
      <img src={etat.url} alt={traduire("Passage capturé")} />
    </div>
  );
}

const ICONES: Record<StatutErreur, typeof CircleDot> = { a_voir: CircleDot, archive: Archive };

/** The status chips of a mistake, the current one pressed in its colours. */
export function ChoixStatut({
  statut,
  choisir,
  libelle,
}: {
  statut: StatutErreur;
  choisir: (s: StatutErreur) => void;
  libelle: string;
}) {
  return (
    <div className="err-statuts" role="group" aria-label={libelle}>
      {STATUTS_ERREUR.map((s) => {
        const Icone = ICONES[s.cle];
        const presse = s.cle === statut;
        return (
          <button
            key={s.cle}
            type="button"
            className="chip err-statut"
            aria-pressed={presse}
            title={traduire(s.aide)}
            style={presse ? { background: s.fond, color: s.encre, borderColor: s.encre } : undefined}
            onClick={() => !presse && choisir(s.cle)}
          >
            <Icone size={13} aria-hidden />
            {traduire(s.libelle)}
          </button>
        );
      })}
    </div>
  );
}

export function CarteErreur({
  erreur,
  surStatut,
  surSupprimer,
  compacte = false,
}: {
  erreur: ErreurVue;
  surStatut: (s: StatutErreur) => void;
  surSupprimer: () => void;
  compacte?: boolean;
}) {
  const situation = [erreur.documentTitre ?? "", erreur.page ? traduire("p. {page}", { page: erreur.page }) : ""]
    .filter(Boolean)
    .join(" · ");
  return (
    <article className={`err-carte${compacte ? " err-carte-compacte" : ""}`} data-erreur={erreur.id}>
      <header className="err-carte-tete">
        <h3 className="err-titre">{erreur.titre}</h3>
        <button type="button" className="icon-btn" title={traduire("Supprimer cette erreur")} aria-label={traduire("Supprimer cette erreur")} onClick={surSupprimer}>
          <Trash2 size={14} aria-hidden />
        </button>
      </header>
      {situation && <p className="err-situation muted small">{situation}</p>}
      {erreur.extrait && <blockquote className="err-extrait">{erreur.extrait}</blockquote>}
      {erreur.avecImage && <CaptureErreur erreur={erreur} />}
      {erreur.texte && <p className="err-texte">{erreur.texte}</p>}
      <footer className="err-carte-pied">
        <ChoixStatut statut={erreur.statut} choisir={surStatut} libelle={traduire("État de cette erreur")} />
      </footer>
    </article>
  );
}
