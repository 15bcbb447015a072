// Starting to follow courses with the J method: pick polys, chapters or
// exam items (or type a theme of one's own), say when they were learnt,
// see when the first J's fall, and confirm.
import { BookOpen, FileText, Hash, Plus, Search, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { pluriel, traduire } from "../lib/i18n";
import {
  ajouterJours,
  chercherItems,
  demarrerSuivi,
  estJour,
  ICONES_CIBLE_J,
  ITEMS_EDN,
  jourAvecSemaine,
  jourDeLInstant,
  jourLocal,
  libelleItem,
  LIBELLES_CIBLE_J,
  lignesVivantes,
  lirePassagesParDocument,
  replier,
  sequenceParDefaut,
  suiviExistant,
  suivreCible,
  type CibleJ,
} from "../lib/study";
import { estExternat, useModuleActif, useParcours } from "../settings/usage";

const MAX_CIBLES = 80;

export const ICONES_J: Record<(typeof ICONES_CIBLE_J)[CibleJ], ReactNode> = {
  document: <FileText size={14} aria-hidden />,
  livre: <BookOpen size={14} aria-hidden />,
  diese: <Hash size={14} aria-hidden />,
};

interface Cible {
  id: string;
  nom: string;
  sousTitre: string | null;
  plie: string;
}

function texteDe(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}

/** The chapters or documents one can follow, sorted by subtitle then name. */
function lireCibles(kind: "poly" | "chapitre"): Cible[] {
  const matieres = new Map(lignesVivantes("subjects").map((s) => [String(s.id), texteDe(s.name)]));
  const chapitres = new Map(lignesVivantes("chapters").map((c) => [String(c.id), texteDe(c.name)]));
  const liste: Cible[] =
    kind === "chapitre"
      ? lignesVivantes("chapters").map((c) => ({
          id: String(c.id),
          nom: texteDe(c.name) ?? "",
          sousTitre: matieres.get(String(c.subject_id)) ?? null,
          plie: "",
        }))
      : lignesVivantes("documents").map((d) => {
          const parts = [matieres.get(String(d.subject_id)), chapitres.get(String(d.chapter_id))].filter((x): x is string => !!x);
          return {
            id: String(d.id),
            nom: texteDe(d.title) ?? texteDe(d.original_filename) ?? traduire("Document"),
            sousTitre: parts.length ? parts.join(" · ") : null,
            plie: "",
          };
        });
  const coll = new Intl.Collator("fr");
  liste.sort((a, b) => coll.compare(a.sousTitre ?? "", b.sousTitre ?? "") || coll.compare(a.nom, b.nom));
  for (const c of liste) c.plie = replier(`${c.nom} ${c.sousTitre ?? ""}`);
  return liste;
}

/** Document id to the local day of its first pass. */
function lirePolysLus(): Map<string, string> {
  const lus = new Map<string, string>();
  for (const [doc, passes] of lirePassagesParDocument()) {
    if (passes.length > 0) lus.set(doc, jourDeLInstant(passes[0].doneAt));
  }
  return lus;
}

type Appris = "aujourdhui" | "hier" | "date";

function basculer<T>(liste: readonly T[], v: T): T[] {
  return liste.includes(v) ? liste.filter((x) => x !== v) : [...liste, v];
}

export function FormulaireAjoutJ({ onFini }: { onFini: () => void }) {
  const etudes = useParcours();
  const externat = estExternat(etudes);
  const cours = useModuleActif("cours");
  const genres = useMemo<CibleJ[]>(() => (externat ? ["item"] : cours ? ["poly", "chapitre", "item"] : ["chapitre", "item"]), [externat, cours]);
  const aujourdhui = jourLocal();

  const [genre, setGenre] = useState<CibleJ>(genres[0]);
  const [recherche, setRecherche] = useState("");
  const [libre, setLibre] = useState("");
  const [libreOuvert, setLibreOuvert] = useState(false);
  const [matiere, setMatiere] = useState("");
  const [choisies, setChoisies] = useState<string[]>([]);
  const [items, setItems] = useState<number[]>([]);
  const [appris, setAppris] = useState<Appris>("aujourdhui");
  const [autreJour, setAutreJour] = useState(() => ajouterJours(aujourdhui, -1));
  const [envoi, setEnvoi] = useState(false);
  const champDate = useRef<HTMLInputElement>(null);

  const cibles = useMemo(() => (genre === "poly" || genre === "chapitre" ? lireCibles(genre) : []), [genre]);
  const polysLus = useMemo(() => (genre === "poly" ? lirePolysLus() : new Map<string, string>()), [genre]);
  const [matieres] = useState(() =>
    lignesVivantes("subjects")
      .map((s) => ({ id: String(s.id), nom: texteDe(s.name) ?? "" }))
      .sort((a, b) => new Intl.Collator("fr").compare(a.nom, b.nom)),
  );
  const [itemsSuivis] = useState(
    () => new Set(lignesVivantes("j_suivis").filter((r) => r.cible_kind === "item" && typeof r.label === "string").map((r) => replier(r.label as string))),
  );

  const national = genre === "item" && externat;
  const libreRempli = libre.trim() !== "";
  const compte = genre === "item" ? (national ? items.length : 0) + (libreRempli ? 1 : 0) : choisies.length;
  const dejaLus = genre === "poly" ? choisies.filter((id) => polysLus.has(id)).length : 0;
  const demandeLeJour = !(genre === "poly" && compte > 0 && dejaLus === compte);
  const jourAppris = appris === "aujourdhui" ? aujourdhui : appris === "hier" ? ajouterJours(aujourdhui, -1) : autreJour;

  function changerGenre(g: CibleJ) {
    setGenre(g);
    setChoisies([]);
    setItems([]);
    setRecherche("");
  }

  async function envoyer() {
    if (compte === 0 || envoi) return;
    setEnvoi(true);
    try {
      const ids: string[] = [];
      if (genre === "item") {
        if (national) {
          for (const n of items) {
            const it = ITEMS_EDN[n - 1];
            ids.push(await suivreCible({ cible: "item", label: libelleItem(it.numero, it.titre) }));
          }
        }
        if (libreRempli) ids.push(await suivreCible({ cible: "item", label: libre, subjectId: national ? null : matiere || null }));
      } else {
        for (const id of choisies) ids.push(await suivreCible({ cible: genre, cibleId: id }));
      }
      if (demandeLeJour) for (const id of ids) await demarrerSuivi(id, jourAppris);
      onFini();
    } catch {
      // What was created stays; the form stays open with its values.
    } finally {
      setEnvoi(false);
    }
  }

  const champLibre = (
    <ChampLibre
      valeur={libre}
      onChange={setLibre}
      onEntree={() => void envoyer()}
      placeholder={
        national
          ? traduire("Un item à toi : « Sémiologie cardiaque »")
          : etudes.filiere === "droit"
            ? traduire("Un thème à toi : « Droit des contrats »")
            : traduire("Un thème à toi : « La thermodynamique »")
      }
    />
  );

  let zone: ReactNode;
  if (national) {
    const trouves = chercherItems(recherche);
    zone = (
      <>
        <ChampRecherche valeur={recherche} onChange={setRecherche} placeholder={traduire("Chercher un item : 224, hypertension…")} nom={traduire("Chercher un item des EDN")} effacer />
        {items.length > 0 && (
          <div className="ajout-j-puces">
            {[...items]
              .sort((a, b) => a - b)
              .map((n) => (
                <button key={n} type="button" className="ajout-j-puce" title={traduire("Retirer")} onClick={() => setItems((l) => l.filter((x) => x !== n))}>
                  {n} <X size={11} aria-hidden />
                </button>
              ))}
          </div>
        )}
        <ul className="ajout-j-liste">
          {trouves.length === 0 ? (
            <li className="muted">{traduire("Aucun item ne correspond.")}</li>
          ) : (
            trouves.map((it) => {
              const suivi = itemsSuivis.has(replier(libelleItem(it.numero, it.titre)));
              return (
                <li key={it.numero}>
                  <label className={suivi ? "ajout-j-ligne suivi" : "ajout-j-ligne"}>
                    <input type="checkbox" checked={suivi || items.includes(it.numero)} disabled={suivi} onChange={() => setItems((l) => basculer(l, it.numero))} />
                    <span className="ajout-j-num">{it.numero}</span>
                    <span>
                      {it.titre}
                      {suivi && <span className="muted"> · {traduire("déjà suivi")}</span>}
                    </span>
                  </label>
                </li>
              );
            })
          )}
        </ul>
        {libreOuvert ? (
          champLibre
        ) : (
          <button type="button" className="link" onClick={() => setLibreOuvert(true)}>
            <Plus size={13} aria-hidden /> {traduire("Item hors liste")}
          </button>
        )}
      </>
    );
  } else if (genre === "item") {
    zone = (
      <>
        {champLibre}
        {matieres.length > 0 && (
          <label className="ajout-j-matiere" title={traduire("Donne sa couleur à la carte")}>
            <span>{traduire("Matière")}</span>
            <select value={matiere} onChange={(e) => setMatiere(e.target.value)}>
              <option value="">{traduire("Aucune")}</option>
              {matieres.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.nom}
                </option>
              ))}
            </select>
          </label>
        )}
        {etudes.filiere === null && (
          <p className="muted small">{traduire("En externat de médecine ? Dis-le dans Paramètres, Mon usage, pour chercher parmi les 367 items des EDN.")}</p>
        )}
      </>
    );
  } else {
    const q = replier(recherche.trim());
    const trouves = cibles.filter((c) => q === "" || c.plie.includes(q)).slice(0, MAX_CIBLES);
    zone = (
      <>
        <ChampRecherche valeur={recherche} onChange={setRecherche} placeholder={genre === "poly" ? traduire("Chercher un poly") : traduire("Chercher un chapitre")} />
        <ul className="ajout-j-liste">
          {trouves.length === 0 ? (
            <li className="muted">{traduire("Rien à suivre ici pour l'instant.")}</li>
          ) : (
            trouves.map((c) => {
              const suivi = suiviExistant(genre, c.id) !== null;
              const lu = !suivi && genre === "poly" ? polysLus.get(c.id) : undefined;
              const second = [c.sousTitre, lu ? traduire("lu le {date}", { date: jourAvecSemaine(lu) }) : null].filter(Boolean).join(" · ");
              return (
                <li key={c.id}>
                  <label className={suivi ? "ajout-j-ligne suivi" : "ajout-j-ligne"}>
                    <input type="checkbox" checked={suivi || choisies.includes(c.id)} disabled={suivi} onChange={() => setChoisies((l) => basculer(l, c.id))} />
                    <span>
                      <span>{c.nom}</span>
                      {suivi && <span className="ajout-j-deja"> {traduire("déjà suivi")}</span>}
                      {second && (
                        <span className="muted small ajout-j-second" title={second}>
                          {second}
                        </span>
                      )}
                    </span>
                  </label>
                </li>
              );
            })
          )}
        </ul>
      </>
    );
  }

  const libelleEnvoi =
    compte === 0
      ? traduire("Suivre")
      : genre === "item"
        ? pluriel(compte, "Suivre {n} item", "Suivre {n} items")
        : genre === "poly"
          ? pluriel(compte, "Suivre {n} poly", "Suivre {n} polys")
          : pluriel(compte, "Suivre {n} chapitre", "Suivre {n} chapitres");

  return (
    <div className="ajout-j">
      {genres.length > 1 && (
        <div className="seg ajout-j-genres" role="group">
          {genres.map((g) => (
            <button key={g} type="button" className={g === genre ? "on" : undefined} aria-pressed={g === genre} onClick={() => changerGenre(g)}>
              {ICONES_J[ICONES_CIBLE_J[g]]} {g === "item" ? traduire("Autre") : LIBELLES_CIBLE_J[g]}
            </button>
          ))}
        </div>
      )}
      <div className="ajout-j-zone">{zone}</div>
      <div className="ajout-j-pied">
        {demandeLeJour ? (
          <>
            <div className="ajout-j-appris">
              <span>{traduire("Appris")}</span>
              <div className="seg" role="radiogroup">
                {(["aujourdhui", "hier"] as const).map((a) => (
                  <button key={a} type="button" role="radio" aria-checked={appris === a} className={appris === a ? "on" : undefined} onClick={() => setAppris(a)}>
                    {a === "aujourdhui" ? traduire("Aujourd'hui") : traduire("Hier")}
                  </button>
                ))}
                <button
                  type="button"
                  role="radio"
                  aria-checked={appris === "date"}
                  className={appris === "date" ? "on" : undefined}
                  onClick={() => {
                    setAppris("date");
                    const champ = champDate.current;
                    if (!champ) return;
                    try {
                      if (typeof champ.showPicker !== "function") throw new Error("no picker");
                      champ.showPicker();
                    } catch {
                      champ.focus();
                    }
                  }}
                >
                  {appris === "date" ? jourAvecSemaine(autreJour) : traduire("Autre jour")}
                </button>
              </div>
              <input
                ref={champDate}
                type="date"
                className="visuellement-cache"
                aria-label={traduire("Jour appris")}
                max={aujourdhui}
                value={autreJour}
                onChange={(e) => {
                  const v = e.target.value;
                  // Typed by hand where no picker opens: a later or unreadable day is not taken.
                  if (!estJour(v) || v > aujourdhui) return;
                  setAutreJour(v);
                  setAppris("date");
                }}
              />
            </div>
            <Apercu jourAppris={jourAppris} aujourdhui={aujourdhui} dejaLus={dejaLus} />
          </>
        ) : (
          <p className="muted small">{dejaLus > 1 ? traduire("Déjà lus : leur J0 est leur premier rond.") : traduire("Déjà lu : son J0 est son premier rond.")}</p>
        )}
        <div className="ajout-j-boutons">
          <button type="button" className="link" onClick={onFini}>
            {traduire("Annuler")}
          </button>
          <button type="button" className="btn-add" disabled={compte === 0 || envoi} onClick={() => void envoyer()}>
            {libelleEnvoi}
          </button>
        </div>
      </div>
    </div>
  );
}

