// Anki packages: the reader comes with its own part of the application.
import type { FichierAImporter } from "../library/fichiers";
import type { ParsedDeck } from "./importDeck";

export async function lireApkg(_f: FichierAImporter): Promise<ParsedDeck> {
  throw new Error("lecture des paquets Anki indisponible dans cette version");
}
