// The difficult cards' chain of passages and the deadline's report lines,
// built without a screen so that their rules can be checked on their own.
import { tailleChaine, type Maillon } from "../chaine";
import { localeDates, pluriel, traduire } from "../i18n";
import { RATING_WORDS, ratingTone } from "../study/planificateur";
import { libelleIntervalle } from "../study/rythme";
import type { DeadlineSpreadReport } from "../study/echeances";
import type { VieDeCarte } from "../study/vie";

/** Day and short month of a review time; "—" when it cannot be read. */
export function dateDePassage(le: string): string {
  const t = Date.parse(le);
  if (!Number.isFinite(t)) return "—";
  return new Date(t).toLocaleDateString(localeDates(), { day: "numeric", month: "short" }).replace(/\.$/, "");
}

/** Day and short month of a year-month-day date, read at noon local time, without a trailing ".". */
export function dateDuJour(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return date;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
  return d.toLocaleDateString(localeDates(), { day: "numeric", month: "short" }).replace(/\.$/, "");
}

function ecartAvant(jours: number | null): string | undefined {
  if (jours === null) return undefined;
  return jours === 0 ? traduire("même jour") : libelleIntervalle(jours);
}

export function maillonsDePassages(vie: VieDeCarte, enPause: boolean): Maillon[] {
  const out: Maillon[] = [];
  if (vie.coupes > 0) {
    out.push({
      cle: "plus-anciens",
      perle: "…",
      futur: true,
      titre: pluriel(vie.coupes, "{n} passage plus ancien", "{n} passages plus anciens"),
    });
  }
  vie.passages.forEach((p, i) => {
    const jours = i === 0 ? null : p.ecartJours;
    const mot = RATING_WORDS[p.note as keyof typeof RATING_WORDS];
    out.push({
      cle: p.cle,
      ton: ratingTone(p.note),
      ecart: ecartAvant(jours),
      poids: jours === null ? 0 : tailleChaine(jours),
      titre: traduire("{note} — le {date}", { note: mot ? traduire(mot) : "?", date: dateDePassage(p.le) }),
    });
  });
  if (vie.prochainJours !== null && !enPause) {
    const j = vie.prochainJours;
    const ecart = libelleIntervalle(Math.abs(j));
    out.push({
      cle: "prochain",
      futur: true,
      ecart: j <= 0 ? traduire("due") : libelleIntervalle(j),
      poids: tailleChaine(Math.max(1, j)),
      titre:
        j < 0
          ? traduire("Revient en retard de {ecart}", { ecart })
          : j === 0
            ? traduire("Revient aujourd'hui")
            : j === 1
              ? traduire("Revient demain")
              : traduire("Revient dans {ecart}", { ecart }),
    });
  }
  return out;
}

/** The lines reporting how a deadline moved the deck's cards. */
export function lignesDuRapport(r: DeadlineSpreadReport, date: string): string[] {
  const jour = dateDuJour(date);
  const lignes: string[] = [];
  if (r.avancees > 0) {
    const etalement = pluriel(r.joursRestants, "étalée sur {n} jour", "étalées sur {n} jours");
    lignes.push(
      pluriel(r.avancees, "{n} carte ramenée avant le {date}, {etalement}.", "{n} cartes ramenées avant le {date}, {etalement}.", {
        date: jour,
        etalement,
      }),
    );
  } else {
    lignes.push(traduire("Date posée : rien ne tombait après le {date}.", { date: jour }));
  }
  if (!r.tenable) {
    if (r.neuves > 0 && r.neuvesParJour > 0) {
      lignes.push(
        pluriel(
          r.neuves,
          "Il reste {n} carte jamais vue : il faudrait en entamer {parJour} par jour. Monte ta limite de nouvelles, ou recule la date.",
          "Il reste {n} cartes jamais vues : il faudrait en entamer {parJour} par jour. Monte ta limite de nouvelles, ou recule la date.",
          { parJour: r.neuvesParJour },
        ),
      );
    } else {
      lignes.push(
        pluriel(
          r.refusees,
          "{n} carte n'a pas trouvé de place sans faire exploser tes journées. Recule la date, ou monte ta limite de révisions.",
          "{n} cartes n'ont pas trouvé de place sans faire exploser tes journées. Recule la date, ou monte ta limite de révisions.",
        ),
      );
    }
  }
  return lignes;
}
