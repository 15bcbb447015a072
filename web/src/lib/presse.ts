// Copying a text to the system clipboard. The web view may refuse the
// clipboard (no permission, page not focused): the text area that shows the
// text is then selected and the page's own copy command is run, which works
// inside a user gesture. When both fail the text stays selected, so the
// user can copy it by hand.

export async function copierTexte(texte: string, zone: HTMLTextAreaElement | null): Promise<boolean> {
  try {
    const presse = globalThis.navigator?.clipboard;
    if (!presse) throw new Error("presse-papiers absent");
    await presse.writeText(texte);
    return true;
  } catch {
    if (!zone) return false;
    zone.focus();
    zone.select();
    try {
      return zone.ownerDocument.execCommand("copy");
    } catch {
      return false;
    }
  }
}
