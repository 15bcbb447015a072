// What the flashcards page offers for moving decks in and out until the
// Decks page comes: the dialog with its own import button.
import { ImportExportDecks } from "./ImportExportDecks";

export function TransfertsDecks() {
  return (
    <div className="tr-provisoire">
      <ImportExportDecks />
    </div>
  );
}
