// Text positions in an editable field: the field's text is its text nodes
// joined without separators, and a position is an offset into that text.

function noeudsTexte(champ: HTMLElement): Text[] {
  const out: Text[] = [];
  const w = document.createTreeWalker(champ, NodeFilter.SHOW_TEXT);
  for (let n = w.nextNode(); n; n = w.nextNode()) out.push(n as Text);
  return out;
}

export function texteDuChamp(champ: HTMLElement): string {
  return noeudsTexte(champ)
    .map((t) => t.data)
    .join("");
}

/** The offset of a DOM point in the field's text. */
function decalage(champ: HTMLElement, noeud: Node, offset: number): number {
  const r = document.createRange();
  r.selectNodeContents(champ);
  try {
    r.setEnd(noeud, offset);
  } catch {
    return texteDuChamp(champ).length;
  }
  const frag = r.cloneContents();
  let n = 0;
  const w = document.createTreeWalker(frag, NodeFilter.SHOW_TEXT);
  for (let t = w.nextNode(); t; t = w.nextNode()) n += (t as Text).data.length;
  return n;
}

/** The selection in the field as text offsets, or null when it lies elsewhere. */
export function selectionDuChamp(champ: HTMLElement): { debut: number; fin: number } | null {
  const sel = document.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const r = sel.getRangeAt(0);
  if (!champ.contains(r.startContainer) || !champ.contains(r.endContainer)) return null;
  return { debut: decalage(champ, r.startContainer, r.startOffset), fin: decalage(champ, r.endContainer, r.endOffset) };
}

function point(champ: HTMLElement, pos: number): { noeud: Node; offset: number } {
  let reste = pos;
  const textes = noeudsTexte(champ);
  for (const t of textes) {
    if (reste <= t.data.length) return { noeud: t, offset: reste };
    reste -= t.data.length;
  }
  const dernier = textes[textes.length - 1];
  return dernier ? { noeud: dernier, offset: dernier.data.length } : { noeud: champ, offset: champ.childNodes.length };
}

export function placerCurseur(champ: HTMLElement, debut: number, fin = debut): void {
  const sel = document.getSelection();
  if (!sel) return;
  const a = point(champ, debut);
  const b = point(champ, fin);
  const r = document.createRange();
  r.setStart(a.noeud, a.offset);
  r.setEnd(b.noeud, b.offset);
  sel.removeAllRanges();
  sel.addRange(r);
}

/** Replaces the text between two offsets, through the editing command so that undo keeps it. */
export function remplacerTexte(champ: HTMLElement, debut: number, fin: number, texte: string): void {
  placerCurseur(champ, debut, fin);
  let fait = false;
  try {
    fait = document.execCommand("insertText", false, texte);
  } catch {
    fait = false;
  }
  if (!fait) {
    const sel = document.getSelection();
    if (!sel || sel.rangeCount === 0) return;
    const r = sel.getRangeAt(0);
    r.deleteContents();
    const n = document.createTextNode(texte);
    r.insertNode(n);
    champ.normalize();
  }
}
