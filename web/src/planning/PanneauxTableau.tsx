// The analytic panels of the home page: effort, retention, card stock and
// the QCM weak spots.
import { useMemo, useState } from "react";
import { Chaine, type Maillon, type TonPerle } from "../components/Chaine";
import { localeDates, pluriel, traduire, traduireEnNoeuds } from "../lib/i18n";
import type { Tree } from "../lib/localdb/lecture";
import type { PointFaible } from "../lib/qcm/copies";
import { pourcentage } from "../lib/qcm/copies";
import {
  JOURS_MATURITE,
  PERIODES_ANALYSE,
  graduationsAxe,
  heuresMinutes,
  pourcent,
  retentionGlissante,
  type AnalyseRevues,
  type BilanJour,
  type Maturite,
} from "../lib/planning/statistiques";
import { midiLocal } from "../lib/jours";
import { GrapheJours } from "./GrapheJours";

function jourLong(jour: string): string {
  return new Intl.DateTimeFormat(localeDates(), { weekday: "long", day: "numeric", month: "short" }).format(midiLocal(jour));
}

function duree(minutes: number): string {
  return minutes < 60 ? traduire("{n} min", { n: minutes }) : heuresMinutes(minutes);
}

function legendeDuJour(b: BilanJour): string[] {
  const parts = [jourLong(b.jour), pluriel(b.revues, "{n} carte", "{n} cartes")];
  if (b.minutes > 0) parts.push(duree(b.minutes));
  if (b.connues > 0) parts.push(traduire("{pct} retrouvées", { pct: pourcent(b.bonnes / b.connues) }));
  if (b.revues === 0) parts.push(traduire("rien ce jour-là"));
  return parts;
}

export function PanneauEffort({ analyse, periode, choisirPeriode }: { analyse: AnalyseRevues; periode: number; choisirPeriode: (n: number) => void }) {
  const [choisi, choisir] = useState<number | null>(null);
  const { serie, bilan, streak } = analyse;
  const axe = graduationsAxe(bilan.pic);
  const valeurs = useMemo(() => serie.map((b) => b.revues), [serie]);
  const jours = useMemo(() => serie.map((b) => b.jour), [serie]);
  const jour = choisi !== null ? serie[choisi] : undefined;
  const legende = jour
    ? legendeDuJour(jour)
    : [
        pluriel(bilan.revues, "{n} carte", "{n} cartes"),
        pluriel(bilan.joursActifs, "{n} jour travaillé", "{n} jours travaillés"),
        traduire("moyenne {n} / séance", { n: bilan.parJourActif }),
        traduire("pic {n}", { n: bilan.pic }),
      ];
  return (
    <section className="dash-panneau dash-effort" aria-labelledby="dash-effort-titre">
      <div className="dash-panneau-tete">
        <h2 id="dash-effort-titre">{traduire("Mon effort")}</h2>
        {streak > 0 && (
          <span className="dash-serie" title={traduire("Jours consécutifs avec au moins une carte jouée")}>
            {traduireEnNoeuds("{n} j d'affilée", { n: <b>{streak}</b> }, streak === 1 ? "un" : undefined)}
          </span>
        )}
        <div className="dash-periodes" role="group">
          {PERIODES_ANALYSE.map((p) => (
            <button key={p} type="button" className={p === periode ? "btn-inline on" : "btn-inline"} aria-pressed={p === periode} onClick={() => choisirPeriode(p)}>
              {traduire("{n} j", { n: p })}
            </button>
          ))}
        </div>
      </div>
      <GrapheJours
        jours={jours}
        valeurs={valeurs}
        top={axe.top}
        graduations={axe.graduations}
        aire
        label={traduire("Cartes jouées par jour sur {jours} jours, au plus {pic} en une journée", { jours: serie.length, pic: bilan.pic })}
        selection={choisi}
        choisir={choisir}
      />
      <p className="dash-legende" aria-live="polite">
        {legende.join(" · ")}
      </p>
    </section>
  );
}

