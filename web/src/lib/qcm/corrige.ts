// The figures and texts of a graded paper: verdicts, counts, points as the
// paper writes them, the line that explains an EDN mark, and what a missed
// question hands to the mistakes notebook.
import { pluriel, traduire } from "../i18n";
import { couperPoints } from "../texte";
import type { ReponseArchivee } from "./copies";
import { texteEnHtml } from "./html";
import { formatDeQuestion, noterEdn, type FormatQuestion } from "./notation";
import type { PropositionQcm, QuestionDeSerie } from "./series";
import type { QuestionDeSession, ReponseDeSession } from "./session";

export const TITRE_CARNET_MAX = 120;

export type VerdictCopie = "passee" | "juste" | "faux" | "partielle" | "a-venir";

/** A question's verdict; a wrong EDN answer that still earned points is partial. */
export function verdictDe(r: ReponseDeSession | undefined, edn: boolean): VerdictCopie {
  if (!r) return "a-venir";
  if (r.selected.length === 0) return "passee";
  if (r.correct) return "juste";
  return edn && r.delta > 0 ? "partielle" : "faux";
}

export interface ChiffresCopie {
  total: number;
  justes: number;
  passees: number;
  partielles: number;
  fausses: number;
  aReprendre: number;
  repondues: number;
  taux: number;
}

export function chiffresCopie(reponses: readonly (ReponseDeSession | undefined)[], edn: boolean): ChiffresCopie {
  const donnees = reponses.filter((r): r is ReponseDeSession => !!r);
  const justes = donnees.filter((r) => r.correct).length;
  const passees = donnees.filter((r) => r.selected.length === 0).length;
  const partielles = donnees.filter((r) => verdictDe(r, edn) === "partielle").length;
  return {
    total: donnees.reduce((s, r) => s + r.delta, 0),
    justes,
    passees,
    partielles,
    fausses: donnees.length - justes - passees - partielles,
    aReprendre: donnees.length - justes,
    repondues: donnees.length,
    taux: Math.round((justes / Math.max(1, donnees.length)) * 100),
  };
}

export const deuxDecimales = (v: number): string => (Math.round(v * 100) / 100).toFixed(2);

/** "+0.00 pt", "-0.25 pt", "+2.00 pts": a point as decimal separator whatever the language. */
export function libellePoints(v: number): string {
  const signe = v >= 0 ? "+" : "";
  const unite = Math.abs(v) < 2 ? traduire("pt") : traduire("pts");
  return `${signe}${deuxDecimales(v)} ${unite}`;
}

/** The mark out of 20, two decimals in the display locale. */
export function surVingt(total: number, max: number, locale: string): string {
  return ((total / Math.max(1, max)) * 20).toLocaleString(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

/** Minutes (not capped at 59), ":" and two-digit seconds. */
export const dureeMmss = (s: number): string => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, "0")}`;

/** Why an answered EDN question earned what it did; nothing for a QCU. */
export function ligneEdn(format: FormatQuestion, options: readonly PropositionQcm[], selection: readonly number[]): string | null {
  if (format === "qcu") return null;
  const n = noterEdn(format, options, selection);
  if (n.annulee === "indispensable") return traduire("Annulée : une proposition indispensable n'est pas cochée.");
  if (n.annulee === "inacceptable") return traduire("Annulée : une proposition inacceptable est cochée.");
  if (format === "qrp") {
    const attendues = options.filter((o) => o.correct).length;
    const justes = selection.slice(0, attendues).filter((i) => options[i]?.correct === true).length;
    const valeurs = { justes, attendues };
    if (justes > 1) {
      return attendues > 1
        ? traduire("{justes} bonnes réponses sur {attendues} attendues.", valeurs)
        : traduire("{justes} bonnes réponses sur {attendues} attendue.", valeurs);
    }
    return attendues > 1
      ? traduire("{justes} bonne réponse sur {attendues} attendues.", valeurs)
      : traduire("{justes} bonne réponse sur {attendues} attendue.", valeurs);
  }
  if (n.discordances === 0) return traduire("Aucune discordance.");
  return pluriel(
    n.discordances,
    "{n} discordance (0 : 1 pt, 1 : 0,5, 2 : 0,2, 3 et plus : 0).",
    "{n} discordances (0 : 1 pt, 1 : 0,5, 2 : 0,2, 3 et plus : 0).",
  );
}

export type ClasseOption = "bien" | "oubliee" | "erreur" | "neutre";

export function classeOption(o: PropositionQcm, cochee: boolean): ClasseOption {
  if (o.correct) return cochee ? "bien" : "oubliee";
  return cochee ? "erreur" : "neutre";
}

/** Plain text of shown HTML: parsed (inert), its text content, white space collapsed; a line break counts as a space. */
export function texteDeHtml(html: string): string {
  if (html === "") return "";
  const doc = new DOMParser().parseFromString(html, "text/html");
  // Stored text turns its line breaks into <br>: words on either side must not run together.
  for (const br of doc.querySelectorAll("br")) br.replaceWith(" ");
  // A script's or a style's source is not text the student read.
  for (const e of doc.querySelectorAll("script, style, template")) e.remove();
  return (doc.body.textContent ?? "").replace(/\s+/g, " ").trim();
}

export interface EntreeCarnet {
  titre: string;
  texte: string;
  extrait: string;
}

/** What a missed question leaves in the notebook, in French whatever the interface says. */
export function entreeCarnet(titreCopie: string, q: QuestionDeSession, r: ReponseDeSession): EntreeCarnet {
  const cochees = r.selected.map((i) => q.options[i]).filter((o): o is PropositionQcm => !!o);
  const lignes = [
    `Ma réponse : ${cochees.length === 0 ? "Aucune réponse donnée." : cochees.map((o) => texteDeHtml(o.text)).join(" · ")}`,
    `Attendu : ${q.options
      .filter((o) => o.correct)
      .map((o) => texteDeHtml(o.text))
      .join(" · ")}`,
  ];
  const explication = texteDeHtml(q.answerHtml);
  if (explication !== "") lignes.push(explication);
  return { titre: couperPoints(texteDeHtml(q.prompt), TITRE_CARNET_MAX), texte: lignes.join("\n"), extrait: `QCM — ${titreCopie}` };
}

/** A paper read back: its questions as a graded paper shows them, from the archive and the series' current state. */
export function copieArchivee(
  reponses: readonly ReponseArchivee[],
  actuelles: ReadonlyMap<string, Pick<QuestionDeSerie, "qrp" | "explication">>,
): { questions: QuestionDeSession[]; reponses: ReponseDeSession[] } {
  const questions = reponses.map((r): QuestionDeSession => {
    const source = r.questionId ? actuelles.get(r.questionId) : undefined;
    return {
      cardIds: [],
      noteId: r.noteId ?? "",
      sourceQuestionId: r.questionId ?? undefined,
      format: formatDeQuestion(r.options, source?.qrp ?? false),
      prompt: r.enonce,
      options: r.options,
      answerHtml: source && source.explication.trim() !== "" ? texteEnHtml(source.explication) : "",
    };
  });
  return {
    questions,
    reponses: reponses.map((r) => ({ selected: r.choisies, correct: r.juste, delta: r.points, ms: r.dureeMs ?? 0 })),
  };
}
