// The AI prompt sheet: a ready-made instruction to paste, with a course PDF,
// into the AI tool the student uses; the file it returns comes back through
// the import of the page that opened the sheet. Nothing is sent anywhere.
import { useEffect, useRef, useState } from "react";
import { X } from "lucide-react";
import { useEchap } from "../shell/echap";
import { langueCourante, traduire } from "../lib/i18n";
import { consigne, type GenreFeuille } from "../lib/qcm/consignes";
import { copierTexte } from "../lib/presse";
import "./qcm.css";

const DUREE_COPIEE_MS = 2500;

export function FeuilleIA({ genre, fermer, importer }: { genre: GenreFeuille; fermer: () => void; importer: () => void }) {
  const [copie, setCopie] = useState<"non" | "copiee" | "echec">("non");
  const zone = useRef<HTMLTextAreaElement>(null);
  const texte = consigne(genre, langueCourante());
  useEchap(fermer);

  useEffect(() => {
    if (copie !== "copiee") return;
    const t = setTimeout(() => setCopie("non"), DUREE_COPIEE_MS);
    return () => clearTimeout(t);
  }, [copie]);

  const copier = async () => setCopie((await copierTexte(texte, zone.current)) ? "copiee" : "echec");
  const fichier = genre === "cartes" ? traduire("un fichier .tsv") : traduire("un fichier .qcm.json");

  return (
    <div className="modal-overlay" onMouseDown={(e) => e.target === e.currentTarget && fermer()}>
      <div className="modal feuille-ia" role="dialog" aria-modal="true" aria-labelledby="feuille-ia-titre">
        <div className="feuille-ia-tete">
          <h2 id="feuille-ia-titre">
            {genre === "cartes" ? traduire("Générer des flashcards avec une IA") : traduire("Générer un QCM avec une IA")}
          </h2>
          <button type="button" className="icon-btn" title={traduire("Fermer")} aria-label={traduire("Fermer")} onClick={fermer}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <p className="muted small">
          {traduire(
            "Avec Claude, ChatGPT ou l'IA de ton choix, à partir de ton poly. Verolune n'envoie rien : tout se passe dans l'outil que tu utilises.",
          )}
        </p>
        <ol className="feuille-ia-etapes">
          <li>{traduire("Copie la consigne ci-dessous.")}</li>
          <li>{traduire("Dans l'IA, joins le PDF du cours et colle la consigne.")}</li>
          <li>{traduire("Télécharge {fichier} qu'elle te rend, puis importe-le ici.", { fichier })}</li>
        </ol>
        <label className="feuille-ia-consigne">
          <span className="label">{traduire("Consigne à copier")}</span>
          <textarea ref={zone} readOnly value={texte} rows={12} spellCheck={false} />
        </label>
        <div className="feuille-ia-pied">
          {copie === "echec" && (
            <p className="qcm-erreur small" role="alert">
              {traduire("Copie refusée : sélectionne le texte et copie-le à la main.")}
            </p>
          )}
          <button
            type="button"
            onClick={() => {
              fermer();
              importer();
            }}
          >
            {traduire("Importer le fichier")}
          </button>
          <button type="button" className="btn-add" onClick={() => void copier()}>
            {copie === "copiee" ? traduire("Copiée") : traduire("Copier la consigne")}
          </button>
        </div>
      </div>
    </div>
  );
}
