// Card lists (.csv, .tsv, .txt): the reader comes with its own part of the application.
import type { ParsedDeck } from "./importDeck";

export function lireTexteDeck(_texte: string, _nom: string): ParsedDeck {
  throw new Error("lecture des listes de cartes indisponible dans cette version");
}
