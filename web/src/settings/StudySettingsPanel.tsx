// The study settings: the global ones, which every deck without settings of
// its own follows, or those of one deck. Every control saves when it
// changes; the shared rhythm ties the cards' retention to the J-method's
// default sequence, and the backlog tools move due dates only.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { Chaine, tailleChaine, type Maillon } from "../components/Chaine";
import { useConfirm } from "../shell/dialogues";
import { useEchap } from "../shell/echap";
import { pluriel, traduire, traduireEnNoeuds } from "../lib/i18n";
import {
  cartesAuRythmeDesCours,
  chargeApercu,
  coursAuRythmeDesCartes,
  deckHasOwnSettings,
  deckStudySettings,
  DEFAULT_STUDY_SETTINGS,
  dropDeckOwnSettings,
  ecrireSequence,
  etalerLeRetard,
  etatDuRythme,
  EXIGENCE_MAX,
  EXIGENCE_MIN,
  exigencePourSequence,
  giveDeckOwnSettings,
  globalStudySettings,
  libelleIntervalle,
  lireJoursRetard,
  lirePlafond,
  lireSeuilMaudite,
  pourcentage,
  remplissageExigence,
  reporterEcheances,
  rythmesAccordes,
  saveStudySettings,
  sequenceParDefaut,
  sequencePourExigence,
  simulerRythme,
  texteChangementRythme,
  type ActionMaudite,
  type OrdreSeance,
  type Sequence,
  type StudySettings,
} from "../lib/study";
import { EditeurSequence } from "../study/EditeurSequence";

/** A number field that keeps what is typed while it has the focus, and shows the value once left. */
function ChampNombre({
  valeur,
  onTexte,
  min,
  max,
  nom,
  disabled,
  placeholder,
}: {
  valeur: number | null;
  onTexte: (t: string) => void;
  min: number;
  max: number;
  nom: string;
  disabled?: boolean;
  placeholder?: string;
}) {
  const [texte, setTexte] = useState<string | null>(null);
  return (
    <input
      type="number"
      className="etu-nombre"
      min={min}
      max={max}
      aria-label={nom}
      disabled={disabled}
      placeholder={placeholder}
      value={texte ?? (valeur === null ? "" : String(valeur))}
      onChange={(e) => {
        setTexte(e.target.value);
        onTexte(e.target.value);
      }}
      onBlur={() => setTexte(null)}
    />
  );
}

export function ChampPlafond({
  label,
  aide,
  valeur,
  onChange,
  defaut,
  disabled,
}: {
  label: string;
  aide: string;
  valeur: number | null;
  onChange: (v: number | null) => void;
  /** What unticking "sans plafond" gives back. */
  defaut: number;
  disabled?: boolean;
}) {
  const sans = valeur === null;
  return (
    <div className="etu-ligne">
      <div className="etu-textes">
        <span className="etu-titre">{label}</span>
        <span className="etu-aide">{aide}</span>
      </div>
      <div className="etu-controle">
        <ChampNombre
          valeur={valeur}
          nom={label}
          min={0}
          max={9999}
          disabled={disabled || sans}
          placeholder="—"
          onTexte={(t) => onChange(lirePlafond(t))}
        />
        <label className="etu-case">
          <input type="checkbox" checked={sans} disabled={disabled} onChange={(e) => onChange(e.target.checked ? null : defaut)} />
          {traduire("sans plafond")}
        </label>
      </div>
    </div>
  );
}

function Choix<V extends string>({
  nom,
  valeur,
  options,
  onChange,
  disabled,
}: {
  nom: string;
  valeur: V;
  options: { v: V; libelle: string }[];
  onChange: (v: V) => void;
  disabled?: boolean;
}) {
  return (
    <div className="seg" role="radiogroup" aria-label={nom}>
      {options.map((o) => (
        <button
          key={o.v}
          type="button"
          role="radio"
          aria-checked={o.v === valeur}
          className={o.v === valeur ? "on" : undefined}
          disabled={disabled}
          onClick={() => onChange(o.v)}
        >
          {o.libelle}
        </button>
      ))}
    </div>
  );
}

