// The beads of a chain (an ordered history or a path of states) and the
// weight of the links between them, as the logic builds them for the
// chain the screens draw.
import type { ReactNode } from "react";

export type TonPerle = "bon" | "moyen" | "faible" | "neutre" | "bleu" | "accent";

export interface Maillon {
  cle: string;
  perle?: ReactNode;
  ton?: TonPerle;
  ecart?: ReactNode;
  poids?: number;
  titre?: string;
  futur?: boolean;
  actif?: boolean;
  dessous?: ReactNode;
  onChoisir?: () => void;
}

/** The weight of a link from a gap: longer gaps are longer, never more than six units. */
export function tailleChaine(n: number): number {
  return Math.min(6, Math.sqrt(Math.max(0, n)));
}
