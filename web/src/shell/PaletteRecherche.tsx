// The search palette: finds a course document by its title and opens its
// place in the library. Every keystroke searches again; an answer that comes
// back after a later request started is dropped.
import { useEffect, useRef, useState } from "react";
import { CornerDownLeft, FileText, Search } from "lucide-react";
import { useNavigate } from "react-router-dom";
import { traduire } from "../lib/i18n";
import { rechercher, type SearchResult } from "../lib/search/recherche";
import { marquerTraitee } from "./echap";

export function PaletteRecherche({ open, onClose }: { open: boolean; onClose: () => void }) {
  const naviguer = useNavigate();
  const [requete, setRequete] = useState("");
  const [resultats, setResultats] = useState<SearchResult[]>([]);
  const [choisi, setChoisi] = useState(0);
  const compteur = useRef(0);
  const champ = useRef<HTMLInputElement>(null);
  const liste = useRef<HTMLDivElement>(null);
  const etat = useRef({ resultats, choisi, onClose });
  etat.current = { resultats, choisi, onClose };

  useEffect(() => {
    if (!open) return;
    setRequete("");
    setResultats([]);
    setChoisi(0);
    compteur.current++;
    champ.current?.focus();
  }, [open]);

  const ouvrir = (r: SearchResult | undefined) => {
    if (!r) return;
    naviguer(r.href);
    etat.current.onClose();
  };

  useEffect(() => {
    if (!open) return;
    const surTouche = (e: KeyboardEvent) => {
      const { resultats: rs, choisi: i } = etat.current;
      if (e.key === "Escape") {
        e.preventDefault();
        marquerTraitee(e);
        etat.current.onClose();
      } else if (e.key === "ArrowDown") {
        e.preventDefault();
        setChoisi(Math.min(Math.max(0, rs.length - 1), i + 1));
      } else if (e.key === "ArrowUp") {
        e.preventDefault();
        setChoisi(Math.max(0, i - 1));
      } else if (e.key === "Enter") {
        e.preventDefault();
        ouvrir(rs[i]);
      }
    };
    window.addEventListener("keydown", surTouche);
    return () => window.removeEventListener("keydown", surTouche);
    // `ouvrir` reads the latest state through the ref.
  }, [open]);

  useEffect(() => {
    liste.current?.querySelector<HTMLElement>(".cmdk-item.on")?.scrollIntoView({ block: "nearest" });
  }, [choisi, resultats]);

  const chercher = (texte: string) => {
    setRequete(texte);
    setChoisi(0);
    const numero = ++compteur.current;
    rechercher(texte, 20).then(
      (r) => {
        if (numero === compteur.current) setResultats(r);
      },
      () => {},
    );
  };

  if (!open) return null;
  const q = requete.trim();
  let corps;
  if (q.length === 1) corps = <div className="cmdk-indice">{traduire("Encore un caractère…")}</div>;
  else if (q.length >= 2 && resultats.length === 0) corps = <div className="cmdk-indice">{traduire("Aucun résultat pour « {q} ».", { q })}</div>;
  else if (q.length >= 2) {
    corps = resultats.map((r, i) => (
      <div
        key={r.id}
        role="option"
        aria-selected={i === choisi}
        className={i === choisi ? "cmdk-item on" : "cmdk-item"}
        onMouseEnter={() => setChoisi(i)}
        onClick={() => ouvrir(r)}
      >
        <FileText size={15} aria-hidden className="cmdk-icone" />
        <span className="cmdk-textes">
          <span className="cmdk-label">{r.label}</span>
          {r.context !== "" && <span className="cmdk-contexte">{r.context}</span>}
        </span>
        <span className="cmdk-genre">{traduire("Document")}</span>
      </div>
    ));
  }

  return (
    <div
      className="cmdk-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="cmdk" role="dialog" aria-modal="true" aria-label={traduire("Chercher un poly")}>
        <div className="cmdk-saisie">
          <Search size={16} aria-hidden />
          <input
            ref={champ}
            value={requete}
            placeholder={traduire("Chercher un poly…")}
            aria-label={traduire("Chercher un poly")}
            onChange={(e) => chercher(e.target.value)}
          />
          <kbd>{traduire("Échap")}</kbd>
        </div>
        <div className="cmdk-liste" role="listbox" ref={liste}>
          {corps}
        </div>
        <div className="cmdk-pied">
          <span>
            <kbd>↑</kbd>
            <kbd>↓</kbd> {traduire("naviguer")}
          </span>
          <span>
            <kbd>
              <CornerDownLeft size={10} aria-hidden />
            </kbd>{" "}
            {traduire("ouvrir")}
          </span>
          <span className="cmdk-hors-ligne">{traduire("Tout est cherché sur cet ordinateur : ça marche hors ligne.")}</span>
        </div>
      </div>
    </div>
  );
}