function tonDeRetention(r: number | null): string {
  return r === null ? "vide" : r >= 0.85 ? "ok" : r >= 0.75 ? "moyen" : "bad";
}

const GRADUATIONS_RETENTION = [0, 50, 85, 100];

export function PanneauRetention({ analyse }: { analyse: AnalyseRevues }) {
  const [choisi, choisir] = useState<number | null>(null);
  const glissante = useMemo(() => retentionGlissante(analyse.serie, 7), [analyse.serie]);
  const valeurs = useMemo(() => glissante.map((v) => (v === null ? null : v * 100)), [glissante]);
  const jours = useMemo(() => analyse.serie.map((b) => b.jour), [analyse.serie]);
  const aDesValeurs = glissante.some((v) => v !== null);
  let legende = traduire("Lissée sur 7 jours glissants — parcours la courbe pour lire un jour.");
  if (choisi !== null && jours[choisi]) {
    const v = glissante[choisi];
    legende = `${jourLong(jours[choisi])} · ${
      v === null ? traduire("aucune carte déjà apprise dans les 7 jours") : traduire("{pct} sur 7 jours glissants", { pct: pourcent(v) })
    }`;
  }
  return (
    <section className="dash-panneau dash-retention" aria-labelledby="dash-retention-titre">
      <div className="dash-panneau-tete">
        <h2 id="dash-retention-titre">{traduire("Ma rétention")}</h2>
        {([
          [analyse.retention7, 7],
          [analyse.retention30, 30],
        ] as const).map(([r, j]) => (
          <span key={j} className={`dash-taux ${tonDeRetention(r)}`}>
            <b>{pourcent(r)}</b> {traduire("{n} j", { n: j })}
          </span>
        ))}
      </div>
      {aDesValeurs ? (
        <>
          <GrapheJours
            jours={jours}
            valeurs={valeurs}
            top={100}
            graduations={GRADUATIONS_RETENTION}
            label={traduire("Rétention lissée sur 7 jours, fenêtre de {jours} jours", { jours: jours.length })}
            selection={choisi}
            choisir={choisir}
          />
          <p className="dash-legende" aria-live="polite">
            {legende}
          </p>
        </>
      ) : (
        <p className="dash-vide muted">
          {traduire(
            "Rien à mesurer encore : la rétention ne compte que les cartes déjà apprises qui reviennent. Elle apparaîtra aux premiers rappels.",
          )}
        </p>
      )}
    </section>
  );
}

interface Etape {
  cle: keyof Omit<Maturite, "total">;
  nom: string;
  aide: string;
  ton: TonPerle;
  passage: string | null;
}

function etapes(): Etape[] {
  const n = JOURS_MATURITE;
  return [
    { cle: "neuves", nom: traduire("Neuves"), aide: traduire("jamais vues"), ton: "neutre", passage: null },
    { cle: "apprentissage", nom: traduire("En apprentissage"), aide: traduire("revues dans la journée"), ton: "moyen", passage: traduire("1ʳᵉ réponse") },
    { cle: "jeunes", nom: traduire("Jeunes"), aide: traduire("moins de {n} jours d'intervalle", { n }), ton: "bleu", passage: traduire("le lendemain") },
    { cle: "mures", nom: traduire("Mûres"), aide: traduire("{n} jours d'intervalle ou plus", { n }), ton: "bon", passage: traduire("{n} j d'intervalle", { n }) },
  ];
}

/** A bead's count: as is below 1000, else thousands with one decimal. */
export function compteCourt(n: number): string {
  if (n < 1000) return String(n);
  const k = new Intl.NumberFormat(localeDates(), { maximumFractionDigits: 1 }).format(Math.round(n / 100) / 10);
  return traduire("{n} k", { n: k });
}

