// Translation over a dictionary keyed by the French text. Pure: the language
// is given, so both languages can be exercised in one process.
import { Fragment, createElement, type ReactNode } from "react";
import type { Langue } from "./langue";

export type Valeurs = Record<string, string | number | null | undefined>;

// A placeholder is a name of ASCII letters, digits or "_" between braces.
const MARQUE = /\{([A-Za-z0-9_]+)\}/g;
const MARQUE_SEULE = /(\{[A-Za-z0-9_]+\})/;

/** Fills placeholders in one pass; a name without a value stays as written. */
export function remplir(texte: string, valeurs?: Valeurs): string {
  if (!valeurs) return texte;
  return texte.replace(MARQUE, (tout, nom: string) => {
    const v = Object.prototype.hasOwnProperty.call(valeurs, nom) ? valeurs[nom] : undefined;
    return v === undefined || v === null ? tout : String(v);
  });
}

export interface Traducteur {
  traduire(texte: string, valeurs?: Valeurs): string;
  traduireEnContexte(contexte: string, texte: string, valeurs?: Valeurs): string;
  pluriel(n: number, singulier: string, plurielFr: string, valeurs?: Valeurs): string;
  traduireEnNoeuds(texte: string, elements: Record<string, ReactNode>, contexte?: string): ReactNode[];
  traduireMessage(message: string): string;
}

export function traducteur(langue: Langue, dictionnaire: ReadonlyMap<string, string>): Traducteur {
  const anglais = langue === "en";
  const chercher = (texte: string): string =>
    anglais ? dictionnaire.get(texte) ?? texte : texte;

  const traduire = (texte: string, valeurs?: Valeurs) => remplir(chercher(texte), valeurs);

  return {
    traduire,

    traduireEnContexte(contexte, texte, valeurs) {
      const cle = `${contexte}|${texte}`;
      return traduire(anglais && dictionnaire.has(cle) ? cle : texte, valeurs);
    },

    pluriel(n, singulier, plurielFr, valeurs) {
      const abs = Math.abs(n);
      const seul = anglais ? abs === 1 : abs < 2;
      return traduire(seul ? singulier : plurielFr, { n, ...valeurs });
    },

    traduireEnNoeuds(texte, elements, contexte) {
      const cle = contexte === undefined ? texte : `${contexte}|${texte}`;
      return chercher(anglais && dictionnaire.has(cle) ? cle : texte)
        .split(MARQUE_SEULE)
        .filter((morceau) => morceau !== "")
        .map((morceau, i) => {
          const nom = /^\{([A-Za-z0-9_]+)\}$/.exec(morceau)?.[1];
          const piece =
            nom !== undefined && Object.prototype.hasOwnProperty.call(elements, nom)
              ? elements[nom]
              : morceau;
          return createElement(Fragment, { key: i }, piece);
        });
    },

    traduireMessage(message) {
      if (!anglais || dictionnaire.has(message)) return chercher(message);
      // " : " anywhere wins over an earlier ": ".
      let coupure = message.indexOf(" : ");
      if (coupure < 0) coupure = message.indexOf(": ");
      if (coupure > 0) {
        const prefixe = message.slice(0, coupure);
        const traduit = dictionnaire.get(prefixe);
        if (traduit !== undefined) {
          return `${traduit}: ${message.slice(coupure).replace(/^\s*:\s*/, "")}`;
        }
      }
      return message;
    },
  };
}
