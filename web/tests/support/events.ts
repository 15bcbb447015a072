// The host's event facility as the windows of one process see it.
import type { HostEvent, HostGlobal } from "../../src/lib/bridge";

/** Events between the windows of one process, the sender included, as the host delivers them. */
export function localEvents(): Pick<HostGlobal, "emit" | "listen"> {
  const ecouteurs = new Set<(e: HostEvent) => void>();
  return {
    async emit(event, payload) {
      await Promise.resolve();
      for (const l of [...ecouteurs]) l({ event, payload });
    },
    async listen(event, handler) {
      const l = (e: HostEvent) => {
        if (e.event === event) handler(e as never);
      };
      ecouteurs.add(l);
      return () => void ecouteurs.delete(l);
    },
  };
}
