// Whether a key press or a paste belongs to a field the user types in: the
// screens' own keys (Escape going back, arrows through a list, undo in an
// editor) leave those presses alone.

// Inputs that take no typed text: a check box or a slider is no field, so
// Escape from it still goes back and a list's arrows still move.
const SANS_TEXTE = ["checkbox", "radio", "range", "button", "submit", "reset", "image", "file", "color"]
  .map((t) => `:not([type="${t}" i])`)
  .join("");

const CHAMP = `input${SANS_TEXTE}, textarea, select, [contenteditable]:not([contenteditable="false"])`;

/** Whether a target lies in a text input, a text area, a selection list or an editable element. */
export function dansUnChamp(cible: EventTarget | null): boolean {
  return cible instanceof Element && cible.closest(CHAMP) !== null;
}
