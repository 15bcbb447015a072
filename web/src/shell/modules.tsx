// Guards that hide what belongs to a switched-off module. They follow every
// change of the enabled modules at once.
import type { ReactNode } from "react";
import { Navigate } from "react-router-dom";
import { aUnModule, useModuleActif, useModulesActifs, type ModuleId } from "../settings/usage";

/** The page while one of its modules is on; otherwise home, replacing the entry. */
export function RouteModule({ m, children }: { m: ModuleId | readonly ModuleId[]; children: ReactNode }) {
  const actifs = useModulesActifs();
  return aUnModule(actifs, m) ? <>{children}</> : <Navigate to="/" replace />;
}

export function ModuleGate({ m, sinon = null, children }: { m: ModuleId; sinon?: ReactNode; children: ReactNode }) {
  return useModuleActif(m) ? <>{children}</> : <>{sinon}</>;
}

/** Where home leads when the flashcards are off, in order of preference. */
export const REDIRECTIONS_ACCUEIL: readonly [ModuleId, string][] = [
  ["cours", "/library"],
  ["qcm", "/qcm"],
  ["planning", "/planning"],
  ["j", "/planning"],
];

/** The dashboard with the flashcards on; otherwise the first enabled module's page. */
export function Accueil({ tableau }: { tableau: ReactNode }) {
  const actifs = useModulesActifs();
  if (!actifs.includes("flashcards")) {
    const vers = REDIRECTIONS_ACCUEIL.find(([m]) => actifs.includes(m));
    if (vers) return <Navigate to={vers[1]} replace />;
  }
  return <>{tableau}</>;
}
