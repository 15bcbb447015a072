// Requests to the online service of the former edition. Only one endpoint is
// still asked: the download address of a file that edition stored online and
// that never reached the vault. When the primary address cannot be reached,
// the fallback is tried once per page, after a health probe.
import { traduire } from "./i18n";

/**
 * Settings of the build: the primary address of the service and its fallback
 * (secure origins). No address is built in: requests go nowhere until the
 * build names the service, and then they answer "Hors ligne".
 */
export const ADRESSE_SERVICE: string = import.meta.env.VITE_SERVICE_TRESSIN ?? "";
export const ADRESSE_SERVICE_SECOURS: string = import.meta.env.VITE_SERVICE_TRESSIN_SECOURS ?? "";

/** A failure of a request to the service, its message ready to show. */
export class ApiError extends Error {
  readonly status: number | null;
  constructor(message: string, status: number | null = null) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

export interface ServiceOptions {
  principale?: string;
  /** The fallback; empty or missing means none. */
  secours?: string | null;
  fetch?: typeof fetch;
  avertir?: (ligne: string) => void;
}

const sansBarreFinale = (a: string) => a.replace(/\/+$/, "");

export function createServiceAncien(opts: ServiceOptions = {}) {
  const principale = sansBarreFinale(opts.principale ?? ADRESSE_SERVICE);
  const secours = opts.secours ? sansBarreFinale(opts.secours) : null;
  const envoyer: typeof fetch = opts.fetch ?? ((...a) => globalThis.fetch(...a));
  const avertir = opts.avertir ?? ((l: string) => console.warn(l));

  let courante = principale;
  let secoursEssaye = false;

  const horsLigne = () => new ApiError(traduire("Hors ligne"));

  /** Switches to the fallback when it answers its health probe; once per page. */
  async function basculer(): Promise<boolean> {
    if (secoursEssaye || !secours || courante === secours) return false;
    secoursEssaye = true;
    try {
      const r = await envoyer(`${secours}/health`, { cache: "no-store" });
      if (!r.ok) return false;
    } catch {
      return false;
    }
    avertir(`[api] ${courante} injoignable → bascule sur ${secours} pour cette session`);
    courante = secours;
    return true;
  }

  async function envoyerA(base: string, chemin: string): Promise<Response> {
    return envoyer(`${base}${chemin}`, { headers: { "content-type": "application/json" } });
  }

  async function messageDErreur(r: Response): Promise<string> {
    try {
      const corps = (await r.json()) as { error?: unknown } | null;
      if (corps && typeof corps === "object" && typeof corps.error === "string") return corps.error;
    } catch {
      // not JSON: the status text says what went wrong
    }
    return r.statusText || `HTTP ${r.status}`;
  }

  /** GET of a path of the service; answers its JSON reply. */
  async function demander<T = unknown>(chemin: string): Promise<T> {
    // Without a configured address a relative request would reach the app's
    // own origin: there is no service to ask.
    if (!courante) throw horsLigne();
    let r: Response;
    try {
      r = await envoyerA(courante, chemin);
    } catch {
      if (!(await basculer())) throw horsLigne();
      try {
        r = await envoyerA(courante, chemin);
      } catch {
        throw horsLigne();
      }
    }
    if (!r.ok) throw new ApiError(await messageDErreur(r), r.status);
    return (await r.json()) as T;
  }

  return {
    demander,
    /** The address requests go to now. */
    adresseCourante: () => courante,
    /** The download address of a file of the former edition, as the service answers it. */
    noteMediaUrl: (key: string) => demander<{ url: string }>(`/flashcards/media-url?key=${encodeURIComponent(key)}`),
  };
}

export type ServiceAncien = ReturnType<typeof createServiceAncien>;

/** The service as this page reaches it. */
export const serviceAncien: ServiceAncien = createServiceAncien({
  principale: ADRESSE_SERVICE,
  secours: ADRESSE_SERVICE_SECOURS,
});
