// A journal folder held in memory, listed by the host's rules: devices and
// files in byte order, iCloud placeholders listed as not ready (and beside
// the file when both lie there), and a read of a placeholder refused with
// the code word of a file still downloading.
import type { JournalTransport } from "../../src/lib/sync/journal";

interface Fichier {
  texte: string;
  /** Only the placeholder lies there. */
  fantome: boolean;
  /** The placeholder lies beside the file. */
  doublon: boolean;
}

const octets = (a: string, b: string) => (Buffer.from(a) < Buffer.from(b) ? -1 : Buffer.from(a) > Buffer.from(b) ? 1 : 0);

export function creerConteneur() {
  const dossiers = new Map<string, Map<string, Fichier>>();
  let version = 0;

  function dossier(a: string): Map<string, Fichier> {
    let d = dossiers.get(a);
    if (!d) dossiers.set(a, (d = new Map()));
    return d;
  }

  function lister() {
    return [...dossiers.keys()].sort(octets).map((appareil) => {
      const fichiers: { nom: string; pret: boolean }[] = [];
      for (const [nom, f] of dossiers.get(appareil)!) {
        if (f.fantome || f.doublon) fichiers.push({ nom, pret: false });
        if (!f.fantome) fichiers.push({ nom, pret: true });
      }
      fichiers.sort((x, y) => octets(x.nom, y.nom));
      return { appareil, fichiers };
    });
  }

  function lire(appareil: string, nom: string): string {
    const f = dossiers.get(appareil)?.get(nom);
    if (!f) throw `Lecture impossible : ${nom} : fichier introuvable`;
    if (f.fantome) throw `ICLOUD_EN_TELECHARGEMENT : ${appareil}/${nom} arrive d'iCloud`;
    return f.texte;
  }

  function ecrire(appareil: string, nom: string, texte: string): void {
    dossier(appareil).set(nom, { texte, fantome: false, doublon: false });
    version++;
  }

  function supprimer(appareil: string, noms: string[]): number {
    let n = 0;
    for (const nom of noms) if (dossiers.get(appareil)?.delete(nom)) n++;
    version++;
    return n;
  }

  function empreinte(moi: string | undefined): string {
    const items: string[] = [];
    for (const [a, d] of dossiers) if (a !== moi) for (const [nom, f] of d) items.push(`${a}/${nom}:${f.fantome}`);
    return items.sort().join("|") + `#${version}`;
  }

  return {
    dossiers,
    lister,
    lire,
    ecrire,
    supprimer,
    /** Turns a written file into a placeholder; with `aussi`, the placeholder lies beside the file. */
    masquer(appareil: string, nom: string, aussi = false): boolean {
      const f = dossiers.get(appareil)?.get(nom);
      if (!f) return false;
      if (aussi) f.doublon = true;
      else f.fantome = true;
      version++;
      return true;
    },
    /** Brings every placeholder's file down. */
    restaurer(): void {
      for (const d of dossiers.values()) for (const f of d.values()) f.fantome = f.doublon = false;
      version++;
    },
    transport(): JournalTransport {
      return {
        lister: async () => lister(),
        ecrire: async (a, n, t) => ecrire(a, n, t),
        lire: async (a, n) => lire(a, n),
        supprimer: async (a, n) => supprimer(a, n),
      };
    },
    /** Bodies of the host's journal commands, for the fake host. */
    commandes(): Record<string, (args: Record<string, unknown>) => unknown> {
      return {
        journal_lister: () => lister(),
        journal_lire: (x) => lire(String(x.appareil), String(x.nom)),
        journal_ecrire: (x) => (ecrire(String(x.appareil), String(x.nom), String(x.texte)), null),
        journal_supprimer: (x) => supprimer(String(x.appareil), x.noms as string[]),
        journal_empreinte: (x) => empreinte(typeof x.moi === "string" ? x.moi : undefined),
      };
    },
  };
}

export type Conteneur = ReturnType<typeof creerConteneur>;