export function PanneauStock({ maturite }: { maturite: Maturite }) {
  const liste = etapes();
  const total = maturite.total;
  const mures = total === 0 ? 0 : Math.round((maturite.mures / total) * 100);
  const presentes = liste.filter((e) => maturite[e.cle] > 0);
  const maillons: Maillon[] = liste.map((e) => ({
    cle: e.cle,
    perle: compteCourt(maturite[e.cle]),
    ton: e.ton,
    ecart: e.passage ?? undefined,
    titre: `${e.nom} — ${e.aide} · ${pluriel(maturite[e.cle], "{n} carte", "{n} cartes")}`,
    dessous: e.nom,
  }));
  return (
    <section className="dash-panneau dash-stock" aria-labelledby="dash-stock-titre">
      <div className="dash-panneau-tete">
        <h2 id="dash-stock-titre">{traduire("Mon stock")}</h2>
        <span className="dash-taux">
          <b>{traduire("{n} %", { n: mures })}</b> {traduire("mûres")}
        </span>
      </div>
      {total === 0 ? (
        <p className="dash-vide muted">{traduire("Aucune carte. Le stock apparaîtra dès la première.")}</p>
      ) : (
        <>
          <div className="dash-barre" role="img" aria-label={presentes.map((e) => `${e.nom} ${maturite[e.cle]}`).join(", ")}>
            {presentes.map((e) => (
              <span
                key={e.cle}
                className={`dash-segment ${e.ton}`}
                style={{ flexGrow: Math.max(maturite[e.cle], total * 0.015) }}
                title={`${e.nom} · ${maturite[e.cle]}`}
              />
            ))}
          </div>
          <Chaine
            maillons={maillons}
            taille="m"
            label={traduire("Le chemin d'une carte, de neuve à mûre")}
            note={traduireEnNoeuds(
              "Toute carte suit ce chemin, dans cet ordre. Le chiffre dans le rond, c'est {combien} dans cet état aujourd'hui ; sur le trait, ce qu'il faut pour passer au suivant.",
              { combien: <b>{traduire("combien tu en as")}</b> },
            )}
          />
        </>
      )}
    </section>
  );
}

function niveau(pct: number): string {
  return pct >= 70 ? "bon" : pct >= 50 ? "moyen" : "faible";
}

export function PanneauPointsFaibles({ points, tree }: { points: readonly PointFaible[]; tree: Tree | undefined }) {
  const noms = useMemo(() => {
    const m = new Map<string, string>();
    for (const a of tree?.years ?? [])
      for (const s of a.semesters)
        for (const matiere of s.subjects) {
          m.set(`m:${matiere.id}`, matiere.name);
          for (const c of matiere.chapters) m.set(`c:${c.id}`, c.name);
        }
    return m;
  }, [tree]);
  const lignes = points.filter((p) => p.posees > 0).slice(0, 5);
  return (
    <section className="dash-panneau dash-faibles" aria-labelledby="dash-faibles-titre">
      <div className="dash-panneau-tete">
        <h2 id="dash-faibles-titre">{traduire("Où je chute")}</h2>
        <span className="dash-etiquette">{traduire("QCM")}</span>
      </div>
      {lignes.length === 0 ? (
        <p className="dash-vide muted">{traduire("Aucune copie encore. Passe une épreuve pour voir où ça résiste.")}</p>
      ) : (
        <ul className="dash-faibles-liste">
          {lignes.map((p) => {
            const pct = pourcentage(p.justes, p.posees);
            const nom =
              (p.chapterId && noms.get(`c:${p.chapterId}`)) || (p.subjectId && noms.get(`m:${p.subjectId}`)) || traduire("Sans matière");
            return (
              <li key={`${p.chapterId ?? ""}|${p.subjectId ?? ""}`}>
                <span className="dash-faible-nom">{nom}</span>
                <span className="dash-jauge" aria-hidden>
                  <span className={niveau(pct)} style={{ width: `${pct}%` }} />
                </span>
                <span className="dash-faible-pct">{traduire("{n} %", { n: pct })}</span>
                <span className="dash-faible-compte muted">
                  {p.justes}/{p.posees}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
