// The six circles of a document's reading passes: clickable ones to declare
// or take back passes, read-only ones for averages.
import { type CSSProperties, type MouseEvent } from "react";
import { useConfirm, usePrompt } from "../shell/dialogues";
import { pluriel, traduire } from "../lib/i18n";
import {
  jourLocal,
  libelleMoyennePassages,
  libellePassages,
  PASSAGES_MAX,
  poserPassages,
  retirerPassagesAuDela,
  texteJDuPoly,
  type Passage,
} from "../lib/study";

export type TailleRonds = "xs" | "s" | "m" | "l";

export interface ChangementPassages {
  declare: boolean;
  minutes: number | null;
}

/** A duration typed in the prompt: whole minutes above 0, else none. */
export function minutesSaisies(reponse: string | undefined): number | null {
  if (reponse === undefined) return null;
  const t = reponse.trim();
  if (!/^[+]?\d+$/.test(t)) return null;
  const n = parseInt(t, 10);
  return n > 0 ? n : null;
}

const RANGS = Array.from({ length: PASSAGES_MAX }, (_, i) => i + 1);

export function PassesWidget({
  documentId,
  passages,
  onChange,
  taille = "m",
  minutesMesurees,
}: {
  documentId: string;
  passages: readonly Passage[];
  onChange?: (c: ChangementPassages) => void;
  taille?: TailleRonds;
  minutesMesurees?: number;
}) {
  const confirmer = useConfirm();
  const demander = usePrompt();
  const c = Math.min(PASSAGES_MAX, passages.length);

  async function cliquer(e: MouseEvent, m: number) {
    e.stopPropagation();
    try {
      if (m <= c) {
        await retirerPassagesAuDela(documentId, m === c ? m - 1 : m);
        onChange?.({ declare: false, minutes: null });
        return;
      }
      if (m > c + 1) {
        const ok = await confirmer({
          title: traduire("Déclarer {n} passages d'un coup ?", { n: m - c }),
          message: traduire("À utiliser pour rattraper un poly déjà relu avant de le suivre ici. Ces passages sont enregistrés sans durée : on ne l'invente pas."),
          okLabel: traduire("Oui, {n} au total", { n: m }),
        });
        if (!ok) return;
        await poserPassages(documentId, m, null);
        onChange?.({ declare: true, minutes: null });
        return;
      }
      let minutes: number | null;
      if (minutesMesurees !== undefined) {
        minutes = minutesMesurees >= 1 ? Math.round(minutesMesurees) : null;
      } else {
        minutes = minutesSaisies(
          await demander({
            title: traduire("Combien de temps y as-tu passé ?"),
            message: traduire("En minutes. Laisse vide si tu ne sais plus — le passage compte quand même."),
            placeholder: "45",
            type: "number",
            okLabel: traduire("Enregistrer"),
          }),
        );
      }
      await poserPassages(documentId, m, minutes);
      onChange?.({ declare: true, minutes });
    } catch {
      // The store reports its own write failures; the caller hears nothing.
    }
  }

  const ligneJ = texteJDuPoly(documentId, passages, jourLocal());
  const titre = libellePassages(passages) + (ligneJ ? `\n${ligneJ}` : "");
  return (
    <span className={`ronds ronds-${taille}`} title={titre} onClick={(e) => e.stopPropagation()}>
      {RANGS.map((m) => {
        const plein = m <= c;
        const label = plein
          ? traduire("Passage {rang} sur {max} — cliquer pour revenir à {retour}", { rang: m, max: PASSAGES_MAX, retour: m === c ? m - 1 : m })
          : pluriel(m, "Déclarer {n} passage", "Déclarer {n} passages");
        return (
          <button
            key={m}
            type="button"
            className={plein ? "rond plein" : "rond"}
            aria-pressed={plein}
            aria-label={label}
            onClick={(e) => void cliquer(e, m)}
          />
        );
      })}
    </span>
  );
}

export function PassesRounds({ valeur, titre, taille = "m" }: { valeur: number; titre?: string; taille?: TailleRonds }) {
  const n = Math.min(PASSAGES_MAX, Math.max(0, Math.round(Number.isFinite(valeur) ? valeur : 0)));
  return (
    // One box whose two halves draw the full and the empty rounds (composants.css): a list of documents
    // shows one of these a line, and six elements a line were a good part of what such a list draws.
    <span
      className={`ronds ronds-${taille} ronds-morts`}
      style={{ "--ronds-pleins": n } as CSSProperties}
      title={titre}
      role="img"
      aria-label={titre ?? libelleMoyennePassages(valeur)}
    />
  );
}