function Ligne({ titre, aide, children }: { titre: string; aide?: string; children: ReactNode }) {
  return (
    <div className="etu-ligne">
      <div className="etu-textes">
        <span className="etu-titre">{titre}</span>
        {aide && <span className="etu-aide">{aide}</span>}
      </div>
      <div className="etu-controle">{children}</div>
    </div>
  );
}

export function RhythmPreview({ exigence, nouvelles, plafond }: { exigence: number; nouvelles: number | null; plafond: number | null }) {
  const rythme = useMemo(() => simulerRythme(exigence, 5), [exigence]);
  const charge = chargeApercu(rythme, nouvelles, plafond);
  const maillons: Maillon[] = [
    { cle: "depart", perle: "", dessous: traduire("découverte") },
    ...rythme.paliers.map((p, i) => ({
      cle: `p${i}`,
      perle: String(i + 1),
      ecart: libelleIntervalle(p.jours),
      poids: tailleChaine(p.jours),
      dessous: `J+${p.cumul}`,
    })),
  ];
  if (rythme.suivant !== null) {
    maillons.push({
      cle: "suite",
      perle: "…",
      ecart: `+ ${libelleIntervalle(rythme.suivant)}`,
      poids: 2,
      futur: true,
      dessous: traduire("ensuite"),
    });
  }
  return (
    <div className="etu-apercu">
      <Chaine maillons={maillons} label={traduire("Exigence de mémorisation")} />
      <p className="etu-aide">{traduire("Si tu la retrouves à chaque fois. Une carte ratée retombe bien plus près.")}</p>
      {charge && nouvelles !== null && (
        <div className={`etu-charge${charge.deborde ? " deborde" : ""}`}>
          {charge.remplissage !== null && (
            <div className="etu-charge-barre" aria-hidden>
              <div style={{ width: `${charge.remplissage}%` }} />
            </div>
          )}
          <p>
            {traduireEnNoeuds(
              nouvelles > 1
                ? "{charge} révisions par jour une fois le rythme installé, pour {nouvelles} nouvelles par jour."
                : "{charge} révisions par jour une fois le rythme installé, pour {nouvelles} nouvelle par jour.",
              { charge: <strong key="c">≈ {charge.charge}</strong>, nouvelles: String(nouvelles) },
            )}
            {plafond !== null && " "}
            {plafond !== null &&
              (charge.deborde ? (
                <em>{traduire("Au-dessus de ton plafond de {plafond} : le retard s'accumulerait.", { plafond })}</em>
              ) : (
                <span className="muted">{traduire("Ton plafond en autorise {plafond}.", { plafond })}</span>
              ))}
          </p>
        </div>
      )}
    </div>
  );
}

