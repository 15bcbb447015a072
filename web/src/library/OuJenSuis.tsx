// "Où j'en suis": a chapter's rereadings, QCM copies and card memory.
import { PassesWidget } from "../components/PassesWidget";
import { usePassages } from "../components/usePassages";
import { traduire } from "../lib/i18n";
import { motPassages, tonDuTaux, type ProgressionGroupe, type SignalTaux } from "../lib/library/progression";
import { libellePassages } from "../lib/study/passages";
import { useModuleActif } from "../settings/usage";

/** The tooltip of a signal: the unit (already translated) in the plural from two items. */
export function titreDuSignal(s: SignalTaux, unite: string): string {
  if (s.taux === null) return traduire("Aucune {unite} enregistrée à ce niveau", { unite });
  const { pc } = tonDuTaux(s.taux);
  return s.n <= 1 ? traduire("{pc} % sur {n} {unite}", { pc, n: s.n, unite }) : traduire("{pc} % sur {n} {unite}s", { pc, n: s.n, unite });
}

export function SignalProgression({ signal, label, unite }: { signal: SignalTaux; label: string; unite: string }) {
  const titre = titreDuSignal(signal, unite);
  if (signal.taux === null) {
    return (
      <span className="signal-progression" title={titre}>
        {label} <span className="signal-valeur">—</span>
      </span>
    );
  }
  const { pc, ton } = tonDuTaux(signal.taux);
  return (
    <span className={`signal-progression signal-${ton}`} title={titre}>
      {label} <span className="signal-valeur">{pc}%</span>
    </span>
  );
}

function PassagesDuDocument({ documentId }: { documentId: string }) {
  const { liste, relire } = usePassages(documentId);
  return (
    <span className="ou-passages" title={libellePassages(liste)}>
      <PassesWidget documentId={documentId} passages={liste} taille="l" onChange={relire} />
      <span>{motPassages(liste)}</span>
    </span>
  );
}

export function OuJenSuis({ progression, documentId }: { progression: ProgressionGroupe | null | undefined; documentId: string | null }) {
  const qcm = useModuleActif("qcm");
  const cartes = useModuleActif("flashcards");
  if (!progression) return null;
  return (
    <div className="ou-jen-suis" role="group" aria-label={traduire("Où j'en suis")}>
      {documentId ? (
        <PassagesDuDocument documentId={documentId} />
      ) : (
        <span className="ou-passages">{progression.polys === 0 ? traduire("aucun poly") : traduire("choisis un poly pour compter tes passages")}</span>
      )}
      {qcm && <SignalProgression signal={progression.qcm} label={traduire("QCM")} unite={traduire("copie")} />}
      {cartes && <SignalProgression signal={progression.cartes} label={traduire("Cartes")} unite={traduire("carte")} />}
    </div>
  );
}
