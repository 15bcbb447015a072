// Pure pieces of the review screen: what its address asks for, the wording
// of a due time and the comparison of a typed answer.
import { traduire } from "../i18n";
import { lireInstant } from "../jours";
import { lireTranches, type Tranche } from "./tranches";

// ---- the session asked for by the address ----

export type GenreSeance =
  | { type: "deck"; deckId: string }
  | { type: "tous" }
  | { type: "mix"; deckIds: string[]; size: number };

export interface DemandeSeance {
  genre: GenreSeance;
  tranches: Set<Tranche> | null;
}

export const TAILLE_MIX_DEFAUT = 300;
export const TAILLE_MIX_MAX = 500;

/** The size of a mixed session: 300 when missing, 0 or not a number, else rounded and held in 1..500. */
export function tailleDeSession(v: string | null | undefined): number {
  const n = v === null || v === undefined || v.trim() === "" ? NaN : Number(v);
  if (!Number.isFinite(n) || n === 0) return TAILLE_MIX_DEFAUT;
  return Math.min(TAILLE_MIX_MAX, Math.max(1, Math.round(n)));
}

/** The deck ids of a `decks` parameter: empty items and repeats dropped, in their order. */
export function lireDecks(v: string | null | undefined): string[] {
  if (!v) return [];
  const vus = new Set<string>();
  for (const brut of v.split(",")) {
    const id = brut.trim();
    if (id !== "") vus.add(id);
  }
  return [...vus];
}

export function lireDemandeSeance(deckId: string | undefined, q: URLSearchParams): DemandeSeance {
  const tranches = lireTranches(q.get("tranches"));
  if (deckId !== undefined && deckId !== "") return { genre: { type: "deck", deckId }, tranches };
  const decks = lireDecks(q.get("decks"));
  if (decks.length === 0) return { genre: { type: "tous" }, tranches };
  return { genre: { type: "mix", deckIds: decks, size: tailleDeSession(q.get("size")) }, tranches };
}

/** A key that changes exactly when the session must start again. */
export function cleDemande(d: DemandeSeance): string {
  const t = d.tranches ? [...d.tranches].sort().join(",") : "";
  const g = d.genre;
  const portee = g.type === "deck" ? `d:${g.deckId}` : g.type === "mix" ? `m:${g.deckIds.join(",")}:${g.size}` : "t";
  return `${portee}|${t}`;
}

// ---- wording of a due time ----

/** The time from now to a due time, down to minutes: "1 min", "3 h", "4 j", "2 mois", "1.5 an". */
export function libelleEcheance(due: string | number | null | undefined, now: number = Date.now()): string {
  const t = lireInstant(due) ?? now;
  const m = Math.round((t - now) / 60_000);
  if (m < 60) return traduire("{n} min", { n: Math.max(1, m) });
  const h = Math.round(m / 60);
  if (h < 24) return traduire("{n} h", { n: h });
  const d = Math.round(h / 24);
  if (d < 30) return traduire("{n} j", { n: d });
  const mo = Math.round(d / 30);
  if (mo < 12) return traduire("{n} mois", { n: mo });
  return traduire("{n} an", { n: (d / 365).toFixed(1) });
}

// ---- comparison of a typed answer ----

function echapper(c: string): string {
  return c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : c;
}

/**
 * The typed answer against the expected one, one span per character: "d-ok"
 * for a character of their longest common subsequence, "d-bad" for a typed
 * character too many, "d-miss" for an expected character missing. On a tie
 * the typed character is marked first. Every character is escaped.
 */
export function diffSaisie(attendu: string, tape: string): string {
  const e = Array.from(attendu);
  const t = Array.from(tape);
  const n = t.length;
  const m = e.length;
  const largeur = m + 1;
  // L[i][j]: length of the longest common subsequence of t[i..] and e[j..].
  const L = new Uint32Array((n + 1) * largeur);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      L[i * largeur + j] =
        t[i] === e[j] ? L[(i + 1) * largeur + j + 1] + 1 : Math.max(L[(i + 1) * largeur + j], L[i * largeur + j + 1]);
    }
  }
  const span = (classe: string, c: string) => `<span class="${classe}">${echapper(c)}</span>`;
  let out = "";
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (t[i] === e[j]) {
      out += span("d-ok", t[i]);
      i++;
      j++;
    } else if (L[(i + 1) * largeur + j] >= L[i * largeur + j + 1]) {
      out += span("d-bad", t[i++]);
    } else {
      out += span("d-miss", e[j++]);
    }
  }
  while (i < n) out += span("d-bad", t[i++]);
  while (j < m) out += span("d-miss", e[j++]);
  return out;
}