export function StudySettingsPanel({ deckId = null, deckNom }: { deckId?: string | null; deckNom?: string }) {
  const confirmer = useConfirm();
  const [settings, setSettings] = useState<StudySettings>(() => (deckId ? deckStudySettings(deckId) : globalStudySettings()));
  const [propre, setPropre] = useState(() => (deckId ? deckHasOwnSettings(deckId) : true));
  const [sequence, setSequence] = useState<Sequence>(() => sequenceParDefaut());
  const [jours, setJours] = useState(3);
  const [message, setMessage] = useState<string | null>(null);
  const [occupe, setOccupe] = useState(false);
  const [editeur, setEditeur] = useState(0);
  const courant = useRef(settings);
  courant.current = settings;
  const geste = useRef<number | null>(null);

  const cible = deckId && propre ? deckId : null;
  const modifiable = !deckId || propre;
  const globale = modifiable && cible === null;

  const changer = (patch: Partial<StudySettings>) => {
    setSettings((s) => ({ ...s, ...patch }));
    courant.current = { ...courant.current, ...patch };
    saveStudySettings(cible, patch).catch(() => undefined);
  };

  /** One action at a time; a failure leaves the panel as it was. */
  const agir = async (action: () => Promise<void>) => {
    if (occupe) return;
    setOccupe(true);
    try {
      await action();
    } catch {
      // Nothing shown: the panel keeps its former state.
    } finally {
      setOccupe(false);
    }
  };

  const basculerPropre = (oui: boolean) =>
    agir(async () => {
      if (!deckId) return;
      if (oui) {
        await giveDeckOwnSettings(deckId);
        setPropre(true);
        setSettings(deckStudySettings(deckId));
      } else {
        await dropDeckOwnSettings(deckId);
        setPropre(false);
        setSettings(globalStudySettings());
      }
    });

  const debutGeste = () => {
    if (geste.current === null) geste.current = courant.current.exigence;
  };
  const finGeste = async () => {
    const debut = geste.current;
    geste.current = null;
    const actuelle = courant.current.exigence;
    if (!globale || debut === null || Math.abs(debut - actuelle) < 0.005) return;
    const ok = await confirmer({
      title: traduire("Changer aussi le rythme de tes cours ?"),
      message: texteChangementRythme(
        { ...etatDuRythme(), exigence: debut },
        { sequence: sequencePourExigence(actuelle), exigence: actuelle },
      ),
      okLabel: traduire("Changer pour tous"),
    });
    if (!ok) return changer({ exigence: debut });
    await agir(async () => {
      await coursAuRythmeDesCartes(actuelle);
      setSequence(sequenceParDefaut());
    });
  };

  const choisirRythme = async (k: Sequence | null) => {
    if (!k) return;
    const a = exigencePourSequence(k);
    const ok = await confirmer({
      title: traduire("Changer le rythme de tes cartes et de tes cours ?"),
      message: texteChangementRythme(etatDuRythme(), { sequence: k, exigence: a }),
      okLabel: traduire("Changer pour tous"),
    });
    if (!ok) return setEditeur((n) => n + 1);
    await agir(async () => {
      await cartesAuRythmeDesCours(k);
      setSettings((s) => ({ ...s, exigence: a }));
      setSequence(sequenceParDefaut());
    });
  };

  const duree = pluriel(jours, "{n} jour", "{n} jours", { n: jours });
  const portee = { deckId: deckId ?? null };
  const reporter = () =>
    agir(async () => {
      const n = await reporterEcheances(portee, jours);
      setMessage(
        n === 0
          ? traduire("Rien à reporter ici.")
          : pluriel(n, "{n} carte reportée de {duree}.", "{n} cartes reportées de {duree}.", { n, duree }),
      );
    });
  const etaler = () =>
    agir(async () => {
      const n = await etalerLeRetard(portee, jours);
      setMessage(
        n === 0
          ? traduire("Aucun retard à étaler ici.")
          : pluriel(n, "{n} carte en retard étalée sur {duree}.", "{n} cartes en retard étalées sur {duree}.", { n, duree }),
      );
    });

  const s = settings;
  const accordes = globale && rythmesAccordes(sequence, s.exigence);
  const pct = Math.round(s.exigence * 100);
  return (
    <div className="etu" aria-busy={occupe || undefined}>
      {deckId && (
        <label className="etu-propre">
          <input type="checkbox" checked={propre} disabled={occupe} onChange={(e) => void basculerPropre(e.target.checked)} />
          <span>
            <span className="etu-titre">{traduire("Ce deck a ses propres réglages")}</span>
            <span className="etu-aide">
              {propre
                ? traduire("Il ne suit plus le général.")
                : traduire("Il suit les réglages généraux (affichés ci-dessous, en lecture seule).")}
            </span>
          </span>
        </label>
      )}
      <fieldset className={`etu-bloc${modifiable ? "" : " fige"}`} disabled={!modifiable}>
        <h3>{traduire("La séance")}</h3>
        <label className="etu-ligne">
          <span className="etu-textes">
            <span className="etu-titre">{traduire("Une seule carte par notion et par jour")}</span>
            <span className="etu-aide">
              {traduire(
                "Un texte à six trous fabrique six cartes. Sans ce réglage, elles tombent toutes dans la même séance : on répond six fois à la même chose et l'on croit la savoir. Les sœurs reviennent demain.",
              )}
            </span>
          </span>
          <span className="etu-controle">
            <input type="checkbox" checked={s.enterrerLesSoeurs} onChange={(e) => changer({ enterrerLesSoeurs: e.target.checked })} />
          </span>
        </label>
        <Ligne
          titre={traduire("Ordre de passage")}
          aide={traduire(
            "Les cartes servies ne changent pas, ni leur nombre : c'est l'ordonnanceur qui les choisit. Seul l'ordre dans lequel elles arrivent change.",
          )}
        >
          <Choix<OrdreSeance>
            nom={traduire("Ordre de passage")}
            valeur={s.ordreSeance}
            disabled={!modifiable}
            options={[
              { v: "melange", libelle: traduire("Mélangées") },
              { v: "redaction", libelle: traduire("Dans l'ordre de rédaction") },
            ]}
            onChange={(v) => changer({ ordreSeance: v })}
          />
        </Ligne>
        <ChampPlafond
          label={traduire("Nouvelles cartes par jour")}
          aide={traduire("Le plafond le plus strict gagne : si un examen est daté, la matière garde son propre rythme.")}
          valeur={s.nouvellesParJour}
          defaut={DEFAULT_STUDY_SETTINGS.nouvellesParJour ?? 20}
          disabled={!modifiable}
          onChange={(v) => changer({ nouvellesParJour: v })}
        />
        <ChampPlafond
          label={traduire("Révisions par jour")}
          aide={traduire("Ne s'applique pas au bachotage ni au mélange partiels — ce sont des demandes explicites.")}
          valeur={s.revisionsParJour}
          defaut={DEFAULT_STUDY_SETTINGS.revisionsParJour ?? 200}
          disabled={!modifiable}
          onChange={(v) => changer({ revisionsParJour: v })}
        />
        <div className="etu-exigence">
          <div className="etu-textes">
            <span className="etu-titre">
              {traduire("Exigence de mémorisation")} <strong>{pourcentage(s.exigence)}</strong>
            </span>
            <span className="etu-aide">
              {traduire(
                "La probabilité de te souvenir d'une carte au moment où elle revient. Monter l'exigence resserre toute la chaîne (plus de travail, moins d'oublis) ; la baisser l'étire.",
              )}
            </span>
          </div>
          {globale && (
            <div className="etu-rythme">
              <span className="etu-titre">{traduire("Rythme commun aux cartes et aux cours")}</span>
              <span className="etu-aide">{traduire("Le même que la méthode des J du planning : le changer ici le change là-bas.")}</span>
              <EditeurSequence
                key={editeur}
                valeur={accordes ? sequence : sequencePourExigence(s.exigence)}
                onChoisir={(k) => void choisirRythme(k)}
              />
              {!accordes && (
                <p className="etu-note">
                  {traduire("Tes cours en méthode des J suivent encore {sequence} : choisis un rythme pour accorder les deux.", {
                    sequence: ecrireSequence(sequence),
                  })}
                </p>
              )}
            </div>
          )}
          {deckId && propre && (
            <p className="etu-note">{traduire("Ce deck a son propre rythme : il ne suit ni le réglage général, ni tes cours en méthode des J.")}</p>
          )}
          <input
            type="range"
            className="etu-curseur"
            min={70}
            max={97}
            step={1}
            value={pct}
            aria-label={traduire("Exigence de mémorisation")}
            style={{ ["--part" as string]: `${remplissageExigence(s.exigence)}%` }}
            onPointerDown={debutGeste}
            onKeyDown={debutGeste}
            onChange={(e) => changer({ exigence: Number(e.target.value) / 100 })}
            onPointerUp={() => void finGeste()}
            onKeyUp={() => void finGeste()}
          />
          <div className="etu-bornes">
            <span>
              {pourcentage(EXIGENCE_MIN)} · {traduire("chaîne large")}
            </span>
            <span>
              {traduire("chaîne serrée")} · {pourcentage(EXIGENCE_MAX)}
            </span>
          </div>
          <RhythmPreview exigence={s.exigence} nouvelles={s.nouvellesParJour} plafond={s.revisionsParJour} />
        </div>
        <h3>{traduire("Les cartes maudites")}</h3>
        <Ligne
          titre={traduire("Oublis avant de la déclarer difficile")}
          aide={traduire("Une carte oubliée tant de fois n'a pas besoin d'une répétition de plus : elle a besoin d'être réécrite.")}
        >
          <ChampNombre
            valeur={s.seuilMaudite}
            nom={traduire("Oublis avant de la déclarer difficile")}
            min={2}
            max={30}
            disabled={!modifiable}
            onTexte={(t) => changer({ seuilMaudite: lireSeuilMaudite(t) })}
          />
        </Ligne>
        <Ligne titre={traduire("Ce qu'on en fait")}>
          <Choix<ActionMaudite>
            nom={traduire("Ce qu'on en fait")}
            valeur={s.actionMaudite}
            disabled={!modifiable}
            options={[
              { v: "suspendre", libelle: traduire("La mettre de côté") },
              { v: "signaler", libelle: traduire("La signaler seulement") },
            ]}
            onChange={(v) => changer({ actionMaudite: v })}
          />
        </Ligne>
      </fieldset>
      <section className="etu-bloc">
        <h3>
          {traduire("Rattraper un retard")} {deckNom ? traduire("(ce deck)") : traduire("(tous les decks)")}
        </h3>
        <p className="etu-aide">
          {traduire(
            "Ces deux gestes ne touchent QUE la date : rien de ce qui a été appris n'est perdu, et les cartes jamais vues ne bougent pas.",
          )}
        </p>
        <div className="etu-retard">
          <ChampNombre valeur={jours} nom={traduire("jours")} min={1} max={60} onTexte={(t) => setJours(lireJoursRetard(t))} />
          <span>{traduire("jours")}</span>
          <button type="button" className="btn-ghost" disabled={occupe} onClick={() => void reporter()}>
            {traduire("Tout reporter")}
          </button>
          <button type="button" className="btn-ghost" disabled={occupe} onClick={() => void etaler()}>
            {traduire("Étaler le retard")}
          </button>
        </div>
        {message && (
          <p className="etu-message" role="status">
            {message}
          </p>
        )}
      </section>
      {!deckId && (
        <button
          type="button"
          className="link etu-defauts"
          onClick={() => {
            saveStudySettings(null, { ...DEFAULT_STUDY_SETTINGS }).catch(() => undefined);
            setSettings({ ...DEFAULT_STUDY_SETTINGS });
          }}
        >
          {traduire("Revenir aux valeurs par défaut")}
        </button>
      )}
    </div>
  );
}

export function StudySettingsDialog({
  deckId = null,
  deckNom,
  onClose,
}: {
  deckId?: string | null;
  deckNom?: string;
  onClose: () => void;
}) {
  useEchap(onClose);
  const titre = `${traduire("Réglages d'étude")} — ${deckId && deckNom ? deckNom : traduire("général")}`;
  const carte = useRef<HTMLDivElement>(null);
  useEffect(() => carte.current?.focus(), []);
  return (
    <div
      className="modal-back"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="modal etu-dialogue" role="dialog" aria-modal="true" aria-label={titre} tabIndex={-1} ref={carte}>
        <div className="etu-dialogue-tete">
          <h2>{titre}</h2>
          <button type="button" className="icon-btn" aria-label={traduire("Fermer")} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="etu-dialogue-corps">
          <StudySettingsPanel deckId={deckId} deckNom={deckNom} />
        </div>
        <div className="etu-dialogue-pied">
          <button type="button" className="btn-add" onClick={onClose}>
            {traduire("Fermer")}
          </button>
        </div>
      </div>
    </div>
  );
}
