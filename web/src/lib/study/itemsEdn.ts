// The national list of the 367 exam items, bundled with the app (read from
// the table beside this file when the module loads, never fetched).
import table from "./items-edn.tsv?raw";

export interface ItemEdn {
  numero: number;
  titre: string;
}

function lireTable(texte: string): ItemEdn[] {
  const items: ItemEdn[] = [];
  for (const ligne of texte.split("\n")) {
    if (ligne === "") continue;
    const tab = ligne.indexOf("\t");
    items.push({ numero: Number(ligne.slice(0, tab)), titre: ligne.slice(tab + 1) });
  }
  return items;
}

export const ITEMS_EDN: readonly ItemEdn[] = Object.freeze(lireTable(table));

/** The name a tracked item carries: "Item 224 · Hypertension…". */
export function libelleItem(numero: number, titre: string): string {
  return `Item ${numero} · ${titre}`;
}

/** A text folded for search and comparison: accents removed, lower case. */
export function replier(t: string): string {
  return String(t ?? "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase();
}

const TEXTES_REPLIES = ITEMS_EDN.map((i) => replier(`${i.numero} ${i.titre}`));

/** Items by the start of their number (digits only) or by any part of their folded text. */
export function chercherItems(requete: string): ItemEdn[] {
  const q = replier(String(requete ?? "").trim());
  if (q === "") return [...ITEMS_EDN];
  if (/^\d+$/.test(q)) return ITEMS_EDN.filter((i) => String(i.numero).startsWith(q));
  return ITEMS_EDN.filter((_, k) => TEXTES_REPLIES[k].includes(q));
}