function ChampRecherche({
  valeur,
  onChange,
  placeholder,
  nom,
  effacer = false,
}: {
  valeur: string;
  onChange: (v: string) => void;
  placeholder: string;
  nom?: string;
  effacer?: boolean;
}) {
  return (
    <div className="ajout-j-recherche">
      <Search size={14} aria-hidden />
      <input type="search" autoFocus value={valeur} placeholder={placeholder} aria-label={nom ?? placeholder} onChange={(e) => onChange(e.target.value)} />
      {effacer && valeur !== "" && (
        <button type="button" className="icon-btn" title={traduire("Effacer")} aria-label={traduire("Effacer")} onClick={() => onChange("")}>
          <X size={12} aria-hidden />
        </button>
      )}
    </div>
  );
}

function ChampLibre({ valeur, onChange, onEntree, placeholder }: { valeur: string; onChange: (v: string) => void; onEntree: () => void; placeholder: string }) {
  const champ = useRef<HTMLInputElement>(null);
  useEffect(() => champ.current?.focus(), []);
  return (
    <input
      ref={champ}
      type="text"
      className="ajout-j-libre"
      value={valeur}
      placeholder={placeholder}
      aria-label={placeholder}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          onEntree();
        }
      }}
    />
  );
}

/** When the first J's of the default sequence fall for courses learnt that day. */
function Apercu({ jourAppris, aujourdhui, dejaLus }: { jourAppris: string; aujourdhui: string; dejaLus: number }) {
  const js = sequenceParDefaut()
    .slice(1)
    .map((k) => ({ nom: `J${k}`, jour: ajouterJours(jourAppris, k) }));
  const enRetard = js.filter((j) => j.jour < aujourdhui);
  const suivants = js.filter((j) => j.jour >= aujourdhui).slice(0, enRetard.length > 0 ? 2 : 3);
  const morceaux: ReactNode[] = [];
  if (enRetard.length > 0) {
    morceaux.push(
      <span key="retard" className="ajout-j-retard">
        {traduire("{j} en retard", { j: enRetard.map((j) => j.nom).join(" ") })}
      </span>,
    );
  }
  for (const j of suivants) {
    if (morceaux.length > 0) morceaux.push(" · ");
    morceaux.push(
      <span key={j.nom}>
        <b>{j.nom}</b> {jourAvecSemaine(j.jour)}
      </span>,
    );
  }
  if (dejaLus > 0) {
    morceaux.push(" · ", pluriel(dejaLus, "{n} déjà lu : il garde son premier rond", "{n} déjà lus : ils gardent leur premier rond"));
  }
  return <p className="ajout-j-apercu small">{morceaux}</p>;
}

