// The self-test set-up and history: the decks to draw from, the size of the
// batch, and the marks of the past self-tests, which count for nobody but
// the student.
import { useState } from "react";
import { ArrowLeft, Trash2 } from "lucide-react";
import { Link, useNavigate, useSearchParams } from "react-router-dom";
import { requeteEnCache } from "../shell/requetes";
import { ListeFenetree } from "../components/ListeFenetree";
import { api } from "../lib/api";
import { localeDates, pluriel, traduire } from "../lib/i18n";
import { TAILLE_INITIALE, TAILLES_PROPOSEES, listerAutotests, noteAutotest, oublierAutotest, type ResultatAutotest } from "../lib/qcm/autotest";
import { ChoixDeLot, ToutOuRien } from "../components/ChoixDeLot";
import { useLecture } from "./useLecture";
import "./qcm-page.css";

export function AutoTest() {
  const [params, setParams] = useSearchParams();
  const historique = params.get("onglet") === "historique";
  const changerOnglet = (h: boolean) =>
    setParams(
      (p) => {
        const n = new URLSearchParams(p);
        if (h) n.set("onglet", "historique");
        else n.delete("onglet");
        return n;
      },
      { replace: true },
    );
  return (
    <div className="content pt-page at-page">
      <Link className="backlink" to="/flashcards">
        <ArrowLeft size={15} aria-hidden /> {traduire("Retour aux flashcards")}
      </Link>
      <div className="screenhead">
        <div>
          <h1>{traduire("S'auto-tester")}</h1>
          <p className="screenhead-sub">
            {traduire(
              "Un lot de cartes, vrai ou faux à annoncer, une note à la fin. Rien n'est reprogrammé : ni échéance, ni statistique de révision.",
            )}
          </p>
        </div>
      </div>
      <div className="seg at-onglets" role="tablist">
        <button type="button" role="tab" aria-selected={!historique} className={!historique ? "on" : undefined} onClick={() => changerOnglet(false)}>
          {traduire("Nouvelle séance")}
        </button>
        <button type="button" role="tab" aria-selected={historique} className={historique ? "on" : undefined} onClick={() => changerOnglet(true)}>
          {traduire("Historique")}
        </button>
      </div>
      {historique ? <Historique /> : <NouvelleSeance />}
    </div>
  );
}

function NouvelleSeance() {
  const naviguer = useNavigate();
  const decks = requeteEnCache("decks", () => api.listDecks()).valeur?.decks ?? [];
  const tree = requeteEnCache("tree", () => api.tree()).valeur;
  const [choisis, setChoisis] = useState<ReadonlySet<string>>(() => new Set());
  const [taille, setTaille] = useState(TAILLE_INITIALE);
  const pris = decks.filter((d) => choisis.has(d.id));
  const total = pris.reduce((n, d) => n + d.total, 0);
  const n = Math.min(taille, total);
  const lancer = () => {
    const p = new URLSearchParams({ decks: pris.map((d) => d.id).join(","), size: String(taille) });
    naviguer(`/flashcards/autotest/seance?${p.toString()}`);
  };
  return (
    <>
      <div className="screenhead-actions at-selection">
        <ToutOuRien decks={decks} onChanger={setChoisis} />
      </div>
      <ChoixDeLot
        decks={decks}
        tree={tree}
        choisis={choisis}
        onChanger={setChoisis}
        taille={{
          libelle: traduire("Nombre de questions"),
          libelleChamp: traduire("Nombre personnalisé"),
          tailles: TAILLES_PROPOSEES,
          taille,
          onTaille: setTaille,
        }}
        onLancer={lancer}
      >
        <span className="pt-lancer-titre">{pluriel(n, "Se tester sur {n} carte", "Se tester sur {n} cartes")}</span>
        {pris.length > 0 && (
          <span className="pt-lancer-sous">
            {pluriel(pris.length, "{n} paquet", "{n} paquets")}
            {" · "}
            {traduire("{n} au total", { n: total })}
          </span>
        )}
      </ChoixDeLot>
    </>
  );
}

function Historique() {
  const { valeur, relire } = useLecture(listerAutotests);
  if (!valeur) return <p className="muted">{traduire("Chargement…")}</p>;
  if (valeur.length === 0) {
    return (
      <p className="muted at-vide">
        {traduire(
          "Aucune séance pour l'instant. Les notes s'accumulent ici, et elles ne comptent que pour vous : elles n'entrent dans aucune statistique de révision.",
        )}
      </p>
    );
  }
  return (
    <ListeFenetree
      balise="ul"
      className="at-historique"
      classeElement="at-ligne"
      elements={valeur}
      cle={cleResultat}
      estimation={HAUTEUR_LIGNE}
      ecart={6}
      rendu={(r) => (
        <LigneHistorique
          r={r}
          oublier={() =>
            void oublierAutotest(r.id)
              .catch((e: unknown) => console.warn("[autotest] séance non oubliée", e))
              .then(relire)
          }
        />
      )}
    />
  );
}

/** A line of the history, as drawn (its texts kept on one line). */
const HAUTEUR_LIGNE = 46;
const cleResultat = (r: ResultatAutotest) => r.id;

function LigneHistorique({ r, oublier }: { r: ResultatAutotest; oublier: () => void }) {
  const locale = localeDates();
  const note = noteAutotest(r.justes, r.total);
  const fin = new Date(r.fin);
  const quand = Number.isFinite(fin.getTime())
    ? traduire("{date} à {heure}", {
        date: fin.toLocaleDateString(locale, { day: "2-digit", month: "short" }),
        heure: fin.toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit" }),
      })
    : "";
  let duree = "";
  if (r.dureeMs !== null && r.dureeMs >= 1000) {
    duree = r.dureeMs < 60_000 ? traduire("moins d'une minute") : traduire("{n} min", { n: Math.round(r.dureeMs / 60_000) });
  }
  const paquets = r.paquets.length > 0 ? r.paquets.map((p) => p.nom).join(", ") : pluriel(r.paquets.length, "{n} paquet", "{n} paquets");
  return (
    <>
      <strong className="at-note" title={traduire("{pct} %", { pct: note.pourcent })}>
        {note.sur20.toLocaleString(locale)}/20
      </strong>
      <span className="at-justes">
        {r.justes} / {r.total}
      </span>
      <span className="muted small">
        {quand}
        {duree !== "" && ` · ${duree}`}
      </span>
      <span className="at-paquets small">{paquets}</span>
      <button type="button" className="icon-btn" title={traduire("Oublier cette séance")} aria-label={traduire("Oublier cette séance")} onClick={oublier}>
        <Trash2 size={14} aria-hidden />
      </button>
    </>
  );
}
