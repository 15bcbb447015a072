// What the flashcards page offers for moving decks in and out until the
// Decks page comes: the decks found in the vault folder, and the dialog
// with its own import button.
import { DecksDuDossier } from "./DecksDuDossier";
import { ImportExportDecks } from "./ImportExportDecks";

export function TransfertsDecks() {
  return (
    <div className="tr-provisoire">
      <DecksDuDossier />
      <ImportExportDecks />
    </div>
  );
}
