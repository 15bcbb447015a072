// The modules and studies chosen on this device, as the screens follow them.
import { useSyncExternalStore } from "react";
import { modulesActifs, parcours, suivreModules, suivreParcours, type ModuleId, type Parcours } from "../lib/settings/usage";

export * from "../lib/settings/usage";

export function useModulesActifs(): readonly ModuleId[] {
  return useSyncExternalStore(suivreModules, modulesActifs);
}

export function useModuleActif(id: ModuleId): boolean {
  return useSyncExternalStore(suivreModules, () => modulesActifs().includes(id));
}

export function useParcours(): Parcours {
  return useSyncExternalStore(suivreParcours, parcours);
}
