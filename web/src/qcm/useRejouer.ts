// Starting a replay of missed questions: the session route entered with the
// replay as its state. An empty replay starts nothing.
import { useCallback } from "react";
import { useNavigate } from "react-router-dom";
import { traduire } from "../lib/i18n";
import type { QuestionDeSession, Rejeu } from "../lib/qcm/session";

export interface DemandeRejeu {
  titre: string;
  questions: QuestionDeSession[];
  subjectId: string | null;
  chapterId: string | null;
  edn: boolean;
}

/** The replay is titled "Rattrapage — " and the title it comes from. */
export function useRejouer(): (d: DemandeRejeu) => void {
  const navigate = useNavigate();
  return useCallback(
    (d: DemandeRejeu) => {
      if (d.questions.length === 0) return;
      const rejeu: Rejeu = { ...d, titre: traduire("Rattrapage — {titre}", { titre: d.titre }) };
      navigate("/qcm/session", { state: { rejeu } });
    },
    [navigate],
  );
}
