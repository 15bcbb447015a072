// Words shared by the J views: when a J falls, and a sequence without its J0.
import { pluriel, traduire } from "../lib/i18n";
import { jourAvecSemaine, joursEntre, type CaseJ } from "../lib/study";

export function joursSansJ0(s: readonly number[]): string {
  return s
    .filter((j) => j !== 0)
    .map((j) => `J${j}`)
    .join(" ");
}

export function texteRetard(n: number): string {
  return pluriel(n, "{n} jour de retard", "{n} jours de retard");
}

/** When the next J falls: late by so many days, today, or its day with the weekday. */
export function quandProchain(c: CaseJ, aujourdhui: string): string {
  if (c.statut === "retard") return texteRetard(c.retard);
  if (c.jour <= aujourdhui) return traduire("aujourd'hui");
  return jourAvecSemaine(c.jour);
}

/** From today to a day: today, tomorrow, in n days. */
export function dansNJours(jour: string, aujourdhui: string): string {
  const n = joursEntre(aujourdhui, jour);
  if (n === 0) return traduire("aujourd'hui");
  if (n === 1) return traduire("demain");
  return pluriel(n, "dans {n} jour", "dans {n} jours");
}
